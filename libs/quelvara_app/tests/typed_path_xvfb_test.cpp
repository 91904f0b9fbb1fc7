// The typed game-folder path on a real (virtual) X display: with no desktop
// portal, no zenity and no kdialog, "Add a game folder…" on the empty
// library screen shows the text field in the library's window; the path of a
// generated game-1 folder typed there with xdotool (a wrong one first) and
// Enter add the game to the game library. At the first start, before any
// library window, the field opens in a window of its own and the game typed
// there plays.
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <chrono>

namespace typed_path_xvfb_test {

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

// A generated game-1 folder; false with the generator's output when it fails.
testing::AssertionResult make_game(std::filesystem::path const& folder)
{
    auto made = sh("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build quelvara-cd-en-687104 --out " + shell_quote(folder.string()));
    if (made.exit_code != 0)
        return testing::AssertionFailure() << made.out;
    return testing::AssertionSuccess();
}

// The program started in the background on the display where no picker
// runs: an empty PATH (no zenity, no kdialog) and a session bus that is not
// there (no desktop portal). Its home and search roots are empty folders of
// `dir`, its data folder `dir`/data and its output `dir`/run.log; its
// process id.
std::string start_without_picker(std::string const& display, TempDir const& dir, std::string const& options)
{
    for (auto const* sub : { "data", "empty-path", "home", "roots" })
        std::filesystem::create_directories(dir / sub);
    auto const timeout = sh("command -v timeout").out;
    auto started = sh("env -u XDG_RUNTIME_DIR PATH=" + shell_quote((dir / "empty-path").string())
        + " HOME=" + shell_quote((dir / "home").string()) + " QUELVARA_BRISEL_SEARCH_ROOTS=" + shell_quote((dir / "roots").string())
        + " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quelvara-bus DISPLAY=" + display
        + " QUELVARA_LOG=info SDL_AUDIODRIVER=dummy " + timeout.substr(0, timeout.find('\n')) + " 120 "
        + shell_quote(QUELVARA_EXECUTABLE) + " " + options + " --data-dir " + shell_quote((dir / "data").string()) + " > "
        + shell_quote((dir / "run.log").string()) + " 2>&1 & echo $!");
    return started.out.substr(0, started.out.find('\n'));
}

// The visible windows named for the program.
std::vector<std::string> program_windows(std::string const& display, std::string const& pattern)
{
    auto r = sh("DISPLAY=" + display + " xdotool search --onlyvisible --name '" + pattern + "'");
    std::vector<std::string> out;
    if (r.exit_code != 0)
        return out;
    std::size_t at = 0;
    while (at < r.out.size()) {
        auto end = r.out.find('\n', at);
        auto line = r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty())
            out.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// Waits for the library's window showing its page (not the field); its id.
bool library_shown(std::string const& display, TempDir const& dir, std::string& id)
{
    return poll_until([&] {
        auto found = xvfb_display::first_window("^Quelvara Brisel$", "--onlyvisible", display);
        if (!found)
            return false;
        id = *found;
        auto shot = photograph(display, id, dir);
        return shot && library_page(*shot) && !field_page(*shot);
    }, 40s);
}

} // namespace

TEST_F(TypedPathOnX, APathTypedInTheLibraryWindowAddsTheGame)
{
    TempDir dir;
    std::string const display = s_display->name();
    auto const game = dir / "My Games/Driftlore CD";
    ASSERT_TRUE(make_game(game));
    auto const log = dir / "run.log";
    auto const pid = start_without_picker(display, dir, "--launcher");
    auto text = [&] { return quelvara_testing::read_text(log); };

    std::string id;
    std::optional<xvfb_display::Picture> shot;
    if (!library_shown(display, dir, id)) {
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
    // Each Enter waits for the field's answer in the log before the next
    // keys.
    auto const wrong = (dir / "nowhere").string();
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool type --delay 5 " + shell_quote(wrong)).exit_code, 0);
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key Return").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return text().find("typed path refused: " + wrong + ": ") != std::string::npos; })) << text();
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

TEST_F(TypedPathOnX, ALongSearchOfTheTypedFolderLeavesTheWindowAnswering)
{
    // A folder of 14^4 folders four levels deep, searched for games: the
    // search runs beside the window, and quitting stops it and ends the
    // program at once instead of after the whole walk.
    TempDir dir;
    std::string const display = s_display->name();
    auto const tree = dir / "tree";
    std::filesystem::create_directories(tree);
    auto made = sh("cd " + shell_quote(tree.string()) + " && bash -c 'mkdir -p a{0..13}/b{0..13}/c{0..13}/d{0..13}'");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    auto const log = dir / "run.log";
    auto const pid = start_without_picker(display, dir, "--launcher");
    auto text = [&] { return quelvara_testing::read_text(log); };
    std::string id;
    if (!library_shown(display, dir, id)) {
        sh("kill " + pid);
        FAIL() << "no library screen\n" << text();
    }
    // The path is typed right behind the key that asks for the field, before
    // the field is shown: the field keeps all of it, and not the "a".
    // (xdotool's "type" takes the rest of its command as text, so Return is
    // a command of its own.)
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool windowfocus --sync " + id + " key a type --delay 5 " + shell_quote(tree.string()))
                  .exit_code,
        0);
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key Return").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return text().find("the path is typed in the library window") != std::string::npos; })) << text();
    EXPECT_TRUE(poll_until([&] { return text().find("looking for games in " + tree.string()) != std::string::npos; })) << text();
    // The program is asked to quit while the search runs (SDL turns the
    // signal, passed on by timeout, into its quit event): it is taken.
    sh("kill -TERM " + pid);
    bool const ended = poll_until([&] { return sh("kill -0 " + pid).exit_code != 0; }, 10s);
    if (!ended)
        sh("kill " + pid);
    EXPECT_TRUE(ended) << "the close waited for the search\n" << text();
    EXPECT_NE(text().find("the search of " + tree.string() + " was stopped"), std::string::npos) << text();
}

TEST_F(TypedPathOnX, AtTheFirstStartTheFieldHasAWindowOfItsOwn)
{
    QUELVARA_REQUIRE_TOOL("xwininfo");
    TempDir dir;
    std::string const display = s_display->name();
    auto const game = dir / "Driftlore";
    ASSERT_TRUE(make_game(game));
    auto const log = dir / "run.log";
    auto const pid = start_without_picker(display, dir, "");
    auto text = [&] { return quelvara_testing::read_text(log); };

    // Nothing found: the welcome box, whose first button (Enter) asks for
    // the game folder. The box is a plain X window without a class, which
    // xdotool's search does not list: it is found in the root's children.
    std::vector<std::string> boxes;
    if (!poll_until([&] {
            auto r = sh("DISPLAY=" + display + " xwininfo -root -children | grep '\"Quelvara Brisel\": ()' | awk '{print $1}'");
            boxes = r.exit_code == 0 && !r.out.empty() ? std::vector<std::string> { r.out.substr(0, r.out.find('\n')) }
                                                       : std::vector<std::string> {};
            return !boxes.empty();
        }, 40s)) {
        sh("kill " + pid);
        FAIL() << "no welcome box\n" << text();
    }
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool windowfocus --sync " + boxes.front() + " key Return").exit_code, 0);

    // The field's own window: the typed path's page.
    std::string field;
    std::optional<xvfb_display::Picture> shot;
    bool const shown = poll_until([&] {
        for (auto const& id : program_windows(display, "^Quelvara Brisel$")) {
            shot = photograph(display, id, dir);
            if (shot && field_page(*shot)) {
                field = id;
                return true;
            }
        }
        return false;
    }, 40s);
    if (!shown) {
        sh("kill " + pid);
        FAIL() << "no text field\n" << text();
    }
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool windowfocus --sync " + field + " type --delay 5 " + shell_quote(game.string())).exit_code, 0);
    EXPECT_EQ(sh("DISPLAY=" + display + " xdotool key Return").exit_code, 0);

    // The game plays, recorded in the game library.
    EXPECT_TRUE(poll_until([&] { return text().find("typed folder " + game.string()) != std::string::npos; })) << text();
    EXPECT_TRUE(poll_until([&] { return quelvara_testing::read_text(dir / "data/games.txt") == game.string() + "\n"; })) << text();
    std::vector<std::string> windows;
    EXPECT_TRUE(poll_until([&] {
        windows = program_windows(display, "^Quelvara Brisel");
        return !windows.empty();
    }, 40s)) << text();
    for (auto const& id : windows)
        sh("DISPLAY=" + display + " xdotool windowclose " + id);
    EXPECT_TRUE(poll_until([&] { return sh("kill -0 " + pid).exit_code != 0; })) << text();
    sh("kill " + pid);
}

} // namespace typed_path_xvfb_test
