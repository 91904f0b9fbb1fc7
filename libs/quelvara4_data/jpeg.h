// Sequential Huffman JPEG decoding (baseline and extended, 8-bit, grey or
// three components) into grey or RGB samples; used for the 2004 edition's
// cube faces and pictures and by the image front end of the 3D edition.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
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
    TooManyScans,         // a baseline frame with more scans than components
    TooMuchScanWork,      // the scans together cover the frame more than kMaxScanPasses times
    TooLargeForData,      // a frame far larger than the file's bytes can code
};

// The message of an error, beginning "JPEG: ".
std::string_view message(JpegError error);

// Largest frame we accept, in pixels (X × Y). Frames above it are refused
// before any plane is allocated; the games' largest pictures are far below.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 25;

// The scans of a frame together decode at most this many times the frame's
// blocks. A sequential file codes each block once; the bound lets a file
// code a component again while keeping hostile files of many scans cheap.
inline constexpr std::uint64_t kMaxScanPasses = 4;

// A frame of more blocks than this must come with at least one byte of file
// for every kBlocksPerByte blocks: every coded block takes at least two bits,
// so a small file cannot make the decoder allocate for a huge frame.
inline constexpr std::uint64_t kFreeBlocks = std::uint64_t(1) << 16;
inline constexpr std::uint64_t kBlocksPerByte = 8;

// The size and kind of a decoded picture.
struct Shape {
    std::uint32_t width = 0;     // samples per line
    std::uint32_t height = 0;    // lines
    std::uint8_t components = 0; // 1 (grey) or 3 (RGB)
};

// Decodes file after file into a pixel buffer its caller owns, keeping its
// working memory (tables, coefficient and sample rows) from one file to the
// next: a caller that hands the same buffer each time takes no fresh memory
// once it has seen its largest picture. A file coded in one scan is decoded
// a row of blocks at a time, straight into the caller's buffer.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;

    // Decodes a whole JPEG file held in memory into `pixels`, resized to
    // height lines of width × components bytes (R, G, B for colour), top
    // line first. After a failure `pixels` holds no picture.
    std::expected<Shape, JpegError> decode(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& pixels);

private:
    struct Work;
    std::unique_ptr<Work> m_work;
};

// The size and kind of the picture a file would decode to, read from its
// frame header alone, with the frame checks a decode makes first (size,
// components, sampling): the memory a caller must set aside before decoding.
std::expected<Shape, JpegError> read_shape(std::span<const std::uint8_t> file);

// Decodes a whole JPEG file held in memory into a picture of its own.
std::expected<Decoded, JpegError> decode(std::span<const std::uint8_t> file);

} // namespace quelvara4_data::jpeg
