// Eight-lane AVX2 forms of the HNM6 key-block kernels (inverse transform of
// a plane, colour conversion), built into every x86-64 binary and chosen at
// run time on processors that have AVX2.
#include "quelvara_codecs/hnm6_kernels.h"
#include "quelvara_codecs/hnm6_lanes.h"

#ifdef QUELVARA_HNM6_AVX2

#include <immintrin.h>

#include <cstring>

namespace quelvara_codecs::hnm6 {

namespace {

// Helpers inlined into the AVX2 entry points below; the transform variants
// rely on constant folding of the lines known to be zero.
#define QUELVARA_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

// Eight 32-bit lanes, and sixteen 16-bit ones (GCC/Clang vector extensions,
// compiled to AVX2 inside these functions).
using u32x8 = std::uint32_t __attribute__((vector_size(32)));
using i32x8 = std::int32_t __attribute__((vector_size(32)));
using i16x16 = std::int16_t __attribute__((vector_size(32)));
using u16x16 = std::uint16_t __attribute__((vector_size(32)));

QUELVARA_AVX2_INLINE u32x8 load8(std::int32_t const* p)
{
    u32x8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first four values at `p`, the other lanes zero.
QUELVARA_AVX2_INLINE u32x8 load4_low(std::int32_t const* p)
{
    lanes::u32x4 v = lanes::load4(p);
    return __builtin_shufflevector(v, lanes::u32x4 {}, 0, 1, 2, 3, 4, 5, 6, 7);
}

QUELVARA_AVX2_INLINE void store8(std::int32_t* p, u32x8 v) { std::memcpy(p, &v, sizeof v); }

// Zeroes the 64 coefficients with eight stores written out one by one (a
// loop of them compiles to a string instruction whose start-up costs more).
QUELVARA_AVX2_INLINE void clear64(std::int32_t* p)
{
    __m256i const zero = _mm256_setzero_si256();
    auto* q = reinterpret_cast<__m256i*>(p);
    _mm256_storeu_si256(q + 0, zero), _mm256_storeu_si256(q + 1, zero), _mm256_storeu_si256(q + 2, zero), _mm256_storeu_si256(q + 3, zero);
    _mm256_storeu_si256(q + 4, zero), _mm256_storeu_si256(q + 5, zero), _mm256_storeu_si256(q + 6, zero), _mm256_storeu_si256(q + 7, zero);
}

QUELVARA_AVX2_INLINE void aan8(u32x8* v) { lanes::aan_lanes_of<u32x8, i32x8>(v, 1); }

// The block as eight vectors, v[r] holding row r; transposed in place.
QUELVARA_AVX2_INLINE void transpose8(u32x8* v)
{
    u32x8 t[8], s[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(v[i], v[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(v[i], v[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    // s[c] and s[4 + c]: rows 0 … 3 and 4 … 7 of columns c and c + 4.
    for (int i = 0; i < 8; i += 4) {
        s[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        s[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        s[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        s[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int c = 0; c < 4; ++c) {
        v[c] = __builtin_shufflevector(s[c], s[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        v[c + 4] = __builtin_shufflevector(s[c], s[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The two passes over the block loaded into v, in the order given; the
// column pass transforms all eight columns at once (a lane per column) and
// the row pass runs as the column pass of the transposed block. Rows 4 … 7
// (LowRows) or columns 4 … 7 (LowColumns) known to be zero are constant
// zeros rather than loads, so that the compiler drops work on them. Lines
// outside the first pass's set are zero and stay zero.
template<bool RowsFirst, bool LowRows, bool LowColumns>
QUELVARA_AVX2_INLINE void transform(std::int32_t* coefficients, u32x8* v)
{
    for (int r = 0; r < 8; ++r) {
        if (LowRows && r >= 4)
            v[r] = u32x8 {};
        else
            v[r] = LowColumns ? load4_low(coefficients + 8 * r) : load8(coefficients + 8 * r);
    }
    clear64(coefficients);
    if constexpr (RowsFirst) {
        transpose8(v);
        aan8(v);
        transpose8(v);
        if constexpr (LowRows) {
            // The rows past 3 were zero and are still zero.
            for (int r = 4; r < 8; ++r)
                v[r] = u32x8 {};
        }
        aan8(v);
    } else {
        aan8(v);
        transpose8(v);
        if constexpr (LowColumns) {
            for (int c = 4; c < 8; ++c)
                v[c] = u32x8 {};
        }
        aan8(v);
        transpose8(v);
    }
}

// Whether every value whose (value + 16384) lanes are OR-ed into `spread`
// lies within −16384 … 16383.
QUELVARA_AVX2_INLINE bool fits16(u32x8 spread)
{
    u32x8 const high = u32x8 {} + 0xFFFF8000u;
    return _mm256_testz_si256(__m256i(spread), __m256i(high)) != 0;
}

} // namespace

namespace {

// The transform of plane_idct_avx2, inlined into the key-block kernel.
QUELVARA_AVX2_INLINE bool idct(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
    std::int32_t* o = out.data();
    if (mask == 0x0101) {
        u32x8 dc = u32x8 {} + std::uint32_t(coefficients[0]);
        bool fits = std::uint32_t(coefficients[0]) + 16384u < 32768u;
        coefficients[0] = 0;
        for (int i = 0; i < 64; i += 8)
            store8(o + i, dc);
        return fits;
    }
    auto rows = std::uint8_t(mask >> 8);
    auto columns = std::uint8_t(mask & 0xFF);
    if (rows == 0x01 && std::int8_t(columns) > 1) {
        // Only row 0 holds values and goes first: after its transform each
        // column holds one value, which the column pass copies down.
        // The row's transform in scalar form, inlined (the lane type may
        // be a plain integer).
        std::uint32_t line[8];
        std::memcpy(line, coefficients, sizeof line);
        std::memset(coefficients, 0, sizeof line);
        lanes::aan_lanes_of<std::uint32_t, std::int32_t>(line, 1);
        u32x8 row;
        std::memcpy(&row, line, sizeof row);
        store8(o, row);
        for (int r = 1; r < 8; ++r)
            store8(o + 8 * r, row);
        return fits16(row + 16384u);
    }
    // Only the first pass's own half of zero lines picks a variant: the
    // other half saves less than a mispredicted branch costs.
    u32x8 v[8];
    bool low_rows = rows < 0x10, low_columns = columns < 0x10;
    if (std::int8_t(rows) < std::int8_t(columns)) {
        low_rows ? transform<true, true, false>(coefficients, v) : transform<true, false, false>(coefficients, v);
    } else if (columns == 0x01) {
        // Only column 0 holds values: after its transform each row holds
        // one value, which the row pass copies along the row.
        for (int r = 0; r < 8; ++r)
            v[r] = u32x8 { std::uint32_t(coefficients[8 * r]) };
        clear64(coefficients);
        aan8(v);
        for (int r = 0; r < 8; ++r)
            v[r] = __builtin_shufflevector(v[r], v[r], 0, 0, 0, 0, 0, 0, 0, 0);
    } else {
        low_columns ? transform<false, false, true>(coefficients, v) : transform<false, false, false>(coefficients, v);
    }
    u32x8 spread = {};
    for (int r = 0; r < 8; ++r) {
        store8(o + 8 * r, v[r]);
        spread |= v[r] + 16384u;
    }
    return fits16(spread);
}

} // namespace

[[gnu::target("avx2")]] bool plane_idct_avx2(std::int32_t* coefficients, std::uint16_t mask, Plane& out)
{
    return idct(coefficients, mask, out);
}

namespace {

// Rows r and r + 1 of a plane (values within ±2^15) as sixteen 16-bit
// lanes, in the order of the saturating pack: row r's columns 0 … 3, row
// r + 1's 0 … 3, then row r's 4 … 7 and row r + 1's 4 … 7.
QUELVARA_AVX2_INLINE i16x16 two_rows(std::int32_t const* p)
{
    return i16x16(_mm256_packs_epi32(__m256i(load8(p)), __m256i(load8(p + 8))));
}

QUELVARA_AVX2_INLINE u16x16 mulhi(u16x16 a, std::uint16_t k)
{
    return u16x16(_mm256_mulhi_epu16(__m256i(a), _mm256_set1_epi16(std::int16_t(k))));
}

// Truncating division of lanes within ±32767 by 10 and by 3, as the
// four-lane colour conversion does it.
QUELVARA_AVX2_INLINE i16x16 div10(i16x16 x)
{
    i16x16 negative = x >> 15;
    u16x16 magnitude = u16x16((x ^ negative) - negative);
    i16x16 q = i16x16(mulhi(magnitude, 52429) >> 3);
    return (q ^ negative) - negative;
}

QUELVARA_AVX2_INLINE i16x16 div3(i16x16 x)
{
    i16x16 negative = x >> 15;
    u16x16 magnitude = u16x16((x ^ negative) - negative);
    i16x16 q = i16x16(mulhi(magnitude, 43691) >> 1);
    return (q ^ negative) - negative;
}

QUELVARA_AVX2_INLINE i16x16 clamp16(i16x16 v, std::int16_t high)
{
    i16x16 zero = {};
    i16x16 top = zero + high;
    v = v < zero ? zero : v;
    return v > top ? top : v;
}

// The colour conversion of keyblock_pixels_narrow_avx2, inlined into the
// key-block kernel. Green is clamped lower in RGB565 so that its field
// never exceeds 62.
template<class Pixel>
QUELVARA_AVX2_INLINE void colour(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride)
{
    constexpr std::int16_t kGreenMax = sizeof(Pixel) == 2 ? 251 : 255;
    for (int row = 0; row < 8; row += 2) {
        // The planes fit 16 bits, so shifts and masks on the 16-bit lanes
        // give the values the 32-bit ones would.
        i16x16 l = two_rows(luma.data() + 8 * row);
        i16x16 c = two_rows(cb.data() + 8 * row);
        i16x16 r = two_rows(cr.data() + 8 * row);
        i16x16 yv = (l >> 4) + 128;
        i16x16 rv = div10((r & std::int16_t(~15)) | 8);
        i16x16 red = clamp16(yv + rv, 255);
        i16x16 green = clamp16(yv - div3(c >> 4) - (rv >> 1), kGreenMax);
        i16x16 blue = clamp16(yv + (c >> 3), 255);
        if constexpr (sizeof(Pixel) == 2) {
            u16x16 px = (u16x16(red >> 3) << 11) + (u16x16(green >> 2) << 5) + u16x16(blue >> 3);
            // Back to row order: row r in the low half, row r + 1 in the high.
            __m256i ordered = _mm256_permute4x64_epi64(__m256i(px), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(ordered));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + stride), _mm256_extracti128_si256(ordered, 1));
        } else {
            // Green and blue in the low 16 bits, red in the high: the
            // interleaves of each 128-bit half give rows r and r + 1 in order.
            __m256i gb = __m256i((green << 8) | blue);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi16(gb, __m256i(red)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + stride), _mm256_unpackhi_epi16(gb, __m256i(red)));
        }
        dst += 2 * stride;
    }
}

} // namespace

template<class Pixel>
[[gnu::target("avx2")]] void keyblock_pixels_narrow_avx2(Plane const& luma, Plane const& cb, Plane const& cr, Pixel* dst, std::size_t stride)
{
    colour(luma, cb, cr, dst, stride);
}

// One call for the whole block, so that the processor leaves the AVX2 state
// once per block rather than after every kernel.
template<class Pixel>
[[gnu::target("avx2")]] bool keyblock_avx2(std::int32_t* coefficients, std::uint16_t const* masks, Plane* planes, Pixel* dst, std::size_t stride)
{
    bool fits = true;
    for (std::size_t p = 0; p < 3; ++p)
        fits &= idct(coefficients + kCoefficientStride * p, masks[p], planes[p]);
    if (fits)
        colour(planes[0], planes[1], planes[2], dst, stride);
    return fits;
}

template void keyblock_pixels_narrow_avx2(Plane const&, Plane const&, Plane const&, std::uint16_t*, std::size_t);
template void keyblock_pixels_narrow_avx2(Plane const&, Plane const&, Plane const&, std::uint32_t*, std::size_t);
template bool keyblock_avx2(std::int32_t*, std::uint16_t const*, Plane*, std::uint16_t*, std::size_t);
template bool keyblock_avx2(std::int32_t*, std::uint16_t const*, Plane*, std::uint32_t*, std::size_t);

#undef QUELVARA_AVX2_INLINE

} // namespace quelvara_codecs::hnm6

#endif
