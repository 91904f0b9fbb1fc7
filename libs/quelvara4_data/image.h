// One picture type and its decoders for PNG (through libpng), TGA (types 2
// and 10, 24 or 32 bits) and JPEG: sprites and GUI pictures of the 3D
// edition of game 4, menu pictures of game 5.
#pragma once

#include "quelvara4_data/jpeg.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quelvara4_data::image {

struct Image {
    std::vector<std::uint8_t> pixels; // height lines of width × channels bytes, top line first
    std::uint32_t width = 0;          // pixels per line
    std::uint32_t height = 0;         // lines
    std::uint8_t channels = 0;        // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

// Why a picture was refused.
enum class Error : std::uint8_t {
    PngReader,             // libpng refused the file; the text carries its description
    PngChunkPastEnd,       // a chunk declares more bytes than the file holds
    PngOutOfMemory,        // libpng's structures could not be had
    PngTooLarge,           // the decoded size overflows
    PngMemoryLimit,        // the decoded picture would pass kPngMemoryLimit
    PngPaletteNotExpanded, // the reader still gives palette indices
    TgaTruncatedHeader,    // fewer than 18 bytes
    TgaUnsupported,        // a colour map, another image type or another depth
    TgaTruncated,          // pixel data shorter than the picture
    Jpeg,                  // the JPEG decoder refused the file (ImageError::jpeg says why)
};

// The fixed text of an error, beginning with the format's name; PngReader and
// Jpeg give only "PNG: " and "JPEG: " here, their full texts are in ImageError.
std::string_view message(Error error);

// A failure: which one, and its text for the player or the log, which begins
// with the format's name ("PNG: ", "TGA: ", "JPEG: ") and says what is wrong.
struct ImageError {
    Error error = Error::PngReader;
    std::string message;
    jpeg::JpegError jpeg {}; // for Error::Jpeg
};

// Largest decoded PNG we accept, in bytes; larger pictures are refused
// after the header is read and before their buffer exists.
inline constexpr std::uint64_t kPngMemoryLimit = 64u * 1024u * 1024u;

// PNG normalised to 8-bit channels: palettes expanded to RGB (RGBA with a
// transparency chunk), grey below 8 bits widened, transparency chunks made
// alpha, 16-bit samples reduced to 8 bits as ImageMagick reduces them (see
// image.cpp); Adam7 pictures de-interlaced.
std::expected<Image, ImageError> decode_png(std::span<const std::uint8_t> file);
// True when the bytes begin as a PNG's signature does (its first four
// bytes): the pictures that are read as PNG rather than as JPEG.
bool starts_as_png(std::span<const std::uint8_t> file);
// True when a chunk of a PNG declares more bytes than the file holds after
// it (the chunks are walked from the signature to IEND): a copy cut short.
bool png_chunk_past_end(std::span<const std::uint8_t> file);
// TGA of image type 2 or 10 with 24 or 32 bits a pixel, always as RGBA.
std::expected<Image, ImageError> decode_tga(std::span<const std::uint8_t> file);
// JPEG as grey or RGB (see jpeg.h).
std::expected<Image, ImageError> decode_jpeg(std::span<const std::uint8_t> file);

} // namespace quelvara4_data::image
