// The orthographic helpers in the three precision modes: MPFR rounds every
// step of the same formulas as the mode says (to f64, to f32, or toward
// zero), and the results must agree bit for bit.
#include "quelvara2_engine/qvl3d/ortho/vec.h"
#include "quelvara_base/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#if defined(QUELVARA_HAVE_MPFR)
#include <mpfr.h>
#endif

namespace ortho_vec_test {

namespace {

using namespace quelvara2_engine::qvl3d::ortho;
namespace pm = quelvara_base::pm;

// Comparing bits tells 0 from -0, which == would not. Two NaNs count as equal whatever their
// payloads.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b)); }

// Both arguments are expanded more than once, so pass named variables and not calls. The macro
// ends in an open stream, so a caller can append its own text.
#define EXPECT_SAME_VEC(a, b)                                                                                                          \
    for (std::size_t i_ = 0; i_ < (a).size(); ++i_)                                                                                    \
    EXPECT_PRED2(same, (a)[i_], (b)[i_]) << "component " << i_

// Mode 0 rounds to the nearest single, which makes this the way to write single-precision inputs.
double f32(double v) { return single(0, v); }

// An axis too short to give a direction yields the identity whatever the angle; (0, 5e-8, 5e-8)
// has length of about 7e-8. The NaN axis must land there too: a check of the form length < limit
// is false for NaN and would let it through.
TEST(OrthoVec, AxisAngleOfAShortAxisIsTheIdentity)
{
    struct Case {
        Vec axis;
        double angle;
    };
    for (std::uint8_t mode = 0; mode < 3; ++mode)
        for (auto const& c : { Case { { 0, 0, 0 }, 1.0 }, Case { { 1e-8, 0, 0 }, 3.0 }, Case { { 0, 5e-8, 5e-8 }, -2.0 },
                 Case { { std::nan(""), 0, 0 }, 1.0 } }) {
            Quat const q = axis_angle(mode, c.axis, c.angle);
            EXPECT_SAME_VEC(q, kIdentity);
        }
}

TEST(OrthoVec, AxisAngleDividesByTheAxisLength)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        // The sine of the half angle is 1, and dividing by the axis length gives 2 · 1/2 = 1 for
        // z. Without the division the result would be 2.
        Quat const q = axis_angle(mode, { 0, 0, 2 }, std::numbers::pi);
        EXPECT_EQ(q[0], 0.0);
        EXPECT_EQ(q[1], 0.0);
        EXPECT_EQ(q[2], 1.0);
        // Mode 1 halves the angle in single precision first.
        double const half = mode == 1 ? f32(std::numbers::pi * 0.5) : std::numbers::pi * 0.5;
        // The cosine is taken in double and only then narrowed. The halving matters: π/2 gives
        // about 6e-17, but π/2 rounded to single lies slightly above it and gives about -4e-8.
        double const w = single(mode, pm::cos(half));
        EXPECT_PRED2(same, q[3], w);
        EXPECT_NE(q[3], 0.0); // cos(π/2) in double is not zero
    }
}

// The third component is left unrounded in these modes, and code that works on the result sees the
// extra bits. Narrowing it for symmetry would break bit-for-bit agreement.
TEST(OrthoVec, VscaleKeepsTheThirdProductWideInModesZeroAndOne)
{
    double const a = f32(1.1);
    for (std::uint8_t mode = 0; mode < 2; ++mode) {
        Vec const v = vscale(mode, { a, a, a }, a);
        EXPECT_PRED2(same, v[0], f32(a * a));
        EXPECT_PRED2(same, v[1], f32(a * a));
        // Two 24-bit significands multiply to at most 48 bits, which a double holds exactly, so a
        // * a is the exact product.
        EXPECT_PRED2(same, v[2], a * a);
        EXPECT_NE(v[2], f32(v[2])) << "the exact product is not a single";
    }
    Vec const v = vscale(2, { a, a, a }, a);
    for (double c : v)
        EXPECT_EQ(c, f32(c));
    // Mode 2 narrows all three components, and rounding toward zero can't take a positive product
    // above its exact value.
    EXPECT_LE(v[2], a * a);
}

