// The compositor's bilinear row kernel, plain and with 16-byte vectors
// (GCC/Clang vector extensions: SSE2 on x86-64, NEON on arm64).
#include "quelvara_engine/hd/compositor_kernels.h"

#include "quelvara_formats/rgb565_lanes.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace quelvara_engine::hd::kernels {

// Widens RGB565 rows to 32-bit pixels and blends such pixels between neighbouring columns and
// rows, in plain, 16-byte, AVX2 and AVX-512 forms that give the same pixels. Taps are first turned
// into flat arrays by `assign`, which also works out the facts (`paired`, `ordered`, `last`) that
// tell the vector forms which columns they may read in bulk. Each span function handles as many
// pixels as its vector width allows, then hands the remainder to the next narrower form, ending in
// the plain loop. The AVX2 and AVX-512 functions do not test the processor themselves, so
// `has_avx2` or `has_avx512` must be consulted before they are called.
BilinearColumns BilinearColumns::from(std::vector<quelvara_codecs::Tap> const& taps)
{
    BilinearColumns c;
    assign(taps, c);
    return c;
}

// Refills `c` in place, so a caller that keeps its columns between pictures reuses their memory.
// Every field is reset or resized here, and nothing from the earlier taps survives. No taps at all
// leave `paired` and `last` at 0, which keeps the horizontal vector loops from running.
void BilinearColumns::assign(std::vector<quelvara_codecs::Tap> const& taps, BilinearColumns& c)
{
    c.paired = 0;
    c.last = 0;
    c.ordered = true;
    c.first.resize(taps.size());
    c.second.resize(taps.size());
    // Each column's weight is stored four times, once for each byte of a pixel, so that one load
    // of eight weights lines up with the channels of two widened pixels.
    c.weights.resize(4 * taps.size());
    bool pairs = true;
    for (std::size_t j = 0; j < taps.size(); ++j) {
        c.first[j] = static_cast<std::uint32_t>(taps[j].i0);
        c.second[j] = static_cast<std::uint32_t>(taps[j].i1);
        // The mask keeps a weight within 0 to 255, so the other side's share, 256 minus it, stays
        // within 1 to 256.
        for (std::size_t k = 0; k < 4; ++k)
            c.weights[4 * j + k] = static_cast<std::uint16_t>(taps[j].frac & 255);
        // Once false, `pairs` stays false: `paired` is the length of the leading run of
        // neighbouring taps, not a count of them all. Taps (0,1), (1,2), (2,3), (3,3), (4,5) give
        // 3, and the last two columns go to the plain loop although the fifth is a neighbour pair.
        pairs = pairs && taps[j].i1 == taps[j].i0 + 1;
        if (pairs)
            c.paired = j + 1;
        // The furthest pixel that any column reads, which is how far a row is known to reach. The
        // wide loads below are checked against it.
        c.last = std::max({ c.last, c.first[j], c.second[j] });
        // Equal starts still count as ordered, since an upscale repeats a source pixel over
        // several columns. Only a step backwards clears the flag.
        if (j > 0 && c.first[j] < c.first[j - 1])
            c.ordered = false;
    }
}

#if !defined(QUELVARA_NO_VECTOR) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// Eight pixels a step on AVX2 lanes, the shifts of the plain loop; returns
// how many pixels it widened (a multiple of eight).
[[gnu::target("avx2")]] std::size_t widen_rgb565_avx2(std::uint16_t const* in, std::size_t n, std::uint32_t* out)
{
    std::size_t i = 0;
    // Stops while fewer than eight pixels remain, as a full load would read past the input and a
    // full store past the output.
    for (; i + 8 <= n; i += 8) {
        __m256i const pixel = quelvara_formats::rgb565::replicated_lanes_avx2(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pixel);
    }
    return i;
}

} // namespace
#endif

