// The GDI metric tables, their text form and the double-byte metrics.
#include "quelvara3_engine/text/gdi_font.h"

#include "quelvara_test_support/q3_text_faces.h"

#include "quelvara_engine/hd/font_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string_view>

namespace text_gdi_font_test {

namespace {

using namespace quelvara3_engine::text;
namespace q3text = quelvara_test_support::q3text;

// Makes a view from pointer and length without copying, so the characters behind s must outlive
// the result. A literal passed here ends at its first zero byte, because string_view measures it
// that way.
Bytes bytes_of(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

TEST(Q3GdiFont, TextMetrics)
{
    // The height asked for comes first, then the metrics expected for it. The line height is
    // listed apart because it can differ: the font of height 20 has lines of 19.
    struct Row {
        std::int32_t h, line, ascent, average;
    };
    for (auto r : { Row { 16, 16, 13, 6 }, Row { 17, 17, 14, 7 }, Row { 18, 18, 15, 7 }, Row { 19, 19, 15, 8 }, Row { 20, 19, 15, 8 },
             Row { 21, 21, 17, 8 }, Row { 22, 22, 18, 8 }, Row { 23, 23, 19, 9 }, Row { 24, 24, 19, 9 }, Row { 26, 26, 21, 10 },
             Row { 53, 53, 43, 21 }, Row { 60, 60, 48, 23 }, Row { 66, 66, 53, 26 } }) {
        for (std::uint8_t charset : { 0, 238 }) {
            auto const* f = GdiFont::arial_charset(r.h, charset);
            ASSERT_NE(f, nullptr) << r.h;
            EXPECT_EQ(f->height, r.h);
            EXPECT_EQ(f->line_height, r.line) << r.h;
            EXPECT_EQ(f->ascent, r.ascent) << r.h;
            EXPECT_EQ(f->average_width, r.average) << r.h;
            EXPECT_EQ(f->charset, charset);
            // No double-byte part is set in these fonts; their widths come from the abc table
            // alone.
            EXPECT_FALSE(f->dbcs);
        }
    }
    // Heights must match exactly. 25 lies between two existing sizes and 67 just above the
    // largest, yet neither picks a neighbour, and -16 is not taken as 16.
    for (std::int32_t h : { 0, 15, 25, 27, 52, 67, -16 })
        EXPECT_EQ(GdiFont::arial_charset(h, 0), nullptr) << h;
    // Any charset but 238 reads the Western table, the same fonts.
    EXPECT_EQ(GdiFont::arial_charset(20, 1), GdiFont::arial_charset(20, 0));
    EXPECT_EQ(GdiFont::arial_charset(20, 204), GdiFont::arial_charset(20, 0));
    // These compare addresses, not contents: the two charsets have separate font objects even
    // though many of their widths agree.
    EXPECT_NE(GdiFont::arial_charset(20, 238), GdiFont::arial_charset(20, 0));
}

TEST(Q3GdiFont, TellingRows)
{
    struct Row {
        std::uint8_t byte;
        // Each Abc is GDI's triple: space before the glyph, width of the glyph, space after it.
        // The advance is their sum, so byte 65 at height 66 moves on by -1 + 39 + 1 = 39. Negative
        // outer values mean that the glyph reaches into its neighbour.
        std::array<Abc, 4> abc; // heights 16, 18, 26, 66
    };
    Row const rows[] = {
        { 32, { Abc { 0, 1, 3 }, { 0, 1, 3 }, { 0, 1, 5 }, { 0, 1, 15 } } },
        { 65, { Abc { 0, 9, 0 }, { 1, 9, 1 }, { 0, 15, 0 }, { -1, 39, 1 } } },
        { 86, { Abc { -1, 11, -1 }, { 1, 9, 1 }, { 0, 15, 0 }, { -1, 40, 0 } } },
        { 87, { Abc { 0, 13, 0 }, { 0, 15, 0 }, { 0, 23, 0 }, { 1, 57, 0 } } },
        { 102, { Abc { 0, 4, -1 }, { 0, 4, 0 }, { 0, 7, 0 }, { 1, 17, -2 } } },
        { 106, { Abc { -1, 3, 1 }, { -1, 3, 1 }, { -1, 4, 1 }, { -3, 12, 4 } } },
        { 233, { Abc { 1, 5, 1 }, { 1, 7, 1 }, { 1, 11, 1 }, { 2, 28, 2 } } },
    };
    // Must stay in the order of the four columns above, because one index is used for both.
    std::array<std::int32_t, 4> const heights { 16, 18, 26, 66 };
    for (auto const& row : rows)
        for (std::size_t i = 0; i < heights.size(); ++i)
            for (std::uint8_t charset : { 0, 238 })
                EXPECT_EQ(GdiFont::arial_charset(heights[i], charset)->abc[row.byte], row.abc[i])
                    << int(row.byte) << " at " << heights[i] << " charset " << int(charset);
    // Above 127 the two tables may differ: byte 165 advances by 7 with charset 0 and by 11 - 2 = 9
    // with charset 238.
    EXPECT_EQ(GdiFont::arial_charset(16, 0)->abc[165], (Abc { 0, 7, 0 }));
    EXPECT_EQ(GdiFont::arial_charset(16, 238)->abc[165], (Abc { 0, 11, -2 }));
    // Bytes without a glyph carry the default character's widths.
    for (std::uint8_t b : { 0, 9, 31, 127, 0x81 })
        EXPECT_EQ(GdiFont::arial_charset(16, 0)->abc[b], (Abc { 1, 7, 2 })) << int(b);
    // The two tables agree below 128.
    for (std::int32_t h : heights)
        for (int b = 0; b < 128; ++b)
            EXPECT_EQ(GdiFont::arial_charset(h, 0)->abc[b], GdiFont::arial_charset(h, 238)->abc[b]) << b << " at " << h;
}

TEST(Q3GdiFont, ParseTable)
{
    // Mixes both line endings and leaves the last line without one. The final height, 4294967296,
    // does not fit in 32 bits and reads 0, which makes the third entry beside 12 and 14.
    auto t = parse_table(bytes_of("# comment\r\nABC 65 9 9 9\r\nFONT Arial 12 x 1 2 3 4 5 6 7 charset 238\r\nABC 65 1 2 3\r\n"
                                  "ABC 256 5 5 5\r\nABC -1 5 5 5\r\nABC x 4 4 4\r\nABC 66 7\r\n"
                                  "FONT Arial 14 face f tm 17 13 3 3 0 6 35 0 charset 999\nABC\n"
                                  "FONT Arial 12 face f tm 20 16 0 0 0 9 0 0 charset 0\nABC 70 -1 2 -3\n"
                                  "FONT Arial 4294967296 tm x"));
    ASSERT_EQ(t.size(), 3u);
    // Without "tm" the metrics are words 1, 2 and 6; a word that is not a number reads 0.
    auto const& zero = t.at(0);
    EXPECT_EQ(zero.line_height, 0);
    EXPECT_EQ(zero.ascent, 0);
    EXPECT_EQ(zero.average_width, 0);
    // After "tm" the line height is the first number, the ascent the second and the average width
    // the sixth: 17, 13 and 6.
    EXPECT_EQ(t.at(14).line_height, 17);
    EXPECT_EQ(t.at(14).ascent, 13);
    EXPECT_EQ(t.at(14).average_width, 6);
    EXPECT_EQ(t.at(14).charset, 0); // above 255
    EXPECT_EQ(t.at(14).abc[0], (Abc {}));
    // The second block of height 12 replaced the first.
    auto const& twelve = t.at(12);
    EXPECT_EQ(twelve.line_height, 20);
    // Replacement is complete: the widths which the first block gave byte 65 are gone, not merged
    // into the second.
    EXPECT_EQ(twelve.abc[65], (Abc {}));
    EXPECT_EQ(twelve.abc[70], (Abc { -1, 2, -3 }));
    // The same first block on its own, since in the table above the later block of height 12 hides
    // its rows.
    auto first = parse_table(bytes_of("FONT Arial 12 x 1 2 3 4 5 6 7 charset 238\nABC 65 1 2 3\nABC 256 5 5 5\nABC -1 5 5 5\n"
                                      "ABC x 4 4 4\nABC 66 7\n"));
    auto const& f = first.at(12);
    // Words count from 0 at FONT, so word 1 is "Arial" and reads 0, word 2 is the height 12 and
    // word 6 is 3.
    EXPECT_EQ(f.line_height, 0); // "Arial"
    EXPECT_EQ(f.ascent, 12);
    EXPECT_EQ(f.average_width, 3);
    EXPECT_EQ(f.charset, 238);
    EXPECT_EQ(f.abc[65], (Abc { 1, 2, 3 }));
    EXPECT_EQ(f.abc[0], (Abc { 4, 4, 4 })); // a byte word that is not a number sets byte 0
    // Widths missing at the end of a row read 0.
    EXPECT_EQ(f.abc[66], (Abc { 7, 0, 0 }));
    // Still empty, so the rows for 256 and -1 were dropped: neither was clamped or wrapped round
    // to byte 255.
    EXPECT_EQ(f.abc[255], (Abc {}));
}

// Each character's step is a + b + c, with two exceptions at the ends of the text: a positive a of
// the first character and a negative c of the last are left out.
TEST(Q3GdiFont, Dx)
{
    GdiFont f;
    f.abc['A'] = { 2, 5, -1 };
    f.abc['B'] = { -1, 4, 2 };
    f.abc['C'] = { 1, 3, -2 };
    EXPECT_EQ(f.dx(bytes_of("A")), (std::vector<std::int32_t> { 5 }));  // leading 2 and overhang -1 both dropped
    EXPECT_EQ(f.dx(bytes_of("B")), (std::vector<std::int32_t> { 5 }));  // a negative a counts
    // A gives 5 - 1 = 4 without its leading 2, B gives -1 + 4 + 2 = 5, and C gives 1 + 3 = 4
    // without its final -2.
    EXPECT_EQ(f.dx(bytes_of("ABC")), (std::vector<std::int32_t> { 4, 5, 4 }));
    // The same widths in other places: C comes first and loses its 1, leaving 3 - 2 = 1, while A
    // comes last and keeps its 2, giving 2 + 5 = 7.
    EXPECT_EQ(f.dx(bytes_of("CA")), (std::vector<std::int32_t> { 1, 7 }));
    EXPECT_TRUE(f.dx({}).empty());
}

TEST(Q3GdiFont, DoubleByteWithoutFace)
{
    // With an empty face the metrics come from the height alone: the em equals it, the average
    // width is half of it and the ascent 0.88 of it.
    auto f = GdiFont::double_byte(FontFace {}, 20, TextCodePage::Big5, 136);
    ASSERT_TRUE(f.dbcs);
    EXPECT_EQ(f.dbcs->em, 20.0f);
    EXPECT_EQ(f.average_width, 10);
    EXPECT_EQ(f.ascent, 18); // 17.6 rounded
    EXPECT_EQ(f.line_height, 20);
    EXPECT_EQ(f.charset, 136);
    EXPECT_EQ(f.dbcs->break_byte, 32);
    // At height 0 the line height, average width and ascent are held at 1 or more, but the
    // advances stay 0. There is one advance for each character, so the three bytes below give two.
    auto zero = GdiFont::double_byte(FontFace {}, 0, TextCodePage::Big5, 136);
    EXPECT_EQ(zero.height, 0);
    EXPECT_EQ(zero.line_height, 1);
    EXPECT_EQ(zero.average_width, 1);
    EXPECT_EQ(zero.ascent, 1);
    EXPECT_TRUE(zero.dbcs->advances(bytes_of("\xA4\xA4x")) == (std::vector<std::int32_t> { 0, 0 }));
}

// A face read from the player's files turns GDI's cell height into an em
// size by usWinAscent + usWinDescent (1100 + 300 per 1000 units); the
// program's own faces never do.
TEST(Q3GdiFont, DoubleByteFromFace)
{
    // The em is rounded to a whole pixel by adding half the divisor: 14700 / 1400 is 10 in integer
    // division. At that em, ascent and descent together fill 14 pixels again.
    auto loaded = GdiFont::double_byte(q3text::faces().big5_face(FontFace::Source::Loaded), 14, TextCodePage::Big5, 136);
    EXPECT_EQ(loaded.dbcs->em, 10.0f); // (14 * 1000 + 700) / 1400
    EXPECT_EQ(loaded.ascent, 11);      // usWinAscent 1100 at 10 pixels
    EXPECT_EQ(loaded.line_height, 14);
    // The same font data at the same height; only the source differs, and here the height is used
    // as the em directly.
    auto embedded = GdiFont::double_byte(q3text::faces().big5_face(FontFace::Source::Embedded), 14, TextCodePage::Big5, 136);
    EXPECT_EQ(embedded.dbcs->em, 14.0f);
    EXPECT_EQ(embedded.ascent, 15); // sTypoAscender 1100 at 14 pixels, 15.4
    // Ideographs take the full em, ASCII half of it.
    EXPECT_EQ(embedded.dbcs->advances(bytes_of("\xA4\xA4" "a\xA1\x43")), (std::vector<std::int32_t> { 14, 7, 14 }));
    // A character the face lacks takes glyph 0's advance (half an em).
    EXPECT_EQ(embedded.dbcs->advances(bytes_of("\xB0\xAA")), (std::vector<std::int32_t> { 7 }));
}

// Advances are kept once measured: measured again, between other em sizes
// and code pages of the same face, they equal the face's own advances.
TEST(Q3GdiFont, AdvancesOnceMeasuredStayTheSame)
{
    auto const bytes = std::make_shared<const std::vector<std::uint8_t>>(q3text::faces().big5);
    auto const reader = quelvara_engine::hd::FontReader::parse(*bytes, 0);
    ASSERT_TRUE(reader);
    // The literal is split because a hex escape would swallow the letter a that follows. The text
    // has seven characters: one pair comes twice, and the last pair has no Big5 character.
    std::string_view const text = "\xA4\xA4" "a\xA1\x43\xB0\xAA\xA4\xA4 \x81\x40";
    // Works out the advances from the font reader, apart from the code under test: font units
    // times em over units per em, rounded. A character of 0 is measured as glyph 0.
    auto expected = [&](Dbcs const& dbcs) {
        std::vector<std::int32_t> out;
        auto const starts = chars(bytes_of(text), dbcs.code_page);
        // The starts include the end of the text as a last entry, so each neighbouring pair bounds
        // one character. Writing i + 1 on the left avoids an unsigned wrap if the list were empty.
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            char32_t const c = dbcs.char_of(bytes_of(text.substr(starts[i], starts[i + 1] - starts[i])));
            float const units = static_cast<float>(reader->advance(c == 0 ? 0 : reader->glyph_id(c)));
            out.push_back(static_cast<std::int32_t>(std::round(units * dbcs.em / static_cast<float>(reader->units_per_em()))));
        }
        return out;
    };
    // All three share this face, so only em and code page can tell their kept advances apart.
    FontFace const face { FontFace::Source::Loaded, bytes, 0 };
    Dbcs const big5_14 { face, 14.0f, TextCodePage::Big5, 32 }, big5_10 { face, 10.0f, TextCodePage::Big5, 32 },
        gbk_14 { face, 14.0f, TextCodePage::Gbk, 32 };
    // Checks the test itself: if these lists were equal, advances handed out for the wrong em or
    // code page would go unnoticed.
    EXPECT_NE(expected(big5_14), expected(big5_10));
    EXPECT_NE(expected(big5_14), expected(gbk_14));
    // The second round repeats each measurement after the other two have been made, so a kept
    // value that was overwritten in between would show.
    for (int round = 0; round < 2; ++round)
        for (Dbcs const* dbcs : { &big5_14, &big5_10, &gbk_14 })
            EXPECT_EQ(dbcs->advances(bytes_of(text)), expected(*dbcs)) << "round " << round << ", em " << dbcs->em;
}

TEST(Q3GdiFont, DoubleByteCache)
{
    auto face = q3text::faces().big5_face(FontFace::Source::Embedded);
    // The references matter: plain auto would copy the fonts, and then the addresses compared
    // below would differ in any case.
    auto const& a = GdiFont::double_byte_cached(face, 18, TextCodePage::Big5, 136);
    auto const& b = GdiFont::double_byte_cached(face, 18, TextCodePage::Big5, 136);
    auto const& c = GdiFont::double_byte_cached(face, 19, TextCodePage::Big5, 136);
    EXPECT_EQ(&a, &b);
    EXPECT_NE(&a, &c);
    EXPECT_EQ(c.height, 19);
}

TEST(Q3GdiFont, CharOf)
{
    // Left at its defaults, which must decode as Big5 for the cases below to hold.
    Dbcs big5;
    struct Case {
        std::string_view bytes;
        char32_t c;
    };
    // A result of 0 means that the bytes stand for no character, even where they look like a lead
    // and trail byte. The last three cases show two pairs that do decode and a single ASCII byte
    // that stands for itself.
    for (auto k : { Case { "\x81\x40", 0 }, Case { "\xA0\xFE", 0 }, Case { "\xC6\xA1", 0 }, Case { "\xC7\x40", 0 }, Case { "\xC8\x40", 0 },
             Case { "\xFA\x40", 0 }, Case { "\xFE\xFE", 0 }, Case { "\xA4\xA4", U'\u4E2D' }, Case { "\xA1\x43", U'\u3002' },
             Case { "A", U'A' } })
        EXPECT_EQ(big5.char_of(bytes_of(k.bytes)), k.c) << k.bytes;
}

} // namespace

} // namespace text_gdi_font_test
