// Panorama preparation: dirty-tile tracking, per-tile sharpening and the 2x
// Catmull-Rom enlargement, the weight table and the resampling axes.
#include "quelvara_codecs/panorama_prep.h"

#include "quelvara_codecs/bands.h"

#include "quelvara_base/cpu_features.h"
#include "quelvara_base/parallelism.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quelvara_codecs {

namespace {

constexpr std::size_t kTile = 64;
constexpr std::size_t kMargin = 3;

std::int32_t round_half_away(double v) { return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

std::array<std::array<std::int32_t, 4>, 256> build_weights()
{
    std::array<std::array<std::int32_t, 4>, 256> w {};
    for (int p = 0; p < 256; ++p) {
        double const t = p / 256.0;
        double const t2 = t * t;
        double const t3 = t2 * t;
        double const wm1 = (-t3 + 2 * t2 - t) / 2;
        double const w0 = (3 * t3 - 5 * t2 + 2) / 2;
        double const w1 = (-3 * t3 + 4 * t2 + t) / 2;
        std::int32_t const c0 = round_half_away(128 * wm1);
        std::int32_t const c1 = round_half_away(128 * (wm1 + w0));
        std::int32_t const c2 = round_half_away(128 * (wm1 + w0 + w1));
        w[static_cast<std::size_t>(p)] = { c0, c1 - c0, c2 - c1, 128 - c2 };
    }
    return w;
}

constexpr std::size_t kLargePage = std::size_t(2) << 20;

} // namespace

void* allocate_large(std::size_t bytes)
{
    bytes = std::max<std::size_t>(bytes, 1);
    std::size_t const align = bytes >= kLargePage ? kLargePage : 64;
    std::size_t const rounded = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded);
    if (p == nullptr)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A hint only: where it is refused the memory comes in small pages.
    if (align == kLargePage)
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void free_large(void* p) noexcept { std::free(p); }

void PanoramaPrep::OutFree::operator()(std::uint32_t* p) const { free_large(p); }

std::array<std::array<std::int32_t, 4>, 256> const& catmull_rom_weights()
{
    static auto const table = build_weights();
    return table;
}

std::optional<std::size_t> pano_band_height(
    std::size_t tiles, std::size_t tile_rows, unsigned scale_shift, std::optional<std::size_t> parallelism)
{
    std::size_t const pixels = tiles * 4096 * (std::size_t(1) << (2 * scale_shift));
    if (tiles < 4 || pixels < kBandThreshold || !parallelism || *parallelism < 2)
        return std::nullopt;
    std::size_t const bands = band_count(*parallelism);
    return (tile_rows + bands - 1) / bands;
}

Axis Axis::make(std::size_t a, std::size_t b)
{
    Axis axis;
    axis.nearest.resize(b);
    axis.taps.resize(b);
    if (a == 0)
        return axis;
    for (std::size_t i = 0; i < b; ++i) {
        axis.nearest[i] = static_cast<std::size_t>(static_cast<std::uint64_t>(i) * a / b);
        std::uint64_t const num = static_cast<std::uint64_t>(a) * (512 * static_cast<std::uint64_t>(i) + 256);
        std::uint64_t const q = num / (2 * std::max<std::uint64_t>(b, 1));
        std::uint64_t const p = q >= 128 ? q - 128 : 0;
        std::size_t const i0 = std::min<std::size_t>(static_cast<std::size_t>(p >> 8), a - 1);
        axis.taps[i] = { i0, std::min(i0 + 1, a - 1), static_cast<std::uint32_t>(p & 255) };
    }
    return axis;
}

namespace {

// The widest tile: 64 pixels and the 3 pixels of reach on either side.
constexpr std::size_t kSpan = kTile + 2 * kMargin;

// The Catmull-Rom weights of phases 64 and 192, the two the 2x enlargement
// uses (catmull_rom_weights()[64] and [192]).
constexpr std::int32_t kW64[4] = { -9, 111, 29, -3 };
constexpr std::int32_t kW192[4] = { -3, 29, 111, -9 };

// The working memory of one tile, kept by each thread that prepares tiles:
// the three channel planes with their margins, a copy for the sharpening,
// one row of 3 x 1 minima, maxima and sums, the three horizontally doubled
// planes and one output row pair per channel.
struct TileScratch {
    std::uint16_t source[kSpan];
    std::uint8_t planes[3][kSpan * kSpan];
    std::uint8_t copy[kSpan * kSpan];
    std::uint8_t low[kSpan], high[kSpan];
    std::int16_t sums[kSpan];
    std::uint8_t horizontal[3][(kTile + 4) * 2 * kTile];
    std::uint8_t even[3][2 * kTile], odd[3][2 * kTile];
};

TileScratch& tile_scratch()
{
    thread_local TileScratch scratch;
    return scratch;
}

#define QUELVARA_PREP_INLINE [[gnu::always_inline]] inline

QUELVARA_PREP_INLINE std::uint8_t min3(std::uint8_t a, std::uint8_t b, std::uint8_t c) { return std::min(std::min(a, b), c); }
QUELVARA_PREP_INLINE std::uint8_t max3(std::uint8_t a, std::uint8_t b, std::uint8_t c) { return std::max(std::max(a, b), c); }

// A tap of 16-bit lanes: the weighted sum of four bytes plus 64, with 3,072
// added so that it stays within 0 .. 65,535 (the negative weights reach at
// most 12 x 255 below zero, the positive ones 140 x 255 above); the shift by
// 7 then gives the rounded value plus 24.
QUELVARA_PREP_INLINE std::int16_t tap_of(std::int32_t const (&w)[4], std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    auto const sum = static_cast<std::uint16_t>(w[0] * a + w[1] * b + w[2] * c + w[3] * d + 64 + 3072);
    return static_cast<std::int16_t>((sum >> 7) - 24);
}

// v held between the bytes a and b, whichever is larger.
QUELVARA_PREP_INLINE std::uint8_t hold(std::int16_t v, std::uint8_t a, std::uint8_t b)
{
    std::int16_t const lo = std::min(a, b), hi = std::max(a, b);
    return static_cast<std::uint8_t>(std::clamp(v, lo, hi));
}

// The horizontal doubling of one plane row from column `from` on: output
// 2j is the sample j - 0.25 of the row's pixels (at row + 3), 2j + 1 the
// sample j + 0.25.
QUELVARA_PREP_INLINE void double_row(std::uint8_t const* row, std::uint8_t* out, std::size_t from, std::size_t tw)
{
    for (std::size_t j = from; j < tw; ++j) {
        out[2 * j] = hold(tap_of(kW192, row[j + 1], row[j + 2], row[j + 3], row[j + 4]), row[j + 2], row[j + 3]);
        out[2 * j + 1] = hold(tap_of(kW64, row[j + 2], row[j + 3], row[j + 4], row[j + 5]), row[j + 3], row[j + 4]);
    }
}

// The vertical doubling of one channel from column `from` on: even and odd
// output rows from the doubled rows q[0] .. q[4].
QUELVARA_PREP_INLINE void double_column(std::uint8_t const* const (&q)[5], std::uint8_t* even, std::uint8_t* odd, std::size_t from, std::size_t bw)
{
    for (std::size_t x = from; x < bw; ++x) {
        even[x] = hold(tap_of(kW192, q[0][x], q[1][x], q[2][x], q[3][x]), q[1][x], q[2][x]);
        odd[x] = hold(tap_of(kW64, q[1][x], q[2][x], q[3][x], q[4][x]), q[2][x], q[3][x]);
    }
}

QUELVARA_PREP_INLINE std::uint32_t pixel_of(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}

#if !defined(QUELVARA_NO_VECTOR) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_PREP_AVX2 1

// tap_of and hold on sixteen 16-bit lanes: the products and sums wrap
// around 2^16 as the scalar sum's cast does, and the held value is a byte.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i held_tap(
    std::int32_t const (&w)[4], __m256i a, __m256i b, __m256i c, __m256i d, __m256i lo_of, __m256i hi_of)
{
    __m256i sum = _mm256_mullo_epi16(a, _mm256_set1_epi16(static_cast<std::int16_t>(w[0])));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(b, _mm256_set1_epi16(static_cast<std::int16_t>(w[1]))));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(c, _mm256_set1_epi16(static_cast<std::int16_t>(w[2]))));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(d, _mm256_set1_epi16(static_cast<std::int16_t>(w[3]))));
    sum = _mm256_add_epi16(sum, _mm256_set1_epi16(64 + 3072));
    __m256i const v = _mm256_sub_epi16(_mm256_srli_epi16(sum, 7), _mm256_set1_epi16(24));
    __m256i const lo = _mm256_min_epi16(lo_of, hi_of), hi = _mm256_max_epi16(lo_of, hi_of);
    return _mm256_max_epi16(_mm256_min_epi16(v, hi), lo);
}