// The side is direction × up = (-1, 0, 0) and the third axis is direction × side = (0, -1, 0).
// With z kept, that is a half turn about z and not the identity.
TEST(OrthoVec, LookRotationAlongZWithYUpTurnsHalfAboutZ)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Quat const q = look_rotation(mode, { 0, 0, 1 }, { 0, 1, 0 });
        Matrix const m = quelvara2_engine::head::qmat(mode, q);
        Matrix const want { -1, 0, 0, 0, -1, 0, 0, 0, 1 };
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], want[i], 1e-6) << int(mode) << " element " << i;
    }
}

// When the direction is parallel to up their cross product is zero and gives no side axis, so
// another up has to be used. The test fixes the unit length and where z goes, and leaves the roll
// about the direction open.
TEST(OrthoVec, LookRotationAlongUpFallsBackToTheTurnedUp)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Quat const q = look_rotation(mode, { 0, 3, 0 }, { 0, 1, 0 });
        double const len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        EXPECT_NEAR(len, 1.0, 1e-6);
        Vec const z = rotate(mode, q, { 0, 0, 1 });
        EXPECT_NEAR(z[0], 0.0, 1e-6);
        EXPECT_NEAR(z[1], 1.0, 1e-6);
        EXPECT_NEAR(z[2], 0.0, 1e-6);
    }
}

// There is no fallback for a zero vector in any mode, so a caller that may hold one has to check
// before normalising.
TEST(OrthoVec, NormalizeOfZeroIsNotFinite)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Vec const v = normalize(mode, { 0, 0, 0 });
        EXPECT_FALSE(std::isfinite(v[0]));
    }
}

TEST(OrthoVec, AxisAngleMatrixTurnsAQuarterAboutZ)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        // The angle is a single widened to double. A quarter turn takes (2, 3, 0) to (-3, 2, 0),
        // and m[8] stays 1 because z is the axis.
        Matrix const m = axis_angle_matrix(mode, { 0, 0, 1 }, static_cast<double>(1.5707963705062866f));
        Vec const v = mat_vec(mode, m, { 2, 3, 0 });
        EXPECT_NEAR(v[0], -3.0, 1e-5);
        EXPECT_NEAR(v[1], 2.0, 1e-5);
        EXPECT_NEAR(m[8], 1.0, 1e-7);
    }
}

#if defined(QUELVARA_HAVE_MPFR)

// Every step of a formula rounded as the mode says, by MPFR.
class Oracle {
public:
    // The operands get 64 bits so that a double loads without rounding; the results get 53 and 24
    // bits, the significands of a double and a single. MPFR's variadic calls end at a null
    // pointer, which must have the pointer type they read.
    explicit Oracle(std::uint8_t mode)
        : m_mode(mode)
    {
        mpfr_inits2(64, m_a, m_b, static_cast<mpfr_ptr>(nullptr));
        mpfr_init2(m_d, 53);
        mpfr_init2(m_s, 24);
    }
    ~Oracle() { mpfr_clears(m_a, m_b, m_d, m_s, static_cast<mpfr_ptr>(nullptr)); }
    // An mpfr_t points to storage of its own, so a copied Oracle would share it and the two
    // destructors would free it twice.
    Oracle(Oracle const&) = delete;
    Oracle& operator=(Oracle const&) = delete;

    // Each call is one rounded operation, so nested calls round every intermediate result. The
    // nesting in the tests below is therefore part of what they check.
    double add(double a, double b) { return step(a, b, mpfr_add); }
    double sub(double a, double b) { return step(a, b, mpfr_sub); }
    double mul(double a, double b) { return step(a, b, mpfr_mul); }
    double div(double a, double b) { return step(a, b, mpfr_div); }
    double sqrt(double a)
    {
        mpfr_set_d(m_a, a, MPFR_RNDN);
        return round_step([&](mpfr_ptr out, mpfr_rnd_t r) { mpfr_sqrt(out, m_a, r); });
    }
    double narrow(double v)
    {
        if (m_mode != 2)
            return f32(v);
        // Mode 2 cuts to 24 bits toward zero, where modes 0 and 1 round to the nearest single.
        mpfr_set_d(m_a, v, MPFR_RNDN);
        mpfr_set(m_s, m_a, MPFR_RNDZ);
        double const r = mpfr_get_d(m_s, MPFR_RNDZ);
        // MPFR's exponent range is far wider than a single's, so 1e39 comes through as a finite
        // number. Rounding toward zero has to stop at the largest single, about 3.4e38, hence the
        // clamp on both sides.
        double const top = std::numeric_limits<float>::max();
        return std::isinf(r) ? std::copysign(top, r) : std::min(std::max(r, -top), top);
    }

private:
    using Fn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
    double step(double a, double b, Fn fn)
    {
        mpfr_set_d(m_a, a, MPFR_RNDN);
        mpfr_set_d(m_b, b, MPFR_RNDN);
        return round_step([&](mpfr_ptr out, mpfr_rnd_t r) { fn(out, m_a, m_b, r); });
    }
    template<class Op>
    double round_step(Op op)
    {
        // Mode 1 rounds straight to 24 bits. Going through 53 bits first would round twice and
        // could give a different last bit.
        if (m_mode == 1) {
            op(m_s, MPFR_RNDN);
            return mpfr_get_d(m_s, MPFR_RNDN);
        }
        // Modes 0 and 2 keep intermediates at double width and differ in direction only. The value
        // then fits a double exactly, so the conversion below adds no rounding.
        op(m_d, m_mode == 2 ? MPFR_RNDZ : MPFR_RNDN);
        return mpfr_get_d(m_d, MPFR_RNDN);
    }

