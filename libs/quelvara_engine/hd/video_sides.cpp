// Film sides: the colour grid of the frame and its blur, the per-pixel band
// filling with the panorama strips, and the seam softening of the zooms.
#include "quelvara_engine/hd/video_sides.h"

#include "quelvara_engine/hd/bands.h"
#include "quelvara_engine/hd/compositor_kernels.h"

#include "quelvara_base/checked.h"
#include "quelvara_formats/rgb565.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if !defined(QUELVARA_NO_VECTOR) && defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_SEAM_LANES 1
#include "quelvara_base/cpu_features.h"
#include <immintrin.h>
#endif

namespace quelvara_engine::hd {

namespace {


constexpr std::size_t kGridColumns = 32;
constexpr std::size_t kGridRows = 24;

struct Cell {
    float r = 0, g = 0, b = 0;
};

using Grid = std::array<Cell, kGridColumns * kGridRows>;

using Columns = std::array<bool, kGridColumns>;

// The grid columns a blur of the grid columns `shown` reads: those and
// their neighbours.
Columns with_neighbours(Columns const& shown)
{
    Columns read {};
    for (std::size_t b = 0; b < kGridColumns; ++b)
        if (shown[b])
            for (std::size_t nb = b == 0 ? 0 : b - 1; nb <= std::min(b + 1, kGridColumns - 1); ++nb)
                read[nb] = true;
    return read;
}

using ColumnSums = std::array<std::array<std::uint16_t, 640>, 3>;
using ColumnRuns = std::array<std::pair<std::size_t, std::size_t>, kGridColumns>;

// The widened channels of grid row `a`'s twenty frame rows summed per
// column over the runs of frame columns.
[[gnu::always_inline]] inline void sum_grid_row(std::uint16_t const* frame, std::size_t a, ColumnRuns const& runs,
    std::size_t run_count, ColumnSums& columns)
{
    for (auto& c : columns)
        c.fill(0);
    for (std::size_t y = 20 * a; y < 20 * a + 20; ++y) {
        std::uint16_t const* const line = frame + y * 640;
        for (std::size_t n = 0; n < run_count; ++n) {
            for (std::size_t x = runs[n].first; x < runs[n].second; ++x) {
                auto const p = static_cast<std::uint16_t>(line[x]);
                auto const r = static_cast<std::uint16_t>(p >> 11);
                auto const g = static_cast<std::uint16_t>((p >> 5) & 63);
                auto const b = static_cast<std::uint16_t>(p & 31);
                columns[0][x] = static_cast<std::uint16_t>(columns[0][x] + ((r << 3) | (r >> 2)));
                columns[1][x] = static_cast<std::uint16_t>(columns[1][x] + ((g << 2) | (g >> 4)));
                columns[2][x] = static_cast<std::uint16_t>(columns[2][x] + ((b << 3) | (b >> 2)));
            }
        }
    }
}

#if defined(QUELVARA_SEAM_LANES)
// The same whole sums with the compiler's 32-byte vectors.
[[gnu::target("avx2")]] void sum_grid_row_avx2(std::uint16_t const* frame, std::size_t a, ColumnRuns const& runs,
    std::size_t run_count, ColumnSums& columns)
{
    sum_grid_row(frame, a, runs, run_count, columns);
}
#endif

// The grid's cells in the columns `made` (the others stay 0).
Grid colour_grid(std::span<const std::uint16_t> frame, Columns const& made)
{
    // Each widened channel is its top bits repeated below them (the
    // replicated table: r << 3 | r >> 2), so each is made with shifts. The
    // twenty rows of a grid row are summed per column first (at most
    // 20 x 255, which fits 16 bits), in loops over runs of whole cells
    // that the compiler turns into vector code, then each cell's twenty
    // columns; whole sums in any order, the same as pixel by pixel.
    Grid grid {};
    ColumnSums columns;
    // Runs of made grid columns, as frame columns [begin, end).
    ColumnRuns runs {};
    std::size_t run_count = 0;
    for (std::size_t b = 0; b < kGridColumns; ++b) {
        if (!made[b])
            continue;
        if (run_count > 0 && runs[run_count - 1].second == 20 * b)
            runs[run_count - 1].second = 20 * b + 20;
        else
            runs[run_count++] = { 20 * b, 20 * b + 20 };
    }
#if defined(QUELVARA_SEAM_LANES)
    bool const avx2 = quelvara_base::has_avx2();
#endif
    for (std::size_t a = 0; a < kGridRows; ++a) {
#if defined(QUELVARA_SEAM_LANES)
        if (avx2)
            sum_grid_row_avx2(frame.data(), a, runs, run_count, columns);
        else
#endif
            sum_grid_row(frame.data(), a, runs, run_count, columns);
        for (std::size_t b = 0; b < kGridColumns; ++b) {
            if (!made[b])
                continue;
            std::uint32_t sr = 0, sg = 0, sb = 0;
            for (std::size_t x = 20 * b; x < 20 * b + 20; ++x) {
                sr += columns[0][x];
                sg += columns[1][x];
                sb += columns[2][x];
            }
            grid[a * kGridColumns + b] = { static_cast<float>(sr) / 400.0f, static_cast<float>(sg) / 400.0f, static_cast<float>(sb) / 400.0f };
        }
    }
    return grid;
}

// The grid blurred in the columns `shown`, from a grid made in their
// neighbours too.
Grid blurred(Grid const& grid, Columns const& shown)
{
    Grid out {};
    for (std::size_t a = 0; a < kGridRows; ++a) {
        for (std::size_t b = 0; b < kGridColumns; ++b) {
            if (!shown[b])
                continue;
            Cell sum;
            float count = 0;
            for (std::size_t na = a == 0 ? 0 : a - 1; na <= std::min(a + 1, kGridRows - 1); ++na)
                for (std::size_t nb = b == 0 ? 0 : b - 1; nb <= std::min(b + 1, kGridColumns - 1); ++nb) {
                    Cell const& c = grid[na * kGridColumns + nb];
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    count += 1;
                }
            out[a * kGridColumns + b] = { sum.r / count, sum.g / count, sum.b / count };
        }
    }
    return out;
}

// A value to a byte: nearest, halves away from zero, negative results 0.
// Below 256 the fraction c - trunc(c) is exact, so this equals clamping
// round(v); written without branches so that it runs on vector lanes.
std::uint32_t channel_byte(float v)
{
    float const c = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
    std::int32_t const whole = quelvara_base::truncate_clamped(c);
    std::int32_t const up = c - static_cast<float>(whole) >= 0.5f ? 1 : 0;
    return static_cast<std::uint32_t>(whole + up);
}

void channel_bytes(float const* values, std::uint32_t* bytes, std::size_t count)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    // Four at a time, step for step: the larger of v and 0 is 0 for a NaN
    // too (the second operand wins), as is the comparison above.
    __m128 const zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    for (; k + 4 <= count; k += 4) {
        __m128 const c = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(values + k), zero), top);
        __m128i const whole = _mm_cvttps_epi32(c);
        __m128i const up = _mm_castps_si128(_mm_cmpge_ps(_mm_sub_ps(c, _mm_cvtepi32_ps(whole)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + k), _mm_sub_epi32(whole, up));
    }
#endif
    // Blocks of a fixed length, which the compiler turns into vector code.
    constexpr std::size_t kBlock = 8;
    for (; k + kBlock <= count; k += kBlock)
        for (std::size_t j = 0; j < kBlock; ++j)
            bytes[k + j] = channel_byte(values[k + j]);
    for (; k < count; ++k)
        bytes[k] = channel_byte(values[k]);
}

