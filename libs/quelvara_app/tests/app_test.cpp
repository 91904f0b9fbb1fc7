// The watchdog's checks, the game-2 start parsers and the internal-error handler.
#include "quelvara_app/desktop.h"
#include "quelvara_app/game1/game1.h"
#include "quelvara_app/game2/q2_start.h"
#include "quelvara_app/version.h"
#include "quelvara_app/watchdog.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include <cmath>

#pragma GCC diagnostic ignored "-Wterminate"

namespace app_test {

using namespace quelvara_app;
using watchdog::Phase;

TEST(Watchdog, HangIsReportedOnceAndItsEndOnce)
{
    // The flag is the only state carried between the calls: check sets it with the hang's report
    // and clears it with the report of its end.
    bool reported = false;
    // Exactly 2000 ms in a phase is no hang; 2001 is.
    EXPECT_FALSE(watchdog::check(3000, 1000, Phase::Redraw, 0, reported));
    // The phase began at 1000 and the last audio callback was at 2500, so at 3001 the text must
    // give 2001 ms and 501 ms.
    auto hang = watchdog::check(3001, 1000, Phase::Redraw, 2500, reported);
    ASSERT_TRUE(hang);
    EXPECT_TRUE(hang->error);
    EXPECT_EQ(hang->text, "hang: the window has been in Redraw for 2001 ms (last audio callback 501 ms ago)");
    EXPECT_TRUE(reported);
    // Still hanging ten seconds later: nothing more.
    EXPECT_FALSE(watchdog::check(11000, 1000, Phase::Redraw, 2500, reported));
    // Back in a new phase with a fresh time: the end, naming that phase.
    auto over = watchdog::check(11500, 11200, Phase::WindowEvent, 2500, reported);
    ASSERT_TRUE(over);
    // The end of a hang is a plain message; only the hang itself is marked as an error.
    EXPECT_FALSE(over->error);
    EXPECT_EQ(over->text, "hang over: back after WindowEvent");
    EXPECT_FALSE(reported);
}

TEST(Watchdog, IdleEndsAHangAndNeverStartsOne)
{
    bool reported = false;
    // 100 seconds in Idle are far over the limit, yet nothing is reported.
    EXPECT_FALSE(watchdog::check(100000, 0, Phase::Idle, 0, reported));
    // No audio ever: the time since the start stands for it.
    auto hang = watchdog::check(5000, 1000, Phase::EngineStep, 0, reported);
    ASSERT_TRUE(hang);
    EXPECT_EQ(hang->text, "hang: the window has been in EngineStep for 4000 ms (last audio callback 5000 ms ago)");
    // Idle since 8000 ends the hang, just as any other phase with a fresh time would.
    auto over = watchdog::check(9000, 8000, Phase::Idle, 0, reported);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->text, "hang over: back after Idle");
    // A beat newer than now (read out of order) counts as no time at all.
    EXPECT_FALSE(watchdog::check(100, 200, Phase::Redraw, 0, reported));
}

TEST(Watchdog, PhaseNames)
{
    char const* names[] = { "Idle", "EngineStep", "Redraw", "WindowEvent", "DeviceEvent", "AboutToWait", "Resumed" };
    // The table is indexed by the enumerators' values, so this also fixes Phase to the order 0 to
    // 6; reordering it breaks the test.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(watchdog::phase_name(static_cast<Phase>(i)), names[i]);
}

