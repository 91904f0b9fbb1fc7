// The unicorn's run: the 1/30 s steps (and their cap), the departure, the
// beast starting behind, the quarter turns, a won run sending the script
// its reward, a lost run ending in the pounce and a reset, and animations
// without frames.
#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/figure/board.h"
#include "quelvara_test_support/licorne_board.h"

#include "licorne_host.h"

#include <gtest/gtest.h>

namespace figure_run_test {

namespace {

namespace licorne = quelvara3_engine::licorne;
namespace lb = quelvara_test_support::licorne_board;
namespace camera = quelvara2_engine::camera;
using licorne::Board;
using licorne::BoardInput;
using licorne::Cell;
using licorne::Vec;
using licorne_test::RecordingHost;

constexpr BoardInput kStartClick { 754, 497, true, false };
constexpr BoardInput kIdle { 400, 300, false, false };

Board board()
{
    auto b = Board::create(lb::files_of(lb::board_files()), 800, 600, 0);
    EXPECT_TRUE(b.has_value());
    return std::move(*b);
}

float ticks_after(int steps)
{
    float t = 0;
    for (int k = 0; k < steps; ++k)
        t = camera::narrow_toward_zero(camera::add_toward_zero(t, 0.8333333767950535));
    return t;
}

TEST(Q3LicorneRun, OneStepEveryThirtiethOfASecond)
{
    Board b = board();
    RecordingHost host;
    // Frames a little over 1/30 s apart: one step each.
    for (int k = 1; k <= 20; ++k) {
        EXPECT_TRUE(b.frame(k == 1 ? kStartClick : kIdle, host, k * 0.0334));
        ASSERT_TRUE(b.running);
        EXPECT_EQ(b.run_ticks, ticks_after(k)) << k;
        // The beast waits for more than 12 ticks: it starts on step 15.
        EXPECT_EQ(b.tri.state == 0, k < 15) << k;
        // The departure lasts 20 steps.
        EXPECT_EQ(b.uni.state == 1, k < 20) << k;
    }
    EXPECT_EQ(b.uni.state, 5); // (10, 6) to (10, 5) to (10, 4): straight on
    EXPECT_EQ(b.uni.next, 2);
    // The excess over 16 ticks carries over and is advanced once more.
    EXPECT_NEAR(b.uni.tick, 1.5, 0.01);
}

TEST(Q3LicorneRun, ALongFrameCatchesUpThirtyStepsAtMost)
{
    Board b = board();
    RecordingHost host;
    b.frame(kStartClick, host, 0);
    ASSERT_TRUE(b.running);
    EXPECT_TRUE(b.frame(kIdle, host, 100.0));
    EXPECT_EQ(b.run_ticks, ticks_after(30));
    EXPECT_EQ(b.step_acc, 0.0f);
    EXPECT_TRUE(b.frame(kIdle, host, 100.0 + 2.0 / 30.0 + 0.001));
    EXPECT_EQ(b.run_ticks, ticks_after(32));
}

TEST(Q3LicorneRun, AWonRunSendsItsReward)
{
    Board b = board();
    b.pawn_cells = { Cell { 7, 1 }, Cell { 3, 6 }, Cell { 0, 3 }, Cell { 1, 0 } };
    b.taken = 4;
    b.reset(0);
    RecordingHost host;
    ASSERT_TRUE(b.frame(kStartClick, host, 0));
    ASSERT_EQ(b.path.size(), 37u);
    bool ended = false;
    int frames = 0;
    for (double now = 0.5; frames < 200 && !ended; now += 0.5, ++frames)
        ended = !b.frame(kIdle, host, now);
    ASSERT_TRUE(ended);
    EXPECT_EQ(host.commands, (std::vector<std::string> { "(Flag147=0)", "(Flag149=1)", "(Flag146=1)", "(StopMusik=1)",
                                 "(SacADos=BAG_CORNE_LICORNE)", "(ObjetEnMain=BAG_CORNE_LICORNE)" }));
    EXPECT_TRUE(b.won);
    EXPECT_EQ(b.uni.state, 7);
    EXPECT_EQ(b.tri.state, 6);
    // The start and the win; each pawn taken on the way, and the exit.
    EXPECT_EQ(host.count("play sfx\\sound803.apc"), 2u);
    EXPECT_EQ(host.count("play sfx\\sound809.apc"), 5u);
    EXPECT_EQ(host.count("play sfx\\sound804.apc"), 0u);
    for (auto name : licorne::kPawnNames)
        EXPECT_EQ(b.balises.world_position(*b.balises.object_node(name)), licorne::kOutOfSight) << name;
    // The unicorn stands at the exit (easing out stops just short of it).
    Vec const at = b.unicorn.world_position(0);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(at[i], b.cells[0][i], 0.05) << i;
    EXPECT_EQ(host.calls.back(), "cmd (ObjetEnMain=BAG_CORNE_LICORNE)");
}

TEST(Q3LicorneRun, ALostRunEndsInThePounceAndAReset)
{
    Board b = board();
    RecordingHost host;
    ASSERT_TRUE(b.frame(kStartClick, host, 0));
    bool pounced = false, vanished = false, leapt = false;
    int frames = 0;
    double now = 0;
    while (frames < 400 && host.count("play sfx\\sound804.apc") == 0) {
        now += 0.1;
        ++frames;
        EXPECT_TRUE(b.frame(kIdle, host, now));
        pounced = pounced || b.tri.state == 3;
        vanished = vanished || b.unicorn.nodes[0].position == licorne::kOutOfSight;
        if (b.tri.state == 7 && !leapt) {
            // The leap is not clamped: it ends about 1.39 leaps on.
            leapt = true;
            Vec const at = b.tribete.world_position(0);
            for (std::size_t i : { 0u, 2u })
                if (b.tri.to[i] != b.tri.from[i]) {
                    double const s = (at[i] - b.tri.from[i]) / (b.tri.to[i] - b.tri.from[i]);
                    EXPECT_NEAR(s, 1.39, 0.01) << i;
                }
        }
    }
    EXPECT_TRUE(leapt);
    ASSERT_EQ(host.count("play sfx\\sound804.apc"), 1u);
    EXPECT_TRUE(pounced);
    EXPECT_TRUE(vanished);
    EXPECT_FALSE(b.running || b.lost || b.won);
    EXPECT_EQ(b.uni.state, 0);
    EXPECT_EQ(b.unicorn.nodes[0].position, b.cells[86]);
    EXPECT_EQ(b.tribete.nodes[0].position, licorne::kOutOfSight);
    EXPECT_EQ(b.path.size(), 11u);
    EXPECT_EQ(b.start_time, now);
    EXPECT_TRUE(host.commands.empty());
    // The gallop stops on the next frame.
    EXPECT_EQ(host.count("stop sfx\\sound810.apc"), 0u);
    EXPECT_TRUE(b.frame(kIdle, host, now + 0.01));
    EXPECT_EQ(host.count("stop sfx\\sound810.apc"), 1u);
}

TEST(Q3LicorneRun, AnimationsWithoutFramesDoNotHang)
{
    Board b = board();
    for (auto* s : { &b.unicorn, &b.tribete })
        for (auto& a : s->anims)
            a.length = 0;
    RecordingHost host;
    b.frame(kStartClick, host, 0);
    b.frame(kIdle, host, 0.0334);
    b.frame(kIdle, host, 0.0668);
    // "Into the gallop" ends at once: the gallop follows.
    EXPECT_EQ(b.uni.anim, 1);
    EXPECT_EQ(b.uni.anim_time, 0.0f);
    int frames = 0;
    double now = 0.0668;
    while (frames < 400 && host.count("play sfx\\sound804.apc") == 0) {
        now += 0.5;
        ++frames;
        b.frame(kIdle, host, now);
    }
    EXPECT_EQ(host.count("play sfx\\sound804.apc"), 1u);
}

struct CursorCase {
    std::int32_t before;
    double now;
    std::int32_t after;
};

TEST(Q3LicorneRun, TheCursorAnimatesEveryTwentyFifthOfASecond)
{
    // The pointer over the box keeps the animated cursor going.
    for (auto const& k : { CursorCase { 13, 0.05, 14 }, CursorCase { 24, 0.05, 13 }, CursorCase { 20, 0.0399, 20 }, CursorCase { 20, 0.04, 21 },
             CursorCase { -1, 1.0, -1 } }) {
        Board b = board();
        b.cursor = k.before;
        RecordingHost host;
        b.frame({ 400, 560, false, false }, host, k.now);
        EXPECT_EQ(b.cursor, k.after) << k.before << " at " << k.now;
        EXPECT_EQ(b.cursor_time, k.after != k.before || k.before == -1 ? k.now : 0.0);
    }
}

TEST(Q3LicorneMotion, QuarterTurns)
{
    Board b = board();
    ASSERT_EQ(b.pitch_x, 2.0f);
    ASSERT_EQ(b.pitch_z, 3.0f);
    // In going west, out going north.
    b.turn_setup(0, { 4, 0.5, 11 }, { 2, 0.5, 11 }, { 2, 0.5, 8 }, 1, 0);
    EXPECT_EQ(b.uni.centre, (Vec { 3, 0.5, 9.5 }));
    EXPECT_EQ(b.uni.radius_x, -1.0f);
    EXPECT_EQ(b.uni.radius_z, -1.5f);
    EXPECT_FALSE(b.uni.swap);
    EXPECT_EQ(b.uni.heading_from, 1.5707964f);
    EXPECT_EQ(b.uni.heading_to, 3.1415927f);

    b.uni.tick = 0;
    b.turn_step(0);
    EXPECT_EQ(b.unicorn.world_position(0), (Vec { 3, 0.5, 8 }));
    EXPECT_EQ(b.uni.heading, 1.5707964f);
    b.uni.tick = 16;
    b.turn_step(0);
    Vec const end = b.unicorn.world_position(0);
    EXPECT_NEAR(end[0], 2.0, 1e-6);
    EXPECT_NEAR(end[2], 9.5, 1e-6);
    EXPECT_NEAR(b.uni.heading, 3.1415927f, 1e-6);

    // In going north, out going east: the cosine for x.
    b.turn_setup(1, { 2, 0, 11 }, { 2, 0, 8 }, { 4, 0, 8 }, 0, 3);
    EXPECT_TRUE(b.tri.swap);
    EXPECT_EQ(b.tri.radius_x, -1.0f);
    EXPECT_EQ(b.tri.radius_z, 1.5f);
    EXPECT_EQ(b.tri.heading_to, 4.712389f);
    b.tri.tick = 0;
    b.turn_step(1);
    EXPECT_EQ(b.tribete.world_position(0), (Vec { 2, 0, 9.5 }));

    // Going straight leaves the radii as they were.
    b.turn_setup(1, { 2, 0, 11 }, { 2, 0, 8 }, { 2, 0, 5 }, 0, 0);
    EXPECT_TRUE(b.tri.swap);
    EXPECT_EQ(b.tri.radius_z, 1.5f);
    EXPECT_EQ(b.tri.heading_from, b.tri.heading_to);
}

} // namespace

} // namespace figure_run_test
