// The ship camera: its products, normalisations and axis rotations in the
// three precision modes against the hardware (round to nearest, f32, and the
// processor's own round-toward-zero mode) and against MPFR, and the ship's
// rolling, fading, turns and views.
#include "quelvara3_engine/tidefall2004/tangage.h"

#include "quelvara_base/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#if defined(QUELVARA_HAVE_MPFR)
#include <mpfr.h>
#endif

namespace tidefall2004_tangage_test {

namespace {

using namespace quelvara3_engine::tangage;

// ---- Oracles ---------------------------------------------------------------
// Each formula is written once over an arithmetic `A` with add, sub, mul,
// div, sqrt and narrow; the backends are the processor in a rounding mode,
// plain f32, and MPFR.

// f64 steps in the processor's current rounding mode (this file is built
// with -frounding-math, so the steps happen at run time in that mode).
struct Hardware {
    using T = double;
    static T in(float v) { return v; }
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T div(T a, T b) { return a / b; }
    static T sqrt(T a) { return std::sqrt(a); }
    static float narrow(T a) { return static_cast<float>(a); }
    static T wide(double v) { return v; }
    static T quotient(double a, float b) { return a / b; }
};

// Plain f32 steps.
struct Single {
    using T = float;
    static T in(float v) { return v; }
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T div(T a, T b) { return a / b; }
    static T sqrt(T a) { return std::sqrt(a); }
    static float narrow(T a) { return a; }
    static T wide(double v) { return static_cast<float>(v); }
    // An f64 dividend: the quotient rounded once to f32.
    static T quotient(double a, float b) { return static_cast<float>(a / static_cast<double>(b)); }
};

// Sets the processor's rounding mode for a scope.
class Rounding {
public:
    explicit Rounding(int mode)
        : m_old(std::fegetround())
    {
        std::fesetround(mode);
    }
    ~Rounding() { std::fesetround(m_old); }
    Rounding(Rounding const&) = delete;
    Rounding& operator=(Rounding const&) = delete;

private:
    int m_old;
};

template<class A>
Quat mul_of(Quat qa, Quat qb)
{
    using T = typename A::T;
    T ax = A::in(qa.x), ay = A::in(qa.y), az = A::in(qa.z), aw = A::in(qa.w);
    T bx = A::in(qb.x), by = A::in(qb.y), bz = A::in(qb.z), bw = A::in(qb.w);
    auto M = A::mul;
    auto P = A::add;
    auto S = A::sub;
    return { A::narrow(S(P(M(ay, bz), P(M(aw, bx), M(ax, bw))), M(az, by))), A::narrow(S(P(M(az, bx), P(M(aw, by), M(ay, bw))), M(ax, bz))),
        A::narrow(S(P(M(ax, by), P(M(aw, bz), M(az, bw))), M(ay, bx))), A::narrow(S(S(S(M(aw, bw), M(ax, bx)), M(ay, by)), M(az, bz))) };
}

template<class A>
Quat mul_self_of(Quat qa, Quat qb)
{
    using T = typename A::T;
    T ax = A::in(qa.x), ay = A::in(qa.y), az = A::in(qa.z), aw = A::in(qa.w);
    T bx = A::in(qb.x), by = A::in(qb.y), bz = A::in(qb.z), bw = A::in(qb.w);
    auto M = A::mul;
    auto P = A::add;
    auto S = A::sub;
    return { A::narrow(S(P(M(aw, bx), P(M(ay, bz), M(ax, bw))), M(az, by))), A::narrow(S(P(M(ay, bw), P(M(az, bx), M(aw, by))), M(ax, bz))),
        A::narrow(S(P(P(M(aw, bz), M(az, bw)), M(ax, by)), M(ay, bx))), A::narrow(S(S(S(M(aw, bw), M(ax, bx)), M(ay, by)), M(az, bz))) };
}

// conj(A)·B; `scalar` picks the grouping of w: 0 rebase, 1 conj_mul, 2 the
// ship's inline form.
template<class A>
Quat conj_of(Quat qa, Quat qb, int scalar)
{
    using T = typename A::T;
    T ax = A::in(qa.x), ay = A::in(qa.y), az = A::in(qa.z), aw = A::in(qa.w);
    T bx = A::in(qb.x), by = A::in(qb.y), bz = A::in(qb.z), bw = A::in(qb.w);
    auto M = A::mul;
    auto P = A::add;
    auto S = A::sub;
    T w = scalar == 0 ? P(M(ax, bx), P(P(M(ay, by), M(az, bz)), M(aw, bw)))
        : scalar == 1 ? P(M(aw, bw), P(M(ax, bx), P(M(ay, by), M(az, bz))))
                      : P(M(ay, by), P(M(az, bz), P(M(ax, bx), M(aw, bw))));
    return { A::narrow(P(M(az, by), S(S(M(aw, bx), M(ax, bw)), M(ay, bz)))), A::narrow(P(M(ax, bz), S(S(M(aw, by), M(ay, bw)), M(az, bx)))),
        A::narrow(P(M(ay, bx), S(S(M(aw, bz), M(az, bw)), M(ax, by)))), A::narrow(w) };
}

// The normalisations: `order` 0 sums ((x² + y²) + z²) + w², 1 sums
// x² + ((y² + z²) + w²); `narrow_xyz` multiplies x, y, z by the inverse
// length narrowed to f32 first.
template<class A>
Quat normalize_of(Quat q, int order, bool narrow_xyz)
{
    using T = typename A::T;
    T x = A::in(q.x), y = A::in(q.y), z = A::in(q.z), w = A::in(q.w);
    auto M = A::mul;
    auto P = A::add;
    T n = order == 0 ? P(P(P(M(x, x), M(y, y)), M(z, z)), M(w, w)) : P(M(x, x), P(P(M(y, y), M(z, z)), M(w, w)));
    T s = A::div(A::wide(1.0), A::sqrt(n));
    T s32 = A::in(A::narrow(s));
    T sx = narrow_xyz ? s32 : s;
    return { A::narrow(M(x, sx)), A::narrow(M(y, sx)), A::narrow(M(z, sx)), A::narrow(M(w, s)) };
}

template<class A>
Vec3 normalize_axis_of(Vec3 v)
{
    using T = typename A::T;
    T x = A::in(v.x), y = A::in(v.y), z = A::in(v.z);
    auto M = A::mul;
    T s = A::div(A::wide(1.0), A::sqrt(A::add(A::add(M(x, x), M(y, y)), M(z, z))));
    T s32 = A::in(A::narrow(s));
    return { A::narrow(M(x, s32)), A::narrow(M(y, s32)), A::narrow(M(z, s)) };
}

// The sine and cosine come in computed by the caller (round to nearest).
template<class A>
Quat axis_angle_of(Vec3 v, double sine, double cosine)
{
    using T = typename A::T;
    T x = A::in(v.x), y = A::in(v.y), z = A::in(v.z);
    auto M = A::mul;
    T len = A::sqrt(A::add(A::add(M(x, x), M(y, y)), M(z, z)));
    if (static_cast<double>(len) < 0x1p-23)
        return {};
    T g = A::quotient(sine, A::narrow(len));
    return { A::narrow(M(g, x)), A::narrow(M(g, y)), A::narrow(M(g, z)), A::narrow(A::wide(cosine)) };
}

// ---- Inputs ----------------------------------------------------------------

// A reproducible spread of f32 values: unit-range values with all their
// mantissa bits, a few magnitudes, and signs.
class Draws {
public:
    float next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        auto const bits = static_cast<std::uint32_t>(m_state >> 33);
        float const unit = static_cast<float>(bits & 0xFFFFFF) / float(1 << 24);
        static constexpr float kScales[] = { 1.0f, 1.0f, 1.0f, 3.0f, 0.001f, 1000.0f, 1e-20f, 7.5e15f };
        float const v = unit * kScales[(bits >> 24) & 7];
        return (bits >> 27) & 1 ? -v : v;
    }
    Quat quat() { return { next(), next(), next(), next() }; }
    Vec3 vec() { return { next(), next(), next() }; }

private:
    std::uint64_t m_state = 0x9E3779B97F4A7C15ull;
};

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b)); }

