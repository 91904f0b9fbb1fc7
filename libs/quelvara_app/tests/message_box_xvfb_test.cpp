// The program's message boxes on a real (virtual) X display of 1280 x 1024,
// once without a window manager and once under a small one (matchbox): the
// first start's welcome, the second running program's refusal, the
// unwritable data folder's warning and a failed save's message each show a
// box that lies inside the screen, so its buttons can be reached, and whose
// text is wrapped to about 600 pixels; each box takes the keyboard's focus
// when it shows, so that Enter and Escape reach it with the pointer away.
// A save that fails while the game's window covers the screen shows its box
// above that window, with the keyboard's focus, and the game plays on.
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace message_box_xvfb_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::Geometry;
using xvfb_display::geometry_of;
using xvfb_display::poll_until;
using xvfb_display::sh;

// The screen as it is, without a window manager.
struct BareScreen {
    static std::optional<std::string> start_window_manager(std::string const&) { return std::nullopt; }
};

// matchbox-window-manager: it frames and places the boxes itself.
struct Matchbox {
    static std::optional<std::string> start_window_manager(std::string const& display)
    {
        if (!quelvara_testing::have_tool("matchbox-window-manager"))
            return std::string("matchbox-window-manager is missing; run the test command");
        auto started = sh("DISPLAY=" + display + " matchbox-window-manager -use_titlebar yes > /dev/null 2>&1 & echo $!");
        s_pid = started.out.substr(0, started.out.find('\n'));
        // Running once it owns the screen's window-manager selection.
        bool up = poll_until([&] { return sh("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK").out.find("window id") != std::string::npos; });
        if (!up)
            return std::string("matchbox-window-manager did not start");
        return std::nullopt;
    }
    static void stop_window_manager()
    {
        if (!s_pid.empty())
            sh("kill " + s_pid);
        s_pid.clear();
    }
    static inline std::string s_pid;
};

template<class Screen>
class BoxesOnX : public xvfb_display::SuiteOnX<BoxesOnX<Screen>> {
protected:
    using Base = xvfb_display::SuiteOnX<BoxesOnX<Screen>>;
    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        if (Base::s_failure.empty() && Base::s_skip.empty()) {
            if (auto why = Screen::start_window_manager(Base::s_display->name()))
                Base::s_failure = *why;
        }
    }
    static void TearDownTestSuite()
    {
        if constexpr (requires { Screen::stop_window_manager(); })
            Screen::stop_window_manager();
        Base::TearDownTestSuite();
    }
    void SetUp() override
    {
        Base::SetUp();
        QUELVARA_REQUIRE_TOOL("xwininfo");
        QUELVARA_REQUIRE_TOOL("flock");
    }

    std::string display() const { return Base::s_display->name(); }
};

using Screens = ::testing::Types<BareScreen, Matchbox>;
TYPED_TEST_SUITE(BoxesOnX, Screens);

// The program started in the background on the display; its process id.
// `prefix` comes before the program (another user, say), `args` after it.
struct Program {
    std::string pid;
    fs::path log;

    bool running() const { return sh("kill -0 " + pid).exit_code == 0; }
    std::string text() const { return quelvara_testing::read_text(log); }
    // The exit code, once it has ended; -1 while it runs on.
    int exit_code() const
    {
        auto r = sh("cat " + shell_quote(log.string() + ".code"));
        return r.exit_code == 0 && !r.out.empty() ? std::stoi(r.out) : -1;
    }
};

Program start_program(std::string const& display, TempDir const& dir, std::string const& args, std::string const& prefix = {})
{
    Program p;
    p.log = dir / "run.log";
    auto started = sh("( env DISPLAY=" + display + " HOME=" + shell_quote((dir / "home").string())
        + " XDG_DATA_HOME= QUELVARA_LOG=info SDL_AUDIODRIVER=dummy " + prefix + " timeout 120 " + shell_quote(QUELVARA_EXECUTABLE)
        + " --data-dir " + shell_quote((dir / "data").string()) + " " + args + " > " + shell_quote(p.log.string())
        + " 2>&1; echo $? > " + shell_quote(p.log.string() + ".code") + " ) > /dev/null 2>&1 & echo $!");
    p.pid = started.out.substr(0, started.out.find('\n'));
    return p;
}

