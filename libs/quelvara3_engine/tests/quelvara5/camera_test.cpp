// Game 5's camera: free look with its decay and wrap, limits, the eased
// look-at turn, centring on a zone, the boat sway and the quaternion helpers.
#include "g5world_fixture.h"

#include "quelvara3_engine/quelvara5/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quelvara5_camera_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace cam = quelvara3_engine::quelvara5_camera;
namespace engine = quelvara5_script::engine;

// The folder does not exist, so a stage made here has no game files to read. The camera tests need
// only its camera state and the calls that change it.
Stage bare() { return Stage(std::make_shared<quelvara_data::StdDir>(std::filesystem::path("/nonexistent-q5"))); }

TEST(Q5Camera, FreeLookTurnsAndDecays)
{
    // Speeds are in radians a second and angles in degrees: 1 rad/s for 0.05 s is 0.05 × 180 / π =
    // 2.864789 degrees. speed_y moves the yaw and leaves the pitch alone.
    auto stage = bare();
    auto& c = stage.camera_state();
    c.speed_y = 1.0f;
    EXPECT_TRUE(stage.camera_step(0.05f));
    EXPECT_NEAR(c.yaw, 2.864789f, 1e-5f);
    EXPECT_EQ(c.speed_y, 1.0f);
    EXPECT_EQ(c.decel_time, 1.0f);
    // This step still turns by the full 0.05 rad although speed_y ends it at 0.55, so the slowing
    // only shows in the step after.
    EXPECT_TRUE(stage.camera_step(0.05f));
    EXPECT_NEAR(c.yaw, 2.0f * 2.864789f, 2e-5f);
    EXPECT_EQ(c.speed_y, 0.55f);
    EXPECT_EQ(c.decel_time, 1.0f);
    EXPECT_EQ(c.pitch, 0.0f);
}

TEST(Q5Camera, WrapAndLimits)
{
    struct Case {
        engine::Limit limit;
        float start;
        float want;
    };
    float const twenty_degrees = 20.0f * cam::kPi / 180.0f;
    // Each case turns by 20 degrees in one second. 350 + 20 = 370 wraps to 10 without a limit but
    // gives 45 under the ±45 limit, so the limit acts on 370, before any wrap. A limit of 10 to
    // -10 turns 20 into 10, its first bound. -350 + 20 stays at -330: negative angles are not
    // brought into 0 to 360.
    for (Case k : { Case { {}, 350.0f, 10.0f }, Case { { true, -45.0f, 45.0f }, 350.0f, 45.0f },
             Case { { true, 10.0f, -10.0f }, 0.0f, 10.0f }, Case { {}, -350.0f, -330.0f } }) {
        auto stage = bare();
        auto& c = stage.camera_state();
        c.yaw = k.start;
        stage.call(engine::calls::CameraLimitYaw { k.limit });
        c.speed_y = twenty_degrees;
        stage.camera_step(1.0f);
        EXPECT_NEAR(c.yaw, k.want, 1e-3f) << k.start;
    }
    // A limit waits for the next change of the angle.
    auto stage = bare();
    stage.camera_state().pitch = 80.0f;
    stage.call(engine::calls::CameraLimitPitch { { true, -30.0f, 30.0f } });
    EXPECT_EQ(stage.camera_state().pitch, 80.0f);
    // Without animation the new angles are in place when the call returns, here with the asked
    // pitch of 50 cut to 30.
    stage.call(engine::calls::CameraLookAt { 50.0f, 0.0f, false });
    EXPECT_EQ(stage.camera_state().pitch, 30.0f);
}

