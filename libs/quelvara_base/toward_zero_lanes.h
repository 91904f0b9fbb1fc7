// The f32 steps rounded toward zero four lanes at a time in AVX2, for the
// loops that run them over whole blocks (the 3D edition's mixer). Each lane
// gives the bits of the scalar step in toward_zero.h for every input:
// subnormals, infinities, overflow, NaN.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_TOWARD_ZERO_LANES 1

#include <immintrin.h>

#include <cstdint>

namespace quelvara_base::f32tz::lanes {

// f32tz::detail::narrow on four f64 values: the nearest f32, moved one step
// toward zero when it lies farther from zero than the value. An overflow to
// infinity steps back to the largest finite f32, as truncation gives; a NaN
// or an infinite value compares false and is kept.
[[gnu::target("avx2")]] inline __m128 narrow(__m256d e)
{
    __m256d const sign = _mm256_set1_pd(-0.0);
    __m128 const f = _mm256_cvtpd_ps(e);
    __m256d const outward = _mm256_cmp_pd(_mm256_andnot_pd(sign, e), _mm256_andnot_pd(sign, _mm256_cvtps_pd(f)), _CMP_LT_OQ);
    // The 64-bit masks to 32-bit ones: the low half of each lane.
    __m128i const down = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(outward), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(f), down));
}

// f32tz::add with the second operand's f32 values given as f64 lanes (the
// form mul_normal gives).
[[gnu::target("avx2")]] inline __m128 add(__m128 a, __m256d y)
{
    __m256d const x = _mm256_cvtps_pd(a);
    __m256d const s = _mm256_add_pd(x, y);
    __m256d const yv = _mm256_sub_pd(s, x);
    __m256d const xv = _mm256_sub_pd(s, yv);
    __m256d const e = _mm256_add_pd(_mm256_sub_pd(y, yv), _mm256_sub_pd(x, xv));
    // Inward: a remainder that is not zero and whose sign differs from the
    // sum's. Its all-ones mask adds -1 to the sum's bits.
    __m256d const inward = _mm256_blendv_pd(_mm256_setzero_pd(), _mm256_cmp_pd(e, _mm256_setzero_pd(), _CMP_NEQ_OQ), _mm256_xor_pd(e, s));
    return narrow(_mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(s), _mm256_castpd_si256(inward))));
}

// f32tz::add: the f64 sum, moved one f64 step toward zero where TwoSum's
// remainder points inward, then narrowed. Finite f32 operands always give a
// finite sum and remainder; a NaN or infinite sum has a NaN remainder, which
// compares false, so it keeps its value as the scalar step does.
[[gnu::target("avx2")]] inline __m128 add(__m128 a, __m128 b) { return add(a, _mm256_cvtps_pd(b)); }

// f32tz::mul as f64 lanes, for operands whose exact product is zero or of
// an f32 normal's magnitude (2^-126 up to below 2^128): there truncation to
// f32 clears the f64 significand's low 29 bits, and the f64 product is exact.
// Other products take mul.
[[gnu::target("avx2")]] inline __m256d mul_normal(__m128 a, __m128 b)
{
    __m256d const p = _mm256_mul_pd(_mm256_cvtps_pd(a), _mm256_cvtps_pd(b));
    return _mm256_and_pd(p, _mm256_castsi256_pd(_mm256_set1_epi64x(~((std::int64_t { 1 } << 29) - 1))));
}

// f32tz::mul: the f64 product is exact, so narrowing it is the whole step.
[[gnu::target("avx2")]] inline __m128 mul(__m128 a, __m128 b) { return narrow(_mm256_mul_pd(_mm256_cvtps_pd(a), _mm256_cvtps_pd(b))); }

} // namespace quelvara_base::f32tz::lanes

#endif
