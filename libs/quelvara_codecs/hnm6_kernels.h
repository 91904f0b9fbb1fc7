// Inner kernels of HNM6 key blocks: the inverse transform of one decoded
// plane, plainly and on vector lanes (the decoder takes the vector form
// unless the build turns vector code off; both give the same values).
#pragma once

#include "quelvara_codecs/hnm6.h"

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

} // namespace quelvara_codecs::hnm6