// Sixteen bytes from p widened to 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i widened(std::uint8_t const* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<__m128i const*>(p)));
}

// double_row sixteen columns at a time: each output pair as one 16-bit
// lane, the even sample in its low byte.
[[gnu::target("avx2")]] void double_row_avx2(std::uint8_t const* row, std::uint8_t* out, std::size_t tw)
{
    std::size_t j = 0;
    for (; j + 16 <= tw; j += 16) {
        __m256i const a1 = widened(row + j + 1), a2 = widened(row + j + 2), a3 = widened(row + j + 3);
        __m256i const a4 = widened(row + j + 4), a5 = widened(row + j + 5);
        __m256i const even = held_tap(kW192, a1, a2, a3, a4, a2, a3);
        __m256i const odd = held_tap(kW64, a2, a3, a4, a5, a3, a4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j), _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
    }
    double_row(row, out, j, tw);
}

// Sixteen pixels from their red, green and blue bytes in 16-bit lanes:
// blue and green as one 16-bit lane, red in the next, the two interleaved
// (lanes 0-3 and 8-11 of the channels from the low halves, 4-7 and 12-15
// from the high halves).
[[gnu::target("avx2"), gnu::always_inline]] inline void store_pixels(__m256i const (&v)[3], std::uint32_t* to)
{
    __m256i const bg = _mm256_or_si256(v[2], _mm256_slli_epi16(v[1], 8));
    __m256i const low = _mm256_unpacklo_epi16(bg, v[0]), high = _mm256_unpackhi_epi16(bg, v[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

// The vertical doubling of output row pair m for all three channels,
// sixteen columns at a time, packed straight into the two output rows.
[[gnu::target("avx2")]] void double_columns_avx2(std::uint8_t const* const (&q)[3][5], std::uint32_t* out_even, std::uint32_t* out_odd,
    std::uint8_t (&even)[3][2 * kTile], std::uint8_t (&odd)[3][2 * kTile], std::size_t bw)
{
    std::size_t x = 0;
    for (; x + 16 <= bw; x += 16) {
        __m256i e[3], o[3];
        for (std::size_t c = 0; c < 3; ++c) {
            __m256i const r0 = widened(q[c][0] + x), r1 = widened(q[c][1] + x), r2 = widened(q[c][2] + x);
            __m256i const r3 = widened(q[c][3] + x), r4 = widened(q[c][4] + x);
            e[c] = held_tap(kW192, r0, r1, r2, r3, r1, r2);
            o[c] = held_tap(kW64, r1, r2, r3, r4, r2, r3);
        }
        store_pixels(e, out_even + x);
        store_pixels(o, out_odd + x);
    }
    if (x == bw)
        return;
    for (std::size_t c = 0; c < 3; ++c)
        double_column(q[c], even[c], odd[c], x, bw);
    for (std::size_t i = x; i < bw; ++i) {
        out_even[i] = pixel_of(even[0][i], even[1][i], even[2][i]);
        out_odd[i] = pixel_of(odd[0][i], odd[1][i], odd[2][i]);
    }
}
#endif

#ifdef QUELVARA_PREP_AVX2
// One row of sharpen_plane's unsharp mask (columns 1 .. columns, at least
// 16) on sixteen 16-bit lanes at a time, the neighbourhood's minima, maxima
// and sums taken straight from the three rows; the last sixteen columns are
// taken again where the row is not a whole number of sixteen (the same
// values written twice).
[[gnu::target("avx2")]] void sharpen_row_avx2(std::uint8_t const* up, std::uint8_t const* mid, std::uint8_t const* down, std::uint8_t* out, std::size_t columns)
{
    for (std::size_t j = 1;; j += 16) {
        if (j + 15 > columns)
            j = columns - 15;
        __m256i low[3], high[3], sums[3], m[3];
        for (std::size_t d = 0; d < 3; ++d) {
            __m256i const u = widened(up + j - 1 + d), c = widened(mid + j - 1 + d), w = widened(down + j - 1 + d);
            low[d] = _mm256_min_epi16(_mm256_min_epi16(u, c), w);
            high[d] = _mm256_max_epi16(_mm256_max_epi16(u, c), w);
            sums[d] = _mm256_add_epi16(u, w);
            m[d] = c;
        }
        __m256i const diag = _mm256_add_epi16(sums[0], sums[2]);
        __m256i const side = _mm256_add_epi16(_mm256_add_epi16(sums[1], m[0]), m[2]);
        __m256i const x = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(m[1], _mm256_set1_epi16(12)), diag), _mm256_add_epi16(side, side));
        __m256i const step = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, _mm256_set1_epi16(5)), _mm256_set1_epi16(64)), 7);
        __m256i const v = _mm256_add_epi16(m[1], step);
        __m256i const lo = _mm256_min_epi16(_mm256_min_epi16(low[0], low[1]), low[2]);
        __m256i const hi = _mm256_max_epi16(_mm256_max_epi16(high[0], high[1]), high[2]);
        __m256i const held = _mm256_max_epi16(_mm256_min_epi16(v, hi), lo);
        __m128i const bytes = _mm_packus_epi16(_mm256_castsi256_si128(held), _mm256_extracti128_si256(held, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), bytes);
        if (j + 15 == columns)
            return;
    }
}
#endif