float channel(std::uint32_t p, unsigned shift) { return static_cast<float>((p >> shift) & 255); }

#if defined(QUELVARA_SEAM_LANES)
// Eight values, or those of the lanes of `mask` (the others 0) where the
// values end before eight.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_ints(void const* p, bool whole, __m256i mask)
{
    return whole ? _mm256_loadu_si256(static_cast<__m256i const*>(p)) : _mm256_maskload_epi32(static_cast<int const*>(p), mask);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 load_floats(float const* p, bool whole, __m256i mask)
{
    return whole ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, mask);
}

// The first min(left, 8) lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i first_lanes(std::size_t left)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(std::min<std::size_t>(left, 8))), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Eight pixels, or those of the lanes of `mask`.
[[gnu::target("avx2"), gnu::always_inline]] inline void store_ints(std::uint32_t* p, __m256i pixel, bool whole, __m256i mask)
{
    if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), pixel);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, pixel);
}

// A value's byte as channel_byte makes it, in the channel at `shift`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i byte_at(__m256 v, int shift)
{
    __m256 const k = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    __m256i const rounded = _mm256_cvttps_epi32(k);
    __m256i const up = _mm256_castps_si256(_mm256_cmp_ps(_mm256_sub_ps(k, _mm256_cvtepi32_ps(rounded)), _mm256_set1_ps(0.5f), _CMP_GE_OQ));
    return _mm256_slli_epi32(_mm256_sub_epi32(rounded, up), shift);
}

// The blur's value of a channel: (1 - fy) * top + fy * bottom, times the
// darkening, nothing fused.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 blur_at(__m256 upper, __m256 lower, float const* top, float const* bottom,
    __m256 dark, bool whole, __m256i mask)
{
    return _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(upper, load_floats(top, whole, mask)), _mm256_mul_ps(lower, load_floats(bottom, whole, mask))), dark);
}

// The running sums of the three channels of `len` pixels eight at a time:
// sums[m + 1] = the sum of the first m + 1 pixels' channel. Whole numbers,
// the same in any order. Returns how many pixels it summed (a multiple of
// eight); the plain loop goes on from there.
[[gnu::target("avx2")]] std::size_t running_sums_lanes(std::uint32_t const* pixels, std::size_t len, std::int32_t* red,
    std::int32_t* green, std::int32_t* blue)
{
    __m256i const byte = _mm256_set1_epi32(255), last = _mm256_set1_epi32(7);
    __m256i total[3] = { _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256() };
    std::array<std::int32_t*, 3> const out { red, green, blue };
    std::size_t m = 0;
    for (; m + 8 <= len; m += 8) {
        __m256i const p = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pixels + m));
        for (std::size_t c = 0; c < 3; ++c) {
            __m256i x = _mm256_and_si256(_mm256_srli_epi32(p, 16 - 8 * static_cast<int>(c)), byte);
            // Sums within each half, then the low half's total added to
            // the high half, then the total so far.
            x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
            x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
            __m256i const low_total = _mm256_shuffle_epi32(x, 0xFF);
            x = _mm256_add_epi32(x, _mm256_permute2x128_si256(low_total, low_total, 0x08));
            x = _mm256_add_epi32(x, total[c]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + m + 1), x);
            total[c] = _mm256_permutevar8x32_epi32(x, last);
        }
    }
    return m;
}

// A seam of whole boxes over consecutive columns, eight columns a step: each
// lane takes the steps of the plain loop in the same order (a box sum made
// a float, divided by the count; old + (mean - old) * weight, nothing
// fused; the byte as channel_byte makes it), so the bytes are the same.
// Writes all n columns, the last step with its loads and store masked;
// returns n.
[[gnu::target("avx2")]] std::size_t seam_lanes(std::uint32_t const* olds, std::int32_t const* sums, std::size_t stride,
    std::size_t hi, std::size_t lo, float const* counts, float const* weights, std::size_t n, std::uint32_t* out)
{
    __m256i const byte = _mm256_set1_epi32(255);
    std::size_t m = 0;
    // The last step takes the columns left in its first lanes (loads and
    // the store masked), the other lanes' results unused.
    for (; m < n; m += 8) {
        __m256i const mask = first_lanes(n - m);
        bool const whole = m + 8 <= n;
        __m256i const old = load_ints(olds + m, whole, mask);
        __m256 const count = whole ? _mm256_loadu_ps(counts + m) : _mm256_blendv_ps(_mm256_set1_ps(1.0f), load_floats(counts + m, whole, mask), _mm256_castsi256_ps(mask));
        __m256 const weight = load_floats(weights + m, whole, mask);
        __m256i pixel = _mm256_and_si256(old, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
        for (std::size_t k = 0; k < 3; ++k) {
            int const shift = 16 - 8 * static_cast<int>(k);
            std::int32_t const* const running = sums + k * stride;
            __m256i const high = load_ints(running + hi + m, whole, mask);
            __m256i const low = load_ints(running + lo + m, whole, mask);
            __m256 const mean = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(high, low)), count);
            __m256 const o = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(old, shift), byte));
            __m256 const mixed = _mm256_add_ps(o, _mm256_mul_ps(_mm256_sub_ps(mean, o), weight));
            pixel = _mm256_or_si256(pixel, byte_at(mixed, shift));
        }
        store_ints(out + m, pixel, whole, mask);
    }
    return n;
}

// The blur of a run of band columns, eight a step: each lane takes the
// plain loop's steps in its order ((1 - fy) * top + fy * bottom, times the
// darkening, nothing fused; the byte as channel_byte makes it). Writes all
// n columns, the last step with its loads and store masked; returns n.
[[gnu::target("avx2")]] std::size_t blur_lanes(std::array<float const*, 3> top, std::array<float const*, 3> bottom,
    float const* darks, float fy, std::size_t n, std::uint32_t* out)
{
    __m256 const upper = _mm256_set1_ps(1 - fy), lower = _mm256_set1_ps(fy);
    std::size_t m = 0;
    for (; m < n; m += 8) {
        __m256i const mask = first_lanes(n - m);
        bool const whole = m + 8 <= n;
        __m256 const dark = load_floats(darks + m, whole, mask);
        __m256i pixel = _mm256_setzero_si256();
        for (std::size_t c = 0; c < 3; ++c) {
            __m256 const v = blur_at(upper, lower, top[c] + m, bottom[c] + m, dark, whole, mask);
            pixel = _mm256_or_si256(pixel, byte_at(v, 16 - 8 * static_cast<int>(c)));
        }
        store_ints(out + m, pixel, whole, mask);
    }
    return n;
}