::testing::AssertionResult same_quat(Quat a, Quat b)
{
    if (same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z) && same(a.w, b.w))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z
                                         << ", " << b.w << ")";
}

Quat as_quat(Vec3 v) { return { v.x, v.y, v.z, 0.0f }; }

constexpr int kDraws = 4000;

// Runs the oracle of a mode: mode 0 in f64 rounded to nearest, mode 1 in
// f32, mode 2 in f64 with the processor rounding toward zero.
template<class F0, class F1>
Quat oracle(std::uint8_t mode, F0 wide, F1 single)
{
    if (mode == 1)
        return single();
    Rounding r(mode == 2 ? FE_TOWARDZERO : FE_TONEAREST);
    return wide();
}

// ---- Arithmetic against the hardware ---------------------------------------

TEST(ShipArithmetic, ProductsAndNormalisationsMatchTheHardwareInEachMode)
{
    struct Case {
        char const* name;
        std::function<Quat(std::uint8_t, Quat, Quat)> ours;
        std::function<Quat(Quat, Quat)> wide;
        std::function<Quat(Quat, Quat)> single;
    };
    Case const cases[] = {
        { "mul", mul, mul_of<Hardware>, mul_of<Single> },
        { "mul_self", mul_self, mul_self_of<Hardware>, mul_self_of<Single> },
        { "rebase", rebase, [](Quat a, Quat b) { return conj_of<Hardware>(a, b, 0); }, [](Quat a, Quat b) { return conj_of<Single>(a, b, 0); } },
        { "conj_mul", conj_mul, [](Quat a, Quat b) { return conj_of<Hardware>(a, b, 1); }, [](Quat a, Quat b) { return conj_of<Single>(a, b, 1); } },
        { "conj_mul_set", conj_mul_set, [](Quat a, Quat b) { return conj_of<Hardware>(a, b, 2); },
            [](Quat a, Quat b) { return conj_of<Single>(a, b, 2); } },
        { "normalize_cam", [](std::uint8_t m, Quat a, Quat) { return normalize_cam(m, a); },
            [](Quat a, Quat) { return normalize_of<Hardware>(a, 0, false); }, [](Quat a, Quat) { return normalize_of<Single>(a, 0, false); } },
        { "normalize_ship", [](std::uint8_t m, Quat a, Quat) { return normalize_ship(m, a); },
            [](Quat a, Quat) { return normalize_of<Hardware>(a, 1, false); }, [](Quat a, Quat) { return normalize_of<Single>(a, 1, false); } },
        { "normalize_446350", [](std::uint8_t m, Quat a, Quat) { return normalize_446350(m, a); },
            [](Quat a, Quat) { return normalize_of<Hardware>(a, 0, true); }, [](Quat a, Quat) { return normalize_of<Single>(a, 0, true); } },
        { "normalize_axis", [](std::uint8_t m, Quat a, Quat) { return as_quat(normalize_axis(m, { a.x, a.y, a.z })); },
            [](Quat a, Quat) { return as_quat(normalize_axis_of<Hardware>({ a.x, a.y, a.z })); },
            [](Quat a, Quat) { return as_quat(normalize_axis_of<Single>({ a.x, a.y, a.z })); } },
    };
    for (auto const& c : cases) {
        for (std::uint8_t mode : { 0, 1, 2 }) {
            Draws draws;
            int failures = 0;
            for (int i = 0; i < kDraws && failures < 3; ++i) {
                Quat const a = draws.quat();
                Quat const b = draws.quat();
                Quat const want = oracle(mode, [&] { return c.wide(a, b); }, [&] { return c.single(a, b); });
                auto const ok = same_quat(c.ours(mode, a, b), want);
                if (!ok)
                    ++failures;
                EXPECT_TRUE(ok) << c.name << " mode " << int(mode) << " draw " << i;
            }
        }
    }
}

