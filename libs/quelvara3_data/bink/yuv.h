// YUV 4:2:0 to packed RGB (RGB565, XRGB8888, ARGB8888) through tables built
// once per process: studio-range luma expanded, chroma terms precomputed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvara3_data::bink {

// Right shifts of red, green and blue, then their bit positions.
struct PixelFormat {
    std::uint32_t red_shift, green_shift, blue_shift;
    std::uint32_t red_position, green_position, blue_position;
};

class Lookup {
public:
    explicit Lookup(PixelFormat format);

    // The process-wide tables of the two formats, built on first use.
    static Lookup const& rgb565();
    static Lookup const& xrgb8888();

    // Chroma terms: 0 red from V, 1 green from V, 2 green from U, 3 blue from U.
    std::array<std::array<std::int16_t, 256>, 4> terms{};
    // Three slots of 768 entries mapping an index to a channel value.
    std::array<std::uint8_t, 2304> clamp{};
    PixelFormat format;
};

// The planes of a frame as the conversion sees them.
struct YuvView {
    std::span<const std::uint8_t> y, u, v;
    std::span<const std::uint8_t> a;  // empty when there is no alpha to write
    std::size_t luma_stride = 0;
    std::size_t chroma_stride = 0;
    std::size_t plane_width = 0;      // width rounded up to even
    std::size_t plane_height = 0;     // height rounded up to even
    std::size_t width = 0;
    std::size_t height = 0;
};

// Writes width × height pixels, rows of `width`. The output must hold at
// least that many; the planes must cover what the strides address.
void convert420_rgb565(Lookup const& lookup, YuvView const& view, std::span<std::uint16_t> out);
void convert420_xrgb8888(Lookup const& lookup, YuvView const& view, std::span<std::uint32_t> out);
// As xrgb8888 with alpha << 24 from the alpha plane, or 255 without one.
void convert420_argb8888(Lookup const& lookup, YuvView const& view, std::span<std::uint32_t> out);

} // namespace quelvara3_data::bink
