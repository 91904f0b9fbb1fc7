// Sequential Huffman JPEG decoding (baseline and extended, 8-bit, grey or
// three components) into grey or RGB samples; used for the 2004 edition's
// cube faces and pictures and by the image front end of the 3D edition.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara4_data::jpeg {

// One decoded picture.
struct Decoded {
    std::vector<std::uint8_t> pixels; // height lines of width × components bytes, top line first; R, G, B for colour
    std::uint32_t width = 0;          // samples per line (X of the frame header)
    std::uint32_t height = 0;         // lines (Y of the frame header)
    std::uint8_t components = 0;      // 1 (grey) or 3 (RGB)
};

enum class JpegError {
    NoSoi,
    Truncated,
    TruncatedSegment,
    TwoFrames,
    NotSequentialHuffman,
    Not8Bit,
    UnsupportedFrame,
    BadComponent,
    BadDht,
    BadHuffmanTable,
    BadDqt,
    ScanBeforeFrame,
    BadSos,
    UnknownComponent,
    MissingHuffmanTable,
    MissingQuantisationTable,
    TooManyBlocksPerMcu,
    NoFrame,
    NoScan,
    TooLarge,             // the frame has more than kMaxPixels samples
    UnsupportedSampling,  // a sampling factor that does not divide the largest one
};

// The message of an error, beginning "JPEG: ".
std::string_view message(JpegError error);

// Largest frame we accept, in pixels (X × Y). Frames above it are refused
// before any plane is allocated; the games' largest pictures are far below.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 25;

// Decodes a whole JPEG file held in memory. Keeps no state between calls.
std::expected<Decoded, JpegError> decode(std::span<const std::uint8_t> file);

} // namespace quelvara4_data::jpeg
