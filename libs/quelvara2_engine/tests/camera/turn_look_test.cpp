// Scripted turns with their zoom and roll, and mouse look with its limits.
#include "quelvara2_engine/camera/look.h"
#include "quelvara2_engine/camera/turn.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace camera_turn_look_test {

namespace {

using namespace quelvara2_engine;
using camera::Camera;
using look::Look;
using turn::Turn;
using turn::Zoom;

// Comparing bit patterns pins a result to the last place: the two accelerations tested below,
// 0x3B64C388 and 0x3B64C389, are neighbouring floats.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

constexpr float kDeg = 0.017453292f;

TEST(Turn, ActivityAndTheShortWayRound)
{
    // A target equal to the camera's own angles gives an inactive turn while both zoom angles are
    // 76. Changing the last argument to 40 is enough to make it active.
    Camera c(0, 640, 480);
    auto [y, p] = c.angles();
    EXPECT_FALSE(Turn::new_with(c, false, y, p, 76, 76).active);
    EXPECT_TRUE(Turn::new_with(c, false, y, p, 76, 40).active);

    // The plain difference from 3.0 to -3.0 is -6 radians. Adding a full circle gives 0.2831853,
    // so the turn goes forward through π instead of back through zero.
    c.enter(3.0f, 0.0f);
    auto t = Turn::new_with(c, false, -3.0f, 0.0f, 76, 76);
    EXPECT_TRUE(t.active);
    EXPECT_NEAR(t.dyaw, 0.28318548f, 2e-6);
    EXPECT_GT(t.dyaw, 0.0f);
}

TEST(Turn, SpeedsOfBothFormsInModeZero)
{
    Camera c(0, 640, 480);
    c.enter(0.0f, 0.0f);
    // The second argument selects the form, true for game 3 and false for game 2. Both accelerate
    // by about 0.2 degrees per step, but the stored values differ in the last bit.
    auto q3 = Turn::new_with(c, true, 90 * kDeg, 0.0f, 76, 76);
    EXPECT_EQ(bits(q3.accel), 0x3B64C388u);
    auto q2 = Turn::new_with(c, false, 90 * kDeg, 0.0f, 76, 76);
    EXPECT_EQ(bits(q2.accel), 0x3B64C389u);
    Zoom zoom;
    // Each turn steps its own copy of the camera, so both start from the same orientation.
    Camera a = c, b = c;
    // Ten increments of 0.2 degrees make 2 degrees, so twelve steps are past the acceleration. At
    // no more than 2.2 degrees a step they cover under 27 of the 90 degrees, well before the
    // deceleration.
    for (int i = 0; i < 12; ++i) {
        q3.step(a, zoom, 640, 480);
        q2.step(b, zoom, 640, 480);
    }
    // Game 3's form adds an eleventh increment; game 2's cruises at 2 degrees.
    EXPECT_NEAR(q3.speed, 0.038397238f, 1e-8);
    // This is one unit in the last place above 0x3D0EFA35, the nearest float to two degrees, so
    // the exact comparison also pins the rounding of the speed.
    EXPECT_EQ(bits(q2.speed), 0x3D0EFA36u);
}

TEST(Turn, RunsToItsTargetAndDeceleratesAsItShould)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        SCOPED_TRACE(int(fpu));
        Camera c(fpu, 640, 480);
        c.enter(0.2f, 0.1f);
        auto t = Turn::new_with(c, false, 0.2f + 90 * kDeg, -0.2f, 76, 76);
        // A long turn decelerates for its last 15 degrees.
        EXPECT_EQ(t.decel_start, camera::Fpu(fpu).narrow(double(t.dist) - double(turn::kFifteenDegrees)));
        // The first member returned by step says whether the turn goes on. The cap of 500 keeps a
        // turn that never ends from hanging the test.
        Zoom zoom;
        int steps = 0;
        while (t.step(c, zoom, 640, 480).first && steps < 500)
            ++steps;
        EXPECT_LT(steps, 100);
        // Exact equality: the last step must land on the distance itself, neither short of it nor
        // past it.
        EXPECT_EQ(t.progress, t.dist);
        auto [y, p] = c.angles();
        EXPECT_NEAR(y, 0.2f + 90 * kDeg, 2e-3);
        EXPECT_NEAR(p, -0.2f, 2e-3);
    }
    // A 20-degree turn starts decelerating at 60 percent of its distance.
    Camera c(0, 640, 480);
    c.enter(0.0f, 0.0f);
    // Sixty percent is 12 of the 20 degrees. The rule for long turns would give 20 - 15 = 5
    // degrees, a ratio of 0.25.
    auto short_turn = Turn::new_with(c, false, 20 * kDeg, 0.0f, 76, 76);
    EXPECT_NEAR(short_turn.decel_start / short_turn.dist, 0.6f, 1e-5);
}