// The blur and the strips cross-faded through it, up to eight columns a
// step: each lane takes the plain loop's steps in its order (the blur as
// above; the strip's channels, mixed between departure and arrival as the
// mode says; blur x share + strip x (1 - share); nothing fused), lanes
// without a strip keep the blur. `from`, `to` and `strip` hold the lanes'
// strip pixels and whether they have one.
struct StripLanes {
    float m, share;
    bool cross, arrival; // mix departure and arrival by m; the arrival alone
};

// The strip pixels' channel at `shift`: the departure strip's, the
// arrival's, or the two mixed by (stay, move) = (1 - m, m), as `mode` says.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 strip_at(__m256i departure, __m256i arrival, int shift, StripLanes const& mode,
    __m256 stay, __m256 move)
{
    __m256i const byte = _mm256_set1_epi32(255);
    __m256 const f = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(departure, shift), byte));
    __m256 const t = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(arrival, shift), byte));
    return mode.cross ? _mm256_add_ps(_mm256_mul_ps(stay, f), _mm256_mul_ps(move, t)) : mode.arrival ? t : f;
}

[[gnu::target("avx2")]] void sides_lanes(std::array<float const*, 3> top, std::array<float const*, 3> bottom, float const* darks,
    float fy, std::uint32_t const* from, std::uint32_t const* to, std::int32_t const* strip, StripLanes const& mode, std::size_t n,
    std::uint32_t* out)
{
    __m256 const upper = _mm256_set1_ps(1 - fy), lower = _mm256_set1_ps(fy);
    __m256 const stay = _mm256_set1_ps(1 - mode.m), move = _mm256_set1_ps(mode.m);
    __m256 const share = _mm256_set1_ps(mode.share), rest = _mm256_set1_ps(1.0f - mode.share);
    __m256i const mask = first_lanes(n);
    bool const whole = n >= 8;
    __m256 const dark = load_floats(darks, whole, mask);
    __m256i const departure = load_ints(from, whole, mask);
    __m256i const arrival = load_ints(to, whole, mask);
    __m256 const with_strip = _mm256_castsi256_ps(_mm256_cmpgt_epi32(load_ints(strip, whole, mask), _mm256_setzero_si256()));
    __m256i pixel = _mm256_setzero_si256();
    for (std::size_t c = 0; c < 3; ++c) {
        int const shift = 16 - 8 * static_cast<int>(c);
        __m256 const blur = blur_at(upper, lower, top[c], bottom[c], dark, whole, mask);
        __m256 const mixed = _mm256_add_ps(_mm256_mul_ps(blur, share), _mm256_mul_ps(strip_at(departure, arrival, shift, mode, stay, move), rest));
        pixel = _mm256_or_si256(pixel, byte_at(_mm256_blendv_ps(blur, mixed, with_strip), shift));
    }
    store_ints(out, pixel, whole, mask);
}

// A run of band columns that all have a strip, whose strip pixels lie side
// by side in the strip rows `from` and `to`, eight a step: each lane takes
// the steps of sides_lanes for a column with a strip. Writes all n
// columns, the last step with its loads and store masked.
[[gnu::target("avx2")]] void strip_run_lanes(std::array<float const*, 3> top, std::array<float const*, 3> bottom,
    float const* darks, float fy, std::uint32_t const* from, std::uint32_t const* to, StripLanes const& mode, std::size_t n,
    std::uint32_t* out)
{
    __m256 const upper = _mm256_set1_ps(1 - fy), lower = _mm256_set1_ps(fy);
    __m256 const stay = _mm256_set1_ps(1 - mode.m), move = _mm256_set1_ps(mode.m);
    __m256 const share = _mm256_set1_ps(mode.share), rest = _mm256_set1_ps(1.0f - mode.share);
    for (std::size_t m = 0; m < n; m += 8) {
        __m256i const mask = first_lanes(n - m);
        bool const whole = m + 8 <= n;
        __m256 const dark = load_floats(darks + m, whole, mask);
        __m256i const departure = load_ints(from + m, whole, mask);
        __m256i const arrival = load_ints(to + m, whole, mask);
        __m256i pixel = _mm256_setzero_si256();
        for (std::size_t c = 0; c < 3; ++c) {
            int const shift = 16 - 8 * static_cast<int>(c);
            __m256 const blur = blur_at(upper, lower, top[c] + m, bottom[c] + m, dark, whole, mask);
            __m256 const v = _mm256_add_ps(_mm256_mul_ps(blur, share), _mm256_mul_ps(strip_at(departure, arrival, shift, mode, stay, move), rest));
            pixel = _mm256_or_si256(pixel, byte_at(v, shift));
        }
        store_ints(out + m, pixel, whole, mask);
    }
}

// The blur and the strip runs again with 64-byte vectors, sixteen columns a
// step, where the processor offers AVX-512: the same steps in each lane, the
// rounding's step up added under a comparison mask instead of subtracting
// the comparison's all-ones. (GCC 12's AVX-512 headers start some results
// from an undefined vector, which its uninitialised-value warning takes for
// a fault.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::target("avx512f"), gnu::always_inline]] inline __mmask16 lanes_of(std::size_t left)
{
    return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
}

// A value's byte as channel_byte makes it, in the channel at `shift`.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i byte_at_512(__m512 v, int shift)
{
    __m512 const k = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
    __m512i const rounded = _mm512_cvttps_epi32(k);
    __mmask16 const up = _mm512_cmp_ps_mask(_mm512_sub_ps(k, _mm512_cvtepi32_ps(rounded)), _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm512_slli_epi32(_mm512_mask_add_epi32(rounded, up, rounded, _mm512_set1_epi32(1)), static_cast<unsigned>(shift));
}

// The blur's value of a channel in the lanes of `mask`, as blur_at.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 blur_at_512(__m512 upper, __m512 lower, float const* top, float const* bottom,
    __m512 dark, __mmask16 mask)
{
    return _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(upper, _mm512_maskz_loadu_ps(mask, top)), _mm512_mul_ps(lower, _mm512_maskz_loadu_ps(mask, bottom))), dark);
}

