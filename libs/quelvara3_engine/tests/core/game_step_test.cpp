// The frame step of game 3 on a folder written by tools/g3world: a scripted
// turn's hold on the camera steps and on the view frame, the work every mode
// does, the flip rule of the frame's texts, and the skip key without a film.
#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace core_game_step_test {

namespace {

using namespace quelvara3_engine::core;

Game game_of(g3_world::Generated const& w)
{
    auto g = Game::with_fixes(w.files(), kAllFixes);
    EXPECT_TRUE(g) << (g ? "" : g.error().message());
    return std::move(*g);
}

// Steps of 1/64 s add 25/64 to the camera accumulator, so that at most one
// camera step runs in each; the times are exact in binary.
constexpr double kSmallStep = 1.0 / 64.0;
constexpr float kTurnYaw = 0.5f;

// Steps the game by small steps from `t` until `camera_steps` camera steps
// ran or the turn ended; the time reached and the camera steps run.
std::pair<double, int> run_camera_steps(Game& g, double t, int camera_steps)
{
    int done = 0;
    while (done < camera_steps && g.recalage_running()) {
        float const before = g.camera_accumulator();
        t += kSmallStep;
        g.step(t);
        if (g.camera_accumulator() < before)
            ++done;
    }
    return { t, done };
}

TEST(GameStep, TurnEndingOnTheFirstDueCameraStepKeepsTheRestForTheNextFrame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");

    // How many camera steps the turn takes.
    auto reference = game_of(w);
    ASSERT_TRUE(reference.new_game());
    reference.step(1.0);
    ASSERT_TRUE(reference.init_recalage(kTurnYaw, 0.0f));
    int const steps = run_camera_steps(reference, 1.0, 1000).second;
    ASSERT_FALSE(reference.recalage_running());
    ASSERT_GT(steps, 1);
    ASSERT_LT(steps, 1000);

    // All but the last, then a long gap: twelve and a half steps are due,
    // the turn ends on the first and the loop stops there.
    auto g = game_of(w);
    ASSERT_TRUE(g.new_game());
    g.step(1.0);
    ASSERT_TRUE(g.init_recalage(kTurnYaw, 0.0f));
    double const t = run_camera_steps(g, 1.0, steps - 1).first;
    ASSERT_TRUE(g.recalage_running());
    float const before = g.camera_accumulator();
    g.step(t + 3.0); // at most half a second counts
    EXPECT_FALSE(g.recalage_running());
    EXPECT_EQ(g.camera_accumulator(), static_cast<float>(double(before) + 12.5) - 1.0f);
    EXPECT_NEAR(g.camera().angles().first, kTurnYaw, 0.01f);

    // The next frame, with no time passed, spends the rest on the look.
    float const rest = g.camera_accumulator();
    g.step(t + 3.0);
    EXPECT_EQ(g.camera_accumulator(), rest - std::floor(rest));
}

TEST(GameStep, NoFrameStepOfTheViewWhileATurnRuns)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = game_of(w);
    ASSERT_TRUE(g.new_game());
    g.start_trace();
    // Every frame of the place hooks clears this mark (no tower place here).
    g.puzzles().in_tourmagi = true;
    ASSERT_TRUE(g.init_recalage(kTurnYaw, 0.0f));
    // The script's frame step, the place hooks and the place work wait for
    // the end of the turn; the end of each frame and the work every mode
    // does still run.
    double t = 0.0;
    for (int frame = 0; frame < 4; ++frame)
        g.step(t += kSmallStep);
    ASSERT_TRUE(g.recalage_running());
    // The place hooks clear the tower mark: the sign that they ran.
    EXPECT_TRUE(g.puzzles().in_tourmagi);
    EXPECT_EQ(g.trace()->size(), 0u); // no scenario scan handed to the script
    EXPECT_EQ(g.script()->key_value(quelvara2_engine::script::key::ClicZone), 0);

    t = run_camera_steps(g, t, 1000).first;
    ASSERT_FALSE(g.recalage_running());
    EXPECT_FALSE(g.puzzles().in_tourmagi);
    // The ended turn's move is completed at the end of that frame: with no
    // destination pending, the script gets back control through its
    // scenario scan. Later frames without a turn hand it nothing more.
    auto const scans = g.trace()->size();
    EXPECT_GE(scans, 1u);
    EXPECT_TRUE(std::ranges::all_of(*g.trace(), [](std::string const& l) { return l == "scan"; }));
    g.step(t + kSmallStep);
    g.step(t + 2 * kSmallStep);
    EXPECT_EQ(g.trace()->size(), scans);
}

