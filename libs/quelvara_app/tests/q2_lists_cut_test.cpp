// Game 2's dialogue lines and commands cut to a third, in the windowless
// run: each list reads as a shorter whole one, so the run that plays no
// dialogue says nothing of it, and the run that plays the first dialogue
// tells the cut list as the file that lacks the dialogue's next line, and
// plays the dialogue as far as it goes.
#include "program_run.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace q2_lists_cut_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

struct ListCase {
    char const* name;
    char const* file;                 // from the game's folder, cut to its first third
    std::vector<std::string> options; // after the folder
    char const* told;                 // a part of standard error; none: the file is named nowhere
};

void PrintTo(ListCase const& c, std::ostream* out) { *out << c.name; }

ListCase const kListCases[] = {
    { "LinesNotAskedFor", "loc/dialTI.txt", { "60" }, nullptr },
    { "CommandsNotAskedFor", "scenar/comTI.txt", { "60" }, nullptr },
    { "LinesOfTheDialogue", "loc/dialTI.txt", { "60", "--dialog", "1" },
        "loc\\dialTI.txt: not valid data (it has no line 1_3, which scenar\\comTI.txt gives, and may be cut short; dialogue 1 stops "
        "before that line). Check the game's disc or folder, or install the game again." },
    { "CommandsOfTheDialogue", "scenar/comTI.txt", { "60", "--dialog", "1" },
        "scenar\\comTI.txt: not valid data (it has no line 1_4, which loc\\dialTI.txt gives, and may be cut short; dialogue 1 stops "
        "before that line). Check the game's disc or folder, or install the game again." },
};

class Game2ListsCut : public testing::TestWithParam<ListCase> { };

TEST_P(Game2ListsCut, TheListIsToldWhenTheGameAsksForALineItLacks)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const& c = GetParam();
    auto const& g = g2_world::generated("normal");
    ASSERT_TRUE(fs::is_directory(g.folder));
    TempDir dir;
    auto const copy = dir / "game";
    fs::copy(g.folder, copy, fs::copy_options::recursive);
    auto bytes = quelvara_testing::read_file(copy / c.file);
    bytes.resize(bytes.size() / 3);
    fs::remove(copy / c.file);
    quelvara_testing::write_file(copy / c.file, bytes);
    std::vector<std::string> args { "--data-dir=" + (dir / "data").string(), "--headless", copy.string() };
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto const run = program_run::run_program(args, "QUELVARA_LOG=off QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()));
    // The game goes on as it always did.
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    std::string const shown = fs::path(c.file).filename().string();
    if (c.told)
        EXPECT_TRUE(has(run.err, c.told)) << c.told << "\n" << run.err;
    else
        EXPECT_FALSE(has(run.err, shown)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Quelvara2, Game2ListsCut, testing::ValuesIn(kListCases), [](auto const& info) { return std::string(info.param.name); });

} // namespace

} // namespace q2_lists_cut_test
