// The precision modes: round-toward-zero steps and narrowing checked bit for
// bit against the processor's own round-toward-zero mode, over seeded
// arguments of every exponent, and the pinned values of the rotation helpers.
#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

namespace camera_precision_test {

namespace {

using namespace quelvara2_engine::camera;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The processor computes the oracle: each operation runs out of line on
// volatile operands between two changes of the rounding mode, so the
// compiler can neither fold it nor move it across the change.
enum class Op { Add, Sub, Mul, Div, Sqrt, Narrow };

[[gnu::noinline]] double hardware(Op op, double a, double b)
{
    volatile double va = a;
    volatile double vb = b;
    volatile double r = 0.0;
    std::fesetround(FE_TOWARDZERO);
    switch (op) {
    case Op::Add: r = va + vb; break;
    case Op::Sub: r = va - vb; break;
    case Op::Mul: r = va * vb; break;
    case Op::Div: r = va / vb; break;
    case Op::Sqrt: r = std::sqrt(va); break;
    case Op::Narrow: {
        volatile float f = static_cast<float>(va);
        r = f;
        break;
    }
    }
    std::fesetround(FE_TONEAREST);
    return r;
}

double ours(Op op, double a, double b)
{
    Fpu f(kFpuTowardZero);
    switch (op) {
    case Op::Add: return f.add(a, b);
    case Op::Sub: return f.sub(a, b);
    case Op::Mul: return f.mul(a, b);
    case Op::Div: return f.div(a, b);
    case Op::Sqrt: return f.sqrt(std::fabs(a));
    case Op::Narrow: return f.narrow(a);
    }
    return 0.0;
}

double ours_nearest(Op op, double a, double b)
{
    Fpu f(kFpuDouble);
    switch (op) {
    case Op::Add: return f.add(a, b);
    case Op::Sub: return f.sub(a, b);
    case Op::Mul: return f.mul(a, b);
    case Op::Div: return f.div(a, b);
    case Op::Sqrt: return f.sqrt(std::fabs(a));
    case Op::Narrow: return f.narrow(a);
    }
    return 0.0;
}

// Arguments: widened f32 values, full f64 values of moderate exponent, and
// f64 values of any exponent including subnormals.
double argument(std::mt19937_64& rng, int kind)
{
    std::uint64_t r = rng();
    switch (kind) {
    case 0: {
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(r));
        return std::isfinite(f) ? f : 1.5;
    }
    case 1: return std::ldexp(static_cast<double>(r >> 11) * 0x1p-53 + 0.5, static_cast<int>(r % 80) - 40) * ((r >> 7) & 1 ? -1 : 1);
    default: {
        double d = std::bit_cast<double>(r);
        return std::isfinite(d) ? d : 0.75;
    }
    }
}

TEST(Precision, TowardZeroStepsMatchTheProcessor)
{
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    std::mt19937_64 rng(20261214);
    struct Case {
        Op op;
        char const* name;
    } const ops[] = { { Op::Add, "add" }, { Op::Sub, "sub" }, { Op::Mul, "mul" }, { Op::Div, "div" }, { Op::Sqrt, "sqrt" }, { Op::Narrow, "narrow" } };
    for (auto const& c : ops) {
        int failures = 0;
        for (int i = 0; i < 1'000'000 && failures < 5; ++i) {
            int kind = i % 3;
            double a = argument(rng, kind);
            double b = argument(rng, kind);
            double expected = hardware(c.op, c.op == Op::Sqrt ? std::fabs(a) : a, b);
            // A step whose nearest result overflows stays infinite, where the
            // processor would give the largest finite value.
            if (c.op != Op::Narrow && std::isinf(ours_nearest(c.op, a, b)))
                expected = ours_nearest(c.op, a, b);
            double got = ours(c.op, a, b);
            if (bits(got) != bits(expected) && !(std::isnan(got) && std::isnan(expected))) {
                ++failures;
                ADD_FAILURE() << c.name << "(" << std::hexfloat << a << ", " << b << "): " << got << " instead of " << expected;
            }
        }
    }
}

TEST(Precision, ExtremeExponents)
{
    double const max = std::numeric_limits<double>::max();
    double const tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        Op op;
        double a, b;
    } const cases[] = {
        { Op::Mul, 0x1.fffffffffffffp1000, 0x1.0000000000001p20 }, { Op::Mul, 0x1.3p-540, 0x1.7p-540 }, { Op::Mul, 0x1.3p-1000, 0x1.7p-60 },
        { Op::Mul, 0x1.fffffffffffffp1020, 0x1.fffffffffffffp-2 }, { Op::Mul, max, 0.999 }, { Op::Div, max, 0x1.0000000000001p0 },
        { Op::Div, 0x1.5p-1060, 3.0 }, { Op::Div, 1.0, 0x1.5p1020 }, { Op::Div, 0x1.5p1020, 0x1.3p-3 }, { Op::Div, tiny, 3.0 },
        { Op::Add, max, -0x1p970 }, { Op::Add, 0x1p-1070, -0x1p-1074 }, { Op::Sqrt, 0x1.5p-1070, 0 }, { Op::Sqrt, max, 0 },
        { Op::Sqrt, 0x1.0000000000001p1000, 0 }, { Op::Narrow, 3.5e38, 0 }, { Op::Narrow, -1e300, 0 }, { Op::Narrow, 1e-46, 0 },
    };
    for (auto const& c : cases) {
        double expected = hardware(c.op, c.a, c.b);
        EXPECT_EQ(bits(ours(c.op, c.a, c.b)), bits(expected)) << std::hexfloat << c.a << " " << c.b;
    }
    // Mode 2 narrows past the f32 range to the largest f32, keeps NaN.
    Fpu tz(kFpuTowardZero);
    EXPECT_EQ(bits(tz.narrow(1e300)), 0x7F7FFFFFu);
    EXPECT_EQ(bits(tz.narrow(-1e300)), 0xFF7FFFFFu);
    EXPECT_TRUE(std::isnan(tz.narrow(std::nan(""))));
    EXPECT_TRUE(std::isinf(tz.narrow(std::numeric_limits<double>::infinity())));
    // An overflowing step stays infinite.
    EXPECT_TRUE(std::isinf(tz.mul(max, 2.0)));
    EXPECT_TRUE(std::isinf(tz.div(max, 0x1.fffffffffffffp-1)));
}

