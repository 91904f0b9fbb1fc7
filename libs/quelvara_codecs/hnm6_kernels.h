// Inner kernels of HNM6 key blocks: the inverse transform of one decoded
// plane, plainly, on four vector lanes and, on x86-64, on eight AVX2 lanes
// (the decoder takes the widest form the build and processor allow; all
// give the same values).
#pragma once

#include "quelvara_codecs/hnm6.h"
#include "quelvara_base/cpu_features.h"

#include <cstddef>
#include <cstdint>

namespace quelvara_codecs::hnm6 {

// Transforms the 64 coefficients at `coefficients` (natural order) into
// `out` and sets them back to zero. `mask` is the written-position mask of
// the plane and must be exact: every row and column outside it holds only
// zeros, as the coefficient reader leaves them. The values equal those of
// aan_idct on the same block and mask. Returns true when every value of
// `out` lies within −16384 … 16383, where the colour conversion may use
// 16-bit lanes.
bool plane_idct_plain(std::int32_t* coefficients, std::uint16_t mask, Plane& out);
// The distance between the coefficient blocks of a key block's planes: 64
// values and a spare entry that takes the reader's writes past the block.
inline constexpr std::size_t kCoefficientStride = 72;
bool plane_idct_vector(std::int32_t* coefficients, std::uint16_t mask, Plane& out);

inline bool plane_idct(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
#ifdef QUELVARA_NO_VECTOR
    return plane_idct_plain(coefficients, mask, out);
#else
    return plane_idct_vector(coefficients, mask, out);
#endif
}

// The key-block colour conversion of keyblock_pixels_vector for planes that
// all lie within −16384 … 16383, without testing them.
template<class Pixel>
void keyblock_pixels_narrow(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride);

#if !defined(QUELVARA_NO_VECTOR) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_HNM6_AVX2 1
// The AVX2 forms of plane_idct_vector and keyblock_pixels_narrow, with the
// same contracts and values; only for processors where has_avx2() is true.
using quelvara_base::has_avx2;
[[gnu::target("avx2")]] bool plane_idct_avx2(std::int32_t* coefficients, std::uint16_t mask, Plane& out);
template<class Pixel>
[[gnu::target("avx2")]] void keyblock_pixels_narrow_avx2(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride);
// A whole key block: the three planes' coefficients (kCoefficientStride
// apart, with their masks) transformed into `planes` and set back to zero,
// as plane_idct_avx2 does each; then, when every plane fits the 16-bit
// lanes, the pixels written as keyblock_pixels_narrow_avx2 does and true
// returned. False leaves the pixels to the caller.
template<class Pixel>
[[gnu::target("avx2")]] bool keyblock_avx2(std::int32_t* coefficients, std::uint16_t const* masks, Plane* planes, Pixel* dst, std::size_t stride);
#endif

} // namespace quelvara_codecs::hnm6
