// Runs the real program over the command-line cases: texts, streams and exit codes.
#include "quelvara_app/cli.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_engine/services/persist_dir.h"
#include "program_run.h"
#include "quelvara_testing.h"
#include "quelvara_test_support/q5_media.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace cli_test {

namespace {

using quelvara_testing::read_text;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using program_run::Outcome;
using program_run::run_program;

TEST(Cli, HelpIsPrintedByteForByte)
{
    auto expected = read_text(quelvara_testing::source_dir() / "libs/quelvara_app/tests/fixtures/help.txt");
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 57);
    for (auto const& args : std::vector<std::vector<std::string>> { { "--help" }, { "-h" }, { "--seed", "--help" }, { "x", "y", "-h" } }) {
        auto o = run_program(args);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.err, "");
    }
}

struct Case {
    std::vector<std::string> args;
    int code;
    std::string err; // exact standard error
    std::string out = "";
};

void PrintTo(Case const& c, std::ostream* os)
{
    for (auto const& a : c.args)
        *os << a << ' ';
}

// The arguments as a test name: leading dashes dropped, every other
// character that is no letter or digit an underscore, "empty" for an empty
// argument ("--view 3,x" gives "view_3_x").
std::string case_name(::testing::TestParamInfo<Case> const& info)
{
    std::string name;
    for (auto const& arg : info.param.args) {
        if (!name.empty())
            name += '_';
        std::string_view rest = arg;
        while (rest.starts_with('-'))
            rest.remove_prefix(1);
        if (arg.empty())
            name += "empty";
        for (char c : rest)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

std::string const kNoGames = "no game found\n";

class CliCases : public ::testing::TestWithParam<Case> { };

TEST_P(CliCases, ExitCodeAndMessages)
{
    TempDir data;
    auto args = GetParam().args;
    // Every case keeps its data folder out of the user's home.
    bool has_data_dir = false;
    for (auto const& a : args)
        has_data_dir |= a.starts_with("--data-dir");
    if (!has_data_dir)
        args.insert(args.begin(), "--data-dir=" + data.path().string());
    auto o = run_program(args);
    EXPECT_EQ(o.code, GetParam().code);
    EXPECT_EQ(o.err, GetParam().err);
    EXPECT_EQ(o.out, GetParam().out);
}

std::string const kShortUsage = "usage: quelvara-brisel [--original] [--hd] [--widescreen] [--fullscreen] [--launcher] [--support-screen] "
                                "[--new-game | --puzzle <n> [--object <id>]] [--discs <dir>] [<game dir>]";

std::string const kQ5Usage = "--quelvara5 <disc, image or folder> [--fullscreen] [--headless [frames]] [--screenshot <file.png>] [--original]\n";
std::string const kTidefallUsage = "--tidefall2004 <install folder> [--fullscreen] [--no-intro] [--original]\n";
// A folder that is not there is told so before anything is looked for in it.
std::string const kNo2004 = "/no/such/q4: no such folder\n";
std::string const kHeadlessForm = "; a headless run is --headless <game folder> [frames]\n";

INSTANTIATE_TEST_SUITE_P(Options, CliCases,
    ::testing::Values(
        // Data folder option.
        Case { { "--data-dir" }, 2, "--data-dir needs a folder\n" },
        Case { { "--data-dir=" }, 2, "--data-dir needs a folder\n" },
        Case { { "--data-dir", "" }, 2, "--data-dir needs a folder\n" },
        Case { { "--data-dir=/dev/null/x", "--list-games" }, 2, "--data-dir /dev/null/x: Not a directory\n" },
        // Game list mode: play flags are taken first, leftovers refused.
        Case { { "--list-games", "--fullscreen" }, 0, "", kNoGames },
        Case { { "--list-games", "--discs", "d" }, 2, "--list-games takes no game folder\n" },
        Case { { "--list-games", "folder" }, 2, "--list-games takes no game folder\n" },
        // Disc folders and screenshot.
        Case { { "--discs" }, 2, "--discs needs a folder\n" },
        Case { { "--screenshot" }, 2, "--screenshot needs a file\n" },
        // Number options.
        Case { { "--puzzle" }, 2, "--puzzle needs a number\n" },
        Case { { "--object", "x1" }, 2, "--object x1: not a number\n" },
        Case { { "--dialog", "+" }, 2, "--dialog +: not a number\n" },
        Case { { "--puzzle", "2147483648" }, 2, "--puzzle 2147483648: not a number\n" },
        // View and menu.
        Case { { "--view" }, 2, "--view needs a view\n" },
        Case { { "--view", "3,x" }, 2, "--view 3,x: not <id>[,<yaw>,<pitch>]\n" },
        Case { { "--view", "3,," }, 2, "--view 3,,: not <id>[,<yaw>,<pitch>]\n" },
        Case { { "--menu" }, 2, "--menu needs a page\n" },
        Case { { "--menu", "quit" }, 2, "--menu quit: not player, main, options, sound, load or credits\n" },
        // Value options.
        Case { { "--take" }, 2, "--take needs a value\n" },
        Case { { "--pointer" }, 2, "--pointer needs a value\n" },
        Case { { "--seed", "-1" }, 2, "--seed -1: not a number from 0 to 4294967295\n" },
        // Object names become script commands: parentheses would add commands.
        Case { { "--take", "a,b)(chapter=9" }, 2, "--take a,b)(chapter=9: a name may not hold ( or )\n" },
        Case { { "--hold", "(x" }, 2, "--hold (x: a name may not hold ( or )\n" },
        Case { { "--seed", "4294967296" }, 2, "--seed 4294967296: not a number from 0 to 4294967295\n" },
        Case { { "--size", "0x480" }, 2, "--size 0x480: not <width>x<height>, each from 1 to 8192\n" },
        // A side beyond any screen would be a picture too large to allocate, or no int of the window system.
        Case { { "--size", "8193x600" }, 2, "--size 8193x600: not <width>x<height>, each from 1 to 8192\n" },
        Case { { "--size", "3000000000x480" }, 2, "--size 3000000000x480: not <width>x<height>, each from 1 to 8192\n" },
        Case { { "--resolution", "1024x768" }, 2, "--resolution 1024x768: not 640x480 or 800x600\n" },
        Case { { "--options-keys", "up,,down" }, 2,
            "--options-keys up,,down: not up, down, left, right, enter or escape, separated by commas\n" },
        Case { { "--pointer", "3" }, 2, "--pointer 3: not <x>,<y>\n" },
        Case { { "--intro", "--no-intro" }, 2, "--intro and --no-intro together\n" },
        // Refused options, in list order, headless on standard error.
        // Each told with the games --help notes for it.
        Case { { "--headless", "g", "--view", "1", "--seed", "+7", "--discs", "d" }, 2,
            "--discs, --view, --seed: not an option of the first game (--discs: only Quelvara II, III; --view, --seed: only Quelvara II)\n" },
        Case { { "--view", "1", "g" }, 2, "--view: not an option of the first game (only Quelvara II)\n" },
        Case { { "--headless", "g", "--no-intro" }, 2, "--no-intro: not an option of the first game (only Quelvara II, III; the 2004 logos)\n" },
        Case { { "--screenshot", "s.png", "g" }, 2, "--screenshot: not an option of the first game (only with --headless)\n" },
        // The first game's options that a headless run would pass over.
        Case { { "--headless", "g", "--support-screen" }, 2, "--support-screen: not an option of the first game (only in a window)\n" },
        Case { { "--headless", "g", "--support-screen", "--view", "1" }, 2,
            "--view, --support-screen: not an option of the first game (--view: only Quelvara II; --support-screen: only in a window)\n" },
        Case { { "--object", "3", "--headless", "g" }, 2, "--object goes with --puzzle <n>: the object in hand for that puzzle\n" },
        Case { { "--object", "3", "g" }, 2, "--object goes with --puzzle <n>: the object in hand for that puzzle\n" },
        // Headless usage and leftovers.
        Case { { "--headless" }, 2,
            "usage: quelvara-brisel [--original] [--puzzle <n> [--object <id>]] --headless <game dir> [frames] [--screenshot <file.png>]\n" },
        Case { { "a", "b" }, 2, kShortUsage + "\n\n'a b' not understood\n" },
        // An option given twice is told so; the first is taken.
        Case { { "--original", "--original", "g" }, 2, "--original: given more than once\n" },
        Case { { "--size", "800x600", "--size", "640x480", "--headless", "g" }, 2, "--size: given more than once\n" },
        Case { { "--headless", "g", "--no-intro", "--no-intro" }, 2, "--no-intro: given more than once\n" },
        Case { { "--headless", "g", "--headless" }, 2, "--headless: given more than once\n" },
        Case { { "-x" }, 2, kShortUsage + "\n\n'-x' not understood\n" },
        // A word the help never names as an option is told as unknown,
        // wherever it stands, never as a misplaced folder.
        Case { { "--quick" }, 2, "--quick: unknown option\n" },
        Case { { "--quick", "g" }, 2, kShortUsage + "\n\n--quick: unknown option\n" },
        Case { { "g", "--quick" }, 2, kShortUsage + "\n\n--quick: unknown option\n" },
        Case { { "--headless", "--quick", "g" }, 2, "--quick: unknown option\n" },
        Case { { "--list-games", "--quick" }, 2, "--quick: unknown option\n" },
        // A headless run's leftover words are refused by name, on standard error, never left unused.
        Case { { "--headless", "g", "abc" }, 2, "abc: not a frame count (0 to 4294967295)" + kHeadlessForm },
        Case { { "--headless", "g", "-5" }, 2, "-5: not a frame count (0 to 4294967295)" + kHeadlessForm },
        Case { { "--headless", "g", "--quick" }, 2, "--quick: unknown option" + kHeadlessForm },
        Case { { "--headless", "g", "5", "h" }, 2, "h: not understood" + kHeadlessForm },
        Case { { "--headless", "g", "5", "--quick" }, 2, "--quick: unknown option" + kHeadlessForm },
        Case { { "--quick", "--headless", "g" }, 2, "--quick: unknown option" + kHeadlessForm },
        Case { { "g", "--headless", "5" }, 2, "g: not understood" + kHeadlessForm },
        // A one-shot mode's options before or after its flag and folder;
        // the folder follows the flag, and any other word is refused by name.
        Case { { "g", "--quelvara5" }, 2, "--quelvara5: 'g' not understood\n" + kQ5Usage },
        Case { { "--quelvara5" }, 2, kQ5Usage },
        Case { { "--quelvara5", "--fullscreen" }, 2, kQ5Usage },
        Case { { "--quelvara5", "g", "1000" }, 2, "--quelvara5: '1000' not understood\n" + kQ5Usage },
        Case { { "--quelvara5", "g", "--screenshot" }, 2, "--screenshot needs a value\n" + kQ5Usage },
        Case { { "--hd", "--quelvara5", "g" }, 2, "--quelvara5: unknown option --hd\n" + kQ5Usage },
        Case { { "--original", "--quelvara5", "/no/such/q5", "--headless" }, 1, "/no/such/q5: no such disc, image or folder\n" },
        Case { { "--quelvara5", "/no/such/q5", "--headless", "1000" }, 1,
            "Hollowmere's headless run shows the first view only: the frame count 1000 is not used\n"
            "/no/such/q5: no such disc, image or folder\n" },
        // A file may be a disc image: one that is none holds no game.
        Case { { "--quelvara5", "/dev/null", "--headless" }, 1, "/dev/null: no data of Hollowmere here (DATAS.cab, a disc image, or a Datas folder)\n" },
        // A folder that holds no 2004 edition is told so, whatever the options' order.
        Case { { "--original", "--tidefall2004", "/no/such/q4" }, 1, kNo2004 },
        Case { { "--fullscreen", "--tidefall2004", "/no/such/q4", "--no-intro" }, 1, kNo2004 },
        Case { { "--tidefall2004", "--original", "/no/such/q4", "--fullscreen" }, 1, kNo2004 },
        Case { { "--tidefall2004", "/dev/null" }, 1, "/dev/null: not a folder\n" },
        Case { { "--hd", "--tidefall2004", "/no/such/q4" }, 2, "--tidefall2004: unknown option --hd\n" + kTidefallUsage },
        Case { { "--tidefall2004", "/no/such/q4", "extra" }, 2, "--tidefall2004: 'extra' not understood\n" + kTidefallUsage },
        Case { { "--tidefall2004", "--fullscreen" }, 2, kTidefallUsage },
        // An option word is never the folder.
        Case { { "--tidefall2004", "--no-intro" }, 2, kTidefallUsage },
        Case { { "--tidefall2004", "--quick", "g" }, 2, "--tidefall2004: unknown option --quick\n" + kTidefallUsage },
        Case { { "--quelvara4-view", "--cpu", "--lang", "de" }, 2,
            "--quelvara4-view <game folder> [--node <node> | --save <file>] [--lang <de|en|es|fr|it>] [--cpu] [--gpu-check] [--fullscreen]\n" },
        Case { { "--quelvara5-install" }, 2, "--quelvara5-install <disc or image>\n" },
        // Process serial numbers are dropped; a bare -psn stays.
        Case { { "-psn_0_12345", "--list-games" }, 0, "", kNoGames },
        Case { { "-psn", "--list-games" }, 2, "--list-games takes no game folder\n" }),
    case_name);

TEST(Cli, DataDirLastOccurrenceWinsAndIsCreated)
{
    TempDir dir;
    auto a = dir / "a";
    auto b = dir / "nested" / "b";
    auto o = run_program({ "--data-dir", a.string(), "--data-dir=" + b.string(), "--list-games" });
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(std::filesystem::is_directory(b));
    EXPECT_FALSE(std::filesystem::exists(a));
}

TEST(Cli, TakeDataDirForms)
{
    std::vector<std::string> args { "x", "--data-dir", "-a", "y", "--data-dir=b" };
    auto r = quelvara_app::cli::take_data_dir(args);
    ASSERT_TRUE(r);
    EXPECT_EQ(**r, "b");
    EXPECT_EQ(args, (std::vector<std::string> { "x", "y" }));

    std::vector<std::string> none { "x" };
    auto n = quelvara_app::cli::take_data_dir(none);
    ASSERT_TRUE(n);
    EXPECT_FALSE(n->has_value());
}

TEST(Cli, LogFileIsRotatedAcrossRuns)
{
    TempDir data;
    // Standard error is a file and no filter is set: the log goes to a file.
    auto first = run_program({ "--data-dir", data.path().string(), "--list-games" }, "-u QUELVARA_LOG");
    EXPECT_EQ(first.code, 0);
    auto log = data / "quelvara-brisel.log";
    auto first_text = read_text(log);
    EXPECT_NE(first_text.find("INFO  quelvara_brisel] log in "), std::string::npos) << first_text;
    quelvara_testing::write_file(log, first_text + "first run\n");

    run_program({ "--data-dir", data.path().string(), "--list-games" }, "-u QUELVARA_LOG");
    EXPECT_NE(read_text(data / "quelvara-brisel.previous.log").find("first run"), std::string::npos);
    EXPECT_EQ(read_text(log).find("first run"), std::string::npos);

    run_program({ "--data-dir", data.path().string(), "--list-games" }, "-u QUELVARA_LOG");
    EXPECT_EQ(read_text(data / "quelvara-brisel.previous.log").find("first run"), std::string::npos);
}

TEST(Cli, SecondStartWithTheSameDataFolderSaysSo)
{
    // This test holds the data folder as a running program would.
    TempDir data;
    auto held = quelvara_engine::DataDirLock::acquire(data.path());
    ASSERT_TRUE(held);
    auto o = run_program({ "--data-dir", data.path().string(), "--headless", (data / "nothing").string() });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, quelvara_engine::message(quelvara_engine::DataDirLock::Error::InUse, data.path()) + "\n");
    // Listing the games only reads and still runs.
    EXPECT_EQ(run_program({ "--data-dir", data.path().string(), "--list-games" }).code, 0);
}

TEST(Cli, HeadlessRunLogsToStandardErrorOnly)
{
    TempDir data;
    auto missing = (data / "nothing").string();
    auto o = run_program({ "--data-dir", data.path().string(), "--headless", missing }, "-u QUELVARA_LOG");
    EXPECT_FALSE(std::filesystem::exists(data / "quelvara-brisel.log"));
    EXPECT_EQ(o.code, 1);
    // Without a filter only errors are logged, and none happened.
    EXPECT_EQ(o.err, missing + ": no such folder\n");
    EXPECT_EQ(o.out, "");
}

TEST(Cli, WithoutAWatchdogThreadTheRunGoesOn)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of address space at start, so
    // the program cannot start at all within the small limit below.
    GTEST_SKIP() << "address limits do not apply under the sanitizer";
#endif
    TempDir data;
    // A huge stack size for new threads within a small address space: the
    // system cannot create the watchdog thread, while the main thread runs.
    auto o = run_program({ "--data-dir", data.path().string(), "--list-games" }, "QUELVARA_LOG=off", "ulimit -s 4194304 && ulimit -v 2097152 &&");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "the watchdog thread cannot be created; running without it\n");
    EXPECT_EQ(o.out, kNoGames);
}

} // namespace

