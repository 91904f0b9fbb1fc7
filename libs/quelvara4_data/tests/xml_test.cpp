// XML reader: the documented edge cases, every error with its position,
// windows-1252 conversion, and xmllint as second opinion on acceptance and
// on the trees (through canonical XML).
#include "quelvara4_data/xml.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

namespace xml_test {

namespace {

using namespace quelvara4_data::xml;
using Bytes = std::vector<std::uint8_t>;

// Turns each char into an unsigned byte, so "\xE9" in a literal reaches the parser as 0xE9.
Bytes bytes_of(std::string_view s) { return { s.begin(), s.end() }; }

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// After a failure it returns an empty list, and callers must cope with that.
std::vector<Element> parse_ok(std::string_view doc, bool utf8)
{
    auto b = bytes_of(doc);
    auto r = parse_in(b, utf8);
    EXPECT_TRUE(r) << (r ? "" : to_string(r.error()));
    return r ? std::move(*r) : std::vector<Element> {};
}

Element root_of(std::string_view doc, bool utf8)
{
    auto list = parse_ok(doc, utf8);
    EXPECT_EQ(list.size(), 1u);
    // The count check above does not stop the test, so an empty list is handled here instead of
    // reading list[0].
    return list.empty() ? Element {} : list[0];
}

TEST(quelvara4_data_xml, AttributesQuotedUnquotedAndAdjacent)
{
    for (bool utf8 : { true, false }) {
        // The unquoted value ends at the white space, and z follows the closing quote of y with
        // none between them.
        auto a = root_of(R"(<a x=1 y="2"z='3'/>)", utf8);
        EXPECT_EQ(a.name, "a");
        ASSERT_EQ(a.attributes.size(), 3u);
        EXPECT_EQ(a.attr("x"), "1");
        EXPECT_EQ(a.attr("y"), "2");
        EXPECT_EQ(a.attr("z"), "3");
        // A missing attribute gives an empty result rather than an error.
        EXPECT_FALSE(a.attr("w"));
    }
}

TEST(quelvara4_data_xml, RepeatedAttributeKeepsBothAndAttrGivesFirst)
{
    auto a = root_of(R"(<a k="1" k="2" q='<>'/>)", true);
    ASSERT_EQ(a.attributes.size(), 3u);
    EXPECT_EQ(a.attr("k"), "1");
    // The second k can be reached only through the attribute list, which keeps document order.
    EXPECT_EQ(a.attributes[1].second, "2");
    EXPECT_EQ(a.attr("q"), "<>");
}

TEST(quelvara4_data_xml, TextRunsAreConcatenatedThenTrimmed)
{
    auto a = root_of("<a>  x <b/> y  </a>", true);
    // The runs "  x " and " y  " are joined first, so one space from each side of the child
    // remains in the middle. Trimming each run before joining would give "xy".
    EXPECT_EQ(a.text, "x  y");
    ASSERT_EQ(a.children.size(), 1u);
    EXPECT_EQ(a.children[0].name, "b");
    // The no-break space is Unicode white space and is trimmed too.
    EXPECT_EQ(root_of("<a>\xC2\xA0z\xC2\xA0</a>", true).text, "z");
    // In windows-1252 the no-break space is the single byte A0.
    EXPECT_EQ(root_of("<a>\xA0z\xA0</a>", false).text, "z");
}

TEST(quelvara4_data_xml, References)
{
    // A hexadecimal reference needs a small x, so &#X43; stays as written, as does the unknown
    // name foo.
    EXPECT_EQ(root_of("<a>&lt;&#65;&#x42;&#X43;&foo;</a>", true).text, "<AB&#X43;&foo;");
    EXPECT_EQ(root_of("<a>&amp;&gt;&quot;&apos;</a>", true).text, "&>\"'");
    // A plus sign is accepted and hex digits may have either case. What names no character stays
    // as text without an error: D800 is a surrogate, 1114112 is one past the last code point
    // 0x10FFFF, and the rest are too large, have no digits or lack the semicolon.
    EXPECT_EQ(root_of("<a>&#+65;&#x4a;&#x4A;&#xD800;&#1114112;&#99999999999;&#;&#x;&#65</a>", true).text,
        "AJJ&#xD800;&#1114112;&#99999999999;&#;&#x;&#65");
    EXPECT_EQ(root_of("<a>&#x1F600;&#233;</a>", true).text, "\xF0\x9F\x98\x80\xC3\xA9");
    // References are also resolved in attribute values, and the tab one of them makes is not
    // trimmed.
    EXPECT_EQ(root_of("<a v='&lt;&#9;'/>", true).attr("v"), "<\t");
}

TEST(quelvara4_data_xml, LineEndsByMode)
{
    // Only UTF-8 mode turns the pair \r\n into \n. A lone \r is kept even there, as the third
    // check shows.
    EXPECT_EQ(root_of("<a>1\r\n2</a>", true).text, "1\n2");
    EXPECT_EQ(root_of("<a>1\r\n2</a>", false).text, "1\r\n2");
    EXPECT_EQ(root_of("<a>1\r2</a>", true).text, "1\r2");
    // A reference to 13 survives the normalisation, which comes first.
    EXPECT_EQ(root_of("<a>1&#13;&#10;2</a>", true).text, "1\r\n2");
}

TEST(quelvara4_data_xml, CdataByMode)
{
    EXPECT_EQ(root_of("<a><![CDATA[<&amp;>]]></a>", true).text, "<&amp;>");
    // This mode has no CDATA sections. The opening counts as markup that runs to the first >, the
    // one after &amp;, and the remaining "]]>" is plain text.
    EXPECT_EQ(root_of("<a><![CDATA[<&amp;>]]></a>", false).text, "]]>");
}

TEST(quelvara4_data_xml, CommentsInsideContentByMode)
{
    for (bool utf8 : { true, false })
        EXPECT_EQ(root_of("<a><!-- c --> b</a>", utf8).text, "b");
    EXPECT_EQ(root_of("<a>x<!-- c --> y</a>", true).text, "x y");
    // In windows-1252 mode the white space after a comment is lost, while UTF-8 mode above keeps
    // it.
    EXPECT_EQ(root_of("<a>x<!-- c --> y</a>", false).text, "xy");
    // The skipped markup leaves nothing behind, so the spaces on both sides of <!x> come together.
    EXPECT_EQ(root_of("<a>x<?pi?> <!x> y</a>", true).text, "x  y");
}

TEST(quelvara4_data_xml, MiscAtTopLevel)
{
    // The opening and closing marks may share characters: <?> is a whole declaration and <!--> a
    // whole comment. Otherwise the comment would run to the end of the document and <a/> would not
    // be found.
    EXPECT_EQ(parse_ok("<?> <!--> <a/>", true).size(), 1u);
    // A document with no element is an empty list, not an error.
    EXPECT_TRUE(parse_ok("<?xml version=\"1.0\"?>\n  \r\n", true).empty());
    EXPECT_TRUE(parse_ok("", false).empty());
    // More than one element may stand at the top level, which is why the parser returns a list.
    auto two = parse_ok("<a/><b/>", false);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].name, "b");
}

