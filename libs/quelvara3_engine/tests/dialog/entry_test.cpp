// The line being played (`Game::dialog_entry`) and the staged cameras'
// angle handed to the script when the game turned the view for it, on the
// generated dialog world (tools/g3world's g3dlgplay).
#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"

#include "quelvara2_engine/script/precision.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace quelvara3_engine;
using core::Game;
using core::test_world::World;

constexpr double kFrame = 1.0 / 60.0;

bool logged(Game const& g, std::string_view text)
{
    return std::ranges::any_of(g.events(), [&](core::Logged const& l) { return l.text == text; });
}

TEST(Q3DialogEntry, TheCurrentLinesEntryWhileADialogueRuns)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant dialog");
    auto g = w.game();
    g.step(0.0);
    EXPECT_FALSE(g.dialog_entry()) << "no dialogue runs";

    g.start_dialog(3, false);
    ASSERT_TRUE(g.dialog_play().running);
    ASSERT_NE(g.dialogs(), nullptr);
    auto const* first = g.dialogs()->entry(3, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g.dialog_entry(), *first);

    // A click moves to the next line, and the entry with it.
    g.left_click(0.5);
    for (int i = 1; i <= 8 && g.dialog_play().running && g.dialog_play().running->line == 1; ++i)
        g.step(i * kFrame);
    ASSERT_TRUE(g.dialog_play().running);
    auto const line = g.dialog_play().running->line;
    ASSERT_GT(line, 1);
    if (auto const* next = g.dialogs()->entry(3, line)) {
        EXPECT_EQ(g.dialog_entry(), *next);
    } else {
        EXPECT_FALSE(g.dialog_entry());
    }

    g.close_dialog();
    EXPECT_FALSE(g.dialog_entry()) << "closed";
}

TEST(Q3DialogEntry, NoneForADialogueTheTablesLack)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant dialog");
    auto g = w.game();
    g.step(0.0);
    g.start_dialog(9999, false);
    ASSERT_TRUE(g.dialog_play().running);
    EXPECT_FALSE(g.dialog_entry());
    EXPECT_TRUE(logged(g, "CDialogue::Open() : le dialogue 9999 n'existe pas"));
}

// The script's dialogue command has the script lent out, so the game turns
// the view toward "dame" itself; the script gets the angle at its next call,
// where its own (AngleWarpXNow=90) would have left it.
class Q3DialogHandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
        g.step(0.0);
        g.set_staged_cameras({ .dame_angle = 90.7f, .dame_focal = 60.0f, .mons_angle = 10.0f, .mons_focal = 20.0f });
        ASSERT_NE(g.script(), nullptr);
        before = g.script()->view_limits[0];
        g.run_command("(DIAL=7)");
        ASSERT_TRUE(g.dialog_play().running);
    }
    float expected() const { return quelvara2_engine::script::q3::deg_to_rad_q3(g.camera().fpu, 90); }

    World w { "--variant dialog" };
    Game g = w.game();
    float before = 0.0f;
};

TEST_F(Q3DialogHandOver, TheNextFrameHandsTheAngleOver)
{
    EXPECT_NE(before, expected());
    EXPECT_EQ(g.script()->view_limits[0], before) << "not before the script's next call";
    g.step(kFrame);
    EXPECT_EQ(g.script()->view_limits[0], expected());
}

TEST_F(Q3DialogHandOver, TheNextScriptCallGetsItFirst)
{
    // Closing the dialogue lends the script to end its interrupt.
    g.close_dialog();
    EXPECT_EQ(g.script()->view_limits[0], expected());
    // Handed over once: the script's own turn afterwards is not undone.
    g.run_command("(AngleWarpXNow=10)");
    g.step(kFrame);
    EXPECT_EQ(g.script()->view_limits[0], quelvara2_engine::script::q3::deg_to_rad_q3(g.script()->precision, 10));
}

} // namespace
