// Fonts, the kerning map, line breaking, glyph quads and text drawing.
#include "text_fixtures.h"

#include "quelvara4_engine/draw/picture.h"

#include "quelvara4_data/files.h"

#include "quelvara_data/files.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace gui_text_test {

namespace {

namespace text = quelvara4_engine::gui::text;
namespace kernmap = quelvara4_engine::gui::kernmap;
namespace fx = q4_text_fixtures;
using quelvara4_data::font::Kerning;
using quelvara4_engine::PixelBox;

// ----------------------------------------------------------------------------
// The kerning map

TEST(Q4TextKern, LookupFindsPairsThatNeitherPrecedes)
{
    // The expected results show the rule behind `precedes`: a pair comes before another when its
    // second code is lower and its first code is not higher. (60, 66) ties with (65, 66) because
    // the second codes are equal, and a tie counts as a hit, so a lookup can return the entry of a
    // different pair.
    auto map = kernmap::KernMap::from_pairs(std::vector<Kerning> { { 65, 66, -1.5f, 0 } });
    struct Case {
        std::uint32_t first, second;
        bool found;
    };
    std::vector<Case> const cases {
        { 65, 66, true },
        { 70, 66, true },  // neither (65, 66) nor (70, 66) precedes the other
        { 60, 66, true },
        { 65, 67, false }, // (65, 66) precedes it
        { 65, 65, false }, // it precedes (65, 66)
        { 0, 0, false },
    };
    kernmap::KernTable table(map);
    for (auto const& c : cases) {
        auto found = map.find({ c.first, c.second });
        EXPECT_EQ(found.has_value(), c.found) << c.first << "," << c.second;
        if (c.found) {
            EXPECT_EQ(found->dx, -1.5f);
        }
        // The dense table has no way to say "not found": a miss reads as a zero offset, where
        // `find` gives an empty optional. It takes bytes, so the codes in the cases must stay
        // below 256 or the casts would test another pair.
        EXPECT_EQ(table.at(static_cast<std::uint8_t>(c.first), static_cast<std::uint8_t>(c.second)).dx, c.found ? -1.5f : 0.0f);
    }
}

TEST(Q4TextKern, LaterEntryForAPairCounts)
{
    // (1, 2) precedes (3, 4), so these two get keys of their own. The third entry ties with the
    // first and overwrites both of its offsets without adding a key, which leaves a size of 2.
    auto map = kernmap::KernMap::from_pairs(std::vector<Kerning> { { 1, 2, 1, 0 }, { 3, 4, 5, 0 }, { 1, 2, 7, 1 } });
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.find({ 1, 2 }), (kernmap::Kerning { 7, 1 }));
    EXPECT_EQ(map.find({ 3, 4 }), (kernmap::Kerning { 5, 0 }));
}

// The same steps done by the library's own ordered map, whose tree the
// fonts' map follows: a lower bound, then an insertion hinted there.
struct Before {
    // Ties under this order do not carry over: (60, 65) ties with (70, 60), and that with (65,
    // 66), yet (60, 65) precedes (65, 66). Which entries merge therefore depends on the order of
    // insertion, so the oracle has to take the pairs in the same sequence as the fonts' map.
    bool operator()(kernmap::Pair const& x, kernmap::Pair const& y) const { return kernmap::precedes(x, y); }
};

std::optional<kernmap::Kerning> oracle_find(std::map<kernmap::Pair, kernmap::Kerning, Before> const& m, kernmap::Pair k)
{
    // The lower bound is a key that does not precede `k`. If `k` does not precede it either, the
    // two tie and its value is the answer, even when the codes differ.
    auto it = m.lower_bound(k);
    if (it != m.end() && !kernmap::precedes(k, it->first))
        return it->second;
    return std::nullopt;
}

