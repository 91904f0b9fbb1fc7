// Files of games 1 and 2 damaged on disk, in the program's window on a
// virtual X display: the game meets a panorama or a start-up film cut short,
// the box that names the file and says what to do shows over the game's
// window, and once it is closed the game goes on (game 2 in its view over a
// grey panorama, game 1 back at or on to its player screen) until the window
// is closed, with exit code 0.
// And the welcome box with no game on a screen too low for its text, shown
// whole in pages.
#include "quelvara_test_support/g1_unpacked.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>

namespace file_notices_xvfb_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::box_now;
using xvfb_display::poll_until;
using xvfb_display::sh;

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

void cut(fs::path const& file)
{
    auto bytes = quelvara_testing::read_file(file);
    bytes.resize(bytes.size() / 3);
    fs::remove(file);
    quelvara_testing::write_file(file, bytes);
}

struct WindowCase {
    char const* name;
    // Copies the game into dir/game with its panorama cut; gives the
    // program's arguments after the data folder and the variables before it.
    std::function<std::pair<std::string, std::string>(TempDir const& dir)> start;
    char const* title; // the game window's title (an xdotool pattern)
    char const* told;  // the notice's line, in the log and in the box
};

void PrintTo(WindowCase const& c, std::ostream* out) { *out << c.name; }

class FileNoticesOnX : public xvfb_display::ProgramsOnX<FileNoticesOnX>, public testing::WithParamInterface<WindowCase> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "xwininfo", "xdotool", "import" };
};

std::pair<std::string, std::string> game1_cut_panorama(TempDir const& dir)
{
    auto const& g = g1_unpacked::shared();
    EXPECT_TRUE(g.ok) << g.generated.output;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/CYCLO/PLACE1.HNM");
    return { "--new-game " + shell_quote((dir / "game").string()), "" };
}

// Game 1 started as a player starts it, its first start-up film cut: the
// original plays what it can of it without a word; the fixed game tells it
// and goes on to the player screen.
std::pair<std::string, std::string> game1_cut_start_film(TempDir const& dir)
{
    auto const& g = g1_unpacked::shared();
    EXPECT_TRUE(g.ok) << g.generated.output;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/UBB_VUE/LOGO15N.HNM");
    return { shell_quote((dir / "game").string()), "" };
}

