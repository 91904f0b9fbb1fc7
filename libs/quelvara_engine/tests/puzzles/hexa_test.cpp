// Tests of the hexagon board: its pieces' set-up with and without the fix,
// the solved test and a scripted solve.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/hexa.h"

namespace puzzles_hexa_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

// The board (class 1) from 150 to 450 across and 100 to 400 down, ground
// around it, outside left and right.
std::uint8_t hexa_class(int x, int y)
{
    if (x < 80 || x >= 560)
        return 31;
    // Both bounds are inclusive, so column 150 is the first on the board;
    // GroundPixelRefusesTheOffset depends on that exact edge.
    return x >= 150 && x <= 450 && y >= 100 && y <= 400 ? 1 : 0;
}

// With the hot spot at (5, 5), a piece centred at x covers columns x - 5 to x + 4, and rows
// likewise.
ByteVec hexa_bank() { return spr(std::vector<Rect>(18, Rect { 10, 10, 5, 5, 1 })); }

void add_hexa(PuzzleWorld& w)
{
    w.add_puzzle("PUZHEXA.SPR", hexa_bank());
    w.add_puzzle("PUZHEXA.TGA", screen_tga());
    w.add_puzzle("PUZHEXAM.BMP", class_map(hexa_class));
    w.add_sound("HEXA5");
}

HexaGame make_game()
{
    auto map = class_map(hexa_class);
    // The first 1078 bytes are the bitmap's headers and palette; the game takes only the 640 by
    // 480 class bytes after them.
    return HexaGame(ByteVec(map.begin() + 1078, map.end()), *read_coverage(hexa_bank()));
}

} // namespace

TEST(Hexa, SetUpTable)
{
    struct Case { bool fix; std::int32_t object, state; bool laid; std::int32_t state_after; };
    // Without the fix, piece 0 is laid only from state 2 or with object 402 in hand, which is used
    // up and moves state 0 to 1. With the fix, state 0 needs no object.
    for (auto c : { Case { false, 0, 1, false, 1 }, Case { false, 0, 2, true, 2 }, Case { false, 402, 0, true, 1 },
             Case { true, 0, 0, true, 1 } }) {
        HexaGame g = make_game();
        g.fix = c.fix;
        g.object = c.object;
        g.state = c.state;
        g.set_up();
        EXPECT_EQ(g.pieces[0].zone != -1, c.laid);
        EXPECT_EQ(g.state, c.state_after);
        EXPECT_EQ(g.object, 0);
        // Row 300, column 220 lies under piece 0 once laid: its mark 10 replaces the board's class
        // 1.
        EXPECT_EQ(g.work[300 * 640 + 220], c.laid ? 10 : 1);
    }
}

TEST(Hexa, WonTable)
{
    HexaGame g = make_game();
    g.pieces[0] = { 0, 1, 5, 300, 200 };
    g.pieces[1] = { 6, 1, 3, 250, 250 };
    g.pieces[2] = { 12, 1, 5, 300, 300 };
    EXPECT_TRUE(g.won());
    // At 310 piece 1 lies right of the other two, both at x 300, which breaks the solution though
    // its variant is unchanged.
    g.pieces[1].x = 310;
    EXPECT_FALSE(g.won());
    g.pieces[1].x = 250;
    g.pieces[2].variant = 4;
    EXPECT_FALSE(g.won());
}

TEST(Hexa, GroundPixelRefusesTheOffset)
{
    HexaGame g = make_game();
    // Centre at (154, 200): one column of the square lies on ground.
    EXPECT_FALSE(g.place_piece(0, 154, 200));
    // Unlike place_piece, the drop also tries nearby spots; at 155 the leftmost column is 150,
    // already on the board.
    EXPECT_TRUE(g.drop_piece(0, 154, 200)); // (155, 200) and on fit
    EXPECT_EQ(g.pieces[0].x, 155);
}

TEST(Hexa, ScriptedSolve)
{
    for (bool fix : { false, true }) {
        PuzzleWorld w;
        add_hexa(w);
        auto& e = w.make();
        w.sys->enhancements = fix ? Enhancements {} : Enhancements::original();
        ASSERT_EQ(e.hexa_forces_402(), fix);
        if (!fix)
            e.story().vars.set("objetenmain", 402);
        int f = 5;
        // Clicks are spaced over frames by f: with 5 turns from frame 5, the turns fall on 8 to
        // 16, the drop on 19 and the next pick on 22.
        auto pick_turn_drop = [&](std::pair<int, int> from, int turns, std::pair<int, int> to) {
            w.click(f, from.first, from.second);
            f += 3;
            for (int i = 0; i < turns; ++i, f += 2)
                w.right_click(f);
            w.click(f + 1, to.first, to.second);
            f += 4;
        };
        pick_turn_drop({ 309, 120 }, 5, { 250, 200 });
        pick_turn_drop({ 220, 300 }, 1, { 300, 190 });
        pick_turn_drop({ 400, 300 }, 3, { 350, 300 });
        auto result = w.play(13, f + 200);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, 255);
        EXPECT_EQ(e.story().vars.get("flagtemp6"), 1);
        EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
    }
}

TEST(Hexa, NoPiecesWithoutTheObject)
{
    PuzzleWorld w;
    add_hexa(w);
    auto& e = w.make();
    w.sys->enhancements = Enhancements::original();
    // State 1 with empty hands and no fix is the first row of SetUpTable, so piece 0 stays away.
    e.story().vars.set("flagtemp6", 1);
    w.click(5, 300, 200); // the board: refused, no piece there
    w.click(10, 20, 200); // outside: leave
    EXPECT_EQ(w.play(13, 100), 2);
    EXPECT_EQ(e.story().vars.get("flagtemp6"), 1);
}

TEST(Hexa, MissingFiles)
{
    PuzzleWorld w;
    add_hexa(w);
    // This replaces the picture add_hexa registered; the failed load ends play with 1, whereas
    // leaving gives 2.
    w.add_puzzle("PUZHEXA.TGA", ByteVec {});
    w.make();
    EXPECT_EQ(w.play(13, 10), 1);
}

} // namespace puzzles_hexa_test