// The box: the window titled just with the program's name. (Its name is
// UTF-8 text, which xdotool's search does not read; xwininfo does.)
std::optional<std::string> find_box(std::string const& display)
{
    std::string id;
    bool found = poll_until([&] {
        auto r = sh("DISPLAY=" + display + " xwininfo -root -tree");
        std::smatch m;
        if (r.exit_code != 0 || !std::regex_search(r.out, m, std::regex("(0x[0-9a-f]+) \"Quelvara Brisel\": ")))
            return false;
        id = m[1];
        return true;
    }, std::chrono::seconds(40));
    return found ? std::optional(id) : std::nullopt;
}

// The box lies inside the screen (its buttons with it) and is no wider
// than a screen of 800 pixels: about 600 pixels of text with the box's
// margins, or its row of buttons.
testing::AssertionResult fits_the_screen(std::string const& display, std::string const& box)
{
    auto screen = geometry_of("root", display);
    std::optional<Geometry> g;
    // A window manager may still be placing the box.
    bool inside = poll_until([&] {
        g = geometry_of(box, display);
        return g && screen && g->x >= 0 && g->y >= 0 && g->x + g->width <= screen->width && g->y + g->height <= screen->height;
    }, std::chrono::seconds(5));
    if (!screen || !g)
        return testing::AssertionFailure() << "no geometry";
    auto where = testing::Message() << g->width << "x" << g->height << " at " << g->x << "," << g->y << " on " << screen->width << "x"
                                    << screen->height;
    if (!inside)
        return testing::AssertionFailure() << "outside the screen: " << where;
    if (g->width > 800)
        return testing::AssertionFailure() << "too wide: " << where;
    return testing::AssertionSuccess() << where;
}

// Sends a key to the focused window with the pointer away from the box,
// once the box has taken the keyboard's focus by itself (without a window
// manager nobody else gives it; the keys would go to the window under the
// pointer).
testing::AssertionResult press(std::string const& display, std::string const& box, std::string const& key)
{
    sh("DISPLAY=" + display + " xdotool mousemove 0 0");
    auto const id = std::to_string(std::stoul(box, nullptr, 16));
    std::string focused;
    if (!poll_until([&] { return (focused = sh("DISPLAY=" + display + " xdotool getwindowfocus").out) == id + "\n"; }))
        return testing::AssertionFailure() << "the box " << box << " (" << id << ") did not take the focus: " << focused;
    auto const sent = sh("DISPLAY=" + display + " xdotool key " + key);
    if (sent.exit_code != 0)
        return testing::AssertionFailure() << sent.out;
    return testing::AssertionSuccess();
}

// Return closes the box and the game's window opens; closed, the program ends.
testing::AssertionResult the_game_follows(std::string const& display, std::string const& box, Program const& program)
{
    if (auto pressed = press(display, box, "Return"); !pressed)
        return pressed;
    std::string game;
    bool shown = poll_until([&] {
        game = xvfb_display::first_window("^Quelvara Brisel - ", "--onlyvisible", display).value_or("");
        return !game.empty();
    }, std::chrono::seconds(40));
    if (shown)
        sh("DISPLAY=" + display + " xdotool windowclose " + game);
    bool ended = poll_until([&] { return !program.running(); });
    if (!ended)
        sh("kill " + program.pid);
    if (!shown || !ended)
        return testing::AssertionFailure() << (shown ? "the program did not end\n" : "no game window\n") << program.text();
    return testing::AssertionSuccess();
}

// A made-up game-1 folder dir/game.
testing::AssertionResult make_game(TempDir const& dir)
{
    auto made = sh("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build quelvara-cd-en-687104 --out " + shell_quote((dir / "game").string()));
    if (made.exit_code != 0)
        return testing::AssertionFailure() << made.out;
    return testing::AssertionSuccess();
}

// Another run holding the data folder dir/data, as the program's own lock
// does: the shell becomes the sleep that holds the lock, so its id (given
// back; empty when the lock was not taken) ends both.
std::string hold_data_folder(TempDir const& dir)
{
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "data");
    auto const lock = shell_quote((dir / "data/quelvara-brisel.lock").string());
    auto holder = sh("sh -c 'exec 9>\"$0\"; flock 9; exec sleep 120' " + lock + " > /dev/null 2>&1 & echo $!");
    auto pid = holder.out.substr(0, holder.out.find('\n'));
    if (!poll_until([&] { return sh("flock -n " + lock + " true").exit_code != 0; })) {
        sh("kill " + pid);
        return {};
    }
    return pid;
}