TEST(quelvara4_data_xml, ChildLookups)
{
    auto r = root_of("<r><i n='1'/><j/><i n='2'/></r>", false);
    // child gives the first match or a null pointer; children_named gives every match in document
    // order and passes over <j/>.
    ASSERT_NE(r.child("i"), nullptr);
    EXPECT_EQ(r.child("i")->attr("n"), "1");
    EXPECT_EQ(r.child("k"), nullptr);
    auto all = r.children_named("i");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->attr("n"), "2");
}

TEST(quelvara4_data_xml, Windows1252Mode)
{
    // Names, attributes and text are all converted to UTF-8. Byte 80 is the euro sign and 93 and
    // 94 are curly quotes, while 9D and 81 have no character in windows-1252 and become the code
    // points U+009D and U+0081.
    auto a = root_of("<\xE9 \x80=\"\x9D\x81\">\x93x\x94</\xE9>", false);
    EXPECT_EQ(a.name, "\xC3\xA9");
    ASSERT_EQ(a.attributes.size(), 1u);
    EXPECT_EQ(a.attributes[0].first, "\xE2\x82\xAC");
    EXPECT_EQ(a.attributes[0].second, "\xC2\x9D\xC2\x81");
    EXPECT_EQ(a.text, "\xE2\x80\x9Cx\xE2\x80\x9D");
}