TEST(Cli, GameFourFolderReachesItsBranch)
{
    TempDir data;
    TempDir game;
    quelvara_testing::write_file(game / "Quelvara Tidefall.exe", "x");
    std::filesystem::create_directories(game / "cd0" / "datas" / "scenar");
    auto dd = "--data-dir=" + data.path().string();
    // "--original" is taken there as in every game's start.
    auto refused = run_program({ dd, "--new-game", "--widescreen", "--original", game.path().string() });
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err, "--new-game, --widescreen: not an option of Quelvara Tidefall's mode\n");
    // The 2004 edition's opener: its program is no Windows program.
    auto plain = run_program({ dd, game.path().string() });
    EXPECT_EQ(plain.code, 1);
    EXPECT_EQ(plain.err, game.path().string() + ": Quelvara Tidefall.exe: not a Windows executable: check the game's copy, or install it again\n");
    // Its data without the program: the one-shot start says the folder holds no 2004 edition.
    std::filesystem::remove(game / "Quelvara Tidefall.exe");
    auto named = run_program({ dd, "--tidefall2004", game.path().string() });
    EXPECT_EQ(named.code, 1);
    EXPECT_EQ(named.err, game.path().string() + " does not hold Quelvara Tidefall's 2004 edition (no Quelvara Tidefall.exe): choose the "
                                                "folder where the game is installed, the one with Quelvara Tidefall.exe and cd0 to cd4 (the 2004 CD's).\n");
    quelvara_testing::write_file(game / "Quelvara Tidefall.exe", "x");
    // "--no-intro" skips its logos in a window as it does headless: the
    // option is taken, the run goes on to the same opener.
    auto no_intro = run_program({ dd, "--no-intro", game.path().string() });
    EXPECT_EQ(no_intro.code, 1);
    EXPECT_EQ(no_intro.err, plain.err);
}