TEST(Q4TextKern, AgreesWithTheOrderedMapOnEveryBytePair)
{
    // The fixed seed repeats the same draws from run to run, so a failing round can be reproduced.
    std::mt19937 random(58);
    for (int round = 0; round < 4; ++round) {
        std::vector<Kerning> pairs;
        // 31 codes on each side make ties frequent among 200 pairs. The x offset is the entry's
        // index, so a wrong winner among tied entries shows up as a wrong value.
        std::uniform_int_distribution<std::uint32_t> code(60, 90);
        for (int i = 0; i < 200; ++i)
            pairs.push_back({ code(random), code(random), static_cast<float>(i), static_cast<float>(round) });
        std::map<kernmap::Pair, kernmap::Kerning, Before> oracle;
        for (auto const& p : pairs) {
            kernmap::Pair key { p.first, p.second };
            kernmap::Kerning value { p.x, p.y };
            auto it = oracle.lower_bound(key);
            // On a tie only the value changes and the key inserted first stays: (70, 66) arriving
            // after (65, 66) is stored under (65, 66). The assignment after `emplace_hint` covers
            // the case where the insertion itself lands on an existing key and would otherwise
            // leave the old value there.
            if (it != oracle.end() && !kernmap::precedes(key, it->first))
                it->second = value;
            else
                oracle.emplace_hint(it, key, value)->second = value;
        }
        auto map = kernmap::KernMap::from_pairs(pairs);
        ASSERT_EQ(map.size(), oracle.size());
        std::vector<kernmap::Pair> oracle_keys;
        for (auto const& [k, v] : oracle)
            oracle_keys.push_back(k);
        // Comparing the keys in order catches a tree that kept a different member of a tied group,
        // which the values alone might hide.
        EXPECT_EQ(map.keys(), oracle_keys);
        kernmap::KernTable table(map);
        // Codes outside 60 to 90 have to be tried as well, because they can still hit: (0, 255)
        // has a lower first code and a higher second code than all the drawn keys, so it ties with
        // them.
        for (std::uint32_t j = 0; j < 256; ++j)
            for (std::uint32_t k = 0; k < 256; ++k) {
                auto expected = oracle_find(oracle, { j, k }).value_or(kernmap::Kerning {});
                ASSERT_EQ(table.at(static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(k)), expected) << j << "," << k;
            }
        EXPECT_TRUE(map.black_height().has_value());
    }
}

TEST(Q4TextKern, SixtyFiveThousandPairsStayBalanced)
{
    // Every byte pair once, in descending order (the worst order for an
    // unbalanced tree), then the dense table from it.
    std::vector<Kerning> pairs;
    // The test runs before the decrement, so the body sees 255 down to 0 and the unsigned counter
    // does not wrap inside it.
    for (std::uint32_t j = 256; j-- > 0;)
        for (std::uint32_t k = 256; k-- > 0;)
            pairs.push_back({ j, k, static_cast<float>(j) - static_cast<float>(k), 0 });
    ASSERT_EQ(pairs.size(), 65536u);
    auto map = kernmap::KernMap::from_pairs(pairs);
    auto height = map.black_height();
    ASSERT_TRUE(height.has_value());
    // A red-black tree of black height h holds at least 2^h - 1 keys, so even 65536 separate keys
    // could not exceed 16, or 17 if the empty leaves are counted.
    EXPECT_LE(*height, 17u);
    // The map is moved into the table, so the next check must reach it through `table.map()` and
    // not through `map`.
    kernmap::KernTable table(std::move(map));
    EXPECT_EQ(table.at(0, 0), table.map().find({ 0, 0 }).value_or(kernmap::Kerning {}));
}

// ----------------------------------------------------------------------------
// Fonts and the cache