// The unsharp mask of one plane over rows 1 .. rows and columns
// 1 .. columns, reading the values before any was changed:
// c + (12c - diagonals - 2 sides) x 160 / 4096 rounded down, held within the
// 3 x 3 neighbourhood. (x 160 + 2048) >> 12 is (x 5 + 64) >> 7, which 16-bit
// lanes hold.
template<bool kAvx2>
QUELVARA_PREP_INLINE void sharpen_plane(std::uint8_t* plane, TileScratch& k, std::size_t pw, std::size_t rows, std::size_t columns)
{
    std::memcpy(k.copy, plane, pw * (rows + 2));
    for (std::size_t i = 1; i <= rows; ++i) {
        std::uint8_t const* up = &k.copy[(i - 1) * pw];
        std::uint8_t const* mid = &k.copy[i * pw];
        std::uint8_t const* down = &k.copy[(i + 1) * pw];
#ifdef QUELVARA_PREP_AVX2
        if constexpr (kAvx2) {
            if (columns >= 16) {
                sharpen_row_avx2(up, mid, down, &plane[i * pw], columns);
                continue;
            }
        }
#endif
        for (std::size_t j = 0; j < columns + 2; ++j) {
            k.low[j] = min3(up[j], mid[j], down[j]);
            k.high[j] = max3(up[j], mid[j], down[j]);
            k.sums[j] = static_cast<std::int16_t>(up[j] + down[j]);
        }
        std::uint8_t* out = &plane[i * pw];
        for (std::size_t j = 1; j <= columns; ++j) {
            std::int16_t const c = mid[j];
            std::int16_t const diag = static_cast<std::int16_t>(k.sums[j - 1] + k.sums[j + 1]);
            std::int16_t const side = static_cast<std::int16_t>(k.sums[j] + mid[j - 1] + mid[j + 1]);
            std::int16_t const x = static_cast<std::int16_t>(12 * c - diag - 2 * side);
            std::int16_t const v = static_cast<std::int16_t>(c + ((5 * x + 64) >> 7));
            std::int16_t const lo = min3(k.low[j - 1], k.low[j], k.low[j + 1]);
            std::int16_t const hi = max3(k.high[j - 1], k.high[j], k.high[j + 1]);
            out[j] = static_cast<std::uint8_t>(std::clamp(v, lo, hi));
        }
    }
}

