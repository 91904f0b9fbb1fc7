// Game 2's text font: pixel sizes and metrics in both height modes (VDMX,
// OS/2, head), hdmx advances, glyph bitmaps with dropout control, refused
// faces and the double-byte code pages.
#include "quelvara2_engine/subtitle/font.h"

#include "font_maker.h"

#include "quelvara2_data/files.h"

#include <gtest/gtest.h>

namespace subtitle_font_test {

namespace {

using namespace quelvara2_engine::subtitle;
using q2font_test::font_txt;
using q2font_test::make_font;

// VDMX with a first range that is not 1:1 and a second whose group holds
// heights 11, 14 and 16.
std::string const kVdmx = R"("vdmx": [[1, 2, 1, 1, 0], [1, 1, 1, 1, 1]],
    "vdmx_groups": [[[10, 9, -2]], [[10, 9, -2], [12, 11, -3], [14, 12, -4]]])";

struct Metrics {
    std::uint16_t pixel_size;
    std::int32_t ascent;
    std::int32_t cell_height;
    std::int32_t line_height;
};

void expect_metrics(SubtitleFont const& font, Metrics m, std::string const& what)
{
    EXPECT_EQ(font.pixel_size(), m.pixel_size) << what;
    EXPECT_EQ(font.ascent(), m.ascent) << what;
    EXPECT_EQ(font.cell_height(), m.cell_height) << what;
    EXPECT_EQ(font.line_height(), m.line_height) << what;
}

class BuiltInFont : public q2font_test::ProgramFonts { };

TEST_F(BuiltInFont, LiberationSansCellHeights)
{
    auto const& bytes = *FontFace::bundled(0).bytes;
    // (2048 × 16 + 1144) / 2288 = 14; ascent 13, descent 3.
    auto font = SubtitleFont::named_in(bytes, font_txt(16), "QvlFT_Dialog", true, TextCodePage::Windows1252);
    ASSERT_TRUE(font);
    expect_metrics(*font, { 14, 13, 16, 17 }, "cell 16");
    EXPECT_FALSE(font->double_byte());
    EXPECT_TRUE(font->has_bitmaps());
    // Point size 9 at 96 dots per inch: 12 pixels, line height 9.
    font = SubtitleFont::named_in(bytes, font_txt(9), "QvlFT_Dialog", false, TextCodePage::Windows1252);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pixel_size(), 12);
    EXPECT_EQ(font->line_height(), 9);
    EXPECT_TRUE(font->double_byte());
}

TEST_F(BuiltInFont, MissingFontFileUsesTheBuiltInFace)
{
    auto install = std::make_shared<quelvara_data::MemFiles>();
    quelvara2_data::Q2Files files(install, {});
    auto fonts = font_txt(16);
    auto font = SubtitleFont::load(files, fonts, "QvlFT_POPUP");
    ASSERT_TRUE(font);
    // The unidentified build's row: the point-size mode of the first release.
    ASSERT_EQ(files.build().flag_a, 0);
    EXPECT_EQ(font->pixel_size(), 21);
    EXPECT_EQ(font->line_height(), 16);
    EXPECT_EQ(font->face_bytes().size(), FontFace::bundled(0).bytes->size());
    // No definition at all, not even the default: no font.
    quelvara2_data::dialog::FontTxt none;
    EXPECT_FALSE(SubtitleFont::load(files, none, "QvlFT_POPUP"));
}

TEST(SubtitleFont, LoadReadsTheDefinitionsFontFromLoc)
{
    auto bytes = make_font(R"({"win": [1000, 400]})");
    ASSERT_FALSE(bytes.empty());
    auto install = std::make_shared<quelvara_data::MemFiles>();
    install->insert("loc/test.ttf", bytes);
    quelvara2_data::Q2Files files(install, {});
    auto font = SubtitleFont::load(files, font_txt(14), "QvlFT_Big_Default");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->face_bytes().size(), bytes.size());
    // 14 points: (14 × 96 + 36) / 72 = 19 pixels.
    EXPECT_EQ(font->pixel_size(), 19);
}

struct VdmxCase {
    std::int32_t height;
    Metrics metrics;
};

