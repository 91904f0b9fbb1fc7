// The program's library window on a real (virtual) X display: with two
// generated game-1 folders in the game library, a plain start shows the
// library screen; keys sent by xdotool move the focus, which the screenshot
// shows, and Enter starts the second game, whose window replaces it. With
// one game, Shift held at the start brings the library instead of the game.
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace library_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

class LibraryOnX : public xvfb_display::SuiteOnX<LibraryOnX> { };

using xvfb_display::poll_until;
using xvfb_display::sh;

std::optional<xvfb_display::Picture> screenshot(std::string const& display, std::string const& window, TempDir const& dir)
{
    auto file = dir / "shot.ppm";
    auto r = sh("DISPLAY=" + display + " timeout 10 import -window " + window + " -depth 8 ppm:" + shell_quote(file.string()));
    if (r.exit_code != 0)
        return std::nullopt;
    return xvfb_display::read_ppm(quelvara_testing::read_file(file));
}

std::optional<std::string> find_window(std::string const& display)
{
    return xvfb_display::find_window("^Quelvara Brisel", std::chrono::seconds(20), "--onlyvisible", display);
}

int red(std::uint32_t rgb) { return int(rgb >> 16); }
int green(std::uint32_t rgb) { return int((rgb >> 8) & 0xFF); }
int blue(std::uint32_t rgb) { return int(rgb & 0xFF); }

// The list panel's gold rule and its dark blue inside: the library screen.
bool library_screen(xvfb_display::Picture const& p)
{
    if (p.width != 960 || p.height != 720)
        return false;
    // Picture rows 105 and 107 are window rows 157 to 161 at scale 1.5.
    bool gold = false;
    for (int y = 156; y <= 162; ++y) {
        auto c = p.at(480, y);
        gold = gold || (red(c) > 150 && red(c) > blue(c) + 60);
    }
    auto inside = p.at(480, 450);
    return gold && blue(inside) > red(inside) && red(inside) < 40;
}

// The focused row's highlight band: bluer than the panel around it.
int band_blue(xvfb_display::Picture const& p, int y) { return blue(p.at(700, y)) + green(p.at(700, y)); }

} // namespace

// Generated game-1 folders in `dir`, named, in the game library of the
// data folder `dir`/data; false with the generator's output when one fails.
testing::AssertionResult library_of(TempDir const& dir, std::vector<std::string> const& names)
{
    std::string lines;
    for (auto const& name : names) {
        auto made = sh("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
            + " --build quelvara-cd-en-687104 --out " + shell_quote((dir / name).string()));
        if (made.exit_code != 0)
            return testing::AssertionFailure() << made.out;
        lines += (dir / name).string() + "\n";
    }
    std::filesystem::create_directories(dir / "data");
    quelvara_testing::write_file(dir / "data/games.txt", lines);
    return testing::AssertionSuccess();
}

// The program started in the background on the display with the data
// folder `dir`/data, its output in `dir`/run.log; its process id.
std::string start_program(std::string const& display, TempDir const& dir)
{
    auto started = sh("env DISPLAY=" + display + " QUELVARA_LOG=info SDL_AUDIODRIVER=dummy timeout 120 " + shell_quote(QUELVARA_EXECUTABLE)
        + " --data-dir " + shell_quote((dir / "data").string()) + " > " + shell_quote((dir / "run.log").string()) + " 2>&1 & echo $!");
    return started.out.substr(0, started.out.find('\n'));
}

// Shift held on the display (through the X test extension) until the end
// of the scope, so that a failing test leaves no key down for the next.
class HeldShift {
public:
    explicit HeldShift(std::string display) : m_display(std::move(display))
    {
        m_held = sh("DISPLAY=" + m_display + " xdotool keydown shift").exit_code == 0;
    }
    ~HeldShift() { sh("DISPLAY=" + m_display + " xdotool keyup shift"); }
    HeldShift(HeldShift const&) = delete;
    HeldShift& operator=(HeldShift const&) = delete;
    bool held() const { return m_held; }

private:
    std::string m_display;
    bool m_held = false;
};

