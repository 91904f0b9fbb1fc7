// The game-4 generator (tools/g4world, which writes its program and build
// rows with g2world's helpers) takes its output folder in any form: a bare
// name in the working folder, with a trailing separator too, gets the game
// beside its ".builds", ".colours" and ".home".
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(G4WorldOut, ABareRelativeNameWithATrailingSeparator)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    quelvara_testing::TempDir dir;
    auto const script = quelvara_testing::source_dir() / "tools" / "g4world" / "g4world.py";
    auto const result = quelvara_testing::run("cd " + quelvara_testing::shell_quote(dir.path().string()) + " && /usr/bin/python3 "
        + quelvara_testing::shell_quote(script.string()) + " --out game/ 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.out;
    for (auto const* name : { "game", "game.builds", "game.colours", "game.home" })
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "game" / ".colours"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "game" / "lang.ini"));
    // The build row names the colour table by its whole path.
    auto const builds = quelvara_testing::read_text(dir.path() / "game.builds");
    EXPECT_NE(builds.find("colour_table=" + (dir.path() / "game.colours").string()), std::string::npos) << builds;
}

} // namespace
