// Tests of the subtitle fonts: the default font's metrics, the stop rule,
// double-byte blanks, window-resolution drawing, the bitmap font and the
// choice of faces, with the test fonts of tools/deps/hd.test.debian.
#include "quelvara_engine/hd/subtitle_fonts.h"

#include "font_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hd_subtitle_fonts_test {

using namespace quelvara_engine::hd;
using quelvara_data::TextCodePage;

class SubtitleFonts : public hd_test::TestFonts { };

namespace {

int ink_in(std::vector<std::uint16_t> const& frame)
{
    return static_cast<int>(std::count_if(frame.begin(), frame.end(), [](std::uint16_t v) { return v != 0; }));
}

} // namespace

TEST_F(SubtitleFonts, DefaultFont)
{
    auto font = SubtitleFont::make_default();
    ASSERT_TRUE(font.usable());
    EXPECT_EQ(font.ascent(), 12);
    EXPECT_EQ(font.row_pitch, 14);
    EXPECT_EQ(font.max_width, 630);
    EXPECT_EQ(font.glyph_of_byte(0x20).advance, 4);
    EXPECT_TRUE(font.glyph_of_byte(0x20).bits.empty());
    EXPECT_EQ(font.glyph_of_byte('A').advance, 9);
    EXPECT_EQ(font.glyph_of_byte('W').advance, 12);
    EXPECT_EQ(font.width("AW"), 21);
    for (std::uint8_t b : { 0x81, 0x8D, 0x8F, 0x90, 0x9D }) {
        EXPECT_EQ(font.glyph_of_byte(b).advance, 0) << int(b);
        EXPECT_TRUE(font.glyph_of_byte(b).bits.empty()) << int(b);
    }
    struct Size {
        float size;
        std::int32_t ascent;
    };
    for (auto s : { Size { 15, 14 }, Size { 16, 15 }, Size { 21, 20 } })
        EXPECT_EQ(SubtitleFont::with_size(s.size).ascent(), s.ascent) << s.size;
}

TEST_F(SubtitleFonts, StopRule)
{
    auto font = SubtitleFont::make_default();
    auto const& g = font.glyph_of_byte('I');
    ASSERT_GT(g.width, 0);
    // At x 5 the glyph ends at 5 + left + width: drawn when that is the limit
    // x + max_width + 1, not drawn one pixel before.
    std::int32_t const end = 5 + g.left + g.width;
    for (std::int32_t max_width : { end - 6, end - 7 }) {
        std::vector<std::uint16_t> frame(640 * 480, 0);
        font.draw(frame, 640, 480, "I", 5, 100, max_width, 0xFFFF);
        EXPECT_EQ(ink_in(frame) > 0, max_width == end - 6) << max_width;
    }
    // Glyphs before the stopping one stay drawn.
    std::vector<std::uint16_t> one(640 * 480, 0);
    std::vector<std::uint16_t> two(640 * 480, 0);
    font.draw(one, 640, 480, "I", 5, 100, 630, 0xFFFF);
    font.draw(two, 640, 480, "IW", 5, 100, end - 6, 0xFFFF);
    EXPECT_EQ(one, two);
    // Pixels outside the frame are skipped.
    std::vector<std::uint16_t> small(20 * 10, 0);
    font.draw(small, 20, 10, "WWWW", -6, 2, 630, 0xFFFF);
    EXPECT_GT(ink_in(small), 0);
}

TEST_F(SubtitleFonts, DoubleByteBlanksAndCache)
{
    // The Latin face lacks ideographs: each still takes a full em.
    auto latin = SubtitleFont::build(FontFace::bundled(0), TextCodePage::Gbk, 16.0f);
    std::string const zhong = "\xD6\xD0";
    EXPECT_EQ(latin.width(zhong + zhong), 32);
    auto cjk = SubtitleFont::build(FontFace::bundled(4), TextCodePage::Gbk, 16.0f);
    ASSERT_TRUE(cjk.usable());
    EXPECT_GT(cjk.width(zhong), 0);
    std::vector<std::uint16_t> frame(640 * 480, 0);
    cjk.draw(frame, 640, 480, zhong + "A", 10, 10, 630, 0xF800);
    EXPECT_GT(ink_in(frame), 10);
    // A malformed byte draws nothing and advances nothing.
    EXPECT_EQ(cjk.width("\xFF"), 0);
}

