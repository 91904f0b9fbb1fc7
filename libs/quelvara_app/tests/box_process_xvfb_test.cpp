// A notice box up over a game's window on a virtual X display, and the
// program asked to stop meanwhile: SIGTERM ends the box and then the program
// as a close would; a program killed outright takes its box's process with
// it; and the game window's close is taken as soon as the box is answered.
#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace box_process_xvfb_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::box_now;
using xvfb_display::poll_until;
using xvfb_display::sh;

class BoxProcessOnX : public xvfb_display::ProgramsOnX<BoxProcessOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "xwininfo", "pgrep" };

protected:
    // Game 3 with its first panorama cut short: the game tells it in a box
    // over its window and goes on. The box's window and process, once up.
    void start(TempDir const& dir)
    {
        static g3_world::Generated const g("--variant walk");
        fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
        auto const panorama = dir / "game/Datas/warp/Warp512/hoggar/hg0101.hnm";
        auto bytes = quelvara_testing::read_file(panorama);
        bytes.resize(bytes.size() / 3);
        fs::remove(panorama);
        quelvara_testing::write_file(panorama, bytes);
        m_game.emplace(dir.path(),
            xvfb_display::program_command(dir / "data", "--no-intro " + shell_quote((dir / "game").string()), g.builds),
            "^Quelvara III - Quelvara Brisel$");
        ASSERT_FALSE(m_game->id.empty()) << "no game window\n" << m_game->log();
        ASSERT_TRUE(poll_until([&] { return (m_box = box_now()).has_value(); }, 60s)) << "no box\n" << m_game->log();
        m_program = m_game->program_pid();
        ASSERT_FALSE(m_program.empty()) << m_game->state();
        auto children = sh("pgrep -P " + m_program + " -x quelvara-brisel");
        ASSERT_EQ(children.exit_code, 0) << "the box has no process of its own\n" << m_game->state();
        m_box_process = children.out.substr(0, children.out.find('\n'));
    }
    bool box_process_gone() const { return sh("kill -0 " + m_box_process).exit_code != 0; }

    std::optional<xvfb_display::Running> m_game;
    std::optional<std::string> m_box;
    std::string m_program, m_box_process;
};

// SIGTERM while the box waits for the player: the box goes, and the program
// ends as a close ends it (exit code 0).
TEST_F(BoxProcessOnX, AStopSignalEndsTheBoxAndThenTheProgram)
{
    TempDir dir;
    start(dir);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(sh("kill -TERM " + m_program).exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return !box_now().has_value(); }, 20s)) << "the box stays\n" << m_game->log();
    EXPECT_EQ(m_game->exit_code(), 0) << m_game->log();
    EXPECT_TRUE(poll_until([&] { return box_process_gone(); }, 20s));
    EXPECT_NE(m_game->log().find("message box ended by a stop signal"), std::string::npos) << m_game->log();
}

// The program killed outright while its box is up: the box's process ends
// with it, and its window leaves the screen.
TEST_F(BoxProcessOnX, AKilledProgramTakesItsBoxAlong)
{
    TempDir dir;
    start(dir);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(sh("kill -KILL " + m_program).exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return box_process_gone(); }, 20s)) << "the box's process outlives the program";
    EXPECT_TRUE(poll_until([&] { return !box_now().has_value(); }, 20s)) << "the box stays on the screen";
}

// The game window closed while the box is up: once the box is answered,
// the close ends the program.
TEST_F(BoxProcessOnX, AWindowClosedUnderTheBoxEndsTheProgramOnceTheBoxIsAnswered)
{
    TempDir dir;
    start(dir);
    if (HasFatalFailure())
        return;
    m_game->close();
    EXPECT_TRUE(xvfb_display::press_ok(*m_box)) << m_game->log();
    EXPECT_EQ(m_game->exit_code(), 0) << m_game->log();
}

} // namespace

} // namespace box_process_xvfb_test