void widen_rgb565(std::uint16_t const* in, std::size_t n, std::uint32_t* out)
{
    std::size_t i = 0;
#if !defined(QUELVARA_NO_VECTOR) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The AVX2 code is compiled for that target whatever the rest of the build uses, so the
    // processor has to be asked at run time. The plain loop then goes on from the returned count,
    // or from 0 without AVX2.
    if (quelvara_base::has_avx2())
        i = widen_rgb565_avx2(in, n, out);
#endif
    for (; i < n; ++i) {
        std::uint32_t const p = in[i];
        std::uint32_t const r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        // The top bits of each channel are repeated in its empty low bits, so that full intensity
        // becomes 255 and zero stays 0. For 0x8410, red 16 gives 132, green 32 gives 130 and blue
        // 16 gives 132: 0x848284. The top byte stays zero.
        out[i] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
}

// The reference for the vector forms. `begin`, `end` and the index into `out` are columns of the
// whole picture row, so `out` points at column 0 even when the span starts later.
void bilinear_span_plain(std::uint32_t const* upper, std::uint32_t const* lower, BilinearColumns const& columns,
    std::uint32_t fy, std::size_t begin, std::size_t end, std::uint32_t* out)
{
    for (std::size_t j = begin; j < end; ++j) {
        std::uint32_t const x0 = columns.first[j];
        std::uint32_t const x1 = columns.second[j];
        std::uint32_t const fx = columns.weights[4 * j];
        // Columns are mixed before rows, and each mix drops its fraction. The vector form keeps
        // this order, as swapping the two could change a channel by rounding.
        out[j] = mix(mix(upper[x0], upper[x1], fx), mix(lower[x0], lower[x1], fx), fy);
    }
}

void horizontal_span_plain(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out)
{
    for (std::size_t j = begin; j < end; ++j)
        out[j] = mix(row[columns.first[j]], row[columns.second[j]], columns.weights[4 * j]);
}

// No column table is needed here: both rows are already at the output's width, and pixel k depends
// only on pixel k of each.
void vertical_span_plain(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out)
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = mix(upper[k], lower[k], fy);
}

#if !defined(QUELVARA_NO_VECTOR) && (defined(__SSE2__) || defined(__ARM_NEON))