TEST(SubtitleFont, CellHeightFromVdmx)
{
    auto bytes = make_font("{" + kVdmx + "}");
    ASSERT_FALSE(bytes.empty());
    std::vector<VdmxCase> const cases = {
        { 14, { 12, 11, 14, 15 } }, // exact entry: line height H + 1
        { 15, { 12, 11, 14, 15 } }, // between entries: the smaller one
        { 16, { 14, 12, 16, 17 } },
        // First entry already taller: below the VDMX, from winAscent 1854,
        // winDescent 434: ascent 8, size min(9, 10 − 1), yMin 8 − 10.
        { 10, { 9, 8, 10, 11 } },
        // Taller than every entry: scaled from the OS/2 extent as without VDMX.
        { 20, { 18, 16, 20, 21 } },
    };
    for (auto const& c : cases) {
        auto font = SubtitleFont::named_in(bytes, font_txt(c.height), "x", true, TextCodePage::Windows1252);
        ASSERT_TRUE(font) << c.height;
        expect_metrics(*font, c.metrics, "height " + std::to_string(c.height));
    }
    EXPECT_EQ(vdmx_for_height(bytes, 14)->pixel_size, 12);
    EXPECT_FALSE(vdmx_for_height(bytes, 17));
}

TEST(SubtitleFont, BelowVdmxNeverReachesTheFirstEntry)
{
    // A group whose first entry is 4 pixels: the size stays at 3 at most.
    auto bytes = make_font(R"({"vdmx": [[0, 0, 0, 0, 0]], "vdmx_groups": [[[4, 40, -30]]]})");
    ASSERT_FALSE(bytes.empty());
    auto metrics = vdmx_for_height(bytes, 30);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->pixel_size, 3);
    EXPECT_EQ(metrics->ascent, (1854 * 30 + 1144) / 2288);
    EXPECT_EQ(metrics->y_min, metrics->ascent - 30);
}

TEST(SubtitleFont, PointSizeModeSearchesEveryRange)
{
    auto bytes = make_font("{" + kVdmx + "}");
    ASSERT_FALSE(bytes.empty());
    // 9 points: 12 pixels, found in the second range.
    auto font = SubtitleFont::named_in(bytes, font_txt(9), "x", false, TextCodePage::Windows1252);
    ASSERT_TRUE(font);
    expect_metrics(*font, { 12, 11, 14, 9 }, "9 points");
    // 12 points: 16 pixels, in no range: scaled from the hhea extent
    // (1854, −434): round(16 / 2048 × 1854) = 14, round(−3.39) = −3.
    font = SubtitleFont::named_in(bytes, font_txt(12), "x", false, TextCodePage::Windows1252);
    ASSERT_TRUE(font);
    expect_metrics(*font, { 16, 14, 17, 12 }, "12 points");
}

TEST(SubtitleFont, TypographicMetricsOfOs2Version4)
{
    // With version 4 and fsSelection bit 7 the typographic ascender and
    // descender (1491, −431) replace the hhea ones.
    auto bytes = make_font(R"({"os2_version": 4, "typo_flag": true})");
    auto older = make_font(R"({"os2_version": 3, "typo_flag": true})");
    ASSERT_FALSE(bytes.empty());
    auto font = SubtitleFont::named_in(bytes, font_txt(12), "x", false, TextCodePage::Windows1252);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->ascender(), 1491);
    EXPECT_EQ(font->descender(), -431);
    EXPECT_EQ(font->ascent(), 12); // round(16 / 2048 × 1491) = round(11.65)
    EXPECT_EQ(font->cell_height(), 15);
    auto plain = SubtitleFont::named_in(older, font_txt(12), "x", false, TextCodePage::Windows1252);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ascender(), 1854);
}

TEST(SubtitleFont, HhaWithZerosFallsBackToTypoThenWin)
{
    struct Case {
        std::string options;
        std::pair<std::int32_t, std::int32_t> extent;
    };
    std::vector<Case> const cases = {
        { R"({"hhea": [0, -434], "typo": [0, -500], "win": [1700, 300]})", { 1700, -434 } },
        { R"({"hhea": [1000, 0], "typo": [800, -500]})", { 1000, -500 } },
        { R"({"hhea": [1000, 0], "typo": [800, 0], "win": [1700, 300]})", { 1000, -300 } },
    };
    for (auto const& c : cases) {
        auto bytes = make_font(c.options);
        ASSERT_FALSE(bytes.empty());
        auto reader = FontReader::parse(bytes, 0);
        ASSERT_TRUE(reader) << c.options;
        EXPECT_EQ(face_extent(*reader), c.extent) << c.options;
    }
}

