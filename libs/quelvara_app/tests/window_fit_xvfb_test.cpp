// Windows and boxes on small screens (1280 x 800, 1024 x 768, and 1024 x 768
// less a 68-line panel) without a window manager: the first start's welcome
// box lies inside the usable area with its buttons and takes Escape, the
// pointer on it or away from it; game 2's window opens at the largest
// whole-number scale of its picture that fits, F11 covers the screen and
// F11 again brings that window back; the configured full screen of game 3
// and the 3D edition's --fullscreen cover the screen and F11 leaves a
// window inside the usable area, where the 3D edition's first window fits
// too; the game library's window does not run off a usable area smaller
// than it. Under a window manager full screen is the window manager's.
#include "quelvara_test_support/g2_world.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <regex>

namespace window_fit_xvfb_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::Geometry;
using xvfb_display::geometry_of;
using xvfb_display::poll_until;
using xvfb_display::sh;

// A screen of W x H whose usable area is its top WorkH lines: below them a
// panel, as a desktop's task bar, told to programs as a window manager
// does (the root window's _NET_WORKAREA).
template<int W, int H, int WorkH = H>
struct Screen {
    static constexpr int kWidth = W, kHeight = H, kWorkHeight = WorkH;
};

template<class S>
class FitOnX : public xvfb_display::ProgramsOnX<FitOnX<S>> {
public:
    static constexpr int kScreenWidth = S::kWidth;
    static constexpr int kScreenHeight = S::kHeight;
    static constexpr std::array<char const*, 3> kTools { "xwininfo", "xprop", "/usr/bin/python3" };

protected:
    void SetUp() override
    {
        xvfb_display::ProgramsOnX<FitOnX<S>>::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped())
            return;
        if (S::kWorkHeight != S::kHeight) {
            auto set = sh("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, " + std::to_string(S::kWidth) + ", "
                + std::to_string(S::kWorkHeight) + "'");
            ASSERT_EQ(set.exit_code, 0) << set.out;
        }
    }
};

using Screens = ::testing::Types<Screen<1280, 800>, Screen<1024, 768>, Screen<1024, 768, 700>>;
TYPED_TEST_SUITE(FitOnX, Screens);

bool inside(Geometry const& g, int width, int height) { return g.x >= 0 && g.y >= 0 && g.x + g.width <= width && g.y + g.height <= height; }

// Inside the screen's usable area.
template<class S>
bool usable(Geometry const& g)
{
    return inside(g, S::kWidth, S::kWorkHeight);
}

// The window comes to `expected` within `limit`; else the last geometry
// seen.
testing::AssertionResult comes_to(std::string const& id, Geometry const& expected, std::chrono::seconds limit = std::chrono::seconds(10))
{
    std::optional<Geometry> window;
    if (poll_until([&] { return (window = geometry_of(id)) == expected; }, limit))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << (window ? ::testing::PrintToString(*window) : "no geometry") << ", not " << expected;
}

// The box: the window titled just with the program's name.
std::optional<std::string> find_box()
{
    std::string id;
    bool found = poll_until([&] {
        auto r = sh("xwininfo -root -tree");
        std::smatch m;
        if (r.exit_code != 0 || !std::regex_search(r.out, m, std::regex("(0x[0-9a-f]+) \"Quelvara Brisel\": ")))
            return false;
        id = m[1];
        return true;
    }, std::chrono::seconds(40));
    return found ? std::optional(id) : std::nullopt;
}