namespace {

using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

// Interleaves the first eight bytes with zeros, which on a little-endian machine makes each a
// 16-bit number. These are pixels 0 and 1 of the four; `widen_high` takes pixels 2 and 3.
U16x8 widen_low(U8x16 v)
{
    U8x16 const zero {};
    return reinterpret_cast<U16x8>(
        __builtin_shufflevector(v, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}

U16x8 widen_high(U8x16 v)
{
    U8x16 const zero {};
    return reinterpret_cast<U16x8>(
        __builtin_shufflevector(v, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}

// Undoes the two widenings by keeping the low byte of each lane. Nothing is lost as long as the
// lanes hold at most 255, which the shift by 8 before each call ensures.
U8x16 narrow(U16x8 low, U16x8 high)
{
    return __builtin_shufflevector(reinterpret_cast<U8x16>(low), reinterpret_cast<U8x16>(high), 0, 2, 4, 6, 8, 10,
        12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

// Reads p[0] and p[1] together, so the pixel to the right must exist too. The copy through
// `memcpy` allows an address aligned only for one pixel.
std::uint64_t load_pair(std::uint32_t const* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

U16x8 load_weights(std::uint16_t const* p)
{
    U16x8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The left and right source pixels of four columns of one row, each column's
// two pixels being neighbours.
void gather(std::uint32_t const* row, std::uint32_t const* first, U8x16& left, U8x16& right)
{
    // The second index is never looked at: the right pixel is whatever follows the left one. That
    // is why callers stay below `columns.paired`.
    U64x2 const q01 { load_pair(row + first[0]), load_pair(row + first[1]) };
    U64x2 const q23 { load_pair(row + first[2]), load_pair(row + first[3]) };
    U32x4 const a = reinterpret_cast<U32x4>(q01);
    U32x4 const b = reinterpret_cast<U32x4>(q23);
    // The loads hold left and right pixels in turn, L0 R0 L1 R1 and L2 R2 L3 R3. The even places
    // give the four left pixels and the odd ones the four right pixels.
    left = reinterpret_cast<U8x16>(__builtin_shufflevector(a, b, 0, 2, 4, 6));
    right = reinterpret_cast<U8x16>(__builtin_shufflevector(a, b, 1, 3, 5, 7));
}

U8x16 load_pixels(std::uint32_t const* p)
{
    U8x16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// Each channel is mixed in its own 16-bit lane: c0 x (256 - a) + c1 x a is
// at most 255 x 256, so the lane never overflows, and shifting it down by 8
// gives exactly the channel of the packed 32-bit mix. The fourth byte is
// mixed too and cleared at the end.
void bilinear_span_vector(std::uint32_t const* upper, std::uint32_t const* lower, BilinearColumns const& columns,
    std::uint32_t fy, std::size_t begin, std::size_t end, std::uint32_t* out)
{
    // If `begin` already lies past the paired columns, the loop makes no step and the plain call
    // at the end does the whole span.
    std::size_t const vector_end = std::min(end, columns.paired);
    std::size_t j = begin;
    auto const row_weight = static_cast<std::uint16_t>(fy);
    // `fy` has to lie within 0 to 256, or this share would wrap around in 16 bits.
    auto const row_rest = static_cast<std::uint16_t>(256 - fy);
    U32x4 const colour_mask = { 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu };
    for (; j + 4 <= vector_end; j += 4) {
        U16x8 const w_low = load_weights(&columns.weights[4 * j]);
        // Four columns take sixteen weights: the first load serves columns j and j + 1, this one j
        // + 2 and j + 3, matching the low and high widened halves.
        U16x8 const w_high = load_weights(&columns.weights[4 * j + 8]);
        U16x8 const n_low = 256 - w_low;
        U16x8 const n_high = 256 - w_high;
        U8x16 ul, ur, ll, lr;
        gather(upper, &columns.first[j], ul, ur);
        gather(lower, &columns.first[j], ll, lr);
        // With a left channel of 100, a right one of 200 and a weight of 64, the lane holds 100 x
        // 192 + 200 x 64 = 32000, and the shift gives 125.
        U16x8 const top_low = (widen_low(ul) * n_low + widen_low(ur) * w_low) >> 8;
        U16x8 const top_high = (widen_high(ul) * n_high + widen_high(ur) * w_high) >> 8;
        U16x8 const bottom_low = (widen_low(ll) * n_low + widen_low(lr) * w_low) >> 8;
        U16x8 const bottom_high = (widen_high(ll) * n_high + widen_high(lr) * w_high) >> 8;
        // The row mix starts from values already shifted back to at most 255, so it fits the lanes
        // just as the column mix did.
        U16x8 const low = (top_low * row_rest + bottom_low * row_weight) >> 8;
        U16x8 const high = (top_high * row_rest + bottom_high * row_weight) >> 8;
        U32x4 const result = reinterpret_cast<U32x4>(narrow(low, high)) & colour_mask;
        std::memcpy(out + j, &result, sizeof result);
    }
    // Finishes the columns too few for a step of four and those past the paired run, whose second
    // pixel must be looked up.
    bilinear_span_plain(upper, lower, columns, fy, j, end, out);
}

// Resamples one row across only. Together with a later `vertical_span` over two such rows it
// follows the same two steps as the bilinear form.
void horizontal_span_vector(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out)
{
    std::size_t const vector_end = std::min(end, columns.paired);
    std::uint32_t const* first = columns.first.data();
    std::uint16_t const* weights = columns.weights.data();
    U32x4 const colour_mask = { 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu };
    std::size_t j = begin;
    for (; j + 4 <= vector_end; j += 4) {
        U16x8 const w_low = load_weights(weights + 4 * j);
        U16x8 const w_high = load_weights(weights + 4 * j + 8);
        U8x16 left, right;
        gather(row, first + j, left, right);
        U16x8 const low = (widen_low(left) * (256 - w_low) + widen_low(right) * w_low) >> 8;
        U16x8 const high = (widen_high(left) * (256 - w_high) + widen_high(right) * w_high) >> 8;
        U32x4 const result = reinterpret_cast<U32x4>(narrow(low, high)) & colour_mask;
        std::memcpy(out + j, &result, sizeof result);
    }
    horizontal_span_plain(row, columns, j, end, out);
}

void vertical_span_vector(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out)
{
    auto const weight = static_cast<std::uint16_t>(fy);
    auto const rest = static_cast<std::uint16_t>(256 - fy);
    U32x4 const colour_mask = { 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu };
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        U8x16 const a = load_pixels(upper + k);
        U8x16 const b = load_pixels(lower + k);
        U16x8 const low = (widen_low(a) * rest + widen_low(b) * weight) >> 8;
        U16x8 const high = (widen_high(a) * rest + widen_high(b) * weight) >> 8;
        U32x4 const result = reinterpret_cast<U32x4>(narrow(low, high)) & colour_mask;
        std::memcpy(out + k, &result, sizeof result);
    }
    // The pointers move on by k because the vertical forms count from 0, unlike the horizontal
    // ones, which keep absolute columns and pass j as the new `begin`.
    vertical_span_plain(upper + k, lower + k, fy, n - k, out + k);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// The same 16-bit lane steps with 32-byte vectors, eight pixels at a time,
// for processors that offer AVX2. The unpacking and packing work within each
// 16-byte half, so the pixels come out in their order.
namespace {

// The `low` weights belong to pixels 0, 1, 4 and 5 and the `high` ones to 2, 3, 6 and 7, since the
// unpacking works in each half apart. Sums can reach 65280, beyond a signed lane, but the low
// product bits are the same either way and the shift is unsigned. After it, the lanes are at most
// 255 and the saturating pack changes nothing.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i mix_lanes(__m256i a, __m256i b, __m256i rest_low, __m256i weight_low,
    __m256i rest_high, __m256i weight_high)
{
    __m256i const zero = _mm256_setzero_si256();
    __m256i const low = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), rest_low), _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), weight_low)), 8);
    __m256i const high = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), rest_high), _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), weight_high)), 8);
    return _mm256_and_si256(_mm256_packus_epi16(low, high), _mm256_set1_epi32(0xFFFFFF));
}

