// Game 2 in the program's window on a real (virtual) X display: the
// generated game of tools/g2world opens in a window and shows its panorama
// as the headless run draws it, F10 opens the options overlay, the arrow
// keys turn the view, the game's own menu saves and loads and the pointer's
// moves over it show on its page and leave the view behind it alone, a save
// it cannot write is told and leaves the view undimmed, and with HD on the
// window shows the headless run's HD picture, and a view turned away from
// its animations stands still as the picture composed whole.
#include "program_run.h"
#include "quelvara_testing.h"
#include "quelvara_test_support/g2_world.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace q2_window_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::poll_until;
using xvfb_display::sh;

class Q2WindowOnX : public xvfb_display::ProgramsOnX<Q2WindowOnX> { };

std::optional<xvfb_display::Picture> read_picture(std::string const& source, std::filesystem::path const& file)
{
    auto r = sh(source + " -depth 8 ppm:" + shell_quote(file.string()));
    if (r.exit_code != 0)
        return std::nullopt;
    return xvfb_display::read_ppm(quelvara_testing::read_file(file));
}

// The game's folder of data, log and exit code.
struct GameFiles {
    TempDir dir;
};

// The game, started in the background with its log in a file.
struct Game : GameFiles, xvfb_display::Running {
    explicit Game(std::string const& options)
        : Running(dir.path(),
              xvfb_display::program_command(dir / "data", options + " " + shell_quote(g2_world::generated("normal").folder.string()),
                  g2_world::generated("normal").builds),
              "^Quelvara II - Quelvara Brisel$")
    {
    }
};

// The game with a regular file where its save folder goes, so that every
// save fails to be written (the tests run as root, whom a folder without
// write permission does not stop).
struct SaveFolderAFile {
    TempDir dir;
    SaveFolderAFile()
    {
        std::filesystem::create_directories(dir / "data" / "quelvara2");
        quelvara_testing::write_file(dir / "data" / "quelvara2" / "save", std::string("not a folder"));
    }
};
struct GameSavingNothing : SaveFolderAFile, xvfb_display::Running {
    explicit GameSavingNothing(std::string const& options)
        : Running(dir.path(),
              xvfb_display::program_command(dir / "data", options + " " + shell_quote(g2_world::generated("normal").folder.string()),
                  g2_world::generated("normal").builds),
              "^Quelvara II - Quelvara Brisel$")
    {
    }
};

// The headless run's picture of the same start, 640 x 480, after the first
// start's please-wait frames of the music copy.
std::optional<xvfb_display::Picture> headless_picture(TempDir const& dir, std::string const& options)
{
    auto const& g = g2_world::generated("normal");
    auto png = dir / "headless.png";
    auto r = sh("env QUELVARA_LOG=off QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) + " " + shell_quote(QUELVARA_EXECUTABLE)
        + " --data-dir " + shell_quote((dir / "hdata").string()) + " --headless " + shell_quote(g.folder.string()) + " 12 " + options
        + " --screenshot " + shell_quote(png.string()));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return read_picture("convert " + shell_quote(png.string()), dir / "headless.ppm");
}

// Points of the panorama away from its sprites and the centre cross.
constexpr std::pair<int, int> kProbes[] = { { 320, 60 }, { 500, 120 }, { 200, 400 }, { 560, 420 }, { 40, 40 }, { 420, 300 } };

// Whether the 1280 x 960 window shows the 640 x 480 picture doubled at the probes.
bool shows(xvfb_display::Picture const& shot, xvfb_display::Picture const& picture)
{
    if (shot.width != 1280 || shot.height != 960)
        return false;
    for (auto [x, y] : kProbes) {
        if (shot.at(2 * x + 1, 2 * y + 1) != picture.at(x, y))
            return false;
    }
    return true;
}

// The overlay's dark box covers the middle of the window.
bool overlay_shown(xvfb_display::Picture const& shot)
{
    auto const c = shot.at(640, 420);
    return ((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
}

TEST_F(Q2WindowOnX, TheGameOpensInAWindowShowsItsPanoramaAndTakesF10AndTheArrows)
{
    TempDir dir;
    auto reference = headless_picture(dir, "--view 1");
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->width, 640);

    Game game("--view 1");
    ASSERT_FALSE(game.id.empty()) << game.log();
    std::optional<xvfb_display::Picture> shot;
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shows(*shot, *reference);
    }, 40s)) << "the panorama is not shown\n" << game.log();
    auto const start = shot;

    // F10 opens the options overlay over the game; Escape closes it.
    EXPECT_EQ(sh("xdotool windowfocus --sync " + game.id + " key F10").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && overlay_shown(*shot);
    }, 40s)) << "no overlay\n" << game.log();
    EXPECT_EQ(sh("xdotool key Escape").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shows(*shot, *reference);
    }, 40s)) << "the overlay stays\n" << game.log();

    // Holding the right arrow turns the view.
    EXPECT_EQ(sh("xdotool keydown Right").exit_code, 0);
    bool const turned = poll_until([&] {
        shot = game.shot();
        return shot && shot->width == 1280 && !shows(*shot, *reference);
    }, 40s);
    sh("xdotool keyup Right");
    EXPECT_TRUE(turned) << "the view does not turn\n" << game.log();
    EXPECT_NE(game.log().find("presenter: "), std::string::npos) << game.log();
}