template<bool kAvx2>
QUELVARA_PREP_INLINE void tile_body(std::span<const std::uint16_t> picture, std::size_t width, std::size_t height, std::size_t tx,
    std::size_t ty, bool sharpen, unsigned s, std::span<std::uint32_t> slice)
{
    TileScratch& k = tile_scratch();
    std::size_t const x0 = kTile * tx;
    std::size_t const y0 = kTile * ty;
    std::size_t const tw = std::min(kTile, width - x0);
    std::size_t const th = std::min(kTile, height - y0);
    std::size_t const pw = tw + 2 * kMargin;
    std::size_t const ph = th + 2 * kMargin;
    auto picture_row = [&](std::size_t i) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(y0 + i) - 3, 0, static_cast<std::int64_t>(height) - 1));
    };
    // The planes: columns x0 - 3 .. x0 + tw + 2 wrapping around, rows
    // y0 - 3 .. y0 + th + 2 held within the picture.
    std::size_t first_column = (x0 + width - kMargin) % width;
    for (std::size_t i = 0; i < ph; ++i) {
        std::uint16_t const* row = &picture[picture_row(i) * width];
        // In runs up to the picture's right edge, each run going on from
        // its left edge.
        std::size_t col = first_column;
        for (std::size_t j = 0; j < pw;) {
            std::size_t const run = std::min(pw - j, width - col);
            std::memcpy(&k.source[j], &row[col], run * sizeof(std::uint16_t));
            j += run;
            col = 0;
        }
        std::uint8_t* r = &k.planes[0][i * pw];
        std::uint8_t* g = &k.planes[1][i * pw];
        std::uint8_t* b = &k.planes[2][i * pw];
        for (std::size_t j = 0; j < pw; ++j) {
            std::uint16_t const v = k.source[j];
            std::uint16_t const r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
            r[j] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
            g[j] = static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4));
            b[j] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
        }
    }
    if (sharpen) {
        for (auto& plane : k.planes) {
            sharpen_plane<kAvx2>(plane, k, pw, th + 4, tw + 4);
            // The repeated rows above and below the picture carry the
            // sharpened values of the row they repeat.
            for (std::size_t i = 0; i < ph; ++i) {
                std::int64_t const row = static_cast<std::int64_t>(y0 + i) - 3;
                if (row >= 0 && row < static_cast<std::int64_t>(height))
                    continue;
                std::size_t const source_i = picture_row(i) + kMargin - y0;
                std::memmove(&plane[i * pw], &plane[source_i * pw], pw);
            }
        }
    }
    std::size_t const out_width = width << s;
    std::size_t const ox = x0 << s;
    if (s == 0) {
        for (std::size_t y = 0; y < th; ++y) {
            std::uint8_t const* r = &k.planes[0][(y + 3) * pw + 3];
            std::uint8_t const* g = &k.planes[1][(y + 3) * pw + 3];
            std::uint8_t const* b = &k.planes[2][(y + 3) * pw + 3];
            std::uint32_t* out = &slice[y * out_width + ox];
            for (std::size_t x = 0; x < tw; ++x)
                out[x] = pixel_of(r[x], g[x], b[x]);
        }
        return;
    }
    std::size_t const bw = 2 * tw;
    // Horizontal pass over picture rows y0 - 2 .. y0 + th + 1 (plane rows
    // 1 .. th + 4): output 2k samples k - 0.25, 2k + 1 samples k + 0.25.
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t hr = 0; hr < th + 4; ++hr) {
            std::uint8_t const* row = &k.planes[c][(hr + 1) * pw];
            std::uint8_t* out = &k.horizontal[c][hr * bw];
#ifdef QUELVARA_PREP_AVX2
            if constexpr (kAvx2) {
                double_row_avx2(row, out, tw);
                continue;
            }
#endif
            double_row(row, out, 0, tw);
        }
    }
    // Vertical pass: output rows 2m and 2m + 1 from horizontal rows
    // m .. m + 4, the three channels then packed into the slice.
    for (std::size_t m = 0; m < th; ++m) {
        std::uint8_t const* q[3][5];
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < 5; ++i)
                q[c][i] = &k.horizontal[c][(m + i) * bw];
        std::uint32_t* out_even = &slice[(2 * m) * out_width + ox];
        std::uint32_t* out_odd = out_even + out_width;
