// Game 2's start: the refused object names, the start's road through the
// player screen, the intro or a new game, the scene options in their order,
// the local clock and the quarter-hour offset, the sound drain and the
// headless report.
#include "quelvara_app/game2/q2_headless.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara_app/game2/q2_start.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace q2_start_test {

namespace {

using namespace quelvara_app::q2;
using Log = std::vector<std::string>;

// Records each call; the new game and the view entry can be made to fail.
struct RecordingTarget : StartTarget {
    // Entries stand in call order, and the tests compare the whole list, so an extra, missing or
    // swapped call fails them. The const queries below write no entry, so a start may ask them as
    // often as it likes.
    Log log;
    // Drops by one for each pass_without_frame. A start that waits for it to reach 0 therefore
    // leaves exactly as many "pass" entries as the value set here.
    std::int32_t countdown = 0;
    std::optional<std::string> new_game_error;
    std::optional<std::string> view_error;

    void set_seed(std::uint32_t seed) override { log.push_back(fmt::format("seed {}", seed)); }
    void set_screen_800(bool on) override { log.push_back(fmt::format("screen 800 {}", on)); }
    void open_player_menu() override { log.push_back("player menu"); }
    void start_intro() override { log.push_back("intro"); }
    std::expected<void, std::string> start_new_game() override
    {
        // The entry is written before the error is returned, here as in enter_view, so a log shows
        // the failed call as its last step.
        log.push_back("new game");
        if (new_game_error)
            return std::unexpected(*new_game_error);
        return {};
    }
    std::int32_t music_copy_countdown() const override { return countdown; }
    void pass_without_frame() override
    {
        log.push_back("pass");
        --countdown;
    }
    void end_video() override { log.push_back("end video"); }
    void run_command(std::string_view command) override { log.push_back(fmt::format("run {}", command)); }
    // Knows every name but "nosuch", so a test can pick a refusal by the name alone.
    bool knows_object(std::string_view name) const override { return name != "nosuch"; }
    std::expected<void, std::string> enter_view(std::uint32_t view, float yaw, float pitch) override
    {
        log.push_back(fmt::format("view {} {} {}", view, yaw, pitch));
        if (view_error)
            return std::unexpected(*view_error);
        return {};
    }
    std::expected<void, std::string> start_dialog(std::int32_t dialog) override
    {
        log.push_back(fmt::format("dialog {}", dialog));
        return {};
    }
    void right_click() override { log.push_back("right click"); }
    void set_pointer(Pointer p) override { log.push_back(fmt::format("pointer {},{}", p.x, p.y)); }
    void click_now() override { log.push_back("click"); }
    void open_credits() override { log.push_back("credits"); }
    // The page is logged as its enum number, so the "menu page 4" expected for MenuPage::Load
    // changes if the enum is reordered.
    void open_menu_page(MenuPage page) override { log.push_back(fmt::format("menu page {}", static_cast<int>(page))); }
};

TEST(Q2Start, ObjectNamesThatWouldAddCommandsAreRefused)
{
    // Only the comma splits: the empty name between two commas is kept as an entry, and in the
    // next check the spaces round a name stay part of it.
    EXPECT_EQ(Q2Start::parse_take("a,,b"), (std::vector<std::string> { "a", "", "b" }));
    EXPECT_EQ(Q2Start::parse_take(" torch "), (std::vector<std::string> { " torch " }));
    EXPECT_EQ(Q2Start::parse_hold("key"), "key");
    for (auto bad : { "a)(chapter=9", "a,b)", "(", ")", "x(" }) {
        EXPECT_FALSE(Q2Start::parse_take(bad)) << bad;
        EXPECT_FALSE(Q2Start::parse_hold(bad)) << bad;
    }
    // A record filled elsewhere is refused by the start too, before anything runs.
    RecordingTarget target;
    Q2Start start;
    start.take = { "ok", "bad)(chapter=9" };
    // An expected equals an unexpected only when it holds an error with the same text, so this
    // checks both the refusal and its exact message.
    EXPECT_EQ(apply(start, target), std::unexpected(std::string("--take bad)(chapter=9: a name may not hold ( or )")));
    start.take.clear();
    start.hold = "x)(y=1";
    EXPECT_EQ(apply(start, target), std::unexpected(std::string("--hold x)(y=1: a name may not hold ( or )")));
    // So is a name the game does not know, also behind NOT_ in the bag; a 0
    // in the hand empties it.
    start.hold.reset();
    // The name is looked up without its NOT_, while the message quotes the entry as it was given.
    start.take = { "ok", "NOT_nosuch" };
    EXPECT_EQ(apply(start, target), std::unexpected(std::string("--take NOT_nosuch: the game has no object of that name")));
    start.take = { "not_ok" };
    start.hold = "nosuch";
    EXPECT_EQ(apply(start, target), std::unexpected(std::string("--hold nosuch: the game has no object of that name")));
    // One target served all four refused starts. The last had a good take and a bad hold, so the
    // empty log also shows that both options are checked before either one runs.
    EXPECT_TRUE(target.log.empty());
    start.hold = "0";
    EXPECT_TRUE(apply(start, target));
    EXPECT_EQ(target.log, (Log { "end video", "run (sacados=not_ok)", "run (objetenmain=0)" }));
}

TEST(Q2Start, TheRoadOfEachStart)
{
    struct Case {
        std::string name;
        Q2Start start;
        bool headless;
        Log log;
    };
    // Gives a default Q2Start with one change applied, so each row below names only the options
    // that differ from a plain start.
    auto with = [](auto change) {
        Q2Start s;
        change(s);
        return s;
    };
    Case const cases[] = {
        { "plain start", {}, false, { "player menu", "intro" } },
        { "no intro", with([](Q2Start& s) { s.intro = IntroChoice::NoIntro; }), false, { "player menu" } },
        { "player page", with([](Q2Start& s) { s.menu = MenuPage::Player; }), false, { "player menu" } },
        { "player page with intro", with([](Q2Start& s) { s.menu = MenuPage::Player, s.intro = IntroChoice::Intro; }), true,
            { "player menu", "intro" } },
        { "headless with intro", with([](Q2Start& s) { s.intro = IntroChoice::Intro; }), true, { "player menu", "intro" } },
        { "headless", {}, true, { "new game" } },
        { "seed and resolution first", with([](Q2Start& s) { s.seed = 7, s.resolution = Size { 800, 600 }; }), true,
            { "seed 7", "screen 800 true", "new game" } },
        { "credits", with([](Q2Start& s) { s.menu = MenuPage::Credits; }), false, { "new game", "pass", "pass", "credits" } },
        { "load page", with([](Q2Start& s) { s.menu = MenuPage::Load; }), false, { "new game", "pass", "pass", "menu page 4" } },
        { "scene in order", with([](Q2Start& s) {
              // The fields are set in another order than they take effect: command is set last but
              // runs first, in three pieces, then come the view, the dialogue, the bag entries,
              // the hand and the pointer. The yaw of 90 degrees reaches the target as 1.5707964
              // radians, and the empty name is run as "(sacados=)", not skipped.
              s.take = { "a", "", "b" };
              s.hold = "key";
              s.bag = true;
              s.view = View { 12, 90, 0 };
              s.dialog = 3;
              s.talk = true;
              s.pointer = Pointer { -5, 700 };
              s.command = "(a=1) (b=2)x";
          }),
            false,
            { "new game", "pass", "pass", "end video", "run (a=1)", "run (b=2)", "run x", "view 12 1.5707964 0", "dialog 3", "run (sacados=a)",
                "run (sacados=)", "run (sacados=b)", "run (objetenmain=key)", "right click", "pointer -5,700", "click" } },
    };
    for (auto const& c : cases) {
        RecordingTarget target;
        // With 2 here, the windowed rows that start a new game must show two passes before
        // anything else. The headless rows show none, though their countdown is 2 as well.
        target.countdown = 2;
        EXPECT_TRUE(begin(c.start, target, c.headless)) << c.name;
        EXPECT_EQ(target.log, c.log) << c.name;
    }
}

TEST(Q2Start, ErrorsOfTheNewGameAndTheViewAreTheResult)
{
    Q2Start start;
    start.view = View { 9, 0, 0 };
    // Set so that a start which ran on after the failure would betray itself with an objetenmain
    // entry.
    start.hold = "key";
    RecordingTarget failing_game;
    failing_game.new_game_error = "script: boom";
    EXPECT_EQ(begin(start, failing_game, true), std::unexpected(std::string("script: boom")));
    // A failed new game ends the start at once: not even "end video" follows.
    EXPECT_EQ(failing_game.log, (Log { "new game" }));
    RecordingTarget failing_view;
    failing_view.view_error = "tibet.wam has no view 9";
    EXPECT_EQ(begin(start, failing_view, true), std::unexpected(std::string("tibet.wam has no view 9")));
    EXPECT_EQ(failing_view.log, (Log { "new game", "end video", "view 9 0 0" })) << "nothing after the failed view";
}

TEST(Q2Start, CommandPiecesAndDegrees)
{
    // A piece ends after each closing bracket, and what is left at the end is a piece of its own.
    // Spaces round a piece are dropped, but those inside stay, as "( )" shows in the next check.
    EXPECT_EQ(command_pieces("(a=1) (b=2)x"), (std::vector<std::string> { "(a=1)", "(b=2)", "x" }));
    EXPECT_EQ(command_pieces("  ) ( )"), (std::vector<std::string> { ")", "( )" }));
    EXPECT_TRUE(command_pieces("   ").empty());
    // Compared exactly, so the conversion has to be this same single-precision product; going
    // through double could differ in the last bit.
    EXPECT_EQ(degrees_to_radians(90.0f), 90.0f * 0.017453292f);
    EXPECT_EQ(degrees_to_radians(-45.5f), -45.5f * 0.017453292f);
}

TEST(Q2Open, LocalTimeAndQuarterHourOffsets)
{
    // 2024-02-29 23:59:59.250 UTC.
    std::int64_t const t = 1709251199;
    struct Case {
        std::int64_t offset;
        std::int64_t quarter;
    };
    // Offsets go to the nearest 900 s, with halves away from zero: 449 gives 0, 450 gives 900 and
    // -450 gives -900.
    Case const cases[] = { { 0, 0 }, { 19800, 19800 }, { 20700, 20700 }, { -12600, -12600 }, { 449, 0 }, { 450, 900 }, { -450, -900 },
        { -449, 0 }, { 50400, 50400 } };
    for (auto c : cases) {
        // The local time carries 250 ms that t lacks, and they must not count: -450 s would become
        // -449.75 s and round to 0 instead of -900.
        auto local = local_time_at(t, 250, c.offset);
        EXPECT_EQ(quarter_hour_offset(local, t), c.quarter) << c.offset;
    }
    // 19800 s is 5 h 30 min, so 23:59:59 on the leap day becomes 05:29:59 on 1 March. Months count
    // from 1.
    auto indian = local_time_at(t, 250, 19800);
    EXPECT_EQ(indian.year, 2024);
    EXPECT_EQ(indian.month, 3);
    EXPECT_EQ(indian.day, 1);
    EXPECT_EQ(indian.hour, 5);
    EXPECT_EQ(indian.minute, 29);
    EXPECT_EQ(indian.milliseconds, 250);
    EXPECT_EQ(utc_offset_now() % 900, 0);
}

// TZ set for this process while the object lives, the old value back after.
struct ScopedZone {
    explicit ScopedZone(char const* zone)
    {
        // The value is copied before setenv, which may overwrite or free the text that getenv
        // points to. An empty m_old means TZ was not set at all, which differs from set but empty,
        // so the destructor then removes it.
        if (char const* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> m_old;
};

TEST(Q2Open, UtcOffsetNowFollowsTheTimeZoneDatabase)
{
    // Zones with and without summer time, at whole, half and three-quarter
    // hours; `date +%z` reads the same tz database as a second opinion.
    ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/Asia/Kathmandu")) << "tzdata (tools/deps/q2app.test.*)";
    for (auto zone : { "UTC", "Asia/Kolkata", "Asia/Kathmandu", "America/St_Johns", "Europe/Paris", "Australia/Lord_Howe",
             "America/Los_Angeles", "Pacific/Chatham" }) {
        // Lives for one turn of the loop. A failed ASSERT returns from the test, and the
        // destructor still puts the old zone back.
        ScopedZone scoped(zone);
        std::int64_t const offset = utc_offset_now();
        auto r = quelvara_testing::run(std::string("TZ=") + zone + " date +%z");
        ASSERT_EQ(r.exit_code, 0);
        // Guards the cuts below: substr throws when it starts past the end, and stoll throws on
        // text without digits.
        ASSERT_GE(r.out.size(), 5u) << r.out;
        // The sign belongs to the minutes as well as the hours: "-0330" is -(3 * 3600 + 30 * 60) =
        // -12600.
        std::int64_t const sign = r.out[0] == '-' ? -1 : 1;
        std::int64_t const hours = std::stoll(r.out.substr(1, 2));
        std::int64_t const minutes = std::stoll(r.out.substr(3, 2));
        EXPECT_EQ(offset, sign * (hours * 3600 + minutes * 60)) << zone;
    }
}

TEST(Q2Open, MenuInfoAndDataFolder)
{
    auto [first, second] = menu_info("Game: Quelvara II, made up");
    EXPECT_EQ(first, "Game: Quelvara II, made up");
    // Only the start is compared; what stands in the brackets is left open.
    EXPECT_TRUE(second.starts_with("Quelvara Brisel 1.0.2 (")) << second;
    EXPECT_EQ(data_dir().filename(), "quelvara2");
}

TEST(Q2Headless, TheSoundIsPulledByTheClockNotByTheFrame)
{
    SoundDrain drain;
    std::vector<std::size_t> pieces;
    // Notes the size of each request in samples, two to a stereo frame, while drain.frames()
    // counts frames.
    auto fill = [&](std::span<float> samples) { pieces.push_back(samples.size()); };
    // 600 frames at the window's period: 10.0099 s, 220,718 stereo frames;
    // 735 samples a frame would have pulled 220,500 samples, half of them.
    double const period = 0.016683217477656404;
    for (int i = 0; i < 600; ++i)
        drain.drain_to(i * period, fill);
    // The last call is at 599 periods, about 9.993 s, which makes 220,351 frames. The total has to
    // follow the clock: a step is about 367.86 frames, and cutting each to 367 would leave only
    // 219,833.
    EXPECT_EQ(drain.frames(), static_cast<std::uint64_t>(599 * period * 22050));
    for (auto n : pieces)
        EXPECT_LE(n, 2048u);
    // A long pause is pulled in pieces of 1,024 frames; going back pulls nothing.
    pieces.clear();
    SoundDrain late;
    late.drain_to(0.1, fill);
    // 0.1 s at 22,050 Hz is 2,205 frames, asked for as 1,024, 1,024 and the remaining 157, which
    // is 314 samples.
    EXPECT_EQ(pieces, (std::vector<std::size_t> { 2048, 2048, 2 * (2205 - 2048) }));
    late.drain_to(0.05, fill);
    late.drain_to(-1.0, fill);
    EXPECT_EQ(late.frames(), 2205u);
    // Still three, so an earlier or negative time does not even call fill with an empty span.
    EXPECT_EQ(pieces.size(), 3u);
}

TEST(Q2Headless, ReportLines)
{
    Report r;
    r.version = "Quelvara Brisel 1.0.2 (abc)";
    r.world = "tibet.wam";
    r.view = 1;
    r.yaw_deg = 90.0f;
    r.pitch_deg = -1.5f;
    r.frames = 120;
    r.colours = 42;
    r.music_volume = 100;
    EXPECT_EQ(r.screen_line(), "screen 640 x 480\n");
    // Zone and music left unset each get a "no ..." wording, while an unset dialogue, chapter,
    // film, menu page or timing adds no line at all.
    EXPECT_EQ(r.lines(), "Quelvara II, Quelvara Brisel 1.0.2 (abc)\ntibet.wam view 1, yaw 90.000, pitch -1.500\nno zone under the centre\n"
                         "120 frames, 42 colours on screen\nno music, volume 100\n");
    r.frame_width = 800;
    r.frame_height = 600;
    // Zone 0 and, below, chapter 0 are real values that must be printed; being set is what counts,
    // not being other than zero.
    r.zone = Report::Zone { 0, 1, 2 };
    r.dialog = Report::DialogLine { 4, "4_2", "Moine", 1, std::nullopt, 17 };
    r.chapter = Report::Chapter { 0, "Warp" };
    r.film = Report::Film { "intro00.hnm", true, 3 };
    r.menu_page = "Cd(2)";
    r.music = 5;
    // The times are sums, shown as means per frame: 3.0 ms over 2 frames is 1.50, 1.0 is 0.50 and
    // 5.0 is 2.50, while the slowest, 4.5, is shown undivided. With 0 other frames the sum of 0.5
    // is printed as it is, so a count of zero must not be divided by.
    r.timing = Report::Timing { 2, 3.0, 1.0, 5.0, 4.5, 0, 0.5, 0 };
    EXPECT_EQ(r.screen_line(), "screen 800 x 600\n");
    EXPECT_EQ(r.lines(),
        "Quelvara II, Quelvara Brisel 1.0.2 (abc)\ntibet.wam view 1, yaw 90.000, pitch -1.500\nzone 0 under the centre: type 1, value 2\n"
        "120 frames, 42 colours on screen\ndialog 4, line 4_2 (Moine, stand Some(1), camera None), video frame 17\nchapter 0, Warp loop\n"
        "video intro00.hnm (intro), 3 frames shown\nmenu page Cd(2)\nmusic 5, volume 100\n"
        "HD: 2 frames with the view: pass 1.50 ms (view 0.50 ms), composition 2.50 ms, slowest 4.50 ms; 0 other frames: pass 0.50 ms, "
        "composition 0.00 ms\n");
    std::vector<std::uint16_t> frame { 1, 2, 2, 0xFFFF, 1 };
    // The values are 1, 2 and 0xFFFF; repeats count once, whether side by side or apart.
    EXPECT_EQ(distinct_colours(frame), 3u);
}

} // namespace

} // namespace q2_start_test