long long base_pair(std::uint32_t const* row, std::uint32_t at)
{
    long long v;
    std::memcpy(&v, row + at, sizeof v);
    return v;
}

} // namespace

[[gnu::target("avx2")]] void horizontal_span_avx2(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin,
    std::size_t end, std::uint32_t* out)
{
    std::size_t const vector_end = std::min(end, columns.paired);
    std::uint32_t const* first = columns.first.data();
    std::uint16_t const* weights = columns.weights.data();
    __m256i const order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256i const full = _mm256_set1_epi16(256);
    std::size_t j = begin;
    for (; j + 8 <= vector_end; j += 8) {
        __m256i left, right;
        std::uint32_t const base = first[j];
        // Order is needed so that the first and last starts bound those between them. With starts
        // from 100 to 104 the offsets are 0 to 4; the two loads cover pixels 100 to 107 and 101 to
        // 108, so `last` must be at least 108 for the second to stay within the row.
        if (columns.ordered && first[j + 7] - base < 8 && base + 8 <= columns.last) {
            // Upscales and the like: the eight columns read within the
            // eight pixels from `base` and their right neighbours, picked
            // from two loads of the row by the offsets.
            __m256i const offsets = _mm256_sub_epi32(
                _mm256_loadu_si256(reinterpret_cast<__m256i const*>(first + j)), _mm256_set1_epi32(static_cast<int>(base)));
            left = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(row + base)), offsets);
            right = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(row + base + 1)), offsets);
        } else {
            // Each column's two neighbours are one 64-bit read (loaded one
            // by one: gathers are slower on some processors).
            __m256i const quad0 = _mm256_setr_epi64x(base_pair(row, first[j]), base_pair(row, first[j + 1]), base_pair(row, first[j + 2]), base_pair(row, first[j + 3]));
            __m256i const quad1 = _mm256_setr_epi64x(base_pair(row, first[j + 4]), base_pair(row, first[j + 5]), base_pair(row, first[j + 6]), base_pair(row, first[j + 7]));
            // Brings the four left pixels into the lower half and the four right ones into the
            // upper, so the two permutes after it can join the lower halves into `left` and the
            // upper halves into `right`.
            __m256i const pairs0 = _mm256_permutevar8x32_epi32(quad0, order);
            __m256i const pairs1 = _mm256_permutevar8x32_epi32(quad1, order);
            left = _mm256_permute2x128_si256(pairs0, pairs1, 0x20);
            right = _mm256_permute2x128_si256(pairs0, pairs1, 0x31);
        }
        __m256i const w0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(weights + 4 * j));
        __m256i const w1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(weights + 4 * j + 16));
        // `w0` holds the weights of columns 0 to 3 of this step and `w1` those of 4 to 7. Joining
        // their lower halves gives columns 0, 1, 4 and 5, the order in which `mix_lanes` unpacks
        // its pixels; the upper halves give 2, 3, 6 and 7.
        __m256i const weight_low = _mm256_permute2x128_si256(w0, w1, 0x20);
        __m256i const weight_high = _mm256_permute2x128_si256(w0, w1, 0x31);
        __m256i const result = mix_lanes(left, right, _mm256_sub_epi16(full, weight_low), weight_low, _mm256_sub_epi16(full, weight_high), weight_high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), result);
    }
    // At most seven paired columns are left, and the 16-byte form may still take four of them
    // before the plain loop.
    horizontal_span_vector(row, columns, j, end, out);
}

