// The JPEG decoder's inner loops, plain and vector: the integer inverse DCT,
// triangle-filter upsampling and YCbCr to RGB conversion.
#include "quelvara4_data/jpeg_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && !defined(QUELVARA_VECTOR_GENERIC)
#include <emmintrin.h>
#define QUELVARA_JPEG_SSE2 1
#endif

namespace quelvara4_data::jpeg::kernels {

namespace {

// ---------------------------------------------------------------------------
// Plain forms
//
// Arithmetic is signed 32-bit with wrap-around, carried out on unsigned
// 32-bit values (the same bits) and read back as signed where a shift or a
// comparison needs the sign.

using u32 = std::uint32_t;

constexpr std::int32_t as_signed(u32 v) { return static_cast<std::int32_t>(v); }
constexpr std::int32_t s16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// One 8-point pass: e0..e7 in, out0..out7 before descaling.
inline void idct_1d(std::int32_t e0, std::int32_t e1, std::int32_t e2, std::int32_t e3, std::int32_t e4, std::int32_t e5,
    std::int32_t e6, std::int32_t e7, u32 out[8])
{
    u32 z1 = (u32(e2) + u32(e6)) * 4433u;
    u32 t2 = z1 - 15137u * u32(e6);
    u32 t3 = z1 + 6270u * u32(e2);
    u32 t0 = u32(s16(std::int64_t(e0) + e4)) << 13;
    u32 t1 = u32(s16(std::int64_t(e0) - e4)) << 13;
    u32 t10 = t0 + t3;
    u32 t13 = t0 - t3;
    u32 t11 = t1 + t2;
    u32 t12 = t1 - t2;

    u32 z3 = u32(s16(std::int64_t(e7) + e3));
    u32 z4 = u32(s16(std::int64_t(e5) + e1));
    u32 z5 = (z3 + z4) * 9633u;
    u32 y1 = (u32(e7) + u32(e1)) * u32(-7373);
    u32 y2 = (u32(e5) + u32(e3)) * u32(-20995);
    z3 = z3 * u32(-16069) + z5;
    z4 = z4 * u32(-3196) + z5;
    u32 o0 = u32(e7) * 2446u + y1 + z3;
    u32 o1 = u32(e5) * 16819u + y2 + z4;
    u32 o2 = u32(e3) * 25172u + y2 + z3;
    u32 o3 = u32(e1) * 12299u + y1 + z4;

    out[0] = t10 + o3;
    out[7] = t10 - o3;
    out[1] = t11 + o2;
    out[6] = t11 - o2;
    out[2] = t12 + o1;
    out[5] = t12 - o1;
    out[3] = t13 + o0;
    out[4] = t13 - o0;
}

struct ColourTables {
    std::array<std::int32_t, 256> cr_r, cb_b, cr_g, cb_g;
    // clamp(i − 256) to 0..255: every sum of a luma and a chroma term lies
    // in −256..511 (the terms stay within ±227).
    std::array<std::uint8_t, 768> clamp;
};

ColourTables build_colour_tables()
{
    ColourTables t;
    for (std::int32_t i = 0; i < 256; ++i) {
        std::int32_t x = i - 128;
        t.cr_r[i] = (91881 * x + 32768) >> 16;
        t.cb_b[i] = (116130 * x + 32768) >> 16;
        t.cr_g[i] = -46802 * x;
        t.cb_g[i] = -22554 * x + 32768;
    }
    for (std::int32_t i = 0; i < 768; ++i)
        t.clamp[i] = static_cast<std::uint8_t>(std::clamp(i - 256, 0, 255));
    return t;
}

ColourTables const& colour_tables()
{
    static ColourTables const tables = build_colour_tables();
    return tables;
}

#ifndef QUELVARA_NO_VECTOR
// ---------------------------------------------------------------------------
// Vector layer: GCC/Clang vector extensions, with SSE2 for the few steps
// whose generic lowering is slow there (multiply-add of 16-bit pairs and the
// saturating packs). Clang lowers the generic forms to NEON on arm64.

using i16x8 = std::int16_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using i64x2 = std::int64_t __attribute__((vector_size(16)));
using u64x2 = std::uint64_t __attribute__((vector_size(16)));
using i8x16 = std::int8_t __attribute__((vector_size(16)));
using u8x16 = std::uint8_t __attribute__((vector_size(16)));
using u8x8 = std::uint8_t __attribute__((vector_size(8)));
using i16x4 = std::int16_t __attribute__((vector_size(8)));
using i8x8 = std::int8_t __attribute__((vector_size(8)));

static_assert(std::endian::native == std::endian::little, "the vector kernels store lanes little-endian");

template <typename V>
V load(void const* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
void store(void* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Lanes 0..3 of a and b interleaved (a0 b0 a1 b1 …), and lanes 4..7.
inline i16x8 interleave_lo(i16x8 a, i16x8 b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline i16x8 interleave_hi(i16x8 a, i16x8 b) { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
inline i16x8 interleave_lo32(i16x8 a, i16x8 b)
{
    return i16x8(__builtin_shufflevector(i32x4(a), i32x4(b), 0, 4, 1, 5));
}
inline i16x8 interleave_hi32(i16x8 a, i16x8 b)
{
    return i16x8(__builtin_shufflevector(i32x4(a), i32x4(b), 2, 6, 3, 7));
}
inline i16x8 interleave_lo64(i16x8 a, i16x8 b) { return i16x8(__builtin_shufflevector(i64x2(a), i64x2(b), 0, 2)); }
inline i16x8 interleave_hi64(i16x8 a, i16x8 b) { return i16x8(__builtin_shufflevector(i64x2(a), i64x2(b), 1, 3)); }

// Wrapping 16-bit sums, as the transform's 16-bit steps have them.
inline i16x8 add16(i16x8 a, i16x8 b) { return i16x8(u16x8(a) + u16x8(b)); }
inline i16x8 sub16(i16x8 a, i16x8 b) { return i16x8(u16x8(a) - u16x8(b)); }

// a0 × b0 + a1 × b1 of each pair of 16-bit lanes, wrapped to 32 bits.
inline u32x4 madd(i16x8 a, i16x8 b)
{
#ifdef QUELVARA_JPEG_SSE2
    return u32x4(_mm_madd_epi16(__m128i(a), __m128i(b)));
#else
    u32x4 ae = u32x4(__builtin_convertvector(__builtin_shufflevector(a, a, 0, 2, 4, 6), i32x4));
    u32x4 ao = u32x4(__builtin_convertvector(__builtin_shufflevector(a, a, 1, 3, 5, 7), i32x4));
    u32x4 be = u32x4(__builtin_convertvector(__builtin_shufflevector(b, b, 0, 2, 4, 6), i32x4));
    u32x4 bo = u32x4(__builtin_convertvector(__builtin_shufflevector(b, b, 1, 3, 5, 7), i32x4));
    return ae * be + ao * bo;
#endif
}

// Lanes 0..3 (lo) or 4..7 (hi) sign-extended to 32 bits.
inline u32x4 widen_lo(i16x8 a) { return u32x4(__builtin_convertvector(__builtin_shufflevector(a, a, 0, 1, 2, 3), i32x4)); }
inline u32x4 widen_hi(i16x8 a) { return u32x4(__builtin_convertvector(__builtin_shufflevector(a, a, 4, 5, 6, 7), i32x4)); }

// Two vectors of 32-bit lanes to one of 16-bit lanes, saturating.
inline i16x8 pack_saturate(i32x4 lo, i32x4 hi)
{
#ifdef QUELVARA_JPEG_SSE2
    return i16x8(_mm_packs_epi32(__m128i(lo), __m128i(hi)));
#else
    i32x4 const low = { -32768, -32768, -32768, -32768 };
    i32x4 const high = { 32767, 32767, 32767, 32767 };
    lo = lo < low ? low : lo;
    lo = lo > high ? high : lo;
    hi = hi < low ? low : hi;
    hi = hi > high ? high : hi;
    i16x4 l = __builtin_convertvector(lo, i16x4);
    i16x4 h = __builtin_convertvector(hi, i16x4);
    return __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7);
#endif
}

// Two vectors of 16-bit lanes to one of 8-bit lanes, saturating to −128..127.
inline i8x16 pack_saturate8(i16x8 lo, i16x8 hi)
{
#ifdef QUELVARA_JPEG_SSE2
    return i8x16(_mm_packs_epi16(__m128i(lo), __m128i(hi)));
#else
    i16x8 const low = { -128, -128, -128, -128, -128, -128, -128, -128 };
    i16x8 const high = { 127, 127, 127, 127, 127, 127, 127, 127 };
    lo = lo < low ? low : lo;
    lo = lo > high ? high : lo;
    hi = hi < low ? low : hi;
    hi = hi > high ? high : hi;
    i8x8 l = __builtin_convertvector(lo, i8x8);
    i8x8 h = __builtin_convertvector(hi, i8x8);
    return __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
#endif
}

inline bool all_zero(i16x8 v)
{
    u64x2 w = u64x2(v);
    return (w[0] | w[1]) == 0;
}

inline i16x8 splat16(std::int16_t v) { return i16x8 { v, v, v, v, v, v, v, v }; }
inline i16x8 pair16(std::int16_t a, std::int16_t b) { return i16x8 { a, b, a, b, a, b, a, b }; }
inline u32x4 splat32(u32 v) { return u32x4 { v, v, v, v }; }

// 8 × 8 transpose of 16-bit lanes: r[i][j] becomes r[j][i].
void transpose(i16x8 r[8])
{
    i16x8 a0 = interleave_lo(r[0], r[1]), a1 = interleave_hi(r[0], r[1]);
    i16x8 a2 = interleave_lo(r[2], r[3]), a3 = interleave_hi(r[2], r[3]);
    i16x8 a4 = interleave_lo(r[4], r[5]), a5 = interleave_hi(r[4], r[5]);
    i16x8 a6 = interleave_lo(r[6], r[7]), a7 = interleave_hi(r[6], r[7]);
    i16x8 b0 = interleave_lo32(a0, a2), b1 = interleave_hi32(a0, a2);
    i16x8 b2 = interleave_lo32(a1, a3), b3 = interleave_hi32(a1, a3);
    i16x8 b4 = interleave_lo32(a4, a6), b5 = interleave_hi32(a4, a6);
    i16x8 b6 = interleave_lo32(a5, a7), b7 = interleave_hi32(a5, a7);
    r[0] = interleave_lo64(b0, b4);
    r[1] = interleave_hi64(b0, b4);
    r[2] = interleave_lo64(b1, b5);
    r[3] = interleave_hi64(b1, b5);
    r[4] = interleave_lo64(b2, b6);
    r[5] = interleave_hi64(b2, b6);
    r[6] = interleave_lo64(b3, b7);
    r[7] = interleave_hi64(b3, b7);
}

// The 8-point pass of idct_1d on eight lanes at once, descaled by Shift and
// saturated to 16 bits. The products are regrouped into pairs of 16-bit
// inputs (e2, e6), (z3, z4), (e7, e1), (e5, e3) with the constants merged;
// modulo 2^32 every sum is the same as idct_1d's, so are the bits.
template <int Shift>
void idct_pass(i16x8 e[8])
{
    u32x4 const round = splat32(u32(1) << (Shift - 1));
    u32x4 out_lo[8], out_hi[8];
    for (int half = 0; half < 2; ++half) {
        auto pick = [&](i16x8 a, i16x8 b) { return half == 0 ? interleave_lo(a, b) : interleave_hi(a, b); };
        auto widen = [&](i16x8 a) { return (half == 0 ? widen_lo(a) : widen_hi(a)) << 13; };
        i16x8 p26 = pick(e[2], e[6]);
        u32x4 t3 = madd(p26, pair16(10703, 4433));
        u32x4 t2 = madd(p26, pair16(4433, -10704));
        u32x4 t0 = widen(add16(e[0], e[4]));
        u32x4 t1 = widen(sub16(e[0], e[4]));
        u32x4 t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;

        i16x8 p34 = pick(add16(e[7], e[3]), add16(e[5], e[1]));
        u32x4 z3 = madd(p34, pair16(-6436, 9633));
        u32x4 z4 = madd(p34, pair16(9633, 6437));
        i16x8 p71 = pick(e[7], e[1]);
        i16x8 p53 = pick(e[5], e[3]);
        u32x4 o0 = madd(p71, pair16(-4927, -7373)) + z3;
        u32x4 o3 = madd(p71, pair16(-7373, 4926)) + z4;
        u32x4 o1 = madd(p53, pair16(-4176, -20995)) + z4;
        u32x4 o2 = madd(p53, pair16(-20995, 4177)) + z3;

        u32x4* out = half == 0 ? out_lo : out_hi;
        out[0] = t10 + o3;
        out[7] = t10 - o3;
        out[1] = t11 + o2;
        out[6] = t11 - o2;
        out[2] = t12 + o1;
        out[5] = t12 - o1;
        out[3] = t13 + o0;
        out[4] = t13 - o0;
    }
    for (int i = 0; i < 8; ++i)
        e[i] = pack_saturate(i32x4(out_lo[i] + round) >> Shift, i32x4(out_hi[i] + round) >> Shift);
}

// 8 samples of a line widened to 16-bit lanes.
inline u16x8 load8_u16(std::uint8_t const* p) { return __builtin_convertvector(load<u8x8>(p), u16x8); }
#endif

} // namespace

// ---------------------------------------------------------------------------
// Inverse DCT

void idct_plain(Block const& c, QuantTable const& q, std::uint8_t* out, std::size_t stride)
{
    std::int32_t d[64];
    int ac_rows = 0;
    for (int i = 0; i < 64; ++i) {
        d[i] = s16(std::int32_t(c[i]) * std::int32_t(q[i]));
        ac_rows |= i >= 8 ? c[i] : 0;
    }
    std::int32_t work[64];
    if (ac_rows == 0) {
        // No vertical frequency anywhere: libjpeg-turbo's shortcut, which
        // wraps d × 4 to 16 bits where the full pass would saturate.
        for (int x = 0; x < 8; ++x) {
            std::int32_t v = s16(std::int64_t(d[x]) << 2);
            for (int r = 0; r < 8; ++r)
                work[8 * r + x] = v;
        }
    } else {
        for (int x = 0; x < 8; ++x) {
            // A column with no vertical frequency: the full transform gives
            // d × 4 on every line (the descale is exact), clamped.
            if ((d[8 + x] | d[16 + x] | d[24 + x] | d[32 + x] | d[40 + x] | d[48 + x] | d[56 + x]) == 0) {
                std::int32_t v = std::clamp(d[x] * 4, -32768, 32767);
                for (int r = 0; r < 8; ++r)
                    work[8 * r + x] = v;
                continue;
            }
            u32 o[8];
            idct_1d(d[x], d[8 + x], d[16 + x], d[24 + x], d[32 + x], d[40 + x], d[48 + x], d[56 + x], o);
            for (int r = 0; r < 8; ++r)
                work[8 * r + x] = std::clamp(as_signed(o[r] + 1024u) >> 11, -32768, 32767);
        }
    }
    for (int r = 0; r < 8; ++r) {
        std::int32_t const* row = work + 8 * r;
        std::uint8_t* line = out + r * stride;
        // A line with no horizontal frequency: every output is the same
        // value, (e0 × 2^13 + 2^17) >> 18 exactly as the full transform gives.
        if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
            auto v = static_cast<std::uint8_t>(std::clamp((row[0] * 8192 + 131072) >> 18, -128, 127) + 128);
            std::memset(line, v, 8);
            continue;
        }
        u32 o[8];
        idct_1d(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], o);
        for (int x = 0; x < 8; ++x)
            line[x] = static_cast<std::uint8_t>(std::clamp(as_signed(o[x] + 131072u) >> 18, -128, 127) + 128);
    }
}

#ifndef QUELVARA_NO_VECTOR
void idct_vector(Block const& c, QuantTable const& q, std::uint8_t* out, std::size_t stride)
{
    i16x8 e[8];
    i16x8 ac = {};
    for (int r = 0; r < 8; ++r) {
        i16x8 coefficients = load<i16x8>(c.data() + 8 * r);
        e[r] = i16x8(u16x8(coefficients) * load<u16x8>(q.data() + 8 * r));
        if (r > 0)
            ac |= coefficients;
    }
    if (all_zero(ac)) {
        // The plain form's shortcut: d × 4 wrapped to 16 bits on every line.
        i16x8 v = i16x8(u16x8(e[0]) << 2);
        for (int r = 0; r < 8; ++r)
            e[r] = v;
    } else {
        idct_pass<11>(e);
    }
    transpose(e);
    idct_pass<18>(e);
    transpose(e);
    i8x16 const bias = i8x16(splat16(std::int16_t(0x8080)));
    for (int r = 0; r < 8; r += 2) {
        u8x16 bytes = u8x16(pack_saturate8(e[r], e[r + 1]) ^ bias);
        std::memcpy(out + r * stride, &bytes, 8);
        std::memcpy(out + (r + 1) * stride, reinterpret_cast<std::uint8_t const*>(&bytes) + 8, 8);
    }
}
#endif

// ---------------------------------------------------------------------------
// Upsampling

void upsample_h2v1_plain(std::uint8_t const* s, std::size_t cw, std::uint8_t* out)
{
    out[0] = s[0];
    out[1] = static_cast<std::uint8_t>((3 * s[0] + s[1] + 2) >> 2);
    for (std::size_t i = 1; i + 1 < cw; ++i) {
        out[2 * i] = static_cast<std::uint8_t>((3 * s[i] + s[i - 1] + 1) >> 2);
        out[2 * i + 1] = static_cast<std::uint8_t>((3 * s[i] + s[i + 1] + 2) >> 2);
    }
    out[2 * cw - 2] = static_cast<std::uint8_t>((3 * s[cw - 1] + s[cw - 2] + 1) >> 2);
    out[2 * cw - 1] = s[cw - 1];
}

#ifndef QUELVARA_NO_VECTOR
void upsample_h2v1_vector(std::uint8_t const* s, std::size_t cw, std::uint8_t* out)
{
    out[0] = s[0];
    out[1] = static_cast<std::uint8_t>((3 * s[0] + s[1] + 2) >> 2);
    std::size_t i = 1;
    u16x8 const one = u16x8(splat16(1)), two = u16x8(splat16(2));
    // Eight samples at a time while sample i + 8 exists.
    for (; i + 9 <= cw; i += 8) {
        u16x8 cur = load8_u16(s + i) * 3;
        u16x8 even = (cur + load8_u16(s + i - 1) + one) >> 2;
        u16x8 odd = (cur + load8_u16(s + i + 1) + two) >> 2;
        store(out + 2 * i, even | (odd << 8));
    }
    for (; i + 1 < cw; ++i) {
        out[2 * i] = static_cast<std::uint8_t>((3 * s[i] + s[i - 1] + 1) >> 2);
        out[2 * i + 1] = static_cast<std::uint8_t>((3 * s[i] + s[i + 1] + 2) >> 2);
    }
    out[2 * cw - 2] = static_cast<std::uint8_t>((3 * s[cw - 1] + s[cw - 2] + 1) >> 2);
    out[2 * cw - 1] = s[cw - 1];
}
#endif

void upsample_h2v2_plain(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out)
{
    auto sum = [&](std::size_t i) { return 3 * int(near[i]) + int(far[i]); };
    int prev = sum(0);
    int cur = prev;
    int next = sum(1);
    out[0] = static_cast<std::uint8_t>((4 * cur + 8) >> 4);
    out[1] = static_cast<std::uint8_t>((3 * cur + next + 7) >> 4);
    for (std::size_t i = 1; i + 1 < cw; ++i) {
        prev = cur;
        cur = next;
        next = sum(i + 1);
        out[2 * i] = static_cast<std::uint8_t>((3 * cur + prev + 8) >> 4);
        out[2 * i + 1] = static_cast<std::uint8_t>((3 * cur + next + 7) >> 4);
    }
    prev = cur;
    cur = next;
    out[2 * cw - 2] = static_cast<std::uint8_t>((3 * cur + prev + 8) >> 4);
    out[2 * cw - 1] = static_cast<std::uint8_t>((4 * cur + 7) >> 4);
}

void upsample_h2v2_rest(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out, std::size_t from)
{
    auto sum = [&](std::size_t i) { return 3 * int(near[i]) + int(far[i]); };
    int first = sum(0);
    out[0] = static_cast<std::uint8_t>((4 * first + 8) >> 4);
    out[1] = static_cast<std::uint8_t>((3 * first + sum(1) + 7) >> 4);
    for (std::size_t i = from; i + 1 < cw; ++i) {
        out[2 * i] = static_cast<std::uint8_t>((3 * sum(i) + sum(i - 1) + 8) >> 4);
        out[2 * i + 1] = static_cast<std::uint8_t>((3 * sum(i) + sum(i + 1) + 7) >> 4);
    }
    int last = sum(cw - 1);
    out[2 * cw - 2] = static_cast<std::uint8_t>((3 * last + sum(cw - 2) + 8) >> 4);
    out[2 * cw - 1] = static_cast<std::uint8_t>((4 * last + 7) >> 4);
}

#ifndef QUELVARA_NO_VECTOR
void upsample_h2v2_vector(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out)
{
    auto sums = [&](std::size_t i) { return load8_u16(near + i) * 3 + load8_u16(far + i); };
    std::size_t i = 1;
    u16x8 const seven = u16x8(splat16(7)), eight = u16x8(splat16(8));
    for (; i + 9 <= cw; i += 8) {
        u16x8 cur = sums(i) * 3;
        u16x8 even = (cur + sums(i - 1) + eight) >> 4;
        u16x8 odd = (cur + sums(i + 1) + seven) >> 4;
        store(out + 2 * i, even | (odd << 8));
    }
    upsample_h2v2_rest(near, far, cw, out, i);
}
#endif

// ---------------------------------------------------------------------------
// Colour

void ycc_to_rgb_plain(std::uint8_t const* __restrict y_line, std::uint8_t const* __restrict cb_line,
    std::uint8_t const* __restrict cr_line, std::uint8_t* __restrict dst, std::size_t width)
{
    ColourTables const& tables = colour_tables();
    std::int32_t const* __restrict cr_r = tables.cr_r.data();
    std::int32_t const* __restrict cb_b = tables.cb_b.data();
    std::int32_t const* __restrict cr_g = tables.cr_g.data();
    std::int32_t const* __restrict cb_g = tables.cb_g.data();
    std::uint8_t const* __restrict clamp = tables.clamp.data() + 256;
    for (std::size_t x = 0; x < width; ++x) {
        std::int32_t luma = y_line[x];
        std::uint8_t cb = cb_line[x];
        std::uint8_t cr = cr_line[x];
        dst[3 * x] = clamp[luma + cr_r[cr]];
        dst[3 * x + 1] = clamp[luma + ((cb_g[cb] + cr_g[cr]) >> 16)];
        dst[3 * x + 2] = clamp[luma + cb_b[cb]];
    }
}

#ifndef QUELVARA_NO_VECTOR
// The table terms in 32-bit lanes, with each constant above 16 bits split
// into a multiple of 2^16 (added after the shift, which is then exact) and
// a 16-bit rest for madd:
//   (91881 x + 32768) >> 16 = x + ((26345 x + 2 × 16384) >> 16)
//   (116130 x + 32768) >> 16 = 2x + ((−14942 x + 2 × 16384) >> 16)
//   (−22554 b − 46802 r + 32768) >> 16 = −r + ((−22554 b + 18734 r + 32768) >> 16)
void ycc_to_rgb_vector(std::uint8_t const* __restrict y_line, std::uint8_t const* __restrict cb_line,
    std::uint8_t const* __restrict cr_line, std::uint8_t* __restrict dst, std::size_t width)
{
    std::size_t x = 0;
    i16x8 const bias = splat16(128), two = splat16(2), zero = {}, full = splat16(255);
    u32x4 const half = splat32(32768);
    // Each pixel is stored as four bytes, the fourth overwritten by the next
    // pixel, so the loop stops while a pixel remains for the tail.
    for (; x + 9 <= width; x += 8) {
        i16x8 luma = i16x8(load8_u16(y_line + x));
        i16x8 b = i16x8(load8_u16(cb_line + x)) - bias;
        i16x8 r = i16x8(load8_u16(cr_line + x)) - bias;
        i32x4 red[2], green[2], blue[2];
        for (int h = 0; h < 2; ++h) {
            i16x8 r2 = h == 0 ? interleave_lo(r, two) : interleave_hi(r, two);
            i16x8 b2 = h == 0 ? interleave_lo(b, two) : interleave_hi(b, two);
            i16x8 br = h == 0 ? interleave_lo(b, r) : interleave_hi(b, r);
            i32x4 rw = i32x4(h == 0 ? widen_lo(r) : widen_hi(r));
            i32x4 bw = i32x4(h == 0 ? widen_lo(b) : widen_hi(b));
            red[h] = rw + (i32x4(madd(r2, pair16(26345, 16384))) >> 16);
            blue[h] = bw + bw + (i32x4(madd(b2, pair16(-14942, 16384))) >> 16);
            green[h] = (i32x4(madd(br, pair16(-22554, 18734)) + half) >> 16) - rw;
        }
        // The terms lie within ±227, so the 16-bit packs are exact.
        i16x8 terms[3] = { pack_saturate(red[0], red[1]), pack_saturate(green[0], green[1]),
            pack_saturate(blue[0], blue[1]) };
        i16x8 rgb[3];
        for (int k = 0; k < 3; ++k) {
            i16x8 v = luma + terms[k];
            v = v < zero ? zero : v;
            rgb[k] = v > full ? full : v;
        }
        i16x8 rg = rgb[0] | (rgb[1] << 8);
        u32x4 lo = u32x4(interleave_lo(rg, rgb[2]));
        u32x4 hi = u32x4(interleave_hi(rg, rgb[2]));
        std::uint8_t* d = dst + 3 * x;
        for (int k = 0; k < 4; ++k) {
            std::uint32_t v = lo[k];
            std::memcpy(d + 3 * k, &v, 4);
        }
        for (int k = 0; k < 4; ++k) {
            std::uint32_t v = hi[k];
            std::memcpy(d + 12 + 3 * k, &v, 4);
        }
    }
    ycc_to_rgb_plain(y_line + x, cb_line + x, cr_line + x, dst + 3 * x, width - x);
}
#endif

#ifdef QUELVARA_NO_VECTOR
// A build without the vector kernels: their names run the plain forms.
void idct_vector(Block const& c, QuantTable const& q, std::uint8_t* out, std::size_t stride)
{
    idct_plain(c, q, out, stride);
}

void upsample_h2v1_vector(std::uint8_t const* s, std::size_t cw, std::uint8_t* out) { upsample_h2v1_plain(s, cw, out); }

void upsample_h2v2_vector(std::uint8_t const* near, std::uint8_t const* far, std::size_t cw, std::uint8_t* out)
{
    upsample_h2v2_plain(near, far, cw, out);
}

void ycc_to_rgb_vector(std::uint8_t const* y, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width)
{
    ycc_to_rgb_plain(y, cb, cr, dst, width);
}
#endif

} // namespace quelvara4_data::jpeg::kernels
