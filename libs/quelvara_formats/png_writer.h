// A small PNG writer for the engines' pictures, RGB565 (games 2 and 3) and
// xRGB (the HD pictures and game 5): 8-bit RGB, no filtering, the image data
// in stored deflate blocks (exact and quick) or compressed (a player's
// screenshot). Screenshots and the last picture of a headless run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara_formats::png {

// How the image data is deflated: in stored blocks (the bytes as they are)
// or compressed by zlib at its default level.
enum class Deflate : std::uint8_t { Stored, Compressed };

// The first width x height pixels as a whole PNG file; further pixels are
// ignored. Fewer pixels than width x height is a caller's fault: the missing
// ones are written black.
std::vector<std::uint8_t> encode_rgb565(std::span<const std::uint16_t> pixels, std::size_t width, std::size_t height,
    Deflate deflate = Deflate::Stored);
std::vector<std::uint8_t> encode_xrgb8888(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height,
    Deflate deflate = Deflate::Stored);

// Appends one chunk: length, type, data and the CRC-32 of type and data.
void chunk(std::vector<std::uint8_t>& out, std::array<char, 4> const& type, std::span<const std::uint8_t> data);

} // namespace quelvara_formats::png
