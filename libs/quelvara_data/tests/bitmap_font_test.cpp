// The bitmap subtitle font reader: only exactly 16,384 bytes make a font, and
// a glyph's pixels are where the file's layout puts them.
#include "quelvara_data/bitmap_font.h"

#include <gtest/gtest.h>

namespace bitmap_font_test {

namespace {

namespace bf = quelvara_data::bitmap_font;

TEST(BitmapFont, OnlyTheExactSizeIsAFont)
{
    for (std::size_t size : { std::size_t(0), std::size_t(64), bf::kFileBytes - 1, bf::kFileBytes + 1 }) {
        std::vector<std::uint8_t> bytes(size, 1);
        auto font = bf::read(bytes);
        ASSERT_FALSE(font) << size;
        EXPECT_EQ(font.error(), bf::Error::WrongSize);
        EXPECT_EQ(bf::message(font.error()), "FONTS.BIN: not 16,384 bytes");
    }
}

TEST(BitmapFont, GlyphPixelsFollowTheLayout)
{
    std::vector<std::uint8_t> bytes(bf::kFileBytes, 0);
    bytes[std::size_t('A') * 64 + 3 * 8 + 5] = 0x80; // 'A', row 3, column 5
    bytes[255 * 64 + 63] = 1;                          // the last pixel of character 255
    auto font = bf::read(bytes);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->ink('A', 3, 5));
    EXPECT_FALSE(font->ink('A', 5, 3));
    EXPECT_FALSE(font->ink('B', 3, 5));
    EXPECT_TRUE(font->ink(255, 7, 7));
    EXPECT_FALSE(font->ink(255, 8, 0)); // outside the glyph
    EXPECT_EQ(font->bytes().size(), bf::kFileBytes);
}

} // namespace

} // namespace bitmap_font_test