#ifdef QUELVARA_PREP_AVX2
        if constexpr (kAvx2) {
            double_columns_avx2(q, out_even, out_odd, k.even, k.odd, bw);
            continue;
        }
#endif
        for (std::size_t c = 0; c < 3; ++c)
            double_column(q[c], k.even[c], k.odd[c], 0, bw);
        for (std::size_t x = 0; x < bw; ++x)
            out_even[x] = pixel_of(k.even[0][x], k.even[1][x], k.even[2][x]);
        for (std::size_t x = 0; x < bw; ++x)
            out_odd[x] = pixel_of(k.odd[0][x], k.odd[1][x], k.odd[2][x]);
    }
}

void prep_tile_portable(std::span<const std::uint16_t> picture, std::size_t width, std::size_t height, std::size_t tx,
    std::size_t ty, bool sharpen, unsigned s, std::span<std::uint32_t> slice)
{
    tile_body<false>(picture, width, height, tx, ty, sharpen, s, slice);
}

#ifdef QUELVARA_PREP_AVX2
// The same steps for processors with AVX2: the sharpening and both
// doublings in the sixteen-lane kernels above, the rest in the compiler's
// 32-byte vectors.
[[gnu::target("avx2")]] void prep_tile_avx2(std::span<const std::uint16_t> picture, std::size_t width, std::size_t height,
    std::size_t tx, std::size_t ty, bool sharpen, unsigned s, std::span<std::uint32_t> slice)
{
    tile_body<true>(picture, width, height, tx, ty, sharpen, s, slice);
}
#endif

} // namespace

