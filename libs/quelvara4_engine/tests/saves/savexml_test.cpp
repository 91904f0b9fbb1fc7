// The save XML writer: attribute escaping, the layout of nested elements
// and of a whole save, checked by xmllint.
#include "quelvara4_engine/saves/savexml.h"
#include "quelvara4_engine/saves/saves.h"
#include "xml_oracle.h"

#include "quelvara4_data/xml.h"

#include <gtest/gtest.h>

namespace saves_savexml_test {

namespace {

using namespace quelvara4_engine::savexml;
using quelvara4_script::engine::SavedGlobal;
using quelvara4_script::engine::SavedValue;

// Collects what print_bytes appends into a fresh string. The node adds no line break after its
// last tag, so the expected strings below end at the closing bracket.
std::string printed(XmlNode const& node, std::size_t depth = 0)
{
    std::string out;
    node.print_bytes(depth, out);
    return out;
}

TEST(Q4SavesXml, AttributeValuesAreEscapedByteByByte)
{
    // The expected text is the whole element, because the choice of outer quotes belongs to the
    // result as much as the escapes do.
    struct Case {
        std::string value;
        std::string expected;
    };
    // A value holding a double quote is wrapped in single quotes, yet both kinds of quote are
    // still escaped inside it. A complete hexadecimal reference such as &#x41; passes through
    // untouched, while the decimal &#65; has its '&' escaped. Control bytes become two-digit
    // references (a tab gives &#x09;), and bytes from 0x80 up are written raw. The NUL row passes
    // its length of 5, since the string would otherwise end at the zero byte.
    Case const cases[] = {
        { "plain", R"(<A v="plain" />)" },
        { "say \"hi\" it's", R"(<A v='say &quot;hi&quot; it&apos;s' />)" },
        { "it's", R"(<A v="it&apos;s" />)" },
        { "&#x41;", R"(<A v="&#x41;" />)" },
        { "&#65;", R"(<A v="&amp;#65;" />)" },
        { "a&b&#x4A;c", R"(<A v="a&amp;b&#x4A;c" />)" },
        { "<tag>", R"(<A v="&lt;tag&gt;" />)" },
        { "line\nbreak", R"(<A v="line&#x0A;break" />)" },
        { "tab\there", R"(<A v="tab&#x09;here" />)" },
        { std::string("nul\0x", 5), R"(<A v="nul&#x00;x" />)" },
        { "caf\xE9 \x80", "<A v=\"caf\xE9 \x80\" />" },
        // An '&' not followed by a whole reference is escaped, whatever follows.
        { "&#x", R"(<A v="&amp;#x" />)" },
        { "&#x41", R"(<A v="&amp;#x41" />)" },
        { "&#x'", R"(<A v="&amp;#x&apos;" />)" },
        { "\"&#x'", R"(<A v='&quot;&amp;#x&apos;' />)" },
        { "&#x;", R"(<A v="&amp;#x;" />)" },
        { "&#xZZ;", R"(<A v="&amp;#xZZ;" />)" },
        { "&#x' a;", R"(<A v="&amp;#x&apos; a;" />)" },
        { "&#x110000;", R"(<A v="&amp;#x110000;" />)" },
        { "&#xD800;", R"(<A v="&amp;#xD800;" />)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(printed(XmlNode("A").attr_bytes("v", c.value)), c.expected) << c.value;
}

TEST(Q4SavesXml, ChildrenAreIndentedAndTheClosingTagHasItsOwnLine)
{
    XmlNode root("Inventory");
    // The tree is built from the inside out. The second Slot is chained onto Page, not onto the
    // first Slot, so it prints as a sibling; having no children, it takes the short form on one
    // line.
    root.child(XmlNode("Page").child(XmlNode("Slot").child(XmlNode("Object").attr("id", "key"))).child(XmlNode("Slot")));
    EXPECT_EQ(printed(root, 0),
        "<Inventory>\n"
        "    <Page>\n"
        "        <Slot>\n"
        "            <Object id=\"key\" />\n"
        "        </Slot>\n"
        "        <Slot />\n"
        "    </Page>\n"
        "</Inventory>");
    // A starting depth of 1 moves every line in by four spaces, the first and the closing tag
    // included, so a node can be printed as part of a larger layout.
    EXPECT_EQ(printed(XmlNode("Page").child(XmlNode("Slot")), 1), "    <Page>\n        <Slot />\n    </Page>");
}

// Sets only the parts whose text form the tests look at. The others keep their defaults and come
// out as empty elements or zeros.
SaveParts sample_parts()
{
    SaveParts parts;
    parts.inventory.child(XmlNode("Page").child(XmlNode("Slot")));
    parts.warp = "3D\\Harbour\\Quay.wp";
    parts.music = "Music/Theme.ogg";
    parts.yaw = 12.5f;
    // Not exact in binary, unlike 12.5, so it also checks that six decimals round it to -0.100000.
    parts.pitch = -0.1f;
    parts.played_time = 102.5;
    return parts;
}

TEST(Q4SavesXml, AnEmptyGlobalsListEndsWithThePlayedTime)
{
    // Yaw is written as the x of Orientation and pitch as its y. Backslashes in the warp name are
    // not escaped, and each top-level element, the last one too, ends with a line break.
    EXPECT_EQ(save_text(sample_parts(), {}),
        "<?xml version=\"1.0\" ?>\n"
        "<GameVersion major=\"1\" minor=\"0\" />\n"
        "<Inventory>\n"
        "    <Page>\n"
        "        <Slot />\n"
        "    </Page>\n"
        "</Inventory>\n"
        "<DocumentsBrowser />\n"
        "<Dialog />\n"
        "<Diary />\n"
        "<PuzzleTimer>\n"
        "    <PuzzleEnCours value=\"0\" />\n"
        "    <TimeLeft value=\"0\" />\n"
        "</PuzzleTimer>\n"
        "<WarpName name=\"3D\\Harbour\\Quay.wp\" />\n"
        "<Orientation x=\"12.500000\" y=\"-0.100000\" />\n"
        "<Music path=\"Music/Theme.ogg\" />\n"
        "<PlayedTime value=\"102.500000\" />\n");
}

TEST(Q4SavesXml, GlobalsFollowInListOrderWithTheirTextForms)
{
    // The kind of value picks the element name: Number, Boolean or String. Whole numbers carry no
    // decimals, unlike the fixed six of PlayedTime, and booleans are written as 1 or 0.
    std::vector<SavedGlobal> const globals = {
        { "visits", SavedValue::of_number(3) },
        { "half", SavedValue::of_number(0.5) },
        { "gameEntered", SavedValue::of_bool(true) },
        { "door", SavedValue::of_bool(false) },
        { "quote", SavedValue::of_text("say \"caf\xE9\"") },
    };
    auto const text = save_text(sample_parts(), globals);
    // The part before PlayedTime is pinned by the previous test, so only the rest is compared. If
    // the element were absent, substr would throw instead of comparing the wrong text.
    auto const tail = text.substr(text.find("<PlayedTime"));
    EXPECT_EQ(tail,
        "<PlayedTime value=\"102.500000\" />\n"
        "<Number name=\"visits\" value=\"3\" />\n"
        "<Number name=\"half\" value=\"0.5\" />\n"
        "<Boolean name=\"gameEntered\" value=\"1\" />\n"
        "<Boolean name=\"door\" value=\"0\" />\n"
        "<String name=\"quote\" value='say &quot;caf\xE9&quot;' />\n");
    EXPECT_XMLLINT_ACCEPTS(text);
    // The disk form must still begin with the XML declaration, because the checker rejects a text
    // without it before xmllint runs.
    EXPECT_XMLLINT_ACCEPTS(quelvara4_engine::saves::to_disk(text));
}

TEST(Q4SavesXml, EveryByteOfAStringReadsBack)
{
    std::string all;
    // The counter is an int because a char could not reach 256 and the loop would not end. Zero is
    // left out, which gives 255 bytes.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // The same bytes serve as name and as text, so both attributes go through the escaping.
    std::vector<SavedGlobal> const globals = { { all, SavedValue::of_text(all) } };
    auto const disk = quelvara4_engine::saves::to_disk(save_text(SaveParts {}, globals));
    auto elements = quelvara4_data::xml::parse(std::span(reinterpret_cast<std::uint8_t const*>(disk.data()), disk.size()));
    // Stops here on a failed parse, since the next line dereferences the result.
    ASSERT_TRUE(elements);
    auto loaded = quelvara4_engine::saves::globals(*elements);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].first, all);
    EXPECT_EQ(loaded[0].second, quelvara4_script::engine::LoadedValue::of_text(all));
}

// A fuzzing finding: a value holding "&#x" without its ';' made the file
// unreadable. Names and texts of that kind read back as they were.
TEST(Q4SavesXml, BrokenReferencesReadBack)
{
    // The first and fourth values hold a double quote and so are wrapped in single quotes; the
    // apostrophe after their "&#x" would end the attribute early if it were written raw.
    for (std::string const value : { "\"&#x'", "&#x", "&#x41", "a&#x'b\"c", "&#x' />" }) {
        std::vector<SavedGlobal> const globals = { { value, SavedValue::of_text(value) } };
        auto const disk = quelvara4_engine::saves::to_disk(save_text(SaveParts {}, globals));
        auto elements = quelvara4_data::xml::parse(std::span(reinterpret_cast<std::uint8_t const*>(disk.data()), disk.size()));
        ASSERT_TRUE(elements) << value;
        auto loaded = quelvara4_engine::saves::globals(*elements);
        ASSERT_EQ(loaded.size(), 1u) << value;
        EXPECT_EQ(loaded[0].first, value);
        EXPECT_EQ(loaded[0].second, quelvara4_script::engine::LoadedValue::of_text(value));
    }
}

TEST(Q4SavesXml, ASaveReadsBackToItsGlobals)
{
    // Six fixed decimals would turn -1.25e-7 into zero, and six significant digits would cut
    // 123456789012 short, so both numbers need a form that reads back exactly. The tab and line
    // break must be written as references, because an XML parser may turn raw ones in an attribute
    // into spaces. The empty text must still give an entry.
    std::vector<SavedGlobal> const globals = {
        { "n", SavedValue::of_number(-1.25e-7) },
        { "big", SavedValue::of_number(123456789012.0) },
        { "b", SavedValue::of_bool(true) },
        { "t", SavedValue::of_text("<&'\"\xE9\t\n>") },
        { "empty", SavedValue::of_text("") },
    };
    auto const disk = quelvara4_engine::saves::to_disk(save_text(sample_parts(), globals));
    auto elements = quelvara4_data::xml::parse(std::span(reinterpret_cast<std::uint8_t const*>(disk.data()), disk.size()));
    ASSERT_TRUE(elements);
    auto loaded = quelvara4_engine::saves::globals(*elements);
    // Checked before indexing; the entries must also come back in the order they were saved.
    ASSERT_EQ(loaded.size(), globals.size());
    using quelvara4_script::engine::LoadedValue;
    EXPECT_EQ(loaded[0], std::pair(std::string("n"), LoadedValue::of_number(-1.25e-7)));
    EXPECT_EQ(loaded[1], std::pair(std::string("big"), LoadedValue::of_number(123456789012.0)));
    EXPECT_EQ(loaded[2], std::pair(std::string("b"), LoadedValue::of_bool(true)));
    EXPECT_EQ(loaded[3], std::pair(std::string("t"), LoadedValue::of_text("<&'\"\xE9\t\n>")));
    EXPECT_EQ(loaded[4], std::pair(std::string("empty"), LoadedValue::of_text("")));
}

} // namespace

} // namespace saves_savexml_test
