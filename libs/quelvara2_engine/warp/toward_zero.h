// Inline round-toward-zero steps for the span path's inner loops: the same
// error-free transformations as the camera's precision mode 2, with the
// common case (finite operands of ordinary size) written out here so that a
// span costs no calls; anything else goes to the camera's general steps, so
// every result is the mode's to the bit.
#pragma once

#include "quelvara2_engine/camera/precision.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace quelvara2_engine::warp::tz {

namespace detail {

// Dekker's remainder and Veltkamp's split are exact for operands below 2^995
// and products above 2^-900, as in the camera's steps.
inline constexpr double kSplitLimit = 0x1p995;
inline constexpr double kTinyProduct = 0x1p-900;

inline double product_error(double a, double b, double p)
{
    double const ta = a * 134217729.0;
    double const ahi = ta - (ta - a);
    double const alo = a - ahi;
    double const tb = b * 134217729.0;
    double const bhi = tb - (tb - b);
    double const blo = b - bhi;
    return alo * blo + (alo * bhi + ((ahi * bhi - p) + ahi * blo));
}

inline bool ordinary(double a, double b, double p)
{
    return std::fabs(a) < kSplitLimit && std::fabs(b) < kSplitLimit && std::fabs(p) > kTinyProduct;
}

// x, or its neighbour toward zero when `down` is set (x finite and not zero).
inline double step_toward_zero(double x, bool down)
{
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(down));
}

// Products and quotients of normal operands with a normal nearest result
// are compared with the exact value through the significands as whole
// numbers (a product of two below 2^106): the nearest result is one step
// too far from zero exactly where it passes the exact value.
[[gnu::always_inline]] inline std::uint64_t significand(std::uint64_t bits) { return (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52); }

[[gnu::always_inline]] inline int biased_exponent(std::uint64_t bits) { return static_cast<int>((bits >> 52) & 0x7FF); }

// Whether the biased exponent belongs to a normal number.
[[gnu::always_inline]] inline bool normal_exponent(int e) { return static_cast<unsigned>(e - 1) < 0x7FEu; }

// m · 2^shift (shift in [1, 63]).
[[gnu::always_inline]] inline unsigned __int128 shifted(std::uint64_t m, int shift) { return static_cast<unsigned __int128>(m) << shift; }

} // namespace detail

inline double add(double a, double b)
{
    double const s = a + b;
    if (!std::isfinite(s))
        return s;
    double const bv = s - a;
    double const av = s - bv;
    double const e = (b - bv) + (a - av);
    // TwoSum's difference overflowed at the top of the range: the camera's
    // step takes the error from the halved operands.
    if (!std::isfinite(e)) [[unlikely]]
        return camera::add_toward_zero(a, b);
    // The rounding direction is data: the step is chosen without a branch.
    bool const down = (e != 0.0) & ((e < 0.0) != (s < 0.0));
    return detail::step_toward_zero(s, down);
}

inline double sub(double a, double b) { return add(a, -b); }

[[gnu::always_inline]] inline double mul(double a, double b)
{
    double const p = a * b;
    auto const ab = std::bit_cast<std::uint64_t>(a), bb = std::bit_cast<std::uint64_t>(b), pb = std::bit_cast<std::uint64_t>(p);
    int const ea = detail::biased_exponent(ab), eb = detail::biased_exponent(bb), ep = detail::biased_exponent(pb);
    // |a·b| = ma·mb·2^(ea+eb-2150) and |p| = mp·2^(ep-1075).
    int const shift = ep + 1075 - ea - eb;
    if (detail::normal_exponent(ea) && detail::normal_exponent(eb) && detail::normal_exponent(ep) && static_cast<unsigned>(shift - 1) < 63u) [[likely]] {
        auto const exact = static_cast<unsigned __int128>(detail::significand(ab)) * detail::significand(bb);
        return detail::step_toward_zero(p, detail::shifted(detail::significand(pb), shift) > exact);
    }
    if (!detail::ordinary(a, b, p) || !std::isfinite(p))
        return camera::mul_toward_zero(a, b);
    double const e = detail::product_error(a, b, p);
    return detail::step_toward_zero(p, (e != 0.0) & ((e < 0.0) != (p < 0.0)));
}

[[gnu::always_inline]] inline double div(double a, double b)
{
    double const q = a / b;
    auto const ab = std::bit_cast<std::uint64_t>(a), bb = std::bit_cast<std::uint64_t>(b), qb = std::bit_cast<std::uint64_t>(q);
    int const ea = detail::biased_exponent(ab), eb = detail::biased_exponent(bb), eq = detail::biased_exponent(qb);
    // |b·q| = mb·mq·2^(eb+eq-2150) against |a| = ma·2^(ea-1075): q is too
    // far from zero where b·q passes a.
    int const shift = ea + 1075 - eb - eq;
    if (detail::normal_exponent(ea) && detail::normal_exponent(eb) && detail::normal_exponent(eq) && static_cast<unsigned>(shift - 1) < 63u) [[likely]] {
        auto const bq = static_cast<unsigned __int128>(detail::significand(bb)) * detail::significand(qb);
        return detail::step_toward_zero(q, bq > detail::shifted(detail::significand(ab), shift));
    }
    if (!std::isfinite(q) || q == 0.0 || !std::isfinite(b) || !detail::ordinary(b, q, a) || !(std::fabs(a) < detail::kSplitLimit))
        return camera::div_toward_zero(a, b);
    double const bq = b * q;
    double const d = (a - bq) - detail::product_error(b, q, bq);
    return detail::step_toward_zero(q, (d != 0.0) & ((std::signbit(d) != std::signbit(b)) != std::signbit(q)));
}

// The value narrowed to f32 toward zero and widened again.
inline double narrow(double e)
{
    float const f = static_cast<float>(e);
    if (!std::isfinite(f))
        return static_cast<double>(camera::narrow_toward_zero(e));
    bool const down = (f != 0.0f) & (std::fabs(e) < std::fabs(static_cast<double>(f)));
    return static_cast<double>(std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) - static_cast<std::uint32_t>(down)));
}

} // namespace quelvara2_engine::warp::tz
