// Game 2's subtitle layout and drawing: line breaks at partition codes, the
// game's cuts (1023 bytes, a word too wide, the line limit) without split
// double-byte pairs, clipping, outline drawing and the window-resolution
// drawing of top-of-screen texts.
#include "quelvara2_engine/subtitle/font.h"
#include "quelvara2_engine/subtitle/text_font.h"

#include "font_maker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace subtitle_layout_test {

namespace {

using namespace quelvara2_engine::subtitle;
using q2font_test::font_txt;
using q2font_test::make_font;

std::vector<std::uint8_t> const& test_font()
{
    static std::vector<std::uint8_t> const bytes = make_font();
    return bytes;
}

// The test font at 14 pixels (cell height 16): A advances 9, the space 4.
SubtitleFont latin(std::vector<std::uint16_t> codes = { 0x20 }, std::uint8_t charset = quelvara2_data::dialog::kCharsetSingleByte)
{
    auto font = SubtitleFont::named_in(test_font(), font_txt(16, std::move(codes), charset), "x", true, TextCodePage::Windows1252);
    EXPECT_TRUE(font);
    return std::move(*font);
}

// The test font as the outline font of a double-byte page at 16 pixels:
// A advances 11, a CJK character 16.
SubtitleFont cjk(TextCodePage page)
{
    FontFace face { FontFace::Source::Loaded, std::make_shared<const std::vector<std::uint8_t>>(test_font()), 0 };
    auto font = SubtitleFont::named_cjk(face, font_txt(16, { 0x20 }, quelvara2_data::dialog::kCharsetMultiByte), "x", true, page);
    EXPECT_TRUE(font);
    return std::move(*font);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return { text.begin(), text.end() }; }

// The texts of the white lines.
std::vector<std::string> texts(std::vector<TextOut> const& lines)
{
    std::vector<std::string> out;
    for (std::size_t i = 1; i < lines.size(); i += 2)
        out.push_back(lines[i].bytes);
    return out;
}

TEST(SubtitleLayout, AdvancesOfTheTestFont)
{
    ASSERT_FALSE(test_font().empty());
    auto font = latin();
    ASSERT_EQ(font.pixel_size(), 14);
    EXPECT_EQ(font.advance({ false, 'A', 0 }), 9u);
    EXPECT_EQ(font.advance({ false, ' ', 0 }), 4u);
    EXPECT_EQ(font.line_height(), 17);
}

TEST(SubtitleLayout, EmptyTextGivesOneEmptyLine)
{
    auto font = latin();
    auto lines = font.layout({}, 640, 480);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (TextOut { "", 11, 480 - 17 - 9, 0x000000 }));
    EXPECT_EQ(lines[1], (TextOut { "", 10, 480 - 17 - 10, 0xFFFFFF }));
}

struct LayoutCase {
    std::string text;
    std::int32_t w;
    std::int32_t h;
    std::vector<std::string> lines;
};

TEST(SubtitleLayout, BreaksAsTheGameDid)
{
    auto font = latin();
    std::vector<LayoutCase> const cases = {
        // Three bytes fit (22 < 30), four do not (31): the line keeps its space.
        { "AA AA", 50, 480, { "AA ", "AA" } },
        // No break seen: the byte that did not fit goes, the rest is dropped.
        { "AAAAAA", 40, 480, { "AA" } },
        { "AAAAAA AA", 40, 480, { "AA" } },
        // Line feeds and returns are characters like any other.
        { "A\nA\rA", 640, 480, { "A\nA\rA" } },
        // A box of 20 pixels or less takes no character.
        { "AA AA", 20, 480, { "" } },
        // The line limit (52 − 20) / 16 = 2: the last line keeps what
        // followed the break up to the character that did not fit.
        { "AA AAA", 55, 52, { "AA ", "A" } },
        { "AA AAA AAA", 55, 480, { "AA ", "AAA ", "AAA" } },
    };
    for (auto const& c : cases) {
        auto lines = font.layout(bytes_of(c.text), c.w, c.h);
        EXPECT_EQ(texts(lines), c.lines) << c.text << " in " << c.w;
    }
}

TEST(SubtitleLayout, LinesStackUpFromTheBottom)
{
    auto font = latin();
    auto lines = font.layout(bytes_of("AA AA AA"), 50, 480);
    ASSERT_EQ(lines.size(), 6u);
    // Line i of n at Y = h + line height × (i − n).
    for (std::int32_t i = 0; i < 3; ++i) {
        std::int32_t const y = 480 + 17 * (i - 3);
        EXPECT_EQ(lines[std::size_t(2 * i)].y, y - 9);
        EXPECT_EQ(lines[std::size_t(2 * i)].x, 11);
        EXPECT_EQ(lines[std::size_t(2 * i + 1)].y, y - 10);
        EXPECT_EQ(lines[std::size_t(2 * i + 1)].x, 10);
    }
    EXPECT_EQ(lines.back().y, 480 - 17 - 10);
}

