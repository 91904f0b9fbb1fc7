// The box puzzle through the recording host: a breadth-first solver's moves
// win the four levels in order, a restart puts the boxes back, blocked
// pushes play nothing, and the buttons' hit test.
#include "quelvara3_engine/puzzles2004/caisses/caisses.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <set>

namespace puzzles2004_caisses_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace cs = pz::caisses;
using pz::testing::FakeHost;
using pz::testing::Size;

// The key table positions of Up, Down, Left, Right (commands 0 to 3).
constexpr std::array<std::uint32_t, 4> kArrowKeys { 109, 114, 111, 112 };
constexpr std::array<std::array<int, 2>, 4> kDelta { { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } } };

// An independent solver: the boxes as a set, the rest of the level as walls
// and floor; gives the shortest list of commands 0 to 3.
std::vector<int> solve(cs::LevelDef const& def)
{
    int const w = def.width;
    int const h = def.height;
    auto cell = [&](int r, int c) { return def.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] - '0'; };
    std::set<std::pair<int, int>> boxes;
    std::set<std::pair<int, int>> targets;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int const v = cell(r, c);
            if (v == 3 || v == 5)
                boxes.insert({ r, c });
            if (v == 4 || v == 5)
                targets.insert({ r, c });
        }
    auto free_cell = [&](int r, int c) { return r >= 0 && c >= 0 && r < h && c < w && cell(r, c) != 1 && cell(r, c) != 2; };
    using State = std::pair<std::pair<int, int>, std::set<std::pair<int, int>>>;
    std::map<State, std::pair<State, int>> from;
    State const start { { def.start_row, def.start_column }, boxes };
    std::queue<State> open;
    open.push(start);
    from.emplace(start, std::pair { start, -1 });
    while (!open.empty()) {
        State s = open.front();
        open.pop();
        if (s.second == targets) {
            std::vector<int> moves;
            for (State at = s; at != start; at = from.at(at).first)
                moves.push_back(from.at(at).second);
            return { moves.rbegin(), moves.rend() };
        }
        for (int d = 0; d < 4; ++d) {
            int const r = s.first.first + kDelta[d][0];
            int const c = s.first.second + kDelta[d][1];
            if (!free_cell(r, c))
                continue;
            State next { { r, c }, s.second };
            if (s.second.contains({ r, c })) {
                int const br = r + kDelta[d][0];
                int const bc = c + kDelta[d][1];
                if (!free_cell(br, bc) || s.second.contains({ br, bc }))
                    continue;
                next.second.erase({ r, c });
                next.second.insert({ br, bc });
            }
            if (from.emplace(next, std::pair { s, d }).second)
                open.push(next);
        }
    }
    return {};
}

void key(FakeHost& host, cs::Caisses& game, int command)
{
    host.code = kArrowKeys[static_cast<std::size_t>(command)];
    game.frame(host);
    EXPECT_EQ(host.code, 0U);
}

TEST(E04Caisses, SolverMovesWinTheFourLevelsInOrder)
{
    FakeHost host;
    auto game = cs::Caisses::init(host);
    EXPECT_EQ(host.srand_calls, 1);
    EXPECT_EQ(host.vars["CAISSES_GAGNE"], 0);
    EXPECT_EQ(host.vars["CAISSES_QUIT"], 0);
    for (std::size_t level = 0; level < 4; ++level) {
        ASSERT_EQ(game->level(), level);
        EXPECT_EQ(game->row(), cs::kLevels[level].start_row);
        auto const moves = solve(cs::kLevels[level]);
        ASSERT_FALSE(moves.empty()) << level;
        for (std::size_t k = 0; k < moves.size(); ++k) {
            ASSERT_EQ(game->level(), level) << "solved early at move " << k;
            key(host, *game, moves[k]);
        }
        EXPECT_TRUE(game->grid(level).solved());
    }
    EXPECT_EQ(game->level(), 4U);
    EXPECT_EQ(host.vars["CAISSES_GAGNE"], 1);
    EXPECT_GE(host.played("caisse_ok.wav"), 1U);
    // A won puzzle returns at its end check.
    auto const flips = host.flips;
    host.code = 109;
    game->frame(host);
    EXPECT_EQ(host.flips, flips);
    EXPECT_EQ(host.code, 109U);
}