TEST(Q4TextFont, ParsesTheFileAndItsAtlas)
{
    for (std::uint8_t colour_type : { 0, 4, 6 }) {
        auto font = text::Font::parse(fx::tef({ { 'A', 'V', -1.5f, 0 } }, colour_type));
        ASSERT_TRUE(font.has_value()) << int(colour_type);
        EXPECT_EQ(font->atlas_width(), fx::kAtlasWidth);
        EXPECT_EQ(font->atlas_height(), fx::kAtlasHeight);
        EXPECT_EQ(font->ascent(), 8.0f);
        EXPECT_EQ(font->descent(), 2.0f);
        EXPECT_EQ(font->line_height(), 10.0f);
        EXPECT_EQ(font->glyph('A').advance, 6.0f);
        EXPECT_EQ(font->glyph(200).advance, 0.0f); // beyond the file's 128 records
        EXPECT_EQ(font->kerning().at('A', 'V').dx, -1.5f);
        // Grey pictures are all ink; with alpha the alpha bytes count.
        if (colour_type == 0) {
            // The fixture writes the letter pictures as grey values, mostly 0, yet all 128 × 64 =
            // 8192 bytes must come out as 255: the grey level is not taken as ink.
            EXPECT_EQ(std::count(font->alpha().begin(), font->alpha().end(), 255), fx::kAtlasWidth * fx::kAtlasHeight);
        } else {
            // The fixture fills the colour channels with 200, 150 and 100, values that do not
            // occur in its alpha, so reading the wrong channel would fail here.
            auto expected = fx::alpha_atlas();
            EXPECT_TRUE(std::equal(font->alpha().begin(), font->alpha().end(), expected.begin(), expected.end()));
        }
    }
    auto bad_picture = fx::tef({});
    // The closing IEND chunk takes 12 bytes. The other 8 come off the end of IDAT, its checksum
    // and the last 4 bytes of compressed data, so the picture data itself is incomplete.
    bad_picture.resize(bad_picture.size() - 20); // the PNG cut short
    EXPECT_FALSE(text::Font::parse(bad_picture).has_value());
    EXPECT_FALSE(text::Font::parse(std::vector<std::uint8_t> { 'T', 'E', 'S', 'F' }).has_value());
}

TEST(Q4TextFont, MaximalKerningList)
{
    std::vector<Kerning> pairs;
    // The outer loop runs over the second code. (0, 0) opens a key, (1, 0) to (255, 0) tie with it
    // and overwrite its value, then (0, 1) follows it and opens the next one.
    for (std::uint32_t j = 0; j < 256; ++j)
        for (std::uint32_t k = 0; k < 256; ++k)
            pairs.push_back({ k, j, 1, 0 });
    auto font = text::Font::parse(fx::tef(pairs));
    ASSERT_TRUE(font.has_value());
    // Pairs with the same second code never precede each other: in this
    // order they fall together into one key per second code.
    EXPECT_EQ(font->kerning().map().size(), 256u);
    EXPECT_TRUE(font->kerning().map().black_height().has_value());
}

TEST(Q4TextFont, CacheLoadsOnceAndRemembersFailures)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    mem->insert("Common/Fonts/Small.tef", fx::tef({}));
    // Three bytes after the tag are too few for the 4-byte glyph count, so this file exists but
    // cannot be parsed, unlike Missing.tef, which cannot be read at all.
    mem->insert("Common/Fonts/Broken.tef", { 'T', 'E', 'S', 'F', 1, 2, 3 });
    quelvara4_data::files::Q4Files files(mem);
    text::FontCache cache;
    auto a = cache.get(files, "Common/Fonts/Small.tef");
    ASSERT_TRUE(a);
    EXPECT_EQ(cache.get(files, "Common/Fonts/Small.tef"), a); // shared, not loaded again
    std::string warnings = quelvara_testing::warnings_while([&] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(cache.get(files, "Common/Fonts/Missing.tef"));
            EXPECT_FALSE(cache.get(files, "Common/Fonts/Broken.tef"));
        }
    });
    auto count = [&](std::string const& line) {
        std::size_t n = 0;
        for (std::size_t at = warnings.find(line); at != std::string::npos; at = warnings.find(line, at + 1))
            ++n;
        return n;
    };
    // Both names were asked for three times. A count of 3 would mean the load was tried again on
    // each call, and 0 that the failure went unreported.
    EXPECT_EQ(count("TeFont2::load: can't load Common/Fonts/Missing.tef"), 1u) << warnings;
    EXPECT_EQ(count("TeFont2::load: can't load Common/Fonts/Broken.tef"), 1u) << warnings;
}

// ----------------------------------------------------------------------------
// Line breaking

