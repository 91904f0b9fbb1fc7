// The frame camera, dragging the view within its rooms, the pointer history
// and the coasting after release.
#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace scene_camera_test {

namespace {

namespace camera = quelvara4_engine::camera;
namespace view = quelvara4_engine::view;

// 60 degrees in radians, used as the vertical angle; the horizontal one follows from the shape of
// the frame.
constexpr float kFov = float(std::numbers::pi / 3);

TEST(Q4Camera, StraightAheadIsTheIdentity)
{
    // The quaternion keeps its scalar part last. Exact comparison works because both angles are
    // zero.
    EXPECT_EQ(camera::view_quat(0, 0), (camera::Quat { 0, 0, 0, 1 }));
}

TEST(Q4Camera, YawNinetyTurnsForwardToTheLeft)
{
    camera::Camera c;
    c.orientation = camera::view_quat(90, 0);
    // Forward is -z in camera space. A positive yaw turns it towards -x, which is counterclockwise
    // seen from above.
    auto forward = c.to_world({ 0, 0, -1 });
    EXPECT_NEAR(forward[0], -1, 1e-7);
    EXPECT_NEAR(forward[1], 0, 1e-7);
    EXPECT_NEAR(forward[2], 0, 1e-7);
}

TEST(Q4Camera, PitchLooksUp)
{
    camera::Camera c;
    c.orientation = camera::view_quat(0, 30);
    auto forward = c.to_world({ 0, 0, -1 });
    // Looking up by 30 degrees gives a height of sin 30 = 0.5 and leaves cos 30, about 0.866,
    // along -z.
    EXPECT_NEAR(forward[1], 0.5, 1e-7);
    EXPECT_NEAR(forward[2], -std::sqrt(3.0) / 2, 1e-7);
}

TEST(Q4Camera, FrameCameraProjection)
{
    auto c = camera::Camera::frame(0, 0, 640, 480, kFov);
    // The two depth terms, about -1.000488 and -1.000244, are compared as bits, so even a change
    // in the last place shows. They sit at 10 and 11 and the -1 at 14, which means the matrix is
    // stored row by row.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.projection[10]), 0xBF801001u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.projection[11]), 0xBF800801u);
    EXPECT_EQ(c.projection[14], -1.0f);
    EXPECT_NEAR(c.projection[5], 1 / std::tan(std::numbers::pi / 6), 1e-6);
    // The height term is 1 / tan 30, about 1.732; the width term is that times 480 / 640, about
    // 1.299, so pixels stay square.
    EXPECT_NEAR(c.projection[0], c.projection[5] * 480.0 / 640.0, 1e-6);
    EXPECT_EQ(c.projection[1], 0.0f);
    EXPECT_EQ(c.projection[15], 0.0f);
    EXPECT_EQ(c.orientation, (camera::Quat { 0, 0, 0, 1 }));
    EXPECT_EQ(c.field_of_view, kFov);
}

TEST(Q4Camera, RayThroughTheCentreLooksAhead)
{
    auto c = camera::Camera::frame(0, 0, 640, 480, kFov);
    auto r = c.ray(320, 240);
    EXPECT_NEAR(r[0], 0, 1e-6);
    EXPECT_NEAR(r[1], 0, 1e-6);
    EXPECT_NEAR(r[2], -1, 1e-6);
}

TEST(Q4Camera, RayCornerMeetsTheFieldOfView)
{
    // The top edge's middle lies half the vertical field of view up; the
    // depth term of the projection widens the rays by 1.0002443.
    auto c = camera::Camera::frame(0, 0, 640, 480, kFov);
    // y counts upwards from the bottom edge, so 480 is the top. Dividing by the depth makes the
    // check independent of the ray's length: 0.57735 times 1.0002443 is about 0.57749.
    auto r = c.ray(320, 480);
    EXPECT_NEAR(double(r[1]) / -double(r[2]), std::tan(std::numbers::pi / 6) * 1.0002443, 1e-6);
}

// A viewing direction in degrees and the pixel to send a ray through.
struct Look {
    float yaw;
    float pitch;
    std::int32_t x;
    std::int32_t y;
};

class Q4CameraRoundTrip : public ::testing::TestWithParam<Look> { };

TEST_P(Q4CameraRoundTrip, ProjectingARayPointGivesItsPixel)
{
    auto const& p = GetParam();
    // An even width: projections halve the width as an integer, rays do not.
    auto c = camera::Camera::frame(p.yaw, p.pitch, 1366, 768, kFov);
    auto r = c.ray(p.x, p.y);
    // The ray is stretched by 300 to get a point well inside the depth range; its pixel does not
    // depend on the distance.
    auto s = c.project({ r[0] * 300, r[1] * 300, r[2] * 300 });
    EXPECT_NEAR(s[0], p.x, 0.01);
    EXPECT_NEAR(s[1], p.y, 0.01);
    EXPECT_LT(s[2], 1.0f);
    EXPECT_GT(s[2], -1.0f);
    // The point opposite the ray lies behind the camera. Its depth above 1 is what tells it apart
    // from a visible one.
    auto behind = c.project({ -r[0] * 300, -r[1] * 300, -r[2] * 300 });
    EXPECT_GT(behind[2], 1.0f);
}

// The first look goes through the exact centre of 1366 by 768; the others combine turned views
// with pixels near the edges and in the corner.
INSTANTIATE_TEST_SUITE_P(Looks, Q4CameraRoundTrip,
    ::testing::Values(Look { 0, 0, 683, 384 }, Look { 37.5f, -20, 10, 700 }, Look { -170, 44, 1300, 5 }, Look { 359, -55, 0, 0 }));

// Dragging: half a degree a pixel, within the rooms.
struct DragCase {
    // Becomes the name of the test, so it may hold only characters that are valid in one.
    char const* name;
    view::View before;
    bool invert;
    float dx;
    float dy;
    view::View after;
};

// Stands for a yaw without limits. The room stays at this value after a turn, because a few
// degrees are far too small to change a float of this size.
constexpr float kMax = std::numeric_limits<float>::max();

class Q4CameraDrag : public ::testing::TestWithParam<DragCase> { };

TEST_P(Q4CameraDrag, TurnsWithinTheRooms)
{
    auto const& p = GetParam();
    auto v = p.before;
    v.drag(p.invert, p.dx, p.dy);
    // The results are compared exactly, which works because half a degree a pixel gives values a
    // float can hold.
    EXPECT_EQ(v.yaw, p.after.yaw);
    EXPECT_EQ(v.pitch, p.after.pitch);
    EXPECT_EQ(v.yaw_room_up, p.after.yaw_room_up);
    EXPECT_EQ(v.yaw_room_down, p.after.yaw_room_down);
    EXPECT_EQ(v.pitch_room_up, p.after.pitch_room_up);
    EXPECT_EQ(v.pitch_room_down, p.after.pitch_room_down);
}

// A view lists yaw, pitch, then the yaw rooms up and down and the pitch rooms up and down. What
// one room loses the other gains: in YawRoomUp 10 pixels ask for 5 degrees, only 2 are left, and
// the rooms go from 2 and 7 to 0 and 9. In PitchClampedAt45 the pitch stops at 45 but the rooms
// move by the full 60, to 40 and 115. 359.99999f rounds to 360 as a float and so wraps to 0.
INSTANTIATE_TEST_SUITE_P(Drags, Q4CameraDrag,
    ::testing::Values(
        DragCase { "RightLowersYaw", { 0, 0, kMax, kMax, 45, 55 }, false, 10, 0, { -5, 0, kMax, kMax, 45, 55 } },
        DragCase { "InvertedRaisesYaw", { 0, 0, kMax, kMax, 45, 55 }, true, 10, 0, { 5, 0, kMax, kMax, 45, 55 } },
        DragCase { "YawRoomUp", { 10, 0, 2, 7, 45, 55 }, false, -10, 0, { 12, 0, 0, 9, 45, 55 } },
        DragCase { "YawRoomDown", { 10, 0, 7, 1, 45, 55 }, false, 10, 0, { 9, 0, 8, 0, 45, 55 } },
        DragCase { "UpRaisesPitch", { 0, 0, kMax, kMax, 45, 55 }, false, 0, 20, { 0, 10, kMax, kMax, 35, 65 } },
        DragCase { "PitchRoomUp", { 0, 40, kMax, kMax, 5, 95 }, false, 0, 40, { 0, 45, kMax, kMax, 0, 100 } },
        DragCase { "PitchClampedAt45", { 0, 0, kMax, kMax, 100, 55 }, false, 0, 120, { 0, 45, kMax, kMax, 40, 115 } },
        DragCase { "PitchClampedAtMinus55", { 0, 0, kMax, kMax, 45, 100 }, false, 0, -140, { 0, -55, kMax, kMax, 115, 30 } },
        DragCase { "WrapsPastAFullTurn", { 359.5f, 0, kMax, kMax, 45, 55 }, false, -2, 0, { 0.5f, 0, kMax, kMax, 45, 55 } },
        DragCase { "KeepsTheSign", { -370, 0, kMax, kMax, 45, 55 }, false, 0, 0, { -10, 0, kMax, kMax, 45, 55 } },
        DragCase { "AlmostFullTurnIsNone", { 359.99999f, 0, kMax, kMax, 45, 55 }, false, 0, 0, { 0, 0, kMax, kMax, 45, 55 } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Q4Camera, OddWidthProjectsOnTheHalvedWidth)
{
    auto c = camera::Camera::frame(0, 0, 1365, 768, kFov);
    auto s = c.project({ 0, 0, -100 });
    // 1365 / 2 is 682 as an integer, not 682.5.
    EXPECT_EQ(s[0], 682.0f);
    EXPECT_EQ(s[1], 384.0f);
}

TEST(Q4CameraDrag, DefaultRoomsAreTheWarpEntry)
{
    view::View v;
    EXPECT_EQ(v.yaw_room_up, kMax);
    EXPECT_EQ(v.yaw_room_down, kMax);
    EXPECT_EQ(v.pitch_room_up, 45);
    EXPECT_EQ(v.pitch_room_down, 55);
}

// A drag at 1,000 pixels a second to the right: 10 pixels every 10 ms.
view::MoveHistory steady_drag(std::uint64_t start, int moves)
{
    view::MoveHistory h;
    // Records one position more than there are moves, because the first only starts the clock.
    // With 10 moves the last one falls 100 ms after the start, at x = 100.
    for (int i = 0; i <= moves; ++i)
        h.moved(10 * i, 0, start + 10000u * std::uint64_t(i));
    return h;
}

TEST(Q4CameraHistory, SpeedOfASteadyDrag)
{
    auto h = steady_drag(1000000, 10);
    // Asked at the very moment of the last move, so no idle time lowers the result.
    auto s = h.speed(1000000 + 100000);
    EXPECT_EQ(s[0], 1000);
    EXPECT_EQ(s[1], 0);
}

TEST(Q4CameraHistory, PauseStopsTheSpeed)
{
    auto h = steady_drag(1000000, 10);
    // 60 ms of rest drop the speed to zero at once, while the 30 ms in the next test only lower
    // it.
    EXPECT_EQ(h.speed(1000000 + 100000 + 60000), (std::array<std::int32_t, 2> { 0, 0 }));
}

TEST(Q4CameraHistory, UnchangedPositionRecordsNothing)
{
    view::MoveHistory h;
    h.moved(0, 0, 0);
    h.moved(5, 5, 10000);
    h.moved(5, 5, 40000); // keeps the time of the last real move
    auto s = h.speed(40000);
    // Idle 30 ms, then the 10 ms move of 5 pixels: 5 / 0.04.
    EXPECT_EQ(s[0], 125);
    EXPECT_EQ(s[1], 125);
}

TEST(Q4CameraHistory, FirstPositionOnlyStartsTheClock)
{
    view::MoveHistory h;
    // The jump from the origin to (100, 100) is not counted as a move.
    h.moved(100, 100, 5000);
    EXPECT_EQ(h.speed(5000), (std::array<std::int32_t, 2> { 0, 0 }));
}

TEST(Q4CameraInertia, CoastingFallsFrom500To0)
{
    view::Inertia inertia;
    inertia.hold();
    std::uint64_t t0 = 2000000;
    // Ten moves of 10 ms end exactly at t0, the moment of release.
    auto h = steady_drag(t0 - 100000, 10);
    auto s = h.speed(t0);
    // Takes pixels a second and keeps degrees a second: 1000 at half a degree a pixel is 500.
    inertia.release(s[0], s[1], false, t0);
    EXPECT_EQ(inertia.speed()[0], 500.0f);
    EXPECT_TRUE(inertia.curves_active());
    // The curves take milliseconds, while release() and coast() take microseconds. The return
    // value is the time since the release.
    double elapsed = inertia.update_curves(double(t0 + 66667) / 1000.0);
    EXPECT_NEAR(elapsed, 66.667, 1e-9);
    // 65 percent of the speed is left after a third of 200 ms, 15 percent at 200 ms, and exactly
    // zero by 400 ms, when the curves end.
    EXPECT_NEAR(inertia.speed()[0], 325.0, 0.01);
    inertia.update_curves(double(t0 + 200000) / 1000.0);
    EXPECT_NEAR(inertia.speed()[0], 500.0 * 0.15, 0.01);
    inertia.update_curves(double(t0 + 400000) / 1000.0);
    EXPECT_EQ(inertia.speed()[0], 0.0f);
    EXPECT_FALSE(inertia.curves_active());
}

TEST(Q4CameraInertia, ReleaseSpeedIsLimited)
{
    view::Inertia inertia;
    inertia.hold();
    // Half of 50000 would be 25000 degrees a second; each axis is cut to 10000 separately and
    // keeps its sign.
    inertia.release(50000, -50000, false, 1000);
    EXPECT_EQ(inertia.speed()[0], 10000.0f);
    EXPECT_EQ(inertia.speed()[1], -10000.0f);
}

TEST(Q4CameraInertia, ReleaseWithoutHoldDoesNothing)
{
    view::Inertia inertia;
    // Only a view that was held can be let go, so this call leaves the speed at zero and starts no
    // curve.
    inertia.release(1000, 0, false, 1000);
    EXPECT_EQ(inertia.speed()[0], 0.0f);
    EXPECT_FALSE(inertia.curves_active());
}

TEST(Q4CameraInertia, CoastTurnsTheViewAndInvertFlips)
{
    for (bool invert : { false, true }) {
        view::Inertia inertia;
        inertia.hold();
        inertia.release(1000, 0, invert, 1000000);
        view::View v;
        inertia.coast(v, 1000000 + 10000); // 10 ms at 500 degrees a second
        // The signs match those of a drag to the right: yaw falls, or rises when inverted.
        EXPECT_FLOAT_EQ(v.yaw, invert ? 5.0f : -5.0f);
    }
}

TEST(Q4CameraInertia, HoldStopsCoasting)
{
    view::Inertia inertia;
    inertia.hold();
    inertia.release(1000, 0, false, 1000000);
    // Taking hold again cancels the speed of the earlier release, so 100 ms later the view has not
    // moved.
    inertia.hold();
    view::View v;
    inertia.coast(v, 1100000);
    EXPECT_EQ(v.yaw, 0.0f);
    // The same moment as the coast() call above, given in milliseconds.
    inertia.update_curves(1100.0);
    EXPECT_EQ(inertia.speed()[0], 0.0f);
    EXPECT_FALSE(inertia.curves_active());
}

} // namespace

} // namespace scene_camera_test