TEST(SubtitleLayout, TextEndsAtAZeroAndAt1023Bytes)
{
    auto font = latin();
    auto text = bytes_of("AAA");
    text.push_back(0);
    text.push_back('A');
    EXPECT_EQ(texts(font.layout(text, 640, 480)), std::vector<std::string> { "AAA" });
    std::vector<std::uint8_t> const long_text(1100, 'A');
    auto lines = font.layout(long_text, 100000, 480);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].bytes.size(), 1023u);
}

TEST(SubtitleLayout, NeverSplitsADoubleBytePair)
{
    auto font = cjk(TextCodePage::Big5);
    // A pair across the 1023-byte limit is dropped whole.
    std::vector<std::uint8_t> text(1022, 'A');
    text.push_back(0xA4);
    text.push_back(0x40);
    auto lines = font.layout(text, 100000, 480);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].bytes, std::string(1022, 'A'));
    // A pair that does not fit a line without a break goes whole: A is 11,
    // A and the pair 27, the box 40 − 20.
    std::vector<std::uint8_t> const narrow = { 'A', 0xA4, 0x40, 'A' };
    EXPECT_EQ(texts(font.layout(narrow, 40, 480)), std::vector<std::string> { "A" });
    // Two pairs fit, the third does not.
    std::vector<std::uint8_t> const three = { 0xA4, 0x40, 0xA4, 0x47, 0xA4, 0x40 };
    EXPECT_EQ(texts(font.layout(three, 60, 480)), std::vector<std::string> { "\xA4\x40\xA4\x47" });
}

TEST(SubtitleLayout, DoubleByteFlagJoinsAnAccentAndTheNextByte)
{
    // With the flag set, 0xE9 and the space after it are one unit: no break.
    auto joined = latin({ 0x20 }, quelvara2_data::dialog::kCharsetMultiByte);
    auto plain = latin({ 0x20 }, quelvara2_data::dialog::kCharsetSingleByte);
    ASSERT_TRUE(joined.double_byte());
    ASSERT_FALSE(plain.double_byte());
    auto const text = bytes_of("A\xE9 AAAAAA");
    EXPECT_EQ(texts(plain.layout(text, 60, 480)).size(), 2u);
    EXPECT_EQ(texts(joined.layout(text, 60, 480)).size(), 1u);
}

TEST(SubtitleLayout, TwoBytePartitionCodes)
{
    // The Big5 full-width comma A1 41 breaks; its bytes alone do not.
    FontTxt fonts = font_txt(16, { 0xA141 }, quelvara2_data::dialog::kCharsetMultiByte);
    FontFace face { FontFace::Source::Loaded, std::make_shared<const std::vector<std::uint8_t>>(test_font()), 0 };
    auto breaking = SubtitleFont::named_cjk(face, fonts, "x", true, TextCodePage::Big5);
    ASSERT_TRUE(breaking);
    std::vector<std::uint8_t> const text = { 0xA4, 0x40, 0xA1, 0x41, 0xA4, 0x40, 0xA4, 0x47 };
    auto lines = texts(breaking->layout(text, 70, 480));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\xA4\x40\xA1\x41");
    EXPECT_EQ(lines[1], "\xA4\x40\xA4\x47");
}

// ---- Drawing ----

TEST(SubtitleDraw, ClipsAtTheFrameEdgesAndStillAdvances)
{
    auto font = latin();
    std::int32_t const w = 32;
    std::int32_t const h = 20;
    std::vector<std::uint16_t> frame(std::size_t(w * h), 0x1234);
    // A's ink is columns 1 … 7 after the pen (left −1, bits 2 … 8).
    std::vector<TextOut> const lines = { { "AA", -2, 0, 0x00FFFFFF } };
    font.draw(frame, w, h, lines);
    std::int32_t const baseline = font.ascent();
    auto row = [&](std::int32_t y) { return std::span(frame).subspan(std::size_t(y * w), std::size_t(w)); };
    // Row of the baseline − 1: the first A from x 0 (its x −1 is clipped) to
    // 5, the second (pen 7) from 8 to 14.
    auto const r = row(baseline - 1);
    for (std::int32_t x = 0; x < w; ++x) {
        bool const ink = (x >= 0 && x <= 5) || (x >= 8 && x <= 14);
        EXPECT_EQ(r[std::size_t(x)], ink ? 0xFFFF : 0x1234) << x;
    }
    // A frame shorter than w × h draws nothing.
    std::vector<std::uint16_t> small(10, 7);
    font.draw(small, w, h, lines);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](std::uint16_t p) { return p == 7; }));
}