text::TextLayout lay_out(std::string_view markup, std::int32_t wrap, bool single = false, float spacing = 0,
    std::vector<Kerning> const& kerning = {})
{
    // The font and the parsed markup are temporaries that end with this statement. Tests that go
    // on to `line_quads` or `draw` need the font again, so they keep their own and call `build`
    // directly.
    return text::build(fx::font(kerning), text::parse_markup(markup), { wrap, single, spacing });
}

// `first` to `end` is half-open, and `next` is where the following line starts, so bytes between
// `end` and `next` are dropped at the break. `advance` counts the line heights down to the next
// line. The defaulted comparison is exact, which works because the expected widths and baselines
// are whole numbers.
struct LineSpan {
    std::size_t first, end, next;
    float width;
    std::uint32_t advance;
    float baseline;
    friend bool operator==(LineSpan const&, LineSpan const&) = default;
};

std::vector<LineSpan> spans(text::TextLayout const& layout)
{
    std::vector<LineSpan> out;
    for (auto const& l : layout.lines)
        out.push_back({ l.first, l.end, l.next_first, l.width, l.advance, l.baseline });
    return out;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the same namespace as `LineSpan`.
void PrintTo(LineSpan const& s, std::ostream* os)
{
    *os << "{" << s.first << "," << s.end << "," << s.next << " w " << s.width << " adv " << s.advance << " base "
        << s.baseline << "}";
}

TEST(Q4TextBreak, Lines)
{
    // Letters advance 6 and spaces 3, so "one two" is 6 × 6 + 3 = 39 wide: too much for 25, fine
    // for 40. The first baseline is the ascent, 8, each line height adds 10, and the total height
    // is the last baseline plus the descent: 18 + 2 = 20.
    struct Case {
        char const* what;
        std::string markup;
        std::int32_t wrap;
        bool single;
        std::vector<LineSpan> lines;
        std::int32_t width, height;
    };
    std::vector<Case> const cases {
        // The t of "two" would cross 25: "one" measured before the space,
        // the space in neither line.
        { "two words", "one two", 25, false, { { 0, 3, 4, 18, 1, 8 }, { 4, 7, 7, 18, 1, 18 } }, 18, 20 },
        { "both fit", "one two", 40, false, { { 0, 7, 7, 39, 1, 8 } }, 39, 10 },
        // An overlong word stays whole; the next word starts the next line.
        { "long word", "abcdefgh ij", 20, false, { { 0, 8, 9, 48, 1, 8 }, { 9, 11, 11, 12, 1, 18 } }, 48, 20 },
        { "single line", "abcdefgh ij", 20, true, { { 0, 11, 11, 63, 1, 8 } }, 63, 10 },
        // Two breaks move the next line down two line heights.
        { "two breaks", "a<br><br>b", 100, false, { { 0, 1, 1, 6, 2, 8 }, { 1, 2, 2, 6, 1, 28 } }, 6, 30 },
        { "break at the start", "<br>ab", 100, false, { { 0, 2, 2, 12, 1, 8 } }, 12, 10 },
        { "trailing spaces", "ab   ", 10, false, { { 0, 2, 4, 12, 1, 8 }, { 4, 5, 5, 3, 1, 18 } }, 12, 20 },
    };
    for (auto const& c : cases) {
        auto layout = lay_out(c.markup, c.wrap, c.single);
        EXPECT_EQ(spans(layout), c.lines) << c.what;
        EXPECT_EQ(layout.width, c.width) << c.what;
        EXPECT_EQ(layout.height, c.height) << c.what;
        // The requested width is kept as given even where a line overflows it, as with 48 against
        // 20.
        EXPECT_EQ(layout.wrap_width, c.wrap) << c.what;
    }
}

TEST(Q4TextBreak, EmptyTextAndSpacing)
{
    auto empty = lay_out("<color r='1'>", 50, false, 1.5f);
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 12); // ceil(1.5 + 8 + 2)
    auto spaced = lay_out("a<br>b", 50, false, 1.5f);
    ASSERT_EQ(spaced.lines.size(), 2u);
    // The spacing is added to the line height, 10 + 1.5, and so moves the second baseline, while
    // the first stays at the ascent.
    EXPECT_EQ(spaced.lines[1].baseline, 8 + 11.5f);
    EXPECT_EQ(spaced.lines[1].line_height, 11.5f);
    EXPECT_EQ(spaced.height, 23); // ceil(1.5 + 19.5 + 2)
}