// The strip pixels' channel at `shift`, as strip_at.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 strip_at_512(__m512i departure, __m512i arrival, int shift, StripLanes const& mode,
    __m512 stay, __m512 move)
{
    __m512i const byte = _mm512_set1_epi32(255);
    __m512 const f = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(departure, static_cast<unsigned>(shift)), byte));
    __m512 const t = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(arrival, static_cast<unsigned>(shift)), byte));
    return mode.cross ? _mm512_add_ps(_mm512_mul_ps(stay, f), _mm512_mul_ps(move, t)) : mode.arrival ? t : f;
}

[[gnu::target("avx512f")]] void blur_lanes_512(std::array<float const*, 3> top, std::array<float const*, 3> bottom,
    float const* darks, float fy, std::size_t n, std::uint32_t* out)
{
    __m512 const upper = _mm512_set1_ps(1 - fy), lower = _mm512_set1_ps(fy);
    for (std::size_t m = 0; m < n; m += 16) {
        __mmask16 const mask = lanes_of(n - m);
        __m512 const dark = _mm512_maskz_loadu_ps(mask, darks + m);
        __m512i pixel = _mm512_setzero_si512();
        for (std::size_t c = 0; c < 3; ++c) {
            __m512 const v = blur_at_512(upper, lower, top[c] + m, bottom[c] + m, dark, mask);
            pixel = _mm512_or_si512(pixel, byte_at_512(v, 16 - 8 * static_cast<int>(c)));
        }
        _mm512_mask_storeu_epi32(out + m, mask, pixel);
    }
}

