// Dialogue texts and labelled files: element names, attribute order, the
// first line of a name, and windows-1252.
#include "quelvara4_data/texts.h"

#include "quelvara_test_support/g4_world.h"

namespace texts_test {

namespace {

using quelvara4_data::texts::DialogTable;

// The span points into the caller's characters and copies nothing, so the text must outlive it;
// the string literals used here do. Bytes above 0x7F pass through unchanged.
std::span<const std::uint8_t> bytes_of(std::string_view text) { return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }; }

TEST(Q4Texts, TablesAndLookups)
{
    auto empty = DialogTable::parse(bytes_of("<?xml version=\"1.0\"?>"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->get("x"), nullptr);
    // Two lines share the name a: get gives the first, yet lines() keeps all three. Names differ
    // by case, so A finds the third.
    auto two = DialogTable::parse(bytes_of("<dialog name=\"a\" avatar=\"p\" text=\"first\"/><dialog name=\"a\" avatar=\"q\" text=\"second\"/>"
                                           "<dialog name=\"A\" avatar=\"r\" text=\"third\"/>"));
    ASSERT_TRUE(two);
    ASSERT_NE(two->get("a"), nullptr);
    EXPECT_EQ(two->get("a")->text, "first");
    EXPECT_EQ(two->get("A")->text, "third");
    EXPECT_EQ(two->lines().size(), 3u);
}

TEST(Q4Texts, Errors)
{
    struct Case {
        std::string_view text;
        char const* error;
    };
    // The message names one missing attribute: the third case lacks both name and text and reports
    // the name. The last text is 37 bytes long, so its error stands at the very end of the input.
    Case const cases[] = {
        { "<Dialog name=\"a\" avatar=\"b\" text=\"c\"/>", "unexpected or incomplete element Dialog" },
        { "<dialog name=\"a\" text=\"c\"/>", "unexpected or incomplete element dialog (no avatar)" },
        { "<dialog avatar=\"b\"/>", "unexpected or incomplete element dialog (no name)" },
        { "<dialog name=\"a\" avatar=\"b\" text=\"c\">", "XML error at byte 37: missing closing tag" },
    };
    for (Case const& c : cases) {
        auto t = DialogTable::parse(bytes_of(c.text));
        ASSERT_FALSE(t) << c.text;
        EXPECT_EQ(t.error().message(), c.error);
    }
    // The caller passes the element name, and the message repeats it.
    auto labelled = quelvara4_data::texts::parse_labelled(bytes_of("<object id=\"1\" name=\"Key\"/>"), "object");
    ASSERT_FALSE(labelled);
    EXPECT_EQ(labelled.error().message(), "unexpected or incomplete element object (no description)");
}

TEST(Q4Texts, LabelledAndPaths)
{
    // Spaces around an attribute's value belong to it and must survive parsing.
    auto l = quelvara4_data::texts::parse_labelled(bytes_of("<obj id=\"k\" name=\"Key\" description=\"  rusty \"/>"), "obj");
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 1u);
    EXPECT_EQ(l->at(0), (quelvara4_data::texts::Labelled { "k", "Key", "  rusty " }));
    EXPECT_EQ(quelvara4_data::texts::texts_path("de"), "Texts/de.xml");
    EXPECT_EQ(quelvara4_data::texts::objects_path("Set1"), "Inventory/Objects/Set1/Objects.xml");
}

TEST(Q4Texts, Windows1252)
{
    // The escape \x92 ends before the s, which is no hex digit. In windows-1252, 0x92 is the right
    // single quote and 0x80 the euro sign.
    auto t = DialogTable::parse(bytes_of("<dialog name=\"a\" avatar=\"b\" text=\"it\x92s \x80\"/>"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->get("a")->text, "it\u2019s \u20ac");
}

TEST(Q4Texts, GeneratedTexts)
{
    G4_WORLD_OR_SKIP();
    auto bytes = world.read("Texts/en.xml");
    auto t = DialogTable::parse(bytes);
    ASSERT_TRUE(t);
    ASSERT_NE(t->get("Quay02"), nullptr);
    EXPECT_EQ(t->get("Quay02")->avatar, "Mira");
    EXPECT_EQ(t->get("Quay02")->text, "Don\u2019t wait for the boat.");
    // Without the tool the test ends as passed, on the checks above.
    if (!quelvara_testing::have_tool("xmllint"))
        return;
    // xmllint reads the same text (it honours the declared code page).
    std::string text(bytes.begin(), bytes.end());
    // The wrapper goes after the XML declaration, which must stay at the very start. It is needed
    // because XML allows a single top-level element, while these files hold their dialog elements
    // side by side.
    std::size_t body = text.find("?>") + 2;
    text = text.substr(0, body) + "<root>" + text.substr(body) + "</root>";
    quelvara_testing::TempDir tmp;
    quelvara_testing::write_file(tmp / "wrapped.xml", text);
    auto got = quelvara_testing::run("xmllint --xpath 'string(//dialog[@name=\"Quay02\"]/@text)' "
        + quelvara_testing::shell_quote((tmp / "wrapped.xml").string()));
    // Trailing newlines are cut from the tool's output. If nothing else was printed,
    // find_last_not_of gives npos, npos + 1 wraps to 0, and the result is an empty string.
    EXPECT_EQ(got.out.substr(0, got.out.find_last_not_of('\n') + 1), t->get("Quay02")->text);
}

} // namespace

} // namespace texts_test
