// Tests of alpha-mask blending in RGB565 and XRGB.
#include "quelvara_codecs/alpha.h"

#include <gtest/gtest.h>

namespace alpha_test {

using namespace quelvara_codecs;
using namespace quelvara_codecs::alpha;

namespace {

DecodeError bad(std::string_view s) { return DecodeError::bitstream(s); }

} // namespace

TEST(Alpha, Rgb565Runs)
{
    auto tables = AlphaTables::create(false);
    std::vector<std::uint16_t> frame = { 1, 2, 3, 4 };
    {
        std::vector<std::uint16_t> target(4, 9);
        // The mask holds pairs of a run length less one and a level: { 3, 31 } covers four pixels,
        // and level 31 replaces the target with the frame.
        ASSERT_TRUE(tables.blend(frame, target, std::vector<std::uint8_t> { 3, 31 }, 2, 2, 2));
        EXPECT_EQ(target, frame);
    }
    {
        std::vector<std::uint16_t> target(4, 9);
        // { 1, 0 } passes over two pixels and { 1, 31 } copies two. The frame is then complete, so
        // { 7, 7 } is no bad run although it stands for eight pixels.
        ASSERT_TRUE(tables.blend(frame, target, std::vector<std::uint8_t> { 1, 0, 1, 31, 7, 7 }, 2, 2, 2)); // extra run ignored
        EXPECT_EQ(target, (std::vector<std::uint16_t> { 9, 9, 3, 4 }));
    }
    std::vector<std::uint16_t> target(4, 9);
    EXPECT_EQ(tables.blend(frame, target, std::vector<std::uint8_t> { 0, 31 }, 2, 2, 2).error(), bad("alpha: mask ends early"));
    EXPECT_EQ(tables.blend(frame, target, std::vector<std::uint8_t> {}, 2, 2, 2).error(), bad("alpha: mask ends early"));
    // Five pixels do not fit a frame of four; the next line fails on its level, since 31 is the
    // highest.
    EXPECT_EQ(tables.blend(frame, target, std::vector<std::uint8_t> { 4, 31 }, 2, 2, 2).error(), bad("alpha: bad run"));
    EXPECT_EQ(tables.blend(frame, target, std::vector<std::uint8_t> { 3, 32 }, 2, 2, 2).error(), bad("alpha: bad run"));
    // A stride of 3 cannot hold rows of 4 pixels, so this is refused although the target has room
    // for all four.
    EXPECT_EQ(tables.blend(frame, target, std::vector<std::uint8_t> { 3, 31 }, 4, 1, 3).error(), bad("alpha: buffer too small"));
    EXPECT_EQ(tables.blend(frame, std::span<std::uint16_t>(target).first(3), std::vector<std::uint8_t> { 3, 31 }, 2, 2, 2).error(), bad("alpha: buffer too small"));
    // With no pixels to cover, an empty mask is complete.
    EXPECT_TRUE(tables.blend({}, {}, {}, 0, 5, 0));
}

TEST(Alpha, Rgb565MixAndStride)
{
    auto tables = AlphaTables::create(false);
    std::vector<std::uint16_t> frame = { 0x0000 };
    std::vector<std::uint16_t> target = { 0xFFFF };
    ASSERT_TRUE(tables.blend(frame, target, std::vector<std::uint8_t> { 0, 16 }, 1, 1, 1));
    // The white target keeps 15 parts of 32, rounded down per channel: 31 gives 14, 63 gives 29,
    // and 14, 29, 14 pack to 0x73AE. The black frame adds nothing.
    EXPECT_EQ(target[0], 0x73AE);
    // Level 31 darkens the target to nothing.
    for (unsigned v = 0; v < 256; ++v)
        ASSERT_EQ(tables.high(31, v) + tables.low(31, v), 0);
    // A 3×2 frame into rows 5 apart; a run crosses the row end.
    std::vector<std::uint16_t> f6 = { 1, 2, 3, 4, 5, 6 };
    // Eight pixels suffice: one stride of 5 plus the 3 of the last row, which needs no padding
    // after it.
    std::vector<std::uint16_t> t(8, 0);
    ASSERT_TRUE(tables.blend(f6, t, std::vector<std::uint8_t> { 0, 0, 4, 31 }, 3, 2, 5));
    EXPECT_EQ(t, (std::vector<std::uint16_t> { 0, 2, 3, 0, 0, 4, 5, 6 }));
}

TEST(Alpha, Rgb555Tables)
{
    auto t = AlphaTables::create(true);
    // Level 16 (e = 15) of a white RGB555 pixel: 0x7FFF -> red 14, green 14 or 15, blue 14.
    unsigned v = unsigned(t.high(16, 0x7F) + t.low(16, 0xFF));
    // Red and blue each lie within one byte of the pixel; green is split between the two lookups
    // and is not checked.
    EXPECT_EQ((v >> 10) & 31, 14u);
    EXPECT_EQ(v & 31, 14u);
    EXPECT_EQ(t.high(31, 0x7F), 0);
}

TEST(Alpha, Xrgb)
{
    std::vector<std::uint32_t> white = { 0xFFFFFFFF };
    std::vector<std::uint32_t> black = { 0 };
    std::vector<std::uint32_t> t = { 0 };
    ASSERT_TRUE(blend_x888(white, t, std::vector<std::uint8_t> { 0, 16 }, 1, 1, 1));
    // 255 halves to 127 in all four bytes, the top one included, and the reverse blend below gives
    // the same.
    EXPECT_EQ(t[0], 0x7F7F7F7Fu);
    t = { 0xFFFFFFFF };
    ASSERT_TRUE(blend_x888(black, t, std::vector<std::uint8_t> { 0, 16 }, 1, 1, 1));
    EXPECT_EQ(t[0], 0x7F7F7F7Fu);

    std::vector<std::uint32_t> frame = { 1, 2, 3, 4 };
    std::vector<std::uint32_t> target(4, 9);
    EXPECT_EQ(blend_x888(frame, target, std::vector<std::uint8_t> { 3, 32 }, 2, 2, 2).error(), bad("alpha: bad run"));
    EXPECT_EQ(blend_x888(frame, target, std::vector<std::uint8_t> { 0, 31 }, 2, 2, 2).error(), bad("alpha: mask ends early"));
    EXPECT_EQ(blend_x888(frame, target, std::vector<std::uint8_t> { 3, 31 }, 4, 1, 3).error(), bad("alpha: buffer too small"));
    // A run past the frame's last pixel blends what lies inside, then fails.
    target.assign(4, 9);
    // Two pixels are passed over, then a run of six meets the last two, so a failed blend can
    // leave the target changed.
    EXPECT_EQ(blend_x888(frame, target, std::vector<std::uint8_t> { 1, 0, 5, 31 }, 2, 2, 2).error(), bad("alpha: bad run"));
    EXPECT_EQ(target, (std::vector<std::uint32_t> { 9, 9, 3, 4 }));
    // A target too short for the last row.
    target.assign(3, 9);
    // The short target is reported only when the run reaches its end, after three pixels are
    // written.
    EXPECT_EQ(blend_x888(frame, target, std::vector<std::uint8_t> { 3, 31 }, 2, 2, 2).error(), bad("alpha: outside the target"));
    EXPECT_EQ(target, (std::vector<std::uint32_t> { 1, 2, 3 }));
}

} // namespace alpha_test
