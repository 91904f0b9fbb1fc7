// The program on generated 2004 games that start straight into the shooter,
// the crossing game, the bat-and-ball duel or the catapult duel: a headless
// run stays in the puzzle mode and never reports the puzzle as not ported.
#include "program_run.h"
#include "quelvara_base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace e04_puzzles_headless_test {

namespace {

using program_run::run_program;

// A headless run of 120 frames of the generated game that starts puzzle `id`.
void runs_into(int id)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    quelvara_testing::TempDir dir;
    auto const folder = dir / "game";
    auto const script = quelvara_testing::source_dir() / "tools" / "g3world" / "g3world.py";
    auto const made = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
        + quelvara_testing::shell_quote(folder.string()) + " --builds " + quelvara_testing::shell_quote((dir / "builds.txt").string())
        + " --edition 2004 --start-puzzle-id " + std::to_string(id) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    quelvara_testing::TempDir data;
    auto const run = run_program({ "--data-dir=" + data.path().string(), "--headless", folder.string(), "120", "--no-intro" },
        "QUELVARA_LOG=info");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("120 frames, mode Puzzle2004"), std::string::npos) << id << "\n" << run.out;
    EXPECT_EQ(run.err.find("not ported"), std::string::npos) << id << "\n" << run.err;
    EXPECT_EQ(run.err.find(": not found"), std::string::npos) << id << "\n" << run.err;
}

TEST(E04DefenderHeadless, GeneratedGameStaysInThePuzzle) { runs_into(1); }
TEST(E04FroggerHeadless, GeneratedGameStaysInThePuzzle) { runs_into(2); }
TEST(E04PongHeadless, GeneratedGameStaysInThePuzzle) { runs_into(4); }
TEST(E04CatapulteHeadless, GeneratedGameStaysInThePuzzle) { runs_into(7); }

} // namespace

} // namespace e04_puzzles_headless_test
