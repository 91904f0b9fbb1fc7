// Every edition's whole picture under SDL's software renderer, and the game
// library's, on a 1280 x 800 screen without a window manager: the window
// grows from its first size to the screen's (the 3D edition's canvas to the
// window of its picture's shape), and the picture fills the rectangle of
// its shape fitted to the window while the bars beside it stay black.
// SDL backs the software renderer's window surface with an OpenGL texture
// where it can (SDL_FRAMEBUFFER_ACCELERATION unset, as on a desktop), whose
// buffers took the new size one at a time: a picture presented once kept the
// first size's cut.
#include "quelvara_test_support/g2_world.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace software_renderer_xvfb_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::Picture;

class SoftwareRendererOnX : public xvfb_display::ProgramsOnX<SoftwareRendererOnX> {
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 800;
    static constexpr std::array kTools { "/usr/bin/python3" };
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's size, and the largest rectangle of the picture's shape that
// fits it, centred.
struct Fit {
    int window_width = SoftwareRendererOnX::kScreenWidth, window_height = SoftwareRendererOnX::kScreenHeight;
    int picture_width = 0, picture_height = 0;

    Rect rect() const
    {
        int const width = std::min(window_width, window_height * picture_width / picture_height);
        int const height = std::min(window_height, window_width * picture_height / picture_width);
        return { (window_width - width) / 2, (window_height - height) / 2, width, height };
    }
};

bool lit_in(Picture const& p, int x0, int x1, int y0, int y1)
{
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x)
            if (p.at(x, y) != 0)
                return true;
    return false;
}

// The picture fills `r`: something is drawn in the last twentieth of its
// columns and of its rows (the cut left them black), and every pixel
// outside it (a pixel's rounding aside) is black.
testing::AssertionResult whole_picture(Picture const& p, Fit const& fit)
{
    if (p.width != fit.window_width || p.height != fit.window_height)
        return testing::AssertionFailure() << "a window of " << p.width << "x" << p.height << ", not " << fit.window_width << "x"
                                           << fit.window_height;
    Rect const r = fit.rect();
    int const right = r.x + r.width, bottom = r.y + r.height;
    if (!lit_in(p, right - r.width / 20, right - 2, r.y, bottom))
        return testing::AssertionFailure() << "nothing drawn in the columns " << right - r.width / 20 << " to " << right - 2;
    if (!lit_in(p, r.x, right, bottom - r.height / 20, bottom - 2))
        return testing::AssertionFailure() << "nothing drawn in the rows " << bottom - r.height / 20 << " to " << bottom - 2;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            bool const bar = x < r.x - 1 || x > right || y < r.y - 1 || y > bottom;
            if (bar && p.at(x, y) != 0)
                return testing::AssertionFailure() << "the bar is drawn at " << x << "," << y;
        }
    }
    return testing::AssertionSuccess();
}

// The software renderer with the window surface SDL chooses (see above).
// The window surface's OpenGL driver, loaded and unloaded by SDL, leaves
// blocks that only its own globals held and that no suppression can name
// (see xvfb_display.h): a sanitizer build does not look for leaks in these
// runs.
constexpr char kSoftwareRenderer[] = "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=1 LSAN_OPTIONS=detect_leaks=0";

// The running program's window shows the whole picture of `fit`, soon.
void shows_whole_picture(xvfb_display::Running const& program, Fit const& fit)
{
    auto const shot = program.shot_until([&](Picture const& p) { return static_cast<bool>(whole_picture(p, fit)); });
    if (!shot) {
        auto const last = program.shot();
        ASSERT_TRUE(last) << program.log();
        EXPECT_TRUE(whole_picture(*last, fit)) << program.log();
    }
}

