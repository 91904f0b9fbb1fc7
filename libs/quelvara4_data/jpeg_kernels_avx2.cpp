// Sixteen-lane AVX2 forms of the JPEG decoder's 2:1 upsampling and colour
// conversion, built into every x86-64 binary and chosen at run time on
// processors that have AVX2; they give the bytes of the plain forms.
#include "quelvara4_data/jpeg_kernels.h"

#ifdef QUELVARA_JPEG_AVX2

#include <immintrin.h>

namespace quelvara4_data::jpeg::kernels {

namespace {

#define QUELVARA_JPEG_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

// Sixteen samples widened to 16-bit lanes.
QUELVARA_JPEG_AVX2_INLINE __m256i load16_u16(std::uint8_t const* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<__m128i const*>(p)));
}

// Sixteen 16-bit lanes saturated to bytes, in order.
QUELVARA_JPEG_AVX2_INLINE __m128i to_bytes(__m256i v)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// (a × ka + b × kb) >> 16 for sixteen lanes of a and b, in 32-bit lanes
// (no term overflows), the results back in 16-bit lanes; unpacking and
// packing work within each 128-bit half, so the lanes keep their order.
QUELVARA_JPEG_AVX2_INLINE __m256i madd_shift(__m256i a, __m256i b, __m256i pair)
{
    __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pair), 16);
    __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pair), 16);
    return _mm256_packs_epi32(lo, hi);
}

// 3 × near + far for sixteen samples from `at` on.
QUELVARA_JPEG_AVX2_INLINE __m256i column_sums(std::uint8_t const* near, std::uint8_t const* far, std::size_t at)
{
    return _mm256_add_epi16(_mm256_mullo_epi16(load16_u16(near + at), _mm256_set1_epi16(3)), load16_u16(far + at));
}

QUELVARA_JPEG_AVX2_INLINE __m256i pair16(std::int16_t lo, std::int16_t hi)
{
    return _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(lo) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(hi)) << 16));
}

} // namespace

// The same split of the table constants as the SSE2 form:
//   (91881 x + 32768) >> 16 = x + ((26345 x + 2 × 16384) >> 16)
//   (116130 x + 32768) >> 16 = 2x + ((−14942 x + 2 × 16384) >> 16)
//   (−22554 b − 46802 r + 32768) >> 16 = −r + ((−22554 b + 18734 r + 32768) >> 16)
// the last adding its 32768 after the madd, since 32768 is no 16-bit factor.
[[gnu::target("avx2")]] void ycc_to_rgb_avx2(std::uint8_t const* __restrict y_line, std::uint8_t const* __restrict cb_line,
    std::uint8_t const* __restrict cr_line, std::uint8_t* __restrict dst, std::size_t width)
{
    std::size_t x = 0;
    __m256i const bias = _mm256_set1_epi16(128), two = _mm256_set1_epi16(2);
    __m256i const red_pair = pair16(26345, 16384), blue_pair = pair16(-14942, 16384), green_pair = pair16(-22554, 18734);
    __m256i const half = _mm256_set1_epi32(32768);
    // Byte gathers of 16 interleaved R, G, B triples from the R, G and B
    // vectors: output vector k, taken from source s at mask kShuffle[k][s].
    alignas(16) static constexpr std::int8_t kShuffle[3][3][16] = {
        { { 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5 },
            { -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1 },
            { -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1 } },
        { { -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1 },
            { 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10 },
            { -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1 } },
        { { -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1 },
            { -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1 },
            { 10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15 } },
    };
    __m128i masks[3][3];
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 3; ++s)
            masks[k][s] = _mm_load_si128(reinterpret_cast<__m128i const*>(kShuffle[k][s]));
    for (; x + 16 <= width; x += 16) {
        __m256i luma = load16_u16(y_line + x);
        __m256i b = _mm256_sub_epi16(load16_u16(cb_line + x), bias);
        __m256i r = _mm256_sub_epi16(load16_u16(cr_line + x), bias);
        __m256i red = _mm256_add_epi16(r, madd_shift(r, two, red_pair));
        __m256i blue = _mm256_add_epi16(_mm256_add_epi16(b, b), madd_shift(b, two, blue_pair));
        __m256i g_lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(b, r), green_pair), half), 16);
        __m256i g_hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(b, r), green_pair), half), 16);
        __m256i green = _mm256_sub_epi16(_mm256_packs_epi32(g_lo, g_hi), r);
        // The terms lie within ±227 and luma within 0..255: the sums fit
        // 16 bits, and the saturating pack is the clamp.
        __m128i rgb[3] = { to_bytes(_mm256_add_epi16(luma, red)), to_bytes(_mm256_add_epi16(luma, green)),
            to_bytes(_mm256_add_epi16(luma, blue)) };
        for (int k = 0; k < 3; ++k) {
            __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(rgb[0], masks[k][0]), _mm_shuffle_epi8(rgb[1], masks[k][1])),
                _mm_shuffle_epi8(rgb[2], masks[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x + 16 * k), v);
        }
    }
    ycc_to_rgb_plain(y_line + x, cb_line + x, cr_line + x, dst + 3 * x, width - x);
}

[[gnu::target("avx2")]] void upsample_h2v2_avx2(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out)
{
    std::size_t i = 1;
    __m256i const three = _mm256_set1_epi16(3), seven = _mm256_set1_epi16(7), eight = _mm256_set1_epi16(8);
    // Sixteen samples at a time while sample i + 16 exists.
    for (; i + 17 <= cw; i += 16) {
        __m256i cur = _mm256_mullo_epi16(column_sums(near, far, i), three);
        __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(cur, column_sums(near, far, i - 1)), eight), 4);
        __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(cur, column_sums(near, far, i + 1)), seven), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
    }
    upsample_h2v2_rest(near, far, cw, out, i);
}

} // namespace quelvara4_data::jpeg::kernels

#endif