// The first start's welcome box, with the pointer away from it; `pointer_on`
// moves the pointer onto the box before Escape ("Quit") is pressed to the
// focused window.
template<class Screen>
void welcome_box_quits_on_escape(bool pointer_on)
{
    TempDir dir;
    fs::create_directories(dir / "home");
    sh("xdotool mousemove 0 0");
    xvfb_display::Running program(dir.path(),
        "env HOME=" + shell_quote((dir / "home").string()) + " XDG_DATA_HOME= QUELVARA_LOG=info SDL_AUDIODRIVER=dummy timeout 120 "
            + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir " + shell_quote((dir / "data").string()),
        "");
    auto box = find_box();
    ASSERT_TRUE(box) << program.log();
    std::optional<Geometry> g;
    EXPECT_TRUE(poll_until([&] {
        g = geometry_of(*box);
        return g && usable<Screen>(*g);
    }, std::chrono::seconds(5)))
        << (g ? ::testing::PrintToString(*g) : "no geometry") << "\n" << program.log();
    ASSERT_TRUE(g);
    if (pointer_on)
        sh("xdotool mousemove " + std::to_string(g->x + g->width / 2) + " " + std::to_string(g->y + g->height / 2));
    EXPECT_TRUE(poll_until([&] {
        sh("xdotool key Escape");
        return program.ended();
    }, std::chrono::seconds(20))) << program.log();
    EXPECT_EQ(program.exit_code(), 0) << program.log();
}

// The welcome box shows its text in pages of the screen's lines (the
// paging itself is the box tests'), so that it lies inside the screen with
// its buttons.
TYPED_TEST(FitOnX, TheWelcomeBoxFitsTheScreenWithItsButtons)
{
    welcome_box_quits_on_escape<TypeParam>(true);
}

// Without a window manager the box takes the keyboard's focus itself:
// Escape reaches it with the pointer away from it.
TYPED_TEST(FitOnX, TheWelcomeBoxTakesTheKeyboardAtOnce)
{
    welcome_box_quits_on_escape<TypeParam>(false);
}

