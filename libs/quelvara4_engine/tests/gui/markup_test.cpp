// The GUI's text markup: tags, attributes, entities, integers and templates.
#include "quelvara4_engine/gui/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gui_markup_test {

namespace {

namespace text = quelvara4_engine::gui::text;
using text::Alignment;
using text::ColourChange;
using text::FontChange;

TEST(Q4Markup, BreaksAtTheirPositions)
{
    auto m = text::parse_markup("A<br>B");
    EXPECT_EQ(m.text, "AB");
    EXPECT_EQ(m.line_breaks, (std::vector<std::size_t> { 1 }));
    auto start = text::parse_markup("<br><br>x<BR/>");
    EXPECT_EQ(start.text, "x");
    EXPECT_EQ(start.line_breaks, (std::vector<std::size_t> { 0, 0, 1 }));
}

TEST(Q4Markup, ColourTagsAndTheirAttributes)
{
    // Lower-cased name, single quotes, and an unquoted value that ends the
    // attribute scan so that b keeps its default.
    auto m = text::parse_markup("<COLOR r='10' g=\"20\" b=30>x");
    EXPECT_EQ(m.text, "x");
    EXPECT_EQ(m.colours, (std::vector<ColourChange> { { 0, 10, 20, 0, 255 } }));

    struct Case {
        std::string tag;
        ColourChange colour;
    };
    std::vector<Case> const cases {
        { "<color r='300'>", { 0, 44, 0, 0, 255 } }, // lowest 8 bits
        { "<color r='-1'>", { 0, 255, 0, 0, 255 } },
        { "<color a='0' r='1' r='2'>", { 0, 1, 0, 0, 0 } }, // the first of a name counts
        { "<color R='9'>", { 0, 0, 0, 0, 255 } },           // names are case-sensitive
        { "<color r = '7' g='12px'>", { 0, 7, 12, 0, 255 } },
        { "<color r='&#53;'>", { 0, 5, 0, 0, 255 } }, // values are unescaped
        { "<color/>", { 0, 0, 0, 0, 255 } },
        { "<color r='5>", { 0, 5, 0, 0, 255 } }, // an unclosed value runs to the tag's end
        { "<color g=>", { 0, 0, 0, 0, 255 } },
    };
    for (auto const& c : cases) {
        auto parsed = text::parse_markup(c.tag);
        EXPECT_EQ(parsed.colours, std::vector<ColourChange> { c.colour }) << c.tag;
    }
}

TEST(Q4Markup, SectionsFontsAndIgnoredTags)
{
    struct Case {
        std::string input;
        Alignment alignment;
    };
    std::vector<Case> const cases {
        { "<section style='right'>", Alignment::Right },
        { "<section style='justify'>", Alignment::Justify },
        { "<section style='center'>", Alignment::Center },
        { "<section style='Center'>", Alignment::Left }, // compared exactly
        { "<section style='center'><section>", Alignment::Left },
        { "<section style='right'>a<section style='center'>", Alignment::Center },
        { "plain", Alignment::Left },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text::parse_markup(c.input).alignment, c.alignment) << c.input;

    auto m = text::parse_markup("ab<font file=\"Common/Fonts/Arial_r_16.tef\">cd<font size='3'><b>e</font><!-- note --><?xml?>f");
    EXPECT_EQ(m.text, "abcdef");
    EXPECT_EQ(m.fonts, (std::vector<FontChange> { { 2, "Common/Fonts/Arial_r_16.tef" } }));
    EXPECT_TRUE(m.colours.empty());
    EXPECT_TRUE(m.line_breaks.empty());
    // A file name that is not UTF-8 is kept with a replacement character.
    auto latin = text::parse_markup("<font file='caf\xE9.tef'>");
    ASSERT_EQ(latin.fonts.size(), 1u);
    EXPECT_EQ(latin.fonts[0].file, "caf\xEF\xBF\xBD.tef");
}

TEST(Q4Markup, UnclosedTagsDropTheRest)
{
    EXPECT_EQ(text::parse_markup("x < y").text, "x ");
    EXPECT_EQ(text::parse_markup("a<br").text, "a");
    EXPECT_TRUE(text::parse_markup("a<br").line_breaks.empty());
    EXPECT_EQ(text::parse_markup("a<>b").text, "ab");
    EXPECT_EQ(text::parse_markup("a > b").text, "a > b");
    EXPECT_EQ(text::parse_markup("&lt;br&gt;").text, "<br>"); // entities never make tags
}

TEST(Q4Markup, Entities)
{
    struct Case {
        std::string in, out;
    };
    std::vector<Case> const cases {
        { "a &lt; b &amp;&amp; c", "a < b && c" },
        { "&#65;&#x42;", "AB" },
        { "&#+67;&#x+44;&#xff;&#xFF;", "CD\xFF\xFF" },
        { "&#X42;", "&#X42;" }, // the x must be lower case
        { "&#256;", "&#256;" },
        { "&#4294967361;", "&#4294967361;" }, // beyond 32 bits
        { "AT&T", "AT&T" },
        { "&;", "&;" },
        { "&#;", "&#;" },
        { "&#x;", "&#x;" },
        { "&quot;&apos;&gt;", "\"'>" },
        { "&amp;lt;", "&lt;" },
        { "&nbsp; &lt;", "&nbsp; <" }, // an unknown name is text, the next entity still counts
        { "&&lt;", "&<" },
        { "&#0000000000000000000065;", "A" },
        { std::string("&#0;", 4), std::string(1, '\0') },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text::unescape(c.in), c.out) << c.in;
}

TEST(Q4Markup, IntegerAttributes)
{
    struct Case {
        std::optional<std::string_view> value;
        std::int64_t fallback, out;
    };
    std::vector<Case> const cases {
        { std::nullopt, 255, 255 },
        { "12px", 0, 12 },
        { "  -3", 0, -3 },
        { "x", 7, 0 },
        { "", 7, 0 },
        { "-", 7, 0 },
        { "+42", 0, 42 },
        { "\xC2\xA0\xE3\x80\x80" "8", 0, 8 }, // Unicode white space
        { "\xFF" "8", 0, 0 },                  // not UTF-8: empty
        { "99999999999999999999999", 0, INT64_MAX },
        { "-99999999999999999999999", 0, -INT64_MAX },
        { "9223372036854775807", 0, INT64_MAX },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text::atoi(c.value, c.fallback), c.out) << (c.value ? *c.value : "(none)");
}

TEST(Q4Markup, Templates)
{
    EXPECT_EQ(text::format("%s: %s%%", "A"), "A: A%");
    EXPECT_EQ(text::format("[%s]", ""), "[]");
    EXPECT_EQ(text::format("100%", "x"), "100%");
    EXPECT_EQ(text::format("%d %", "x"), "%d %");
    EXPECT_EQ(text::format("%%s", "x"), "%s");
}

TEST(Q4Markup, HostileInputIsReadWhole)
{
    // Many ampersands before one far semicolon, a tag of many "=" and long
    // runs of tags: each is read in one pass.
    std::string amps(200000, '&');
    amps += ';';
    std::string tags;
    for (int i = 0; i < 20000; ++i)
        tags += "<color r='1' g='2'><br>&#x41;";
    std::string quotes = "<font " + std::string(200000, '=') + ">";
    EXPECT_EQ(text::unescape(amps), amps);
    auto m = text::parse_markup(tags);
    EXPECT_EQ(m.text, std::string(20000, 'A'));
    EXPECT_EQ(m.line_breaks.size(), 20000u);
    EXPECT_TRUE(text::parse_markup(quotes).fonts.empty());
}

} // namespace

} // namespace gui_markup_test
