// Float-to-integer conversions that are defined for every input.
//
// A plain cast of NaN or of a value outside the target's range is undefined
// behaviour in C++. The games' logic was written for conversions that
// truncate toward zero and saturate at the target's bounds, with NaN giving
// zero; `saturate_cast` reproduces exactly that, and `checked_cast` refuses
// what does not fit.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

namespace quelvara_base {

// Truncates toward zero; NaN gives 0; values beyond the target's range give
// its minimum or maximum.
template<std::integral I, std::floating_point F>
constexpr I saturate_cast(F value)
{
    if (value != value)
        return 0;
    // The bounds as F: the lower bound is exact (a power of two or zero); the
    // upper bound is compared as "value >= 2^bits" to stay exact too.
    constexpr F lower = static_cast<F>(std::numeric_limits<I>::min());
    constexpr F upper_exclusive = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
    if (value <= lower)
        return std::numeric_limits<I>::min();
    if (value >= upper_exclusive)
        return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

// Truncates toward zero when the truncated value fits; none for NaN,
// infinities and values out of range.
template<std::integral I, std::floating_point F>
constexpr std::optional<I> checked_cast(F value)
{
    if (value != value)
        return std::nullopt;
    F t = value < 0 ? -std::floor(-value) : std::floor(value);
    constexpr F lower = static_cast<F>(std::numeric_limits<I>::min());
    constexpr F upper_exclusive = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
    if (t < lower || t >= upper_exclusive)
        return std::nullopt;
    return static_cast<I>(t);
}

// Truncates a value that the caller has already clamped into [0, 2^31)
// (so it is no NaN): no checks, which lets loops over such values run on
// vector lanes. Anything outside that range is a caller's fault.
inline std::int32_t truncate_clamped(float v) { return static_cast<std::int32_t>(v); }

inline std::int32_t to_i32(double v) { return saturate_cast<std::int32_t>(v); }
inline std::int32_t to_i32(float v) { return saturate_cast<std::int32_t>(v); }
inline std::uint32_t to_u32(double v) { return saturate_cast<std::uint32_t>(v); }
inline std::uint32_t to_u32(float v) { return saturate_cast<std::uint32_t>(v); }
inline std::int64_t to_i64(double v) { return saturate_cast<std::int64_t>(v); }
inline std::int16_t to_i16(float v) { return saturate_cast<std::int16_t>(v); }
inline std::uint8_t to_u8(float v) { return saturate_cast<std::uint8_t>(v); }

} // namespace quelvara_base