TEST(Precision, ExactResultsAreUnchangedAndModesDiffer)
{
    Fpu tz(kFpuTowardZero);
    double x = 0.1f;
    EXPECT_EQ(tz.add(x, x), x + x);
    EXPECT_EQ(tz.mul(double(1.1f), double(3.3f)), double(1.1f) * double(3.3f));
    EXPECT_EQ(tz.mul(0.5, x), 0.5 * x);
    // 1/3: nearest rounds up in f32, so the modes differ.
    Fpu near(kFpuDouble), single(kFpuSingle);
    EXPECT_EQ(near.div(1.0, 3.0), 1.0 / 3.0);
    EXPECT_EQ(single.div(1.0, 3.0), double(1.0f / 3.0f));
    EXPECT_EQ(tz.div(1.0, 10.0), std::nextafter(0.1, 0.0)); // 0.1 rounds up to nearest
    EXPECT_EQ(bits(tz.narrow(1.0 / 3.0)), 0x3EAAAAAAu);
    EXPECT_EQ(bits(near.narrow(1.0 / 3.0)), 0x3EAAAAABu);
}

TEST(Rotation, DegreesToRadians)
{
    struct Case {
        std::int32_t degrees;
        std::uint32_t nearest, toward_zero;
    } const cases[] = {
        { 30, 0x3F060A92, 0x3F060A91 }, { -30, 0xBF060A92, 0xBF060A91 }, { 1, 0x3C8EFA35, 0x3C8EFA35 }, { 2, 0x3D0EFA35, 0x3D0EFA35 },
        { 76, 0x3FA9C91F, 0x3FA9C91E },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(bits(deg_to_rad(0, c.degrees)), c.nearest) << c.degrees;
        EXPECT_EQ(bits(deg_to_rad(1, c.degrees)), c.nearest) << c.degrees;
        EXPECT_EQ(bits(deg_to_rad(2, c.degrees)), c.toward_zero) << c.degrees;
    }
}