[[gnu::target("avx512f")]] void strip_run_lanes_512(std::array<float const*, 3> top, std::array<float const*, 3> bottom,
    float const* darks, float fy, std::uint32_t const* from, std::uint32_t const* to, StripLanes const& mode, std::size_t n,
    std::uint32_t* out)
{
    __m512 const upper = _mm512_set1_ps(1 - fy), lower = _mm512_set1_ps(fy);
    __m512 const stay = _mm512_set1_ps(1 - mode.m), move = _mm512_set1_ps(mode.m);
    __m512 const share = _mm512_set1_ps(mode.share), rest = _mm512_set1_ps(1.0f - mode.share);
    for (std::size_t m = 0; m < n; m += 16) {
        __mmask16 const mask = lanes_of(n - m);
        __m512 const dark = _mm512_maskz_loadu_ps(mask, darks + m);
        __m512i const departure = _mm512_maskz_loadu_epi32(mask, from + m);
        __m512i const arrival = _mm512_maskz_loadu_epi32(mask, to + m);
        __m512i pixel = _mm512_setzero_si512();
        for (std::size_t c = 0; c < 3; ++c) {
            int const shift = 16 - 8 * static_cast<int>(c);
            __m512 const blur = blur_at_512(upper, lower, top[c] + m, bottom[c] + m, dark, mask);
            __m512 const v = _mm512_add_ps(_mm512_mul_ps(blur, share), _mm512_mul_ps(strip_at_512(departure, arrival, shift, mode, stay, move), rest));
            pixel = _mm512_or_si512(pixel, byte_at_512(v, shift));
        }
        _mm512_mask_storeu_epi32(out + m, mask, pixel);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

} // namespace

float zoom_share(float p)
{
    float const q = std::clamp(std::min(p / 0.15f, (1.0f - p) / 0.15f), 0.0f, 1.0f);
    return q * q * (3.0f - 2.0f * q);
}

void VideoBars::prepare(VideoSides mode, VideoPanorama const* panorama, std::span<const std::uint16_t> frame, std::size_t W,
    PictureRect rect, bool hard_cut, std::span<const std::uint8_t> wanted, bool lanes, bool wide)
{
    m_ready = false;
    m_lanes = lanes;
    m_wide = wide;
    if (frame.size() < kFramePixels || rect.w <= 0 || rect.h <= 0 || W == 0 || rect.x < 0 || rect.y < 0)
        return;
    auto const x = static_cast<std::size_t>(rect.x);
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    if (x + w > W)
        return;
    m_W = W;
    m_x = x;
    m_y = static_cast<std::size_t>(rect.y);
    m_w = w;
    m_h = h;
    std::size_t const band = w * 16 / 40;
    std::size_t const left_n = m_left_n = std::min(x, band);
    std::size_t const right_n = std::min(W - x - w, band);
    bool const use_panorama = m_use_panorama = mode == VideoSides::Panorama && panorama && panorama->usable();
    m_panorama = panorama;
    m_hard_cut = hard_cut;
    float const m = m_m = use_panorama ? panorama->progress : 0.0f;
    bool const same_sizes = m_same_sizes = use_panorama && panorama->to_strips.size() == panorama->from_strips.size();
    float share = 1.0f; // of the blur against the strips
    if (use_panorama) {
        if (!hard_cut)
            share = 4.0f * m * (1.0f - m);
        else
            share = m < 0.5f ? 0.0f : (same_sizes ? 0.0f : 1.0f);
    }
    m_share = share;
    // The columns of both bands in target order (the left band right to
    // left from its inner edge, read back to front), with what depends only
    // on the column: its darkening, its strip column, and the grid's colour
    // mixed across at every grid row. A pixel then only mixes two of those
    // rows, in the same operations and order as a full bilinear sample.
    std::size_t const count = m_count = left_n + right_n;
    m_strip_columns.resize(count);
    m_darks.resize(count);
    // Grid row a, channel c: the run of `count` values from (3a + c) * count,
    // made (below) only for the columns that show the blur.
    m_across.resize(3 * kGridRows * count);
    struct GridColumn {
        std::size_t x0, x1;
        float fx;
    };
    std::vector<GridColumn> grid_columns(count);
    for (std::size_t k = 0; k < count; ++k) {
        int const side = k < left_n ? 0 : 1;
        std::size_t const n = side == 0 ? left_n : right_n;
        std::size_t const i = side == 0 ? left_n - 1 - k : k - left_n;
        float const t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 8.0f;
        float const gx = std::clamp(side == 0 ? t - 0.5f : 32.0f - t - 0.5f, 0.0f, 31.0f);
        std::size_t const x0 = static_cast<std::size_t>(gx);
        std::size_t const x1 = std::min<std::size_t>(x0 + 1, kGridColumns - 1);
        float const fx = gx - static_cast<float>(x0);
        m_darks[k] = (static_cast<float>(i) / static_cast<float>(n)) * -0.22f + 0.62f;
        std::size_t const strip_h = use_panorama ? 40 * i * panorama->tile / std::max<std::size_t>(w, 1) : 0;
        m_strip_columns[k] = use_panorama && strip_h < panorama->strip_width
            ? (side == 0 ? panorama->strip_width - 1 - strip_h : strip_h)
            : SIZE_MAX;
        grid_columns[k] = { x0, x1, fx };
    }
    m_first = left_n == 0 ? x + w : x - left_n;
    // The band columns in target order from k_begin to k_end - 1 are filled.
    std::size_t k_begin = 0, k_end = count;
    if (!wanted.empty()) {
        k_begin = count;
        k_end = 0;
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t const column = k < left_n ? m_first + k : x + w + (k - left_n);
            if (column < wanted.size() && wanted[column]) {
                k_begin = std::min(k_begin, k);
                k_end = k + 1;
            }
        }
        if (k_begin >= k_end)
            return;
    }
    m_k_begin = k_begin;
    m_k_end = k_end;
    // In a zoom transition the strips show alone (a share of 0 for the blur
    // gives the strip's own bytes): where they reach, a pixel is a strip
    // pixel, and the blur is made only beyond them. The strip columns are
    // the inner ones of both bands, one run of k.
    std::size_t strips_begin = 0, strips_end = 0;
    bool strips_alone = use_panorama && hard_cut && share == 0.0f && panorama->strip_rows != 0
        && panorama->from_strips.size() >= 2 * panorama->strip_width * panorama->strip_rows
        && (!same_sizes || panorama->to_strips.size() >= 2 * panorama->strip_width * panorama->strip_rows);
    if (strips_alone) {
        auto const at = std::find_if(m_strip_columns.begin(), m_strip_columns.end(), [](std::size_t s) { return s != SIZE_MAX; });
        strips_begin = strips_end = static_cast<std::size_t>(at - m_strip_columns.begin());
        while (strips_end < count && m_strip_columns[strips_end] != SIZE_MAX)
            ++strips_end;
        strips_alone = std::all_of(m_strip_columns.begin() + static_cast<std::ptrdiff_t>(strips_end), m_strip_columns.end(),
            [](std::size_t s) { return s == SIZE_MAX; });
    }
    m_strips_alone = strips_alone;
    m_strips_begin = strips_begin;
    m_strips_end = strips_end;
    // The grid of the frame's colours, mixed across for the columns that
    // show the blur (with the strips alone, those beyond the strips). Only
    // the grid cells those columns read are made, and the cells around
    // them that their blur reads: each cell is its own sum, the same
    // whether or not the others are made.
    std::array<std::pair<std::size_t, std::size_t>, 2> const blurred_runs = strips_alone
        ? std::array<std::pair<std::size_t, std::size_t>, 2> { std::pair { k_begin, std::min(k_end, strips_begin) }, std::pair { std::max(k_begin, strips_end), k_end } }
        : std::array<std::pair<std::size_t, std::size_t>, 2> { std::pair { k_begin, k_end }, std::pair { k_end, k_end } };
    if (blurred_runs[0].first < blurred_runs[0].second || blurred_runs[1].first < blurred_runs[1].second) {
        std::array<bool, kGridColumns> shown {};
        for (auto const& [kb, ke] : blurred_runs)
            for (std::size_t k = kb; k < ke; ++k)
                shown[grid_columns[k].x0] = shown[grid_columns[k].x1] = true;
        Grid const grid = blurred(colour_grid(frame, with_neighbours(shown)), shown);
        for (auto const& [kb, ke] : blurred_runs) {
            for (std::size_t k = kb; k < ke; ++k) {
                auto const [x0, x1, fx] = grid_columns[k];
                for (std::size_t a = 0; a < kGridRows; ++a) {
                    Cell const& c0 = grid[a * kGridColumns + x0];
                    Cell const& c1 = grid[a * kGridColumns + x1];
                    run(a, 0)[k] = (1 - fx) * c0.r + fx * c1.r;
                    run(a, 1)[k] = (1 - fx) * c0.g + fx * c1.g;
                    run(a, 2)[k] = (1 - fx) * c0.b + fx * c1.b;
                }
            }
        }
    }
    m_shown_strips = strips_alone ? (same_sizes && m >= 0.5f ? panorama->to_strips.data() : panorama->from_strips.data()) : nullptr;
    // Where a band's strip columns are consecutive (a tile of the strips per
    // 16 frame pixels across the picture, as the game prepares them), a row
    // of them is a plain run of the strip row.
    auto const consecutive_strips = [&](std::size_t kb, std::size_t ke) {
        for (std::size_t k = kb + 1; k < ke; ++k)
            if (m_strip_columns[k] != m_strip_columns[k - 1] + 1)
                return false;
        return true;
    };
    std::size_t const strip_kb = std::max(k_begin, strips_begin), strip_ke = std::min(k_end, strips_end);
    m_left_run = strips_alone && consecutive_strips(strip_kb, std::min(strip_ke, left_n));
    m_right_run = strips_alone && consecutive_strips(std::max(strip_kb, left_n), strip_ke);
    // With the strips cross-faded through the blur, the runs of each band:
    // a column without a strip column shows the blur; one whose strip pixel
    // lies inside the strips at every strip row reads it from the row where
    // it lies, next to its neighbour's; any other is gathered row by row.
    m_runs.clear();
    if (use_panorama && panorama->strip_rows != 0 && !strips_alone) {
        std::size_t const sw = panorama->strip_width;
        std::size_t const sr = panorama->strip_rows;
        for (std::size_t k = k_begin; k < k_end; ++k) {
            std::size_t const side = k < left_n ? 0 : 1;
            std::size_t const column = m_strip_columns[k];
            Run::Kind kind = Run::Kind::Blur;
            if (column != SIZE_MAX)
                kind = sw * (sr - 1 + sr * side) + column < panorama->from_strips.size() ? Run::Kind::Strips : Run::Kind::Gathered;
            if (!m_runs.empty() && k != left_n) {
                Run& last = m_runs.back();
                if (last.kind == kind && (kind != Run::Kind::Strips || column == last.strip_column + (k - last.begin))) {
                    last.end = k + 1;
                    continue;
                }
            }
            m_runs.push_back({ kind, k, k + 1, column });
        }
        // Strip columns that skip or repeat (a strip tile that does not
        // follow the picture's width) leave short runs, which are gathered
        // eight columns a step rather than taken run by run.
        std::size_t kept = 0;
        for (Run run_of : m_runs) {
            if (run_of.kind == Run::Kind::Strips && run_of.end - run_of.begin < 8)
                run_of.kind = Run::Kind::Gathered;
            if (kept > 0 && m_runs[kept - 1].kind == Run::Kind::Gathered && run_of.kind == Run::Kind::Gathered && run_of.begin != left_n)
                m_runs[kept - 1].end = run_of.end;
            else
                m_runs[kept++] = run_of;
        }
        m_runs.resize(kept);
    }
    m_ready = true;
}