// Game 2's window opens at the largest whole-number scale of its 640 x 480
// picture that fits (one: 960 lines are too many for both screens), centred
// on the usable area; F11
// covers the screen, which no window manager does here, and F11 again gives
// the window back its place and size.
TYPED_TEST(FitOnX, GameTwosWindowFitsTheScreenAndComesBackFromFullScreen)
{
    auto const& g = g2_world::generated("normal");
    TempDir dir;
    xvfb_display::Running game(dir.path(),
        "env QUELVARA_LOG=info SDL_AUDIODRIVER=dummy QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) + " timeout 120 "
            + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir " + shell_quote((dir / "data").string()) + " "
            + shell_quote(g.folder.string()),
        "^Quelvara II - Quelvara Brisel$");
    ASSERT_FALSE(game.id.empty()) << game.log();
    // Sized first, then centred on the usable area: the window is looked at
    // once it has come to its place, not between the two steps.
    Geometry const before { (TypeParam::kWidth - 640) / 2, (TypeParam::kWorkHeight - 480) / 2, 640, 480 };
    ASSERT_TRUE(comes_to(game.id, before)) << game.log();
    EXPECT_TRUE(usable<TypeParam>(before)) << before;

    ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
    EXPECT_TRUE(comes_to(game.id, Geometry { 0, 0, TypeParam::kWidth, TypeParam::kHeight })) << game.log();
    ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
    EXPECT_TRUE(comes_to(game.id, before)) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

// Game 3's generated configuration asks for full screen, with an 800 x 600
// picture: the window covers the screen at once, and F11 leaves a window of
// the picture's size inside the screen, centred on it.
TYPED_TEST(FitOnX, GameThreesFullScreenCoversTheScreenAndF11LeavesAWindowInsideIt)
{
    g3_world::Generated g("--variant walk");
    TempDir dir;
    xvfb_display::Running game(dir.path(), xvfb_display::program_command(dir / "data", "--no-intro " + shell_quote(g.folder.string()), g.builds),
        "^Quelvara III - Quelvara Brisel$");
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(comes_to(game.id, Geometry { 0, 0, TypeParam::kWidth, TypeParam::kHeight }, std::chrono::seconds(20))) << game.log();

    ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
    Geometry const centred { (TypeParam::kWidth - 800) / 2, (TypeParam::kWorkHeight - 600) / 2, 800, 600 };
    EXPECT_TRUE(comes_to(game.id, centred)) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

// Game 3 set to its 1024 x 768 picture in a window: the window holds the
// picture whole where the usable area has room for it, else the largest
// picture of its shape that fits, inside the usable area.
TYPED_TEST(FitOnX, GameThreesLargestPictureStaysInsideTheUsableArea)
{
    g3_world::Generated g("--variant walk");
    TempDir dir;
    fs::create_directories(dir / "data/quelvara3");
    quelvara_testing::write_file(dir / "data/quelvara3/Quelvara3.cfg", "Resolution\t\t= 1024 768\r\nFullScreen\t\t= false\r\n");
    xvfb_display::Running game(dir.path(), xvfb_display::program_command(dir / "data", "--no-intro " + shell_quote(g.folder.string()), g.builds),
        "^Quelvara III - Quelvara Brisel$");
    ASSERT_FALSE(game.id.empty()) << game.log();
    int const height = std::min(768, TypeParam::kWorkHeight);
    int const width = std::min(1024, height * 4 / 3);
    std::optional<Geometry> window;
    EXPECT_TRUE(poll_until([&] {
        window = geometry_of(game.id);
        return window && window->width == width && window->height == height && usable<TypeParam>(*window);
    }, std::chrono::seconds(20))) << (window ? ::testing::PrintToString(*window) : "no geometry") << "\n" << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

// The 3D edition's window: its 1365 x 768 picture at the largest
// whole-number scale that fits the usable area (none on these screens: the
// picture's shape, the width deciding), centred in the area.
template<class S>
Geometry three_d_window()
{
    int const width = std::min(S::kWidth, S::kWorkHeight * 1365 / 768);
    int const height = width * 768 / 1365;
    return { (S::kWidth - width) / 2, (S::kWorkHeight - height) / 2, width, height };
}

// The 3D edition run on the made-up game, with `args` before its folder and
// `settings` as its settings file (none: its defaults, full screen on).
template<class S>
void three_d_edition(std::string const& args, std::string const& settings, std::function<void(xvfb_display::Running&)> const& check)
{
    // The made-up game's films and sounds are made with these.
    QUELVARA_REQUIRE_TOOL("ffmpeg");
    QUELVARA_REQUIRE_TOOL("oggenc");
    auto const& world = g4_world::shared();
    ASSERT_TRUE(world.ok) << world.output;
    TempDir dir;
    if (!settings.empty()) {
        fs::create_directories(dir / "data/quelvara4");
        quelvara_testing::write_file(dir / "data/quelvara4/settings.ini", settings);
    }
    xvfb_display::Running game(dir.path(),
        xvfb_display::program_command(dir / "data", args + " " + shell_quote(world.folder.string()), world.builds,
            "SDL_RENDER_DRIVER=software"),
        "^Quelvara Tidefall - Quelvara Brisel$");
    ASSERT_FALSE(game.id.empty()) << game.log();
    check(game);
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

// The 3D edition set to start in a window, drawn by the graphics card (or
// the processor where OpenGL is missing) and by the processor: its first
// window fits the usable area, as the other editions' windows do.
TYPED_TEST(FitOnX, TheThreeDEditionsWindowFitsTheUsableArea)
{
    for (std::string const renderer : { "gpu", "cpu" }) {
        SCOPED_TRACE(renderer);
        three_d_edition<TypeParam>("", "fullscreen = off\nrenderer = " + renderer + "\n", [&](xvfb_display::Running& game) {
            std::string const drawn = renderer == "cpu" ? "drawn by the processor" : "drawn by the";
            EXPECT_TRUE(poll_until([&] { return game.log().find(drawn) != std::string::npos; })) << game.log();
            EXPECT_TRUE(comes_to(game.id, three_d_window<TypeParam>())) << game.log();
        });
    }
}

// The 3D edition started in full screen covers the screen, and F11 leaves
// its window inside the usable area.
TYPED_TEST(FitOnX, TheThreeDEditionsFullScreenCoversTheScreenAndF11LeavesAWindowInsideIt)
{
    three_d_edition<TypeParam>("--fullscreen", "", [](xvfb_display::Running& game) {
        EXPECT_TRUE(comes_to(game.id, Geometry { 0, 0, TypeParam::kWidth, TypeParam::kHeight }, std::chrono::seconds(20))) << game.log();

        ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
        EXPECT_TRUE(comes_to(game.id, three_d_window<TypeParam>())) << game.log();
    });
}

// The game library's window (two games in the library) lies inside the
// usable area, its 960 x 720 made smaller, its shape kept, where the area
// has fewer lines.
TYPED_TEST(FitOnX, TheLibraryWindowFitsTheUsableArea)
{
    TempDir dir;
    std::string lines;
    for (auto const* name : { "first", "second" }) {
        auto made = sh("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
            + " --build quelvara-cd-en-687104 --out " + shell_quote((dir / name).string()));
        ASSERT_EQ(made.exit_code, 0) << made.out;
        lines += (dir / name).string() + "\n";
    }
    fs::create_directories(dir / "data");
    quelvara_testing::write_file(dir / "data/games.txt", lines);
    xvfb_display::Running library(dir.path(), xvfb_display::program_command(dir / "data", ""), "^Quelvara Brisel$");
    ASSERT_FALSE(library.id.empty()) << library.log();
    int const height = std::min(720, TypeParam::kWorkHeight);
    int const width = std::min(960, height * 4 / 3);
    std::optional<Geometry> window;
    EXPECT_TRUE(poll_until([&] {
        window = geometry_of(library.id);
        return window && window->width == width && window->height == height && usable<TypeParam>(*window);
    }, std::chrono::seconds(10))) << (window ? ::testing::PrintToString(*window) : "no geometry") << "\n" << library.log();
    EXPECT_EQ(library.close_and_wait(), 0) << library.log();
}

// A screen under a small window manager (matchbox): full screen is asked of
// the window manager, and the window does not cover the screen by itself.
class UnderAWindowManagerOnX : public xvfb_display::ProgramsOnX<UnderAWindowManagerOnX> {
public:
    static constexpr int kScreenWidth = 1024;
    static constexpr int kScreenHeight = 768;
    static constexpr std::array<char const*, 2> kTools { "xwininfo", "/usr/bin/python3" };

protected:
    using Base = xvfb_display::ProgramsOnX<UnderAWindowManagerOnX>;
    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        if (!s_failure.empty() || !s_skip.empty())
            return;
        if (!quelvara_testing::have_tool("matchbox-window-manager")) {
            s_failure = "matchbox-window-manager is missing; run the test command";
            return;
        }
        std::string const display = s_display->name();
        auto started = sh("DISPLAY=" + display + " matchbox-window-manager -use_titlebar yes > /dev/null 2>&1 & echo $!");
        s_manager = started.out.substr(0, started.out.find('\n'));
        // Running once it names its check window on the root window.
        if (!poll_until([&] { return sh("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK").out.find("window id") != std::string::npos; }))
            s_failure = "matchbox-window-manager did not start";
    }
    static void TearDownTestSuite()
    {
        if (!s_manager.empty())
            sh("kill " + s_manager);
        s_manager.clear();
        Base::TearDownTestSuite();
    }

    static inline std::string s_manager;
};

// Started in full screen, game 2 asks the window manager for it, which
// covers the screen; the window does not do it by itself. (matchbox keeps
// F11 to itself: the start's full screen stands for it.)
TEST_F(UnderAWindowManagerOnX, FullScreenIsAskedOfTheWindowManager)
{
    auto const& g = g2_world::generated("normal");
    TempDir dir;
    xvfb_display::Running game(dir.path(),
        xvfb_display::program_command(dir / "data", "--fullscreen " + shell_quote(g.folder.string()), g.builds),
        "^Quelvara II - Quelvara Brisel$");
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(poll_until([&] { return game.log().find("full screen on through the window system") != std::string::npos; },
        std::chrono::seconds(20))) << game.log();
    EXPECT_TRUE(comes_to(game.id, Geometry { 0, 0, kScreenWidth, kScreenHeight })) << game.log();
    EXPECT_EQ(game.log().find("no window manager"), std::string::npos) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

} // namespace

} // namespace window_fit_xvfb_test
