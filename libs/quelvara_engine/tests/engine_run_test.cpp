// Tests of the engine task's main sequence over the synthetic game.
#include "engine_fixture.h"

#include "quelvara_base/file_notice.h"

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

// A build's start-up logo missing: skipped with fix_startup_logos on; with
// it off, the original's box, or with fix_file_notices on the program's
// notice naming the file as the box does, and the start goes on.
TEST(EngineRun, StartupLogos)
{
    struct Case {
        bool fix_startup_logos;
        bool fix_file_notices;
        std::vector<std::string> events;
        bool told;
    };
    Case const cases[] = {
        { true, true, {}, false },
        { true, false, {}, false },
        { false, false, { "ErrorBox(\"Fichier introuvable : ubb_vue\\\\logo1.hnm\")" }, false },
        { false, true, {}, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fix_startup_logos << c.fix_file_notices);
        quelvara_base::clear_notices();
        BuildFacts build;
        build.logo_films = { "LOGO1.HNM" };
        auto sys = sys::Sys::create(audio::Mixer());
        auto events = std::make_shared<std::vector<Event>>();
        auto options = headless_options(events, Start::Mode::None);
        options.enhancements.fixes.set(BugFix::StartupLogos, c.fix_startup_logos);
        options.enhancements.fixes.set(BugFix::FileNotices, c.fix_file_notices);
        // Enter closes the error box; the game has no player screen and ends.
        sys::Runner runner(sys, run(synthetic_game(build), std::move(options), sys));
        int frames = 0;
        for (; frames < 600 && runner.step(static_cast<std::uint64_t>(frames) * 16); ++frames)
            sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Enter)));
        EXPECT_LT(frames, 600);
        EXPECT_EQ(texts(*events), c.events);
        // The synthetic game has no start-up films either: the fixed game
        // tells those too, the original plays nothing of them.
        std::vector<std::string> told;
        while (auto notice = quelvara_base::take_notice())
            told.push_back(notice->text());
        if (c.fix_file_notices) {
            ASSERT_GE(told.size(), 2u);
            EXPECT_EQ(told.front() == "ubb_vue\\logo1.hnm: not found. Check the game's disc or folder, or install the game again.", c.told)
                << told.front();
            EXPECT_EQ(told.back(), "ubb_vue\\preintro.hnm: not found. Check the game's disc or folder, or install the game again.");
        } else {
            EXPECT_TRUE(told.empty()) << told.front();
        }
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