TEST(Cli, AFifoOrEndlessSupportFileStartsWithAWarning)
{
    // The support file is read before any window: as a FIFO it must not
    // hold the start, linked to an endless device not fill the memory.
    for (std::string kind : { "fifo", "zero" }) {
        TempDir data;
        auto file = data / "support.ini";
        if (kind == "fifo")
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            std::filesystem::create_symlink("/dev/zero", file);
        auto run = run_program({ "--data-dir", data.path().string(), (data / "no game").string() }, "QUELVARA_LOG=warn", "timeout 60");
        EXPECT_EQ(run.code, 1) << kind << ": " << run.err; // the named folder does not open; no hang (124)
        EXPECT_NE(run.err.find(file.string() + ": not a regular file"), std::string::npos) << kind << ": " << run.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << kind;
    }
}

TEST(Cli, HeadlessLaterGamesSayTheirOwnGame)
{
    // A headless run of a game-4 (Shelfmark Store's edition) or game-5
    // folder names that game on the terminal, not game 1's usage: the 3D
    // edition has none and says how to start it in a window (a usage
    // error); game 5 shows its first view and says that it takes no frame
    // count.
    TempDir data;
    TempDir games;
    quelvara_testing::write_file(games / "tidefall/3D/OnGameEnter.lua", "-- start\n");
    std::filesystem::create_directories(games / "tidefall/Texts");
    q5_media::write_dvd(games / "hollowmere", { .language_cabinets = q5_media::language_cabinets({ "french" }) });
    auto dd = "--data-dir=" + data.path().string();
    for (auto const* frames : { "10", "" }) {
        std::vector<std::string> args { dd, "--headless", (games / "tidefall").string() };
        if (*frames)
            args.push_back(frames);
        auto run = run_program(args);
        EXPECT_EQ(run.code, 2) << frames;
        EXPECT_EQ(run.err,
            "Quelvara Tidefall's 3D edition has no headless run; start it in a window: quelvara-brisel " + (games / "tidefall").string() + "\n")
            << frames;
    }
    // Game 5's windowless run starts: its information line, then the play
    // loop's own error (the fixture holds no playable scripts).
    auto hollowmere = run_program({ dd, "--headless", (games / "hollowmere").string(), "10" });
    EXPECT_EQ(hollowmere.code, 1) << hollowmere.err;
    EXPECT_NE(hollowmere.out.find("; DiscFolder; languages french; playing french, Quelvara Brisel "), std::string::npos) << hollowmere.out;
    EXPECT_EQ(hollowmere.err.find("usage"), std::string::npos) << hollowmere.err;
    EXPECT_NE(hollowmere.err.find("Hollowmere's headless run shows the first view only: the frame count 10 is not used\n"), std::string::npos)
        << hollowmere.err;
    auto no_count = run_program({ dd, "--headless", (games / "hollowmere").string() });
    EXPECT_EQ(no_count.err.find("first view only"), std::string::npos) << no_count.err;
    auto refused = run_program({ dd, "--widescreen", "--headless", (games / "hollowmere").string() });
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err, "--widescreen: not an option of Hollowmere's mode\n");
}

