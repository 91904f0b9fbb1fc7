// The view camera: construction and field of view, rays and angles,
// rotations and entering a view, levelling, and the texel lookups.
#include "quelvara2_engine/camera/camera.h"

#include "quelvara2_engine/camera/precision.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace camera_camera_test {

namespace {

using namespace quelvara2_engine::camera;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

constexpr float kPi = 3.14159265f;

TEST(Camera, ConstructionAndFieldOfView)
{
    Camera c(0, 640, 480);
    EXPECT_EQ(c.cx, 320.0f);
    EXPECT_EQ(c.cy, 240.0f);
    EXPECT_EQ(bits(c.fov), 0x3FA9C91Fu);
    EXPECT_EQ(bits(c.fx), 0x43CCCA69u);
    EXPECT_EQ(c.fy, c.fx);
    EXPECT_EQ(bits(c.inv_fx), 0x3B2001DEu);
    EXPECT_EQ(c.orientation, Quat {});
    EXPECT_EQ(Camera(0, 641, 480).cx, 320.0f);

    Camera flat(0, 640, 480);
    flat.set_fov(640, 0, kDefaultFov);
    EXPECT_EQ(flat.fx, c.fx);
    EXPECT_EQ(flat.inv_fx, c.inv_fx);
    EXPECT_TRUE(std::isnan(flat.fy));
    EXPECT_TRUE(std::isnan(flat.inv_fy));
}

TEST(Camera, RayAnglesAndTexelAtTheCentre)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        SCOPED_TRACE(int(fpu));
        Camera c(fpu, 640, 480);
        EXPECT_EQ(c.ray(c.cx, c.cy), (Vec3 { 0, 0, 10000 }));
        EXPECT_EQ(c.angles(), std::make_pair(Fpu(fpu).narrow(M_PI / 2), 0.0f));
        EXPECT_EQ(c.texel(c.cx, c.cy), (Texel { 0, 256, 256 }));
        EXPECT_EQ(c.texel_q3(c.cx, c.cy), (Texel { 0, 256, 256 }));
        // Right and down in the view are +x and +y of face 0.
        auto right = c.texel(c.cx + 100, c.cy + 50);
        ASSERT_TRUE(right);
        EXPECT_EQ(right->face, 0);
        EXPECT_GT(right->column, 256u);
        EXPECT_GT(right->row, 256u);
    }
}

TEST(Camera, TexelsOfEveryFaceAndTheFaceSizedLookup)
{
    Camera c(0, 640, 480);
    struct Case {
        float yaw, pitch;
        std::uint8_t face;
    } const cases[] = {
        { kPi / 2, 0, 0 }, { -kPi / 2, 0, 1 }, { kPi / 2, -1.4f, 2 }, { kPi / 2, 1.4f, 3 }, { kPi, 0, 4 }, { 0, 0, 5 },
    };
    for (auto const& k : cases) {
        c.enter(k.yaw, k.pitch);
        auto t = c.texel(c.cx, c.cy);
        ASSERT_TRUE(t) << int(k.face);
        EXPECT_EQ(t->face, k.face);
        auto q3 = c.texel_q3(c.cx, c.cy);
        ASSERT_TRUE(q3);
        EXPECT_EQ(q3->face, k.face);
        EXPECT_NEAR(double(q3->column), double(t->column), 1.0);
        // In mode 0 a 512-texel face gives game 3's own lookup.
        EXPECT_EQ(c.texel_face(512, c.cx, c.cy), q3);
        for (float dx : { -300.0f, 250.0f }) {
            EXPECT_EQ(c.texel_face(512, c.cx + dx, c.cy - 200), c.texel_q3(c.cx + dx, c.cy - 200));
            auto small = c.texel_face(64, c.cx + dx, c.cy - 200);
            ASSERT_TRUE(small);
            EXPECT_LT(small->column, 64u);
        }
    }
}