TEST(SubtitleFont, HdmxAdvancesOfThePixelSize)
{
    auto bytes = make_font(R"({"hdmx": [12, 14]})");
    ASSERT_FALSE(bytes.empty());
    auto font = SubtitleFont::named_in(bytes, font_txt(16), "x", true, TextCodePage::Windows1252);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->pixel_size(), 14);
    ASSERT_TRUE(font->advance_widths());
    EXPECT_GE(font->advance_widths()->size(), 8u); // fontTools pads records to 4 bytes
    // round(1366 × 14 / 2048) = 9 for A, round(569 × 14 / 2048) = 4 for the space.
    EXPECT_EQ(font->advance({ false, 'A', 0 }), 9u);
    EXPECT_EQ(font->advance({ false, ' ', 0 }), 4u);
    std::uint8_t const text[] = { 'A', ' ', 'A' };
    EXPECT_EQ(font->extent(text), (std::pair<std::int32_t, std::int32_t> { 22, 16 }));
    // Without a record of the size: hmtx advances scaled in single precision.
    auto other = SubtitleFont::named_in(bytes, font_txt(18), "x", true, TextCodePage::Windows1252);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->advance_widths());
    EXPECT_EQ(other->advance({ false, 'A', 0 }), static_cast<std::uint32_t>(std::round(float(other->pixel_size()) / 2048.0f * 1366.0f)));
}

TEST(SubtitleFont, HdmxRecordShorterThanTheGlyphsCountsZero)
{
    // One record of 4 bytes for 14 pixels: widths of glyphs 0 and 1 only.
    auto bytes = make_font(R"({"raw_hdmx": "00000001000000040e0a0304"})");
    ASSERT_FALSE(bytes.empty());
    auto font = SubtitleFont::named_in(bytes, font_txt(16), "x", true, TextCodePage::Windows1252);
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->advance_widths());
    EXPECT_EQ(font->advance({ false, ' ', 0 }), 4u); // glyph 1
    EXPECT_EQ(font->advance({ false, 'A', 0 }), 0u); // glyph 2, beyond the record
}

class RefusedFace : public q2font_test::ProgramFonts { };

TEST_F(RefusedFace, UnusableMetricsGiveTheBuiltInFace)
{
    auto const built_in = FontFace::bundled(0).bytes->size();
    struct Case {
        std::string options;
        std::string what;
    };
    std::vector<Case> const cases = {
        { R"({"raw_hdmx": "00000002000000010e0e"})", "hdmx records of 1 byte" },
        { R"({"raw_hdmx": "0000000100000000"})", "hdmx records of 0 bytes" },
        { R"({"upem": 0})", "units per em 0" },
        // hhea (500, 500) gives L = 0 once the OS/2 extent is 0.
        { R"({"hhea": [500, 500], "win": [0, 0], "typo": [800, -200], "typo_flag": true})", "vertical extent 0" },
    };
    for (auto const& c : cases) {
        auto bytes = make_font(c.options);
        ASSERT_FALSE(bytes.empty()) << c.what;
        auto font = SubtitleFont::named_in(bytes, font_txt(16), "x", true, TextCodePage::Windows1252);
        ASSERT_TRUE(font) << c.what;
        EXPECT_EQ(font->face_bytes().size(), built_in) << c.what;
        expect_metrics(*font, { 14, 13, 16, 17 }, c.what);
    }
}

TEST(SubtitleFont, BadBytesAndHostileHeightsGiveNone)
{
    std::vector<std::uint8_t> junk(300, 0x41);
    EXPECT_FALSE(SubtitleFont::named_in(junk, font_txt(16), "x", true, TextCodePage::Windows1252));
    EXPECT_FALSE(SubtitleFont::named_in({}, font_txt(16), "x", true, TextCodePage::Windows1252));
    auto bytes = make_font();
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(SubtitleFont::named_in(bytes, font_txt(1000000), "x", false, TextCodePage::Windows1252));
    quelvara2_data::dialog::FontTxt none;
    EXPECT_FALSE(SubtitleFont::named_in(bytes, none, "x", true, TextCodePage::Windows1252));
    // A height below 1 is one pixel.
    auto tiny = SubtitleFont::named_in(bytes, font_txt(-5), "x", true, TextCodePage::Windows1252);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->pixel_size(), 1);
}

// ---- Bitmaps ----

// The ink of a bitmap as text rows ('#' ink, '.' paper).
std::vector<std::string> picture(GlyphBits const& g)
{
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < g.height(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < g.width; ++c)
            row.push_back(g.bits[r * g.width + c] ? '#' : '.');
        rows.push_back(row);
    }
    return rows;
}