void VideoBars::row(std::size_t r, std::uint32_t* row, Scratch& scratch) const
{
    if (!m_ready || r >= m_h)
        return;
    std::size_t const count = m_count, left_n = m_left_n, first = m_first, x = m_x, w = m_w, h = m_h;
    std::size_t const k_begin = m_k_begin, k_end = m_k_end;
    VideoPanorama const* const panorama = m_panorama;
    auto& out = scratch.out;
    auto& bytes = scratch.bytes;
    for (std::size_t c = 0; c < 3; ++c) {
        out[c].resize(count);
        bytes[c].resize(count);
    }
    float const* const darks = m_darks.data();
    float const gy = std::min(std::max((static_cast<float>(r) + 0.5f) * 24.0f / static_cast<float>(h) - 0.5f, 0.0f), 23.0f);
    std::size_t const y0 = static_cast<std::size_t>(gy);
    std::size_t const y1 = std::min<std::size_t>(y0 + 1, kGridRows - 1);
    float const fy = gy - static_cast<float>(y0);
#if defined(QUELVARA_SEAM_LANES)
    bool const wide = m_lanes && m_wide && kernels::has_avx512();
#endif
    // The blur of columns kb .. ke - 1, written as it is.
    auto const plain_blur = [&](std::size_t kb, std::size_t ke) {
        if (kb >= ke)
            return;
        for (std::size_t c = 0; c < 3; ++c) {
            float const* const top = run(y0, c);
            float const* const bottom = run(y1, c);
            float* const o = out[c].data();
            for (std::size_t k = kb; k < ke; ++k)
                o[k] = ((1 - fy) * top[k] + fy * bottom[k]) * darks[k];
            channel_bytes(o + kb, bytes[c].data() + kb, ke - kb);
        }
        for (std::size_t k = kb; k < ke; ++k)
            row[k < left_n ? first + k : x + w + (k - left_n)] = bytes[0][k] << 16 | bytes[1][k] << 8 | bytes[2][k];
    };
    auto const blur = [&](std::size_t kb, std::size_t ke) {
        if (kb >= ke)
            return;
#if defined(QUELVARA_SEAM_LANES)
        if (m_lanes && quelvara_base::has_avx2()) {
            // Each band's columns apart (their pixels lie in a run
            // of the row each), the rest column by column below.
            std::size_t const split = std::clamp(left_n, kb, ke);
            std::array<float const*, 3> const top { run(y0, 0), run(y0, 1), run(y0, 2) };
            std::array<float const*, 3> const bottom { run(y1, 0), run(y1, 1), run(y1, 2) };
            auto const at = [](std::array<float const*, 3> rows, std::size_t k) {
                return std::array<float const*, 3> { rows[0] + k, rows[1] + k, rows[2] + k };
            };
            if (wide) {
                blur_lanes_512(at(top, kb), at(bottom, kb), darks + kb, fy, split - kb, row + first + kb);
                blur_lanes_512(at(top, split), at(bottom, split), darks + split, fy, ke - split, row + x + w + (split - left_n));
                return;
            }
            std::size_t const left_done = blur_lanes(at(top, kb), at(bottom, kb), darks + kb, fy, split - kb, row + first + kb);
            std::size_t const right_done = blur_lanes(at(top, split), at(bottom, split), darks + split, fy, ke - split,
                row + x + w + (split - left_n));
            plain_blur(kb + left_done, split);
            plain_blur(split + right_done, ke);
            return;
        }
#endif
        plain_blur(kb, ke);
    };
    std::size_t const* const strip_columns = m_strip_columns.data();
    if (m_strips_alone) {
        std::size_t const strips_begin = m_strips_begin, strips_end = m_strips_end;
        blur(k_begin, std::min(k_end, strips_begin));
        blur(std::max(k_begin, strips_end), k_end);
        std::size_t const sw = panorama->strip_width;
        std::size_t const sr = panorama->strip_rows;
        std::size_t const strip_y = std::min(sr * r / h, sr - 1);
        // Each band's strip row, gathered by the strip columns.
        std::size_t const kb = std::max(k_begin, strips_begin), ke = std::min(k_end, strips_end);
        std::uint32_t const* const left_strip = m_shown_strips + sw * strip_y;
        std::uint32_t const* const right_strip = m_shown_strips + sw * (strip_y + sr);
        // The strip rows a few picture rows below are asked for ahead: the
        // strips come from memory, a row of them per picture row or so.
        if (std::size_t const ahead = std::min(sr * (r + 4) / h, sr - 1); ahead != strip_y && kb < ke) {
            for (std::size_t c = 0; c < sw; c += 16) {
                __builtin_prefetch(m_shown_strips + sw * ahead + c);
                __builtin_prefetch(m_shown_strips + sw * (ahead + sr) + c);
            }
        }
        if (m_left_run && kb < std::min(ke, left_n)) {
            std::uint32_t const* const from = left_strip + strip_columns[kb];
            std::uint32_t* const to = row + first + kb;
            for (std::size_t j = 0, n = std::min(ke, left_n) - kb; j < n; ++j)
                to[j] = from[j] & 0xFFFFFFu;
        } else {
            for (std::size_t k = kb; k < std::min(ke, left_n); ++k)
                row[first + k] = left_strip[strip_columns[k]] & 0xFFFFFFu;
        }
        std::uint32_t* const right_row = row + x + w - left_n;
        std::size_t const rb = std::max(kb, left_n);
        if (m_right_run && rb < ke) {
            std::uint32_t const* const from = right_strip + strip_columns[rb];
            std::uint32_t* const to = right_row + rb;
            for (std::size_t j = 0, n = ke - rb; j < n; ++j)
                to[j] = from[j] & 0xFFFFFFu;
        } else {
            for (std::size_t k = rb; k < ke; ++k)
                right_row[k] = right_strip[strip_columns[k]] & 0xFFFFFFu;
        }
        return;
    }
    // Without strips every column shows the blur alone.
    if (!(m_use_panorama && panorama->strip_rows != 0)) {
        blur(k_begin, k_end);
        return;
    }
#if defined(QUELVARA_SEAM_LANES)
    if (m_lanes && quelvara_base::has_avx2()) {
        // Run by run, each in one band, with what holds for the whole run
        // (which columns have a strip, where their strip pixels lie) found
        // once by `prepare`.
        std::size_t const sw = panorama->strip_width;
        std::size_t const sr = panorama->strip_rows;
        std::size_t const strip_y = std::min(sr * r / h, sr - 1);
        bool const same = m_same_sizes;
        StripLanes const mode { m_m, m_share, same && !m_hard_cut, same && m_hard_cut && m_m >= 0.5f };
        for (Run const& run_of : m_runs) {
            std::size_t const kb = run_of.begin, ke = run_of.end;
            std::size_t const side = kb < left_n ? 0 : 1;
            std::uint32_t* const out_row = side == 0 ? row + first + kb : row + x + w + (kb - left_n);
            std::array<float const*, 3> const top { run(y0, 0) + kb, run(y0, 1) + kb, run(y0, 2) + kb };
            std::array<float const*, 3> const bottom { run(y1, 0) + kb, run(y1, 1) + kb, run(y1, 2) + kb };
            if (run_of.kind == Run::Kind::Blur) {
                if (wide)
                    blur_lanes_512(top, bottom, darks + kb, fy, ke - kb, out_row);
                else
                    blur_lanes(top, bottom, darks + kb, fy, ke - kb, out_row);
                continue;
            }
            if (run_of.kind == Run::Kind::Strips) {
                std::size_t const index = sw * (strip_y + sr * side) + run_of.strip_column;
                std::uint32_t const* const from = panorama->from_strips.data() + index;
                std::uint32_t const* const to = same ? panorama->to_strips.data() + index : from;
                if (wide)
                    strip_run_lanes_512(top, bottom, darks + kb, fy, from, to, mode, ke - kb, out_row);
                else
                    strip_run_lanes(top, bottom, darks + kb, fy, from, to, mode, ke - kb, out_row);
                continue;
            }
            // Strip pixels that lie inside the strips at some strip rows
            // only: gathered eight columns a step, the others' lanes keep
            // the blur.
            for (std::size_t k = kb; k < ke; k += 8) {
                std::size_t const n = std::min<std::size_t>(8, ke - k);
                std::array<float const*, 3> const top_k { top[0] + (k - kb), top[1] + (k - kb), top[2] + (k - kb) };
                std::array<float const*, 3> const bottom_k { bottom[0] + (k - kb), bottom[1] + (k - kb), bottom[2] + (k - kb) };
                std::array<std::uint32_t, 8> from {}, to {};
                std::array<std::int32_t, 8> strip {};
                for (std::size_t j = 0; j < n; ++j) {
                    std::size_t const index = sw * (strip_y + sr * side) + strip_columns[k + j];
                    if (index >= panorama->from_strips.size())
                        continue;
                    from[j] = panorama->from_strips[index];
                    to[j] = same ? panorama->to_strips[index] : 0;
                    strip[j] = 1;
                }
                sides_lanes(top_k, bottom_k, darks + k, fy, from.data(), to.data(), strip.data(), mode, n, out_row + (k - kb));
            }
        }
        return;
    }
#endif
    for (std::size_t c = 0; c < 3; ++c) {
        float const* const top = run(y0, c);
        float const* const bottom = run(y1, c);
        float* const o = out[c].data();
        for (std::size_t k = k_begin; k < k_end; ++k)
            o[k] = ((1 - fy) * top[k] + fy * bottom[k]) * darks[k];
    }
    if (m_use_panorama && panorama->strip_rows != 0) {
        float const m = m_m, share = m_share;
        std::size_t const sw = panorama->strip_width;
        std::size_t const sr = panorama->strip_rows;
        std::size_t const strip_y = std::min(sr * r / h, sr - 1);
        for (std::size_t k = k_begin; k < k_end; ++k) {
            if (strip_columns[k] == SIZE_MAX)
                continue;
            std::size_t const side = k < left_n ? 0 : 1;
            std::size_t const index = sw * (strip_y + sr * side) + strip_columns[k];
            if (index >= panorama->from_strips.size())
                continue;
            std::uint32_t const from = panorama->from_strips[index];
            std::array<float, 3> strip { channel(from, 16), channel(from, 8), channel(from, 0) };
            if (m_same_sizes) {
                std::uint32_t const to = panorama->to_strips[index];
                if (!m_hard_cut) {
                    strip = { (1 - m) * channel(from, 16) + m * channel(to, 16), (1 - m) * channel(from, 8) + m * channel(to, 8),
                        (1 - m) * channel(from, 0) + m * channel(to, 0) };
                } else if (m >= 0.5f) {
                    strip = { channel(to, 16), channel(to, 8), channel(to, 0) };
                }
            }
            for (std::size_t c = 0; c < 3; ++c)
                out[c][k] = out[c][k] * share + strip[c] * (1.0f - share);
        }
    }
    for (std::size_t c = 0; c < 3; ++c)
        channel_bytes(out[c].data() + k_begin, bytes[c].data() + k_begin, k_end - k_begin);
    for (std::size_t k = k_begin; k < std::min(left_n, k_end); ++k)
        row[first + k] = bytes[0][k] << 16 | bytes[1][k] << 8 | bytes[2][k];
    for (std::size_t k = std::max(left_n, k_begin); k < k_end; ++k)
        row[x + w + (k - left_n)] = bytes[0][k] << 16 | bytes[1][k] << 8 | bytes[2][k];
}

