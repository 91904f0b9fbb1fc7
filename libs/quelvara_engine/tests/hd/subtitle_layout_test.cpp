// Tables of the subtitle row rules (words, bitmap buffer, Chinese with and
// without the fix, Japanese) on lines made with iconv, and the row positions.
#include "quelvara_engine/hd/subtitle_layout.h"
#include "quelvara_engine/services/box_font.h"

#include "quelvara_data/text.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace hd_subtitle_layout_test {


using namespace quelvara_engine::hd;
using quelvara_data::TextCodePage;

namespace {

// The UTF-8 text in a code page, by the system's iconv.
std::string encoded(char const* charset, std::string const& utf8)
{
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* dst = out.data();
    std::size_t out_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &dst, &out_left), static_cast<std::size_t>(-1)) << charset;
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// The parts one after the other (GCC 12 warns falsely about chains of
// std::string's operator+ at -O3).
std::string cat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (auto p : parts)
        out.append(p);
    return out;
}

std::string repeat(std::string const& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::array<std::uint8_t, 1024> buffer_of(std::string const& b)
{
    std::array<std::uint8_t, 1024> buffer {};
    std::copy_n(b.begin(), std::min<std::size_t>(b.size(), 1024), buffer.begin());
    return buffer;
}

std::vector<std::size_t> sizes(Rows const& rows)
{
    std::vector<std::size_t> out;
    for (auto const& r : rows)
        out.push_back(r.size());
    return out;
}

} // namespace

TEST(SubtitleRows, WordRows)
{
    struct Case {
        std::string text;
        std::vector<std::size_t> sizes;
    };
    std::string const words = repeat("abcdefghi ", 15); // spaces every 10 bytes
    Case const cases[] = {
        { "", { 1 } },
        { std::string(99, 'a'), { 100 } },
        { std::string(100, 'a'), { 100, 1 } },
        { std::string(150, 'a'), { 100, 51 } },
        { words, { 100, 51 } }, // the cut at B's position 100 is a space: the row ends before it
    };
    for (auto const& c : cases)
        EXPECT_EQ(sizes(split_subtitle(c.text)), c.sizes) << c.text.size();
    auto rows = split_subtitle(words);
    EXPECT_EQ(rows[1].front(), ' '); // the next row begins with the space
}

TEST(SubtitleRows, BitmapRows)
{
    struct Case {
        char const* what;
        std::string b; // the buffer's text, leading space included
        bool swedish;
        std::vector<std::size_t> sizes;
    };
    std::string with_space_75 = cat({ " ", std::string(40, 'a'), " ", std::string(34, 'b') }); // 76 bytes
    std::string near = cat({ " ", std::string(64, 'a'), " ", std::string(12, 'b'), " ", std::string(30, 'c') }); // spaces at 65 and 78
    Case const cases[] = {
        { "empty", " ", false, { 1 } },
        { "74 bytes", cat({ " ", std::string(74, 'a') }), false, { 75 } },
        { "75 bytes with a space", with_space_75, false, { 41, 35 } },
        { "75 bytes without a space", cat({ " ", std::string(75, 'a') }), false, { 76 } },
        { "the nearer space is forward", near, false, { 78, 31 } },
        { "Swedish: a hard row of 75", cat({ " ", std::string(120, 'a') }), true, { 75, 46 } },
        { "Swedish: backward only", near, true, { 65, 44 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sizes(split_bitmap_buffer(buffer_of(c.b), c.swedish)), c.sizes) << c.what;
    // A carriage return found forward ends the row after it.
    std::string cr = cat({ " ", std::string(76, 'a'), "\r", std::string(20, 'b') });
    auto rows = split_bitmap_buffer(buffer_of(cr), false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].back(), '\r');
    // Bytes of an earlier, longer line after the zero take part in the search.
    std::string old_line = cat({ " ", std::string(75, 'a'), std::string(1, '\0'), "    " });
    EXPECT_EQ(sizes(split_bitmap_buffer(buffer_of(old_line), false)), (std::vector<std::size_t> { 76 }));
}

TEST(SubtitleRows, JapaneseRows)
{
    std::string const hello = encoded("SHIFT_JIS", "こんにちは");
    std::string const world = encoded("SHIFT_JIS", "世界");
    auto params = cjk_params(0, 3, TextCodePage::ShiftJis);
    EXPECT_EQ(split_subtitle_cjk(cat({ hello, " ", world }), params), (Rows { hello, world }));
    EXPECT_EQ(split_subtitle_cjk(cat({ hello, "\r", world }), params), (Rows { hello }));
    EXPECT_EQ(split_subtitle_cjk("", params), (Rows { "" }));
    EXPECT_EQ(japanese_rows("a  b"), (std::vector<ByteRange> { { 1, 2 }, { 3, 3 }, { 4, 5 } }));
}

TEST(SubtitleRows, ChineseRows)
{
    // GBK: an ideographic space as the only break.
    std::string const zhong = encoded("GBK", "中");
    std::string const gbk = cat({ repeat(zhong, 30), encoded("GBK", "\u3000"), repeat(zhong, 30) });
    ASSERT_EQ(gbk.size(), 122u);
    auto mode0 = split_subtitle_cjk(gbk, cjk_params(0, 2, TextCodePage::Gbk));
    ASSERT_EQ(mode0.size(), 2u);
    EXPECT_EQ(mode0[0], repeat(zhong, 30)); // long rows start after the leading space
    EXPECT_EQ(static_cast<std::uint8_t>(mode0[1][0]), 0xA1); // the space's second byte
    auto mode1 = split_subtitle_cjk(gbk, cjk_params(1, 2, TextCodePage::Gbk));
    ASSERT_EQ(mode1.size(), 2u);
    EXPECT_EQ(mode1[1], repeat(zhong, 30)); // after the space
    EXPECT_EQ(split_subtitle_cjk("", cjk_params(1, 2, TextCodePage::Gbk)), (Rows { " " }));

    // Big5: a fullwidth comma stays at the end of its row; an ideographic
    // space is no break.
    std::string const big5_zhong = encoded("BIG5", "中");
    std::string const big5 = cat({ repeat(big5_zhong, 30), encoded("BIG5", "，"), repeat(big5_zhong, 30) });
    auto rows = split_subtitle_cjk(big5, cjk_params(1, 1, TextCodePage::Big5));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], cat({ repeat(big5_zhong, 30), encoded("BIG5", "，") }));
    EXPECT_EQ(split_subtitle_cjk(big5, cjk_params(0, 1, TextCodePage::Big5)), rows); // both modes alike
    std::string const spaced = cat({ repeat(big5_zhong, 30), encoded("BIG5", "\u3000"), repeat(big5_zhong, 30) });
    auto no_break = split_subtitle_cjk(spaced, cjk_params(1, 1, TextCodePage::Big5));
    EXPECT_EQ(no_break[0].size() % 2, 0u); // whole characters: never cut inside one
}

