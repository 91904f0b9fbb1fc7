// Scene descriptions: versions and the marker flip, the order attributes
// are read in, and the number forms.
#include "quelvara4_data/scene.h"

#include "quelvara_test_support/g4_world.h"

namespace scene_test {

namespace {

using quelvara4_data::scene::Scene;

// Views the characters as bytes without copying them.
std::expected<Scene, quelvara4_data::scene::SceneError> parse(std::string_view text)
{
    return Scene::parse(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
}

// Turns success into the word "parsed", so an input that unexpectedly parses shows up as a plain
// string mismatch.
std::string error_of(std::string_view text)
{
    auto s = parse(text);
    return s ? std::string("parsed") : quelvara4_data::scene::message(s.error());
}

TEST(Q4Scene, EmptyFiles)
{
    // Neither text has a root element: a file with nothing in it is a valid empty scene, not an
    // error.
    for (std::string_view text : { "", "<?xml version=\"1.0\"?>\n<!-- nothing -->" }) {
        auto s = parse(text);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->objects.empty() && s->animations.empty() && s->exits.empty() && s->other_elements.empty());
        EXPECT_EQ(s->version, std::nullopt);
    }
}

TEST(Q4Scene, YFlipsByFormatVersion)
{
    struct Case {
        std::string_view text;
        float y;
    };
    // Versions 2.0 and 1.1 keep y, while 1.0 or no version negates it. In the fourth case the
    // version comes after the object and no longer affects it.
    Case const cases[] = {
        { "<FileFormatVersion major=\"2\" minor=\"0\"/><object name=\"o\"><marker x=\"1\" y=\"2\" z=\"3\"/></object>", 2 },
        { "<FileFormatVersion major=\"1\" minor=\"0\"/><object name=\"o\"><marker x=\"1\" y=\"2\" z=\"3\"/></object>", -2 },
        { "<object name=\"o\"><marker x=\"1\" y=\"2\" z=\"3\"/></object>", -2 },
        { "<object name=\"o\"><marker x=\"1\" y=\"2\" z=\"3\"/></object><FileFormatVersion major=\"2\" minor=\"0\"/>", -2 },
        { "<FileFormatVersion major=\"1\" minor=\"1\"/><object name=\"o\"><marker x=\"1\" y=\"2\" z=\"3\"/></object>", 2 },
    };
    for (Case const& c : cases) {
        auto s = parse(c.text);
        ASSERT_TRUE(s) << c.text;
        ASSERT_EQ(s->objects.size(), 1u);
        // Only y changes sign; x and z must come through untouched.
        EXPECT_EQ(s->objects[0].markers.at(0), (quelvara4_data::scene::Point { 1, c.y, 3 })) << c.text;
    }
    // The version takes effect from its place in the file onwards: object a comes before it and is
    // flipped, b comes after it and is not. The scene still reports 2.0 as its version.
    auto after = parse("<object name=\"a\"><marker x=\"0\" y=\"1\" z=\"0\"/></object><FileFormatVersion major=\"2\" minor=\"0\"/>"
                       "<object name=\"b\"><marker x=\"0\" y=\"1\" z=\"0\"/></object>");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->objects[0].markers[0][1], -1.0f);
    EXPECT_EQ(after->objects[1].markers[0][1], 1.0f);
    EXPECT_EQ(after->version, (std::pair<std::uint32_t, std::uint32_t> { 2, 0 }));
}

TEST(Q4Scene, AttributeErrors)
{
    struct Case {
        std::string_view text;
        char const* error;
    };
    // Where several things are wrong, the expected text fixes the reading order. An empty marker
    // reports y first. An object's name is read before its markers, so the nameless object is
    // reported and not its empty marker. An exit works the other way round: its blocks come before
    // its own attributes, so the bad face wins over the missing linkedWarp. For nbWarpBlock, a
    // sign of minus, a fraction and 4294967296, one more than 32 bits can hold, are all refused.
    // The unclosed object fails at byte 17, the length of the text.
    Case const cases[] = {
        { "<object name=\"o\"><marker x=\"1\" z=\"3\"/></object>", "marker: attribute y missing or wrong" },
        { "<object name=\"o\"><marker/></object>", "marker: attribute y missing or wrong" },
        { "<object><marker/></object>", "object: attribute name missing or wrong" },
        { "<exit linkedWarp=\"a\" nbWarpBlock=\"1\"><camera angleX=\"1\"/></exit>", "camera: attribute angleY missing or wrong" },
        { "<exit nbWarpBlock=\"1\"><block face=\"x\"/></exit>", "block: attribute face missing or wrong" },
        { "<exit nbWarpBlock=\"1\"/>", "exit: attribute linkedWarp missing or wrong" },
        { "<exit linkedWarp=\"a\" nbWarpBlock=\"-1\"/>", "exit: attribute nbWarpBlock missing or wrong" },
        { "<exit linkedWarp=\"a\" nbWarpBlock=\"7.0\"/>", "exit: attribute nbWarpBlock missing or wrong" },
        { "<exit linkedWarp=\"a\" nbWarpBlock=\"4294967296\"/>", "exit: attribute nbWarpBlock missing or wrong" },
        { "<animation name=\"a\" fps=\"fast\"/>", "animation: attribute fps missing or wrong" },
        { "<FileFormatVersion minor=\"0\"/>", "FileFormatVersion: attribute major missing or wrong" },
        { "<object name=\"o\">", "XML error at byte 17: missing closing tag" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(Q4Scene, NumberForms)
{
    // Numbers may have spaces around them and a leading plus; fps also takes an exponent and a
    // signed Infinity. A block count of 0 is accepted too.
    auto s = parse("<exit linkedWarp=\" a \" nbWarpBlock=\" +7 \"/><animation name=\"a\" fps=\"12.5\"/><animation name=\"b\" fps=\"1e1\"/>"
                   "<animation name=\"c\" fps=\" -Infinity \"/><exit linkedWarp=\"b\" nbWarpBlock=\"0\"/>");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->exits[0].nb_warp_block, 7u);
    // Text is kept as written: the spaces that are dropped around a number stay in a name.
    EXPECT_EQ(s->exits[0].linked_warp, " a ");
    // An exit without a camera element is valid and leaves the field empty.
    EXPECT_EQ(s->exits[0].camera, std::nullopt);
    EXPECT_EQ(s->animations[0].fps, 12.5f);
    EXPECT_EQ(s->animations[1].fps, 10.0f);
    EXPECT_EQ(s->animations[2].fps, -std::numeric_limits<float>::infinity());
}

// Names are compared with case. Object and EXIT are not the known elements, so they are listed in
// file order and their attributes are not checked: EXIT has no linkedWarp and still parses.
TEST(Q4Scene, OtherElementsByExactName)
{
    auto s = parse("<Object name=\"o\"/><EXIT/><light/>");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->other_elements, (std::vector<std::string> { "Object", "EXIT", "light" }));
}

TEST(Q4Scene, GeneratedScene)
{
    // Supplies `world`, which the reads below use, or skips the test.
    G4_WORLD_OR_SKIP();
    auto bytes = world.read("3D/Harbour/Quay.xml");
    auto s = Scene::parse(bytes);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->objects.size(), 1u);
    // The file's marker goes through the same flip, so y is expected negative.
    EXPECT_EQ(s->objects[0].markers[0], (quelvara4_data::scene::Point { 1.5f, -2, 3 }));
    ASSERT_EQ(s->exits.size(), 1u);
    EXPECT_EQ(s->exits[0].linked_warp, "3D\\Harbour\\Pier.wp");
    EXPECT_EQ(s->exits[0].nb_warp_block, 2u);
    EXPECT_EQ(s->exits[0].camera, (std::pair<float, float> { 10, -5 }));
    EXPECT_EQ(s->exits[0].blocks.size(), 2u);
    EXPECT_EQ(s->other_elements, (std::vector<std::string> { "light" }));
    // xmllint, given the file inside one root, reads the same values.
    if (!quelvara_testing::have_tool("xmllint"))
        return;
    std::string text(bytes.begin(), bytes.end());
    // XML allows one root and a declaration only at the very start, so the text up to and
    // including the first "?>" is dropped before the rest is wrapped.
    text = "<root>" + text.substr(text.find("?>") + 2) + "</root>";
    quelvara_testing::TempDir tmp;
    auto path = tmp / "wrapped.xml";
    quelvara_testing::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    auto got = quelvara_testing::run("xmllint --xpath 'string(//exit/@nbWarpBlock)' " + quelvara_testing::shell_quote(path.string()));
    // Drops the trailing newlines. If there is nothing else, npos + 1 wraps to 0 and the result is
    // empty. The tool returns the raw attribute " +2 ", which the reader above turned into 2.
    EXPECT_EQ(got.out.substr(0, got.out.find_last_not_of('\n') + 1), " +2 ");
    got = quelvara_testing::run("xmllint --xpath 'string(//animation/@fps)' " + quelvara_testing::shell_quote(path.string()));
    EXPECT_EQ(std::stof(got.out), s->animations.at(0).fps);
}

} // namespace

} // namespace scene_test