void fill_video_bars(VideoSides mode, VideoPanorama const* panorama, std::span<const std::uint16_t> frame,
    std::span<std::uint32_t> target, std::size_t W, PictureRect rect, bool hard_cut, std::span<const std::uint8_t> wanted, bool lanes,
    bool wide)
{
    if (rect.w <= 0 || rect.h <= 0 || rect.x < 0 || rect.y < 0 || W == 0)
        return;
    auto const y = static_cast<std::size_t>(rect.y);
    auto const h = static_cast<std::size_t>(rect.h);
    if ((y + h) * W > target.size())
        return;
    VideoBars bars;
    bars.prepare(mode, panorama, frame, W, rect, hard_cut, wanted, lanes, wide);
    bars.fill(target);
}

void VideoBars::fill(std::span<std::uint32_t> target) const
{
    std::size_t const W = m_W;
    if (!m_ready || (m_y + m_h) * W > target.size())
        return;
    for_each_band_piece(target.subspan(m_y * W, m_h * W), W, [&](std::size_t first_row, std::span<std::uint32_t> piece) {
        Scratch scratch;
        for (std::size_t begin = 0, r = first_row; begin + W <= piece.size(); begin += W, ++r)
            row(r, piece.data() + begin, scratch);
    });
}

ZoomSeams::ZoomSeams(std::size_t W, float left, float right, float radius, std::int32_t half_box, std::size_t span_begin,
    std::size_t span_end)
    : m_stride(W)
{
    if (W == 0 || span_end > W)
        return;
    auto const V = static_cast<std::int64_t>(span_begin);
    auto const E = static_cast<std::int64_t>(span_end);
    for (std::size_t i = 0; i < 2; ++i) {
        float const at = i == 0 ? left : right;
        std::int64_t const from = std::max<std::int64_t>(quelvara_base::to_i64(std::floor(at - radius)), V);
        std::int64_t const to = std::min<std::int64_t>(quelvara_base::to_i64(std::ceil(at + radius)), E);
        Seam& seam = m_seams[i];
        seam.first = std::max(from - half_box, V);
        seam.last = std::min(to + half_box, E);
        // What depends only on the column: the seam's weight there (columns
        // of weight 0 or less keep their pixel), and its box.
        for (std::int64_t c = from; c < to; ++c) {
            float const weight = 1.0f - std::min(std::abs(static_cast<float>(c) + 0.5f - at) / radius, 1.0f);
            if (weight <= 0.0f)
                continue;
            std::int64_t const lo = std::max<std::int64_t>(c - half_box, V);
            std::int64_t const hi = std::min<std::int64_t>(c + half_box + 1, E);
            seam.columns.push_back(c);
            seam.weights.push_back(weight);
            seam.counts.push_back(static_cast<float>(hi - lo));
            seam.lo.push_back(static_cast<std::size_t>(lo - seam.first));
            seam.hi.push_back(static_cast<std::size_t>(hi - seam.first));
        }
        seam.regular = !seam.columns.empty();
        for (std::size_t m = 1; m < seam.columns.size() && seam.regular; ++m)
            seam.regular = seam.columns[m] == seam.columns[0] + static_cast<std::int64_t>(m) && seam.lo[m] == seam.lo[0] + m && seam.hi[m] == seam.hi[0] + m;
        if (seam.regular)
            seam.column_at = static_cast<std::size_t>(seam.columns[0] - seam.first);
    }
}

