// Inner kernels of HNM6 key blocks: the inverse transform of one decoded
// plane, plainly and on vector lanes (the decoder takes the vector form
// unless the build turns vector code off; both give the same values).
#pragma once

#include "quelvara_codecs/hnm6.h"

#include <cstdint>

namespace quelvara_codecs::hnm6 {

// Transforms the 64 coefficients at `coefficients` (natural order) into
// `out` and sets them back to zero. `mask` is the written-position mask of
// the plane and must be exact: every row and column outside it holds only
// zeros, as the coefficient reader leaves them. The values equal those of
// aan_idct on the same block and mask.
void plane_idct_plain(std::int32_t* coefficients, std::uint16_t mask, Plane& out);
void plane_idct_vector(std::int32_t* coefficients, std::uint16_t mask, Plane& out);

inline void plane_idct(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
#ifdef QUELVARA_NO_VECTOR
    plane_idct_plain(coefficients, mask, out);
#else
    plane_idct_vector(coefficients, mask, out);
#endif
}

} // namespace quelvara_codecs::hnm6