TEST(quelvara4_data_xml, InvalidUtf8BecomesReplacementCharacter)
{
    // FF never occurs in UTF-8. It becomes U+FFFD and parsing goes on.
    EXPECT_EQ(root_of("<a>x\xFFy</a>", true).text, "x\xEF\xBF\xBDy");
}

TEST(quelvara4_data_xml, ByteOrderMark)
{
    auto ok = bytes_of("\xEF\xBB\xBF<a/>");
    auto r = parse_utf8(ok);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].name, "a");
    auto bad = bytes_of("\xEF\xBB\xBF<a>");
    auto e = parse_utf8(bad);
    ASSERT_FALSE(e);
    // The three bytes of the mark are not counted: <a> without a mark also reports its missing tag
    // at 3. Anyone mapping a position back to the file has to add them.
    EXPECT_EQ(e.error().position, 3u);
    EXPECT_EQ(to_string(e.error()), "XML error at byte 3: missing closing tag");
}

// Each level adds three bytes in front and four behind, so the opening tag of level n starts at 3
// * (n - 1).
std::string nested(std::size_t depth)
{
    std::string s;
    for (std::size_t i = 0; i < depth; ++i)
        s += "<e>";
    for (std::size_t i = 0; i < depth; ++i)
        s += "</e>";
    return s;
}

TEST(quelvara4_data_xml, DepthLimit)
{
    EXPECT_EQ(parse_ok(nested(256), true).size(), 1u);
    auto deep = bytes_of(nested(257));
    auto e = parse_in(deep, true);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().error, Error::NestedTooDeep);
    // 256 levels are accepted, and the error points at the start of the 257th opening tag, byte
    // 768.
    EXPECT_EQ(e.error().position, 256u * 3u);
    // A hostile document nesting far past the limit: refused at once, no
    // deep recursion.
    auto hostile = bytes_of(std::string(1000000, '<'));
    std::string opens;
    for (int i = 0; i < 200'000; ++i)
        opens += "<x>";
    // None of these tags is closed, so the depth error must come before the parser could notice a
    // missing closing tag.
    auto huge = bytes_of(opens);
    for (bool utf8 : { true, false }) {
        auto h = parse_in(huge, utf8);
        ASSERT_FALSE(h);
        EXPECT_EQ(h.error().error, Error::NestedTooDeep);
        auto lt = parse_in(hostile, utf8);
        // Only refusal is checked, because a second < where a name should be is wrong before depth
        // matters.
        EXPECT_FALSE(lt);
    }
}