// A colour of the screenshot near an expected one (the presenter may round).
bool near(std::uint32_t got, std::uint32_t want)
{
    for (int shift : { 0, 8, 16 }) {
        int const a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > 6)
            return false;
    }
    return true;
}

// The generated menu's colours, as the window shows them: the main and load
// pages' backgrounds and the question box's picture.
constexpr std::uint32_t kMainPage = 0x108129;
constexpr std::uint32_t kLoadPage = 0x1081A4;
constexpr std::uint32_t kQuestion = 0x73285A;

// A point of the game's 640 x 480 picture in the 1280 x 960 window.
std::string at(int x, int y) { return std::to_string(2 * x + 1) + " " + std::to_string(2 * y + 1); }

bool pixel_is(xvfb_display::Running const& game, int x, int y, std::uint32_t colour)
{
    auto shot = game.shot();
    return shot && shot->width == 1280 && near(shot->at(2 * x + 1, 2 * y + 1), colour);
}

// Clicks a point of the game's picture.
void click(xvfb_display::Running const& game, int x, int y) { sh("xdotool mousemove --window " + game.id + " " + at(x, y) + " click 1"); }

// Waits until the window shows the view of `reference`, gives the game the
// keyboard and opens its menu with Escape.
// How many times the program's main thread blocked (its voluntary context
// switches) in `span`: a loop that steps its game every frame blocks once
// a frame at least; none when the program is not found.
std::optional<long> blocks_in(xvfb_display::Running const& game, std::chrono::seconds span)
{
    auto const program = sh("below() { for c in $(pgrep -P \"$1\"); do echo \"$c\"; below \"$c\"; done; }; for c in $(below " + game.pid
        + "); do [ \"$(cat /proc/$c/comm)\" = quelvara-brisel ] && echo $c; done").out;
    std::string const pid = program.substr(0, program.find('\n'));
    if (pid.empty())
        return std::nullopt;
    auto const switches = [&]() -> std::optional<long> {
        auto const status = quelvara_testing::read_text("/proc/" + pid + "/task/" + pid + "/status");
        constexpr std::string_view kField = "\nvoluntary_ctxt_switches:";
        auto const at = status.find(kField);
        if (at == std::string::npos)
            return std::nullopt;
        return std::atol(status.c_str() + at + kField.size());
    };
    auto const before = switches();
    std::this_thread::sleep_for(span);
    auto const after = switches();
    if (!before || !after)
        return std::nullopt;
    return *after - *before;
}

void open_menu_over(xvfb_display::Running const& game, xvfb_display::Picture const& reference)
{
    std::optional<xvfb_display::Picture> shot;
    ASSERT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shows(*shot, reference);
    }, 40s)) << "the panorama is not shown\n" << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    ASSERT_TRUE(poll_until([&] {
        sh("xdotool key Escape");
        return poll_until([&] { return pixel_is(game, 300, 420, kMainPage); }, 5s);
    }, 40s)) << "no menu\n" << game.log();
}