TEST(SubtitleGlyphs, BoxSamplesPixelCentres)
{
    auto font = q2font_test::latin_font(16);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->pixel_size(), 14);
    // A: x 0.68 … 7.48, y 0 … 9.57 pixels.
    auto const* a = font->bitmap('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->left, -1);
    EXPECT_EQ(a->top, 11);
    EXPECT_EQ(a->width, 10u);
    EXPECT_EQ(a->height(), 12u);
    std::vector<std::string> expected(12, "..#######.");
    expected[0] = expected[11] = "..........";
    EXPECT_EQ(picture(*a), expected);
    // The space has no contours and no bitmap; it still advances.
    EXPECT_EQ(font->bitmap(' '), nullptr);
    EXPECT_GT(font->advance({ false, ' ', 0 }), 0u);
}

TEST(SubtitleGlyphs, ThinStemAndBarKeepOnePixel)
{
    auto font = q2font_test::latin_font(16);
    ASSERT_TRUE(font);
    // The stem lies between the centres 3.5 and 4.5: one pixel a row.
    auto const* stem = font->bitmap('I');
    ASSERT_NE(stem, nullptr);
    for (std::size_t r = 1; r + 1 < stem->height(); ++r) {
        int ink = 0;
        for (std::size_t c = 0; c < stem->width; ++c)
            ink += stem->bits[r * stem->width + c];
        EXPECT_EQ(ink, 1) << "row " << r;
    }
    // The bar lies between the centres of rows: one pixel a column.
    auto const* bar = font->bitmap('-');
    ASSERT_NE(bar, nullptr);
    // x 0.68 … 6.84: the columns whose centres lie on it.
    ASSERT_EQ(bar->left, -1);
    ASSERT_EQ(bar->width, 9u);
    for (std::size_t c = 2; c <= 7; ++c) {
        int ink = 0;
        for (std::size_t r = 0; r < bar->height(); ++r)
            ink += bar->bits[r * bar->width + c];
        EXPECT_EQ(ink, 1) << "column " << c;
    }
}

TEST(SubtitleGlyphs, RoundLetterKeepsItsCounter)
{
    auto font = q2font_test::latin_font(40);
    ASSERT_TRUE(font);
    auto const* o = font->bitmap('O');
    ASSERT_NE(o, nullptr);
    auto rows = picture(*o);
    std::string const middle = rows[rows.size() / 2];
    // Ink, paper in the counter, ink again.
    auto const first = middle.find('#');
    auto const hole = middle.find('.', first);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(hole, std::string::npos);
    EXPECT_NE(middle.find('#', hole), std::string::npos);
}

TEST(SubtitleGlyphs, PenAndRuns)
{
    Flatten pen;
    pen.move_to({ 0, 0 });
    pen.line_to({ 0, 2 });
    pen.quad_to({ 1, 4 }, { 2, 2 });
    pen.close();
    pen.move_to({ 5, 0 });
    pen.curve_to({ 5, 1 }, { 6, 1 }, { 6, 0 });
    auto contours = std::move(pen).finish();
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[0].size(), 2u + 64u);
    EXPECT_EQ(contours[1].size(), 1u + 64u);
    // The curve's midpoint: t = 1/2 gives (1, 3).
    EXPECT_DOUBLE_EQ(contours[0][2 + 31].x, 1.0);
    EXPECT_DOUBLE_EQ(contours[0][2 + 31].y, 3.0);
    EXPECT_DOUBLE_EQ(contours[0].back().x, 2.0);
    // A square of side 2 crossed at y = 1: one span.
    std::vector<Contour> square = { { { 0, 0 }, { 0, 2 }, { 2, 2 }, { 2, 0 } } };
    auto spans = runs(square, 1.0, false);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (std::pair<double, double> { 0.0, 2.0 }));
    EXPECT_EQ(runs(square, 1.0, true).size(), 1u);
    EXPECT_TRUE(runs(square, 3.0, false).empty());
    EXPECT_FALSE(scan_glyph({}));
}

// ---- Double-byte code pages ----