// One short run of an edition under the software renderer: `arguments`
// name the game, `builds` its made-up builds, `fit` the window's size and
// the picture's.
void whole_picture_of(fs::path const& folder, std::string const& arguments, std::optional<fs::path> const& builds, Fit const& fit)
{
    xvfb_display::Running game(folder, xvfb_display::program_command(folder / "data", arguments, builds, kSoftwareRenderer), "Quelvara Brisel");
    ASSERT_FALSE(game.id.empty()) << game.log();
    shows_whole_picture(game, fit);
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

TEST_F(SoftwareRendererOnX, GameOnesWholePicture)
{
    TempDir dir;
    auto made = xvfb_display::sh("/usr/bin/python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build quelvara-cd-en-687104 --out " + shell_quote((dir / "game").string()));
    ASSERT_EQ(made.exit_code, 0) << made.out;
    whole_picture_of(dir.path(), "--fullscreen --new-game " + shell_quote((dir / "game").string()), std::nullopt, { .picture_width = 640, .picture_height = 480 });
}

TEST_F(SoftwareRendererOnX, GameTwosWholePicture)
{
    auto const& g = g2_world::generated("normal");
    TempDir dir;
    whole_picture_of(dir.path(), "--fullscreen " + shell_quote(g.folder.string()), g.builds, { .picture_width = 640, .picture_height = 480 });
}

// Game 3's generated configuration asks for full screen.
TEST_F(SoftwareRendererOnX, GameThreesWholePicture)
{
    g3_world::Generated g("--variant walk");
    whole_picture_of(g.dir.path(), "--no-intro " + shell_quote(g.folder.string()), g.builds, { .picture_width = 800, .picture_height = 600 });
}

TEST_F(SoftwareRendererOnX, The2004EditionsWholePicture)
{
    g3_edition2004::Generated g;
    whole_picture_of(g.dir.path(), "--fullscreen " + shell_quote(g.folder.string()), std::nullopt, { .picture_width = 800, .picture_height = 600 });
}

TEST_F(SoftwareRendererOnX, GameFivesWholePicture)
{
    generated_folder::Folder g("g5world/g5world.py");
    ASSERT_TRUE(g.ok) << g.output;
    whole_picture_of(g.dir.path(), "--fullscreen " + shell_quote(g.folder.string()), std::nullopt, { .picture_width = 1280, .picture_height = 720 });
}

// The game library's own window, asked for full screen, grows from its
// first size to the screen's: its picture, as wide as the window's shape
// asks (480 rows high, 640 columns at least), fills it. Made narrower
// than 4:3 it shows the picture 640 wide with black bars above and below.
TEST_F(SoftwareRendererOnX, TheLibrarysWholePicture)
{
    TempDir dir;
    auto made = xvfb_display::sh("/usr/bin/python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build quelvara-cd-en-687104 --out " + shell_quote((dir / "game").string()));
    ASSERT_EQ(made.exit_code, 0) << made.out;
    quelvara_testing::write_file(dir / "data/games.txt", (dir / "game").string() + "\n");
    xvfb_display::Running library(dir.path(), xvfb_display::program_command(dir / "data", "--launcher --fullscreen", std::nullopt, kSoftwareRenderer),
        "^Quelvara Brisel$");
    ASSERT_FALSE(library.id.empty()) << library.log();
    shows_whole_picture(library, { .picture_width = 1280, .picture_height = 800 });
    xvfb_display::sh("xdotool windowsize " + library.id + " 1000 800");
    shows_whole_picture(library, { .window_width = 1000, .window_height = 800, .picture_width = 640, .picture_height = 480 });
    EXPECT_EQ(library.close_and_wait(), 0) << library.log();
}

// The 3D edition's processor canvas, on its hall (its menu's page is
// black where the picture ends), in the window of its picture's shape that
// fits the screen, to which it grows from its first size.
TEST_F(SoftwareRendererOnX, TheThreeDEditionsCanvasWholePicture)
{
    QUELVARA_REQUIRE_TOOL("ffmpeg");
    QUELVARA_REQUIRE_TOOL("oggenc");
    auto const& world = g4_world::shared();
    ASSERT_TRUE(world.ok) << world.output;
    TempDir dir;
    whole_picture_of(dir.path(), "--quelvara4-view " + shell_quote(world.folder.string()) + " --node Test/Hall --cpu", world.builds,
        { .window_width = 1280, .window_height = 720, .picture_width = 1365, .picture_height = 768 });
}

} // namespace

} // namespace software_renderer_xvfb_test
