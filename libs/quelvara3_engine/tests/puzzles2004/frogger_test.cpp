// The 2004 crossing game on the recording host: the lanes, a road crossed,
// a drowning, a ride carried off the picture, the symbol and the stage
// exit, the time running out and the quit button.
#include "quelvara3_engine/puzzles2004/frogger/frogger.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

namespace puzzles2004_frogger_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace frogger = pz::frogger;
using frogger::Frogger;
using pz::testing::FakeHost;

using pz::testing::Size;
using pz::testing::solid;

// A started game whose stage-1 lanes hold no traffic, so that only what a
// test puts there matters.
std::unique_ptr<Frogger> quiet(FakeHost& host)
{
    // Only the first stage's lanes are emptied. A test that moves to another stage still meets
    // that stage's traffic unless it clears those lanes itself. The picture is made after init, so
    // `display_size` gives 800 x 600 from here on.
    auto f = Frogger::init(host);
    (void)host.surface();
    for (std::size_t k = 0; k < frogger::kLanesPerStage; ++k)
        f->lane_list[k].objects.clear();
    return f;
}

// Presses a key and steps until the jump has ended.
void jump(FakeHost& host, Frogger& f, std::uint32_t code)
{
    // The code is set for a single frame, since a code left in place could start another jump on
    // landing. A refused jump leaves `jumping` false and the loop ends at once; the limit of 10
    // keeps a jump that does not finish from hanging the test. Callers set `host.dt` first.
    host.code = code;
    f.frame(host);
    host.code = 0;
    for (int k = 0; k < 10 && f.jumping; ++k)
        f.frame(host);
}

TEST(E04FroggerLanes, FourStagesOfTwentyLanes)
{
    // Lanes lie stage after stage, 20 to each, so lane k of stage s is at (s - 1) * 20 + k: 60 + 1
    // is lane 1 of stage 4.
    auto const all = frogger::lanes();
    ASSERT_EQ(all.size(), 80u);
    EXPECT_EQ(all[0].y, 530.0f);
    EXPECT_EQ(all[3].kind, frogger::kWater);
    EXPECT_EQ(all[5].objects.size(), 2u);
    EXPECT_EQ(all[40 + 5].objects.size(), 4u); // stage 3 has the extra cars
    EXPECT_EQ(all[60 + 1].objects[0].speed, -60.0f);
    EXPECT_EQ(all[10].y, -20.0f);
    EXPECT_EQ(all[15].y, 0.0f);
    EXPECT_EQ(all[8].objects[1].anim, 2.0f);
}

TEST(E04FroggerStart, InitSetsItsVariables)
{
    FakeHost host;
    auto f = Frogger::init(host);
    EXPECT_EQ(host.vars.at("FROG_DEBUT"), 1);
    EXPECT_EQ(host.vars.at("FROG_GAGNE"), 0);
    EXPECT_EQ(host.vars.at("FROG_QUIT"), 0);
    // The middle of the 640 x 480 that the host reports while it has no picture, as here, where
    // nothing has called `surface` before init.
    EXPECT_EQ(host.mouse, (std::pair<std::int32_t, std::int32_t> { 320, 240 }));
    EXPECT_EQ(f->x, 400);
    EXPECT_EQ(f->y, 530);
    EXPECT_EQ(f->frog_half, 15); // no frog bank
}

TEST(E04FroggerCrossing, CrossingTheFirstRoadIsReported)
{
    FakeHost host;
    auto f = quiet(host);
    host.dt = 0.1f;
    // Code 109 jumps one lane up, 114 one lane down and 111 sideways to the left. The lanes are
    // not evenly spaced: the first jump covers 60 pixels, from 530 to 470, the second 40.
    jump(host, *f, 109);
    EXPECT_EQ(f->y, 470);
    EXPECT_EQ(f->lane, 1);
    // Landing on the road is not yet a crossing; the variable changes only when the second jump
    // reaches lane 2.
    EXPECT_EQ(host.var("FROG_TRAVERSE_UNE_RUE"), 0);
    jump(host, *f, 109);
    EXPECT_EQ(f->y, 430);
    EXPECT_EQ(host.var("FROG_TRAVERSE_UNE_RUE"), 1);
    EXPECT_EQ(host.played("frog_saute.wav"), 2u);
    jump(host, *f, 114); // and back down
    EXPECT_EQ(f->y, 470);
    jump(host, *f, 111);
    EXPECT_EQ(f->x, 360);
}