[[gnu::target("avx2")]] void vertical_span_avx2(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n,
    std::uint32_t* out)
{
    __m256i const weight = _mm256_set1_epi16(static_cast<short>(fy));
    __m256i const rest = _mm256_set1_epi16(static_cast<short>(256 - fy));
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256i const a = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(upper + k));
        __m256i const b = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(lower + k));
        // One weight serves the whole row, so the low and high halves take the same pair and no
        // rearranging is needed.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), mix_lanes(a, b, rest, weight, rest, weight));
    }
    vertical_span_vector(upper + k, lower + k, fy, n - k, out + k);
}

// Asks the processor once and keeps the answer for later calls. Both features are required: the
// 16-bit multiplies and byte unpacking of `mix_lanes_512` belong to avx512bw, the loads and
// permutes to avx512f.
bool has_avx512()
{
    static bool const available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return available;
}

// The same steps with 64-byte vectors, sixteen pixels at a time: the
// unpacking and packing work within each 16-byte quarter as before.
// (GCC 12's AVX-512 headers start some results from an undefined vector,
// which its uninitialised-value warning takes for a fault.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

// As `mix_lanes`, but over four quarters: the `low` weights must be those of pixels 0, 1, 4, 5, 8,
// 9, 12 and 13, the `high` ones those of the other eight.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i mix_lanes_512(__m512i a, __m512i b, __m512i rest_low,
    __m512i weight_low, __m512i rest_high, __m512i weight_high)
{
    __m512i const zero = _mm512_setzero_si512();
    __m512i const low = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(a, zero), rest_low), _mm512_mullo_epi16(_mm512_unpacklo_epi8(b, zero), weight_low)), 8);
    __m512i const high = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(a, zero), rest_high), _mm512_mullo_epi16(_mm512_unpackhi_epi8(b, zero), weight_high)), 8);
    return _mm512_and_si512(_mm512_packus_epi16(low, high), _mm512_set1_epi32(0xFFFFFF));
}

} // namespace

