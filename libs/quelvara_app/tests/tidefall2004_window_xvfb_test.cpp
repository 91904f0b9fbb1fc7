// The 2004 edition of game 4 in the program's window on a real (virtual) X
// display, over the installation of tools/g3world --edition 2004 with flat
// grey logo films: the window shows the logos, then the new game's
// panorama; Space skips the logos; it opens from the command line and with
// --tidefall2004, and closes cleanly, keeping F11's full screen in its own
// configuration file. (The library lists only known builds of the edition,
// so it does not start this made-up one.) Started straight into the
// light-cycle duel with SDL's disk sound driver, the captured sound holds the
// duel's sound with the puzzle-sound fix and stays silent without it, and F12
// writes a compressed PNG of the screen. The first dialogue, which the door
// ahead of the new game's view starts, waits for a click on the hero's
// silent line; the view turns and takes clicks after it.
#include "quelvara_testing.h"
#include "quelvara_test_support/bink_films.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara3_data/tidefall2004/cfg.h"
#include "q3_screen.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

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

// The generated installation with logo films of `logo_frames` frames (none
// at 0: the logos are skipped), and the folder of the program's data, log
// and exit code.
struct ProgramFiles {
    g3_edition2004::Generated g;
    TempDir dir;

    explicit ProgramFiles(int logo_frames)
    {
        if (logo_frames == 0)
            return;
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

TEST_F(Tidefall2004WindowOnX, TheDoorsDialogueWaitsForAClickThenTheViewTurnsAndTakesClicks)
{
    Program game("folder", 0);
    ASSERT_FALSE(game.id.empty()) << game.log();
    ASSERT_TRUE(game.wait_for(view_shown)) << "the panorama is not shown\n" << game.log();
    // Dialogue 7: Cosmo's and the guide's voiced lines (0.3 s each), then the
    // hero's "I will.", without a voice, ending at column 48.
    constexpr std::string_view kStarted = "---> Dialogue en cours : 7 (voixoff false, light false)";
    constexpr std::string_view kClosed = "QvlDial_Close (7)";
    q3_screen::DoorDialogue seen;
    ASSERT_TRUE(q3_screen::play_the_door_dialogue(game, 48, seen));
    EXPECT_EQ(xvfb_display::count_of(game.log(), kStarted), 1u) << game.log();
    EXPECT_TRUE(poll_until([&] { return xvfb_display::count_of(game.log(), kClosed) == 1; }, 20s)) << game.log();
    EXPECT_EQ(q3_screen::subtitle(seen.after).pixels, 0u);
    EXPECT_GT(colours(seen.after), 16u);
    ASSERT_TRUE(q3_screen::turn_then_click_the_door(game, seen.after));
    EXPECT_TRUE(poll_until([&] { return xvfb_display::count_of(game.log(), kStarted) == 2; }, 20s)) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

// The generated edition started straight into the light-cycle duel, whose
// player's cycle runs into a wall without input and sounds its loss; the
// program's sound goes through SDL's disk driver into `sound`, and
// fix_puzzle_sounds_2004 is set to `fix`.
struct DuelProgram {
    g3_edition2004::Generated g { " --start-puzzle-id 3" };
    TempDir dir;
    fs::path sound = dir / "sound.raw";

    explicit DuelProgram(bool fix)
    {
        auto const settings = dir / "data" / "quelvara-tidefall-2004" / "settings.ini";
        fs::create_directories(settings.parent_path());
        quelvara_testing::write_file(settings, std::string("fix_puzzle_sounds_2004 = ") + (fix ? "1" : "0") + "\n");
    }
    std::string command() const
    {
        return xvfb_display::program_command(dir / "data", shell_quote(g.folder.string()), std::nullopt,
            "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quote(sound.string()));
    }
    // Whether the captured sound holds a sample that is not silence (silence
    // is zero in both the float and the 16-bit format the program asks for).
    bool heard() const
    {
        auto const bytes = quelvara_testing::read_file(sound);
        return std::ranges::any_of(bytes, [](std::uint8_t b) { return b != 0; });
    }
};

// The type of the first deflate block of a PNG's picture data (0 stored, 1
// fixed, 2 dynamic Huffman codes); none without an IDAT chunk.
std::optional<int> first_deflate_block(std::vector<std::uint8_t> const& png)
{
    static constexpr std::string_view kIdat = "IDAT";
    auto const at = std::search(png.begin(), png.end(), kIdat.begin(), kIdat.end());
    if (png.end() - at < 7)
        return std::nullopt;
    // The zlib header's two bytes, then the block header's low bits: BFINAL, BTYPE.
    return (at[6] >> 1) & 3;
}

struct Duel : DuelProgram, xvfb_display::Running {
    explicit Duel(bool fix)
        : DuelProgram(fix)
        , Running(dir.path(), command(), "^Quelvara Tidefall \\(2004\\) - Quelvara Brisel$")
    {
    }
};

constexpr std::string_view kLostSoundMissing = "le son sfx\\tron_perdu.wav n'existe pas";

TEST_F(Tidefall2004WindowOnX, TheDuelsLossIsHeardWithThePuzzleSoundFixAndF12WritesACompressedPng)
{
    Duel game(true);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(poll_until([&] { return fs::exists(game.sound) && game.heard(); }, 60s)) << "nothing heard\n" << game.log();
    EXPECT_EQ(game.log().find(kLostSoundMissing), std::string::npos) << game.log();

    // F12: the screen as a PNG whose picture data is deflated, far smaller
    // than the 800 x 600 screen's bytes.
    auto const png = game.dir / "data" / "quelvara3" / "screenshots" / "q3-0.png";
    ASSERT_EQ(sh("xdotool key --window " + game.id + " F12").exit_code, 0);
    ASSERT_TRUE(poll_until([&] { return fs::exists(png) && fs::file_size(png) > 0; }, 20s)) << game.log();
    auto const bytes = quelvara_testing::read_file(png);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ((bytes[16] << 8 | bytes[17]) << 16 | (bytes[18] << 8 | bytes[19]), 800); // the game's screen
    EXPECT_EQ((bytes[20] << 8 | bytes[21]) << 16 | (bytes[22] << 8 | bytes[23]), 600);
    auto const block = first_deflate_block(bytes);
    ASSERT_TRUE(block.has_value()) << "no picture data";
    EXPECT_NE(*block, 0) << "the picture data is stored, not compressed";
    EXPECT_LT(bytes.size(), 800u * 600u / 4);
    if (quelvara_testing::have_tool("pngcheck")) {
        auto const checked = sh("pngcheck " + shell_quote(png.string()));
        EXPECT_EQ(checked.exit_code, 0) << checked.out;
    }
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

TEST_F(Tidefall2004WindowOnX, WithoutThePuzzleSoundFixTheDuelStaysSilentAndSaysSo)
{
    Duel game(false);
    ASSERT_FALSE(game.id.empty()) << game.log();
    ASSERT_TRUE(poll_until([&] { return game.log().find(kLostSoundMissing) != std::string::npos; }, 60s)) << game.log();
    ASSERT_TRUE(fs::exists(game.sound)) << game.log();
    EXPECT_FALSE(game.heard()) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

} // namespace

} // namespace tidefall2004_window_xvfb_test