TEST(E04FroggerCrossing, ACarKillsTheFrog)
{
    FakeHost host;
    auto f = quiet(host);
    // A car with speed 0 on the very spot where the first jump lands, so the hit does not depend
    // on timing.
    f->lane_list[1].objects.push_back({ 400.0f, 470.0f, 0.0f, 1, 0.0f, 20 });
    host.dt = 0.1f;
    jump(host, *f, 109);
    EXPECT_EQ(f->lives, 2);
    EXPECT_EQ(f->y, 530);
    EXPECT_EQ(f->lane, 0);
    EXPECT_EQ(host.played("frog_mort.wav"), 1u);
}

TEST(E04FroggerWater, LandingBetweenBoatsDrowns)
{
    FakeHost host;
    auto f = quiet(host);
    host.dt = 0.1f;
    jump(host, *f, 109);
    jump(host, *f, 109);
    // Still three lives on lane 2, which shows that the loss below comes from the third jump
    // alone.
    EXPECT_EQ(f->lives, 3);
    jump(host, *f, 109); // into lane 3, water
    EXPECT_EQ(f->lives, 2);
    EXPECT_EQ(f->y, 530);
}

TEST(E04FroggerWater, ABoatCarriesTheFrogAndOffThePictureKillsIt)
{
    FakeHost host;
    auto f = quiet(host);
    // At -200 pixels a second and 0.1 s a frame the boat moves 20 pixels left each frame, which is
    // the shift checked below.
    f->lane_list[3].objects.push_back({ 400.0f, 350.0f, -200.0f, 20, 0.0f, 60 });
    // `from_y` is set with `y` so that the frog stands at rest on lane 2, where the crossing test
    // arrives after two jumps.
    f->y = f->from_y = 430;
    f->lane = 2;
    host.dt = 0.1f;
    jump(host, *f, 109);
    EXPECT_TRUE(f->riding);
    EXPECT_EQ(f->lives, 3);
    int const x = f->x;
    f->frame(host);
    EXPECT_EQ(f->x, x - 20);
    // From around x = 400, at 20 pixels a frame, the left edge is about 20 frames away, so 40
    // leaves room and still ends the loop if the frog survives.
    for (int k = 0; k < 40 && f->lives == 3; ++k)
        f->frame(host);
    EXPECT_EQ(f->lives, 2);
    EXPECT_FALSE(f->riding);
}

TEST(E04FroggerStage, TheTopNeedsTheSymbolThenTheNextStageScrollsIn)
{
    FakeHost host;
    auto f = quiet(host);
    host.dt = 0.1f;
    f->y = f->from_y = 15;
    f->x = f->from_x = 200; // away from the symbol at (400, 15)
    f->lane = 9;
    jump(host, *f, 109);
    EXPECT_EQ(f->y, 15); // no symbol: no jump
    EXPECT_FALSE(f->jumping);
    f->x = f->from_x = 400;
    // No key is pressed: standing on the symbol during a frame is enough to take it.
    f->frame(host);
    EXPECT_EQ(f->symbols[0].taken, 1);
    EXPECT_EQ(host.var("FROG_PREMIER_SYMB"), 1);
    jump(host, *f, 109);
    EXPECT_TRUE(f->scrolling);
    // The stage number changes when the scroll starts, not when it ends.
    EXPECT_EQ(f->stage, 2);
    for (int k = 0; k < 30 && f->scrolling; ++k)
        f->frame(host);
    EXPECT_FALSE(f->scrolling);
    EXPECT_TRUE(f->jumping);
    // The frog enters the new stage from just below the 600-pixel picture, already jumping towards
    // the starting lane at 530.
    EXPECT_EQ(f->y, 600);
    EXPECT_EQ(f->to_y, 530);
}

