// Text layout: segments, the single-byte breaking with the French rule, the
// Big5 rules, alignment and the boxes that hold no line.
#include "quelvara3_engine/text/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace text_layout_test {

namespace {

using namespace quelvara3_engine::text;

Bytes bytes_of(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }
std::string str(std::vector<std::uint8_t> const& b) { return { b.begin(), b.end() }; }

// Every byte 6 pixels wide (0, 5, 1), lines 10 apart.
GdiFont six_wide()
{
    GdiFont f;
    f.abc.fill(Abc { 0, 5, 1 });
    f.line_height = 10;
    f.ascent = 8;
    f.average_width = 6;
    return f;
}

std::vector<std::string> texts(std::vector<Line> const& lines)
{
    std::vector<std::string> out;
    for (auto const& l : lines)
        out.push_back(str(l.text));
    return out;
}

// Lays out in a box of no margins: a W of `fit` × 6 + 1 holds `fit` bytes.
std::vector<std::string> broken(std::string_view text, std::int32_t fit)
{
    return texts(layout(six_wide(), bytes_of(text), fit * 6 + 1, 1000, TextBox {}));
}

TEST(Q3Layout, Segments)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(broken("", 10), V { "" });
    EXPECT_EQ(broken("ab\n", 10), (V { "ab", "" }));
    EXPECT_EQ(broken("ab\n\ncd", 10), (V { "ab", "", "cd" }));
    EXPECT_EQ(broken("ab\r\ncd", 10), (V { "ab\r", "cd" })); // a CR is a byte like any other
}

