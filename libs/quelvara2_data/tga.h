// Truevision TGA pictures of types 2 and 10 at 16, 24 or 32 bits: the
// backgrounds, menu pages, heads and textures of games 2 and 3 and the 2004
// edition of game 4, as RGB565, 0x00RRGGBB or blue-green-red bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quelvara2_data::tga {

enum class TgaErrorKind : std::uint8_t {
    Truncated,   // the data ends before the header or before the last pixel
    Unsupported, // an image type other than 2 and 10, or a depth other than 16, 24, 32
};

struct TgaError {
    TgaErrorKind kind = TgaErrorKind::Truncated;
    std::uint8_t image_type = 0; // Unsupported: the header's image type
    std::uint8_t bits = 0;       // Unsupported: the header's pixel depth
    friend bool operator==(TgaError const&, TgaError const&) = default;
};

std::string message(TgaError const& error);

// The form every conversion starts from.
struct Decoded {
    std::vector<std::uint8_t> pixels; // width × height × (blue, green, red), top row first
    std::uint16_t width = 0;          // pixels per row
    std::uint16_t height = 0;         // rows
    std::uint8_t bits = 0;            // the source depth: 16, 24 or 32

    static std::expected<Decoded, TgaError> parse(std::span<const std::uint8_t> file);
};

// RGB565 words for the 16-bit frame buffers.
struct Tga {
    std::vector<std::uint16_t> pixels; // width × height, top row first
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    static std::expected<Tga, TgaError> parse(std::span<const std::uint8_t> file);
};

// 0x00RRGGBB pixels for the 32-bit frame buffers.
struct Tga32 {
    std::vector<std::uint32_t> pixels; // width × height, top row first
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    static std::expected<Tga32, TgaError> parse(std::span<const std::uint8_t> file);
};

// Three bytes a pixel: blue, green, red.
struct Bgr24 {
    std::vector<std::uint8_t> pixels; // width × height × 3, top row first
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    static std::expected<Bgr24, TgaError> parse(std::span<const std::uint8_t> file);
};

} // namespace quelvara2_data::tga
