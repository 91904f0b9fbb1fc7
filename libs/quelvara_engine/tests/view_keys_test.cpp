// The view's small machines: view-key steps, the view pointer, mouse look,
// the warp cursor's animation table and the transition turn.
#include "quelvara_engine/game1/view_keys.h"
#include "quelvara_engine/game1/warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace view_keys_test {

using namespace quelvara_engine;

TEST(ViewKeys, StepsApplyInOrderWithoutWrap)
{
    struct Case {
        char const* what;
        std::vector<std::uint8_t> steps;
        look::Angles from;
        look::Angles to;
    };
    // The expected angles are added in double and rounded to float after each step, because the
    // comparison below is exact and a float sum could differ in the last bit.
    auto up = [](float a) { return static_cast<float>(static_cast<double>(a) + look::kViewKeyStep); };
    auto down = [](float a) { return static_cast<float>(static_cast<double>(a) - look::kViewKeyStep); };
    // One byte may carry several step bits. With both yaw bits set the up step comes before the
    // down step, and the two roundings may leave the angle slightly off its start, hence
    // down(up(2.0f)) and not 2.0f.
    Case const cases[] = {
        { "F5: yaw up", { look::kStepYawUp }, { 1.0f, 0.0f }, { up(1.0f), 0.0f } },
        { "F6: yaw down, below zero", { look::kStepYawDown }, { 0.0f, 0.0f }, { down(0.0f), 0.0f } },
        { "F8 then F7", { look::kStepPitchUp, look::kStepPitchDown }, { 0.0f, 0.5f }, { 0.0f, down(up(0.5f)) } },
        { "F5 and F6 together", { look::kStepYawUp | look::kStepYawDown }, { 2.0f, 0.0f }, { down(up(2.0f)), 0.0f } },
        { "nothing queued", {}, { 3.0f, -0.2f }, { 3.0f, -0.2f } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(look::apply_steps(c.from, c.steps), c.to) << c.what;
}

TEST(ViewKeys, PointerMovesStayInTheFrame)
{
    struct Case {
        look::PointXY from;
        std::int32_t dx;
        std::int32_t dy;
        std::int32_t x;
        std::int32_t y;
    };
    // The third case adds the largest int32 to 320, which would overflow 32 bits; the move has to
    // end at the frame's edge, 639, and not wrap to the other side.
    Case const cases[] = {
        { { 639, 100 }, 5, 0, 639, 100 },
        { { 10, 10 }, -20, -20, 0, 0 },
        { { 320, 240 }, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 639, 0 },
        { { 100, 200 }, 3, -4, 103, 196 },
    };
    for (auto const& c : cases) {
        auto p = look::moved_in_frame(c.from, c.dx, c.dy);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(MouseLook, StepsClampsWrapsAndDecays)
{
    Warp w;
    float const limit = static_cast<float>(0.9 * static_cast<double>(w.pitch_limit));
    struct Case {
        char const* what;
        float yaw, pitch;
        std::int32_t dx, dy;
        bool invert;
        // The angles of the last view. The pitch clamp is skipped when the incoming angles equal
        // them, as in the final case where 2.0 survives; the -1 pairs differ from the angles
        // given, so the clamp applies there.
        float last_yaw, last_pitch;
        double limit;
        float yaw_after, pitch_after;
        std::int32_t h, v;
    };
    // Degrees are cut to whole numbers and belong to the angles on entry: 1.0 radian is 57.3 and
    // reports 57, while the case that ends at yaw 6.18 still reports 0. In a first frame 3000
    // counts of dx or 4000 of dy make one radian. The expected yaw repeats the float operations in
    // order, since the comparison is exact.
    Case const cases[] = {
        { "no motion: angles kept, degrees reported", 1.0f, 0.5f, 0, 0, false, -1.0f, -1.0f, limit, 1.0f, 0.5f, 57, 28 },
        { "down at the limit stays at the limit", 0.785f, 0.785f, 0, 400, false, -1.0f, -1.0f, 0.7853981, 0.785f,
            static_cast<float>(0.7853981), 44, 44 },
        { "inverted: down lowers the pitch", 0.0f, 0.0f, 0, 400, true, -1.0f, -1.0f, limit, 0.0f,
            0.0f - static_cast<float>(400.0 / 4000.0), 0, 0 },
        { "right lowers the yaw, wrapping below zero", 0.0f, 0.0f, 300, 0, false, -1.0f, -1.0f, limit,
            (0.0f + static_cast<float>(-300.0 / 3000.0)) + w.two_pi, 0.0f, 0, 0 },
        { "raw angles equal to the last view: no clamp", 0.0f, 2.0f, 0, 0, false, 0.0f, 2.0f, limit, 0.0f, 2.0f, 0, 114 },
    };
    for (auto const& c : cases) {
        // The velocity carries over from frame to frame, so a case that shared it would inherit
        // the turn of the one before.
        look::Velocity v;
        float yaw = c.yaw;
        float pitch = c.pitch;
        auto step = look::warp_look_frame(v, yaw, pitch, c.dx, c.dy, c.invert, c.last_yaw, c.last_pitch, w.pi, w.two_pi, c.limit);
        EXPECT_EQ(yaw, c.yaw_after) << c.what;
        EXPECT_EQ(pitch, c.pitch_after) << c.what;
        EXPECT_EQ(step.horizontal_degrees, c.h) << c.what;
        EXPECT_EQ(step.vertical_degrees, c.v) << c.what;
    }
    // The turn goes on after the pointer stops, 0.8 times slower each frame.
    look::Velocity v;
    float yaw = 3.0f;
    float pitch = 0.0f;
    // A dx of -300 turns the yaw up by about 0.1; the next call has no motion but the same
    // velocity, and adds about 0.08.
    look::warp_look_frame(v, yaw, pitch, -300, 0, false, -1.0f, -1.0f, w.pi, w.two_pi, limit);
    float const first = yaw - 3.0f;
    float const before = yaw;
    look::warp_look_frame(v, yaw, pitch, 0, 0, false, -1.0f, -1.0f, w.pi, w.two_pi, limit);
    EXPECT_NEAR(yaw - before, first * 0.8f, 1e-6);
}

namespace {

// Advances the caller's animation by n frames over unchanging targets and returns the sprites
// shown. The state is taken by reference, so a second call goes on where the first stopped.
std::vector<std::int32_t> steps(cursor::CursorAnim& a, cursor::CursorTargets t, int n)
{
    std::vector<std::int32_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(cursor::warp_cursor_step(a, t));
    return out;
}

} // namespace

TEST(WarpCursor, AnimationsByTarget)
{
    struct Case {
        char const* what;
        cursor::CursorTargets targets;
        bool busy;
        std::vector<std::int32_t> sprites;
    };
    // A bounce shows its end sprites once per turn, so 9..14 repeats after ten frames, while the
    // loop jumps from 45 straight to 26. An object in hand changes what counts as a target: zones
    // 2300 and 3300 answer to object 300 with the character's sprites, and 2300 ignores object
    // 301. Busy starts at 3, climbs to 7 and falls to 1 before the zone's own 9 appears.
    Case const cases[] = {
        { "nothing under the pointer", { 0, 0, 0, false }, false, { -1, -1 } },
        { "a zone bounces 9..14", { 100, 0, 0, false }, false, { 9, 10, 11, 12, 13, 14, 13, 12, 11, 10, 9, 10 } },
        { "a character bounces 18..22", { 0, 300, 0, false }, false, { 18, 19, 20, 21, 22, 21, 20, 19, 18, 19 } },
        { "the move zone loops 26..45", { 999, 0, 0, false }, false,
            { 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 26, 27 } },
        { "object in hand: zones up to 999 count as none", { 999, 0, 7, false }, false, { -1, -1 } },
        { "object 300 over its own place zone 2300", { 2300, 0, 300, false }, false, { 18, 19 } },
        { "object 301 over zone 2300, no character", { 2300, 0, 301, false }, false, { -1 } },
        { "object 300 over zone 3300", { 3300, 0, 300, false }, false, { 18, 19 } },
        { "character 537 with the edition's rule shows a zone", { 0, 537, 0, true }, false, { 9, 10 } },
        { "character 537 without the rule is far", { 0, 537, 0, false }, false, { 26, 27 } },
        { "busy over a zone, then the zone", { 100, 0, 0, false }, true, { 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 9 } },
        { "busy over no zone", { 0, 0, 0, false }, true, { 0, -1 } },
    };
    for (auto const& c : cases) {
        cursor::CursorAnim a;
        a.busy = c.busy;
        EXPECT_EQ(steps(a, c.targets, static_cast<int>(c.sprites.size())), c.sprites) << c.what;
    }
}

TEST(WarpCursor, BusyEndsWhenItsAnimationComesDown)
{
    cursor::CursorAnim a;
    a.busy = true;
    // Ten steps run 3 up to 7 and back to 2, one short of the end; the eleventh shows 1 and clears
    // the flag.
    steps(a, { 100, 0, 0, false }, 10);
    EXPECT_TRUE(a.busy);
    cursor::warp_cursor_step(a, { 100, 0, 0, false });
    EXPECT_FALSE(a.busy);
    EXPECT_EQ(a.kind, cursor::Kind::Idle);
    // A zone animation that runs when busy is set plays on down to 9.
    cursor::CursorAnim z;
    steps(z, { 100, 0, 0, false }, 4); // 9, 10, 11, 12
    // Setting busy midway does not switch to the busy sprites: the zone's bounce finishes from 12,
    // and the flag clears when it is back at 9, not at the top.
    z.busy = true;
    EXPECT_EQ(steps(z, { 100, 0, 0, false }, 4), (std::vector<std::int32_t> { 13, 14, 13, 12 }));
    EXPECT_TRUE(z.busy);
    steps(z, { 100, 0, 0, false }, 3); // 11, 10, 9
    EXPECT_FALSE(z.busy);
}

namespace {

// Counts the frames until the turn reports none, keeping them if asked. A turn still running after
// `limit` frames gives -1, so a turn without end fails a check and does not hang the test.
int turn_frames(turn::TransitionTurn& t, std::vector<turn::TurnFrame>* frames = nullptr, int limit = 5000)
{
    int n = 0;
    while (n < limit) {
        auto f = t.next_frame(true);
        if (!f)
            return n;
        if (frames)
            frames->push_back(*f);
        ++n;
    }
    return -1;
}

} // namespace

TEST(TransitionTurn, ConvergesFinishesAndEnds)
{
    float const pi = Warp::exe_pi();
    {
        // 0.04 radian away: one turning frame, five finishing ones, then none.
        turn::TransitionTurn t(pi, 1.0f, 0.0f, 1.04f, 0.04f, false);
        EXPECT_EQ(turn_frames(t), 6);
    }
    {
        // 3.2 radians ahead: the shorter way round is down through 0.
        turn::TransitionTurn t(pi, 0.0f, 0.0f, 3.2f, 0.0f, false);
        std::vector<turn::TurnFrame> frames;
        turn_frames(t, &frames);
        ASSERT_FALSE(frames.empty());
        EXPECT_LT(frames[0].yaw, 0.0f);
    }
    {
        // Each frame covers a fifth of the remaining yaw and 3/20 of the pitch.
        turn::TransitionTurn t(pi, 0.0f, 0.0f, 1.0f, 0.5f, true);
        auto f = t.next_frame(true);
        ASSERT_TRUE(f);
        EXPECT_NEAR(f->yaw, 0.2f, 1e-6);
        EXPECT_NEAR(f->pitch, 0.075f, 1e-6);
        EXPECT_TRUE(f->zooming);
        EXPECT_EQ(f->zoom, turn::kTurnFov - 3.0f);
    }
    {
        // Told to stop, it finishes in five frames.
        turn::TransitionTurn t(pi, 0.0f, 0.0f, 2.0f, 0.0f, false);
        int n = 0;
        while (t.next_frame(false))
            ++n;
        EXPECT_EQ(n, 5);
    }
}

TEST(TransitionTurn, DamagedTargetsStillEnd)
{
    float const pi = Warp::exe_pi();
    struct Case {
        char const* what;
        float yaw;
        float pitch;
    };
    // These targets defeat an ordinary closeness test: NaN compares false with everything,
    // infinity stays infinite, and at 1e30 a float is too coarse for subtracting a full turn to
    // change it. The cap on turning frames has to end such turns.
    Case const cases[] = {
        { "not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "infinite", std::numeric_limits<float>::infinity(), 0.0f },
        { "far beyond a turn", 1e30f, -1e30f },
        { "a huge pitch", 0.0f, 3e38f },
    };
    for (auto const& c : cases) {
        turn::TransitionTurn t(pi, 0.0f, 0.0f, c.yaw, c.pitch, true);
        int n = turn_frames(t);
        // Rules out the -1 that turn_frames gives for a turn that never ended; the upper bound
        // then allows the capped turning frames, the five finishing ones and one more.
        EXPECT_GE(n, 0) << c.what;
        EXPECT_LE(n, static_cast<int>(turn::kMaxTurningFrames) + 6) << c.what;
    }
}

} // namespace view_keys_test
