// The shooter, the crossing game and the two duels in generated 2004 games
// that start straight into them: every bank, background and level file is
// found, the game stays in the puzzle mode and the puzzle draws; the
// script's "/puz" line ends it on its lost or exit variable.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/puzzles2004/defender/defender.h"
#include "quelvara3_engine/tests/tidefall2004/game2004_fixture.h"

#include "quelvara_test_support/g3_edition2004.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace puzzles2004_generated_puzzles_test {

namespace {

using namespace quelvara3_engine::core;
namespace pz = quelvara3_engine::puzzles2004;

// The generated 2004 edition whose new game starts puzzle `id`.
struct StartedGame : g3_edition2004::Generated {
    explicit StartedGame(int id) : Generated(" --start-puzzle-id " + std::to_string(id)) { }
};

bool logged(Game const& g, std::string_view part)
{
    return std::ranges::any_of(g.events(), [&](Logged const& e) { return e.text.find(part) != std::string::npos; });
}

// 120 frames of the game that starts puzzle `id`, then the script's end
// variable `end` set: the puzzle is freed and the game back in its view.
void plays(pz::PuzzleId id, std::string_view end)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    StartedGame generated(static_cast<int>(id));
    auto made = Game::make(generated.files());
    ASSERT_TRUE(made) << made.error().message();
    Game& g = *made;
    ASSERT_TRUE(g.new_game());
    for (int k = 0; k < 120; ++k)
        g.step(10.0 + k / 30.0);
    EXPECT_EQ(g.mode(), Mode::Puzzle2004);
    EXPECT_EQ(g.puzzles_2004().running, id);
    EXPECT_FALSE(logged(g, "not ported"));
    EXPECT_FALSE(logged(g, ": not found"));
    EXPECT_FALSE(logged(g, "not loaded"));
    ASSERT_NE(g.puzzle_surface_2004(), nullptr);
    auto const& picture = *g.puzzle_surface_2004();
    bool const drawn = picture.is32() ? std::ranges::any_of(*picture.p32(), [](auto p) { return p != 0; })
                                      : std::ranges::any_of(*picture.p16(), [](auto p) { return p != 0; });
    EXPECT_TRUE(drawn);
    std::string command = "(";
    command.append(end).append("=1)");
    g.run_command(command);
    g.step(15.0);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_EQ(g.puzzles_2004().puzzle, nullptr);
}

TEST(E04DefenderGenerated, PlaysAndEndsOnItsLostVariable)
{
    plays(pz::PuzzleId::Defender, "DEFENDER_PERDU");
}

TEST(E04FroggerGenerated, PlaysAndEndsOnItsQuitVariable) { plays(pz::PuzzleId::Frogger, "FROG_QUIT"); }

TEST(E04PongGenerated, PlaysAndEndsOnItsLostVariable) { plays(pz::PuzzleId::Pong, "PONG_PERDU"); }

TEST(E04CatapulteGenerated, PlaysAndEndsOnItsExitVariable) { plays(pz::PuzzleId::Catapulte, "CATA_CLIC_EXIT"); }

} // namespace

} // namespace puzzles2004_generated_puzzles_test