TEST(Q5Camera, AnimatedLookAtEasesAndEndsAtThreeQuartersOfASecond)
{
    auto stage = bare();
    auto answer = stage.call(engine::calls::CameraLookAt { 0.0f, 90.0f, true });
    EXPECT_EQ(answer.kind, engine::Answer::Kind::Wait);
    EXPECT_EQ(stage.camera_state().moving_type, 2u);
    // A quarter of the time goes about 0.31 of the way.
    stage.update_start(0.1875, false);
    EXPECT_FALSE(stage.take_waited_done());
    // The turn lasts 0.75 s, so 0.1875 s is a quarter of it and the sine takes π/2 × 0.25 = π/8.
    // That gives ln(5 × 0.1464 + 1) / ln 6 = 0.307, a yaw of about 27.6 degrees.
    float const k = float(std::log(5.0 * std::pow(std::sin(M_PI / 8), 2) + 1.0) / std::log(6.0));
    EXPECT_NEAR(stage.camera_state().yaw, 90.0f * k, 0.05f);
    EXPECT_NEAR(stage.camera_state().yaw / 90.0f, 0.31f, 0.01f);
    int steps = 0;
    float before = stage.camera_state().turn.moving_time;
    while (!stage.take_waited_done()) {
        // Keeps the time reached before the latest step, so the checks below can show that the
        // turn ended on the first step to reach its full time. Steps of 1/16 s add up exactly in
        // binary, which keeps the count at 9.
        before = stage.camera_state().turn.moving_time;
        stage.update_start(0.0625, false);
        ASSERT_LT(++steps, 100);
    }
    EXPECT_LT(before * 1.3333334f, 1.0f);
    EXPECT_GE(stage.camera_state().turn.moving_time * 1.3333334f, 1.0f);
    EXPECT_EQ(steps, 9); // 0.1875 + 9 × 0.0625 = 0.75
    EXPECT_NEAR(stage.camera_state().yaw, 90.0f, 1e-3f);
    EXPECT_NEAR(stage.camera_state().pitch, 0.0f, 1e-3f);
    EXPECT_EQ(stage.camera_state().moving_type, 0u);
    EXPECT_FALSE(stage.camera_state().turn.active);
    EXPECT_FALSE(stage.camera_state().look_wait);
}

// The outline of a zone of 4 points around (pitch, yaw), in degrees.
std::vector<Vec3> zone_around(float pitch, float yaw)
{
    std::vector<Vec3> points;
    // The corners go round the square in order, so neighbours in the list share an edge. For a yaw
    // of 10 they lie at yaws 5 and 15, with pitches 5 degrees either side.
    for (auto [dp, dy] : { std::pair { -5.0f, -5.0f }, std::pair { -5.0f, 5.0f }, std::pair { 5.0f, 5.0f }, std::pair { 5.0f, -5.0f } })
        points.push_back(cam::forward(cam::camera_rotation(pitch + dp, yaw + dy)));
    return points;
}

TEST(Q5Camera, CentringWithinThreeDegreesStartsNoTurn)
{
    auto stage = bare();
    auto& c = stage.camera_state();
    c.hovered_zone = zone_around(0.0f, 2.0f);
    c.speed_y = 1.0f;
    // centring_start returns the moving_type it found, for camera_restore to put back later. A
    // zone 2 degrees away leaves the free look and its speed as they were.
    EXPECT_EQ(stage.centring_start(), 0u);
    EXPECT_EQ(c.moving_type, 0u);
    EXPECT_FALSE(c.turn.active);
    EXPECT_TRUE(stage.camera_step(0.05f)); // a free-look step at once
    EXPECT_GT(c.yaw, 0.0f);

    auto far = bare();
    far.camera_state().hovered_zone = zone_around(0.0f, 10.0f);
    EXPECT_EQ(far.centring_start(), 0u);
    EXPECT_EQ(far.camera_state().moving_type, 2u);
    EXPECT_TRUE(far.camera_state().turn.active);
    int steps = 0;
    // During a turn camera_step returns false until the turn is over. The limit of 100 steps keeps
    // a turn that never ends from hanging the test.
    while (!far.camera_step(0.05f))
        ASSERT_LT(++steps, 100);
    EXPECT_NEAR(far.camera_state().yaw, 10.0f, 0.05f);
    far.camera_restore(0);
    EXPECT_EQ(far.camera_state().moving_type, 0u);
    EXPECT_FALSE(far.camera_state().turn.active);

    // With no hovered zone there is nothing to turn to, yet the movement still stops: the type
    // drops to 0 and the speed is cleared, while the old type 1 is returned.
    auto none = bare();
    none.camera_state().moving_type = 1;
    none.camera_state().speed_x = 3.0f;
    EXPECT_EQ(none.centring_start(), 1u);
    EXPECT_EQ(none.camera_state().moving_type, 0u);
    EXPECT_EQ(none.camera_state().speed_x, 0.0f);
    none.camera_restore(1);
    EXPECT_EQ(none.camera_state().moving_type, 1u);
}