TEST(SubtitleCjk, GlyphsThroughTheCodePageTables)
{
    auto bytes = make_font();
    ASSERT_FALSE(bytes.empty());
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    FontFace face { FontFace::Source::Loaded, shared, 0 };
    struct Case {
        TextCodePage page;
        Char one; // 一, U+4E00
        Char two; // 二, U+4E8C
    };
    std::vector<Case> const cases = {
        { TextCodePage::Big5, { true, 0xA4, 0x40 }, { true, 0xA4, 0x47 } },
        { TextCodePage::Gbk, { true, 0xD2, 0xBB }, { true, 0xB6, 0xFE } },
        { TextCodePage::ShiftJis, { true, 0x88, 0xEA }, { true, 0x93, 0xF1 } },
    };
    auto reader = FontReader::parse(bytes, 0);
    ASSERT_TRUE(reader);
    for (auto const& c : cases) {
        auto font = SubtitleFont::named_cjk(face, font_txt(16), "x", true, c.page);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->glyph_of(c.one), reader->glyph_id(0x4E00)) << int(c.page);
        EXPECT_EQ(font->glyph_of(c.two), reader->glyph_id(0x4E8C)) << int(c.page);
        EXPECT_EQ(font->glyph_of({ false, 'A', 0 }), reader->glyph_id('A'));
        EXPECT_FALSE(font->has_bitmaps());
        EXPECT_FALSE(font->advance_widths());
        // The hmtx advance 2048 at 16 pixels.
        EXPECT_EQ(font->advance(c.one), 16u);
    }
    // Big5's user-defined areas draw U+0000.
    auto big5 = SubtitleFont::named_cjk(face, font_txt(16), "x", true, TextCodePage::Big5);
    ASSERT_TRUE(big5);
    for (Char c : { Char { true, 0xC7, 0x40 }, Char { true, 0x81, 0x40 }, Char { true, 0xC6, 0xA1 }, Char { true, 0xFA, 0x40 } })
        EXPECT_EQ(big5->glyph_of(c), reader->glyph_id(0)) << int(c.first);
}

TEST(SubtitleCjk, MetricsOfBothModes)
{
    auto bytes = make_font();
    ASSERT_FALSE(bytes.empty());
    FontFace face { FontFace::Source::Loaded, std::make_shared<const std::vector<std::uint8_t>>(bytes), 0 };
    auto cell = SubtitleFont::named_cjk(face, font_txt(16, {}, quelvara2_data::dialog::kCharsetMultiByte), "x", true, TextCodePage::Gbk);
    ASSERT_TRUE(cell);
    // usWinAscent 1854 of a font file: round(16 × 1854 / 2048) = 14.
    expect_metrics(*cell, { 16, 14, 16, 17 }, "cell");
    EXPECT_TRUE(cell->double_byte());
    auto points = SubtitleFont::named_cjk(face, font_txt(9), "x", false, TextCodePage::Gbk);
    ASSERT_TRUE(points);
    expect_metrics(*points, { 12, 11, 12, 9 }, "points");
    // Without an OS/2 table: 0.88 of the size.
    auto bare = make_font(R"({"no_os2": true})");
    FontFace bare_face { FontFace::Source::Loaded, std::make_shared<const std::vector<std::uint8_t>>(bare), 0 };
    auto plain = SubtitleFont::named_cjk(bare_face, font_txt(25), "x", true, TextCodePage::Gbk);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ascent(), 22);
}

class CjkFace : public q2font_test::ProgramFonts { };

TEST_F(CjkFace, SystemFontOfTheInstallationOrTheProgramsOwn)
{
    auto install = std::make_shared<quelvara_data::MemFiles>();
    quelvara2_data::Q2Files none(install, {});
    EXPECT_TRUE(system_cjk_face(none, TextCodePage::Gbk).same_as(FontFace::bundled(4)));
    EXPECT_TRUE(system_cjk_face(none, TextCodePage::Windows1250).same_as(FontFace::bundled(2)));
    // A "simsun.ttc" without the family SimSun is not used.
    auto other = std::make_shared<quelvara_data::MemFiles>();
    other->insert("simsun.ttc", make_font());
    quelvara2_data::Q2Files wrong(other, {});
    EXPECT_TRUE(system_cjk_face(wrong, TextCodePage::Gbk).same_as(FontFace::bundled(4)));
}

TEST(SubtitleChars, PairsOfLeadBytes)
{
    std::uint8_t const text[] = { 'a', 0xA4, 0x40, 0xA4 };
    auto got = chars(text, TextCodePage::Big5);
    EXPECT_EQ(got, (std::vector<Char> { { false, 'a', 0 }, { true, 0xA4, 0x40 }, { false, 0xA4, 0 } }));
    auto single = chars(text, TextCodePage::Windows1252);
    EXPECT_EQ(single.size(), 4u);
}

} // namespace

} // namespace subtitle_font_test