TYPED_TEST(BoxesOnX, TheFirstStartsWelcomeFitsTheScreen)
{
    TempDir dir;
    fs::create_directories(dir / "home");
    auto program = start_program(this->display(), dir, "");
    auto box = find_box(this->display());
    if (!box)
        sh("kill " + program.pid);
    ASSERT_TRUE(box) << "no box\n" << program.text();
    EXPECT_TRUE(fits_the_screen(this->display(), *box)) << program.text();
    // The welcome is long: its wrapped lines make a tall box.
    auto g = geometry_of(*box, this->display());
    ASSERT_TRUE(g);
    EXPECT_GT(g->height, 300);
    // Escape is "Quit": the program ends.
    auto const pressed = press(this->display(), *box, "Escape");
    if (!pressed)
        sh("kill " + program.pid);
    ASSERT_TRUE(pressed) << program.text();
    EXPECT_TRUE(poll_until([&] { return program.exit_code() == 0; })) << program.text();
}

TYPED_TEST(BoxesOnX, TheSecondRunningProgramsBoxFitsTheScreen)
{
    TempDir dir;
    auto holder_pid = hold_data_folder(dir);
    ASSERT_FALSE(holder_pid.empty());

    auto program = start_program(this->display(), dir, "");
    auto box = find_box(this->display());
    if (!box)
        sh("kill " + program.pid);
    sh("kill " + holder_pid);
    ASSERT_TRUE(box) << "no box\n" << program.text();
    EXPECT_TRUE(fits_the_screen(this->display(), *box)) << program.text();
    auto const pressed = press(this->display(), *box, "Return");
    if (!pressed)
        sh("kill " + program.pid);
    ASSERT_TRUE(pressed) << program.text();
    EXPECT_TRUE(poll_until([&] { return program.exit_code() == 1; })) << program.text();
    EXPECT_NE(program.text().find("Quelvara Brisel is already running with the data folder " + (dir / "data").string()), std::string::npos)
        << program.text();
}

// A usage error's box waits for the player with the data folder let go
// of: a second start meanwhile is not told that the program is already
// running, and the folder's lock is free.
TYPED_TEST(BoxesOnX, AUsageBoxLeavesTheDataFolderFree)
{
    TempDir dir;
    fs::create_directories(dir / "home");
    auto program = start_program(this->display(), dir, "two words");
    auto box = find_box(this->display());
    if (!box)
        sh("kill " + program.pid);
    ASSERT_TRUE(box) << "no box\n" << program.text();
    EXPECT_NE(program.text().find("'two words' not understood"), std::string::npos) << program.text();
    auto const lock = shell_quote((dir / "data/quelvara-brisel.lock").string());
    EXPECT_EQ(sh("flock -n " + lock + " true").exit_code, 0) << "the box holds the data folder";
    auto second = sh("env -u DISPLAY HOME=" + shell_quote((dir / "home").string()) + " QUELVARA_LOG=off timeout 60 "
        + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir " + shell_quote((dir / "data").string()) + " --headless "
        + shell_quote((dir / "nothing").string()));
    EXPECT_EQ(second.out.find("already running"), std::string::npos) << second.out;
    EXPECT_EQ(second.exit_code, 1) << second.out;
    auto const pressed = press(this->display(), *box, "Return");
    if (!pressed)
        sh("kill " + program.pid);
    ASSERT_TRUE(pressed) << program.text();
    EXPECT_TRUE(poll_until([&] { return program.exit_code() == 2; })) << program.text();
}

TYPED_TEST(BoxesOnX, TheTerminalsCopyModeAnswersOnTheTerminal)
{
    // The copy of a game-5 disc is a terminal command: a data folder in use
    // is told there, with no box to wait on, even with a display.
    TempDir dir;
    auto holder_pid = hold_data_folder(dir);
    ASSERT_FALSE(holder_pid.empty());
    auto program = start_program(this->display(), dir, "--quelvara5-install " + shell_quote((dir / "disc.iso").string()));
    bool ended = poll_until([&] { return program.exit_code() >= 0; }, std::chrono::seconds(20));
    if (!ended)
        sh("kill " + program.pid);
    sh("kill " + holder_pid);
    ASSERT_TRUE(ended) << "the program waits (on a box?)\n" << program.text();
    EXPECT_EQ(program.exit_code(), 1);
    EXPECT_NE(program.text().find("Quelvara Brisel is already running with the data folder " + (dir / "data").string()), std::string::npos)
        << program.text();
}