std::pair<std::string, std::string> game2_cut_panorama(TempDir const& dir)
{
    auto const& g = g2_world::generated("normal");
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/datas_q2/warp/tib001.hnm");
    return { "--view 1 " + shell_quote((dir / "game").string()), "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
}

WindowCase const kCases[] = {
    { "Game1Panorama", game1_cut_panorama, "^Quelvara Brisel - ",
        "cyclo\\place1.hnm: cut short (shorter than its contents say: truncated file). Check the game's disc or folder, or install the game "
        "again." },
    { "Game1StartFilm", game1_cut_start_film, "^Quelvara Brisel - ",
        "ubb_vue\\logo15n.hnm: cut short (shorter than its contents say: truncated file). Check the game's disc or folder, or install the "
        "game again." },
    { "Game2Panorama", game2_cut_panorama, "^Quelvara II - Quelvara Brisel$",
        "datas_q2\\warp\\tib001.hnm: cut short (shorter than its contents say: truncated file). Check the game's disc or folder, or install "
        "the game again." },
};

TEST_P(FileNoticesOnX, TheBoxShowsOverTheGameAndTheGameGoesOn)
{
    auto const& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // SDL shows the box from a forked child. Game 1 goes back to its player
    // screen with its loader and sound threads running, and the address
    // sanitizer's allocator (which has no handler for a fork) can be left
    // locked in the child, which then never draws the box.
    if (std::string_view(c.name) == "Game1Panorama")
        GTEST_SKIP() << "a forked box over game 1's threads under the address sanitizer";
#endif
    TempDir dir;
    auto const [arguments, env] = c.start(dir);
    ASSERT_FALSE(HasFailure());
    xvfb_display::Running run(dir.path(),
        xvfb_display::program_command(dir / "data", arguments, std::nullopt, env + (env.empty() ? "" : " ") + "SDL_RENDER_DRIVER=software"),
        c.title);
    ASSERT_FALSE(run.id.empty()) << "no game window\n" << run.log();
    std::optional<std::string> box;
    ASSERT_TRUE(poll_until([&] { return (box = box_now()).has_value(); }, 60s)) << "no box\n" << run.log();
    // The box is on the screen, over the game's window, and its text is the
    // notice's line, also in the log.
    auto const on_screen = sh("xwininfo -id " + *box);
    EXPECT_TRUE(has(on_screen.out, "Map State: IsViewable")) << on_screen.out;
    TempDir shots;
    auto const screen = shots / "screen.ppm";
    ASSERT_EQ(sh("timeout 10 import -window root -depth 8 ppm:" + shell_quote(screen.string())).exit_code, 0);
    auto const picture = xvfb_display::read_ppm(quelvara_testing::read_file(screen));
    ASSERT_TRUE(picture);
    EXPECT_GT(xvfb_display::colours(*picture), 2u);
    EXPECT_TRUE(poll_until([&] { return has(run.log(), c.told); }, 10s)) << c.told << "\n" << run.log();
    EXPECT_FALSE(has(run.log(), "Fichier introuvable")) << run.log();
    // Closed with Enter: the game goes on.
    EXPECT_TRUE(xvfb_display::press_ok(*box)) << "the box stays\n" << run.log();
    // The game draws its picture again once the box is gone.
    EXPECT_TRUE(run.shot_until(xvfb_display::more_colours_than(1), 30s)) << "a flat window\n" << run.log();
    EXPECT_FALSE(run.ended()) << run.log();
    // Told once: the same file brings no second box.
    EXPECT_FALSE(box_now()) << run.log();
    run.close();
    auto const code = run.exit_code();
    ASSERT_TRUE(code) << run.log();
    EXPECT_EQ(*code, 0) << run.log();
}

INSTANTIATE_TEST_SUITE_P(Games1And2, FileNoticesOnX, testing::ValuesIn(kCases), [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the welcome box

// A screen 768 pixels high, where the welcome box with no game holds fewer
// lines than its text.
class WelcomeOnX : public xvfb_display::ProgramsOnX<WelcomeOnX> {
public:
    static constexpr int kScreenWidth = 1024;
    static constexpr int kScreenHeight = 768;
    static constexpr std::array kTools { "xwininfo", "xdotool" };
};

// The welcome shows all of its help a page at a time: its first page fits
// the screen, Enter ("More") shows the next page in a box of its own, and
// Escape there is "Quit".
TEST_F(WelcomeOnX, TheWelcomeShowsAllOfItsTextInPagesThatFitTheScreen)
{
    TempDir dir;
    fs::create_directories(dir / "home");
    xvfb_display::Running run(dir.path(),
        "env HOME=" + shell_quote((dir / "home").string()) + " XDG_DATA_HOME= QUELVARA_BRISEL_SEARCH_ROOTS= "
            + xvfb_display::program_command(dir / "data", ""),
        "");
    std::optional<std::string> first;
    ASSERT_TRUE(poll_until([&] { return (first = box_now()).has_value(); }, 60s)) << "no box\n" << run.log();
    auto const fits = [](std::string const& box) {
        std::optional<xvfb_display::Geometry> g;
        return poll_until([&] {
            g = xvfb_display::geometry_of(box);
            return g && g->y >= 0 && g->y + g->height <= kScreenHeight && g->x >= 0 && g->x + g->width <= kScreenWidth;
        }, 5s);
    };
    EXPECT_TRUE(fits(*first)) << run.log();
    // A key sent before the box takes input is lost: Enter again while the
    // first page is still there.
    std::optional<std::string> second;
    ASSERT_TRUE(poll_until([&] {
        second = box_now();
        if (second == first) {
            sh("xdotool mousemove --window " + *first + " 20 20 windowfocus " + *first + " key Return");
            std::this_thread::sleep_for(1s);
            second = box_now();
        }
        return second.has_value() && *second != *first;
    }, 40s)) << "no second page\n"
             << run.log();
    EXPECT_TRUE(fits(*second)) << run.log();
    EXPECT_FALSE(run.ended()) << run.log();
    EXPECT_TRUE(xvfb_display::press_on_box(*second, "Escape")) << run.log();
    auto const code = run.exit_code();
    ASSERT_TRUE(code) << run.log();
    EXPECT_EQ(*code, 0) << run.log();
}

} // namespace

} // namespace file_notices_xvfb_test