TEST(quelvara4_data_xml, ErrorsAndPositions)
{
    struct Case {
        char const* doc;
        Error error;
        std::size_t position;
    };
    // Most errors point at the byte where parsing stopped, which is the length of the document
    // when it was cut short: "<a" gives 2. Unterminated comments, declarations and markup point at
    // their start instead, and CDATA just after its nine-byte opening, 3 + 9 = 12. A slash without
    // > points at the slash.
    Case const cases[] = {
        { "x", Error::ElementExpected, 0 },
        { "  </a>", Error::ElementExpected, 2 },
        { "<a></b>", Error::ClosingTagOfAnotherElement, 6 },
        { "<a>", Error::MissingClosingTag, 3 },
        { "<a", Error::UnterminatedTag, 2 },
        { "<a x='1' ", Error::UnterminatedTag, 9 },
        { "< a/>", Error::NameExpected, 1 },
        { "<a =1/>", Error::NameExpected, 3 },
        { "<a></>", Error::NameExpected, 5 },
        { "<a/ >", Error::GtExpectedAfterSlash, 2 },
        { "<a x/>", Error::EqualsExpected, 4 },
        { "<a x", Error::EqualsExpected, 4 },
        { "<a x=", Error::ValueExpected, 5 },
        { "<a x=/>", Error::ValueExpected, 5 },
        { "<a x=\"1/>", Error::UnterminatedValue, 9 },
        { "<a x=a\"b/>", Error::QuoteInUnquotedValue, 6 },
        { "<a></a", Error::GtExpected, 6 },
        { "<a></a x>", Error::GtExpected, 7 },
        { "  <!-- x", Error::UnterminatedComment, 2 },
        { "<?xml ", Error::UnterminatedDeclaration, 0 },
        { "<!DOCTYPE", Error::UnterminatedMarkup, 0 },
        { "<a><!-- x</a>", Error::UnterminatedComment, 3 },
        { "<a><![CDATA[x</a>", Error::UnterminatedCdata, 12 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.doc);
        auto b = bytes_of(c.doc);
        auto r = parse_in(b, true);
        ASSERT_FALSE(r);
        // Comparing the messages makes a failure print readable text instead of an enum value.
        EXPECT_EQ(message(r.error().error), message(c.error));
        EXPECT_EQ(r.error().position, c.position);
    }
    // In windows-1252 mode an unterminated CDATA section is unterminated markup.
    auto b = bytes_of("<a><![CDATA[x");
    auto r = parse_in(b, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error, Error::UnterminatedMarkup);
}

TEST(quelvara4_data_xml, Cp1252Conversion)
{
    EXPECT_EQ(to_cp1252("\xC3\xA9\xE2\x82\xAC"), (Bytes { 0xE9, 0x80 }));
    // U+0101 has no windows-1252 byte, so it is written as a decimal reference.
    EXPECT_EQ(to_cp1252("\xC4\x81"), bytes_of("&#257;"));
    // Byte 80 already means the euro sign, so U+0080 needs a reference. U+0081 below keeps its
    // byte, because windows-1252 assigns that byte nothing.
    EXPECT_EQ(to_cp1252("\xC2\x80"), bytes_of("&#128;"));
    EXPECT_EQ(to_cp1252("\xC2\x81"), (Bytes { 0x81 }));
    EXPECT_EQ(cp1252(Bytes { 0x80 }), "\xE2\x82\xAC");
    // Every byte goes there and back.
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    // This holds only because cp1252 gives each of the 256 bytes a code point of its own,
    // including the unassigned ones.
    EXPECT_EQ(to_cp1252(cp1252(all)), all);
}

// ---------------------------------------------------------------------------
// xmllint as second opinion.

// Canonical XML of our tree, for documents without mixed content and
// without namespaces.
void canonical(Element const& e, std::string& out)
{
    // Canonical XML escapes differently by place: quotes, tabs and line feeds only in attributes,
    // > only in text, and a carriage return in both.
    auto escape = [](std::string_view s, bool attribute) {
        std::string o;
        for (char c : s) {
            switch (c) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += attribute ? ">" : "&gt;"; break;
            case '"': o += attribute ? "&quot;" : "\""; break;
            case '\t': o += attribute ? "&#x9;" : "\t"; break;
            case '\n': o += attribute ? "&#xA;" : "\n"; break;
            case '\r': o += "&#xD;"; break;
            default: o += c;
            }
        }
        return o;
    };
    out += "<" + e.name;
    // Sorted in a copy, since the element is const and its own list keeps document order.
    // Canonical XML wants attributes by name.
    auto attributes = e.attributes;
    std::sort(attributes.begin(), attributes.end());
    for (auto const& [k, v] : attributes)
        out += " " + k + "=\"" + escape(v, true) + "\"";
    out += ">";
    // All text goes before the children, and the parser has already trimmed it. A new document for
    // the oracle must therefore have no white space at the edges of its text, or the outputs
    // differ.
    out += escape(e.text, false);
    for (auto const& c : e.children)
        canonical(c, out);
    // Empty elements get a closing tag too, as canonical XML has no short form: <e1/> becomes
    // <e1></e1>.
    out += "</" + e.name + ">";
}