TEST(GameStep, AWaitThatEndsTakesTheFrame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = game_of(w);
    ASSERT_TRUE(g.new_game());
    auto const cliczone = [&] { return g.script()->key_value(quelvara2_engine::script::key::ClicZone); };
    // The script waits for a turn while none runs: the wait ends in the next
    // frame, which then runs neither the script's frame step nor the place
    // work, and leaves the end-of-frame clearing to the frame after it.
    g.run_command("/set (WAITFORRECALAGE=1)");
    g.run_command("/set (CLICZONE=1)");
    ASSERT_EQ(cliczone(), 1);
    g.puzzles().in_tourmagi = true; // cleared by every frame of the place hooks
    g.step(0.1);
    EXPECT_TRUE(g.puzzles().in_tourmagi);
    EXPECT_EQ(cliczone(), 1);

    g.step(0.2);
    EXPECT_FALSE(g.puzzles().in_tourmagi);
    EXPECT_EQ(cliczone(), 0);
}

TEST(GameStep, OnlyWarpRunsTheViewAndThePlaceHooks)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = game_of(w);
    auto const drawn = [&] {
        auto const* p = g.surface().p32();
        return p && std::ranges::any_of(*p, [](std::uint32_t v) { return v != 0; });
    };
    ASSERT_EQ(g.mode(), Mode::Idle);
    g.puzzles().in_tourmagi = true; // cleared by every frame of the place hooks
    g.step(0.5);
    EXPECT_EQ(g.ticks(), 7u);
    EXPECT_FALSE(drawn()); // no view frame outside `Warp`
    EXPECT_TRUE(g.puzzles().in_tourmagi);

    ASSERT_TRUE(g.new_game());
    g.step(0.6);
    EXPECT_TRUE(drawn());
    EXPECT_FALSE(g.puzzles().in_tourmagi);
}

TEST(GameStep, FlipRuleOfTheFrameTexts)
{
    struct Case {
        bool drawn;
        Mode mode;
        std::uint8_t variant;
        bool flips;
    };
    Case const cases[] = {
        { true, Mode::Warp, 0, true },
        { true, Mode::Warp, 2, true },
        { false, Mode::Warp, 0, false },   // no view drawn
        { true, Mode::Dialog, 0, false },  // a dialogue flips its own
        { true, Mode::Dialog, 4, false },
        { true, Mode::Video, 0, true },    // the CD list's variant flips over films
        { true, Mode::Intro, 0, true },
        { true, Mode::Video, 2, false },   // the others spare them
        { true, Mode::Intro, 4, false },
        { true, Mode::Subjects, 4, true },
        { true, Mode::Inventory, 1, true },
        { false, Mode::Subjects, 0, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Game::flips_texts(c.drawn, c.mode, c.variant), c.flips) << name(c.mode) << " variant " << int(c.variant) << " drawn " << c.drawn;
}

TEST(GameStep, SkipWithoutAFilmChangesNothing)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = game_of(w);
    ASSERT_TRUE(g.new_game());
    g.step(0.2);
    auto const clock = g.script_clock();
    g.skip();
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_EQ(g.script_clock(), clock);
    EXPECT_FALSE(g.quit());
    EXPECT_FALSE(g.audio().is_playing(0));
}

TEST(GameStep, TheHostsStartsWithoutMenusOrFilms)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    std::filesystem::remove(w.folder / "Datas" / "menu" / "desc" / "i_princ.qvl");
    auto g = game_of(w);
    // Without menu pages there is no start page: the host starts a new game.
    EXPECT_FALSE(g.show_start_page());
    EXPECT_EQ(g.mode(), Mode::Idle);
    // The intro film plays; the game is idle again after it.
    g.start_intro();
    g.step(0.1);
    EXPECT_EQ(g.mode(), Mode::Intro);
    for (int i = 1; i <= 120; ++i)
        g.step(0.1 + i / 60.0);
    EXPECT_EQ(g.mode(), Mode::Idle);
    EXPECT_TRUE(g.run_state().save_folder.empty());
    g.set_save_folder("data/save");
    g.set_cfg_path("data/Quelvara3.cfg");
    EXPECT_EQ(g.run_state().save_folder, "data/save");
    EXPECT_EQ(g.run_state().cfg_path, "data/Quelvara3.cfg");
    EXPECT_FALSE(g.run_state().screen);
}

} // namespace

} // namespace core_game_step_test
