// Software picture drawing: modulation, clipped pictures and turned pictures.
#include "quelvara4_engine/draw/picture.h"

#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace draw_picture_test {

namespace {

namespace gui = quelvara4_engine::gui;
using quelvara4_engine::PixelBox;
using quelvara4_engine::layout::Rect;
using quelvara4_engine::package::Picture;

using quelvara4_engine::test_pictures::solid;

// Texel (x, y): R = 16x, G = 16y, B = 200, A = 255 - 8x.
Picture pattern(std::uint32_t w, std::uint32_t h)
{
    Picture p;
    p.width = w;
    p.height = h;
    // Texels are laid down row by row, four bytes each. Coordinates up to 15 keep 16x and 16y
    // within a byte; at 16 the value 256 would wrap to 0.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t byte : { 16 * x, 16 * y, 200u, 255 - 8 * x })
                p.texels.push_back(static_cast<std::uint8_t>(byte));
    return p;
}

struct ModulateCase {
    std::uint32_t a, b, out;
};

TEST(Q4Picture, Modulate)
{
    // Each byte is multiplied by its counterpart as (a × b + 127) / 255, so 255 leaves a value
    // unchanged and 0 clears it. Two bytes of 1 give 128 / 255, which is 0. The first two rows
    // swap the operands to show that their order does not matter.
    std::vector<ModulateCase> const cases {
        { 0xFFFFFFFF, 0x12345678, 0x12345678 },
        { 0x12345678, 0xFFFFFFFF, 0x12345678 },
        { 0x80FFFFFF, 0xFF0000FF, 0x800000FF }, // white at alpha 128 over opaque red
        { 0x00000000, 0xFFFFFFFF, 0x00000000 },
        { 0x80808080, 0x80808080, 0x40404040 }, // (128 × 128 + 127) / 255 = 64
        { 0x01010101, 0x01010101, 0x00000000 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(gui::modulate(c.a, c.b), c.out) << std::hex << c.a << " " << c.b;
}

TEST(Q4Picture, ColourModulatesEveryTexelBeforeStretching)
{
    Picture p = pattern(5, 4);
    std::uint32_t const colour = 0xC0408020;
    // Both frames start from the same background, so a difference can only come from the drawing.
    std::vector<std::uint32_t> direct(30 * 20, 0x00102030), by_copy(30 * 20, 0x00102030);
    // The fractional place and size make the stretch mix neighbouring texels. Modulating after
    // that mixing could round differently, so exact equality with the modulated copy pins the
    // order.
    gui::draw_picture(direct, 30, 20, p, { 2.3, 1.7, 23.1, 15.2 }, std::nullopt, colour);
    gui::draw_picture(by_copy, 30, 20, gui::modulated(p, colour), { 2.3, 1.7, 23.1, 15.2 }, std::nullopt, gui::kWhite);
    EXPECT_EQ(direct, by_copy);
    // The modulated copy: each byte with its own colour byte.
    Picture m = gui::modulated(p, colour);
    // Texel (1, 2) is R 16, G 32, B 200, A 247 and the colour is R 32, G 128, B 64, A 192. The
    // results are 2, 16, 50 and 186; for red, (16 × 32 + 127) / 255 = 2.
    EXPECT_EQ(quelvara4_engine::texels::at(m, 1, 2), gui::modulate(quelvara4_engine::texels::at(p, 1, 2), colour));
}

TEST(Q4Picture, WhitePictureOverBlackShowsItsAlpha)
{
    // Opaque white 1:1: each pixel the texel's colour; transparent texels
    // leave the frame.
    Picture p = solid(2, 1, 0xFFFFFFFF);
    // Byte 7 is 1 × 4 + 3, the alpha of the second texel. Its colour stays white, so the pixel
    // remains black only if alpha is respected.
    p.texels[7] = 0; // second texel transparent
    std::vector<std::uint32_t> frame(2, 0x00000000);
    gui::draw_picture(frame, 2, 1, p, { 0, 0, 2, 1 }, std::nullopt, gui::kWhite);
    EXPECT_EQ(frame, (std::vector<std::uint32_t> { 0x00FFFFFF, 0x00000000 }));
}

TEST(Q4Picture, EdgesFadeRightAndAboveAndRepeatLeftAndBelow)
{
    // Opaque 2 × 2 stretched over 4 × 4: the right column mixes with
    // transparency, the left column repeats the edge; the top row mixes
    // with transparency, the bottom row repeats.
    Picture p = solid(2, 2, 0xFFFFFFFF);
    std::vector<std::uint32_t> frame(16, 0);
    gui::draw_picture(frame, 4, 4, p, { 0, 0, 4, 4 }, std::nullopt, gui::kWhite);
    // The top byte of these frame pixels is zero, so the shift alone leaves red.
    auto red = [&](int x, int y) { return frame[static_cast<std::size_t>(y * 4 + x)] >> 16; };
    EXPECT_EQ(red(1, 1), 255u);
    EXPECT_EQ(red(0, 1), 255u); // left: repeated
    EXPECT_EQ(red(1, 3), 255u); // below: repeated
    EXPECT_LT(red(3, 1), 255u); // right: fades
    EXPECT_LT(red(1, 0), 255u); // above: fades
}

TEST(Q4Picture, ClipKeepsThePixelsOutsideIt)
{
    Picture p = pattern(6, 6);
    // The second frame is copied before anything is drawn, so both begin with the same plain
    // colour.
    std::vector<std::uint32_t> whole(20 * 20, 0x00335577), clipped = whole;
    gui::draw_picture(whole, 20, 20, p, { 1.5, 2.5, 16, 15 }, std::nullopt, 0xFFC0C0C0);
    // The top lies above the frame on purpose. Rows start at 0 all the same, so the clip lets
    // through columns 4 to 10 and rows 0 to 8.
    PixelBox const clip { 4, 11, -5, 9 };
    gui::draw_picture(clipped, 20, 20, p, { 1.5, 2.5, 16, 15 }, clip, 0xFFC0C0C0);
    for (std::int64_t y = 0; y < 20; ++y)
        for (std::int64_t x = 0; x < 20; ++x) {
            bool inside = x >= clip.left && x < clip.right && y >= 0 && y < clip.bottom;
            std::size_t at = static_cast<std::size_t>(y * 20 + x);
            // Inside the clip the pixels must equal the unclipped drawing exactly: clipping may
            // leave pixels out but must not shift or rescale the picture.
            EXPECT_EQ(clipped[at], inside ? whole[at] : 0x00335577u) << x << "," << y;
        }
}

struct Area {
    // The bounds start inside out, so the first drawn pixel sets all four. If nothing was drawn,
    // right and bottom stay at −1.
    std::int64_t left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};

Area drawn_area(std::vector<std::uint32_t> const& frame, std::uint32_t width, std::uint32_t background)
{
    Area a;
    for (std::size_t i = 0; i < frame.size(); ++i)
        if (frame[i] != background) {
            std::int64_t x = static_cast<std::int64_t>(i % width), y = static_cast<std::int64_t>(i / width);
            a.left = std::min(a.left, x);
            // Right and bottom are exclusive, so a single pixel at (3, 2) gives 3 to 4 across and
            // 2 to 3 down, and a difference is a size.
            a.right = std::max(a.right, x + 1);
            a.top = std::min(a.top, y);
            a.bottom = std::max(a.bottom, y + 1);
        }
    return a;
}

TEST(Q4Picture, RotatedTurnsAboutTheCentre)
{
    Picture p = solid(4, 2, 0xFFFFFFFF);
    std::vector<std::uint32_t> flat(60 * 50, 0), turned(60 * 50, 0);
    gui::draw_rotated(flat, 60, 50, p, { 20, 20, 20, 10 }, gui::kWhite, 0.0f);
    gui::draw_rotated(turned, 60, 50, p, { 20, 20, 20, 10 }, gui::kWhite, 90.0f);
    Area f = drawn_area(flat, 60, 0), t = drawn_area(turned, 60, 0);
    EXPECT_EQ(f.right - f.left, 20);
    EXPECT_EQ(f.bottom - f.top, 10);
    EXPECT_EQ(t.right - t.left, 10); // 20 × 10 turned into 10 × 20
    EXPECT_EQ(t.bottom - t.top, 20);
    // Left plus right is twice the centre, which avoids halves: a 10 wide area about 30 runs from
    // 25 to 35, and the sum is 60.
    EXPECT_EQ(t.left + t.right, 60); // about the same centre (30, 25)
    EXPECT_EQ(t.top + t.bottom, 50);
    EXPECT_EQ(turned[static_cast<std::size_t>(25 * 60 + 30)], 0x00FFFFFFu);
}

TEST(Q4Picture, RotatedNothingForEmptyRectangles)
{
    Picture p = solid(2, 2, 0xFFFFFFFF);
    // The frame holds a value that white drawing would change, so each pixel shows whether it was
    // touched.
    std::vector<std::uint32_t> frame(100, 7);
    // The four calls try a zero width, a negative height, a picture without texels and an angle
    // that is not a number. Each must return without drawing.
    gui::draw_rotated(frame, 10, 10, p, { 2, 2, 0, 5 }, gui::kWhite, 30.0f);
    gui::draw_rotated(frame, 10, 10, p, { 2, 2, 5, -1 }, gui::kWhite, 30.0f);
    gui::draw_rotated(frame, 10, 10, Picture {}, { 2, 2, 5, 5 }, gui::kWhite, 30.0f);
    gui::draw_rotated(frame, 10, 10, p, { 2, 2, 5, 5 }, gui::kWhite, std::nanf(""));
    for (auto v : frame)
        EXPECT_EQ(v, 7u);
}

TEST(Q4Picture, RotatedModulatesAndBlends)
{
    // Unturned 1:1: the texel, modulated by the colour, blended by the
    // modulated alpha.
    Picture p = solid(1, 1, 0xFF80FF40); // R 64, G 255, B 128, A 255
    // The frame is pure red. Red becomes 64 × 128 / 255 + 255 × 127 / 255 = 159, green 128 and
    // blue 64, so the expected pixel is 0x009F8040.
    std::vector<std::uint32_t> frame(1, 0x00FF0000);
    gui::draw_rotated(frame, 1, 1, p, { 0, 0, 1, 1 }, 0x80FFFFFF, 0.0f);
    // The texel's alpha of 255, modulated by 128, stays 128, and that is the weight of the picture
    // against the frame.
    double a = 128 / 255.0;
    auto mix = [a](double s, double d) { return static_cast<std::uint32_t>(std::floor(a * s + (1 - a) * d + 0.5)); };
    EXPECT_EQ(frame[0], mix(64, 255) << 16 | mix(255, 0) << 8 | mix(128, 0));
}

} // namespace

} // namespace draw_picture_test