// The index keeps the file names within one directory apart.
std::string write_doc(quelvara_testing::TempDir const& dir, std::string const& doc, int index)
{
    auto path = dir / fmt::format("doc{}.xml", index);
    quelvara_testing::write_file(path, std::string_view(doc));
    return path.string();
}

TEST(quelvara4_data_xml_oracle, TreesMatchCanonicalXml)
{
    QUELVARA_REQUIRE_TOOL("xmllint");
    quelvara_testing::TempDir dir;
    std::string const docs[] = {
        R"(<root a="1" b='two'><child>text</child><child x="&lt;&amp;&gt;&quot;&apos;">v</child></root>)",
        "<r><![CDATA[<&amp;>]]></r>",
        "<r>&#65;&#x42;&#x1F600;&#233;</r>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a><b><c>deep</c></b></a></r>",
        "<r a=\"&#9;&#10;&#13;x\"/>",
        "<r \xC3\xA9=\"\xC3\xBC\">\xE6\x97\xA5\xE6\x9C\xAC</r>",
        "<r>a\r\nb</r>",
        "<r>a&#13;b</r>",
        "\xEF\xBB\xBF<doc><e1/><e2 k=\"v\"></e2><e3>t</e3></doc>",
        "<doc z='1' a='2' m=\"'\"><x.y_z-1 q=\"a'b\">x &gt; y</x.y_z-1></doc>",
        "<!DOCTYPE doc><doc>&#8364;&#160;x</doc>",
        nested(100),
    };
    int index = 0;
    for (auto const& doc : docs) {
        SCOPED_TRACE(doc);
        auto path = write_doc(dir, doc, index++);
        // Errors are joined to the output so that the assertion below can show them.
        auto expected = quelvara_testing::run("xmllint --c14n " + quelvara_testing::shell_quote(path) + " 2>&1");
        ASSERT_EQ(expected.exit_code, 0) << expected.out;
        auto b = bytes_of(doc);
        auto ours = parse_utf8(b);
        ASSERT_TRUE(ours) << to_string(ours.error());
        ASSERT_EQ(ours->size(), 1u);
        std::string canon;
        canonical((*ours)[0], canon);
        // The comparison is byte for byte, so any difference in escaping, attribute order or line
        // ends fails.
        EXPECT_EQ(canon, expected.out);
    }
}

