// The scripts' angle and clock arithmetic in the precision modes, over the
// camera's round-toward-zero steps.
#include "quelvara2_engine/script/precision.h"

#include "quelvara_base/checked.h"

#include <cmath>
#include <limits>

#include <algorithm>

namespace quelvara2_engine::script::precision {

namespace {

// Converts angles and advances the clock so that each mode rounds at fixed points. The modes
// differ in where a result is narrowed to float and in which direction, so the order of the
// operations and the constants' widths are part of the result. Merging two steps or reordering a
// product can change the last bit.
constexpr double kPiF = 3.1415927410125732;          // float's pi, widened
constexpr double kDegToRadF = 0.017453292384743690;  // float's pi/180, widened
constexpr double kInv180F = 0.0055555556900799274;   // float's 1/180, widened

} // namespace

std::int32_t degrees(std::uint8_t mode, float radians)
{
    double e = 0;
    if (mode == 1) {
        // Kept in a float so the product is rounded before the division.
        float p = radians * 180.0f;
        e = static_cast<double>(p / 3.1415927f);
    } else if (mode == 2) {
        e = div_toward_zero(mul_toward_zero(static_cast<double>(radians), 180.0), kPiF);
    } else {
        e = static_cast<double>(radians) * 180.0 / kPiF;
    }
    // Truncation toward zero; NaN or a magnitude of 2^63 or more gives 0.
    auto whole = quelvara_base::checked_cast<std::int64_t>(e).value_or(0);
    if (std::isnan(e) || std::fabs(e) >= 9223372036854775808.0)
        whole = 0;
    // Keeps the low 32 bits, so 4294967301 becomes 5.
    auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
    // -90 becomes 270, but -400 becomes -40, as 360 is added a single time.
    if (d < 0)
        d = static_cast<std::int32_t>(static_cast<std::uint32_t>(d) + 360u);
    return d;
}

float deg_to_rad(std::uint8_t mode, std::int32_t deg)
{
    auto d = static_cast<double>(deg);
    // Modes 0 and 1 share the line below: one double product, rounded once to float.
    if (mode == 2)
        return to_f32_toward_zero(mul_toward_zero(d, kDegToRadF));
    return static_cast<float>(d * kDegToRadF);
}

float deg_to_rad_q3(std::uint8_t mode, std::int32_t deg)
{
    auto d = static_cast<double>(deg);
    switch (mode) {
    // Multiplies by pi first and narrows before the float factor, so there are two roundings where
    // mode 0 has one final narrowing.
    case 1: return static_cast<float>(d * kPiF) * 0.0055555557f;
    case 2: return to_f32_toward_zero(mul_toward_zero(mul_toward_zero(d, kPiF), kInv180F));
    default: return static_cast<float>(d * kPiF * kInv180F);
    }
}

float clock_add(std::uint8_t mode, float clock, double now, double previous, double& wide)
{
    switch (mode) {
    case 1: {
        // The times are subtracted in double, so a short step survives even when both are large;
        // wide then gets the already rounded float sum.
        float sum = static_cast<float>(now - previous) + clock;
        wide = static_cast<double>(sum);
        return sum;
    }
    case 2: {
        double elapsed = sub_toward_zero(now, previous);
        // Here wide keeps the sum before it is narrowed.
        wide = add_toward_zero(elapsed, static_cast<double>(clock));
        return to_f32_toward_zero(wide);
    }
    default:
        wide = (now - previous) + static_cast<double>(clock);
        return static_cast<float>(wide);
    }
}

float clock_sub_one(std::uint8_t mode, float clock)
{
    switch (mode) {
    case 1: return clock - 1.0f;
    case 2: return to_f32_toward_zero(sub_toward_zero(static_cast<double>(clock), 1.0));
    default: return static_cast<float>(static_cast<double>(clock) - 1.0);
    }
}

} // namespace quelvara2_engine::script::precision