TEST(E04FroggerStage, StageFourLeavesOnlyWithTheScriptsThree)
{
    FakeHost host;
    auto f = quiet(host);
    host.dt = 0.1f;
    f->stage = 4;
    // `quiet` emptied lanes 0 to 19 only; stage 4 has lanes 60 to 79.
    for (std::size_t k = 60; k < 80; ++k)
        f->lane_list[k].objects.clear();
    f->y = f->from_y = 15;
    f->x = f->from_x = 200;
    f->lane = 9;
    jump(host, *f, 109);
    EXPECT_FALSE(f->leaving);
    // Written straight into `vars`, as if the script had set it. The same jump that was refused
    // before now wins.
    host.vars["FROG_QUATRIEME_SYMB"] = 3;
    jump(host, *f, 109);
    EXPECT_EQ(host.var("FROG_GAGNE"), 1);
    EXPECT_TRUE(f->won);
}

TEST(E04FroggerTime, RunningOutEndsTheGame)
{
    FakeHost host;
    auto f = quiet(host);
    host.dt = 0.1f;
    f->frame(host); // the first step does not count time
    EXPECT_EQ(f->time_left, 300.0f);
    // Takes the 300 seconds to exactly 1 left, which must not end the game; the next second brings
    // it to 0 and does.
    host.dt = 299.0f;
    f->frame(host);
    EXPECT_EQ(host.var("FROG_QUIT"), 0);
    host.dt = 1.0f;
    f->frame(host);
    EXPECT_EQ(host.var("FROG_QUIT"), 1);
    EXPECT_EQ(f->time_left, 0.0f);
    auto const flips = host.flips;
    f->frame(host);
    // An ended game no longer shows frames, so the flip count stands still.
    EXPECT_EQ(host.flips, flips);
}

TEST(E04FroggerTime, GaugeStepsEveryTwentySeconds)
{
    struct Case {
        float left;
        std::string_view line;
    };
    // The two ends of the gauge's 15 sprites. With 300 s left none has passed and sprite 0 shows;
    // with 1 s left 299 have passed, and 299 / 20 gives 14 whole steps, the last sprite.
    for (auto const& c : { Case { 300.0f, "aff F_JA.spr 0 130 575 1" }, Case { 1.0f, "aff F_JA.spr 14 130 575 1" } }) {
        FakeHost host;
        host.banks["F_JA.spr"] = solid(std::vector<std::optional<Size>>(15, Size { 2, 2 }));
        auto f = quiet(host);
        f->time_left = c.left;
        // Drops what init traced, so the search covers this one frame.
        host.lines.clear();
        f->frame(host);
        EXPECT_NE(std::ranges::find(host.lines, c.line), host.lines.end()) << c.left;
    }
}

TEST(E04FroggerQuit, TheQuitButtonEndsTheGame)
{
    FakeHost host;
    host.banks["F_qu.spr"] = solid({ Size { 40, 20 } });
    auto f = quiet(host);
    host.mouse = { 730, 580 };
    host.clicked = true;
    f->frame(host);
    EXPECT_EQ(host.var("FROG_QUIT"), 1);
    EXPECT_FALSE(host.clicked);
}

TEST(E04FroggerBackground, OnlyAnExact800By600PictureIsUsed)
{
    FakeHost host;
    // A 2 x 2 16-bit TGA.
    std::vector<std::uint8_t> tga { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 16, 0x20 };
    // Four pixels of two bytes each after the 18-byte header, so the file is complete and only its
    // size is unsuitable.
    tga.resize(tga.size() + 8, 0xFF);
    host.files["map/IF1.tga"] = tga;
    auto f = Frogger::init(host);
    // The first background has a file of the wrong size and the second has none; both end up null.
    EXPECT_EQ(f->backgrounds[0], nullptr);
    EXPECT_EQ(f->backgrounds[1], nullptr);
}

} // namespace

} // namespace puzzles2004_frogger_test