class HeadlessGame1 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_game = new TempDir;
        auto made = quelvara_testing::run("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
            + " --build quelvara-cd-en-687104 --out " + shell_quote((s_game->path() / "game").string()) + " 2>&1");
        ASSERT_EQ(made.exit_code, 0) << made.out;
    }
    static void TearDownTestSuite()
    {
        delete s_game;
        s_game = nullptr;
    }
    static std::string folder() { return (s_game->path() / "game").string(); }
    static TempDir* s_game;
};
TempDir* HeadlessGame1::s_game = nullptr;

TEST_F(HeadlessGame1, EditionLineAndSummary)
{
    std::string const edition = "CD, English (US, Lumenforge, August 1997 build), Quelvara Brisel 1.0.2 (5aab3f1)\n";
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    // No step at all: the engine is still running and the frame is blank.
    auto none = run_program({ dd, "--headless", folder(), "0" });
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, edition + "0 frames, engine running, 1 colours on screen\n");
    // A new game loads the world and its first chapter and enters the first
    // place, whose panorama and sprites are on screen.
    auto run = run_program({ dd, "--headless", folder(), "120" });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
        edition
            + "WamLoaded(\"QUELV1.WAM\")\nSet(\"faitvisite=0\")\nSet(\"objetenmain=0\")\nSet(\"testtime1=1\")\n"
              "ChapterLoaded(1)\nPlaceEntered { wam: \"QUELV1.WAM\", place: 1 }\n"
              "Section { chapter: 1, id: 6, kind: \"sel\" }\nSet(\"accueil=1\")\nSet(\"startmusik=1\")\nMusic(1)\n"
              "120 frames, engine running, 51 colours on screen\n");
    // A frame count that is no number is refused, not run as the 600 of none.
    auto bad_count = run_program({ dd, "--original", "--headless", folder(), "abc" });
    EXPECT_EQ(bad_count.code, 2);
    EXPECT_EQ(bad_count.err, "abc: not a frame count (0 to 4294967295)" + kHeadlessForm);
    EXPECT_EQ(bad_count.out, "");
}

