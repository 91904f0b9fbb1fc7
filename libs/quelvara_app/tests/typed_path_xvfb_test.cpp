// The typed game-folder path on a real (virtual) X display: with no desktop
// portal, no zenity and no kdialog, "Add a game folder…" on the empty
// library screen shows the text field in the library's window; the path of a
// generated game-1 folder typed there with xdotool (a wrong one first) and
// Enter add the game to the game library.
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::poll_until;
using xvfb_display::sh;

class TypedPathOnX : public xvfb_display::SuiteOnX<TypedPathOnX> { };

std::optional<xvfb_display::Picture> photograph(std::string const& display, std::string const& window, TempDir const& dir)
{
    auto file = dir / "shot.ppm";
    auto r = sh("DISPLAY=" + display + " timeout 10 import -window " + window + " -depth 8 ppm:" + shell_quote(file.string()));
    if (r.exit_code != 0)
        return std::nullopt;
    return xvfb_display::read_ppm(quelvara_testing::read_file(file));
}

int red(std::uint32_t rgb) { return int(rgb >> 16); }
int blue(std::uint32_t rgb) { return int(rgb & 0xFF); }

// The gold rule over the list panel (picture rows 105 and 107, window rows
// 157 to 161 at scale 1.5): the library's page or the typed path's.
bool library_page(xvfb_display::Picture const& p)
{
    if (p.width != 960 || p.height != 720)
        return false;
    for (int y = 156; y <= 162; ++y) {
        auto c = p.at(480, y);
        if (red(c) > 150 && red(c) > blue(c) + 60)
            return true;
    }
    return false;
}

// The field's gold underline (picture row 264, window rows 396 and 397)
// across the middle of the page: only the typed path's page has it.
bool field_page(xvfb_display::Picture const& p)
{
    if (!library_page(p))
        return false;
    for (int y = 394; y <= 399; ++y) {
        auto c = p.at(480, y);
        if (red(c) > 150 && red(c) > blue(c) + 60)
            return true;
    }
    return false;
}

} // namespace

TEST_F(TypedPathOnX, APathTypedInTheLibraryWindowAddsTheGame)
{
    TempDir dir;
    std::string const display = s_display->name();
    auto const game = dir / "My Games/Driftlore CD";
    auto made = sh("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build quelvara-cd-en-687104 --out " + shell_quote(game.string()));
    ASSERT_EQ(made.exit_code, 0) << made.out;
    std::filesystem::create_directories(dir / "data");
    // No picker runs: an empty PATH (no zenity, no kdialog) and a session bus
    // that is not there (no desktop portal).
    std::filesystem::create_directories(dir / "empty-path");
    auto const log = dir / "run.log";
    auto const timeout = sh("command -v timeout").out;
    auto started = sh("env -u XDG_RUNTIME_DIR PATH=" + shell_quote((dir / "empty-path").string())
        + " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quelvara-bus DISPLAY=" + display
        + " QUELVARA_LOG=info SDL_AUDIODRIVER=dummy " + timeout.substr(0, timeout.find('\n')) + " 120 "
        + shell_quote(QUELVARA_EXECUTABLE) + " --launcher --data-dir " + shell_quote((dir / "data").string()) + " > "
        + shell_quote(log.string()) + " 2>&1 & echo $!");
    auto const pid = started.out.substr(0, started.out.find('\n'));
    auto text = [&] { return quelvara_testing::read_text(log); };

    std::string id;
    std::optional<xvfb_display::Picture> shot;
    bool const shown = poll_until([&] {
        auto r = sh("DISPLAY=" + display + " xdotool search --onlyvisible --name '^Quelvara Brisel$'");
        if (r.exit_code != 0 || r.out.empty())
            return false;
        id = r.out.substr(0, r.out.find('\n'));
        shot = photograph(display, id, dir);
        return shot && library_page(*shot) && !field_page(*shot);
    }, 40s);
    if (!shown) {
        sh("kill " + pid);
        FAIL() << "no library screen\n" << text();
    }

    // "a" asks for a folder: no picker runs, so the field shows.
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool windowfocus --sync " + id + " key a").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return text().find("the path is typed in the library window") != std::string::npos; })) << text();
    EXPECT_TRUE(poll_until([&] {
        shot = photograph(display, id, dir);
        return shot && field_page(*shot);
    })) << "no text field\n" << text();

    // A folder that is not there first: the field stays and says so; then
    // the text is taken back and the game's path typed instead.
    auto const wrong = (dir / "nowhere").string();
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool type --delay 5 " + shell_quote(wrong)).exit_code, 0);
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key Return").exit_code, 0);
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key --repeat " + std::to_string(wrong.size()) + " --delay 5 BackSpace").exit_code, 0);
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool type --delay 5 " + shell_quote(game.string())).exit_code, 0);
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key Return").exit_code, 0);

    EXPECT_TRUE(poll_until([&] { return text().find("typed folder " + game.string()) != std::string::npos; })) << text();
    EXPECT_TRUE(poll_until([&] { return quelvara_testing::read_text(dir / "data/games.txt") == game.string() + "\n"; }))
        << text();
    EXPECT_EQ(text().find("typed folder " + wrong), std::string::npos) << text();
    // Back on the library's page, with the game in the list.
    EXPECT_TRUE(poll_until([&] {
        shot = photograph(display, id, dir);
        return shot && library_page(*shot) && !field_page(*shot);
    })) << text();

    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key Escape").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return sh("kill -0 " + pid).exit_code != 0; })) << text();
    sh("kill " + pid);
}