TEST(Q4TextBreak, Kerning)
{
    // The pair (space, 'x') pulls the x back by 10, so that it fits. (The
    // text's other pairs, (0, space) and (space, space), find no entry: a
    // pair (j, k) finds (32, 120) when k is 120, or j < 32 and k > 120, or
    // j > 32 and k < 120.)
    auto plain = lay_out("  x", 7);
    // Unkerned, the text measures 3 + 3 + 6 = 12 and breaks at 7. With the pair it measures 2, so
    // the offset has to be applied before the fit is judged.
    auto kerned = lay_out("  x", 7, false, 0, { { ' ', 'x', -10, 0 } });
    EXPECT_EQ(plain.lines.size(), 2u);
    ASSERT_EQ(kerned.lines.size(), 1u);
    EXPECT_EQ(kerned.lines[0].width, 2.0f);
    // A line's first byte still takes the pair with the byte before it.
    auto across = lay_out("a<br>x", 100, false, 0, { { 'a', 'x', -2, 0 } });
    ASSERT_EQ(across.lines.size(), 2u);
    // The break leaves no byte in the text, so the byte before x is a: 6 - 2 = 4.
    EXPECT_EQ(across.lines[1].width, 4.0f);
}

// ----------------------------------------------------------------------------
// Glyph quads

TEST(Q4TextQuads, AlignmentAndColours)
{
    struct Case {
        std::string head;
        std::int32_t first_left;
    };
    // " one" is 21 wide with its leading space; the wrap width 40.
    std::vector<Case> const cases {
        { "", 0 },
        { "<section style='justify'>", 0 },
        { "<section style='right'>", 19 },
        { "<section style='center'>", 9 }, // 9.5
    };
    auto font = fx::font();
    for (auto const& c : cases) {
        auto layout = text::build(font, text::parse_markup(c.head + " one"), { 40, false, 0 });
        ASSERT_EQ(layout.lines.size(), 1u);
        // The skipped space still counts in the line's width but does not move the pen:
        // right-aligned, the o lands at 40 - 21 = 19, not at 22.
        auto quads = text::line_quads(font, layout, layout.lines[0]);
        ASSERT_EQ(quads.size(), 3u) << "the leading space is skipped";
        EXPECT_EQ(quads[0].left, c.first_left) << c.head;
        EXPECT_EQ(quads[0].byte, 'o');
    }
    auto layout = text::build(font, text::parse_markup("a<color r='255' a='128'>b<color g='9'>c"), { 40, false, 0 });
    auto quads = text::line_quads(font, layout, layout.lines[0]);
    ASSERT_EQ(quads.size(), 3u);
    // Quad colours hold alpha in the top byte and red in the lowest. A colour tag starts afresh
    // instead of adding to the one before: the c has green 9, no red left over from the b, and
    // full alpha again.
    EXPECT_EQ(quads[0].colour, 0xFF000000u);
    EXPECT_EQ(quads[1].colour, 0x800000FFu);
    EXPECT_EQ(quads[2].colour, 0xFF000900u);
    EXPECT_EQ(quads[1].byte, 'b');
    EXPECT_EQ(quads[1].left, 6);
    EXPECT_EQ(quads[1].right, 11);
    EXPECT_EQ(quads[1].top, 1);
    EXPECT_EQ(quads[1].bottom, 8);
    EXPECT_EQ(quads[1].atlas_x, static_cast<float>(('b' % 16) * 8));
}

