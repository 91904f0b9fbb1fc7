// The f32 steps rounded toward zero, against the processor's own arithmetic
// run in its toward-zero rounding mode (which the library never sets).
#include "quelvara_base/toward_zero.h"

#include "quelvara_base/cpu_features.h"
#include "quelvara_base/toward_zero_lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace toward_zero_test {

namespace {

using namespace quelvara_base;

// Operands of every kind: random bits (any exponent, subnormals), values
// near one another, and the sums' hard cases (huge and tiny together).
std::vector<float> operands()
{
    std::mt19937 random(1234);
    std::vector<float> out { 0.0f, -0.0f, 1.0f, -1.0f, 0.0625f, 0.70711f, 1e-26f, 16384.0f, -32768.0f,
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(), 3.0e38f };
    while (out.size() < 400) {
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(f))
            out.push_back(f);
        out.push_back(static_cast<float>(static_cast<std::int32_t>(random() % 65536) - 32768) * 0.25f);
    }
    return out;
}

enum class Op { Add, Sub, Mul, Div };

// The processor's result in toward-zero mode; volatile keeps the compiler
// from folding the operation outside the mode.
float hardware(Op op, float a, float b)
{
    volatile float x = a;
    volatile float y = b;
    std::fesetround(FE_TOWARDZERO);
    volatile float r = 0;
    switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    case Op::Div: r = x / y; break;
    }
    std::fesetround(FE_TONEAREST);
    return r;
}

