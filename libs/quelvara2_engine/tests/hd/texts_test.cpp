// HD text layers: a small font made here (bitmap glyphs, outline coverage
// handed in as numbers, a plain drawing of its own) drawn with and without
// the layers, the recorded pixels, runs and colours.
#include "quelvara2_engine/hd/texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace hd_texts_test {

namespace {

using namespace quelvara2_engine::hd;

// 'A' is a 3×2 bitmap, 'E' an empty table entry, 'O' an outline whose
// coverage the test sets; every character advances 5 pixels.
class TestFont final : public TextFont {
public:
    std::vector<std::uint8_t> a_bits { 1, 0, 3, 2, 1, 0 };
    GlyphCoverage cover;
    mutable float seen_scale = 0, seen_pen = 0, seen_baseline = 0;
    std::int32_t em = 1000;

    std::vector<char32_t> chars(std::string_view bytes) const override { return { bytes.begin(), bytes.end() }; }
    std::int32_t ascent() const override { return 10; }
    std::optional<BitmapGlyph> bitmap(char32_t c) const override
    {
        if (c == 'A')
            return BitmapGlyph { a_bits, 3, 1, 2 };
        if (c == 'E')
            return BitmapGlyph {};
        return std::nullopt;
    }
    std::uint32_t glyph_of(char32_t c) const override { return c; }
    std::int32_t ascender() const override { return 800; }
    std::int32_t descender() const override { return -200; }
    std::int32_t units_per_em() const override { return em; }
    float size() const override { return 13.0f; }
    std::optional<GlyphCoverage> coverage(std::uint32_t glyph, float scale, float pen_x, float baseline) const override
    {
        if (glyph != 'O')
            return std::nullopt;
        seen_scale = scale;
        seen_pen = pen_x;
        seen_baseline = baseline;
        return cover;
    }
    std::int32_t advance(char32_t) const override { return 5; }
    // Its own drawing: one pixel at the line's corner.
    void draw(std::span<std::uint16_t> picture, std::size_t width, std::size_t height, TextLine const& line) const override
    {
        if (line.x >= 0 && line.y >= 0 && std::size_t(line.x) < width && std::size_t(line.y) < height)
            picture[std::size_t(line.y) * width + std::size_t(line.x)] = rgb565_of(line.colour);
    }
};

std::vector<std::uint16_t> picture(std::uint16_t fill = 0x1111) { return std::vector<std::uint16_t>(kTextPixels, fill); }

std::size_t at(int x, int y) { return std::size_t(y) * kTextWidth + std::size_t(x); }

TEST(HdTexts, BitmapGlyphsRecordUnderInkAndRuns)
{
    TestFont font;
    HdTexts texts;
    texts.begin(true);
    auto pic = picture();
    pic[at(21, 38)] = 0x2222;
    TextLine const first[] = { { "A", 20, 30, 0x0000FF } };        // red
    TextLine const second[] = { { "EA", 15, 30, 0xFF0000 } };       // blue, 'A' lands on the same pixels
    ASSERT_TRUE(texts.draw(kFontSubtitle, font, pic, 640, 480, first));
    ASSERT_TRUE(texts.draw(kFontMessage, font, pic, 640, 480, second));
    // 'A' at pen 20: columns 21..23, rows 30 + 10 − 2 = 38 and 39; bytes with bit 0 set: 0, 2, 4.
    std::vector<std::size_t> const inked { at(21, 38), at(23, 38), at(22, 39) };
    std::size_t count = 0;
    for (std::size_t i = 0; i < kTextPixels; ++i)
        count += texts.mask()[i];
    EXPECT_EQ(count, inked.size());
    for (auto i : inked) {
        EXPECT_EQ(texts.mask()[i], 1);
        EXPECT_EQ(pic[i], 0x001F);         // the second text's colour
        EXPECT_EQ(texts.ink()[i], 0x001F);
    }
    EXPECT_EQ(texts.under()[at(21, 38)], 0x2222); // from before the first text
    EXPECT_EQ(texts.under()[at(23, 38)], 0x1111);
    EXPECT_EQ(pic[at(22, 38)], 0x1111); // byte 2 has no bit 0
    ASSERT_EQ(texts.runs().size(), 2u);
    EXPECT_EQ(texts.runs()[0], (HdTextRun { "A", 20, 30, 0x0000FF, kFontSubtitle, kDrawnStyle }));
    EXPECT_EQ(texts.runs()[1], (HdTextRun { "EA", 15, 30, 0xFF0000, kFontMessage, kDrawnStyle }));
}

TEST(HdTexts, OutlineCoverageThreshold)
{
    TestFont font;
    font.cover = { 100, 200, 3, 2, { 0.49f, 0.5f, -0.6f, 0.0f, 1.0f, -0.49f } };
    HdTexts texts;
    texts.begin(true);
    auto pic = picture();
    TextLine const line[] = { { "AO", 95, 190, 0x00FF00 } };
    ASSERT_TRUE(texts.draw(kFontInterface, font, pic, 640, 480, line));
    EXPECT_FLOAT_EQ(font.seen_scale, 0.013f);
    EXPECT_EQ(font.seen_pen, 100.0f);
    EXPECT_EQ(font.seen_baseline, 200.0f);
    EXPECT_EQ(texts.mask()[at(100, 200)], 0); // 0.49 stays
    EXPECT_EQ(texts.mask()[at(101, 200)], 1);
    EXPECT_EQ(texts.mask()[at(102, 200)], 1); // the magnitude counts
    EXPECT_EQ(texts.mask()[at(100, 201)], 0);
    EXPECT_EQ(texts.mask()[at(101, 201)], 1);
    EXPECT_EQ(texts.mask()[at(102, 201)], 0);
    EXPECT_EQ(pic[at(101, 200)], 0x07E0);
    EXPECT_EQ(pic[at(100, 200)], 0x1111);

    // A face without an em draws no outline (and does not fail).
    font.em = 0;
    font.seen_scale = 0;
    auto other = picture();
    ASSERT_TRUE(texts.draw(kFontInterface, font, other, 640, 480, line));
    EXPECT_EQ(font.seen_scale, 0.0f);
    EXPECT_EQ(other[at(101, 200)], 0x1111);
}

TEST(HdTexts, GlyphsAtTheEdgesDrawTheirVisiblePixels)
{
    TestFont font;
    font.cover = { 638, -1, 3, 2, { 1, 1, 1, 1, 1, 1 } };
    HdTexts texts;
    texts.begin(true);
    auto pic = picture();
    // 'A' at pen −2, row −9: columns −1..1, rows −1..0.
    TextLine const lines[] = { { "A", -2, -9, 0xFFFFFF }, { "O", 638, 470, 0xFFFFFF } };
    ASSERT_TRUE(texts.draw(kFontSubtitle, font, pic, 640, 480, lines));
    std::size_t count = 0;
    for (std::size_t i = 0; i < kTextPixels; ++i)
        count += texts.mask()[i];
    EXPECT_EQ(count, 1u + 2u); // (0, 0) of 'A', and (638, 0), (639, 0) of 'O'
    EXPECT_EQ(pic[at(0, 0)], 0xFFFF);
    EXPECT_EQ(pic[at(639, 0)], 0xFFFF);
}

TEST(HdTexts, OffOrAnotherSizeDrawsPlainly)
{
    TestFont font;
    TextLine const line[] = { { "A", 5, 6, 0x0000F8 } };
    HdTexts texts;
    texts.begin(true);
    auto pic = picture();
    ASSERT_TRUE(texts.draw(kFontSubtitle, font, pic, 640, 480, line));
    ASSERT_EQ(texts.mask()[at(6, 14)], 1);

    // Off: the font's own drawing, nothing recorded, the mask kept.
    texts.begin(false);
    EXPECT_TRUE(texts.runs().empty());
    EXPECT_TRUE(texts.under().empty());
    EXPECT_TRUE(texts.ink().empty());
    EXPECT_EQ(texts.mask()[at(6, 14)], 1);
    auto plain = picture();
    auto expected = picture();
    font.draw(expected, 640, 480, line[0]);
    ASSERT_TRUE(texts.draw(kFontSubtitle, font, plain, 640, 480, line));
    EXPECT_EQ(plain, expected);
    EXPECT_TRUE(texts.runs().empty());

    // On, but an 800×600 drawing: plain too.
    texts.begin(true);
    std::vector<std::uint16_t> big(800 * 600, 0), big_expected(800 * 600, 0);
    font.draw(big_expected, 800, 600, line[0]);
    ASSERT_TRUE(texts.draw(kFontSubtitle, font, big, 800, 600, line));
    EXPECT_EQ(big, big_expected);
    EXPECT_TRUE(texts.runs().empty());

    std::vector<std::uint16_t> small(640 * 480 - 1);
    EXPECT_EQ(texts.draw(kFontSubtitle, font, small, 640, 480, line).error(), TextError::PictureTooSmall);
    EXPECT_FALSE(message(TextError::PictureTooSmall).empty());
}

TEST(HdTexts, PushAndColours)
{
    HdTexts texts;
    texts.begin(true);
    TextLine const lines[] = { { "one", 1, 2, 3 }, { "two", -4, 5, 6 } };
    texts.push(lines, kFontMessage, 7);
    ASSERT_EQ(texts.runs().size(), 2u);
    EXPECT_EQ(texts.runs()[1], (HdTextRun { "two", -4, 5, 6, kFontMessage, 7 }));
    texts.begin(true);
    EXPECT_TRUE(texts.runs().empty());

    struct {
        std::uint32_t colour;
        std::uint16_t rgb565;
    } const colours[] = {
        { 0x000000FF, 0xF800 }, { 0x0000FF00, 0x07E0 }, { 0x00FF0000, 0x001F }, { 0x00070307, 0x0000 }, { 0x00081008, 0x0881 }, { 0xFFFFFFFF, 0xFFFF },
    };
    for (auto const& c : colours)
        EXPECT_EQ(rgb565_of(c.colour), c.rgb565) << std::hex << c.colour;
}

} // namespace

} // namespace hd_texts_test