TEST(ShipArithmetic, AxisRotationMatchesTheHardwareInEachMode)
{
    for (std::uint8_t mode : { 0, 1, 2 }) {
        Draws draws;
        for (int i = 0; i < kDraws; ++i) {
            Vec3 const v = draws.vec();
            float const angle = draws.next();
            double const h = mode == 1 ? double(angle * 0.5f) : double(angle) * 0.5;
            double const sine = quelvara_base::pm::sin(h);
            double const cosine = quelvara_base::pm::cos(h);
            Quat const want = oracle(mode, [&] { return axis_angle_of<Hardware>(v, sine, cosine); }, [&] { return axis_angle_of<Single>(v, sine, cosine); });
            ASSERT_TRUE(same_quat(axis_angle_quat(mode, v, angle), want)) << "mode " << int(mode) << " draw " << i;
        }
    }
}

TEST(ShipArithmetic, DegreesAndInverseRootsInEachMode)
{
    // Volatile: the compiler must not fold the oracle's steps.
    volatile float const pi = 3.1415927f;
    volatile float const inv180 = 0.0055555557f;
    for (std::int32_t const dc : { 0, 1, -1, 15, 45, 90, 179, 180, 360, -720, 123456789, std::numeric_limits<std::int32_t>::min() }) {
        volatile std::int32_t const d = dc;
        EXPECT_TRUE(same(degrees_to_radians(0, d), static_cast<float>(double(d) * double(pi) * double(inv180)))) << d;
        EXPECT_TRUE(same(degrees_to_radians(1, d), static_cast<float>(double(d) * double(pi)) * inv180)) << d;
        float want2;
        {
            Rounding r(FE_TOWARDZERO);
            want2 = static_cast<float>(double(d) * double(pi) * double(inv180));
        }
        EXPECT_TRUE(same(degrees_to_radians(2, d), want2)) << d;
    }
    for (double const nc : { 1.0, 2.0, 3.0, 0.25, 1e-300, 7.0e300, 123.456 }) {
        volatile double const n = nc;
        EXPECT_EQ(inv_sqrt(0, n), 1.0 / std::sqrt(n)) << n;
        EXPECT_EQ(inv_sqrt(1, n), double(1.0f / static_cast<float>(std::sqrt(n)))) << n;
        double want2;
        {
            Rounding r(FE_TOWARDZERO);
            want2 = 1.0 / std::sqrt(n);
        }
        EXPECT_EQ(inv_sqrt(2, n), want2) << n;
    }
    EXPECT_TRUE(std::isinf(inv_sqrt(0, 0.0)));
}