TYPED_TEST(BoxesOnX, AReadOnlyDataFolderIsToldAtTheStart)
{
    TempDir dir;
    ASSERT_TRUE(make_game(dir));
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "data");
    ::chmod((dir / "data").c_str(), 0555);
    // The system's administrator may write anywhere: the program runs as
    // another user then, who may read the game and the program.
    std::string prefix;
    if (::geteuid() == 0) {
        if (!quelvara_testing::have_tool("setpriv"))
            GTEST_SKIP() << "running as root without setpriv";
        ::chmod(dir.path().c_str(), 0755);
        sh("chmod -R a+rX " + shell_quote((dir / "game").string()) + " " + shell_quote((dir / "home").string()));
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    auto program = start_program(this->display(), dir, shell_quote((dir / "game").string()), prefix);
    auto box = find_box(this->display());
    if (!box)
        sh("kill " + program.pid);
    ASSERT_TRUE(box) << "no box\n" << program.text();
    EXPECT_TRUE(fits_the_screen(this->display(), *box)) << program.text();
    EXPECT_NE(program.text().find("The data folder " + (dir / "data").string() + " cannot be written (Permission denied)"), std::string::npos)
        << program.text();
    // The game plays on once the box is closed, its saves told no more.
    EXPECT_TRUE(the_game_follows(this->display(), *box, program));
    EXPECT_EQ(program.text().find("could not save"), std::string::npos) << program.text();
}

TYPED_TEST(BoxesOnX, ASaveThatFailsLaterIsTold)
{
    TempDir dir;
    ASSERT_TRUE(make_game(dir));
    fs::create_directories(dir / "home");
    // The data folder can be written, the game's saves folder cannot be
    // made: a file has its name.
    fs::create_directories(dir / "data");
    quelvara_testing::write_file(dir / "data/quelvara-cd-en-687104", "not a folder");
    auto program = start_program(this->display(), dir, shell_quote((dir / "game").string()));
    auto box = find_box(this->display());
    if (!box)
        sh("kill " + program.pid);
    ASSERT_TRUE(box) << "no box\n" << program.text();
    EXPECT_TRUE(fits_the_screen(this->display(), *box)) << program.text();
    EXPECT_NE(program.text().find("Quelvara Brisel could not save " + (dir / "data/quelvara-cd-en-687104/").string()), std::string::npos)
        << program.text();
    EXPECT_TRUE(the_game_follows(this->display(), *box, program));
    EXPECT_EQ(program.text().find("cannot be written"), std::string::npos) << program.text();
}

// The game's window on the display, once it shows.
std::optional<std::string> find_game_window(std::string const& display)
{
    return xvfb_display::find_window("^Quelvara Brisel - ", std::chrono::seconds(40), "--onlyvisible", display);
}

// A photograph of a window, none when it cannot be taken.
std::optional<xvfb_display::Picture> shot_of(std::string const& display, std::string const& window, TempDir const& dir)
{
    auto const file = dir / "shot.ppm";
    if (sh("DISPLAY=" + display + " timeout 10 import -window " + window + " -depth 8 ppm:" + shell_quote(file.string())).exit_code != 0)
        return std::nullopt;
    return xvfb_display::read_ppm(quelvara_testing::read_file(file));
}

// The window's picture once it stands still, and differs from `from` when
// it is given: what the start or a key has done, shown whole (a blank
// window counts as no picture yet).
std::optional<xvfb_display::Picture> still_picture(std::string const& display, std::string const& window, TempDir const& dir,
    std::optional<xvfb_display::Picture> const& from = std::nullopt)
{
    return xvfb_display::still_picture([&] {
        auto shot = shot_of(display, window, dir);
        return shot && xvfb_display::colours(*shot) >= 4 ? shot : std::nullopt;
    }, from);
}

// The top-level window seen at the centre of `box`: the topmost viewable
// child of the root there, given as the box itself when it is the box or
// the window manager's frame around it.
std::string seen_at_the_centre_of(std::string const& display, std::string const& box)
{
    static constexpr char kTopmost[] = R"(import sys
from Xlib import display, X
d = display.Display()
root = d.screen().root
box = d.create_resource_object('window', int(sys.argv[1], 0))
g = box.get_geometry()
at = root.translate_coords(box, g.width // 2, g.height // 2)
def holds_box(w):
    if w.id == box.id:
        return True
    return any(holds_box(c) for c in w.query_tree().children)
for w in reversed(root.query_tree().children):
    a = w.get_attributes()
    if a.map_state != X.IsViewable:
        continue
    wg = w.get_geometry()
    if wg.x <= at.x < wg.x + wg.width and wg.y <= at.y < wg.y + wg.height:
        print('box' if holds_box(w) else hex(w.id))
        break
)";
    auto r = sh("DISPLAY=" + display + " /usr/bin/python3 -c " + shell_quote(kTopmost) + " " + box);
    return r.out.substr(0, r.out.find('\n'));
}

