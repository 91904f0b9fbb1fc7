// The unicorn's way through the maze: the routes of known placements, the
// dead end with no pawn on the board, the loop, and every placement of the
// pawns counted for the ones that reach the exit.
#include "quelvara3_engine/figure/board.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace figure_path_test {

namespace {

namespace licorne = quelvara3_engine::licorne;
using licorne::Cell;
using licorne::PathEnd;
using licorne::PathNode;

// The route from the start cell as moves ('N', 'W', 'S', 'E').
std::vector<Cell> walk(std::string_view moves)
{
    std::vector<Cell> cells { licorne::kStart };
    for (char m : moves) {
        Cell c = cells.back();
        switch (m) {
        case 'N':
            --c.second;
            break;
        case 'W':
            --c.first;
            break;
        case 'S':
            ++c.second;
            break;
        default:
            ++c.first;
        }
        cells.push_back(c);
    }
    return cells;
}

std::int32_t direction(char m)
{
    return std::string_view("NWSE").find(m);
}

constexpr std::array<Cell, 4> kInBox { Cell { 0, 7 }, Cell { 1, 7 }, Cell { 2, 7 }, Cell { 3, 7 } };

TEST(Q3LicornePath, FourPawnsLeadToTheExit)
{
    std::string_view const moves = "NNNWWWNEEENWWWWSSSWWSSWWNNWWNNEENNWW";
    auto const [nodes, end] = licorne::path({ Cell { 7, 1 }, Cell { 3, 6 }, Cell { 0, 3 }, Cell { 1, 0 } }, 4);
    EXPECT_EQ(end, PathEnd::Victory);
    EXPECT_EQ(licorne::name(end), "Victory");
    ASSERT_EQ(nodes.size(), 37u);
    auto const cells = walk(moves);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ((Cell { nodes[i].column, nodes[i].row }), cells[i]) << i;
        EXPECT_EQ(nodes[i].direction, i < moves.size() ? direction(moves[i]) : 0) << i;
        std::int32_t const target = i <= 14 ? 0 : i <= 23 ? 1 : i <= 29 ? 2 : i <= 35 ? 3 : 4;
        EXPECT_EQ(nodes[i].target, target) << i;
    }
    // At (10, 4) north and west tie and |Δcolumn| = |Δrow|: straight on; at
    // (10, 3) the row is nearer: west.
    EXPECT_EQ(nodes[2].direction, 0);
    EXPECT_EQ(nodes[3].direction, 1);
}

TEST(Q3LicornePath, NoPawnEndsInADeadEnd)
{
    auto const [nodes, end] = licorne::path(kInBox, 0);
    EXPECT_EQ(end, PathEnd::DeadEnd);
    EXPECT_EQ(licorne::name(end), "DeadEnd");
    std::string_view const moves = "NNWWWSSWWN";
    ASSERT_EQ(nodes.size(), 11u);
    auto const cells = walk(moves);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ((Cell { nodes[i].column, nodes[i].row }), cells[i]) << i;
        EXPECT_EQ(nodes[i].direction, i < moves.size() ? direction(moves[i]) : 0) << i;
        EXPECT_EQ(nodes[i].target, 0) << i;
    }
}

TEST(Q3LicornePath, CirclingEndsInALoop)
{
    for (auto const& others : { std::array<Cell, 3> { Cell { 1, 7 }, Cell { 2, 7 }, Cell { 3, 7 } },
             std::array<Cell, 3> { Cell { 3, 3 }, Cell { 5, 5 }, Cell { 1, 0 } } }) {
        auto const [nodes, end] = licorne::path({ Cell { 7, 0 }, others[0], others[1], others[2] }, 4);
        EXPECT_EQ(end, PathEnd::Loop);
        EXPECT_EQ(licorne::name(end), "Loop");
        ASSERT_EQ(nodes.size(), 20u);
        auto const cells = walk("NNNNWWWSEEENWWWSEEE");
        for (std::size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ((Cell { nodes[i].column, nodes[i].row }), cells[i]) << i;
        for (std::size_t i : { 3u, 11u, 19u })
            EXPECT_EQ((Cell { nodes[i].column, nodes[i].row }), (Cell { 10, 3 })) << i;
    }
}

TEST(Q3LicornePath, ExitReachedEvenWithPawnsUnvisited)
{
    // Heading for pawn 3 at (3, 0), the unicorn passes the exit first.
    auto const [nodes, end] = licorne::path({ Cell { 7, 1 }, Cell { 3, 6 }, Cell { 0, 3 }, Cell { 3, 0 } }, 4);
    EXPECT_EQ(end, PathEnd::Victory);
    EXPECT_EQ((Cell { nodes.back().column, nodes.back().row }), licorne::kExit);
    EXPECT_EQ(nodes.back().target, 3);
}

// Every placement of `taken` pawns on distinct cells other than the start
// and the exit. A placement's route only depends on the pawns it has
// reached, so a route that never heads for pawn k stands for every choice of
// pawns k and later.
struct Tally {
    std::uint64_t placements = 0;
    std::uint64_t wins = 0;
    std::map<Cell, std::uint64_t> wins_by_first;
    std::size_t longest = 0;
};

void count(std::array<Cell, 4>& pawns, std::int32_t placed, std::int32_t taken, Tally& tally)
{
    auto const [nodes, end] = licorne::path(pawns, taken);
    tally.longest = std::max(tally.longest, nodes.size());
    bool heads_for_unplaced = false;
    for (auto const& n : nodes)
        heads_for_unplaced = heads_for_unplaced || (n.target >= placed && n.target < taken);
    if (placed == taken || !heads_for_unplaced) {
        std::uint64_t completions = 1;
        for (std::int32_t k = placed; k < taken; ++k)
            completions *= static_cast<std::uint64_t>(75 - k);
        tally.placements += completions;
        if (end == PathEnd::Victory) {
            tally.wins += completions;
            tally.wins_by_first[pawns[0]] += completions;
        }
        return;
    }
    for (std::int32_t column = 0; column < licorne::kColumns; ++column)
        for (std::int32_t row = 0; row < licorne::kRows; ++row) {
            Cell const c { column, row };
            if (c == licorne::kStart || c == licorne::kExit || std::find(pawns.begin(), pawns.begin() + placed, c) != pawns.begin() + placed)
                continue;
            pawns[static_cast<std::size_t>(placed)] = c;
            count(pawns, placed + 1, taken, tally);
            pawns[static_cast<std::size_t>(placed)] = Cell { -9, -9 };
        }
}

TEST(Q3LicornePath, SeventyTwoPlacementsWin)
{
    for (std::int32_t taken = 1; taken <= 4; ++taken) {
        std::array<Cell, 4> pawns { Cell { -9, -9 }, Cell { -9, -9 }, Cell { -9, -9 }, Cell { -9, -9 } };
        Tally tally;
        count(pawns, 0, taken, tally);
        std::uint64_t all = 1;
        for (std::int32_t k = 0; k < taken; ++k)
            all *= static_cast<std::uint64_t>(75 - k);
        EXPECT_EQ(tally.placements, all) << taken;
        EXPECT_LE(tally.longest, 47u) << taken;
        if (taken < 4) {
            EXPECT_EQ(tally.wins, 0u) << taken;
            continue;
        }
        EXPECT_EQ(tally.wins, 72u);
        EXPECT_EQ(tally.wins_by_first, (std::map<Cell, std::uint64_t> { { Cell { 7, 1 }, 24 }, { Cell { 9, 1 }, 24 }, { Cell { 10, 2 }, 24 } }));
    }
}

} // namespace

} // namespace figure_path_test