    std::uint8_t m_mode;
    mpfr_t m_a, m_b, m_d, m_s;
};

struct VecCase {
    Vec v;
    double s;
};

// The components and factors are singles, so in modes 0 and 2 a product of two of them is exact
// and rounding begins with the sums.
VecCase const kVectors[] = {
    { { f32(1.1), f32(-2.3), f32(0.7) }, f32(3.3) },
    { { f32(116.047), f32(-106.573), f32(-37.3446) }, f32(0.01) },
    { { f32(1e-3), f32(7.25), f32(-1e4) }, f32(-1.52) },
    { { f32(396.495), f32(-487.656), f32(250.764) }, f32(2.3561945) },
};

TEST(OrthoVecMpfr, Len2VscaleAndNormalizeFollowTheModes)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode)
        for (auto const& c : kVectors) {
            Oracle o(mode);
            auto const [x, y, z] = c.v;
            // The order of the sum matters because each addition rounds: x² + y² first, then z².
            double const l = o.add(o.add(o.mul(x, x), o.mul(y, y)), o.mul(z, z));
            EXPECT_PRED2(same, len2(mode, c.v), l);
            Vec const scaled = vscale(mode, c.v, c.s);
            EXPECT_PRED2(same, scaled[0], o.narrow(o.mul(c.s, x)));
            EXPECT_PRED2(same, scaled[1], o.narrow(o.mul(c.s, y)));
            // Outside mode 2 the third product stays wide, so it is compared with the plain double
            // product.
            EXPECT_PRED2(same, scaled[2], mode == 2 ? o.narrow(o.mul(c.s, z)) : c.s * z);
            // The reciprocal of the length is narrowed first and then multiplied in. Dividing each
            // component by the length would round differently.
            double const k = o.narrow(o.div(1.0, o.sqrt(l)));
            Vec const n = normalize(mode, c.v);
            EXPECT_PRED2(same, n[0], o.narrow(o.mul(k, x)));
            EXPECT_PRED2(same, n[2], mode == 2 ? o.narrow(o.mul(k, z)) : k * z);
            Vec const sum = vadd(mode, c.v, { c.s, c.s, c.s });
            EXPECT_PRED2(same, sum[1], o.narrow(o.add(y, c.s)));
        }
}

TEST(OrthoVecMpfr, AxisAngleFollowsTheModes)
{
    struct Case {
        Vec axis;
        double angle;
    };
    Case const cases[] = {
        { { 0, 0, 2 }, std::numbers::pi },
        { { 1, 0, 0 }, f32(-1.5707964) },
        { { 0, 0, 1 }, f32(2.3561945) },
        { { f32(0.3), f32(-0.5), f32(0.8) }, f32(-0.16964599) },
    };
    for (std::uint8_t mode = 0; mode < 3; ++mode)
        for (auto const& c : cases) {
            Oracle o(mode);
            // The axis length is narrowed to a single before it divides the sine, a rounding of
            // its own that affects x, y and z.
            double const m = o.narrow(o.sqrt(o.add(o.add(o.mul(c.axis[0], c.axis[0]), o.mul(c.axis[1], c.axis[1])), o.mul(c.axis[2], c.axis[2]))));
            double const h = o.mul(c.angle, 0.5);
            // The sine and cosine come from the same pm functions on both sides, so this checks
            // the roundings around them and not their own accuracy. The quotient is formed once
            // and then multiplied by each component.
            double const s = o.div(pm::sin(h), m);
            Quat const want { o.narrow(o.mul(c.axis[0], s)), o.narrow(o.mul(c.axis[1], s)), o.narrow(o.mul(c.axis[2], s)), o.narrow(pm::cos(h)) };
            Quat const got = axis_angle(mode, c.axis, c.angle);
            EXPECT_SAME_VEC(got, want);
        }
}