void prep_tile(std::span<const std::uint16_t> picture, std::size_t width, std::size_t height, std::size_t tx,
    std::size_t ty, bool sharpen, unsigned s, std::span<std::uint32_t> slice, bool wide_lanes)
{
#ifdef QUELVARA_PREP_AVX2
    if (wide_lanes && quelvara_base::has_avx2()) {
        prep_tile_avx2(picture, width, height, tx, ty, sharpen, s, slice);
        return;
    }
#endif
    (void)wide_lanes;
    prep_tile_portable(picture, width, height, tx, ty, sharpen, s, slice);
}

std::size_t PanoramaPrep::update(
    std::span<const std::uint16_t> picture, std::size_t width, bool sharpen, unsigned s, std::optional<Rows> changed_rows)
{
    std::size_t const total = begin_update(picture, width, sharpen, s, changed_rows);
    prepare_rows(m_row_start.empty() ? 0 : m_row_start.size() - 1);
    return total;
}

std::size_t PanoramaPrep::begin_update(
    std::span<const std::uint16_t> picture, std::size_t width, bool sharpen, unsigned s, std::optional<Rows> changed_rows)
{
    Rows const rows = changed_rows.value_or(Rows { 0, SIZE_MAX });
    return begin_update(picture, width, sharpen, s, std::span<const Rows>(&rows, 1));
}