// --screenshot writes the last frame, deflated, as a 640 x 480 PNG holding
// the colours the summary counts; a picture that cannot be written ends the
// run with code 1.
TEST_F(HeadlessGame1, ScreenshotWritesTheLastFrameAsACompressedPng)
{
    QUELVARA_REQUIRE_TOOL("identify");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto const png = data / "shot.png";
    auto run = run_program({ dd, "--headless", folder(), "120", "--screenshot", png.string() });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with("120 frames, engine running, 51 colours on screen\nscreenshot: " + png.string() + "\n")) << run.out;
    auto const bytes = quelvara_testing::read_file(png);
    ASSERT_GE(bytes.size(), 41u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(bytes[18] << 8 | bytes[19], 640);
    EXPECT_EQ(bytes[22] << 8 | bytes[23], 480);
    // The first block of the picture data (after IDAT's length, type and the
    // two bytes of the zlib header): not a stored one.
    EXPECT_EQ(std::string(bytes.begin() + 37, bytes.begin() + 41), "IDAT");
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_NE((bytes[43] >> 1) & 3, 0) << "the picture is stored, not compressed";
    EXPECT_LT(bytes.size(), 640u * 480u / 4);
    auto const colours = quelvara_testing::run("identify -format %k " + shell_quote(png.string()) + " 2>&1");
    EXPECT_EQ(colours.exit_code, 0) << colours.out;
    EXPECT_EQ(colours.out, "51");

    auto unwritable = run_program({ dd, "--headless", folder(), "1", "--screenshot", (data / "no" / "such" / "shot.png").string() });
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_NE(unwritable.err.find((data / "no" / "such" / "shot.png").string() + ": "), std::string::npos) << unwritable.err;
}

