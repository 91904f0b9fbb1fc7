// Tests of the engine task's main sequence over the synthetic game.
#include "engine_fixture.h"

namespace engine_run_test {

using namespace engine_fixture;

TEST(EngineRun, NewGameRunsIntoTheGameStepUntilTheWindowCloses)
{
    auto sys = sys::Sys::create(audio::Mixer());
    auto events = std::make_shared<std::vector<Event>>();
    sys::Runner runner(sys, run(synthetic_game(), headless_options(events, Start::Mode::NewGame), sys));
    // Place 1 has no panorama in this game: the step waits frame by frame.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(runner.step(static_cast<std::uint64_t>(i) * 16));
    EXPECT_EQ(texts(*events),
        (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")", "Set(\"x=1\")", "ChapterLoaded(1)",
            "PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }" }));
    sys->push_input(sys::Input::stop());
    EXPECT_FALSE(runner.step(60 * 16));
}

TEST(EngineRun, StartupLogos)
{
    struct Case {
        bool fix_startup_logos;
        std::vector<std::string> events;
    };
    Case const cases[] = {
        { true, {} },
        { false, { "ErrorBox(\"Fichier introuvable : ubb_vue\\\\logo1.hnm\")" } },
    };
    for (auto const& c : cases) {
        BuildFacts build;
        build.logo_films = { "LOGO1.HNM" };
        auto sys = sys::Sys::create(audio::Mixer());
        auto events = std::make_shared<std::vector<Event>>();
        auto options = headless_options(events, Start::Mode::None);
        if (!c.fix_startup_logos)
            options.enhancements.fixes.set(BugFix::StartupLogos, false);
        // Enter closes the error box; the game has no player screen and ends.
        sys::Runner runner(sys, run(synthetic_game(build), std::move(options), sys));
        int frames = 0;
        for (; frames < 600 && runner.step(static_cast<std::uint64_t>(frames) * 16); ++frames)
            sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Enter)));
        EXPECT_LT(frames, 600);
        EXPECT_EQ(texts(*events), c.events);
    }
}

TEST(EngineRun, PuzzleAndStopEndCleanly)
{
    auto sys = sys::Sys::create(audio::Mixer());
    auto events = std::make_shared<std::vector<Event>>();
    auto options = headless_options(events, Start::Mode::Puzzle);
    options.start.puzzle = 3;
    options.object = 12;
    {
        // The object in hand refuses the puzzle; the game then goes on.
        sys::Runner r(sys, run(synthetic_game(), std::move(options), sys));
        for (int i = 0; i < 30 && r.step(static_cast<std::uint64_t>(i) * 16); ++i) { }
        ASSERT_FALSE(events->empty());
        EXPECT_EQ(debug_text(events->front()), "Puzzle { id: 3, result: 1 }");
    }
    events->clear();

    auto stopped = sys::Sys::create(audio::Mixer());
    stopped->push_input(sys::Input::stop());
    EXPECT_GT(run_to_end(stopped, run(synthetic_game(), headless_options(events, Start::Mode::None), stopped)), 0);
}

TEST(EngineRun, DroppingTheRunnerMidWayReleasesTheTask)
{
    auto sys = sys::Sys::create(audio::Mixer());
    auto game = synthetic_game();
    Options options = headless_options(nullptr, Start::Mode::NewGame);
    options.loader = std::make_shared<SlowLoader>(sys);
    {
        sys::Runner r(sys, run(game, std::move(options), sys));
        EXPECT_TRUE(r.step(0));
        EXPECT_TRUE(r.step(16));
    }
    EXPECT_EQ(game.use_count(), 1);
}

} // namespace engine_run_test