TEST(Turn, ZoomWithRollAndItsReset)
{
    Camera c(0, 640, 480);
    c.enter(0.5f, 0.0f);
    // The zoom goes from 76 towards 60 by 4 a step, and each step adds -0.16 of roll. Yaw and
    // pitch are already at their targets, so the zoom alone makes the turn active.
    Zoom zoom { 76.0f, 60.0f, 4.0f, 0.0f, -0.16f };
    auto t = Turn::new_with(c, false, 0.5f, 0.0f, zoom.current, zoom.target);
    ASSERT_TRUE(t.active);
    auto [y0, p0] = c.angles();
    auto [running, reset] = t.step(c, zoom, 640, 480);
    EXPECT_TRUE(running);
    EXPECT_FALSE(reset);
    EXPECT_EQ(zoom.current, 72.0f);
    EXPECT_NEAR(zoom.roll, -0.16f, 1e-7);
    EXPECT_NE(c.fov, camera::kDefaultFov);
    // The count starts at 1 because one step was taken above. After the loop, reset holds what the
    // last step returned.
    int steps = 1;
    while (running && steps < 100) {
        std::tie(running, reset) = t.step(c, zoom, 640, 480);
        ++steps;
    }
    EXPECT_TRUE(reset);
    EXPECT_EQ(zoom.current, 76.0f);
    EXPECT_EQ(zoom.target, 76.0f);
    EXPECT_EQ(zoom.roll_speed, 0.0f);
    EXPECT_EQ(c.fov, Zoom {}.radians(0));
    // The roll is undone; yaw and pitch did not move.
    auto [y1, p1] = c.angles();
    EXPECT_NEAR(y1, y0, 1e-4);
    EXPECT_NEAR(p1, p0, 1e-4);
}

TEST(Turn, AZoomOnlyTurnNeverTurnsTheCameraByNaN)
{
    Camera c(2, 640, 480);
    auto [y, p] = c.angles();
    Zoom zoom { 76.0f, 70.0f, 2.0f, 0.0f, 0.0f };
    auto t = Turn::new_with(c, false, y, p, zoom.current, zoom.target);
    // With a distance of exactly zero, a share of the way computed by division would be 0/0, which
    // is NaN and would spread into the orientation.
    ASSERT_EQ(t.dist, 0.0f);
    int steps = 0;
    while (t.step(c, zoom, 640, 480).first && steps < 10)
        ++steps;
    EXPECT_EQ(steps, 2); // 74, 72, then the reset ends it
    EXPECT_TRUE(std::isfinite(c.orientation.w));
    EXPECT_EQ(c.angles(), std::make_pair(y, p));
}

TEST(Turn, AZoomOutlastingItsTurnKeepsTheViewWhereTheTurnLeftIt)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        Camera c(fpu, 640, 480);
        c.enter(0.0f, 0.0f);
        Zoom zoom { 76.0f, 40.0f, 1.0f, 0.0f, 0.0f };
        auto t = Turn::new_with(c, false, 5 * kDeg, 0.0f, zoom.current, zoom.target);
        bool running = true, reset = false;
        int steps = 0;
        while (running && steps < 100) {
            std::tie(running, reset) = t.step(c, zoom, 640, 480);
            ++steps;
        }
        // Unlike the loop of the zoom-only test, this one also counts the call that ends the turn:
        // 35 running steps and the reset.
        EXPECT_EQ(steps, 36) << int(fpu); // 75 down to 41, then the reset
        EXPECT_TRUE(reset);
        EXPECT_NEAR(c.angles().first, 5 * kDeg, 2e-3) << int(fpu);
    }
}

