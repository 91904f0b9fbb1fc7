// The 2004 edition of game 4 in the program's window on a real (virtual) X
// display, over the installation of tools/g3world --edition 2004 with flat
// grey logo films: the window shows the logos, then the new game's
// panorama; Space skips the logos; it opens from the command line and with
// --tidefall2004, and closes cleanly, keeping F11's full screen in its own
// configuration file. (The library lists only known builds of the edition,
// so it does not start this made-up one.)
#include "quelvara_testing.h"
#include "quelvara_test_support/bink_films.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara3_data/tidefall2004/cfg.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace tidefall2004_window_xvfb_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::colours;
using xvfb_display::poll_until;
using xvfb_display::sh;

class Tidefall2004WindowOnX : public xvfb_display::ProgramsOnX<Tidefall2004WindowOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "cjpeg" };
};

// A grey logo: few colours, its middle lit.
bool logo_shown(xvfb_display::Picture const& p) { return colours(p) <= 16 && p.at(p.width / 2, p.height / 2) != 0; }
// The panorama: the view's gradients.
bool view_shown(xvfb_display::Picture const& p) { return colours(p) > 16; }

// The generated installation with logo films of `logo_frames` frames, and
// the folder of the program's data, log and exit code.
struct ProgramFiles {
    g3_edition2004::Generated g;
    TempDir dir;

    explicit ProgramFiles(int logo_frames)
    {
        auto const bink = g.folder / "cd1" / "datas" / "loc" / "bink" / "english";
        fs::create_directories(bink);
        for (auto const* name : { "logo1.bik", "logo2.bik" })
            quelvara_testing::write_file(bink / name, bink_films::flat_film(64, 48, logo_frames));
    }
    // `how`: "folder" names the installation, "one-shot" uses --tidefall2004.
    std::string command(std::string const& how) const
    {
        std::string arguments = shell_quote(g.folder.string());
        if (how == "one-shot")
            arguments = "--tidefall2004 " + arguments;
        return xvfb_display::program_command(dir / "data", arguments);
    }
};

// The program started in the background on the installation.
struct Program : ProgramFiles, xvfb_display::Running {
    Program(std::string const& how, int logo_frames)
        : ProgramFiles(logo_frames)
        , Running(dir.path(), command(how), "^Quelvara Tidefall \\(2004\\) - Quelvara Brisel$")
    {
    }
    bool wait_for(bool (*shown)(xvfb_display::Picture const&)) const { return shot_until(shown).has_value(); }
};

TEST_F(Tidefall2004WindowOnX, TheLogosThenThePanoramaAndF11IsKeptInItsOwnConfiguration)
{
    // Two logos of 6 s each: the window is up before the first one ends.
    Program game("folder", 150);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(game.wait_for(logo_shown)) << "no logo is shown\n" << game.log();
    EXPECT_TRUE(game.wait_for(view_shown)) << "the panorama is not shown after the logos\n" << game.log();
    auto const cfg = game.dir / "data" / "quelvara-tidefall-2004" / "Quelvara4.cfg";
    EXPECT_FALSE(fs::exists(cfg));
    ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
    // The edition's own format, in which full screen is the default.
    ASSERT_TRUE(fs::exists(cfg)) << game.log();
    auto const back = quelvara3_data::tidefall2004_cfg::Config::parse(quelvara_testing::read_file(cfg));
    EXPECT_TRUE(back.to_q3().full_screen) << game.log();
}

TEST_F(Tidefall2004WindowOnX, SpaceSkipsTheLogosOfTheOneShotMode)
{
    // Logos of 40 s each: only Space brings the panorama in time.
    Program game("one-shot", 1000);
    ASSERT_FALSE(game.id.empty()) << game.log();
    ASSERT_TRUE(game.wait_for(logo_shown)) << "no logo is shown\n" << game.log();
    EXPECT_TRUE(poll_until([&] {
        sh("xdotool key --window " + game.id + " space");
        auto shot = game.shot();
        return shot && view_shown(*shot);
    }, 30s)) << "Space does not skip the logos\n" << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

} // namespace

} // namespace tidefall2004_window_xvfb_test