[[gnu::target("avx512f,avx512bw")]] void horizontal_span_avx512(std::uint32_t const* row, BilinearColumns const& columns,
    std::size_t begin, std::size_t end, std::uint32_t* out)
{
    std::size_t const vector_end = std::min(end, columns.paired);
    std::uint32_t const* first = columns.first.data();
    std::uint16_t const* weights = columns.weights.data();
    __m512i const full = _mm512_set1_epi16(256);
    std::size_t j = begin;
    for (; j + 16 <= vector_end; j += 16) {
        std::uint32_t const base = first[j];
        // The test also fails near the right end of the row, where sixteen pixels from `base` + 1
        // would pass `last`; there the narrower form takes over as well.
        if (!(columns.ordered && first[j + 15] - base < 16 && base + 16 <= columns.last)) {
            // Columns spread wider than sixteen pixels (a picture made
            // smaller, whose columns are so spread all along): the rest in
            // the 32-byte form.
            horizontal_span_avx2(row, columns, j, end, out);
            // The call above has written everything from j to `end`, so going on would only repeat
            // it.
            return;
        }
        // The sixteen columns read within the sixteen pixels from `base`
        // and their right neighbours, picked from two loads by the offsets.
        __m512i const offsets = _mm512_sub_epi32(_mm512_loadu_si512(first + j), _mm512_set1_epi32(static_cast<int>(base)));
        __m512i const left = _mm512_permutexvar_epi32(offsets, _mm512_loadu_si512(row + base));
        __m512i const right = _mm512_permutexvar_epi32(offsets, _mm512_loadu_si512(row + base + 1));
        // Each quarter's low half takes the weights of its first two
        // pixels, its high half those of the other two.
        __m512i const w0 = _mm512_loadu_si512(weights + 4 * j);
        __m512i const w1 = _mm512_loadu_si512(weights + 4 * j + 32);
        // 0x88 picks quarters 0 and 2 of each load, the weights of columns 0, 1, 4, 5 and 8, 9,
        // 12, 13. 0xDD picks quarters 1 and 3, those of the columns between.
        __m512i const weight_low = _mm512_shuffle_i64x2(w0, w1, 0x88);
        __m512i const weight_high = _mm512_shuffle_i64x2(w0, w1, 0xDD);
        __m512i const result = mix_lanes_512(left, right, _mm512_sub_epi16(full, weight_low), weight_low, _mm512_sub_epi16(full, weight_high), weight_high);
        _mm512_storeu_si512(out + j, result);
    }
    horizontal_span_avx2(row, columns, j, end, out);
}

[[gnu::target("avx512f,avx512bw")]] void vertical_span_avx512(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy,
    std::size_t n, std::uint32_t* out)
{
    __m512i const weight = _mm512_set1_epi16(static_cast<short>(fy));
    __m512i const rest = _mm512_set1_epi16(static_cast<short>(256 - fy));
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m512i const a = _mm512_loadu_si512(upper + k);
        __m512i const b = _mm512_loadu_si512(lower + k);
        _mm512_storeu_si512(out + k, mix_lanes_512(a, b, rest, weight, rest, weight));
    }
    // The remainder passes down through every width: with n = 31, sixteen pixels are made here,
    // eight by AVX2, four by the 16-byte loop and three by the plain one.
    vertical_span_avx2(upper + k, lower + k, fy, n - k, out + k);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

#else

// Where vectors are turned off or the target has neither SSE2 nor NEON, the `_vector` names still
// exist and forward to the plain loops, so callers need no condition of their own.
void horizontal_span_vector(std::uint32_t const* row, BilinearColumns const& columns, std::size_t begin, std::size_t end,
    std::uint32_t* out)
{
    horizontal_span_plain(row, columns, begin, end, out);
}

void vertical_span_vector(std::uint32_t const* upper, std::uint32_t const* lower, std::uint32_t fy, std::size_t n, std::uint32_t* out)
{
    vertical_span_plain(upper, lower, fy, n, out);
}

void bilinear_span_vector(std::uint32_t const* upper, std::uint32_t const* lower, BilinearColumns const& columns,
    std::uint32_t fy, std::size_t begin, std::size_t end, std::uint32_t* out)
{
    bilinear_span_plain(upper, lower, columns, fy, begin, end, out);
}

#endif

} // namespace quelvara_engine::hd::kernels