std::size_t PanoramaPrep::begin_update(
    std::span<const std::uint16_t> picture, std::size_t width, bool sharpen, unsigned s, std::span<const Rows> changed_ranges)
{
    s = s != 0 ? 1 : 0;
    m_next_row = 0;
    if (width == 0 || width > picture.size()) {
        // Nothing to show; the next picture is prepared whole.
        m_out_size = 0;
        m_prev.clear();
        m_dirty.clear();
        m_row_start.clear();
        return 0;
    }
    std::size_t const height = picture.size() / width;
    std::size_t const gx = (width + kTile - 1) / kTile;
    std::size_t const gy = (height + kTile - 1) / kTile;
    auto& dirty = m_dirty;
    // Tiles an earlier update left to prepare stay marked: they are
    // prepared from the newest picture like the others.
    if (dirty.size() != gx * gy)
        dirty.assign(gx * gy, 0);
    bool full = false;
    std::uint8_t const sharp_byte = sharpen ? 1 : 0;
    if (m_filter == s && m_sharpening == sharp_byte && m_height == height && m_width == width && m_prev.size() == width * height) {
        // Rows the caller knows unchanged are not compared.
        for (auto const& [from, to] : changed_ranges) {
            for (std::size_t y = std::min(from, height), end = std::min(to, height); y < end; ++y) {
                auto const* now = &picture[y * width];
                auto* was = &m_prev[y * width];
                if (std::memcmp(now, was, width * sizeof(std::uint16_t)) == 0)
                    continue;
                std::size_t const k0 = (y >= 3 ? y - 3 : 0) / kTile;
                std::size_t const k1 = std::min(y + 3, height - 1) / kTile;
                for (std::size_t j = 0; j < gx; ++j) {
                    std::size_t const a = j * kTile;
                    std::size_t const b = std::min(a + kTile, width);
                    std::size_t l = a;
                    while (l < b && now[l] == was[l])
                        ++l;
                    if (l == b)
                        continue;
                    std::size_t r = b - 1;
                    while (now[r] == was[r])
                        --r;
                    // The change reaches 3 columns to either side, wrapping
                    // around. Each of them is marked, not only the farthest: when
                    // the last tile column is narrower than 3 pixels, the reach
                    // can cover it and the tile column beyond it.
                    for (std::size_t k = k0; k <= k1; ++k) {
                        dirty[k * gx + j] = 1;
                        for (std::size_t d = 1; d <= kMargin; ++d) {
                            dirty[k * gx + ((l + kMargin * width - d) % width) / kTile] = 1;
                            dirty[k * gx + ((r + d) % width) / kTile] = 1;
                        }
                    }
                }
                std::memcpy(was, now, width * sizeof(std::uint16_t));
            }
        }
    } else {
        full = true;
        std::fill(dirty.begin(), dirty.end(), 1);
        // Every tile is prepared, so every output pixel written: the memory
        // is kept when large enough and never cleared first.
        std::size_t const size = (width * height) << (2 * s);
        if (size > m_out_capacity) {
            m_out_memory.reset();
            m_out_memory.reset(static_cast<std::uint32_t*>(allocate_large(size * sizeof(std::uint32_t))));
            m_out_capacity = size;
        }
        m_out_size = size;
        m_width = width;
        m_height = height;
        m_sharpening = sharp_byte;
        m_filter = static_cast<std::uint8_t>(s);
        m_prev.assign(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(width * height));
    }
    // The dirty tiles' columns, tile row by tile row.
    m_tiles.clear();
    m_row_start.assign(gy + 1, 0);
    for (std::size_t ty = 0; ty < gy; ++ty) {
        m_row_start[ty] = m_tiles.size();
        for (std::size_t tx = 0; tx < gx; ++tx)
            if (dirty[ty * gx + tx])
                m_tiles.push_back(static_cast<std::uint32_t>(tx));
    }
    m_row_start[gy] = m_tiles.size();
    std::size_t const total = m_tiles.size();
    auto row_tiles = [&](std::size_t ty) {
        return std::span<const std::uint32_t>(m_tiles).subspan(m_row_start[ty], m_row_start[ty + 1] - m_row_start[ty]);
    };
    if (total == 0) {
        m_next_row = gy;
        return 0;
    }
    if (m_track_changes) {
        if (full) {
            m_changes = { PanoChanges::Kind::Everything, {} };
        } else if (m_changes.kind != PanoChanges::Kind::Everything) {
            for (std::size_t ty = 0; ty < gy; ++ty)
                for (auto tx : row_tiles(ty))
                    m_changes.tiles.emplace_back(tx, static_cast<std::uint32_t>(ty));
            if (m_changes.tiles.size() < gx * gy)
                m_changes.kind = PanoChanges::Kind::Tiles;
            else
                m_changes = { PanoChanges::Kind::Everything, {} };
        }
    }
    // After an emptied output only a full preparation has rows to write to.
    if (m_out_size != (m_width * m_height) << (2 * s)) {
        std::ranges::fill(dirty, std::uint8_t { 0 });
        m_next_row = gy;
        return 0;
    }
    return total;
}

