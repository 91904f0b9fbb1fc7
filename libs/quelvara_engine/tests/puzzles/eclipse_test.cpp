// Tests of the eclipse puzzle: its click rules, a scripted solve and its exits.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/eclipse.h"

namespace puzzles_eclipse_test {

using namespace puzzle_fixture;
using quelvara_engine::puzzle::EclipseGame;

namespace {

void add_eclipse(PuzzleWorld& w)
{
    w.add_puzzle("PZLION.TGA", screen_tga());
    w.add_puzzle("PZ1L.SPR", spr_count(215));
    w.add_puzzle("PZ2L.SPR", spr_count(158));
    for (auto n : { "LION1", "LION2", "LION3" })
        w.add_sound(n);
}

} // namespace

TEST(Eclipse, ClickRules)
{
    struct Case { std::int32_t x, y, result; std::int16_t e2, e3; };
    Case const cases[] = {
        { 100, 219, 1, 53, 124 }, { 160, 100, 0, 53, 124 }, { 541, 0, 1, 53, 124 }, { 300, 300, 0, 53, 124 },
        { 121, 425, 2, 54, 124 }, { 239, 426, 2, 52, 124 }, { 120, 400, 0, 53, 124 }, { 240, 400, 0, 53, 124 },
        { 431, 400, 2, 53, 125 }, { 430, 400, 0, 53, 124 }, { 550, 400, 0, 53, 124 }, { 549, 479, 2, 53, 123 },
    };
    for (auto c : cases) {
        EclipseGame g({});
        EXPECT_EQ(g.click(c.x, c.y), c.result) << c.x << "," << c.y;
        EXPECT_EQ(g.elements[2].frame, c.e2) << c.x << "," << c.y;
        EXPECT_EQ(g.elements[3].frame, c.e3) << c.x << "," << c.y;
    }
    EclipseGame g({});
    g.elements[2].frame = 86;
    g.click(130, 400);
    EXPECT_EQ(g.elements[2].frame, 16); // wraps to its first frame
    EXPECT_EQ(g.elements[5].frame, 109);
    EXPECT_EQ(g.elements[6].frame, 180);
}

TEST(Eclipse, ScriptedSolve)
{
    PuzzleWorld w;
    add_eclipse(w);
    auto& e = w.make();
    // Element 4 from 37 back to 1 (right group, low half), element 5 from
    // 108 back to 71 (left group, low half).
    std::vector<std::pair<std::int32_t, std::int32_t>> clicks(36, { 500, 450 });
    clicks.insert(clicks.end(), 37, { 200, 450 });
    int end = w.clicks(5, clicks);
    auto result = w.play(0, end + 200);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
    EXPECT_TRUE(e.flow().puzzles.eclipse.kept);
    EXPECT_GE(w.frames, end - 3 + 80); // the last click, then 80 blinking frames
}

TEST(Eclipse, ExitLeavesAndKeepsDiscs)
{
    PuzzleWorld w;
    add_eclipse(w);
    auto& e = w.make();
    w.click(10, 50, 50);
    auto result = w.play(0, 100);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 1);
    EXPECT_TRUE(e.flow().puzzles.eclipse.kept);
    // The self-turning discs moved once per frame and start there next time.
    EXPECT_NE(e.flow().puzzles.eclipse.frame0, 0);
    EclipseGame again(e.flow().puzzles.eclipse);
    EXPECT_EQ(again.elements[0].frame, e.flow().puzzles.eclipse.frame0);
}

TEST(Eclipse, MissingFilesEndAtOnce)
{
    PuzzleWorld w;
    add_eclipse(w);
    w.add_puzzle("PZLION.TGA", tga(640, 481, 1));
    auto& e = w.make();
    EXPECT_EQ(w.play(0), 1);
    EXPECT_FALSE(e.flow().puzzles.eclipse.kept);
}

TEST(Eclipse, ClosingTheWindowGivesOne)
{
    PuzzleWorld w;
    add_eclipse(w);
    w.make();
    w.script[20].push_back(sys::Input::stop());
    EXPECT_EQ(w.play(0, 100), 1);
}

} // namespace puzzles_eclipse_test
