// Arithmetic rounded toward zero without touching the processor's rounding
// mode: f64 steps built from error-free transformations, narrowing to f32
// toward zero, and the f32 steps of a processor running single precision
// with truncation (game 2's precision mode 2, the 3D edition's mixer).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace quelvara_base {

// The f64 next to x toward zero (x finite and not zero).
double toward_zero_neighbour(double x);

// The exact result of the operation rounded toward zero to f64.
double add_toward_zero(double a, double b);
double mul_toward_zero(double a, double b);
double div_toward_zero(double a, double b);
double sqrt_toward_zero(double a);
// The value narrowed to f32 toward zero (a finite value past the f32 range
// gives the largest finite f32; NaN stays NaN).
float narrow_toward_zero(double e);

// The f32 steps: the exact result of two f32 operands rounded toward zero to
// f32. Rounding toward zero to f64 first and then to f32 gives the same
// value as one rounding to f32, since every f32 is an f64 and truncation is
// monotone.
namespace f32tz {

namespace detail {

// The common case inline: a finite f32 that is not zero, one step back
// toward zero when the nearest value went outward.
inline float narrow(double e)
{
    float const f = static_cast<float>(e);
    if (!std::isfinite(f)) [[unlikely]]
        return narrow_toward_zero(e);
    bool const down = (f != 0.0f) & (std::fabs(e) < std::fabs(static_cast<double>(f)));
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) - static_cast<std::uint32_t>(down));
}

} // namespace detail

inline float add(float a, float b)
{
    double const x = a;
    double const y = b;
    double const s = x + y;
    // TwoSum's remainder: zero when the f64 sum is exact, which it is
    // whenever the operands' exponents lie within 29 of each other.
    double const yv = s - x;
    double const xv = s - yv;
    double const e = (y - yv) + (x - xv);
    if (e == 0.0 || !std::isfinite(s)) [[likely]]
        return detail::narrow(s);
    bool const down = (e < 0.0) != (s < 0.0);
    return detail::narrow(std::bit_cast<double>(std::bit_cast<std::uint64_t>(s) - static_cast<std::uint64_t>(down)));
}

inline float sub(float a, float b) { return add(a, -b); }

// The f64 product of two f32 values is exact (48 significant bits at most,
// and far from the f64 range's ends).
inline float mul(float a, float b) { return detail::narrow(static_cast<double>(a) * static_cast<double>(b)); }

inline float div(float a, float b) { return narrow_toward_zero(div_toward_zero(a, b)); }

} // namespace f32tz

} // namespace quelvara_base
