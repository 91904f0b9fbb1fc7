// The portable powers of two and ten and the decimal logarithm against the x87
// extended-precision library functions rounded to double (a second opinion with
// 11 more bits) and against the platform's double and float functions.
#include "quelvara_base/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace portable_exp_test {

namespace pm = quelvara_base::pm;

namespace {

// Measures the portable power and logarithm functions against long double library results and the
// platform's own functions. The random sweeps use fixed seeds, so a failure comes back with the
// same arguments. They pair two limits: a single result may be one step off, and a counter bounds
// how many results differ at all, which a slightly inaccurate method would exceed. The distance is
// the difference of the bit patterns taken as integers, which counts neighbouring doubles only
// between values of the same sign.
std::int64_t ulps_apart(double a, double b)
{
    auto const ia = std::bit_cast<std::int64_t>(a), ib = std::bit_cast<std::int64_t>(b);
    return ia > ib ? ia - ib : ib - ia;
}

} // namespace

TEST(PortableExp, Exp2ExactCasesAndLimits)
{
    EXPECT_EQ(pm::exp2(0.0), 1.0);
    EXPECT_EQ(pm::exp2(-0.0), 1.0);
    EXPECT_EQ(pm::exp2(1.0), 2.0);
    EXPECT_EQ(pm::exp2(10.0), 1024.0);
    EXPECT_EQ(pm::exp2(-3.0), 0.125);
    // The square root is correctly rounded under IEEE 754, which makes it an exact reference for
    // this power.
    EXPECT_EQ(pm::exp2(0.5), std::sqrt(2.0));
    EXPECT_EQ(pm::exp2(1023.0), std::ldexp(1.0, 1023));
    // The smallest subnormal: scaling the result must not flush it to zero. At the other end 1023
    // is the last whole exponent that stays finite.
    EXPECT_EQ(pm::exp2(-1074.0), std::ldexp(1.0, -1074));
    EXPECT_EQ(pm::exp2(1024.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(pm::exp2(-2000.0), 0.0);
    EXPECT_TRUE(std::isnan(pm::exp2(std::nan(""))));
}

TEST(PortableExp, Exp2IsCorrectlyRounded)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-1000.0, 1000.0), narrow(-2.0, 2.0);
    int differs_from_platform = 0, differs_from_reference = 0;
    for (int i = 0; i < 200000; ++i) {
        // Even rounds stay within -2 to 2, odd ones spread over nearly the whole range of
        // exponents, so both small arguments and large scalings are tried.
        double const x = i % 2 ? wide(rng) : narrow(rng);
        double const mine = pm::exp2(x);
        auto const reference = static_cast<double>(std::exp2l(static_cast<long double>(x)));
        // The reference rounds twice (to 64 bits, then to 53): where its
        // first rounding lands on a midpoint of doubles it may be one off.
        EXPECT_LE(ulps_apart(mine, reference), 1) << std::hexfloat << x;
        differs_from_reference += mine != reference;
        double const platform = std::exp2(x);
        EXPECT_LE(ulps_apart(mine, platform), 1) << std::hexfloat << x;
        differs_from_platform += mine != platform;
        // Stops at the first bad argument instead of printing up to 200000 failures.
        if (HasFailure())
            return;
    }
    // 200 of 200000 is one result in a thousand.
    EXPECT_LT(differs_from_reference, 200);
    EXPECT_LT(differs_from_platform, 200);
}

