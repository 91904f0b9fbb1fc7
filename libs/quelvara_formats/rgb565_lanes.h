// The `replicated` widening of RGB565 pixels in vector lanes, for the
// kernels that widen eight or sixteen pixels at a time: the same values as
// the table, each pixel in the low 16 bits of its 32-bit lane.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace quelvara_formats::rgb565 {

[[gnu::target("avx2")]] inline __m256i replicated_lanes_avx2(__m256i pixels)
{
    __m256i const five = _mm256_set1_epi32(31), six = _mm256_set1_epi32(63);
    __m256i const r = _mm256_srli_epi32(pixels, 11);
    __m256i const g = _mm256_and_si256(_mm256_srli_epi32(pixels, 5), six);
    __m256i const b = _mm256_and_si256(pixels, five);
    __m256i const r8 = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
    __m256i const g8 = _mm256_or_si256(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
    __m256i const b8 = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r8, 16), _mm256_slli_epi32(g8, 8)), b8);
}

[[gnu::target("avx512f")]] inline __m512i replicated_lanes_avx512(__m512i pixels)
{
    __m512i const five = _mm512_set1_epi32(31), six = _mm512_set1_epi32(63);
    __m512i const r = _mm512_srli_epi32(pixels, 11);
    __m512i const g = _mm512_and_si512(_mm512_srli_epi32(pixels, 5), six);
    __m512i const b = _mm512_and_si512(pixels, five);
    __m512i const r8 = _mm512_or_si512(_mm512_slli_epi32(r, 3), _mm512_srli_epi32(r, 2));
    __m512i const g8 = _mm512_or_si512(_mm512_slli_epi32(g, 2), _mm512_srli_epi32(g, 4));
    __m512i const b8 = _mm512_or_si512(_mm512_slli_epi32(b, 3), _mm512_srli_epi32(b, 2));
    return _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(r8, 16), _mm512_slli_epi32(g8, 8)), b8);
}

} // namespace quelvara_formats::rgb565

#endif
