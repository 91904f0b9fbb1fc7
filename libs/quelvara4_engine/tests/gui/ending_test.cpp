// The closing planks: the order in which their animations start, what a
// missing file or node leaves, the closing sound and their drawing.
#include "quelvara4_engine/gui/ending.h"

#include "quelvara4_data/files.h"
#include "quelvara_data/files.h"

#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace gui_ending_test {

namespace {

namespace ending = quelvara4_engine::ending;

// Closes the planks over a small script held in memory, and in the last test over the generated
// folder, then reads back what the closing set up. Each test puts a script in a Folder, calls
// Planks::close with a start time in milliseconds and checks the list of running animations, the
// node tree, the root and the sound. Later frames exist only where a test ticks the tree itself.
// In Folder, files is built from mem, so mem has to be declared first.
struct Folder {
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    quelvara4_data::files::Q4Files files { mem };

    void add(std::string_view path, std::string_view text) { mem->insert(path, { text.begin(), text.end() }); }
};

// Bas stands before Haut here, so the Haut-first order the tests expect cannot come from the order
// of the script. The raw string leaves \233 to Lua, which reads it as the decimal byte 233, é in
// Latin-1; the sound is expected back as UTF-8.
constexpr std::string_view kPlanks = R"(
portraitCloseSound = "Sounds/Close\233.wav"
TeLayout({ name = "rotationAnim", size = {1, 1}, sizeType = Percent,
  TeLayout({ name = "plancheHaut", size = {1, 0.5}, sizeType = Percent }),
  TeLayout({ name = "plancheBas", size = {1, 0.5}, sizeType = Percent }),
})
TeLayoutPositionLinearAnimation({ name = "portraitClosePlancheBas", curve = {0, 1}, duration = 500,
  startValue = {0.5, 1.5}, endValue = {0.5, 0.75} })
TeLayoutPositionLinearAnimation({ name = "portraitClosePlancheHaut", curve = {0, 1}, duration = 500,
  startValue = {0.5, -0.5}, endValue = {0.5, 0.25} })
)";

TEST(Q4Planks, CloseStartsHautThenBasWithTheirTargetsSet)
{
    Folder folder;
    folder.add("GUI/RotationAnim.lua", kPlanks);
    auto planks = ending::Planks::close(folder.files, 1000);
    auto const& tree = planks.tree();
    auto haut = *tree.find("portraitClosePlancheHaut");
    auto bas = *tree.find("portraitClosePlancheBas");
    EXPECT_EQ(planks.running(), (std::vector<std::size_t> { haut, bas }));
    EXPECT_EQ(tree.node(haut).target, tree.find("plancheHaut"));
    EXPECT_EQ(tree.node(bas).target, tree.find("plancheBas"));
    // The start values are applied before the first frame.
    EXPECT_EQ(tree.node(*tree.find("plancheHaut")).position[1], -0.5f);
    EXPECT_EQ(tree.node(*tree.find("plancheBas")).position[1], 1.5f);
    EXPECT_EQ(planks.root(), tree.find("rotationAnim"));
    EXPECT_EQ(planks.close_sound(), "Sounds/Close\u00e9.wav");
    EXPECT_FALSE(planks.shut());

    // Closed at 1000 with a duration of 500, the planks are shut exactly at 1500. The reference
    // tree sees the tick because it refers to the planks' own tree.
    planks.tree().tick(1500);
    EXPECT_TRUE(planks.shut());
    EXPECT_EQ(tree.node(*tree.find("plancheHaut")).position[1], 0.25f);
}

TEST(Q4Planks, AMissingFileOrNodeLeavesItsPlankStill)
{
    struct Case {
        char const* name;
        std::string script; // none: no file
        std::vector<char const*> running;
        bool root;
    };
    // Cuts a quoted name out of the script. The quotes go too, so the line reads name = unused, an
    // undefined Lua global and therefore nil, and the node loses its name. The text cut must occur
    // in kPlanks, or replace throws on npos.
    auto without = [](std::string_view cut) {
        std::string s(kPlanks);
        auto at = s.find(cut);
        s.replace(at, cut.size(), "unused");
        return s;
    };
    Case const cases[] = {
        { "no file", {}, {}, false },
        { "no Bas animation", without("\"portraitClosePlancheBas\""), { "portraitClosePlancheHaut" }, true },
        { "no Haut layout", without("\"plancheHaut\""), { "portraitClosePlancheBas" }, true },
        { "no root", without("\"rotationAnim\""), { "portraitClosePlancheHaut", "portraitClosePlancheBas" }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        if (!c.script.empty())
            folder.add("GUI/RotationAnim.lua", c.script);
        auto planks = ending::Planks::close(folder.files, 0);
        std::vector<std::size_t> expected;
        // Running animations are listed by node index, so the names are looked up in this case's
        // own tree. Without the root both still run: they need their target layouts, not
        // rotationAnim.
        for (auto name : c.running)
            expected.push_back(*planks.tree().find(name));
        EXPECT_EQ(planks.running(), expected);
        EXPECT_EQ(planks.root().has_value(), c.root);
        EXPECT_EQ(planks.close_sound().has_value(), !c.script.empty());
    }
}

TEST(Q4Planks, AnAnimationOfNoDurationIsAppliedOnceAndStaysListed)
{
    Folder folder;
    std::string script(kPlanks);
    // Replaces the first match only, which is the Bas animation; Haut keeps its 500 ms. Both texts
    // must stay in step with the length 14.
    script.replace(script.find("duration = 500"), 14, "duration = 0");
    folder.add("GUI/RotationAnim.lua", script);
    auto planks = ending::Planks::close(folder.files, 0);
    auto const& tree = planks.tree();
    auto bas = *tree.find("portraitClosePlancheBas");
    EXPECT_EQ(planks.running().back(), bas);
    EXPECT_FALSE(tree.node(bas).animation->running);
    // No tick was made: the end value 0.75 is already in place after close.
    EXPECT_EQ(tree.node(*tree.find("plancheBas")).position[1], 0.75f);
}

TEST(Q4Planks, TheCloseSoundMustBeText)
{
    Folder folder;
    // A table in place of the string gives no sound, just as a missing value would.
    folder.add("GUI/RotationAnim.lua", "portraitCloseSound = {}\n");
    EXPECT_FALSE(ending::Planks::close(folder.files, 0).close_sound());
}

TEST(Q4Planks, DrawnOverTheFrameFromTheGeneratedFolder)
{
    G4_WORLD_OR_SKIP();
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(world.folder));
    auto planks = ending::Planks::close(files, 0);
    EXPECT_EQ(planks.running().size(), 2u);
    EXPECT_EQ(planks.close_sound(), "Sounds/PortraitClose.wav");
    // At their start both planks cover the middle half of the frame.
    std::vector<std::uint32_t> pixels(64 * 48, 0);
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, 64, 48, cache);
    ASSERT_TRUE(canvas);
    planks.draw_on(files, *canvas);
    // The centre pixel lies under the planks, while row 2 is above the middle half, rows 12 to 35,
    // and stays untouched. Drawing two planks leaves a single entry in pictures.
    EXPECT_EQ(pixels[24 * 64 + 32], 0x78461Eu);
    EXPECT_EQ(pixels[2 * 64 + 32], 0u);
    EXPECT_EQ(planks.pictures().size(), 1u);
    EXPECT_TRUE(planks.pictures().begin()->second);
}

} // namespace

} // namespace gui_ending_test
