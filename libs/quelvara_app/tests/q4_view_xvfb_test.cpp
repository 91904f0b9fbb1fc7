// The 3D edition in the program's window on a virtual X display, over the
// made-up game of tools/g4world: a scene node drawn by the processor, the
// graphics card's picture checked against the processor's, the front-end
// menus, and a start from the game library that Shift leads back from.
#include "quelvara_testing.h"
#include "quelvara_test_support/g4_world.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace q4_view_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::more_colours_than;
using xvfb_display::poll_until;
using xvfb_display::sh;

constexpr char kTitlePattern[] = "^Quelvara Tidefall - Quelvara Brisel$";

class Q4ViewOnX : public xvfb_display::ProgramsOnX<Q4ViewOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "ffmpeg", "oggenc" };
};

// The made-up game (written once per machine) and a data folder per test.
g4_world::Generated const& world() { return g4_world::shared(); }

struct Data {
    TempDir dir;
    std::filesystem::path data = dir / "data";

    // The program with the made-up build known; `args` after the data folder.
    std::string command(std::string const& args, std::string const& env = "SDL_RENDER_DRIVER=software") const
    {
        return xvfb_display::program_command(data, args, world().builds, env);
    }
    std::string view(std::string const& extra) const { return command("--quelvara4-view " + shell_quote(world().folder.string()) + " " + extra); }
};

#define WORLD_OR_FAIL() ASSERT_TRUE(world().ok) << world().output

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(Q4ViewOnX, ASceneNodeIsDrawnByTheProcessor)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--node Test/Hall --cpu"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(game.shot_until(more_colours_than(16))) << "no panorama\n" << game.log();
    EXPECT_TRUE(poll_until([&] { return has(game.log(), "drawn by the processor"); })) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
    EXPECT_FALSE(std::filesystem::exists(data.data / "quelvara4" / "settings.ini"));
    // Closing the window saved the running game (no warp change came before).
    bool saved = false;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(data.data / "quelvara4"))
        saved = saved || entry.path().filename() == "save.xml";
    EXPECT_TRUE(saved) << game.log();
}

TEST_F(Q4ViewOnX, TheCardsPictureIsCheckedAgainstTheProcessors)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--node Test/Hall --gpu-check"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    auto const log = [&] { return game.log(); };
    ASSERT_TRUE(poll_until([&] { return has(log(), "no OpenGL (") || has(log(), "drawn by the graphics card: "); }, 40s)) << log();
    if (has(log(), "no OpenGL ("))
        GTEST_SKIP() << "no OpenGL on this display: " << log();
    ASSERT_TRUE(poll_until([&] { return has(log(), "GPU check "); }, 40s)) << log();
    // Move the pointer a little so that a few more pictures are drawn and checked.
    sh("xdotool mousemove --window " + game.id + " 200 200 mousemove --window " + game.id + " 300 220");
    EXPECT_EQ(game.close_and_wait(), 0) << log();
    EXPECT_FALSE(has(log(), "(over the tolerance)")) << log();
}

TEST_F(Q4ViewOnX, TheMenusShowAPage)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--cpu"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(game.shot_until(more_colours_than(1))) << "no page\n" << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

TEST_F(Q4ViewOnX, TheLibraryStartsTheGameAndShiftLeadsBack)
{
    WORLD_OR_FAIL();
    Data data;
    quelvara_testing::write_file(data.data / "games.txt", world().folder.string() + "\n");
    // The processor draws: the window opens sooner, well inside the grace.
    quelvara_testing::write_file(data.data / "quelvara4" / "settings.ini", std::string("renderer = cpu\nfullscreen = false\n"));
    auto const launched = std::chrono::steady_clock::now();
    xvfb_display::Running game(data.dir.path(), data.command(""), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    sh("xdotool key shift");
    auto const pressed = std::chrono::steady_clock::now() - launched;
    bool const stopped = poll_until([&] { return has(game.log(), "Quelvara Tidefall stopped: the game library"); }, 20s);
    // The grace runs 2 s from the game's opening, which comes after the
    // launch: a Shift sent later than that on a loaded machine proves nothing.
    if (!stopped && pressed > 2s)
        GTEST_SKIP() << "the window came too late for the grace: " << std::chrono::duration_cast<std::chrono::milliseconds>(pressed).count()
                     << " ms";
    EXPECT_TRUE(stopped) << game.log();
    auto const library = xvfb_display::find_window("^Quelvara Brisel$", 40s);
    EXPECT_TRUE(library) << game.log();
    EXPECT_TRUE(std::filesystem::exists(data.data / "quelvara4" / "settings.ini"));
    if (library)
        sh("xdotool windowclose " + *library);
}

TEST_F(Q4ViewOnX, ALibraryStartWritesTheSettings)
{
    WORLD_OR_FAIL();
    Data data;
    quelvara_testing::write_file(data.data / "games.txt", world().folder.string() + "\n");
    xvfb_display::Running game(data.dir.path(), data.command(""), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(std::filesystem::exists(data.data / "quelvara4" / "settings.ini")) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

} // namespace

} // namespace q4_view_xvfb_test