TEST(ShipArithmetic, EdgeCases)
{
    // x by the f32 inverse length, w by the f64 one.
    Quat const q = normalize_446350(0, { 3, 0, 0, 4 });
    EXPECT_EQ(q.x, 3.0f * 0.2f);
    EXPECT_EQ(q.w, static_cast<float>(4.0 * 0.2));
    EXPECT_EQ(q.x, 0.6f);
    EXPECT_EQ(q.w, 0.8f);

    // A zero quaternion gives no numbers in modes 0 and 1.
    for (std::uint8_t mode : { 0, 1 }) {
        EXPECT_TRUE(std::isnan(normalize_cam(mode, { 0, 0, 0, 0 }).x)) << int(mode);
        EXPECT_TRUE(std::isnan(normalize_ship(mode, { 0, 0, 0, 0 }).w)) << int(mode);
    }

    // A zero or too short axis is the identity whatever the angle.
    for (std::uint8_t mode : { 0, 1, 2 }) {
        for (Vec3 axis : { Vec3 {}, Vec3 { 1e-8f, 0, 0 }, Vec3 { 0, 5e-8f, 5e-8f } })
            EXPECT_EQ(axis_angle_quat(mode, axis, 1.25f), Quat {}) << int(mode);
        EXPECT_NE(axis_angle_quat(mode, { 0, 2e-7f, 0 }, 1.25f), Quat {}) << int(mode);
    }

    // Mode 2 stores a finite value past the f32 range as the largest f32 of
    // its sign; mode 0 overflows to infinity.
    Quat const big { 0, 0, 0, 3e38f };
    Quat const neg { 0, 0, 0, -3e38f };
    EXPECT_EQ(mul(2, big, big).w, std::numeric_limits<float>::max());
    EXPECT_EQ(mul(2, big, neg).w, -std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isinf(mul(0, big, big).w));

    // Mode 2 never lies farther from zero than the nearest rounding, and
    // often nearer.
    Draws draws;
    int nearer = 0;
    for (int i = 0; i < 500; ++i) {
        Quat const a = draws.quat();
        Quat const b = draws.quat();
        Quat const r0 = mul(0, a, b);
        Quat const r2 = mul(2, a, b);
        EXPECT_LE(std::fabs(r2.x), std::fabs(r0.x));
        nearer += std::fabs(r2.x) < std::fabs(r0.x);
    }
    EXPECT_GT(nearer, 100);

    // The two groupings agree on most inputs and differ by one unit on some.
    int differ = 0;
    Draws more;
    for (int i = 0; i < 4000; ++i) {
        Quat const a = more.quat();
        Quat const b = more.quat();
        Quat const m = mul(0, a, b);
        Quat const s = mul_self(0, a, b);
        if (!same_quat(m, s))
            ++differ;
    }
    EXPECT_LT(differ, 4000 / 10);
}