TEST(Q2Start, Parsers)
{
    using q2::Q2Start;
    // Blanks around a number are dropped and a fourth part is not read at all.
    auto v = Q2Start::parse_view(" 12 , 90.5,-10 ,ignored");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (q2::View { 12, 90.5f, -10.0f }));
    // Parts left out are zero. A part that is there but empty, as in "1," or "1,2,", is refused
    // below.
    EXPECT_EQ(Q2Start::parse_view("7"), (q2::View { 7, 0, 0 }));
    // 4294967296 is one more than the largest 32-bit unsigned value, so the first number must be
    // refused rather than wrap to 0.
    for (auto bad : { "", "x", "-1", "1,", "1,2,", "1,a", "4294967296", "1,0x10" })
        EXPECT_FALSE(Q2Start::parse_view(bad)) << bad;

    // Case is ignored, but the whole word must match.
    EXPECT_EQ(Q2Start::parse_menu("CREDITS"), q2::MenuPage::Credits);
    EXPECT_FALSE(Q2Start::parse_menu("credit"));

    EXPECT_EQ(Q2Start::parse_size(" 1024 X 768 "), (q2::Size { 1024, 768 }));
    // The largest side is itself allowed; 8193 on either side is refused below.
    EXPECT_EQ(Q2Start::parse_size("8192x8192"), (q2::Size { q2::kMaxSizeSide, q2::kMaxSizeSide }));
    // 4294967295 still fits an unsigned 32-bit number, so it is the limit on the side that has to
    // stop it.
    for (auto bad : { "0x1", "1x0", "1024", "x", "-1x2", "1x2x3", "8193x600", "800x8193", "4294967295x1" })
        EXPECT_FALSE(Q2Start::parse_size(bad)) << bad;
    EXPECT_EQ(Q2Start::parse_resolution("800x600"), (q2::Size { 800, 600 }));
    // A well-formed size is not enough for a resolution.
    EXPECT_FALSE(Q2Start::parse_resolution("800x480"));

    EXPECT_EQ(Q2Start::parse_pointer("-3, +4"), (q2::Pointer { -3, 4 }));
    EXPECT_FALSE(Q2Start::parse_pointer("3"));
    EXPECT_FALSE(Q2Start::parse_pointer("3,4,5"));

    // The keys keep the order in which they are written. One empty or unknown name, as in the two
    // cases below, refuses the whole list.
    auto keys = Q2Start::parse_options_keys(" Up,down ,ESCAPE");
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (std::vector { q2::OptionsKey::Up, q2::OptionsKey::Down, q2::OptionsKey::Escape }));
    EXPECT_FALSE(Q2Start::parse_options_keys("up,"));
    EXPECT_FALSE(Q2Start::parse_options_keys("jump"));

    EXPECT_EQ(q2::parse_u32("+7"), 7u);
    EXPECT_FALSE(q2::parse_u32("-1"));
    // The smallest value has no positive counterpart in 32 bits, so reading the digits as a
    // positive number and then negating it would fail here.
    EXPECT_EQ(q2::parse_i32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_FALSE(q2::parse_i32("2147483648"));
    // The number parsers take no blanks themselves, although parse_view accepts them around its
    // parts. At most one sign may lead the digits.
    EXPECT_FALSE(q2::parse_i32(" 1"));
    EXPECT_FALSE(q2::parse_i32("-+5"));
    EXPECT_FALSE(q2::parse_i32("+-5"));
    EXPECT_FALSE(q2::parse_u32("++5"));
}

// Compares the whole line, so a change to any part of the version text needs a change here.
TEST(Version, Line) { EXPECT_EQ(version_string(), "Quelvara Brisel 1.0.2 (5aab3f1)"); }

TEST(InternalErrorDeathTest, ShowsTheTextOnStandardErrorAndCallsThePreviousHandler)
{
    EXPECT_EQ(desktop::internal_error_text("boom"), "The game stopped on an internal error:\n\nboom");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The statement runs in a child process, so the hook does not stay installed in the test
    // program. The pattern is matched against the child's standard error.
    EXPECT_DEATH(
        {
            desktop::install_panic_hook(true);
            desktop::internal_error("the sky fell");
        },
        "The game stopped on an internal error:\n\nthe sky fell at .*app_test.cpp");
    // The last part of the pattern expects the previous handler's own "terminate called" after the
    // text; the group with the line break lets the match run over several lines.
    EXPECT_DEATH(
        {
            desktop::install_panic_hook(true);
            // An exception that leaves a noexcept function ends the program.
            []() noexcept { throw std::runtime_error("uncaught"); }();
        },
        "The game stopped on an internal error:\n\nuncaught\n(.|\n)*terminate called");
}

TEST(InternalErrorDeathTest, MemoryRefusedEndsWithTheTextAndExitCodeOne)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Whichever thread met it, and however many times the hook was set.
    EXPECT_EXIT(
        {
            desktop::install_panic_hook(true);
            desktop::install_panic_hook(true);
            []() noexcept { throw std::bad_alloc(); }();
        },
        testing::ExitedWithCode(1), "Quelvara Brisel stopped: not enough memory\\.");
    // Here the hook is set with false and the exception ends a second thread. The result must
    // still be a normal exit with code 1, not an end by a signal.
    EXPECT_EXIT(
        {
            desktop::install_panic_hook(false);
            std::thread([]() noexcept { throw std::bad_alloc(); }).join();
        },
        testing::ExitedWithCode(1), "Quelvara Brisel stopped: not enough memory\\.");
}

TEST(Game1Options, SettingsAreWrittenWhenMissingAndOriginalTurnsEverythingOff)
{
    auto store = std::make_shared<quelvara_engine::MemStore>();
    // The start values must arrive in the options: 7 as the puzzle, which also selects the puzzle
    // mode, and 300 as the object.
    auto options = options_with_settings(store, false, { 2, 7, 300 });
    auto text = store->read("settings.ini");
    ASSERT_TRUE(text) << "the default settings are stored";
    EXPECT_EQ(options.enhancements, quelvara_engine::Enhancements {});
    EXPECT_EQ(options.start.mode, quelvara_engine::engine::Start::Mode::Puzzle);
    EXPECT_EQ(options.start.puzzle, 7);
    EXPECT_EQ(options.object, 300);
    EXPECT_EQ(options.save_store, store);

    // Uses the same store, which now holds the settings file, so the last check can show that
    // original mode leaves the stored text alone.
    auto original = options_with_settings(store, true, {});
    EXPECT_EQ(original.enhancements, quelvara_engine::Enhancements::original());
    EXPECT_FALSE(original.subtitles);
    EXPECT_TRUE(original.original);
    EXPECT_EQ(store->read("settings.ini"), text); // an existing file is kept as it is
}

} // namespace app_test
