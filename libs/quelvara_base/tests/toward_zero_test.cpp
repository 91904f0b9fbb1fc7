// The f32 steps rounded toward zero, against the processor's own arithmetic
// run in its toward-zero rounding mode (which the library never sets).
#include "quelvara_base/toward_zero.h"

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

} // namespace

} // namespace toward_zero_test
