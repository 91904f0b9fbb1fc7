// Quaternion and track arithmetic of the heads: conversions, products,
// slerp's two cases and the sign flip, and key-track evaluation.
#include "quelvara2_engine/head/track.h"

#include <gtest/gtest.h>

#include <cmath>

namespace head_track_test {

namespace {

using namespace quelvara2_engine::head;

TEST(HeadMath, IdentitiesAndHalfTurn)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        EXPECT_EQ(qmat(fpu, { 0, 0, 0, 1 }), (Matrix { 1, 0, 0, 0, 1, 0, 0, 0, 1 }));
        EXPECT_EQ(matq(fpu, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }), (Quat { 0, 0, 0, 1 }));
        EXPECT_EQ(matq(fpu, { -1, 0, 0, 0, 1, 0, 0, 0, -1 }), (Quat { 0, 1, 0, 0 }));
        Quat const a = q64(0.1f, 0.2f, 0.3f, 0.927362f);
        EXPECT_EQ(qmul(fpu, a, { 0, 0, 0, 1 }), (Quat { double(0.1f), double(0.2f), double(0.3f), double(0.927362f) }));
        // a*·a is the identity up to rounding.
        auto one = qcmul(fpu, a, a);
        EXPECT_NEAR(one[3], 1.0, 1e-6);
        EXPECT_NEAR(one[0], 0.0, 1e-7);
        // matq inverts qmat for a unit quaternion.
        auto back = matq(fpu, qmat(fpu, a));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(back[i], a[i], 1e-5);
    }
}

TEST(HeadMath, Slerp)
{
    Quat const q0 { 0, 0, 0, 1 };
    Quat const q1 { 0, std::sin(0.5), 0, std::cos(0.5) };
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        auto mid = slerp(fpu, q0, q1, 0.5);
        EXPECT_NEAR(mid[1], std::sin(0.25), 1e-6);
        EXPECT_NEAR(mid[3], std::cos(0.25), 1e-6);
        // A negative dot product interpolates toward −q1.
        Quat const neg { -q1[0], -q1[1], -q1[2], -q1[3] };
        auto flipped = slerp(fpu, q0, neg, 0.5);
        EXPECT_NEAR(flipped[1], std::sin(0.25), 1e-6);
        // Equal quaternions take the linear blend.
        auto same = slerp(fpu, q1, q1, 0.3);
        EXPECT_NEAR(same[1], float(q1[1]), 1e-7);
        // The ends of the arc are near, not equal, to the keys.
        EXPECT_NEAR(slerp(fpu, q0, q1, 1.0)[1], q1[1], 1e-6);
    }
}

TEST(HeadMath, TrackEvaluation)
{
    KeySet keys;
    keys.rotations = { { 0, 0, 0, 0, 1 }, { 10, 0, float(std::sin(0.5)), 0, float(std::cos(0.5)) } };
    keys.positions = { { 0, 1, 2, 3 }, { 10, 11, 22, 33 } };
    keys.scales = { { 0, -1 }, { 10, 1 }, { 20, 0 } };
    auto track = Track::of(keys);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->scales[2].second, 1.0); // a stored 0 is held as 1
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        auto at0 = eval_track(fpu, *track, 0);
        EXPECT_EQ(at0.position, (Vec { 1, 2, 3 }));
        EXPECT_EQ(eval_track(fpu, *track, 10).position, (Vec { 11, 22, 33 }));
        EXPECT_EQ(eval_track(fpu, *track, 11).position, (Vec { 11, 22, 33 }));
        EXPECT_EQ(eval_track(fpu, *track, -5).rotation, (Quat { 0, 0, 0, 1 }));
        auto mid = eval_track(fpu, *track, 5);
        ASSERT_TRUE(mid.position);
        for (std::size_t n = 0; n < 3; ++n)
            EXPECT_NEAR((*mid.position)[n], 6.0 * double(n + 1), 1e-5);
        if (fpu == 0) {
            EXPECT_EQ(mid.position, (Vec { 6, 12, 18 }));
        }
        // −1 to 1 at the midpoint is 0, which becomes 1.
        EXPECT_EQ(mid.scale, 1.0);
        EXPECT_NEAR(eval_track(fpu, *track, 2.5).scale.value(), -0.5, 1e-7);
        EXPECT_EQ(eval_track(fpu, *track, std::nan("")).position, (Vec { 1, 2, 3 }));
    }
    // A single key holds for every time; empty lists give absent results.
    KeySet one;
    one.positions = { { 5, 1, 1, 1 } };
    auto single = Track::of(one);
    ASSERT_TRUE(single);
    auto v = eval_track(0, *single, 100);
    EXPECT_EQ(v.position, (Vec { 1, 1, 1 }));
    EXPECT_FALSE(v.rotation);
    EXPECT_FALSE(v.scale);
    // The second key set serves only when the first is empty.
    KeySet second;
    second.scales = { { 0, 2 } };
    EXPECT_TRUE(Track::of(one, second)->scales.empty());
    EXPECT_EQ(Track::of({}, second)->scales.size(), 1u);
    EXPECT_FALSE(Track::of({}, {}));
    // Times above 2^24 lose their low bits on the way through f32.
    KeySet late;
    late.scales = { { 16777217, 3 } };
    EXPECT_EQ(Track::of(late)->scales[0].first, 16777216.0);
}

} // namespace

} // namespace head_track_test