TEST(TowardZeroF32, StepsMatchTheProcessorsTowardZeroMode)
{
    auto const values = operands();
    std::size_t checked = 0;
    for (float a : values) {
        for (float b : values) {
            for (Op op : { Op::Add, Op::Sub, Op::Mul, Op::Div }) {
                if (op == Op::Div && b == 0.0f)
                    continue;
                float const want = hardware(op, a, b);
                float const got = op == Op::Add ? f32tz::add(a, b) : op == Op::Sub ? f32tz::sub(a, b) : op == Op::Mul ? f32tz::mul(a, b) : f32tz::div(a, b);
                // Toward zero an overflow gives the largest finite value.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                    << a << " op " << int(op) << " " << b << ": " << got << " vs " << want;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 600000u);
}

TEST(TowardZeroF32, MixerValues)
{
    EXPECT_EQ(f32tz::add(-5.0f, 1e-26f), -4.9999995f);
    EXPECT_EQ(f32tz::add(5.0f, 1e-26f), 5.0f);
    EXPECT_EQ(f32tz::mul(1.0f, 0.70711f), 0.70711f);
    EXPECT_EQ(narrow_toward_zero(1.0 / 3.0), 0.3333333f);
    EXPECT_LT(narrow_toward_zero(1.0 / 3.0), static_cast<float>(1.0 / 3.0));
}

#ifdef QUELVARA_TOWARD_ZERO_LANES

// Every fourth operand pair through the lane steps; `normal` gets the
// products of mul_normal.
[[gnu::target("avx2")]] void lane_steps(bool adding, std::vector<float> const& a, std::vector<float> const& b, std::vector<float>& out,
    std::vector<double>& normal)
{
    for (std::size_t i = 0; i < a.size(); i += 4) {
        __m128 const x = _mm_loadu_ps(a.data() + i);
        __m128 const y = _mm_loadu_ps(b.data() + i);
        _mm_storeu_ps(out.data() + i, adding ? f32tz::lanes::add(x, y) : f32tz::lanes::mul(x, y));
        _mm256_storeu_pd(normal.data() + i, f32tz::lanes::mul_normal(x, y));
    }
}

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Pairs of every kind, four times a million of each but the specials:
// specials against each other (zeros, infinities, NaNs, subnormals, the
// range's ends, ties of 1 + 2^-24); random bits (any exponent); close
// exponents, where the f64 sum is exact; a tiny operand against a large
// one, where only TwoSum's remainder tells which way to truncate; products
// near overflow and deep in the subnormal range.
std::pair<std::vector<float>, std::vector<float>> lane_operands()
{
    std::vector<float> const specials { 0.0f, -0.0f, 1.0f, -1.0f, 0x1p-24f, -0x1p-24f, 0x1.000002p0f, 0x1.8p-24f, 1e-26f, -1e-26f,
        0.70711f, 16384.0f, -32768.0f, 32767.5f, 0x1p127f, -0x1p127f, std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), -std::numeric_limits<float>::min(),
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(), from_bits(0x007FFFFFu),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), from_bits(0x7FC00000u), from_bits(0xFFC00000u),
        from_bits(0x7FC12345u), from_bits(0x7F800001u) };
    std::vector<float> a;
    std::vector<float> b;
    for (float x : specials) {
        for (float y : specials) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    std::mt19937 random(99);
    auto bits = [&random] { return static_cast<std::uint32_t>(random()); };
    constexpr std::size_t kEach = 4'000'000;
    for (std::size_t n = 0; n < kEach; ++n) {
        a.push_back(from_bits(bits()));
        b.push_back(from_bits(bits()));
    }
    for (std::size_t n = 0; n < kEach; ++n) {
        std::uint32_t const x = bits();
        // The same exponent give or take 31, either sign.
        std::uint32_t const shift = (bits() % 63) << 23;
        std::uint32_t const y = ((x & 0x7F800000u) + shift - (31u << 23)) & 0x7F800000u;
        a.push_back(from_bits(x));
        b.push_back(from_bits((bits() & 0x807FFFFFu) | y));
    }
    for (std::size_t n = 0; n < kEach; ++n) {
        // A sample-sized value and a tiny one, or one half a step of it
        // (the ties of the f32 sum), with a random sign.
        float const large = static_cast<float>(static_cast<std::int32_t>(bits() % 65536) - 32768) * (1.0f + static_cast<float>(bits() % 64) * 0x1p-20f);
        float const tiny = bits() % 2 ? from_bits(bits() % 0x20000000u) : std::ldexp(large, -24) * (1.0f + static_cast<float>(bits() % 4) * 0x1p-23f);
        a.push_back(large);
        b.push_back(bits() % 2 ? tiny : -tiny);
    }
    for (std::size_t n = 0; n < kEach; ++n) {
        // Products near the top of the range and near the subnormal one.
        std::uint32_t const high = bits() % 2;
        std::uint32_t const e = high ? 0x5C000000u + (bits() % 0x01800000u) : 0x1E000000u + (bits() % 0x03000000u);
        a.push_back(from_bits((bits() & 0x80000000u) | e | (bits() & 0x007FFFFFu)));
        b.push_back(from_bits((bits() & 0x80000000u) | e | (bits() & 0x007FFFFFu)));
    }
    while (a.size() % 4 != 0) {
        a.push_back(1.0f);
        b.push_back(1.0f);
    }
    return { std::move(a), std::move(b) };
}

#endif

// The lane steps give the scalar steps' bits, NaNs included, and
// mul_normal the f64 of mul's wherever it applies; only where
// both operands are NaNs may they pick the other one (the processor keeps
// its first operand's, and the compiler orders a scalar sum as it likes).
TEST(TowardZeroLanes, StepsGiveTheScalarBits)
{
#ifdef QUELVARA_TOWARD_ZERO_LANES
    if (!has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    auto const [a, b] = lane_operands();
    std::vector<float> got(a.size());
    std::vector<double> normal(a.size());
    std::size_t subnormal = 0;
    std::size_t stepped_back = 0;
    std::size_t normal_products = 0;
    for (bool adding : { true, false }) {
        lane_steps(adding, a, b, got, normal);
        for (std::size_t i = 0; i < a.size(); ++i) {
            float const want = adding ? f32tz::add(a[i], b[i]) : f32tz::mul(a[i], b[i]);
            // mul_normal's products: zero, or of a normal's magnitude.
            double const product = std::fabs(static_cast<double>(a[i]) * static_cast<double>(b[i]));
            if (!adding && (product == 0.0 || (product >= 0x1p-126 && product < 0x1p128))) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(normal[i]), std::bit_cast<std::uint64_t>(static_cast<double>(want)))
                    << a[i] << " x " << b[i] << ": " << normal[i] << " vs " << want;
                ++normal_products;
            }
            if (std::isnan(a[i]) && std::isnan(b[i])) {
                ASSERT_TRUE(std::isnan(got[i])) << i;
                continue;
            }
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want))
                << a[i] << (adding ? " + " : " x ") << b[i] << ": " << got[i] << " vs " << want;
            subnormal += std::fpclassify(want) == FP_SUBNORMAL ? 1 : 0;
            double const exact = adding ? static_cast<double>(a[i]) + static_cast<double>(b[i]) : static_cast<double>(a[i]) * static_cast<double>(b[i]);
            stepped_back += std::isfinite(want) && static_cast<float>(exact) != want ? 1 : 0;
        }
    }
    // The inputs reach the cases they are there for.
    EXPECT_GT(subnormal, 100'000u);
    EXPECT_GT(stepped_back, 1'000'000u);
    EXPECT_GT(normal_products, 5'000'000u);
#else
    GTEST_SKIP() << "no lane steps in this build";
#endif
}

} // namespace

} // namespace toward_zero_test