TEST_F(LibraryOnX, TwoGamesShowTheLibraryAndEnterStartsTheChosenOne)
{
    TempDir dir;
    std::string const display = s_display->name();
    ASSERT_TRUE(library_of(dir, { "first", "second" }));

    auto log = dir / "run.log";
    auto pid = start_program(display, dir);
    auto text = [&] {
        auto bytes = quelvara_testing::read_file(log);
        return std::string(bytes.begin(), bytes.end());
    };
    auto id = find_window(display);
    if (!id) {
        sh("kill " + pid);
        FAIL() << "the window did not appear\n" << text();
    }

    std::optional<xvfb_display::Picture> shot;
    ASSERT_TRUE(poll_until([&] {
        shot = screenshot(display, *id, dir);
        return shot && library_screen(*shot);
    })) << "no library screen\n" << text();
    // Rows are 40 picture pixels apart: the first row's band (picture y 117
    // to 154) is lit, the second's (157 to 194) not.
    int const first_row = 205, second_row = 265;
    EXPECT_GT(band_blue(*shot, first_row), band_blue(*shot, second_row) + 10);

    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool windowfocus --sync " + *id + " key Down").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = screenshot(display, *id, dir);
        return shot && library_screen(*shot) && band_blue(*shot, second_row) > band_blue(*shot, first_row) + 10;
    })) << "the focus did not move\n" << text();

    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key Return").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return text().find("game folder " + (dir / "second").string()) != std::string::npos; }))
        << text();
    // The game's window: the library screen is gone.
    std::optional<std::string> game;
    EXPECT_TRUE(poll_until([&] {
        game = find_window(display);
        if (!game)
            return false;
        shot = screenshot(display, *game, dir);
        return shot && !library_screen(*shot);
    }, 40s)) << text();
    // The chosen game is now the last played, first in the library.
    EXPECT_EQ(quelvara_testing::read_text(dir / "data/games.txt"),
        (dir / "second").string() + "\n" + (dir / "first").string() + "\n");

    if (game)
        sh("DISPLAY=" + display + " xdotool windowclose " + *game);
    EXPECT_TRUE(poll_until([&] { return sh("kill -0 " + pid).exit_code != 0; })) << text();
    sh("kill " + pid);
}

TEST_F(LibraryOnX, ShiftHeldAtTheStartShowsTheLibraryInsteadOfTheOnlyGame)
{
    TempDir dir;
    std::string const display = s_display->name();
    ASSERT_TRUE(library_of(dir, { "only" }));

    // Shift is down before the program starts: the game's window sees it as
    // soon as it has the keyboard, inside the start-up grace.
    HeldShift shift(display);
    ASSERT_TRUE(shift.held());
    auto log = dir / "run.log";
    auto pid = start_program(display, dir);
    auto text = [&] {
        auto bytes = quelvara_testing::read_file(log);
        return std::string(bytes.begin(), bytes.end());
    };
    // The library's own window (its title is the program's name alone).
    std::optional<std::string> library;
    std::optional<xvfb_display::Picture> shot;
    bool const shown = poll_until([&] {
        library = xvfb_display::first_window("^Quelvara Brisel$", "--onlyvisible", display);
        if (!library)
            return false;
        shot = screenshot(display, *library, dir);
        return shot && library_screen(*shot);
    }, 40s);
    EXPECT_TRUE(shown) << "no library screen\n" << text();
    auto const out = text();
    EXPECT_NE(out.find("game folder " + (dir / "only").string()), std::string::npos) << out;
    EXPECT_NE(out.find("Shift held at start-up: the game library"), std::string::npos) << out;

    if (library)
        sh("DISPLAY=" + display + " xdotool windowclose " + *library);
    EXPECT_TRUE(poll_until([&] { return sh("kill -0 " + pid).exit_code != 0; })) << text();
    sh("kill " + pid);
}

} // namespace library_xvfb_test