#if defined(QUELVARA_HAVE_MPFR)

// f64 steps in MPFR at 53 bits, each rounded toward zero or to nearest.
template<mpfr_rnd_t R>
struct Mpfr {
    struct T {
        mpfr_t v;
        T() { mpfr_init2(v, 53); }
        T(T const& o)
        {
            mpfr_init2(v, 53);
            mpfr_set(v, o.v, R);
        }
        T& operator=(T const& o)
        {
            mpfr_set(v, o.v, R);
            return *this;
        }
        ~T() { mpfr_clear(v); }
        explicit operator double() const { return mpfr_get_d(v, R); }
    };
    static T in(float f)
    {
        T t;
        mpfr_set_flt(t.v, f, R);
        return t;
    }
    static T wide(double d)
    {
        T t;
        mpfr_set_d(t.v, d, R);
        return t;
    }
    static T add(T a, T b) { return op(mpfr_add, a, b); }
    static T sub(T a, T b) { return op(mpfr_sub, a, b); }
    static T mul(T a, T b) { return op(mpfr_mul, a, b); }
    static T div(T a, T b) { return op(mpfr_div, a, b); }
    static T quotient(double a, float b) { return div(wide(a), in(b)); }
    static T sqrt(T a)
    {
        T t;
        mpfr_sqrt(t.v, a.v, R);
        return t;
    }
    static float narrow(T a)
    {
        // A double first (its range and its subnormals), then f32.
        double const d = mpfr_get_d(a.v, R);
        T t = wide(d);
        float f = mpfr_get_flt(t.v, R);
        if (R == MPFR_RNDZ && std::isinf(f) && std::isfinite(d))
            f = std::copysign(std::numeric_limits<float>::max(), d);
        return f;
    }

private:
    template<class Op>
    static T op(Op f, T const& a, T const& b)
    {
        T t;
        f(t.v, a.v, b.v, R);
        double const d = mpfr_get_d(t.v, R);
        mpfr_set_d(t.v, d, R); // the f64 range
        return t;
    }
};

TEST(ShipArithmetic, ModesZeroAndTwoMatchMpfr)
{
    using Z = Mpfr<MPFR_RNDZ>;
    using N = Mpfr<MPFR_RNDN>;
    for (std::uint8_t mode : { 0, 2 }) {
        Draws draws;
        for (int i = 0; i < 1500; ++i) {
            Quat const a = draws.quat();
            Quat const b = draws.quat();
            bool const z = mode == 2;
            ASSERT_TRUE(same_quat(mul(mode, a, b), z ? mul_of<Z>(a, b) : mul_of<N>(a, b))) << int(mode) << " " << i;
            ASSERT_TRUE(same_quat(mul_self(mode, a, b), z ? mul_self_of<Z>(a, b) : mul_self_of<N>(a, b))) << int(mode) << " " << i;
            ASSERT_TRUE(same_quat(rebase(mode, a, b), z ? conj_of<Z>(a, b, 0) : conj_of<N>(a, b, 0))) << int(mode) << " " << i;
            ASSERT_TRUE(same_quat(conj_mul(mode, a, b), z ? conj_of<Z>(a, b, 1) : conj_of<N>(a, b, 1))) << int(mode) << " " << i;
            ASSERT_TRUE(same_quat(normalize_cam(mode, a), z ? normalize_of<Z>(a, 0, false) : normalize_of<N>(a, 0, false))) << int(mode) << " " << i;
            ASSERT_TRUE(same_quat(normalize_446350(mode, a), z ? normalize_of<Z>(a, 0, true) : normalize_of<N>(a, 0, true))) << int(mode) << " " << i;
        }
    }
}

#endif

// ---- The ship --------------------------------------------------------------

Camera camera_in(std::uint8_t mode)
{
    Camera c(mode, 640, 480);
    c.orientation = {};
    return c;
}

// The TANGAGEWARP switch's six values.
std::array<std::int32_t, 6> motion(std::int32_t degrees, std::int32_t speed, std::int32_t half_swings)
{
    return { 0, 0, 1, degrees, speed, half_swings };
}

