// The core of Truevision TGA pictures shared by games 1 to 4: the 18-byte
// header and the true-colour pixel data, raw (type 2) or run-length coded
// (type 10), unpacked into file-order pixels that each reader converts.
#pragma once

#include "quelvara_base/byte_reader.h"

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace quelvara_formats::tga {

using quelvara_base::Bytes;

enum class TgaError : std::uint8_t {
    Truncated,   // the data ends before the header or before the last pixel
    Unsupported, // an image type other than 2 and 10
};

// The message of an error, beginning "TGA: ".
std::string_view message(TgaError error);

enum ImageType : std::uint8_t {
    kTrueColour = 2,     // raw pixels
    kTrueColourRle = 10, // run-length packets of at most 128 pixels
};

inline constexpr std::size_t kHeaderSize = 18;

// The header, field by field.
struct Header {
    std::uint8_t id_length = 0;       // bytes of the image id after the header
    std::uint8_t colour_map_type = 0; // 0: none
    std::uint8_t image_type = 0;      // see ImageType
    std::uint16_t map_length = 0;     // colour map entries
    std::uint8_t map_entry_bits = 0;  // bits of one colour map entry
    std::uint16_t width = 0;          // pixels per row
    std::uint16_t height = 0;         // rows
    std::uint8_t depth = 0;           // bits a pixel
    std::uint8_t descriptor = 0;      // bit 5: top row first

    static std::expected<Header, TgaError> read(Bytes file);

    // Where the pixel data begins: after the header, the id and the colour map.
    std::uint64_t pixel_offset() const;
    bool top_row_first() const { return descriptor & 0x20; }
    std::size_t bytes_per_pixel() const { return (depth + 7u) / 8u; }
};

// The width × height pixels of a type-2 or type-10 picture in file order
// (rows as stored), bytes_per_pixel() bytes each. The last run-length packet
// may run past the last pixel: the surplus is dropped. Data too short for
// the header's size is refused before anything is allocated.
std::expected<std::vector<std::uint8_t>, TgaError> unpack(Bytes file, Header const& header);

} // namespace quelvara_formats::tga