TEST(Q3Layout, SingleByteBreaking)
{
    using V = std::vector<std::string>;
    struct Case {
        std::string_view text;
        std::int32_t fit;
        V lines;
    };
    Case const cases[] = {
        { "aaa bbb ccc", 7, { "aaa bbb", "ccc" } },
        // The French rule: "!" after a space does not start a line alone.
        { "aaa bbb !", 7, { "aaa", "bbb !" } },
        { "aaa bbb ?", 8, { "aaa", "bbb ?" } },
        { "aaa bbb :x", 8, { "aaa", "bbb :x" } },
        // The rule with only one blank before the overflow cuts hard.
        { "aaaaaaa !", 7, { "aaaaaaa", " !" } },
        // A word longer than the box is cut after its last byte that fits.
        { "abcdefghij", 4, { "abcd", "efgh", "ij" } },
        // The first byte that does not fit is a trailing blank: an empty last line.
        { "aaa   ", 4, { "aaa", "" } },
        // A space then a tab: the next line starts with the tab.
        { "aaa \tbb", 3, { "aaa", "\tbb" } },
        // Several spaces at a break are all skipped.
        { "aa   bb", 4, { "aa", "bb" } },
        { "a b c d e", 3, { "a b", "c d", "e" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(broken(c.text, c.fit), c.lines) << c.text;
}

TEST(Q3Layout, LinesAndPlaces)
{
    GdiFont f = six_wide();
    f.abc['V'] = Abc { 0, 5, -2 }; // overhangs at the end of a line
    // W 100, margins 10 and 20: limit 79, available 69.
    auto place = [&](std::int32_t horizontal, std::string_view text) {
        return layout(f, bytes_of(text), 100, 100, TextBox { 10, 20, 5, 5, horizontal, TextBox::Top });
    };
    auto left = place(TextBox::Left, "abV");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].advances, (std::vector<std::int32_t> { 6, 6, 5 }));
    EXPECT_EQ(left[0].x, 10);
    EXPECT_EQ(left[0].y, 5);
    EXPECT_EQ(place(TextBox::Right, "abV")[0].x, 10 + 69 - 17);
    EXPECT_EQ(place(TextBox::Centre, "abV")[0].x, 10 + (69 - 17) / 2);
    EXPECT_EQ(place(TextBox::Leading, "abV")[0].x, 10);
    EXPECT_EQ(place(7, "abV")[0].x, 10);
    f.charset = 177; // Hebrew: the leading edge is the right
    EXPECT_EQ(place(TextBox::Leading, "abV")[0].x, 10 + 69 - 17);
    f.charset = 178;
    EXPECT_EQ(place(TextBox::Right, "abV")[0].x, 10 + 69 - 17);
}

TEST(Q3Layout, VerticalPlaces)
{
    GdiFont const f = six_wide();
    // H 100, top 5, bottom 5: the bottom limit is 94; three lines of 10.
    auto at = [&](std::int32_t vertical, std::string_view text, std::int32_t height = 100) {
        std::vector<std::int32_t> ys;
        for (auto const& l : layout(f, bytes_of(text), 100, height, TextBox { 0, 0, 5, 5, TextBox::Left, vertical }))
            ys.push_back(l.y);
        return ys;
    };
    using Y = std::vector<std::int32_t>;
    EXPECT_EQ(at(TextBox::Top, "a\nb\nc"), (Y { 5, 15, 25 }));
    EXPECT_EQ(at(TextBox::Bottom, "a\nb\nc"), (Y { 64, 74, 84 })); // slack 100 - 5 - 1 - 5 - 30 = 59
    EXPECT_EQ(at(TextBox::Middle, "a\nb\nc"), (Y { 34, 44, 54 }));
    EXPECT_EQ(at(9, "a\nb\nc"), (Y { 5, 15, 25 }));
    // More lines than fit: bottom alignment keeps them all, above the top.
    EXPECT_EQ(at(TextBox::Bottom, "a\nb\nc", 30), (Y { -6, 4, 14 }));
    // Top alignment drops those from the bottom limit on (24 here).
    EXPECT_EQ(at(TextBox::Top, "a\nb\nc", 30), (Y { 5, 15 }));
}

TEST(Q3Layout, BoxesNarrowerThanTheirMargins)
{
    GdiFont const f = six_wide();
    EXPECT_TRUE(layout(f, bytes_of("text"), 20, 100, TextBox { 10, 10, 0, 0, 0, 0 }).empty());
    EXPECT_TRUE(layout(f, bytes_of("text"), 0, 0, TextBox {}).empty());
    EXPECT_TRUE(layout(f, bytes_of("text"), -5, 100, TextBox {}).empty());
    // A box without room still takes a byte a line; the empty rest after
    // the last cut is a line too.
    EXPECT_EQ(texts(layout(f, bytes_of("ab"), 20, 100, TextBox { 10, 9, 0, 0, 0, 0 })), (std::vector<std::string> { "a", "b", "" }));
}

TEST(Q3Layout, Chars)
{
    using O = std::vector<std::size_t>;
    EXPECT_EQ(chars({}, TextCodePage::Big5), O { 0 });
    EXPECT_EQ(chars(bytes_of("a\xA4\xA4" "b\xA4"), TextCodePage::Big5), (O { 0, 1, 3, 4, 5 })); // a lone lead byte at the end
    EXPECT_EQ(chars(bytes_of("a\xA4\xA4"), TextCodePage::Windows1252), (O { 0, 1, 2, 3 }));
}

TEST(Q3Layout, AtAdvances)
{
    GdiFont gb;
    gb.dbcs = std::make_shared<const Dbcs>(Dbcs { FontFace {}, 14.0f, TextCodePage::Gbk, 32 });
    Line line { { 'a', 0xB0, 0xA1, 'b' }, { 3, 4, 5, 6 }, 7, 8 };
    auto regrouped = at_advances(gb, line);
    EXPECT_EQ(regrouped.advances, (std::vector<std::int32_t> { 3, 9, 6 }));
    EXPECT_EQ(regrouped.x, 7);
    line.advances = { 3, 4 };
    EXPECT_EQ(at_advances(gb, line).advances, (std::vector<std::int32_t> { 3, 0, 0 }));
}

// Big5: 中 A4A4, 文 A4E5, 字 A672, 。A143, 「 A175, （ A15D, ） A15E.
constexpr std::string_view kZhong = "\xA4\xA4", kWen = "\xA4\xE5", kZi = "\xA6\x72", kStop = "\xA1\x43", kCorner = "\xA1\x75",
                           kParen = "\xA1\x5D", kClose = "\xA1\x5E";

// Cuts a Big5 segment whose characters are all 10 wide, `fit` to a line.
std::vector<std::string> big5(std::string const& text, std::int32_t fit)
{
    auto const offsets = chars(bytes_of(text), TextCodePage::Big5);
    std::vector<std::int32_t> advances(offsets.size() - 1, 10);
    std::vector<std::string> out;
    for (auto [a, b] : big5_lines_cut(bytes_of(text), advances, 10, fit * 10, fit * 10, 0, 32))
        out.push_back(text.substr(a, b - a));
    return out;
}

TEST(Q3Layout, Big5Rules)
{
    using V = std::vector<std::string>;
    std::string const zw = std::string(kZhong) + std::string(kWen);
    // An ideographic full stop that does not fit takes the character before it along.
    EXPECT_EQ(big5(zw + std::string(kZi) + std::string(kStop), 3), (V { zw, std::string(kZi) + std::string(kStop) }));
    // An ASCII full stop hangs past the limit.
    EXPECT_EQ(big5(zw + std::string(kZi) + ".", 3), (V { zw + std::string(kZi) + ".", "" }));
    // An opening corner bracket does not end a line.
    EXPECT_EQ(big5(zw + std::string(kCorner) + std::string(kZi), 3), (V { zw, std::string(kCorner) + std::string(kZi) }));
    // A closing bracket does not start one: the character before it goes along.
    EXPECT_EQ(big5(std::string(kZhong) + std::string(kParen) + std::string(kWen) + std::string(kClose), 3),
        (V { std::string(kZhong) + std::string(kParen), std::string(kWen) + std::string(kClose) }));
    // Spaces at the start of a line are passed over.
    EXPECT_EQ(big5(zw + "  " + std::string(kZi), 2), (V { zw, std::string(kZi) }));
    // Nothing but openings before the overflow: a hard cut of what fits.
    EXPECT_EQ(big5(std::string(kParen) + std::string(kCorner) + std::string(kZi), 2),
        (V { std::string(kParen) + std::string(kCorner), std::string(kZi) }));
    // A character wider than the box still makes a line of its own.
    EXPECT_EQ(big5(zw, 0), (V { std::string(kZhong), std::string(kWen), "" }));
    EXPECT_EQ(big5("", 3), (V { "" }));
    // Hard cuts never split a two-byte character; a lone lead byte at the
    // end is a character of its own.
    std::string mixed = "a";
    mixed.append(kZhong).append("b\xA4");
    EXPECT_EQ(big5(mixed, 0), (V { "a", std::string(kZhong), "b", "\xA4", "" }));
}

TEST(Q3Layout, Big5Break)
{
    std::string const text = std::string(kZhong) + "(" + std::string(kWen);
    auto const offsets = chars(bytes_of(text), TextCodePage::Big5);
    EXPECT_EQ(big5_break(bytes_of(text), offsets, 0), std::nullopt);
    EXPECT_EQ(big5_break(bytes_of(text), offsets, 1), std::nullopt);
    EXPECT_EQ(big5_break(bytes_of(text), offsets, 3), std::optional<std::size_t>(1)); // before the "("
    EXPECT_EQ(big5_break(bytes_of(text), offsets, 9), std::nullopt);                    // past the end
}

} // namespace

} // namespace text_layout_test