TEST(PortableExp, Exp10fIsCorrectlyRounded)
{
    EXPECT_EQ(pm::exp10f(0.0f), 1.0f);
    EXPECT_EQ(pm::exp10f(1.0f), 10.0f);
    EXPECT_EQ(pm::exp10f(2.0f), 100.0f);
    EXPECT_EQ(pm::exp10f(-5.0f), 1e-5f);
    // 10^39 is above the largest float, about 3.4e38, and 10^-50 is below half the smallest
    // subnormal, so the results are infinity and zero.
    EXPECT_EQ(pm::exp10f(39.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(pm::exp10f(-50.0f), 0.0f);
    // Every attenuation and pan the mixer forms, and a wider sweep.
    int differs_from_platform = 0;
    for (int a = -12000; a <= 12000; ++a) {
        // The steps are 0.0005 wide and run from -6 to 6.
        float const x = float(a) / 2000.0f;
        float const mine = pm::exp10f(x);
        auto const reference = static_cast<float>(std::pow(10.0L, static_cast<long double>(x)));
        EXPECT_EQ(mine, reference) << a;
        float const platform = std::pow(10.0f, x);
        // Powers of ten are positive, so subtracting the bit patterns as integers counts the
        // floats between the two results.
        EXPECT_LE(std::abs(std::bit_cast<std::int32_t>(mine) - std::bit_cast<std::int32_t>(platform)), 1) << a;
        differs_from_platform += mine != platform;
        if (HasFailure())
            return;
    }
    EXPECT_LT(differs_from_platform, 30);
}

TEST(PortableExp, Log10ExactCasesAndLimits)
{
    double power = 1.0;
    for (int k = 0; k <= 22; ++k, power *= 10.0) // 10^k is a double up to 10^22
        EXPECT_EQ(pm::log10(power), double(k)) << k;
    EXPECT_EQ(pm::log10(0.1), std::log10(0.1));
    // Both zeros give minus infinity; a negative argument gives NaN instead.
    EXPECT_EQ(pm::log10(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(pm::log10(-0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(pm::log10(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(pm::log10(-1.0)));
    EXPECT_TRUE(std::isnan(pm::log10(std::nan(""))));
    // A subnormal argument has no implicit leading bit, so its exponent can't be read straight
    // from the exponent field.
    EXPECT_EQ(pm::log10(std::ldexp(1.0, -1074)), std::log10(std::ldexp(1.0, -1074)));
}

TEST(PortableExp, Log10IsWithinAnUlp)
{
    // Every ratio the game-3 volume law takes the logarithm of, then a sweep
    // over the whole range and one close to 1.
    for (int v = 1; v <= 100; ++v) {
        double const x = 100.0 / double(v);
        auto const reference = static_cast<double>(std::log10(static_cast<long double>(x)));
        EXPECT_LE(ulps_apart(pm::log10(x), reference), 1) << v;
        // The law truncates -2000 log10: the same hundredths of a decibel.
        EXPECT_EQ(std::trunc(pm::log10(x) * -2000.0), std::trunc(reference * -2000.0)) << v;
    }
    std::mt19937_64 rng(11);
    // Drawing the exponent rather than the value spreads the arguments evenly over magnitudes from
    // 2^-1000 to 2^1000. Near 1 the logarithm approaches zero, where a small absolute error is a
    // large relative one.
    std::uniform_real_distribution<double> exponent(-1000.0, 1000.0), near_one(0.9, 1.1);
    int differs_from_reference = 0;
    for (int i = 0; i < 200000; ++i) {
        double const x = i % 2 ? std::exp2(exponent(rng)) : near_one(rng);
        double const mine = pm::log10(x);
        auto const reference = static_cast<double>(std::log10(static_cast<long double>(x)));
        EXPECT_LE(ulps_apart(mine, reference), 1) << std::hexfloat << x;
        differs_from_reference += mine != reference;
        if (HasFailure())
            return;
    }
    EXPECT_LT(differs_from_reference, 200);
}

TEST(PortableExp, PowSpecialValues)
{
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y, expected;
    };
    // An exponent of 0 gives 1 even for a NaN base. An odd whole exponent keeps the sign of a
    // negative base or zero, an even one drops it: -0.0 to the power -1 is minus infinity, to the
    // power -2 plus infinity.
    Case const cases[] = {
        { 2.0, 10.0, 1024.0 }, { 2.0, -2.0, 0.25 }, { 9.0, 0.5, 3.0 }, { 5.0, 1.0, 5.0 }, { 1.0, inf, 1.0 },
        { 7.0, 0.0, 1.0 }, { std::nan(""), 0.0, 1.0 }, { 0.0, 3.0, 0.0 }, { -0.0, 3.0, -0.0 }, { 0.0, -1.0, inf },
        { -0.0, -1.0, -inf }, { -0.0, -2.0, inf }, { -2.0, 3.0, -8.0 }, { -2.0, 2.0, 4.0 }, { 0.5, inf, 0.0 },
        { 0.5, -inf, inf }, { 2.0, inf, inf }, { -1.0, inf, 1.0 }, { inf, -1.0, 0.0 }, { -inf, 3.0, -inf },
        { 10.0, 400.0, inf }, { 0.5, 2000.0, 0.0 },
    };
    for (auto const& c : cases) {
        double const got = pm::pow(c.x, c.y);
        EXPECT_EQ(got, c.expected) << c.x << " ^ " << c.y;
        // -0.0 compares equal to 0.0, so the sign needs its own check.
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.x << " ^ " << c.y;
    }
    // A negative base has a real power only for whole exponents.
    EXPECT_TRUE(std::isnan(pm::pow(-2.0, 0.5)));
    EXPECT_TRUE(std::isnan(pm::pow(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(pm::pow(2.0, std::nan(""))));
}

TEST(PortableExp, PowIsCorrectlyRounded)
{
    // The lip sync's bases ((2/3) and smoothing ratios below 1) at frame
    // counts from 0.001 on, then a sweep over wide bases and exponents.
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> base(0.01, 1.0), frames(0.001, 40.0), exponent(-60.0, 60.0), y_wide(-30.0, 30.0);
    int differs_from_reference = 0;
    for (int i = 0; i < 200000; ++i) {
        double x = 0, y = 0;
        // The rounds take turns: the fixed base 2/3 as a double, a random base up to 1, and a base
        // of any size.
        if (i % 3 == 0) {
            x = 0.6666666666666666;
            y = frames(rng);
        } else if (i % 3 == 1) {
            x = base(rng);
            y = frames(rng);
        } else {
            // The binary exponent of the power can reach 60 * 30 = 1800 either way, so some draws
            // overflow to infinity or underflow to zero, and the functions must agree there too.
            x = std::exp2(exponent(rng));
            y = y_wide(rng);
        }
        double const mine = pm::pow(x, y);
        auto const reference = static_cast<double>(std::pow(static_cast<long double>(x), static_cast<long double>(y)));
        EXPECT_LE(ulps_apart(mine, reference), 1) << std::hexfloat << x << " ^ " << y;
        differs_from_reference += mine != reference;
        EXPECT_LE(ulps_apart(mine, std::pow(x, y)), 1) << std::hexfloat << x << " ^ " << y;
        if (HasFailure())
            return;
    }
    EXPECT_LT(differs_from_reference, 200);
}

} // namespace portable_exp_test