TEST_F(SubtitleFonts, WindowResolutionDrawing)
{
    auto font = SubtitleFont::make_default();
    std::vector<std::uint32_t> out(1280 * 960, 0);
    font.draw_hd(out, 1280, { 0, 0, 1280, 960 }, "HH", 100, 200, 630, 0x00FFFFFF);
    std::vector<std::uint16_t> frame(640 * 480, 0);
    font.draw(frame, 640, 480, "HH", 100, 200, 630, 0xFFFF);
    // Every full-colour window pixel lies over or next to a game pixel of
    // ink, twice the coordinates.
    int full = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 0x00FFFFFF)
            continue;
        ++full;
        std::size_t const gx = (i % 1280) / 2, gy = (i / 1280) / 2;
        bool near = false;
        for (std::size_t dy = gy - 1; dy <= gy + 1; ++dy)
            for (std::size_t dx = gx - 1; dx <= gx + 1; ++dx)
                near = near || frame[dy * 640 + dx] != 0;
        EXPECT_TRUE(near) << gx << "," << gy;
    }
    EXPECT_GT(full, 40);
    // Nothing is drawn outside the picture rectangle.
    std::vector<std::uint32_t> clipped(1280 * 960, 0);
    font.draw_hd(clipped, 1280, { 0, 0, 210, 960 }, "HH", 100, 200, 630, 0x00FFFFFF);
    for (std::size_t i = 0; i < clipped.size(); ++i) {
        if (clipped[i] != 0) {
            ASSERT_LT(i % 1280, 210u);
        }
    }
}

TEST(BitmapFont, GameAndWindowResolution)
{
    EXPECT_FALSE(BitmapFont::from_bytes(std::vector<std::uint8_t>(16383, 1)));
    std::vector<std::uint8_t> glyphs(16384, 0);
    glyphs['A' * 64 + 0 * 8 + 0] = 1; // top-left pixel of A
    glyphs['A' * 64 + 7 * 8 + 7] = 1; // bottom-right pixel of A
    auto font = BitmapFont::from_bytes(glyphs);
    ASSERT_TRUE(font);
    std::vector<std::uint16_t> frame(640 * 480, 0);
    font->draw(frame, 640, "AA", 10, 20, 0x1234);
    EXPECT_EQ(frame[20 * 640 + 10], 0x1234);
    EXPECT_EQ(frame[27 * 640 + 17], 0x1234);
    EXPECT_EQ(frame[20 * 640 + 18], 0x1234);
    EXPECT_EQ(ink_in(frame), 4);
    // At the edge a character goes on in the next row.
    std::vector<std::uint16_t> edge(640 * 480, 0);
    font->draw(edge, 640, "A", 636, 0, 1);
    EXPECT_EQ(edge[8 * 640 + 3], 1); // (636 + 7) wraps to column 3 of row 8
    std::vector<std::uint32_t> same(640 * 480, 0);
    font->draw_hd(same, 640, { 0, 0, 640, 480 }, "A", 10, 20, 0xABCDEF);
    EXPECT_EQ(std::count(same.begin(), same.end(), 0xABCDEFu), 2);
    EXPECT_EQ(same[20 * 640 + 10], 0xABCDEFu);
    std::vector<std::uint32_t> twice(1280 * 960, 0);
    font->draw_hd(twice, 1280, { 0, 0, 1280, 960 }, "A", 10, 20, 0xABCDEF);
    EXPECT_EQ(std::count(twice.begin(), twice.end(), 0xABCDEFu), 8);
    EXPECT_EQ(twice[41 * 1280 + 21], 0xABCDEFu);
    EXPECT_EQ(twice[55 * 1280 + 35], 0xABCDEFu);
}

TEST_F(SubtitleFonts, FaceChoice)
{
    auto const& latin = *FontFace::bundled(0).bytes;
    EXPECT_EQ(pick_face(latin, "Liberation Sans"), 0u);
    EXPECT_EQ(pick_face(latin, "no such family"), 0u);
    std::vector<std::uint8_t> empty_collection { 't', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0 };
    EXPECT_FALSE(pick_face(empty_collection, "x"));
    EXPECT_FALSE(pick_face(std::vector<std::uint8_t>(100, 7), "x"));
    // Single-byte pages always take the program's Latin face.
    EXPECT_TRUE(FontFace::for_release(TextCodePage::Windows1250, latin).same_as(FontFace::bundled(2)));
    // A double-byte page with a file that is no font falls back to its own face.
    auto fallback = FontFace::for_release(TextCodePage::Gbk, std::vector<std::uint8_t>(64, 0));
    EXPECT_TRUE(fallback.same_as(FontFace::bundled(4)));
    EXPECT_EQ(fallback.source, FontFace::Source::Embedded);
    // A usable file is the player's face.
    auto players = FontFace::for_release(TextCodePage::Big5, latin);
    EXPECT_EQ(players.source, FontFace::Source::Loaded);
    EXPECT_TRUE(FontFace::cjk_ascent(players, 16.0f).has_value());
    EXPECT_FALSE(system_font(TextCodePage::Gbk));
}

TEST(SubtitleFontsMissing, NoFontDrawsNothing)
{
    set_font_finder([](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); });
    auto font = SubtitleFont::make_default();
    EXPECT_FALSE(font.usable());
    std::vector<std::uint16_t> frame(640 * 480, 0);
    font.draw(frame, 640, 480, "Hello", 5, 5, 630, 0xFFFF);
    EXPECT_EQ(ink_in(frame), 0);
    EXPECT_EQ(font.width("Hello"), 0);
    std::vector<std::uint32_t> out(1280 * 960, 0);
    font.draw_hd(out, 1280, { 0, 0, 1280, 960 }, "Hello", 5, 5, 630, 0xFFFFFF);
    set_font_finder({});
}

} // namespace hd_subtitle_fonts_test
