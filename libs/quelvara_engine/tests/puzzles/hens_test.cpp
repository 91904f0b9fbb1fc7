// Tests of the hens puzzle: the perch rules, the swing's spreading and a
// scripted play to the fourth egg.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/hens.h"

namespace puzzles_hens_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

constexpr std::array<std::pair<int, int>, 16> kPerchAt { {
    { 0, 0 }, { 298, 150 }, { 260, 198 }, { 245, 239 }, { 307, 254 }, { 359, 258 }, { 392, 222 }, { 434, 263 },
    { 430, 295 }, { 393, 320 }, { 283, 199 }, { 336, 203 }, { 346, 175 }, { 364, 164 }, { 400, 276 }, { 341, 300 },
} };

void add_hens(PuzzleWorld& w)
{
    w.add_puzzle("PUZPOUL1.TGA", screen_tga());
    w.add_puzzle("PUZPOUL0.SPR", spr_count(16));
    w.add_puzzle("PUZPOUL1.SPR", spr_count(248));
    w.add_puzzle("PUZPOUL2.SPR", spr_count(200));
    w.add_sound("POULE5");
}

// Every loose hen onto the perch of its own number; gives the next frame.
int perch_all(PuzzleWorld& w, int at)
{
    HensGame g;
    for (std::size_t i = 2; i <= 8; ++i)
        at = w.clicks(at, { { g.hens[i].straw_x, g.hens[i].straw_y }, kPerchAt[i] });
    return at;
}

} // namespace

TEST(Hens, PerchRules)
{
    HensGame g;
    EXPECT_FALSE(g.can_drop(2, 1));
    EXPECT_FALSE(g.can_drop(2, 9));
    g.hens[2].perch = 10;
    EXPECT_FALSE(g.can_drop(8, 2)); // link (10, 2) bears 24 < 20 + 11
    EXPECT_TRUE(g.can_drop(8, 3));
    EXPECT_EQ(g.spread(), 0);
}

TEST(Hens, OwnPerchesMakeAChain)
{
    HensGame g;
    for (std::size_t i = 2; i <= 8; ++i) {
        ASSERT_TRUE(g.can_drop(i, std::int16_t(i))) << i;
        g.hens[i].perch = std::int16_t(i);
    }
    EXPECT_EQ(g.spread(), 1);
    EXPECT_TRUE(HensGame::in_corner(159, 219));
    EXPECT_FALSE(HensGame::in_corner(160, 219));
    EXPECT_FALSE(HensGame::in_corner(541, 220));
}

TEST(Hens, ScriptedFourEggs)
{
    PuzzleWorld w;
    add_hens(w);
    auto& e = w.make();
    int at = perch_all(w, 5);
    for (int egg = 0; egg < 4; ++egg, at += 150)
        w.click(at, 420, 360);
    auto result = w.play(1, at + 50);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    ASSERT_TRUE(e.flow().puzzles.hens);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ((*e.flow().puzzles.hens)[k].x, 262 + 20 * std::int16_t(k));
        EXPECT_EQ((*e.flow().puzzles.hens)[k].y, 457);
    }
}

TEST(Hens, WrongLeverAndLeaving)
{
    PuzzleWorld w;
    add_hens(w);
    w.make();
    int at = perch_all(w, 5);
    w.click(at, 356, 360); // the wrong lever throws the hens down
    at += 60;
    // Hen 2 is back in the straw: it can be picked there again.
    w.click(at, 163, 447);
    w.click(at + 3, 50, 50); // a corner: it goes back and the puzzle is left
    auto result = w.play(1, at + 50);
    EXPECT_EQ(result, 2);
}

TEST(Hens, MissingBankEndsAtOnce)
{
    PuzzleWorld w;
    add_hens(w);
    w.add_puzzle("PUZPOUL2.SPR", ByteVec {});
    auto& e = w.make();
    EXPECT_EQ(w.play(1, 10), 1);
    EXPECT_FALSE(e.flow().puzzles.hens);
    EXPECT_EQ(w.frames, 0);
}

} // namespace puzzles_hens_test