TEST(quelvara4_data_xml_oracle, AcceptanceAgreesWithXmllint)
{
    QUELVARA_REQUIRE_TOOL("xmllint");
    quelvara_testing::TempDir dir;
    struct Case {
        std::string doc;
        // What xmllint is expected to answer. That is why nested(300) is false although all its
        // tags match.
        bool well_formed;
    };
    std::vector<Case> const cases = {
        { "<a/>", true },
        { "<?xml version='1.0'?>\n<a>\n  <b c='d'/>\n  <!-- note -->\n  <e>f</e>\n</a>\n", true },
        { "<a><?pi x?>t<![CDATA[]]></a>", true },
        { "<a x='\"'>&#x20AC;</a  >", true },
        { nested(100), true },
        { "<a>", false },
        { "<a></b>", false },
        { "<a", false },
        { "<a b></a>", false },
        { "<a b=\"x></a>", false },
        { "<a><!-- x </a>", false },
        { "<a/><?pi", false },
        { "<a><![CDATA[x</a>", false },
        { "</a>", false },
        { "text", false },
        { "<a/ >", false },
        { "<a></a", false },
        { "<a x=\"1\"y=\"2\"/>", false }, // we read this; libxml2 wants white space: kept out of agreement below
        { nested(300), false },
    };
    int index = 0;
    for (auto const& c : cases) {
        // Cut to 60 characters because the nested documents are long; 300 levels take 2100 bytes.
        SCOPED_TRACE(c.doc.substr(0, 60));
        auto path = write_doc(dir, c.doc, index++);
        // Only the exit code counts here, so all output is thrown away.
        bool xmllint_ok = quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote(path) + " >/dev/null 2>&1").exit_code == 0;
        auto b = bytes_of(c.doc);
        bool ours_ok = parse_utf8(b).has_value();
        EXPECT_EQ(xmllint_ok, c.well_formed);
        // Found by its exact text, so the case in the list and this string must be changed
        // together.
        if (c.doc == "<a x=\"1\"y=\"2\"/>") {
            // A known leniency of ours: no white space needed between attributes.
            EXPECT_TRUE(ours_ok);
            // Skips the agreement check, which this document would fail.
            continue;
        }
        EXPECT_EQ(ours_ok, xmllint_ok);
    }
}

// A document cut part way is told from one whose bytes are wrong: the
// error, and whether it is the end met too early.
struct EndCase {
    // Becomes part of the test's name, so it must be unique and use only characters GoogleTest
    // allows there.
    char const* name;
    char const* doc;
    Error error;
    // True when the input simply stopped, false when a byte that is present is wrong.
    bool early;
};

class quelvara4_data_xml_end : public testing::TestWithParam<EndCase> { };

TEST_P(quelvara4_data_xml_end, ACutDocumentEndsEarlyAndAWrongOneDoesNot)
{
    auto const& c = GetParam();
    auto const b = bytes_of(c.doc);
    auto const r = parse(b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error, c.error) << to_string(r.error());
    // The kind of error alone does not decide: EqualsExpected is early for "<dialog name", where
    // the input runs out, but not for "<a b c/>". Position alone would not do either, since an
    // unterminated comment is reported at its start.
    EXPECT_EQ(ended_early(r.error(), b.size()), c.early) << to_string(r.error());
}

// Each kind of cut is paired with errors that more input could not repair. The function at the end
// names each test after its case instead of a number.
INSTANTIATE_TEST_SUITE_P(quelvara4_data_xml, quelvara4_data_xml_end,
    testing::Values(EndCase { "InAValue", "<dialog name=\"Hall01\" text=\"The ch", Error::UnterminatedValue, true },
        EndCase { "InATag", "<dialog name=\"Hall01\" ", Error::UnterminatedTag, true },
        EndCase { "BeforeAValue", "<dialog name=", Error::ValueExpected, true },
        EndCase { "BeforeAnEquals", "<dialog name", Error::EqualsExpected, true },
        EndCase { "AfterASlash", "<dialog name=\"a\"/", Error::GtExpectedAfterSlash, true },
        EndCase { "InAContent", "<a><b/>", Error::MissingClosingTag, true },
        EndCase { "InAComment", "<a/><!-- a note", Error::UnterminatedComment, true },
        EndCase { "InADeclaration", "<?xml version=", Error::UnterminatedDeclaration, true },
        EndCase { "NotXml", "just words", Error::ElementExpected, false },
        EndCase { "WrongClosingTag", "<a></b>", Error::ClosingTagOfAnotherElement, false },
        EndCase { "QuoteInAValue", "<a b=c\"d/>", Error::QuoteInUnquotedValue, false },
        EndCase { "NoEquals", "<a b c/>", Error::EqualsExpected, false }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace

} // namespace xml_test