TEST(SubtitleRows, TheFixNeverSplitsADoubleByteCharacter)
{
    // Characters whose trail and lead bytes read together as a fullwidth
    // exclamation mark (A3 A1) fool the rule without the fix.
    std::string const unit = encoded("GBK", "埃“");
    ASSERT_EQ(unit, "\xB0\xA3\xA1\xB0");
    std::string const text = repeat(unit, 40);
    auto boundaries = [&](std::vector<ByteRange> const& ranges) {
        bool all = true;
        for (auto const& r : ranges)
            all = all && (r.begin - 1) % 2 == 0 && r.end >= r.begin;
        return all;
    };
    EXPECT_FALSE(boundaries(cjk_subtitle_rows(text, cjk_params(0, 2, TextCodePage::Gbk))));
    auto fixed = cjk_subtitle_rows(text, cjk_params(1, 2, TextCodePage::Gbk));
    EXPECT_TRUE(boundaries(fixed));
    for (auto const& r : fixed)
        EXPECT_LE(r.end - r.begin, 76u);
    EXPECT_EQ(fixed.back().end, text.size() + 1);
}

TEST(SubtitleRows, PositionsOfTheRows)
{
    // Vector rows: row pitch 18 and the Japanese offset put three rows at
    // 426, 444 and 462; the shadow one pixel lower and to the right.
    auto items = gdi_items({ "a", "b", "c" }, 0, 36, 5, std::nullopt, 18, 630);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1].y, 426);
    EXPECT_EQ(items[3].y, 444);
    EXPECT_EQ(items[5].y, 462);
    EXPECT_EQ(items[0].y, 427);
    EXPECT_EQ(items[0].x, 6);
    EXPECT_EQ(items[1].x, 5);
    EXPECT_EQ(items[0].colour, 0x0000);
    EXPECT_EQ(items[1].colour, 0xFFFF);
    // Bitmap rows are 10 pixels apart, the last one's top at 442.
    std::vector<std::uint8_t> glyphs(16384, 1);
    auto font = std::make_shared<const BitmapFont>(*BitmapFont::from_bytes(glyphs));
    auto subtitler = Subtitler::bitmap(false, font);
    auto bitmap_items = subtitler.items({ "x", "y" }, 0, 0);
    ASSERT_EQ(bitmap_items.size(), 4u);
    EXPECT_EQ(bitmap_items[1].y, 432);
    EXPECT_EQ(bitmap_items[3].y, 442);
    EXPECT_EQ(bitmap_items[3].bitmap, font);
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    subtitler.draw_subtitles(frame, 640, 480, { "x" }, 0);
    EXPECT_EQ(frame[442 * 640 + 5], 0xFFFF);
    EXPECT_EQ(frame[450 * 640 + 13], 0x0000); // the shadow's last pixel
    // Splitting through the subtitler drops trailing spaces first.
    EXPECT_EQ(subtitler.split("hello   "), (Rows { " hello" }));
}

TEST(SubtitleDrawing, AFontWithoutAFaceDrawsTheRowsInTheBuiltInFaceAndNothingSharp)
{
    auto font = std::make_shared<SubtitleFont>(SubtitleFont::build(FontFace {}, TextCodePage::Windows1252, 13.0f));
    ASSERT_FALSE(font->usable());
    font->row_pitch = 18;
    auto const subtitler = Subtitler::vector(2, 0, TextCodePage::Windows1252, font);
    EXPECT_FALSE(subtitler.sharp());
    EXPECT_TRUE(subtitler.items({ " one", " two" }, 0, 0).empty());
    // The rows stand where the layout puts them (tops 462 - 18 x 3 and
    // 462 - 18 x 2), in the built-in face.
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    subtitler.draw_subtitles(frame, 640, 480, { " one", " two" }, 0);
    std::vector<std::uint16_t> expected(640 * 480, 0x1234);
    quelvara_engine::options_menu::BoxFont const box;
    for (auto [row, top] : { std::pair(" one", 408), std::pair(" two", 426) }) {
        box.draw(expected, 640, 480, row, 6, top + 1, 630, 0x0000);
        box.draw(expected, 640, 480, row, 5, top, 630, 0xFFFF);
    }
    EXPECT_EQ(frame, expected);
    EXPECT_NE(frame, std::vector<std::uint16_t>(640 * 480, 0x1234));
}

} // namespace hd_subtitle_layout_test