TEST(Camera, EnterYawPitchAndLevel)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        SCOPED_TRACE(int(fpu));
        Camera c(fpu, 640, 480);
        c.yaw(0.3f);
        c.pitch(0.2f);
        for (auto [yaw, pitch] : { std::pair { 0.5f, 0.25f }, std::pair { -2.5f, -1.2f }, std::pair { kPi, 0.0f }, std::pair { 1.0f, 1.5f } }) {
            c.enter(yaw, pitch);
            auto [y, p] = c.angles();
            EXPECT_NEAR(std::remainder(y - yaw, 2 * M_PI), 0.0, 1e-4);
            EXPECT_NEAR(p, pitch, 1e-4);
        }
        // A positive yaw lowers the reported yaw; yaw then -yaw restores it
        // (rounding toward zero shrinks the quaternion a little each time).
        double const near = fpu == kFpuTowardZero ? 1e-4 : 1e-5;
        c.enter(1.0f, 0.0f);
        c.yaw(0.25f);
        EXPECT_NEAR(c.angles().first, 0.75f, near);
        c.yaw(-0.25f);
        EXPECT_NEAR(c.angles().first, 1.0f, near);
        c.pitch(0.1f);
        EXPECT_NEAR(c.angles().second, -0.1f, near);

        c.set_yaw(0.0f);
        EXPECT_NEAR(c.angles().first, M_PI / 2, 1e-6);

        c.enter(0.7f, 0.6f);
        c.horizontalize();
        EXPECT_NEAR(c.angles().first, 0.7f, 1e-5);
        EXPECT_NEAR(c.angles().second, 0.0f, 1e-6);
        // Nearly straight down: the heading is tiny but kept. (Exactly
        // straight down, rounding toward zero leaves no horizontal part at
        // all, and levelling a zero heading gives no orientation.)
        Camera down(fpu, 640, 480);
        down.enter(0.7f, fpu == kFpuTowardZero ? 1.55f : kPi / 2);
        down.horizontalize();
        for (float v : { down.orientation.x, down.orientation.y, down.orientation.z, down.orientation.w })
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(down.angles().second, 0.0f, 1e-5);

        // Taking another orientation's elevation keeps the heading.
        Camera other(fpu, 640, 480);
        other.enter(-2.0f, 0.4f);
        c.enter(1.2f, -0.3f);
        c.orient_to(other.orientation);
        EXPECT_NEAR(c.angles().first, 1.2f, 1e-4);
        EXPECT_NEAR(c.angles().second, 0.4f, 1e-4);

        // Pitching from here equals pitching, but for negative zeros.
        Camera a(fpu, 640, 480), b(fpu, 640, 480);
        a.enter(0.4f, 0.1f);
        b.enter(0.4f, 0.1f);
        a.pitch(0.2f);
        b.pitch_from_here(0.2f);
        EXPECT_EQ(a.orientation.x, b.orientation.x);
        EXPECT_EQ(a.orientation.w, b.orientation.w);
    }
}

TEST(Camera, OrientToAStraightUpTargetGivesAVerticalView)
{
    Camera c(0, 640, 480);
    Camera up(0, 640, 480);
    up.enter(0.0f, -kPi / 2);
    c.enter(0.3f, 0.0f);
    c.orient_to(up.orientation);
    EXPECT_NEAR(c.angles().second, -kPi / 2, 1e-3);
}

TEST(Camera, RayScaleDiffersByMode)
{
    // The ray through the view's right edge carries 1/0.0001 as each mode
    // computes it.
    Camera c0(0, 640, 480), c1(1, 640, 480), c2(2, 640, 480);
    auto r0 = c0.ray(639, 240), r1 = c1.ray(639, 240), r2 = c2.ray(639, 240);
    EXPECT_NEAR(r0.x, r1.x, 0.01);
    EXPECT_NEAR(r0.x, r2.x, 0.01);
    EXPECT_TRUE(r0.x != r1.x || r0.x != r2.x || c0.fx != c2.fx);
}

} // namespace

} // namespace camera_camera_test