TEST(Turn, AZoomTargetAboveTheCurrentAngleEndsAtOnce)
{
    Camera c(0, 640, 480);
    // Zoom steps go downwards, so a target above the current angle cannot be approached. The first
    // step takes 90 directly and ends.
    Zoom zoom { 76.0f, 90.0f, 1.0f, 0.0f, 0.0f };
    auto [y, p] = c.angles();
    auto t = Turn::new_with(c, false, y, p, zoom.current, zoom.target);
    auto [running, reset] = t.step(c, zoom, 640, 480);
    EXPECT_FALSE(running);
    EXPECT_EQ(zoom.current, 90.0f);
}

TEST(Look, DampingLimitsAndLocking)
{
    Camera c(0, 640, 480);
    c.enter(0.0f, 0.0f);
    Look l;
    l.sensitivity = 100;
    l.mouse(0, 10, 0);
    EXPECT_EQ(l.yaw_speed, float(10.0 / 100.0));
    l.frame(c);
    // One frame damps the speed by 0.8, from 0.1 to 0.08, and then turns by the damped speed. A
    // move to the right lowers the yaw.
    EXPECT_EQ(l.yaw_speed, float(double(float(0.1)) * double(0.8f)));
    EXPECT_NEAR(c.angles().first, -0.08f, 1e-6);
    // Moving the mouse down lowers the pitch speed unless inverted.
    l.mouse(0, 0, 50);
    EXPECT_LT(l.pitch_speed, 0.0f);
    l.invert = true;
    // Clearing the speed makes the sign checked below come from the inverted move alone.
    l.pitch_speed = 0;
    l.mouse(0, 0, 50);
    EXPECT_GT(l.pitch_speed, 0.0f);

    // A pitch of 0.5 against a 20-degree limit is pitched back onto it.
    Camera d(0, 640, 480);
    d.enter(0.3f, 0.5f);
    Look p;
    p.pitch_limit = 20;
    p.frame(d);
    // Twenty degrees are 0.349 radians, so the excess is about 0.151. One frame takes all of it
    // back and stops the pitch speed.
    EXPECT_EQ(look::over(0, 0.5f, look::rad(0, 20)), float(0.5 - double(look::rad(0, 20))));
    EXPECT_NEAR(d.angles().second, look::rad(0, 20), 1e-5);
    EXPECT_EQ(p.pitch_speed, 0.0f);

    // A yaw range of (−30, 30) degrees.
    Look r;
    r.yaw_limit = 0;
    r.yaw_range = std::pair { -30, 30 };
    // The excess keeps the sign of the side that was passed: 0.6 - 0.524 is about 0.076, and the
    // other side gives -0.076. Inside the range the result is empty.
    EXPECT_NEAR(*r.over_x(0, 0.6f, 0.0f), 0.6f - look::rad(0, 30), 1e-7);
    EXPECT_NEAR(*r.over_x(0, -0.6f, 0.0f), -0.6f - look::rad(0, -30), 1e-7);
    EXPECT_FALSE(r.over_x(0, 0.1f, 0.0f));

    // Locked: speeds damp and limits zero them, the camera never turns.
    Camera e(0, 640, 480);
    e.enter(0.3f, 0.9f);
    auto before = e.orientation;
    Look k;
    k.pitch_limit = 20;
    k.yaw_speed = 0.5f;
    k.pitch_speed = 0.5f;
    // The pitch of 0.9 is past the limit of 0.349, so its speed becomes zero. The yaw speed is
    // merely damped, 0.5 * 0.8 = 0.4.
    k.frame_locked(e);
    EXPECT_EQ(e.orientation, before);
    EXPECT_EQ(k.pitch_speed, 0.0f);
    EXPECT_EQ(k.yaw_speed, 0.4f);
    // No pitch limit: no check even looking straight down.
    Look none;
    Camera down(0, 640, 480);
    down.enter(0.0f, 1.5f);
    // Reaching a limit would set this speed to zero, so a remaining speed shows that no limit was
    // applied.
    none.pitch_speed = 0.25f;
    none.frame(down);
    EXPECT_NE(none.pitch_speed, 0.0f);
}

} // namespace

} // namespace camera_turn_look_test