TEST(Q5Camera, BoatSwayThenNoFxKeepsTheView)
{
    auto stage = bare();
    stage.call(engine::calls::CameraActivateFx { { true, 0.0f, 0.0f, 1.0f } });
    EXPECT_EQ(stage.camera_state().sway, 1u);
    EXPECT_TRUE(stage.camera_state().parent_active);
    stage.camera_state().moving_type = 1;
    stage.camera_step(2.0f);
    stage.camera_step(1.0f);
    EXPECT_FLOAT_EQ(stage.camera_state().sway_time, 3.0f);
    // This is a copy, so it still holds the swayed view after the next call. The exact comparison
    // below shows that ending the sway leaves the last orientation in place.
    auto const swayed = stage.camera().orientation;
    stage.call(engine::calls::CameraActivateFx { {} });
    EXPECT_EQ(stage.camera_state().sway, 0u);
    EXPECT_FALSE(stage.camera_state().parent_active);
    EXPECT_EQ(stage.camera().orientation, swayed);
}

TEST(Q5Camera, QuaternionHelpers)
{
    Quat const id {};
    EXPECT_EQ(cam::quat_mul(id, id), id);
    // These fix the signs: no turn looks along +z, a yaw of 90 along -x, and a positive pitch
    // lowers y, by sin 30° = 0.5 here.
    auto const f = cam::forward(cam::camera_rotation(0.0f, 0.0f));
    EXPECT_EQ(f.z, 1.0f);
    auto const right = cam::forward(cam::camera_rotation(0.0f, 90.0f));
    EXPECT_NEAR(right.x, -1.0f, 1e-6f);
    EXPECT_NEAR(right.z, 0.0f, 1e-6f);
    auto const down = cam::forward(cam::camera_rotation(30.0f, 0.0f));
    EXPECT_NEAR(down.y, -0.5f, 1e-6f);
    // look_rotation gives back the direction it looks along.
    for (Vec3 v : { Vec3 { 0.3f, -0.2f, 0.9f }, Vec3 { -1.0f, 0.0f, 0.0f }, Vec3 { 0.0f, 0.0f, -1.0f } }) {
        auto const q = cam::look_rotation(v, { 0.0f, -1.0f, 0.0f });
        // The first vector is about 0.97 long, so the input is normalised before it is compared
        // with the unit forward vector.
        auto const n = cam::normalized(v);
        auto const g = cam::forward(q);
        EXPECT_NEAR(g.x, n.x, 1e-5f);
        EXPECT_NEAR(g.y, n.y, 1e-5f);
        EXPECT_NEAR(g.z, n.z, 1e-5f);
        EXPECT_NEAR(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w, 1.0, 1e-5);
    }
    // slerp's ends and its middle.
    auto const a = cam::camera_rotation(0.0f, 0.0f), b = cam::camera_rotation(0.0f, 60.0f);
    auto const mid = cam::forward(cam::slerp(a, b, 0.5f));
    auto const want = cam::forward(cam::camera_rotation(0.0f, 30.0f));
    EXPECT_NEAR(mid.x, want.x, 1e-5f);
    EXPECT_NEAR(mid.z, want.z, 1e-5f);
    EXPECT_EQ(cam::slerp(a, b, 0.0f).w, a.w);
    // Rotating back undoes the frame.
    auto const q = cam::look_rotation({ 1.0f, 0.0f, 1.0f }, { 0.0f, -1.0f, 0.0f });
    // rotate_back expresses a direction in q's own frame, where q's forward is +z whichever way q
    // looks.
    auto const back = cam::rotate_back(q, cam::forward(q));
    EXPECT_NEAR(back.z, 1.0f, 1e-5f);
}

} // namespace

namespace {

// With free look on, a look-at turn advances twice a frame: once by the free
// look's camera step, once by the wait's.
TEST(Q5Camera, LookAtDuringFreeLookAdvancesTwiceAFrame)
{
    auto stage = bare();
    stage.call(engine::calls::CameraLookAt { 0.0f, 90.0f, true });
    stage.update_start(0.125, true);
    EXPECT_FLOAT_EQ(stage.camera_state().turn.moving_time, 0.25f);
    EXPECT_DOUBLE_EQ(stage.clock(), 0.125);
    // Two advances of 0.25 s take the turn from 0.25 to 0.75 s, its full time, within this frame.
    // The done signal is cleared by the first read, so the second read gets false.
    stage.update_start(0.25, true);
    EXPECT_TRUE(stage.take_waited_done());
    EXPECT_FALSE(stage.take_waited_done());
    EXPECT_NEAR(stage.camera_state().yaw, 90.0f, 1e-3f);
}

} // namespace

} // namespace quelvara5_camera_test