bool finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

TEST(Ship, SwitchStartsReplacesAndStopsMotions)
{
    Camera cam = camera_in(0);
    Ship ship;
    ship.set(cam, true, { 3, 0, 4, 10, 20, 0 });
    EXPECT_TRUE(ship.on);
    EXPECT_TRUE(ship.rising);
    EXPECT_EQ(ship.axis, normalize_axis(0, { 3, 0, 4 }));
    EXPECT_EQ(ship.amplitude, degrees_to_radians(0, 10));
    EXPECT_EQ(ship.speed, 20.0f);
    EXPECT_EQ(ship.fading, 0);

    // A sixth value of 0 while a motion runs changes nothing.
    for (int i = 0; i < 5; ++i)
        ship.step(cam, 0.04f);
    Ship const before = ship;
    ship.set(cam, true, motion(30, 5, 0));
    EXPECT_EQ(ship.amplitude, before.amplitude);
    EXPECT_EQ(ship.angle, before.angle);

    // Off: the angle goes to 0, the ship stays tilted.
    ship.set(cam, false, {});
    EXPECT_FALSE(ship.on);
    EXPECT_EQ(ship.angle, 0.0f);
    EXPECT_EQ(ship.ship, before.ship);
    Quat const c = cam.orientation;
    ship.step(cam, 0.04f);
    EXPECT_EQ(cam.orientation, c);
}

TEST(Ship, FadingMotionGivesWayToTheEarlierOne)
{
    Camera cam = camera_in(0);
    Ship ship;
    ship.set(cam, true, motion(8, 40, 0));
    ship.enter(cam, false, 0, 0);
    EXPECT_EQ(ship.based, 1);
    for (int i = 0; i < 10; ++i)
        ship.step(cam, 0.04f);
    float const first = ship.amplitude;
    ship.set(cam, true, { 1, 0, 0, 6, 60, 3 });
    EXPECT_EQ(ship.prev_amplitude, first);
    EXPECT_EQ(ship.fading, 3);
    std::vector<float> amplitudes;
    for (int i = 0; i < 2000 && ship.fading != 0; ++i) {
        float const a = ship.amplitude;
        ship.step(cam, 0.04f);
        if (ship.amplitude != a)
            amplitudes.push_back(a);
        // A turn leaves the angle at the amplitude it turned at.
        EXPECT_LE(std::fabs(ship.angle), degrees_to_radians(0, 6)) << i;
        ASSERT_TRUE(finite(cam.orientation)) << i;
    }
    // Three half swings: 6°, 6° − 6°/3, then that less a half of it, then
    // the earlier motion from angle 0.
    float const six = degrees_to_radians(0, 6);
    ASSERT_EQ(amplitudes.size(), 3u);
    EXPECT_EQ(amplitudes[0], six);
    EXPECT_EQ(amplitudes[1], static_cast<float>(double(six) - double(six) / 3));
    EXPECT_EQ(ship.amplitude, first);
    EXPECT_EQ(ship.angle, 0.0f);
    EXPECT_TRUE(ship.rising);
    EXPECT_TRUE(ship.on);
    EXPECT_EQ(ship.axis, ship.prev_axis);
}

TEST(Ship, LoneFadingMotionStops)
{
    Camera cam = camera_in(1);
    Ship ship;
    ship.set(cam, true, motion(5, 90, 2));
    for (int i = 0; i < 1000 && ship.on; ++i)
        ship.step(cam, 0.05f);
    EXPECT_FALSE(ship.on);
    EXPECT_EQ(ship.angle, 0.0f);
    EXPECT_EQ(ship.amplitude, 0.0f);
}

TEST(Ship, SwingStaysWithinItsAmplitudeInEveryMode)
{
    for (std::uint8_t mode : { 0, 1, 2 }) {
        Camera cam = camera_in(mode);
        Ship ship;
        ship.set(cam, true, { 1, 0, 1, 7, 25, 0 });
        ship.enter(cam, true, 0.3f, -0.1f);
        int turns = 0;
        bool rising = ship.rising;
        for (int i = 0; i < 600; ++i) {
            ship.step(cam, 0.04f);
            EXPECT_LE(std::fabs(ship.angle), ship.amplitude) << int(mode) << " " << i;
            if (ship.rising != rising)
                ++turns;
            rising = ship.rising;
        }
        EXPECT_GE(turns, 4) << int(mode);
        Quat const c = cam.orientation;
        EXPECT_NEAR(c.x * c.x + c.y * c.y + c.z * c.z + c.w * c.w, 1.0f, 1e-4f) << int(mode);
    }
}

