// Game 3's and the 2004 edition's texts, sprite banks and programs cut to a
// third, in the windowless run: the notice's line names the file as cut
// short (or, for the 2004 edition's configuration, as lacking a line the
// game always writes) with what it lacks and the game goes on, or, for game 3's program,
// the run stops with exit code 1 on a text that names the program.
#include "program_run.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace q3_cut_files_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

constexpr auto game3 = &g3_world::walk_game;
constexpr auto game2004 = &g3_edition2004::shared_game;

struct CutCase {
    char const* name;
    std::function<std::pair<fs::path, fs::path>()> game;
    char const* file; // from the game's folder, cut to its first third
    int code;
    std::string told; // a part of standard error
};

void PrintTo(CutCase const& c, std::ostream* out) { *out << c.name; }

constexpr char kCut[] = ": cut short (shorter than its contents say: ";

CutCase const kCutCases[] = {
    { "Quelvara3Interface", game3, "Datas/spr/Interface.spr", 0,
        std::string("Datas/spr/Interface.spr") + kCut + "sprite 0 of 8: its rows lie past the end of the bank; the pointers are shown as far as it goes)." },
    { "Quelvara3PlaceAnimation", game3, "Datas/spw/spw512/hoggar/GUIDA1001000.SPW", 0,
        std::string("Datas/spw/spw512/hoggar/GUIDA1001000.SPW") + kCut + "sprite 0 of 4: its rows lie past the end of the bank; only its whole frames are shown)." },
    { "Quelvara3MenuPicture", game3, "Datas/menu/spr_800/32bits/fond/menu.spr", 0,
        std::string("Datas/menu/spr_800/32bits/fond/menu.spr") + kCut },
    { "Quelvara3MenuPage", game3, "Datas/menu/desc/i_princ.qvl", 0,
        std::string("Datas/menu/desc/i_princ.qvl") + kCut + "the text ends inside an element; the page lacks the rest of its buttons)." },
    { "Quelvara3MenuTips", game3, "Datas/loc/text/eng/i_princ.txt", 0,
        std::string("Datas/loc/text/eng/i_princ.txt") + kCut + "the text ends inside an element's tips; the rest of the menu's tips are not shown)." },
    { "Quelvara3Chapter", game3, "Datas/scenar/chapi088.con", 0,
        std::string("Datas/scenar/chapi088.con") + kCut + "its start section has no /FININIT line; the chapter cannot be played whole)." },
    { "Quelvara3Characters", game3, "Datas/scenar/info.txt", 0,
        std::string("Datas/scenar/info.txt") + kCut + "info.txt: no [FinPerso] for Guide; the dialogues have no speakers)." },
    { "Quelvara3Program", game3, "Quelvara3.exe", 1,
        "Quelvara3.exe: cut short (its sections need 20480 bytes, the file has 6826): check the game's copy, or install it again" },
    { "Tidefall2004Interface", game2004, "cd0/datas/spr/Interface.spr", 0, std::string("cd0/datas/spr/Interface.spr") + kCut },
    { "Tidefall2004PlaceAnimation", game2004, "cd1/datas/spw/GUIDA1001000.SPW", 0,
        std::string("cd1/datas/spw/GUIDA1001000.SPW") + kCut + "sprite 0 of 4: its rows lie past the end of the bank; only its whole frames are shown)." },
    { "Tidefall2004Chapter", game2004, "cd0/datas/scenar/chapi000.con", 0,
        std::string("cd0/datas/scenar/chapi000.con") + kCut + "its start section has no /FININIT line; the chapter cannot be played whole)." },
    // Cut between two lines, it reads as a shorter whole one, but it lacks
    // the lines the game writes into it every time.
    { "Tidefall2004Configuration", game2004, "datas/Quelvara4.cfg", 0,
        "datas/Quelvara4.cfg: not valid data (it has no line for WarpRes, Time or Puzzles and may be cut short; the settings it lacks "
        "are the defaults)." },
    { "Tidefall2004Program", game2004, "Quelvara Tidefall.exe", 0,
        std::string("Quelvara Tidefall.exe") + kCut + "its sections need 20480 bytes, the file has 6826; the game plays on as an unknown build)." },
};

class Q3CutFilesHeadless : public testing::TestWithParam<CutCase> { };

TEST_P(Q3CutFilesHeadless, TheLineNamesTheFileAsCut)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const& c = GetParam();
    auto const [folder, builds] = c.game();
    ASSERT_TRUE(fs::is_directory(folder));
    TempDir dir;
    auto const copy = dir / "game";
    fs::copy(folder, copy, fs::copy_options::recursive);
    auto bytes = quelvara_testing::read_file(copy / c.file);
    ASSERT_GT(bytes.size(), 3u);
    bytes.resize(bytes.size() / 3);
    quelvara_testing::write_file(copy / c.file, bytes);
    std::vector<std::string> args { "--data-dir=" + (dir / "data").string(), "--headless", copy.string(), "120", "--no-intro" };
    auto const run = program_run::run_program(args, "QUELVARA_LOG=off QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(builds.string()));
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_TRUE(has(run.err, c.told)) << c.told << "\n" << run.err;
    EXPECT_FALSE(has(run.err, "not found")) << run.err;
    // Game 3's program cut short is named, not taken for another build.
    EXPECT_FALSE(has(run.err, "does not know")) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Editions, Q3CutFilesHeadless, testing::ValuesIn(kCutCases), [](auto const& info) { return std::string(info.param.name); });

} // namespace

} // namespace q3_cut_files_test
