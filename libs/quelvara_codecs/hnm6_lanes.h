// Integer vectors of the HNM6 inverse transform, shared by the decoder's
// block transform and the plane kernels: four-lane loads, stores and 4 × 4
// and 8 × 8 transposes, and the one-dimensional transform on four (or,
// for the AVX2 kernels, eight) lines at once.
#pragma once

#ifndef QUELVARA_NO_VECTOR

#include <cstdint>
#include <cstring>

namespace quelvara_codecs::hnm6::lanes {

// Inlined everywhere: the transform variants rely on constant folding of
// the lines known to be zero.
#define QUELVARA_LANES_INLINE inline __attribute__((always_inline))

// Four 32-bit lanes (GCC/Clang vector extensions: SSE2 on x86-64, NEON on
// arm64). Sums wrap as unsigned; right shifts read the wrapped value as
// signed.
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));

QUELVARA_LANES_INLINE u32x4 load4(std::int32_t const* p)
{
    u32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QUELVARA_LANES_INLINE void store4(std::int32_t* p, u32x4 v) { std::memcpy(p, &v, sizeof v); }

// The one-dimensional transform on as many lines at once as a vector of
// type V (unsigned lanes, S the signed lanes of the same size) holds: e0 … e7
// are the vectors at `v`, `step` apart, element k of each line in
// v[k × step]. The constant products are shifts and sums (equal modulo 2^32).
// The eight-lane form serves the AVX2 kernels, which inline it.
template<class V, class S>
QUELVARA_LANES_INLINE void aan_lanes_of(V* v, int step)
{
    V e0 = v[0], e1 = v[step], e2 = v[2 * step], e3 = v[3 * step];
    V e4 = v[4 * step], e5 = v[5 * step], e6 = v[6 * step], e7 = v[7 * step];
    V a = e1 + e7 + e3 + e5;
    V b = e0 + e4;
    V c = e2 + e6;
    V d26 = e2 - e6;
    V t = V(S(d26 + (d26 << 1)) >> 1) - c;
    V d = t + e0 - e4;
    V d17 = e1 - e7, d35 = e3 - e5;
    V e = V(S((d17 << 5) - (d17 << 1) + (d35 << 3) + (d35 << 1)) >> 4);
    V s = (e1 + e7) - (e3 + e5);
    V g = V(S(s + (s << 1)) >> 1);
    V d71 = e7 - e1;
    V f = g + V(S((d71 << 3) + (d71 << 2) + d71 + (d35 << 5) - (d35 << 1)) >> 4);
    V dd = e - a;
    V e04 = e0 - e4 - t;
    v[0] = a + b + c;
    v[step] = d + e - a;
    v[2 * step] = g + e04 - dd;
    v[3 * step] = b - c - f + dd;
    v[4 * step] = f + b - c - dd;
    v[5 * step] = e04 - g + dd;
    v[6 * step] = a + d - e;
    v[7 * step] = b + c - a;
}

QUELVARA_LANES_INLINE void aan_lanes(u32x4* v, int step) { aan_lanes_of<u32x4, i32x4>(v, step); }

QUELVARA_LANES_INLINE void transpose4(u32x4& a, u32x4& b, u32x4& c, u32x4& d)
{
    u32x4 ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    u32x4 cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
}

// The block as 16 vectors, v[2r + h] holding row r, columns 4h … 4h + 3;
// transposed in place.
QUELVARA_LANES_INLINE void transpose8(u32x4* v)
{
    transpose4(v[0], v[2], v[4], v[6]);
    transpose4(v[1], v[3], v[5], v[7]);
    transpose4(v[8], v[10], v[12], v[14]);
    transpose4(v[9], v[11], v[13], v[15]);
    for (int r = 0; r < 4; ++r) {
        u32x4 t = v[2 * r + 1];
        v[2 * r + 1] = v[8 + 2 * r];
        v[8 + 2 * r] = t;
    }
}

#undef QUELVARA_LANES_INLINE

} // namespace quelvara_codecs::hnm6::lanes

#endif