TEST(OrthoVecMpfr, MatVecSumsInTheGamesOrder)
{
    // The large entries nearly or fully cancel, so a changed order of summation shows in the
    // result.
    Matrix const m { f32(0.1), f32(1e8), f32(-1e8), f32(-0.7), f32(0.3), f32(0.9), f32(3e7), f32(1.7), f32(-3e7) };
    Vec const v { f32(1.3), f32(0.9), f32(1.3) };
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Oracle o(mode);
        // Row 0 adds its products in the order 2, 1, 0 and the other rows in the order 0, 2, 1. In
        // row 2 the outer products, about 3.9e7 and -3.9e7, cancel first and leave 0.9 · 1.7 =
        // 1.53. Adding 1.53 to 3.9e7 first would lose it in mode 1, where singles are 4 apart at
        // that size.
        Vec const want {
            o.narrow(o.add(o.add(o.mul(v[2], m[2]), o.mul(v[1], m[1])), o.mul(v[0], m[0]))),
            o.narrow(o.add(o.add(o.mul(v[0], m[3]), o.mul(v[2], m[5])), o.mul(v[1], m[4]))),
            o.narrow(o.add(o.add(o.mul(v[0], m[6]), o.mul(v[2], m[8])), o.mul(v[1], m[7]))),
        };
        Vec const got = mat_vec(mode, m, v);
        EXPECT_SAME_VEC(got, want);
    }
}

TEST(OrthoVecMpfr, LookRotationCrossProductsFollowTheModes)
{
    Vec const dir { f32(116.047 - 396.495), f32(-106.573 + 487.656), f32(-37.3446 - 250.764) };
    Vec const up { 0, -1, 0 };
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Oracle o(mode);
        double const l = o.add(o.add(o.mul(dir[0], dir[0]), o.mul(dir[1], dir[1])), o.mul(dir[2], dir[2]));
        double const k = o.narrow(o.div(1.0, o.sqrt(l)));
        // The direction's third component stays wide outside mode 2 and goes into the cross
        // products in that form.
        Vec const f { o.narrow(o.mul(k, dir[0])), o.narrow(o.mul(k, dir[1])), mode == 2 ? o.narrow(o.mul(k, dir[2])) : k * dir[2] };
        // The products and the difference are each rounded, then all three components are
        // narrowed, the third included, unlike in scaling.
        auto cross = [&](Vec const& a, Vec const& b) {
            return Vec { o.narrow(o.sub(o.mul(a[1], b[2]), o.mul(a[2], b[1]))), o.narrow(o.sub(o.mul(a[2], b[0]), o.mul(a[0], b[2]))),
                o.narrow(o.sub(o.mul(a[0], b[1]), o.mul(a[1], b[0]))) };
        };
        Vec const side = cross(f, up);
        double const ls = o.add(o.add(o.mul(side[0], side[0]), o.mul(side[1], side[1])), o.mul(side[2], side[2]));
        double const ks = o.narrow(o.div(1.0, o.sqrt(ls)));
        Vec const s { o.narrow(o.mul(ks, side[0])), o.narrow(o.mul(ks, side[1])), mode == 2 ? o.narrow(o.mul(ks, side[2])) : ks * side[2] };
        // The third axis is used as the cross product leaves it; normalising it again would add
        // roundings and change the bits.
        Vec const u = cross(f, s);
        // The side, third axis and direction form the columns of the matrix, which is written row
        // by row.
        Quat const want = quelvara2_engine::head::matq(mode, { s[0], u[0], f[0], s[1], u[1], f[1], s[2], u[2], f[2] });
        Quat const got = look_rotation(mode, dir, up);
        EXPECT_SAME_VEC(got, want);
    }
}

#endif

} // namespace

} // namespace ortho_vec_test
