// The head camera's fields in the three precision modes and the projection
// of camera-space vertices, against the worked values and a double reference.
#include "quelvara2_engine/head/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace head_camera_test {

namespace {

using namespace quelvara2_engine::head;
namespace db = quelvara2_data::db;

// The first four points are the rotation, and the last two together with the extra value are the
// position, which gives (1, 2, 3) and the identity rotation.
db::Camera scene_camera(float fov, float near = 1, float far = 100)
{
    db::Camera c;
    c.points = { 0, 0, 0, 1, 1, 2 };
    c.extra = 3;
    c.fov = fov;
    c.near = near;
    c.far = far;
    return c;
}

// At 90 degrees the tangent of the half angle is 1, so the focal length is half the width, 320.
// The right edge is 320 / 320 = 1 and the bottom 240 / 320 = 0.75, while left and top reach one
// pixel further: 321 / 320 and 241 / 320, rounded to f32.
TEST(HeadCamera, QuarterTurnFieldOfView)
{
    auto const c = Camera::create(0, scene_camera(1.5707963705062866f));
    EXPECT_EQ(c.fx, 320.0);
    EXPECT_EQ(c.fy, 320.0);
    EXPECT_EQ(c.left, -1.0031249523162842);
    EXPECT_EQ(c.top, -0.753125011920929);
    EXPECT_EQ(c.right, 1.0);
    EXPECT_EQ(c.bottom, 0.75);
    EXPECT_EQ(c.cx, 320.0);
    EXPECT_EQ(c.cy, 240.0);
    EXPECT_EQ(c.position, (Vec { 1, 2, 3 }));
    EXPECT_EQ(c.rotation, (Quat { 0, 0, 0, 1 }));
}

TEST(HeadCamera, SizedMatchesGameTwoAt640x480)
{
    // The comparison is exact, so both ways of building the camera have to round alike in each
    // mode.
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        for (float fov : { 0.6f, 1.5707963705062866f, 2.1f }) {
            auto const a = Camera::create(fpu, scene_camera(fov));
            auto const b = Camera::sized(fpu, scene_camera(fov), 640, 480);
            EXPECT_EQ(a.fx, b.fx);
            EXPECT_EQ(a.fy, b.fy);
            EXPECT_EQ(a.left, b.left) << int(fpu) << ' ' << fov;
            EXPECT_EQ(a.top, b.top);
            EXPECT_EQ(a.right, b.right);
            EXPECT_EQ(a.bottom, b.bottom);
            EXPECT_EQ(a.z_scale, b.z_scale);
        }
    }
    auto const big = Camera::sized(0, scene_camera(1.5707963705062866f), 800, 600);
    // One f32 step below 400: the field of view is itself a rounded value, and at this size the
    // rounding shows.
    EXPECT_EQ(big.fx, 399.9999694824219);
    EXPECT_EQ(big.fy, 399.9999694824219);
    EXPECT_EQ(big.cx, 400.0);
    EXPECT_EQ(big.cy, 300.0);
}

TEST(HeadCamera, DepthConstantsAndDegenerateViews)
{
    for (std::uint8_t fpu = 0; fpu <= 1; ++fpu) {
        // With near 1 and far 11, far / (far - near) is 11 / 10, and multiplied by near it is the
        // same, so scale and offset are equal. The nearest f32 lies slightly above 1.1.
        auto const c = Camera::create(fpu, scene_camera(1.0f, 1, 11));
        EXPECT_EQ(c.z_scale, 1.100000023841858);
        EXPECT_EQ(c.z_offset, 1.100000023841858);
    }
    // Toward zero: 11/10 falls below 1.1 and its f32 below that.
    auto const tz_depth = Camera::create(2, scene_camera(1.0f, 1, 11));
    EXPECT_EQ(tz_depth.z_scale, double(std::nextafter(1.1f, 0.0f)));
    // A size of zero is no error: the camera is still returned, with NaN or 0 in its focal
    // lengths.
    EXPECT_TRUE(std::isnan(Camera::sized(0, scene_camera(1.0f), 640, 0).fy));
    auto const zero_w = Camera::sized(0, scene_camera(1.0f), 0, 480);
    EXPECT_EQ(zero_w.fx, 0.0);
    EXPECT_TRUE(std::isnan(zero_w.fy));
    // Mode 2 rounds the edges toward zero: never beyond the nearest value.
    auto const near = Camera::create(0, scene_camera(1.0f));
    auto const tz = Camera::create(2, scene_camera(1.0f));
    // Equality is allowed, since both modes agree where no rounding is needed.
    EXPECT_LE(std::fabs(tz.left), std::fabs(near.left));
    EXPECT_LE(std::fabs(tz.right), std::fabs(near.right));
}