void PanoramaPrep::reserve(std::size_t width, std::size_t height, unsigned s, std::atomic<bool> const* stop)
{
    std::size_t const pixels = width * height;
    std::size_t const size = pixels << (s != 0 ? 2 : 0);
    // The copy of the picture is kept empty, its memory written: the next
    // picture is still prepared whole. It is the first a preparation uses.
    auto const stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    if (m_prev.empty() && m_prev.capacity() < pixels && !stopped()) {
        m_prev.assign(pixels, 0);
        m_prev.clear();
    }
    if (m_out_size == 0 && size > m_out_capacity) {
        m_out_memory.reset();
        m_out_memory.reset(static_cast<std::uint32_t*>(allocate_large(size * sizeof(std::uint32_t))));
        m_out_capacity = size;
        // From the front, which the first tile rows fill.
        constexpr std::size_t kPart = (std::size_t(1) << 20) / sizeof(std::uint32_t);
        for (std::size_t at = 0; at < size; at += kPart) {
            if (stopped())
                break;
            std::fill_n(m_out_memory.get() + at, std::min(kPart, size - at), 0u);
        }
    }
}

bool PanoramaPrep::pending() const { return !m_row_start.empty() && m_next_row + 1 < m_row_start.size(); }

std::size_t PanoramaPrep::prepare_rows(std::size_t tile_rows)
{
    if (!pending())
        return 0;
    std::size_t const gy = m_row_start.size() - 1;
    std::size_t const gx = (m_width + kTile - 1) / kTile;
    // Tile rows with nothing to prepare are passed over without counting.
    std::size_t first = m_next_row;
    while (first < gy && m_row_start[first + 1] == m_row_start[first])
        ++first;
    std::size_t last = first;
    for (std::size_t taken = 0; last < gy && taken < tile_rows; ++last)
        taken += m_row_start[last + 1] != m_row_start[last] ? 1 : 0;
    while (last < gy && m_row_start[last + 1] == m_row_start[last])
        ++last;
    m_next_row = last;
    std::size_t const total = m_row_start[last] - m_row_start[first];
    std::fill(m_dirty.begin() + static_cast<std::ptrdiff_t>(first * gx), m_dirty.begin() + static_cast<std::ptrdiff_t>(last * gx),
        std::uint8_t { 0 });
    if (total == 0)
        return 0;
    unsigned const s = m_filter;
    bool const sharpen = m_sharpening != 0;
    std::size_t const width = m_width, height = m_height;
    std::size_t const tile_row_pixels = (width << s) * (kTile << s);
    auto work = [&](std::size_t k, std::span<std::uint32_t> slice) {
        std::size_t const ty = first + k;
        auto const tiles = std::span<const std::uint32_t>(m_tiles).subspan(m_row_start[ty], m_row_start[ty + 1] - m_row_start[ty]);
        for (auto tx : tiles)
            prep_tile(m_prev, width, height, tx, ty, sharpen, s, slice);
    };
    std::size_t const begin = first * tile_row_pixels;
    std::size_t const end = std::min(m_out_size, last * tile_row_pixels);
    std::span<std::uint32_t> out(m_out_memory.get() + begin, end - begin);
    // Asking the machine's parallelism reads a system file: an animation's
    // few tiles, too few to split on any number of threads, do not ask.
    auto const band = pano_band_height(total, last - first, s, std::size_t { 2 })
        ? pano_band_height(total, last - first, s, quelvara_base::available_parallelism())
        : std::nullopt;
    if (band)
        run_blocks(out, tile_row_pixels, *band, work);
    else
        walk_blocks(out, tile_row_pixels, work);
    return total;
}

} // namespace quelvara_codecs