TEST_F(HeadlessGame1, AGameThatCannotStartEndsWithCodeOne)
{
    TempDir made;
    auto game = made / "noworld";
    auto r = quelvara_testing::run("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build quelvara-cd-en-687104 --variant noworld --out " + shell_quote(game.string()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string const edition = "CD, English (US, Lumenforge, August 1997 build), Quelvara Brisel 1.0.2 (5aab3f1)\n";
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    struct Row {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    Row const rows[] = {
        // The fixes look for the world on every disc and find none, tell
        // it, and go back to the player screen (this made-up game has no
        // picture for it).
        { { dd, "--headless", game.string(), "100" },
            edition + "Menu(\"SELEMENU.TXT\")\n100 frames, engine running, 1 colours on screen\n",
            "wam\\quelv1.wam: not found. Check the game's disc or folder, or install the game again.\n" + game.string()
                + ": the game cannot start: its first world was not loaded\n" },
        // The original shows its error box instead, which waits for the player.
        { { dd, "--original", "--headless", game.string(), "100" },
            edition + "ErrorBox(\"Fichier introuvable : wam\\\\quelv1.wam\")\n100 frames, engine running, 3 colours on screen\n",
            game.string() + ": the game stopped on an error: Fichier introuvable : wam\\quelv1.wam\n" },
    };
    for (auto const& row : rows) {
        auto o = run_program(row.args);
        EXPECT_EQ(o.code, 1) << row.args[1];
        EXPECT_EQ(o.out, row.out) << row.args[1];
        EXPECT_EQ(o.err, row.err) << row.args[1];
    }
}

// A copy of the game whose second archive stopped half way: the game does
// not start, and the player is told which file is damaged.
TEST_F(HeadlessGame1, AnArchiveCutInHalfIsRefusedByName)
{
    TempDir made;
    auto game = made / "halved";
    std::filesystem::copy(folder(), game, std::filesystem::copy_options::recursive);
    auto const big = game / "BIGCD1.BIG";
    std::filesystem::resize_file(big, std::filesystem::file_size(big) / 2);
    TempDir data;
    for (bool original : { false, true }) {
        std::vector<std::string> args { "--data-dir=" + data.path().string(), "--headless", game.string(), "100" };
        if (original)
            args.insert(args.begin(), "--original");
        auto o = run_program(args);
        EXPECT_EQ(o.code, 1) << original;
        EXPECT_EQ(o.out, "") << original;
        EXPECT_EQ(o.err, game.string() + ": BIGCD1.BIG is damaged: its member table points past the end of the file\n") << original;
    }
}

TEST(Cli, HeadlessFolderProblemsSayWhatHappened)
{
    TempDir dir;
    TempDir data;
    quelvara_testing::write_file(dir / "a file", "x");
    quelvara_testing::write_file(dir / "images/disc.iso", std::string(40000, 'x'));
    struct Row {
        std::filesystem::path folder;
        std::string err;
    };
    Row const rows[] = {
        { dir / "a file", (dir / "a file").string() + ": not a folder\n" },
        { dir / "images", (dir / "images/disc.iso").string() + ": The file holds no ISO 9660 file system.\n" },
        { dir / "a file/below", (dir / "a file/below").string() + ": not a folder\n" },
    };
    for (auto const& row : rows) {
        auto o = run_program({ "--data-dir=" + data.path().string(), "--headless", row.folder.string() });
        EXPECT_EQ(o.code, 1) << row.folder;
        EXPECT_EQ(o.err, row.err);
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(HeadlessGame1, FolderThatIsNoGame)
{
    TempDir data;
    TempDir empty;
    auto o = run_program({ "--data-dir=" + data.path().string(), "--headless", empty.path().string() });
    EXPECT_EQ(o.code, 1);
    // A folder of none of the games names the programs of all five.
    EXPECT_EQ(o.err, empty.path().string() + ": " + std::string(quelvara_app::desktop::kNoGameText) + "\n");
    for (auto program : { "quelvara.exe", "quelvara2.exe", "Quelvara3.exe", "Quelvara Tidefall.exe", "Hollowmere" })
        EXPECT_NE(o.err.find(program), std::string::npos) << program;
    EXPECT_EQ(o.out, "");
}

} // namespace cli_test