TEST(E04Caisses, RestartPutsEveryBoxBackAndKeepsTheLevel)
{
    FakeHost host;
    auto game = cs::Caisses::init(host);
    auto const moves = solve(cs::kLevels[0]);
    for (auto m : moves)
        key(host, *game, m);
    ASSERT_EQ(game->level(), 1U);
    auto const second = solve(cs::kLevels[1]);
    key(host, *game, second[0]);
    key(host, *game, second[1]);
    EXPECT_FALSE(game->play(host, cs::kRestart));
    EXPECT_EQ(game->level(), 1U);
    EXPECT_EQ(game->row(), cs::kLevels[1].start_row);
    EXPECT_EQ(game->column(), cs::kLevels[1].start_column);
    EXPECT_EQ(game->grid(0).cells, cs::Grid::of(cs::kLevels[0]).cells);
    EXPECT_EQ(game->grid(1).cells, cs::Grid::of(cs::kLevels[1]).cells);
    // The level can still be won after the restart.
    for (auto m : second)
        key(host, *game, m);
    EXPECT_EQ(game->level(), 2U);
}

TEST(E04Caisses, BlockedPushesPlayNothing)
{
    FakeHost host;
    auto game = cs::Caisses::init(host);
    auto const before = game->grid(0).cells;
    key(host, *game, 3); // a wall to the right of the start (4, 4)
    EXPECT_EQ(game->column(), 4);
    key(host, *game, 0); // up to (3, 4)
    ASSERT_EQ(game->row(), 3);
    key(host, *game, 2); // the box at (3, 3) against the wall at (3, 2)
    EXPECT_EQ(game->column(), 4);
    EXPECT_EQ(game->grid(0).cells, before);
    EXPECT_TRUE(host.sounds_played.empty());
    // A push onto floor, then onto a target.
    key(host, *game, 1);
    key(host, *game, 2); // the box at (4, 3) to (4, 2)
    key(host, *game, 2); // and onto the target at (4, 1)
    EXPECT_EQ(host.sounds_played, (std::vector<std::string> { "caisse_sfx.wav", "caisse_ok.wav" }));
    // Another key than the arrows is left alone.
    host.code = 57;
    game->frame(host);
    EXPECT_EQ(host.code, 57U);
}

TEST(E04Caisses, HitTestOrderAndMissingArrows)
{
    FakeHost host;
    host.banks["caisses_bout.spr"] = pz::testing::solid({ Size { 30, 30 }, Size { 30, 30 } });
    auto game = cs::Caisses::init(host);
    EXPECT_EQ(game->hit(55, 55), cs::kRestart);
    EXPECT_EQ(game->hit(655, 55), cs::kQuit);
    EXPECT_EQ(game->hit(705, 505), cs::kNothing); // no arrows bank
    host.banks["caisses_fleches.spr"] = pz::testing::solid({ Size { 10, 10 }, Size { 10, 10 }, Size { 10, 10 }, Size { 10, 10 } });
    auto with_arrows = cs::Caisses::init(host);
    EXPECT_EQ(with_arrows->hit(705, 505), cs::kDown);
    EXPECT_EQ(with_arrows->hit(715, 495), cs::kRight);
    EXPECT_EQ(with_arrows->hit(695, 495), cs::kLeft);
    EXPECT_EQ(with_arrows->hit(705, 485), cs::kUp);
    EXPECT_EQ(with_arrows->hit(400, 400), cs::kNothing);
    // The quit button through a click ends the puzzle.
    host.mouse = { 655, 55 };
    host.clicked = true;
    with_arrows->frame(host);
    EXPECT_EQ(host.vars["CAISSES_QUIT"], 1);
}

} // namespace

} // namespace puzzles2004_caisses_test
