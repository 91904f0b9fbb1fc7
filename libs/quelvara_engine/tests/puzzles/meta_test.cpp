// Tests of the meta boards: placement, picking, turning, levels and a
// scripted solve of level 1.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/meta.h"

namespace puzzles_meta_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

// The board's classes: outside left and right of x 80..559, area 3 above
// row 120, ground from 120 to 299, area 1 below it, area 2 right of 440
// there.
std::uint8_t board_class(int x, int y)
{
    if (x < 80 || x >= 560)
        return 31;
    if (y < 120)
        return 3;
    if (y < 300)
        return 0;
    return x > 440 ? 2 : 1;
}

// 48 sprites, each a 10x10 square around its hot spot.
ByteVec pieces_bank() { return spr(std::vector<Rect>(48, Rect { 10, 10, 5, 5, 1 })); }

struct FakeIo final : MetaIo {
    std::vector<std::int32_t> sounds;
    std::int32_t picture = 0;
    void play_sound(std::int32_t n) override { sounds.push_back(n); }
    void draw_sprite(char, std::int32_t, std::int32_t, std::int32_t) override { }
    void draw_background() override { }
    void load_picture(std::int32_t n) override { picture = n; }
};

MetaGame make_game(std::int32_t level)
{
    auto map = class_map(board_class);
    return MetaGame(ByteVec(map.begin() + 1078, map.end()), *read_coverage(pieces_bank()), level);
}

void add_meta(PuzzleWorld& w)
{
    w.add_puzzle("PZMETAP1.SPR", pieces_bank());
    w.add_puzzle("PZMETAM.BMP", class_map(board_class));
    for (int n = 1; n <= 4; ++n)
        w.add_puzzle("PZMETA" + std::to_string(n) + ".TGA", screen_tga(std::uint16_t(0x100 * n)));
    w.add_sound("META3");
}

} // namespace

TEST(Meta, PlacementAndPicking)
{
    MetaGame g = make_game(1);
    FakeIo io;
    g.set_up(io, 0);
    EXPECT_EQ(g.count, 4);
    EXPECT_EQ(g.pieces[0].zone, 1);
    EXPECT_EQ(g.pieces[1].zone, 0);
    EXPECT_EQ(g.pieces[4].zone, -1);
    EXPECT_EQ(io.picture, 1);
    EXPECT_EQ(g.work[207 * 640 + 321], 11); // piece 1 marks its footprint
    // A piece half on ground and half on the board is refused there.
    EXPECT_FALSE(g.place_piece(4, 300, 300));
    // Picking piece 1 gives its pixels back to its zone.
    g.x = 321;
    g.y = 207;
    g.left_click(io);
    EXPECT_EQ(g.held, 2);
    EXPECT_EQ(g.work[207 * 640 + 321], 0);
    EXPECT_EQ(io.sounds.back(), 1);
    // A right press turns the held piece and puts it under the pointer.
    g.pieces[1].variant = 7;
    g.right = true;
    g.right_button(io);
    EXPECT_EQ(g.pieces[1].variant, 0);
    EXPECT_EQ(g.grab_x, 0);
    // The drop lands on area 1.
    g.x = 200;
    g.y = 420;
    g.left_click(io);
    EXPECT_EQ(g.held, 0);
    EXPECT_EQ(g.pieces[1].zone, 1);
    // A click on an empty board pixel refuses; a second one is silent.
    io.sounds.clear();
    g.x = 300;
    g.y = 200;
    g.left_click(io);
    g.left_click(io);
    EXPECT_EQ(io.sounds, std::vector<std::int32_t> { 4 });
    // Outside leaves.
    g.x = 20;
    g.left_click(io);
    EXPECT_EQ(g.outcome, MetaGame::kLeft);
}

TEST(Meta, LevelsAndObjects)
{
    struct Case { std::int32_t level; std::int16_t count_before; std::int32_t object; std::int16_t count_after; bool used; };
    for (auto c : { Case { 2, 4, 318, 5, true }, Case { 2, 5, 0, 5, false }, Case { 3, 0, 319, 1, true }, Case { 2, 4, 319, 4, false } }) {
        MetaGame g = make_game(c.level);
        FakeIo io;
        g.count = c.count_before;
        g.object = c.object;
        g.set_up(io, 0);
        EXPECT_EQ(g.count, c.count_after) << c.level << " " << c.object;
        EXPECT_EQ(g.object_used, c.used);
    }
    // Level 2 without its new piece cannot be solved.
    MetaGame g = make_game(2);
    FakeIo io;
    g.count = 4;
    g.set_up(io, 0);
    EXPECT_EQ(g.pieces[4].zone, -1);
    EXPECT_FALSE(g.won());
}

TEST(Meta, ViewingSideTurnsTheBoard)
{
    MetaGame g = make_game(1);
    FakeIo io;
    g.set_up(io, 15); // place digit 5: picture 3, two quarter turns
    EXPECT_EQ(g.picture, 3);
    EXPECT_EQ(io.picture, 3);
    EXPECT_EQ(g.pieces[0].variant, 0);
    // Two quarter turns about (320, 240) put (317, 391) at (323, 89).
    EXPECT_EQ(g.pieces[0].x, 323);
    EXPECT_EQ(g.pieces[0].y, 89);
    EXPECT_EQ(g.work[89 * 640 + 323], 10);
    EXPECT_EQ(g.work[0], 31);
}

TEST(Meta, ScriptedSolveOfLevelOne)
{
    PuzzleWorld w;
    add_meta(w);
    auto& e = w.make();
    // Pieces 1 to 3 lie on the ground; each goes onto area 1.
    w.clicks(5, { { 321, 207 }, { 150, 420 }, { 291, 242 }, { 200, 420 }, { 351, 256 }, { 250, 420 } });
    auto result = w.play(9, 400);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    ASSERT_TRUE(e.flow().puzzles.meta);
    EXPECT_EQ(e.flow().puzzles.meta->count, 4);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(e.flow().puzzles.meta->pieces[i].zone, 1);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
}

TEST(Meta, LeaveAndMissingFiles)
{
    PuzzleWorld w;
    add_meta(w);
    auto& e = w.make();
    e.story().vars.set("objetenmain", 318);
    w.click(5, 20, 240);
    EXPECT_EQ(w.play(10, 100), 2);
    EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
    EXPECT_EQ(e.story().vars.get("flagtemp6"), 1);
    EXPECT_EQ(e.flow().puzzles.meta->count, 1); // a fresh engine: the object's piece alone

    PuzzleWorld m;
    add_meta(m);
    m.add_puzzle("PZMETAM.BMP", ByteVec(308277, 0));
    m.make();
    EXPECT_EQ(m.play(9, 10), 1);
}

} // namespace puzzles_meta_test