TEST(Q4TextQuads, VerticalKerningStaysForTheLine)
{
    auto font = fx::font({ { 'a', 'b', 0, 2 } });
    auto layout = text::build(font, text::parse_markup("abc<br>ac"), { 100, false, 0 });
    ASSERT_EQ(layout.lines.size(), 2u);
    auto first = text::line_quads(font, layout, layout.lines[0]);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].top, 1);
    // The usual top is baseline 8 less bearing 7, which is 1. The pair lowers the b by 2, and the
    // c stays at 3 although it has no pair of its own.
    EXPECT_EQ(first[1].top, 3);
    EXPECT_EQ(first[2].top, 3);
    // Each line's quads start with no previous byte ((0, 'a') finds nothing).
    auto second = text::line_quads(font, layout, layout.lines[1]);
    ASSERT_EQ(second.size(), 2u);
    // Baseline 18 less bearing 7: the 2 from the first line is not carried over.
    EXPECT_EQ(second[0].top, 11);
}

// ----------------------------------------------------------------------------
// Drawing

TEST(Q4TextDraw, GlyphsAtOneToOne)
{
    auto font = fx::font();
    auto layout = text::build(font, text::parse_markup("<color r='255'>L"), { 100, false, 0 });
    std::vector<std::uint32_t> frame(12 * 10, 0x00FFFFFF);
    text::draw(frame, 12, 10, font, layout, 3, 1, std::nullopt, 0xFFFFFFFF);
    // "L": its column at x 3 from the top row (1 + 8 - 7) down, its foot on
    // row 8.
    auto shape = fx::shape('L');
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) {
            // The range tests must come before the picture lookup, since `y - 2` and `x - 3` are
            // unsigned and would wrap to huge indices outside the glyph's box.
            bool ink = x >= 3 && x < 8 && y >= 2 && y < 9 && shape[y - 2][x - 3] == '#';
            // Red sits in bits 16 to 23 of a frame pixel but in the low byte of a quad's colour,
            // so drawing has to swap the channels.
            EXPECT_EQ(frame[y * 12 + x], ink ? 0x00FF0000u : 0x00FFFFFFu) << x << "," << y;
        }
}

TEST(Q4TextDraw, ColourAlphaAndClip)
{
    auto font = fx::font();
    auto layout = text::build(font, text::parse_markup("LL"), { 100, false, 0 });
    std::vector<std::uint32_t> half(20 * 10, 0x00FFFFFF), clipped(20 * 10, 0x00FFFFFF), whole(20 * 10, 0x00FFFFFF);
    // Black text at half alpha over white: 255 × (1 - 128/255) rounds to 127.
    text::draw(half, 20, 10, font, layout, 0, 0, std::nullopt, 0x80FFFFFF);
    EXPECT_EQ(half[7 * 20 + 0], 0x007F7F7Fu); // the foot of the L
    EXPECT_EQ(half[6 * 20 + 1], 0x00FFFFFFu);
    text::draw(whole, 20, 10, font, layout, 0, 0, std::nullopt, 0xFFFFFFFF);
    // The first two numbers bound x and the last two y. The second L starts at x 6 and is cut away
    // whole; the lower bound of 100 lies past the 10 rows, so the frame's own edge must still
    // hold.
    PixelBox const clip { 0, 6, 0, 100 };
    text::draw(clipped, 20, 10, font, layout, 0, 0, clip, 0xFFFFFFFF);
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(clipped[i], i % 20 < 6 ? whole[i] : 0x00FFFFFFu) << i;
    // Far away or with a broken slice nothing is drawn.
    std::vector<std::uint32_t> untouched(20 * 10, 5);
    // At the ends of the 64-bit range, adding a glyph's offset to the position could overflow, so
    // this must end without a stray pixel.
    text::draw(untouched, 20, 10, font, layout, INT64_MAX, INT64_MIN, std::nullopt, 0xFFFFFFFF);
    // The slice holds 50 pixels where 20 × 10 needs 200. The loop below checks the whole buffer,
    // so it catches writes inside the slice as well as past its end.
    text::draw(std::span(untouched).first(50), 20, 10, font, layout, 0, 0, std::nullopt, 0xFFFFFFFF);
    for (auto v : untouched)
        EXPECT_EQ(v, 5u);
}

} // namespace

} // namespace gui_text_test