TYPED_TEST(BoxesOnX, ASaveFailingInFullScreenShowsItsBoxOnTop)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    ASSERT_TRUE(make_game(dir));
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "data");
    auto program = start_program(this->display(), dir, "--fullscreen " + shell_quote((dir / "game").string()));
    auto const stop = [&] {
        if (program.running())
            sh("kill " + program.pid);
    };
    auto game = find_game_window(this->display());
    if (!game)
        stop();
    ASSERT_TRUE(game) << "no game window\n" << program.text();
    // The window covers the screen (the window manager's full screen, or
    // the window's own without one) and shows the player screen.
    auto const screen = geometry_of("root", this->display());
    ASSERT_TRUE(screen);
    std::optional<Geometry> g;
    EXPECT_TRUE(poll_until([&] { return (g = geometry_of(*game, this->display())) == Geometry { 0, 0, screen->width, screen->height }; }))
        << (g ? ::testing::PrintToString(*g) : "no geometry") << "\n" << program.text();
    sh("DISPLAY=" + this->display() + " xdotool mousemove 0 0");
    auto const player_screen = still_picture(this->display(), *game, dir);
    if (!player_screen)
        stop();
    ASSERT_TRUE(player_screen) << "no player screen\n" << program.text();

    // The saves folder made at the start gives way to a file of its name:
    // the next save fails. The options overlay's first row (F10, then
    // Enter) switches the graphics, which saves the settings.
    auto const saves = dir / "data/quelvara-cd-en-687104";
    ASSERT_TRUE(fs::is_directory(saves)) << program.text();
    fs::rename(saves, dir / "data/saves-aside");
    quelvara_testing::write_file(saves, "not a folder");
    sh("DISPLAY=" + this->display() + " xdotool key F10");
    auto const overlay = still_picture(this->display(), *game, dir, player_screen);
    if (!overlay)
        stop();
    ASSERT_TRUE(overlay) << "no overlay\n" << program.text();
    sh("DISPLAY=" + this->display() + " xdotool key Return");
    auto box = find_box(this->display());
    if (!box)
        stop();
    ASSERT_TRUE(box) << "no box\n" << program.text();
    EXPECT_NE(program.text().find("Quelvara Brisel could not save " + (saves / "settings.ini").string()), std::string::npos)
        << program.text();
    EXPECT_TRUE(fits_the_screen(this->display(), *box)) << program.text();
    // The box belongs to the game's window, which had the keyboard: a window
    // manager keeps it above that window.
    auto const owner = sh("DISPLAY=" + this->display() + " xprop -id " + *box + " WM_TRANSIENT_FOR").out;
    std::smatch parent;
    ASSERT_TRUE(std::regex_search(owner, parent, std::regex("window id # (0x[0-9a-f]+)"))) << owner;
    EXPECT_EQ(std::stoul(parent[1].str(), nullptr, 16), std::stoul(*game, nullptr, 0)) << owner << " (the game's window: " << *game << ")";
    // Nothing of ours covers the box: at its centre the box is the topmost
    // window, above the game's full screen.
    std::string seen;
    EXPECT_TRUE(poll_until([&] { return (seen = seen_at_the_centre_of(this->display(), *box)) == "box"; }, std::chrono::seconds(10)))
        << "at the box's centre: " << seen << " (the game's window: " << *game << ")\n" << program.text();
    // Enter with the pointer away closes it, and the game plays on.
    auto const pressed = press(this->display(), *box, "Return");
    if (!pressed)
        stop();
    ASSERT_TRUE(pressed) << program.text();
    EXPECT_TRUE(poll_until([&] { return sh("DISPLAY=" + this->display() + " xwininfo -id " + *box).exit_code != 0; }))
        << "the box stays\n" << program.text();
    EXPECT_TRUE(program.running()) << program.text();
    sh("DISPLAY=" + this->display() + " xdotool windowclose " + *game);
    EXPECT_TRUE(poll_until([&] { return !program.running(); })) << program.text();
    stop();
}

} // namespace

} // namespace message_box_xvfb_test
