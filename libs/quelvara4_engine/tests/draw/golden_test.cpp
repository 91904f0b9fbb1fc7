// Small drawn frames compared with pictures a person has looked at.
#include "../golden.h"

#include "quelvara4_engine/draw/picture.h"
#include "quelvara4_engine/draw/stretch.h"

#include <gtest/gtest.h>

namespace draw_golden_test {

namespace {

namespace gui = quelvara4_engine::gui;
using quelvara4_engine::PixelBox;
using quelvara4_engine::package::Picture;

// A 4 × 3 picture of primary and grey texels with a transparent corner.
Picture tiles()
{
    std::uint32_t const texels[] = {
        0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, //
        0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, 0xFF808080, //
        0xFF000000, 0xC0FFFFFF, 0x80FFFFFF, 0x00FFFFFF, //
    };
    Picture p;
    p.width = 4;
    p.height = 3;
    for (std::uint32_t t : texels)
        for (int k = 0; k < 4; ++k)
            p.texels.push_back(static_cast<std::uint8_t>(t >> (8 * k)));
    return p;
}

std::vector<std::uint32_t> backdrop(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            frame[y * width + x] = (x * 3) << 16 | (y * 4) << 8 | 0x40;
    return frame;
}

TEST(Q4PictureGolden, StretchedClippedAndTurned)
{
    Picture p = tiles();
    auto frame = backdrop(64, 48);
    // Top left: the picture stretched opaque onto 24 × 18 at a fractional place.
    quelvara4_engine::movie::draw_stretched_around(frame, 64, 48, p, { 1.5, 1.25, 24, 18 },
        quelvara4_engine::movie::StretchMode::Opaque,
        [&p](std::int64_t x, std::int64_t y) { return p.texel_clamped(x, y); }, std::nullopt);
    // Top right: blended, modulated orange, clipped to its left two thirds.
    gui::draw_picture(frame, 64, 48, p, { 34, 2, 28, 20 }, PixelBox { 30, 53, 0, 48 }, 0xFF40A0FF);
    // Bottom: turned by 30 degrees about (32, 35), half transparent.
    gui::draw_rotated(frame, 64, 48, p, { 16, 28, 32, 14 }, 0xB0FFFFFF, 30.0f);
    q4_golden::expect_golden("pictures_64x48.png", frame, 64, 48);
}

} // namespace

} // namespace draw_golden_test