TEST(SubtitleDraw, ShadowAndTextColours)
{
    auto font = latin();
    std::vector<std::uint16_t> frame(640 * 480, 0x0841);
    auto lines = font.layout(bytes_of("A"), 640, 480);
    font.draw(frame, 640, 480, lines);
    std::int32_t const top = lines[1].y + font.ascent();
    // White ink at the text's A, black where only the shadow falls.
    EXPECT_EQ(frame[std::size_t((top - 5) * 640 + 10 + 1)], 0xFFFF);
    EXPECT_EQ(frame[std::size_t((top - 5 + 1) * 640 + 11 + 7)], 0x0000);
    // 0x00BBGGRR to RGB565.
    EXPECT_EQ(quelvara2_engine::hd::rgb565_of(0x0000FF), 0xF800);
    EXPECT_EQ(quelvara2_engine::hd::rgb565_of(0x00FF00), 0x07E0);
    EXPECT_EQ(quelvara2_engine::hd::rgb565_of(0xFF0000), 0x001F);
}

TEST(SubtitleDraw, OutlinesAtHalfCoverage)
{
    // 一 at 16 pixels: x 0.78 … 14.84, y 4.69 … 6.25 above the baseline:
    // only the row from 5 to 6 is half covered, in 14 columns.
    auto font = cjk(TextCodePage::Big5);
    std::vector<std::pair<std::int32_t, std::int32_t>> pixels;
    std::vector<TextOut> const lines = { { "\xA4\x40", 100, 50, 0x123456 } };
    font.draw_with(lines, [&](std::int32_t x, std::int32_t y, std::uint32_t colour) {
        EXPECT_EQ(colour, 0x123456u);
        pixels.emplace_back(x, y);
    });
    ASSERT_EQ(pixels.size(), 14u);
    std::int32_t const baseline = 50 + font.ascent();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_EQ(pixels[i].first, 101 + std::int32_t(i));
        EXPECT_EQ(pixels[i].second, baseline - 6);
    }
}

TEST(SubtitleDraw, WindowResolutionTopTexts)
{
    auto font = latin();
    TextOut const line { "A", 20, 30, 0x00336699 };
    std::uint32_t const paper = 0x11223344;
    std::vector<std::uint32_t> out(700 * 500, paper);
    font.draw_hd_top(out, 700, { 0, 0, 640, 480 }, line, 0, 0xC0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](std::uint32_t p) { return p == paper; }));
    // Full coverage with opacity 255 takes the colour with the alpha exactly.
    font.draw_hd_top(out, 700, { 0, 0, 640, 480 }, line, 255, 0xC0);
    std::int32_t const baseline = 30 + font.ascent();
    EXPECT_EQ(out[std::size_t((baseline - 4) * 700 + 20 + 3)], 0xC0996633u);
    EXPECT_EQ(out[std::size_t((baseline - 20) * 700 + 20 + 3)], paper);
    // At twice the size in a rectangle at (30, 10), clipped to it.
    std::vector<std::uint32_t> big(1400 * 1000, paper);
    font.draw_hd_top(big, 1400, { 30, 10, 1280, 960 }, line, 255, 0xFF);
    EXPECT_EQ(big[std::size_t((10 + 2 * (baseline - 4)) * 1400 + 30 + 2 * 23)], 0xFF996633u);
    std::size_t drawn = std::count_if(big.begin(), big.end(), [&](std::uint32_t p) { return p != paper; });
    EXPECT_GT(drawn, 200u);
    std::vector<std::uint32_t> clipped(1400 * 1000, paper);
    font.draw_hd_top(clipped, 1400, { 30, 10, 10, 10 }, line, 255, 0xFF);
    for (std::size_t y = 0; y < 1000; ++y) {
        for (std::size_t x = 0; x < 1400; ++x) {
            if (clipped[y * 1400 + x] != paper) {
                EXPECT_TRUE(x >= 30 && x < 40 && y >= 10 && y < 20) << x << "," << y;
            }
        }
    }
}

} // namespace

namespace {

// The HD text layers draw through the font's view exactly as the font does.
TEST(SubtitleTextFontView, LayersDrawAsTheFontDoes)
{
    auto latin_font = latin();
    auto cjk_font = cjk(TextCodePage::ShiftJis);
    for (SubtitleFont const* font : { &latin_font, &cjk_font }) {
        std::vector<TextOut> const lines = { { "A O-I\x88\xEA", 30, 200, 0x00FFFFFF }, { "AI", 600, 470, 0x000000FF } };
        std::vector<std::uint16_t> own(640 * 480, 0x0841);
        font->draw(own, 640, 480, lines);
        std::vector<std::uint16_t> layered(640 * 480, 0x0841);
        quelvara2_engine::hd::HdTexts texts;
        texts.begin(true);
        TextFontView const view(*font);
        ASSERT_TRUE(texts.draw(quelvara2_engine::hd::kFontSubtitle, view, layered, 640, 480, lines));
        EXPECT_EQ(layered, own);
        EXPECT_EQ(texts.runs().size(), 2u);
        EXPECT_GT(std::count(texts.mask().begin(), texts.mask().end(), 1), 20);
    }
    EXPECT_EQ(char_of_code(char_code({ true, 0x88, 0xEA })), (Char { true, 0x88, 0xEA }));
    EXPECT_EQ(char_code({ false, 0xE9, 0 }), 0xE9u);
}

} // namespace

} // namespace subtitle_layout_test
