// The AVX2 form of the Bink inverse DCT with its store into the picture:
// the column pass on the eight rows as vectors (every column at once), the
// block turned, the row pass the same way, and turned back. 32-bit lanes
// wrap and shift as the plain form's arithmetic does, so the bytes are the
// same.
#include "quelvara3_data/bink/dct.h"

#ifdef QUELVARA_BINK_AVX2

#include <immintrin.h>

namespace quelvara3_data::bink::kernels {

namespace {

#define QUELVARA_BINK_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

QUELVARA_BINK_AVX2_INLINE __m256i times(int k, __m256i v) { return _mm256_mullo_epi32(_mm256_set1_epi32(k), v); }

// One 8-point pass over eight lanes, in place.
QUELVARA_BINK_AVX2_INLINE void pass(__m256i s[8])
{
    __m256i const t0 = _mm256_add_epi32(s[0], s[4]);
    __m256i const t1 = _mm256_sub_epi32(s[0], s[4]);
    __m256i const t2 = _mm256_add_epi32(s[2], s[6]);
    __m256i const t3 = _mm256_srai_epi32(times(2896, _mm256_sub_epi32(s[2], s[6])), 11);
    __m256i const t4 = _mm256_add_epi32(s[5], s[3]);
    __m256i const t5 = _mm256_sub_epi32(s[5], s[3]);
    __m256i const t6 = _mm256_add_epi32(s[1], s[7]);
    __m256i const t7 = _mm256_sub_epi32(s[1], s[7]);
    __m256i const u0 = _mm256_add_epi32(t4, t6);
    __m256i const u1 = _mm256_srai_epi32(times(3784, _mm256_add_epi32(t5, t7)), 11);
    __m256i const u2 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_srai_epi32(times(-5352, t5), 11), u0), u1);
    __m256i const u3 = _mm256_sub_epi32(_mm256_srai_epi32(times(2896, _mm256_sub_epi32(t6, t4)), 11), u2);
    __m256i const u4 = _mm256_sub_epi32(_mm256_add_epi32(_mm256_srai_epi32(times(2217, t7), 11), u3), u1);
    __m256i const a = _mm256_add_epi32(t0, t2);  // t0 + t2
    __m256i const b = _mm256_sub_epi32(t0, t2);  // t0 - t2
    __m256i const c = _mm256_sub_epi32(_mm256_add_epi32(t1, t3), t2); // t1 + t3 - t2
    __m256i const d = _mm256_add_epi32(_mm256_sub_epi32(t1, t3), t2); // t1 - t3 + t2
    s[0] = _mm256_add_epi32(a, u0);
    s[1] = _mm256_add_epi32(c, u2);
    s[2] = _mm256_add_epi32(d, u3);
    s[3] = _mm256_sub_epi32(b, u4);
    s[4] = _mm256_add_epi32(b, u4);
    s[5] = _mm256_sub_epi32(d, u3);
    s[6] = _mm256_sub_epi32(c, u2);
    s[7] = _mm256_sub_epi32(a, u0);
}

// Rows become columns.
QUELVARA_BINK_AVX2_INLINE void turn(__m256i r[8])
{
    __m256i const a0 = _mm256_unpacklo_epi32(r[0], r[1]);
    __m256i const a1 = _mm256_unpackhi_epi32(r[0], r[1]);
    __m256i const a2 = _mm256_unpacklo_epi32(r[2], r[3]);
    __m256i const a3 = _mm256_unpackhi_epi32(r[2], r[3]);
    __m256i const a4 = _mm256_unpacklo_epi32(r[4], r[5]);
    __m256i const a5 = _mm256_unpackhi_epi32(r[4], r[5]);
    __m256i const a6 = _mm256_unpacklo_epi32(r[6], r[7]);
    __m256i const a7 = _mm256_unpackhi_epi32(r[6], r[7]);
    __m256i const b0 = _mm256_unpacklo_epi64(a0, a2);
    __m256i const b1 = _mm256_unpackhi_epi64(a0, a2);
    __m256i const b2 = _mm256_unpacklo_epi64(a1, a3);
    __m256i const b3 = _mm256_unpackhi_epi64(a1, a3);
    __m256i const b4 = _mm256_unpacklo_epi64(a4, a6);
    __m256i const b5 = _mm256_unpackhi_epi64(a4, a6);
    __m256i const b6 = _mm256_unpacklo_epi64(a5, a7);
    __m256i const b7 = _mm256_unpackhi_epi64(a5, a7);
    r[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
    r[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
    r[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
    r[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
    r[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
    r[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
    r[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
    r[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

// The transform with its final rounding: rows of results.
QUELVARA_BINK_AVX2_INLINE void transform(std::array<std::int32_t, 64> const& block, __m256i r[8])
{
    for (int y = 0; y < 8; ++y)
        r[y] = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(block.data() + 8 * y));
    pass(r);
    turn(r);
    pass(r);
    __m256i const half = _mm256_set1_epi32(127);
    for (int x = 0; x < 8; ++x)
        r[x] = _mm256_srai_epi32(_mm256_add_epi32(r[x], half), 8);
    turn(r);
}

// The low bytes of a row's eight lanes into the low eight bytes.
QUELVARA_BINK_AVX2_INLINE __m128i low_bytes(__m256i v)
{
    __m256i const picked = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                  0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    return _mm_unpacklo_epi32(_mm256_castsi256_si128(picked), _mm256_extracti128_si256(picked, 1));
}

} // namespace

void idct_put_avx2(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride)
{
    __m256i r[8];
    transform(block, r);
    for (std::size_t y = 0; y < 8; ++y)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * stride), low_bytes(r[y]));
}

void idct_add_avx2(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride)
{
    __m256i r[8];
    transform(block, r);
    for (std::size_t y = 0; y < 8; ++y) {
        auto* at = reinterpret_cast<__m128i*>(dst + y * stride);
        __m256i const pixels = _mm256_cvtepu8_epi32(_mm_loadl_epi64(at));
        _mm_storel_epi64(at, low_bytes(_mm256_add_epi32(pixels, r[y])));
    }
}

} // namespace quelvara3_data::bink::kernels

#endif