TEST(Rotation, AnglesQuaternionsAndFrames)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        SCOPED_TRACE(int(fpu));
        EXPECT_EQ(direction_angles(fpu, { 0, 0, 1 }), std::make_pair(Fpu(fpu).narrow(M_PI / 2), 0.0f));
        EXPECT_EQ(direction_angles(fpu, { 1, 0, 0 }), std::make_pair(0.0f, 0.0f));
        EXPECT_EQ(direction_angles(fpu, { 0, 0, 0 }), std::make_pair(0.0f, 0.0f));
        EXPECT_EQ(zone_aim(fpu, {}), std::make_pair(0.0f, 0.0f));
        Vec3 const points[] = { { 1, 0, 0 }, { -1, 0, 2 } };
        EXPECT_EQ(zone_aim(fpu, points), direction_angles(fpu, { 0, 0, 2 }));

        Mat3Wide identity { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
        EXPECT_EQ(matrix_to_quat(fpu, identity), (Quat { 0, 0, 0, 1 }));
        // 180 degrees about y: the diagonal branch with i = 1.
        Mat3Wide half_turn { -1, 0, 0, 0, 1, 0, 0, 0, -1 };
        EXPECT_EQ(matrix_to_quat(fpu, half_turn), (Quat { 0, 1, 0, 0 }));
        // Equal largest diagonal elements and t <= 0: the lowest index wins.
        Mat3Wide ties { 0, 0, 0, 0, 0, 0, 0, 0, -1 };
        auto q = matrix_to_quat(fpu, ties);
        EXPECT_GT(q.x, 0.7f);
        EXPECT_EQ(q.y, 0.0f);

        Quat const a { 0.1f, 0.2f, 0.3f, 0.927362f };
        EXPECT_EQ(quat_mul(fpu, a, Quat {}), a);
        EXPECT_EQ(quat_mul(fpu, Quat {}, a), a);

        // Rotating +z about +y by θ gives (sin θ, 0, cos θ).
        auto r = axis_angle(fpu, { 0, 1, 0 }, 0.5f);
        EXPECT_NEAR(r[2], std::sin(0.5), 1e-6);
        EXPECT_NEAR(r[8], std::cos(0.5), 1e-6);
        auto turned = quat_rotate(fpu, rotation(fpu, { 0, 1, 0 }, 0.5f), { 0, 0, 1 });
        EXPECT_NEAR(turned.x, std::sin(0.5), 1e-6);
        EXPECT_NEAR(turned.z, std::cos(0.5), 1e-6);
        auto back = rotate_back_q3(fpu, rotation(fpu, { 0, 1, 0 }, 0.5f), turned);
        EXPECT_NEAR(back.z, 1.0, 1e-6);

        // A direction parallel to up still gives a finite frame.
        auto m = look_matrix(fpu, { 0, 1, 0 }, { 0, -1, 0 });
        for (float v : m)
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(m[5], 1.0f); // forward column is the direction
    }
    // Mode 1 narrows every step, so the game-3 rotation equals the wide one.
    Quat const q { 0.31f, -0.52f, 0.11f, 0.79f };
    Vec3 const v { 1.7f, -2.9f, 0.33f };
    EXPECT_EQ(rotate_q3(1, q, v), quat_rotate(1, q, v));
}

} // namespace

} // namespace camera_precision_test