TEST(HeadCamera, ProjectionFollowsTheCodes)
{
    auto const c = Camera::create(0, scene_camera(1.5707963705062866f, 1, 11));
    // All six points are the same, so differences in the result come from the codes alone.
    std::vector<Vec> const points(6, Vec { 1, 2, 4 });
    // A vertex is projected when bit 0x80 is set and bit 0x10 clear, and bit 0x01 makes no
    // difference. The others keep their place as zeros, so indices still match the vertices.
    std::vector<std::uint8_t> const codes { 0x00, 0x01, 0x90, 0x80, 0x81, 0x10 };
    auto const p = project(0, c, points, codes);
    ASSERT_EQ(p.size(), 6u);
    for (std::size_t i : { 0u, 1u, 2u, 5u })
        EXPECT_EQ(p[i], (Projected { 0, 0, 0, 0 })) << i;
    for (std::size_t i : { 3u, 4u }) {
        // 320 + 320 / 4 = 400, and for y 240 + 640 / 4 = 400 too.
        EXPECT_EQ(p[i][0], 320.0 + 320.0 * 1 / 4);
        EXPECT_EQ(p[i][1], 240.0 + 320.0 * 2 / 4);
        EXPECT_EQ(p[i][3], 0.25);
    }
}

TEST(HeadCamera, ProjectionAgainstDoubleReference)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        auto const c = Camera::create(fpu, scene_camera(1.2f, 1, 11));
        std::vector<Vec> points;
        // The points are rounded to f32 first, as inputs the head itself could hold. Depth starts
        // at 1, so the reference does not divide by zero.
        for (int i = 0; i < 50; ++i)
            points.push_back({ double(float(i * 0.37 - 9)), double(float(i * -0.21 + 4)), double(float(1 + i * 0.2)) });
        std::vector<std::uint8_t> const codes(points.size(), 0x80);
        auto const p = project(fpu, c, points, codes);
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto const [x, y, z] = points[i];
            // Depth runs from 0 at the near plane, 1.1 - 1.1 / 1, to 1 at the far plane, 1.1 - 1.1
            // / 11.
            double const X = c.cx + c.fx * x / z, Y = c.cy + c.fy * y / z, D = c.z_scale - c.z_offset / z;
            // The f32 results near the view centre: a few units of 2^-16.
            EXPECT_NEAR(p[i][0], X, (std::fabs(X) + c.cx) * 1e-7 * (fpu == 1 ? 4 : 1) + 1e-6);
            // The allowed error grows with the size of the coordinate, and mode 1 gets four times
            // the relative share of the other modes.
            EXPECT_NEAR(p[i][1], Y, (std::fabs(Y) + c.cy) * 1e-7 * (fpu == 1 ? 4 : 1) + 1e-6);
            EXPECT_NEAR(p[i][2], D, 1e-6);
            EXPECT_NEAR(p[i][3], 1 / z, 1e-7);
            // Results are held in doubles but must be exact f32 values.
            EXPECT_EQ(p[i][0], double(float(p[i][0])));
        }
        // A point on the axis lands on the centre.
        auto const axis = project(fpu, c, std::vector<Vec> { { 0, 0, 7 } }, std::vector<std::uint8_t> { 0x80 });
        EXPECT_EQ(axis[0][0], 320.0);
        EXPECT_EQ(axis[0][1], 240.0);
    }
}

} // namespace

} // namespace head_camera_test
