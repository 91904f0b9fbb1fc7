// The span path's inline round-toward-zero steps give the camera's mode-2
// results bit for bit, over seeded arguments of every exponent and the
// special values.
#include "quelvara2_engine/warp/toward_zero.h"

#include "quelvara2_engine/warp/pii.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace warp_toward_zero_test {

namespace {

using namespace quelvara2_engine;

bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b)); }

std::vector<double> arguments()
{
    std::vector<double> out { 0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 1e-310, -1e-310, 0x1p-900, 0x1p995, -0x1p995, 0x1p1000,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 3.4028235677973366e38, 3.4028235677973362e38, -3.402823669209385e38 };
    std::mt19937_64 random(24);
    // Random bit patterns (every exponent), and values of the sizes a span sees.
    for (int i = 0; i < 3000; ++i)
        out.push_back(std::bit_cast<double>(random()));
    std::uniform_real_distribution<double> span(-5e9, 5e9);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    for (int i = 0; i < 3000; ++i) {
        out.push_back(span(random));
        out.push_back(static_cast<double>(static_cast<float>(unit(random))));
    }
    return out;
}

TEST(TowardZeroSteps, MatchTheCameraMode)
{
    auto const args = arguments();
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, args.size() - 1);
    camera::Fpu const f(camera::kFpuTowardZero);
    std::size_t wrong = 0;
    for (int i = 0; i < 400'000; ++i) {
        double a = args[pick(random)], b = args[pick(random)];
        if (i % 4 == 0) // close operands, where sums cancel
            b = -std::nextafter(a, 0.0);
        wrong += !same(warp::tz::add(a, b), f.add(a, b));
        wrong += !same(warp::tz::sub(a, b), f.sub(a, b));
        wrong += !same(warp::tz::mul(a, b), f.mul(a, b));
        wrong += !same(warp::tz::div(a, b), f.div(a, b));
        wrong += !same(warp::tz::narrow(a), static_cast<double>(f.narrow(a)));
    }
    EXPECT_EQ(wrong, 0u);
}

// Products and quotients decided through the significands as whole
// numbers: exact ones, ones a unit off an exact one, and ones whose nearest
// result lies at the edges of the normal range (where the exact remainder
// takes over) keep the camera's bits.
TEST(TowardZeroSteps, ProductsAndQuotientsAtTheirEdges)
{
    std::mt19937_64 random(53);
    auto significand = [&] { return 1.0 + double(random() >> 11) * 0x1p-52; };
    auto nudged = [&](double x, int units) {
        for (; units != 0; units += units > 0 ? -1 : 1)
            x = std::nextafter(x, units > 0 ? INFINITY : -INFINITY);
        return x;
    };
    auto sign = [&](double x) { return random() % 2 ? -x : x; };
    std::uniform_int_distribution<int> units(-2, 2);
    // Exponents of results: everyday ones, and around the least normal, the
    // subnormals and the largest values.
    std::array<int, 9> const exponents { 0, -30, 30, -1021, -1022, -1023, -1070, 1023, 1022 };
    camera::Fpu const f(camera::kFpuTowardZero);
    std::size_t wrong = 0;
    for (int i = 0; i < 400'000; ++i) {
        int const e = exponents[std::size_t(i) % exponents.size()];
        double const b = sign(std::ldexp(significand(), int(random() % 200) - 100));
        // A short significand makes products and quotients exact.
        double const whole = double(random() % 4096 + 1);
        double const result = std::ldexp(i % 3 == 0 ? whole : significand(), e);
        double const a = nudged(sign(result) * b, i % 2 ? units(random) : 0);
        double const c = nudged(sign(result) / b, i % 2 ? units(random) : 0);
        wrong += !same(warp::tz::div(a, b), f.div(a, b));
        wrong += !same(warp::tz::mul(c, b), f.mul(c, b));
        wrong += !same(warp::tz::div(1.0, c), f.div(1.0, c));
        wrong += !same(warp::tz::div(a, std::ldexp(1.0, e % 64)), f.div(a, std::ldexp(1.0, e % 64)));
        // Short significands on both sides: exact products and quotients.
        double const s = sign(std::ldexp(double(random() % 4096 + 1), int(random() % 200) - 100));
        wrong += !same(warp::tz::mul(result, s), f.mul(result, s));
        wrong += !same(warp::tz::div(result * s, s), f.div(result * s, s));
    }
    EXPECT_EQ(wrong, 0u);
}

// The truncated product takes the nearest product's shortcut only where it
// cannot differ: products near integers, at the 32-bit limits and special.
TEST(TowardZeroSteps, TruncatedProducts)
{
    auto args = arguments();
    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::int64_t> whole(-2147483650ll, 2147483650ll);
    std::uniform_int_distribution<int> ulps(-3, 3);
    std::size_t wrong = 0;
    for (int i = 0; i < 400'000; ++i) {
        // a·b within a few ulps of an integer: b = n / a nudged.
        double a = std::bit_cast<double>(random()) , b;
        if (i % 2 == 0 || !std::isfinite(a) || a == 0.0) {
            a = std::ldexp(1.0 + double(random() >> 11) * 0x1p-53, int(random() % 40) - 20);
            double target = double(whole(random));
            b = target / a;
            for (int k = ulps(random); k != 0; k += k > 0 ? -1 : 1)
                b = std::nextafter(b, k > 0 ? INFINITY : -INFINITY);
        } else {
            b = args[random() % args.size()];
        }
        wrong += warp::pii::truncated_product(a, b) != warp::pii::trunc32(warp::tz::mul(a, b));
    }
    EXPECT_EQ(wrong, 0u);
}

// A block start's truncated texture position from the nearest quotient and
// products equals the one from the toward-zero steps, also where the
// products fall within a few units of an integer or outside 32 bits, and
// for special values.
TEST(TowardZeroSteps, TruncatedBlockPoints)
{
    auto const args = arguments();
    std::mt19937_64 random(31);
    std::uniform_int_distribution<std::int64_t> whole(-2147483650ll, 2147483650ll);
    std::uniform_int_distribution<int> ulps(-4, 4);
    auto near_whole = [&](double w) {
        // uw such that (1/w)·uw lies within a few units of an integer.
        double uw = double(whole(random)) * w;
        for (int k = ulps(random); k != 0; k += k > 0 ? -1 : 1)
            uw = std::nextafter(uw, k > 0 ? INFINITY : -INFINITY);
        return uw;
    };
    std::size_t wrong = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        double w, uw, vw;
        if (i % 8 == 7) {
            w = args[random() % args.size()];
            uw = args[random() % args.size()];
            vw = args[random() % args.size()];
        } else {
            // 1/z of the sizes a span sees, and scaled texture coordinates.
            w = std::ldexp(1.0 + double(random() >> 11) * 0x1p-53, int(random() % 30) - 20);
            uw = i % 2 == 0 ? near_whole(w) : std::ldexp(double(std::int64_t(random())) * 0x1p-63, int(random() % 40) - 10);
            vw = i % 3 == 0 ? near_whole(w) : std::ldexp(double(std::int64_t(random())) * 0x1p-63, int(random() % 40) - 10);
        }
        double const z = warp::tz::div(1.0, w);
        std::array<std::int32_t, 2> const exact { warp::pii::trunc32(warp::tz::mul(z, uw)), warp::pii::trunc32(warp::tz::mul(z, vw)) };
        wrong += warp::pii::truncated_block_point(w, uw, vw) != exact;
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace

} // namespace warp_toward_zero_test