TEST_F(Q2WindowOnX, TheGamesMenuSavesAndLoadsWithTheMouse)
{
    Game game("--view 1");
    ASSERT_FALSE(game.id.empty()) << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);

    // Escape opens the game's main page.
    ASSERT_TRUE(poll_until([&] {
        sh("xdotool key Escape");
        return poll_until([&] { return pixel_is(game, 300, 420, kMainPage); }, 5s);
    }, 40s)) << "no menu\n" << game.log();

    // The disc opens the drawer; its save button asks, Yes saves.
    click(game, 100, 280);
    ASSERT_TRUE(poll_until([&] {
        click(game, 120, 370);
        return pixel_is(game, 315, 255, kQuestion);
    }, 40s)) << "no save question\n" << game.log();
    click(game, 290, 230);
    ASSERT_TRUE(poll_until([&] { return game.log().find("saved ") != std::string::npos; }, 40s)) << game.log();
    auto const save = game.dir / "data" / "quelvara2" / "save" / "QVL00_00.SAV";
    EXPECT_TRUE(std::filesystem::exists(save)) << game.log();

    // The menu closes after saving; opened again, the drawer's load button
    // shows the saves, and the save's picture loads it.
    ASSERT_TRUE(poll_until([&] { return !pixel_is(game, 300, 420, kMainPage); }, 40s)) << game.log();
    ASSERT_TRUE(poll_until([&] {
        sh("xdotool key Escape");
        return poll_until([&] { return pixel_is(game, 300, 420, kMainPage); }, 5s);
    }, 40s)) << "no menu after saving\n" << game.log();
    ASSERT_TRUE(poll_until([&] {
        click(game, 120, 270);
        return pixel_is(game, 300, 420, kLoadPage);
    }, 40s)) << "no load page\n" << game.log();
    click(game, 138, 159);
    EXPECT_TRUE(poll_until([&] { return game.log().find("Loaded game: wam=tibet.wam") != std::string::npos; }, 40s)) << game.log();
}

// A menu save that cannot be written is told in the program's box; once it
// is closed the game's view comes back as it was, not dimmed behind the
// menu's own disk-error notice.
TEST_F(Q2WindowOnX, AMenuSaveThatIsNotWrittenIsToldAndTheViewComesBackUndimmed)
{
    TempDir dir;
    auto reference = headless_picture(dir, "--view 1");
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->width, 640);

    GameSavingNothing game("--view 1");
    ASSERT_FALSE(game.id.empty()) << game.log();
    open_menu_over(game, *reference);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<xvfb_display::Picture> shot;
    click(game, 100, 280);
    ASSERT_TRUE(poll_until([&] {
        click(game, 120, 370);
        return pixel_is(game, 315, 255, kQuestion);
    }, 40s)) << "no save question\n" << game.log();
    click(game, 290, 230);

    // The box tells the save that was not written and why (a file stands
    // where the save folder should be); Enter closes it.
    std::optional<std::string> box;
    ASSERT_TRUE(poll_until([&] { return (box = xvfb_display::box_now()).has_value(); }, 60s)) << "no box\n" << game.log();
    EXPECT_TRUE(poll_until([&] { return game.log().find("QVL00_00.SAV: could not be written (Not a directory).") != std::string::npos; }, 10s))
        << game.log();
    EXPECT_TRUE(xvfb_display::press_ok(*box)) << "the box stays\n" << game.log();
    // No window manager gives the game its focus back here.
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shows(*shot, *reference);
    }, 40s)) << "the view stays dimmed\n" << game.log();
    EXPECT_FALSE(game.ended()) << game.log();
}

// The pointer's moves over the game's menu point at its buttons: Escape,
// moves across the window and Escape again leave the view where it was, so
// that the window shows the headless run's picture of the same view again.
TEST_F(Q2WindowOnX, PointerMovesOverTheGamesMenuLeaveTheViewWhereItWas)
{
    TempDir dir;
    auto reference = headless_picture(dir, "--view 1");
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->width, 640);

    Game game("--view 1");
    ASSERT_FALSE(game.id.empty()) << game.log();
    open_menu_over(game, *reference);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<xvfb_display::Picture> shot;

    // Wide moves to every side, each as the engine would turn by the most;
    // the events reach the game before the Escape that follows them.
    for (auto [x, y] : { std::pair(20, 20), std::pair(620, 40), std::pair(600, 460), std::pair(30, 440), std::pair(320, 240),
             std::pair(630, 240), std::pair(10, 240) })
        ASSERT_EQ(sh("xdotool mousemove --window " + game.id + " " + at(x, y)).exit_code, 0);
    ASSERT_EQ(sh("xdotool key Escape").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shows(*shot, *reference);
    }, 40s)) << "the view moved behind the menu\n" << game.log();
}

