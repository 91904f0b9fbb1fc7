// YUV 4:2:0 to RGB: the worked colours of every format, odd sizes and alpha.
#include "quelvara3_data/bink/file.h"
#include "quelvara3_data/bink/yuv.h"

#include <gtest/gtest.h>

namespace bink_yuv_test {

namespace {

using namespace quelvara3_data::bink;

struct Colour {
    std::uint8_t y, u, v;
    std::uint32_t rgb;
    std::uint16_t rgb565;
};

// One pixel of a 2×2 frame of one colour.
std::pair<std::uint32_t, std::uint16_t> convert(std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    std::vector<std::uint8_t> luma(64, y), cu(64, u), cv(64, v);
    Frame f;
    f.y = luma;
    f.u = cu;
    f.v = cv;
    f.width = 2;
    f.height = 2;
    f.luma_stride = 8;
    f.chroma_stride = 8;
    std::vector<std::uint32_t> out(4, 0xDEADBEEF);
    std::vector<std::uint16_t> out565(4, 0xBEEF);
    f.to_xrgb8888(out);
    f.to_rgb565(out565);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(out[std::size_t(i)], out[0]);
        EXPECT_EQ(out565[std::size_t(i)], out565[0]);
    }
    return {out[0], out565[0]};
}

TEST(BinkYuv, WorkedColours)
{
    Colour const cases[] = {
        {16, 128, 128, 0x000000, 0x0000}, {235, 128, 128, 0xFFFFFF, 0xFFFF}, {128, 128, 128, 0x828282, 0x8410},
        {81, 90, 240, 0xFF0000, 0xF800},  {145, 54, 34, 0x00FF00, 0x07E0},   {41, 240, 110, 0x0000FF, 0x001F},
        {0, 0, 0, 0x008A00, 0},           {255, 255, 255, 0xFF7BFF, 0},
    };
    for (auto const& c : cases) {
        auto [rgb, rgb565] = convert(c.y, c.u, c.v);
        EXPECT_EQ(rgb, c.rgb) << int(c.y) << " " << int(c.u) << " " << int(c.v);
        if (c.rgb565) {
            EXPECT_EQ(rgb565, c.rgb565) << int(c.y) << " " << int(c.u) << " " << int(c.v);
        }
    }
}

TEST(BinkYuv, OddSizesAndAlpha)
{
    // A 3×3 frame: the last column and row take the chroma of the rounded-up plane.
    std::vector<std::uint8_t> luma(64, 0), u(64, 128), v(64, 128), alpha(64, 0);
    for (std::size_t i = 0; i < 64; ++i) {
        luma[i] = std::uint8_t(16 + i);
        alpha[i] = std::uint8_t(200 + i % 8);
    }
    v[1] = 240; // the chroma of columns 2 and 3
    Frame f;
    f.y = luma;
    f.u = u;
    f.v = v;
    f.width = 3;
    f.height = 3;
    f.luma_stride = 8;
    f.chroma_stride = 8;
    std::vector<std::uint32_t> plain(10, 0x12345678), with_alpha(10, 0x12345678);
    f.to_argb8888(plain);
    EXPECT_EQ(plain[9], 0x12345678u); // exactly width × height pixels
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(plain[i] >> 24, 255u) << i;
    f.alpha = alpha;
    f.to_argb8888(with_alpha);
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t col = 0; col < 3; ++col)
            EXPECT_EQ(with_alpha[row * 3 + col] >> 24, alpha[row * 8 + col]);
    std::vector<std::uint32_t> x(9);
    f.to_xrgb8888(x);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(x[i] >> 24, 0u);
        EXPECT_EQ(x[i], with_alpha[i] & 0xFFFFFF);
    }
    // Column 2 is reddened by its chroma, column 1 not.
    EXPECT_GT((x[2] >> 16) & 0xFF, (x[1] >> 16) & 0xFF);
}

TEST(BinkYuv, EmptyFramesWriteNothing)
{
    Frame f;
    f.width = 0;
    f.height = 4;
    std::vector<std::uint32_t> out(4, 7);
    f.to_xrgb8888(out);
    EXPECT_EQ(out, std::vector<std::uint32_t>(4, 7));
}

// Every index into the clamp tables stays inside its 768-entry slot (for
// RGB565 green has slot 1, red and blue share slot 0).
TEST(BinkYuv, TableIndexesStayInTheirSlots)
{
    struct Case {
        Lookup const* lookup;
        int green_base;
    };
    for (Case c : {Case{&Lookup::rgb565(), 768}, Case{&Lookup::xrgb8888(), 0}}) {
        for (int y : {0, 255}) {
            for (std::size_t v = 0; v < 256; ++v) {
                int red = y + c.lookup->terms[0][v];
                int blue = y + c.lookup->terms[3][v];
                EXPECT_TRUE(red >= 30 && red <= 736) << red;
                EXPECT_TRUE(blue >= 30 && blue <= 736) << blue;
                for (std::size_t u = 0; u < 256; ++u) {
                    int green = y + c.lookup->terms[1][v] + c.lookup->terms[2][u] - c.green_base;
                    ASSERT_TRUE(green >= 30 && green <= 736) << green;
                }
            }
        }
    }
}

} // namespace

} // namespace bink_yuv_test