// Amplitude 0 with a speed would divide by 0 and give the camera NaNs: such
// a motion does not move.
TEST(Ship, AmplitudeZeroWithASpeedDoesNotStep)
{
    for (std::uint8_t mode : { 0, 1, 2 }) {
        Camera cam = camera_in(mode);
        Ship ship;
        ship.enter(cam, false, 0, 0);
        ship.set(cam, true, motion(0, 30, 0));
        ship.enter(cam, false, 0, 0);
        Ship const before = ship;
        Quat const c = cam.orientation;
        for (int i = 0; i < 10; ++i)
            ship.step(cam, 0.04f);
        EXPECT_TRUE(finite(cam.orientation)) << int(mode);
        EXPECT_EQ(cam.orientation, c) << int(mode);
        EXPECT_EQ(ship.angle, before.angle) << int(mode);
        EXPECT_EQ(ship.ship, before.ship) << int(mode);
    }
    // Speed and amplitude both 0: nothing either.
    Camera cam = camera_in(0);
    Ship ship;
    ship.set(cam, true, motion(0, 0, 0));
    ship.step(cam, 0.04f);
    EXPECT_EQ(cam.orientation, Quat {});
}

TEST(Ship, ViewsAndTurnsFreeAndOnTheShip)
{
    Camera cam = camera_in(0);
    Ship ship;
    ship.ship = normalize_cam(0, { 0.1f, 0.2f, 0.0f, 1.0f });
    Quat const r = quelvara2_engine::camera::rotation(0, { 0, 1, 0 }, 0.7f);

    // Not based: kind 0 sets the camera exactly, kind 1 to S·r, unbased.
    ship.set_rotation(cam, 0, r);
    EXPECT_EQ(cam.orientation, r);
    ship.set_rotation(cam, 1, r);
    EXPECT_EQ(cam.orientation, conj_mul(0, Quat {}, mul(0, ship.ship, r)));
    EXPECT_EQ(ship.based, 0);

    // Kind 1 turns: about the ship's axes while free, the local view on the ship.
    cam.orientation = {};
    ship.rotate(cam, 1, r);
    EXPECT_EQ(cam.orientation, conj_mul(0, Quat {}, mul(0, ship.ship, mul(0, r, conj_mul(0, ship.ship, Quat {})))));
    ship.set(cam, true, motion(5, 10, 0));
    ship.enter(cam, false, 0, 0);
    ASSERT_EQ(ship.based, 1);
    Quat const local = ship.local;
    ship.rotate(cam, 1, r);
    EXPECT_EQ(ship.local, mul(0, r, local));
    EXPECT_EQ(cam.orientation, mul(0, ship.ship, ship.local));

    // The yaw of a ship camera turns about the ship's up axis by the negated angle.
    Quat const l2 = ship.local;
    ShipCamera sc(cam, ship);
    sc.yaw(0.25f);
    EXPECT_EQ(ship.local, mul(0, quelvara2_engine::camera::rotation(0, { 0, 1, 0 }, -0.25f), l2));
    sc.pitch(0.1f);
    EXPECT_EQ(cam.orientation, mul(0, ship.ship, ship.local));

    // Unbasing keeps the view where it stood.
    Quat const shown = cam.orientation;
    ship.unbase(cam);
    EXPECT_EQ(ship.based, 0);
    EXPECT_EQ(cam.orientation, shown);
}

TEST(Ship, EnterWithTheRollingOffTurnsToTheStartAngles)
{
    Camera cam = camera_in(0);
    Ship ship;
    ship.enter(cam, true, 0.5f, 0.2f);
    Camera plain = camera_in(0);
    plain.enter(0.5f, 0.2f);
    auto const [yaw, pitch] = cam.angles();
    auto const [want_yaw, want_pitch] = plain.angles();
    EXPECT_NEAR(yaw, want_yaw, 1e-4f);
    EXPECT_NEAR(pitch, want_pitch, 1e-4f);
    EXPECT_EQ(ship.based, 0);
}

} // namespace

} // namespace tidefall2004_tangage_test