// The game's menu page stands still between the pointer's moves, its loop
// asleep, and shows each of them: the pointer taken over its buttons and
// back to a corner gives the page's picture of that corner again, pixel for
// pixel, and Escape gives back the view.
TEST_F(Q2WindowOnX, TheGamesMenuPageShowsThePointersMovesAndComesBackAsItWas)
{
    TempDir dir;
    auto reference = headless_picture(dir, "--view 1");
    ASSERT_TRUE(reference);
    Game game("--view 1");
    ASSERT_FALSE(game.id.empty()) << game.log();
    open_menu_over(game, *reference);
    ASSERT_FALSE(HasFatalFailure());
    auto move_to = [&](int x, int y) { ASSERT_EQ(sh("xdotool mousemove --window " + game.id + " " + at(x, y)).exit_code, 0); };
    // Two shots a while apart that agree: the page stands still.
    auto standing = [&] {
        std::optional<xvfb_display::Picture> last, shot;
        EXPECT_TRUE(poll_until([&] {
            last = std::exchange(shot, game.shot());
            return last && shot && shot->width == 1280 && last->rgb == shot->rgb;
        }, 40s)) << "the page does not stand still\n" << game.log();
        return shot;
    };
    move_to(20, 20);
    auto const corner = standing();
    ASSERT_TRUE(corner);
    // Standing still the page waits for the player: the loop sleeps until
    // the next event, waking a few times a second, where stepping it every
    // frame would block 120 times in two seconds.
    std::this_thread::sleep_for(1s);
    auto const blocks = blocks_in(game, 2s);
    ASSERT_TRUE(blocks) << game.state();
    EXPECT_LT(*blocks, 40) << "the loop wakes each frame over a page that waits";
    move_to(600, 440);
    auto const over_exit = standing();
    ASSERT_TRUE(over_exit);
    EXPECT_NE(over_exit->rgb, corner->rgb) << "the page's cursor does not follow the pointer";
    move_to(20, 20);
    std::optional<xvfb_display::Picture> shot;
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shot->rgb == corner->rgb;
    }, 40s)) << "the page does not come back as it was\n" << game.log();
    ASSERT_EQ(sh("xdotool key Escape").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shows(*shot, *reference);
    }, 40s)) << "the view does not come back\n" << game.log();
}

// With --hd the 1280 x 960 window shows the HD picture that the headless
// run composes for a window of that size.
TEST_F(Q2WindowOnX, WithHdTheWindowShowsTheHeadlessHdPicture)
{
    TempDir dir;
    auto reference = headless_picture(dir, "--view 1 --hd --size 1280x960");
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->width, 1280);

    Game game("--hd --view 1");
    ASSERT_FALSE(game.id.empty()) << game.log();
    auto hd_shown = [&](xvfb_display::Picture const& shot) {
        if (shot.width != 1280 || shot.height != 960)
            return false;
        for (auto [x, y] : kProbes)
            for (auto [dx, dy] : { std::pair(0, 0), std::pair(1, 0), std::pair(0, 1), std::pair(1, 1) })
                if (!near(shot.at(2 * x + dx, 2 * y + dy), reference->at(2 * x + dx, 2 * y + dy)))
                    return false;
        return true;
    };
    std::optional<xvfb_display::Picture> shot;
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && hd_shown(*shot);
    }, 40s)) << "the HD picture is not shown\n" << game.log();
}

// With --hd, the view turned away from its animations with the pointer
// stands still in the window while they play on out of sight (each pass
// compares only the rows its pointer was drawn over and presents nothing),
// and what the window keeps is the picture composed whole: the options
// overlay opened and closed over it, which composes and presents it whole
// again, leaves every pixel as it was.
TEST_F(Q2WindowOnX, WithHdAViewTurnedFromItsAnimationsStandsAsTheWholePicture)
{
    Game game("--hd --view 1");
    ASSERT_FALSE(game.id.empty()) << game.log();
    std::optional<xvfb_display::Picture> shot;
    ASSERT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shot->width == 1280 && shot->height == 960;
    }, 40s)) << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(sh("xdotool mousemove_relative -- 225 0").exit_code, 0);
    // Two shots a second apart that agree: the view stands still.
    std::optional<xvfb_display::Picture> still;
    EXPECT_TRUE(poll_until([&] {
        auto const before = game.shot();
        std::this_thread::sleep_for(1s);
        still = game.shot();
        return before && still && still->width == 1280 && before->rgb == still->rgb;
    }, 60s)) << "the turned view does not stand still\n" << game.log();
    ASSERT_TRUE(still);
    for (int k = 0; k < 3; ++k) {
        std::this_thread::sleep_for(500ms);
        shot = game.shot();
        ASSERT_TRUE(shot);
        EXPECT_TRUE(shot->rgb == still->rgb) << "shot " << k << ": the turned view changed";
    }
    ASSERT_EQ(sh("xdotool key F10").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shot->width == 1280 && overlay_shown(*shot);
    }, 40s)) << "the overlay does not open\n" << game.log();
    ASSERT_EQ(sh("xdotool key Escape").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shot->rgb == still->rgb;
    }, 40s)) << "the view composed whole differs from the one kept\n" << game.log();
}

} // namespace

} // namespace q2_window_xvfb_test
