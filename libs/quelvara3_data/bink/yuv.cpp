// Tables and loops of the YUV 4:2:0 to RGB conversion of Bink frames.
#include "quelvara3_data/bink/yuv.h"

#include "quelvara_base/checked.h"

#include <algorithm>

namespace quelvara3_data::bink {

namespace {

// Converts 4:2:0 pictures to packed RGB with table lookups alone for each pixel. A Lookup holds
// chroma terms that already include the start of their clamp slot, so luma plus term indexes
// directly into a table that expands, limits and shifts the channel. The shared walk computes
// these terms once per 2×2 group and hands each visible pixel to a small writer for the output
// format.
int expand_luma(int k) { return 255 * std::clamp(k, 0, 219) / 219; }

std::int16_t truncated(double x) { return quelvara_base::saturate_cast<std::int16_t>(x); }

} // namespace

Lookup::Lookup(PixelFormat f) : format(f)
{
    unsigned red_slot = 0;
    // Channels with equal shifts share a slot. RGB565 shifts by 3, 2, 3, so red and blue use slot
    // 0 and green slot 1; with XRGB8888 all three use slot 0.
    unsigned green_slot = f.green_shift == f.red_shift ? 0 : 1;
    unsigned blue_slot = f.blue_shift == f.green_shift ? green_slot
        : f.blue_shift == f.red_shift                   ? 0
                                                        : green_slot + 1;
    auto fill_slot = [&](unsigned slot, std::uint32_t shift) {
        // Index 272 is the 256 bias plus luma 16, which maps to 0; index 491, for luma 235, maps
        // to 255. The bias leaves room for negative chroma terms, the largest being about -227 for
        // blue.
        for (int i = 0; i < 768; ++i)
            clamp[std::size_t(slot) * 768 + std::size_t(i)] = std::uint8_t(expand_luma(i - 272) >> shift);
    };
    fill_slot(red_slot, f.red_shift);
    fill_slot(green_slot, f.green_shift);
    fill_slot(blue_slot, f.blue_shift);
    for (int c = 0; c < 256; ++c) {
        double d = c - 128;
        terms[0][std::size_t(c)] = std::int16_t(256 + truncated(d * 1.4013377926421404));
        terms[1][std::size_t(c)] = std::int16_t(256 + 768 * int(green_slot) + truncated(d * -0.7136038186157518));
        // Carries no bias or slot start, because it is added to terms[1], which already has both.
        terms[2][std::size_t(c)] = truncated(d * -0.34441087613293053);
        terms[3][std::size_t(c)] = std::int16_t(256 + 768 * int(blue_slot) + truncated(d * 1.7734138972809665));
    }
}

Lookup const& Lookup::rgb565()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // threads race.
    static Lookup const table(PixelFormat{3, 2, 3, 11, 5, 0});
    return table;
}

Lookup const& Lookup::xrgb8888()
{
    static Lookup const table(PixelFormat{0, 0, 0, 16, 8, 0});
    return table;
}

namespace {

// The shared walk: for each 2×2 group, the chroma terms once, then each
// pixel inside the frame through `write(index, red, green, blue, luma offset)`.
template<typename Write>
void convert420(Lookup const& lookup, YuvView const& view, Write&& write)
{
    if (view.plane_width == 0 || view.plane_height == 0)
        return;
    std::uint8_t const* clamp = lookup.clamp.data();
    for (std::size_t i = 0; i < view.plane_height / 2; ++i) {
        for (std::size_t j = 0; j < view.plane_width / 2; ++j) {
            std::uint8_t u = view.u[i * view.chroma_stride + j];
            std::uint8_t v = view.v[i * view.chroma_stride + j];
            int red = lookup.terms[0][v];
            int green = lookup.terms[1][v] + lookup.terms[2][u];
            int blue = lookup.terms[3][u];
            // Odd sizes leave part of the last group outside the picture: width 5 has plane width
            // 6, and the third group writes column 4 only.
            for (std::size_t row = 2 * i; row < 2 * i + 2 && row < view.height; ++row) {
                for (std::size_t col = 2 * j; col < 2 * j + 2 && col < view.width; ++col) {
                    // Input rows are luma_stride apart while output rows are packed at width, so
                    // the two indexes differ whenever the stride is padded.
                    std::size_t at = row * view.luma_stride + col;
                    int y = view.y[at];
                    write(row * view.width + col, clamp[y + red], clamp[y + green], clamp[y + blue], at);
                }
            }
        }
    }
}

} // namespace

void convert420_rgb565(Lookup const& lookup, YuvView const& view, std::span<std::uint16_t> out)
{
    PixelFormat const f = lookup.format;
    convert420(lookup, view, [&](std::size_t i, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::size_t) {
        // The channels arrive already reduced to 5, 6 and 5 bits, so they cannot overlap: white is
        // 31, 63, 31 and packs to 0xFFFF.
        out[i] = std::uint16_t(r << f.red_position | g << f.green_position | b << f.blue_position);
    });
}

void convert420_xrgb8888(Lookup const& lookup, YuvView const& view, std::span<std::uint32_t> out)
{
    PixelFormat const f = lookup.format;
    convert420(lookup, view, [&](std::size_t i, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::size_t) {
        out[i] = r << f.red_position | g << f.green_position | b << f.blue_position;
    });
}

void convert420_argb8888(Lookup const& lookup, YuvView const& view, std::span<std::uint32_t> out)
{
    PixelFormat const f = lookup.format;
    bool const has_alpha = !view.a.empty();
    convert420(lookup, view, [&](std::size_t i, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::size_t at) {
        // The alpha plane is addressed with the luma offset, so it must have the luma plane's
        // stride.
        std::uint32_t alpha = has_alpha ? view.a[at] : 255u;
        out[i] = alpha << 24 | r << f.red_position | g << f.green_position | b << f.blue_position;
    });
}

} // namespace quelvara3_data::bink