// Each seam reads the row as it was before either seam changed it: the
// pixels its columns and their boxes reach are copied first. The box sums
// are sums of whole bytes, exact in a float in any order; they are taken
// from running sums of the copied pixels (one pass for the three channels),
// and each channel of the seam is mixed in one loop over its columns.
void ZoomSeams::row(std::span<std::uint32_t> row, Scratch& scratch) const
{
    if (row.size() < m_stride)
        return;
    std::size_t at[2] = { 0, 0 };
    scratch.copy.clear();
    for (std::size_t i = 0; i < 2; ++i) {
        Seam const& seam = m_seams[i];
        at[i] = scratch.copy.size();
        if (!seam.columns.empty())
            scratch.copy.insert(scratch.copy.end(), row.begin() + seam.first, row.begin() + seam.last);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        Seam const& seam = m_seams[i];
        std::size_t const n = seam.columns.size();
        if (n == 0)
            continue;
        std::uint32_t const* const copy = scratch.copy.data() + at[i];
        auto const len = static_cast<std::size_t>(seam.last - seam.first);
        scratch.sums.resize(3 * (len + 1));
        std::int32_t* const sums = scratch.sums.data();
        // Channel k's running sums at sums[k * (len + 1)] onward.
        std::int32_t* const red = sums;
        std::int32_t* const green = sums + (len + 1);
        std::int32_t* const blue = sums + 2 * (len + 1);
        std::int32_t r = 0, g = 0, b = 0;
        red[0] = green[0] = blue[0] = 0;
        std::size_t m = 0;
#if defined(QUELVARA_SEAM_LANES)
        if (m_lanes && quelvara_base::has_avx2()) {
            m = running_sums_lanes(copy, len, red, green, blue);
            r = red[m];
            g = green[m];
            b = blue[m];
        }
#endif
        for (; m < len; ++m) {
            r += static_cast<std::int32_t>((copy[m] >> 16) & 255);
            g += static_cast<std::int32_t>((copy[m] >> 8) & 255);
            b += static_cast<std::int32_t>(copy[m] & 255);
            red[m + 1] = r;
            green[m + 1] = g;
            blue[m + 1] = b;
        }
        std::size_t done = 0; // columns already written by the lanes
#if defined(QUELVARA_SEAM_LANES)
        if (seam.regular && m_lanes && quelvara_base::has_avx2())
            done = seam_lanes(copy + seam.column_at, sums, len + 1, seam.hi[0], seam.lo[0], seam.counts.data(), seam.weights.data(), n,
                row.data() + seam.columns[0]);
#endif
        if (done == n)
            continue;
        scratch.olds.resize(n);
        scratch.means.resize(n);
        scratch.mixed.resize(n);
        float* const olds = scratch.olds.data();
        float* const means = scratch.means.data();
        float* const mixed = scratch.mixed.data();
        float const* const counts = seam.counts.data();
        float const* const weights = seam.weights.data();
        for (std::size_t k = 0; k < 3; ++k) {
            unsigned const shift = 16 - 8 * static_cast<unsigned>(k);
            std::int32_t const* const running = sums + k * (len + 1);
            scratch.bytes[k].resize(n);
            if (seam.regular) {
                // Consecutive columns with whole boxes: plain runs of the
                // copy and the sums, which the compiler turns into vector code.
                std::uint32_t const* const olds_at = copy + seam.column_at;
                std::int32_t const* const high = running + seam.hi[0];
                std::int32_t const* const low = running + seam.lo[0];
                for (std::size_t m = done; m < n; ++m) {
                    float const old = static_cast<float>(static_cast<std::int32_t>((olds_at[m] >> shift) & 255));
                    mixed[m] = old + (static_cast<float>(high[m] - low[m]) / counts[m] - old) * weights[m];
                }
            } else {
                for (std::size_t m = 0; m < n; ++m) {
                    olds[m] = channel(copy[static_cast<std::size_t>(seam.columns[m] - seam.first)], shift);
                    means[m] = static_cast<float>(running[seam.hi[m]] - running[seam.lo[m]]);
                }
                for (std::size_t m = 0; m < n; ++m)
                    mixed[m] = olds[m] + (means[m] / counts[m] - olds[m]) * weights[m];
            }
            channel_bytes(mixed + done, scratch.bytes[k].data() + done, n - done);
        }
        std::uint32_t const* const red_bytes = scratch.bytes[0].data();
        std::uint32_t const* const green_bytes = scratch.bytes[1].data();
        std::uint32_t const* const blue_bytes = scratch.bytes[2].data();
        if (seam.regular) {
            std::uint32_t const* const olds_at = copy + seam.column_at;
            std::uint32_t* const out = row.data() + seam.columns[0];
            for (std::size_t m = done; m < n; ++m)
                out[m] = (olds_at[m] & 0xFF000000u) | red_bytes[m] << 16 | green_bytes[m] << 8 | blue_bytes[m];
        } else {
            for (std::size_t m = 0; m < n; ++m) {
                std::uint32_t const old = copy[static_cast<std::size_t>(seam.columns[m] - seam.first)];
                row[static_cast<std::size_t>(seam.columns[m])] = (old & 0xFF000000u) | red_bytes[m] << 16 | green_bytes[m] << 8 | blue_bytes[m];
            }
        }
    }
}

void blur_zoom_seams(std::span<std::uint32_t> target, std::size_t W, std::size_t rows, float left, float right,
    float radius, std::int32_t half_box, std::size_t span_begin, std::size_t span_end)
{
    if (W == 0 || rows == 0 || rows * W > target.size() || span_end > W)
        return;
    ZoomSeams const seams(W, left, right, radius, half_box, span_begin, span_end);
    for_each_band_piece(target.first(rows * W), W, [&](std::size_t, std::span<std::uint32_t> piece) {
        ZoomSeams::Scratch scratch;
        for (std::size_t begin = 0; begin + W <= piece.size(); begin += W)
            seams.row(piece.subspan(begin, W), scratch);
    });
}

} // namespace quelvara_engine::hd
