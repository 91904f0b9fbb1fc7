// The HD panorama: padding the faces with their apron, the plain 32-bit
// preparation, and the bilinear cube drawing in row chunks.
#include "quelvara2_engine/hd/panorama.h"

#include "quelvara2_engine/hd/face_prep.h"
#include "quelvara2_engine/hd/workers.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_HD_AVX2 1
#include <immintrin.h>
#endif

namespace quelvara2_engine::hd {

namespace {

std::uint32_t widen(std::uint16_t p)
{
    std::uint32_t const r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The three channels of 0x00RRGGBB spread to bits 0, 21 and 42 of one word,
// so that a weighted sum of four pixels with weights out of 4096 never
// carries from one channel into the next.
std::uint64_t spread(std::uint32_t p)
{
    return static_cast<std::uint64_t>(p & 0xFF) | static_cast<std::uint64_t>(p >> 8 & 0xFF) << 21 | static_cast<std::uint64_t>(p >> 16 & 0xFF) << 42;
}

std::uint32_t gather(std::uint64_t sum)
{
    return static_cast<std::uint32_t>(sum >> 12 & 0xFF) | static_cast<std::uint32_t>(sum >> 33 & 0xFF) << 8 | static_cast<std::uint32_t>(sum >> 54 & 0xFF) << 16;
}

// The face a direction meets and its coordinates there, each from −1 to 1;
// false when they are not finite.
inline bool face_coordinates(double x, double y, double z, std::uint8_t& face, double& u, double& v)
{
    double const ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (az >= ay && az >= ax) {
        face = z > 0 ? 0 : 1;
        u = (z > 0 ? x : -x) / az;
        v = y / az;
    } else if (ay >= ax) {
        face = y < 0 ? 2 : 3;
        u = x / ay;
        v = (y < 0 ? z : -z) / ay;
    } else {
        face = x < 0 ? 4 : 5;
        u = (x < 0 ? z : -z) / ax;
        v = y / ax;
    }
    return std::isfinite(u) && std::isfinite(v);
}

// What the drawing of one call needs, shared read-only by the workers.
struct Drawing {
    HdView const& view;
    std::span<const std::uint32_t> faces;
    std::size_t width;
    std::size_t stride;   // s: pixels per prepared row, rows per prepared face
    double step;          // k: one texel in 1/64 units
    double column_origin; // oc
    double size;          // face coordinates span 1 .. size + 1
    std::span<const double> slopes;
    // Each column's slope times m0, m3 and m6 (the column terms of the ray,
    // the same products for every row): `width` of each, one after another.
    std::span<const double> column_terms;

    std::array<double, 6> row_origins; // of: each face's first prepared row, in 1/64 texels

    // The sampling of cube_point_with's plain mapping (offset 1), written
    // out here for the inner loop.
    std::uint32_t sample(double x, double y, double z) const
    {
        std::uint8_t face;
        double u, v;
        if (!face_coordinates(x, y, z, face, u, v))
            return 0;
        double const column = (u + 1.0) * size * 0.5 + 1.0;
        double const row = (v + 1.0) * size * 0.5 + 1.0;
        // Truncated to unsigned with negative values giving 0; the positions
        // lie far below 2^63, so the signed conversion serves.
        auto const c = static_cast<std::uint64_t>(std::max<std::int64_t>(quelvara_base::to_i64(column * step + column_origin), 0));
        auto const r = static_cast<std::uint64_t>(std::max<std::int64_t>(quelvara_base::to_i64(row * step + row_origins[face]), 0));
        std::size_t const t = static_cast<std::size_t>(r / 64) * stride + static_cast<std::size_t>(c / 64);
        std::uint64_t const fx = c % 64, fy = r % 64;
        std::uint64_t const top = spread(faces[t]) * (64 - fx) + spread(faces[t + 1]) * fx;
        std::uint64_t const bottom = spread(faces[t + stride]) * (64 - fx) + spread(faces[t + stride + 1]) * fx;
        return gather(top * (64 - fy) + bottom * fy);
    }

    // Columns begin .. end − 1 of one row whose direction before the column
    // term is (bx, by, bz), one pixel at a time.
    void span(double bx, double by, double bz, std::size_t begin, std::size_t end, std::uint32_t* out) const
    {
        auto const& m = view.m;
        for (std::size_t i = begin; i < end; ++i) {
            double const sx = slopes[i];
            out[i] = sample(bx + sx * m[0], by + sx * m[3], bz + sx * m[6]);
        }
    }

#ifdef QUELVARA_HD_AVX2
    void span_avx2(double bx, double by, double bz, std::size_t begin, std::size_t end, std::uint32_t* out) const;
    void rows_avx512(std::size_t first_row, std::size_t end_row, std::uint32_t* target) const;
    template <int kRowsAhead>
    __attribute__((target("avx512f,avx512bw,avx512dq"))) void rows_avx512_asking(std::size_t first_row, std::size_t end_row, std::uint32_t* target) const;
#endif

    // Rows first_row .. end_row − 1, in blocks of 1024 columns with eight
    // lanes (the longer a row's run of positions, the more its division
    // chains overlap) and of 64 one pixel at a time.
    void rows(std::size_t first_row, std::size_t end_row, std::span<std::uint32_t> target) const
    {
#ifdef QUELVARA_HD_AVX2
        if (simd == Simd::Avx512) {
            rows_avx512(first_row, end_row, target.data());
            return;
        }
#endif
        auto const& m = view.m;
        std::size_t const block_width = simd == Simd::Avx2 ? 1024 : 64;
        for (std::size_t block = first_column; block < end_column; block += block_width) {
            std::size_t const block_end = std::min(block + block_width, end_column);
            for (std::size_t r = first_row; r < end_row; ++r) {
                double const sy = ((static_cast<double>(r) + 0.5) / view.scale - view.cy) / view.fy;
                double const bx = m[2] + sy * m[1], by = m[5] + sy * m[4], bz = m[8] + sy * m[7];
                std::uint32_t* out = target.data() + r * width;
#ifdef QUELVARA_HD_AVX2
                if (simd == Simd::Avx2) {
                    span_avx2(bx, by, bz, block, block_end, out);
                    continue;
                }
#endif
                span(bx, by, bz, block, block_end, out);
            }
        }
    }

    enum class Simd : std::uint8_t { None, Avx2, Avx512 };
    Simd simd = Simd::None; // the widest vector path the processor offers
    // The columns drawn in each row (each pixel comes out the same
    // whatever the columns drawn beside it).
    std::size_t first_column = 0, end_column = 0;
};

#ifdef QUELVARA_HD_AVX2
// The bilinear blend of eight pixels' texels (top left, top right, bottom
// left, bottom right) with weights out of 64, each colour channel on its own
// in 16-bit lanes. Each byte pair of a row's two texels times (64 − fx, fx)
// is summed in one step, giving the scalar code's row sums T and B (at most
// 255 · 64). Their blend T · (64 − fy) + B · fy = 64 · T + fy · (B − T),
// shifted down by 12, is (T + ⌊fy · (B − T) / 64⌋) shifted down by 6, and
// the floor is the high half of the product of 2 (B − T) and 512 · fy (both
// within 16 signed bits), so nothing needs wider lanes. The packing restores
// the order that the unpacking within 128-bit lanes changed. The fourth
// byte is weighted 0, so comes out 0 as in the scalar code. `fx` and `fy`
// are each pixel's fractions in the low bits of its 32-bit lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i blend(__m256i t00, __m256i t10, __m256i t01, __m256i t11, __m256i fx, __m256i fy)
{
    // (64 − fx) + 256 · fx and 512 · fy in the low 16 bits of each pixel's
    // lane, then spread to the 16-bit lanes of its colour channels.
    __m256i const wx = _mm256_add_epi16(_mm256_mullo_epi16(fx, _mm256_set1_epi32(255)), _mm256_set1_epi32(64));
    __m256i const wy = _mm256_slli_epi32(fy, 9);
    constexpr char kNone = -128;
    __m256i const first_two = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, kNone, kNone, 4, 5, 4, 5, 4, 5, kNone, kNone, 0, 1, 0, 1, 0, 1, kNone, kNone, 4, 5,
        4, 5, 4, 5, kNone, kNone);
    __m256i const last_two = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, kNone, kNone, 12, 13, 12, 13, 12, 13, kNone, kNone, 8, 9, 8, 9, 8, 9, kNone, kNone,
        12, 13, 12, 13, 12, 13, kNone, kNone);
    __m256i const wx_low = _mm256_shuffle_epi8(wx, first_two), wx_high = _mm256_shuffle_epi8(wx, last_two);
    __m256i const wy_low = _mm256_shuffle_epi8(wy, first_two), wy_high = _mm256_shuffle_epi8(wy, last_two);
    __m256i const top_low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(t00, t10), wx_low);
    __m256i const top_high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(t00, t10), wx_high);
    __m256i const bottom_low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(t01, t11), wx_low);
    __m256i const bottom_high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(t01, t11), wx_high);
    __m256i const low = _mm256_add_epi16(top_low, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(bottom_low, top_low), 1), wy_low));
    __m256i const high = _mm256_add_epi16(top_high, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(bottom_high, top_high), 1), wy_high));
    return _mm256_packus_epi16(_mm256_srli_epi16(low, 6), _mm256_srli_epi16(high, 6));
}

// `b` where the sign bit of a lane of `mask` is set, else `a`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i choose(__m256i a, __m256i b, __m256i mask)
{
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(mask)));
}

// Whether every 16-bit lane of `offsets` is at most that of `limits`.
[[gnu::target("avx2"), gnu::always_inline]] inline bool within(__m256i offsets, __m256i limits)
{
    __m256i const over = _mm256_subs_epu16(offsets, limits);
    return _mm256_testz_si256(over, over) != 0;
}

// The positions along one row of the picture, four pixels at a time (half
// a group of eight): the same steps as `sample`, each lane computing exactly
// what the scalar code computes (IEEE add, multiply and divide give the same
// bits in vector registers, and nothing is fused), with the face choice made
// by masks where the four rays meet different faces.
struct RowPositions {
    __m256d vbx, vby, vbz, sign, zero, one, spread_step, vstep, oc, of0, of1, of2, of3, of4, of5;
    double const* terms;
    std::size_t width;

    // Pixels at .. at + 3, in 1/64 texels.
    [[gnu::target("avx2"), gnu::always_inline]] inline void half(std::size_t at, __m128i& column, __m128i& row) const
    {
        __m256d const x = _mm256_add_pd(vbx, _mm256_loadu_pd(terms + at));
        __m256d const y = _mm256_add_pd(vby, _mm256_loadu_pd(terms + width + at));
        __m256d const z = _mm256_add_pd(vbz, _mm256_loadu_pd(terms + 2 * width + at));
        __m256d const ax = _mm256_andnot_pd(sign, x), ay = _mm256_andnot_pd(sign, y), az = _mm256_andnot_pd(sign, z);
        // |z| ≥ |x| and |z| ≥ |y| as one comparison with the larger of the
        // two: it differs from the two comparisons only where x is NaN (the
        // maximum is then |y|), and such a ray gives a NaN coordinate
        // whichever face it is given, so draws nothing either way.
        __m256d const z_major = _mm256_cmp_pd(az, _mm256_max_pd(ax, ay), _CMP_GE_OQ);
        // Mostly all four rays meet one face, and the face's coordinates
        // need no choosing: a quotient by the signed component equals the
        // scalar code's quotient of the negated numerator by the magnitude
        // ((−a)/|b| = a/b for b < 0, and −(a/b) = a/(−b)), NaN where it is
        // NaN. The face's origin follows the sign bit of its component (a
        // component of ±0 that is the largest makes every coordinate NaN).
        // Only the masks a case reads are worked out.
        int const z_all = _mm256_movemask_pd(z_major);
        __m256d u, v, of;
        if (__builtin_expect(z_all == 0xF, 1)) {
            u = _mm256_div_pd(x, z);
            v = _mm256_div_pd(y, az);
            of = _mm256_blendv_pd(of0, of1, z);
        } else {
            __m256d const y_major = _mm256_andnot_pd(z_major, _mm256_cmp_pd(ay, ax, _CMP_GE_OQ));
            int const y_all = _mm256_movemask_pd(y_major);
            if (y_all == 0xF) {
                u = _mm256_div_pd(x, ay);
                v = _mm256_div_pd(z, _mm256_xor_pd(y, sign));
                of = _mm256_blendv_pd(of3, of2, y);
            } else if ((z_all | y_all) == 0) {
                u = _mm256_div_pd(z, _mm256_xor_pd(x, sign));
                v = _mm256_div_pd(y, ax);
                of = _mm256_blendv_pd(of5, of4, x);
            } else {
                __m256d const z_ahead = _mm256_cmp_pd(z, zero, _CMP_GT_OQ);
                __m256d const y_up = _mm256_cmp_pd(y, zero, _CMP_LT_OQ);
                __m256d const x_left = _mm256_cmp_pd(x, zero, _CMP_LT_OQ);
                __m256d const nx = _mm256_xor_pd(x, sign), nz = _mm256_xor_pd(z, sign);
                __m256d const u_z = _mm256_blendv_pd(nx, x, z_ahead);
                __m256d const u_x = _mm256_blendv_pd(nz, z, x_left);
                __m256d const nu = _mm256_blendv_pd(_mm256_blendv_pd(u_x, x, y_major), u_z, z_major);
                __m256d const nv = _mm256_blendv_pd(y, _mm256_blendv_pd(nz, z, y_up), y_major);
                __m256d const d = _mm256_blendv_pd(_mm256_blendv_pd(ax, ay, y_major), az, z_major);
                u = _mm256_div_pd(nu, d);
                v = _mm256_div_pd(nv, d);
                of = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_blendv_pd(of5, of4, x_left), _mm256_blendv_pd(of3, of2, y_up), y_major),
                    _mm256_blendv_pd(of1, of0, z_ahead), z_major);
            }
        }
        // A coordinate that is not finite gives a position that is not
        // finite, which truncates to the negative 0x80000000; finite ones
        // lie in −1 .. 1 and give positions far below 2^31, where a 32-bit
        // truncation gives the scalar result.
        column = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(u, one), spread_step), vstep), oc));
        row = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(v, one), spread_step), vstep), of));
    }
};

// Asks for the `bytes` (at most 64) from `offset` texels past `from`,
// clamped to the faces (`first` their first texel, `last` the last from
// which sixteen can be read): a few rows of pixels further down read them
// while the rows between are drawn.
[[gnu::always_inline]] inline void ask_ahead(std::uintptr_t first, std::uintptr_t last, int const* from, std::ptrdiff_t offset, std::uintptr_t bytes)
{
    std::uintptr_t const at = std::clamp(reinterpret_cast<std::uintptr_t>(from + offset), first, last);
    _mm_prefetch(reinterpret_cast<char const*>(at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<char const*>(at + bytes - sizeof(int)), _MM_HINT_T0);
}

// The texel reads and blends of eight pixels from their positions.
struct TexelGroups {
    int const* texels;
    std::ptrdiff_t row_step; // the faces' stride
    __m256i vstride, low6, one_lane;
    // Per 128-bit lane after packing (down, across) to 16 bits: the largest
    // row and column offsets of each window.
    __m256i narrow_limits, wide_limits, deep_limits;
    // The faces' first texel and the last from which sixteen can be read.
    std::uintptr_t faces_begin, faces_last;

    // The `bytes` a window reads `rows` texel rows below `from`, asked for
    // as the 16-pixel path does.
    [[gnu::target("avx2"), gnu::always_inline]] inline void ahead(int const* from, std::ptrdiff_t rows, std::uintptr_t bytes) const
    {
        ask_ahead(faces_begin, faces_last, from, rows * row_step, bytes);
    }

    // `columns` and `rows` hold the positions of the eight pixels, also
    // loaded in `c_any` and `r_any`.
    [[gnu::target("avx2"), gnu::always_inline]] inline void draw(int const* columns, int const* rows, std::uint32_t* out) const
    {
        __m256i const c_any = _mm256_load_si256(reinterpret_cast<__m256i const*>(columns));
        __m256i const r_any = _mm256_load_si256(reinterpret_cast<__m256i const*>(rows));
        __m256i const texel_row = _mm256_srli_epi32(r_any, 6), texel_column = _mm256_srli_epi32(c_any, 6);
        __m256i const fx = _mm256_and_si256(c_any, low6), fy = _mm256_and_si256(r_any, low6);
        // Neighbouring pixels mostly read neighbouring texels. Along a row
        // within one face the positions move one way, so the first and the
        // last pixel hold the least row and column; the tests below catch
        // every group where that does not hold. A pixel left undrawn has
        // the negative position 0x80000000: where it is the first or last
        // the group takes the gathers, and elsewhere its offsets from them
        // are out of every window.
        int const least_row = std::min(rows[0], rows[7]), least_column = std::min(columns[0], columns[7]);
        if ((least_row | least_column) >= 0) {
            int const top_row = least_row >> 6, left_column = least_column >> 6;
            __m256i const down = _mm256_sub_epi32(texel_row, _mm256_set1_epi32(top_row));
            __m256i const across = _mm256_sub_epi32(texel_column, _mm256_set1_epi32(left_column));
            // Offsets beyond 16 signed bits saturate, staying out of range.
            __m256i const offsets = _mm256_packs_epi32(down, across);
            int const* window = texels + static_cast<std::ptrdiff_t>(top_row) * row_step + left_column;
            __m256i t00, t10, t01, t11;
            if (within(offsets, narrow_limits)) {
                // The common case when the picture enlarges the faces: two
                // rows of three columns (and the row and column after), one
                // 8-entry table of four columns per pair of rows.
                __m128i const row1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(window + row_step));
                __m256i const upper = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<__m128i const*>(window))), row1, 1);
                __m256i const lower = _mm256_inserti128_si256(_mm256_castsi128_si256(row1), _mm_loadu_si128(reinterpret_cast<__m128i const*>(window + 2 * row_step)), 1);
                ahead(window, 4, 4 * sizeof(int));
                __m256i const at = _mm256_add_epi32(across, _mm256_slli_epi32(down, 2)), next = _mm256_add_epi32(at, one_lane);
                t00 = _mm256_permutevar8x32_epi32(upper, at);
                t10 = _mm256_permutevar8x32_epi32(upper, next);
                t01 = _mm256_permutevar8x32_epi32(lower, at);
                t11 = _mm256_permutevar8x32_epi32(lower, next);
            } else if (within(offsets, wide_limits)) {
                // Two rows of seven columns: each row read whole, each pixel
                // taking its row's entry.
                __m256i const next = _mm256_add_epi32(across, one_lane);
                __m256i const lower = _mm256_slli_epi32(down, 31);
                __m256i const row0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(window));
                __m256i const row1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(window + row_step));
                __m256i const row2 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(window + 2 * row_step));
                ahead(window, 4, 8 * sizeof(int));
                __m256i const a1 = _mm256_permutevar8x32_epi32(row1, across), n1 = _mm256_permutevar8x32_epi32(row1, next);
                t00 = choose(_mm256_permutevar8x32_epi32(row0, across), a1, lower);
                t10 = choose(_mm256_permutevar8x32_epi32(row0, next), n1, lower);
                t01 = choose(a1, _mm256_permutevar8x32_epi32(row2, across), lower);
                t11 = choose(n1, _mm256_permutevar8x32_epi32(row2, next), lower);
            } else if (within(offsets, deep_limits)) {
                // Tilted rows, or faces drawn doubled: four rows of seven
                // columns, each pixel's row chosen by its two bits.
                __m256i const next = _mm256_add_epi32(across, one_lane);
                __m256i const bit0 = _mm256_slli_epi32(down, 31), bit1 = _mm256_slli_epi32(down, 30);
                __m256i a[5], n[5];
                ahead(window, 6, 8 * sizeof(int));
                for (std::ptrdiff_t k = 0; k < 5; ++k) {
                    __m256i const row = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(window + k * row_step));
                    a[k] = _mm256_permutevar8x32_epi32(row, across);
                    n[k] = _mm256_permutevar8x32_epi32(row, next);
                }
                t00 = choose(choose(a[0], a[1], bit0), choose(a[2], a[3], bit0), bit1);
                t10 = choose(choose(n[0], n[1], bit0), choose(n[2], n[3], bit0), bit1);
                t01 = choose(choose(a[1], a[2], bit0), choose(a[3], a[4], bit0), bit1);
                t11 = choose(choose(n[1], n[2], bit0), choose(n[3], n[4], bit0), bit1);
            } else {
                goto gathered;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), blend(t00, t10, t01, t11, fx, fy));
            return;
        }
    gathered:
        // Pixels left undrawn read the first texel.
        __m256i const drawn = _mm256_and_si256(_mm256_cmpgt_epi32(c_any, _mm256_setzero_si256()), _mm256_cmpgt_epi32(r_any, _mm256_setzero_si256()));
        __m256i const t = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(texel_row, vstride), texel_column), drawn);
        int const* below = texels + row_step;
        __m256i const t00 = _mm256_i32gather_epi32(texels, t, 4), t10 = _mm256_i32gather_epi32(texels + 1, t, 4);
        __m256i const t01 = _mm256_i32gather_epi32(below, t, 4), t11 = _mm256_i32gather_epi32(below + 1, t, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_and_si256(blend(t00, t10, t01, t11, fx, fy), drawn));
    }
};

__attribute__((target("avx2"))) void Drawing::span_avx2(double bx, double by, double bz, std::size_t begin, std::size_t end, std::uint32_t* out) const
{
    RowPositions const positions { _mm256_set1_pd(bx), _mm256_set1_pd(by), _mm256_set1_pd(bz), _mm256_set1_pd(-0.0), _mm256_setzero_pd(),
        _mm256_set1_pd(1.0),
        // ((w + 1) · size · 0.5 + 1) · step + origin with the two scalings
        // by powers of two moved into the constants: scaling commutes with
        // rounding for these normal, finite values, so this is the same sum
        // as `sample`'s in two fewer steps.
        _mm256_set1_pd(size * (step * 0.5)), _mm256_set1_pd(step), _mm256_set1_pd(column_origin), _mm256_set1_pd(row_origins[0]),
        _mm256_set1_pd(row_origins[1]), _mm256_set1_pd(row_origins[2]), _mm256_set1_pd(row_origins[3]), _mm256_set1_pd(row_origins[4]),
        _mm256_set1_pd(row_origins[5]), column_terms.data(), width };
    TexelGroups const groups_of { reinterpret_cast<int const*>(faces.data()), static_cast<std::ptrdiff_t>(stride),
        _mm256_set1_epi32(static_cast<int>(stride)), _mm256_set1_epi32(63), _mm256_set1_epi32(1),
        _mm256_setr_epi16(1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2), _mm256_setr_epi16(1, 1, 1, 1, 6, 6, 6, 6, 1, 1, 1, 1, 6, 6, 6, 6),
        _mm256_setr_epi16(3, 3, 3, 3, 6, 6, 6, 6, 3, 3, 3, 3, 6, 6, 6, 6), reinterpret_cast<std::uintptr_t>(faces.data()),
        reinterpret_cast<std::uintptr_t>(faces.data() + (faces.size() - 16)) };
    std::size_t const groups = (end - begin) / 8;
    // First the positions of a piece of the span (its long division
    // chains overlapping), then its texel reads and blends.
    constexpr std::size_t kPiece = 128;
    alignas(32) int column_at[8 * kPiece], row_at[8 * kPiece];
    for (std::size_t first = 0; first < groups; first += kPiece) {
        std::size_t const count = std::min(groups - first, kPiece);
        for (std::size_t h = 0; h < 2 * count; ++h) {
            __m128i c, r;
            positions.half(begin + 8 * first + 4 * h, c, r);
            _mm_store_si128(reinterpret_cast<__m128i*>(column_at + 4 * h), c);
            _mm_store_si128(reinterpret_cast<__m128i*>(row_at + 4 * h), r);
        }
        for (std::size_t g = 0; g < count; ++g)
            groups_of.draw(column_at + 8 * g, row_at + 8 * g, out + begin + 8 * (first + g));
    }
    span(bx, by, bz, begin + 8 * groups, end, out);
}

// GCC 12's 512-bit intrinsics fill unused results from an undefined
// register, which its flow analysis reports as uninitialised after inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The bilinear blend of sixteen pixels' texels (top left, top right,
// bottom left, bottom right) with weights out of 64: the eight-pixel blend's
// steps in 512-bit registers, with the same argument that the row sums and
// their blend stay within 16-bit lanes and give the scalar code's bytes.
// Here each pixel's weights are spread from the low 16 bits of its lane to
// the 16-bit lanes of all four of its bytes, so the fourth byte is whatever
// the texels' fourth bytes blend to (the caller clears it).
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i blend(__m512i t00, __m512i t10, __m512i t01, __m512i t11, __m512i fx, __m512i fy)
{
    __m512i const first_two = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
    __m512i const last_two = _mm512_broadcast_i32x4(_mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
    // (64 − fx) + 256 · fx and 512 · fy in the low 16 bits of each lane.
    __m512i const wx = _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(fx, 8), fx), _mm512_set1_epi32(64));
    __m512i const wx_low = _mm512_shuffle_epi8(wx, first_two), wx_high = _mm512_shuffle_epi8(wx, last_two);
    __m512i const top_low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(t00, t10), wx_low);
    __m512i const top_high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(t00, t10), wx_high);
    __m512i const bottom_low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(t01, t11), wx_low);
    __m512i const bottom_high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(t01, t11), wx_high);
    __m512i const wy = _mm512_slli_epi32(fy, 9);
    __m512i const wy_low = _mm512_shuffle_epi8(wy, first_two), wy_high = _mm512_shuffle_epi8(wy, last_two);
    __m512i const low = _mm512_add_epi16(top_low, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(bottom_low, top_low), 1), wy_low));
    __m512i const high = _mm512_add_epi16(top_high, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(bottom_high, top_high), 1), wy_high));
    return _mm512_packus_epi16(_mm512_srli_epi16(low, 6), _mm512_srli_epi16(high, 6));
}

// Entry `index` of rows a0, a1 (16 entries each), or of a2, a3 where
// `lower` is set.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i pick(__mmask16 lower, __m512i a0, __m512i a1, __m512i a2, __m512i a3, __m512i index)
{
    return _mm512_mask_blend_epi32(lower, _mm512_permutex2var_epi32(a0, index, a1), _mm512_permutex2var_epi32(a2, index, a3));
}

// Entry `index` of rows a[0], a[1], or of a[2k], a[2k + 1] where `from_k`
// (k = 1, 2, 3; each mask holding the one before it) is set.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i pick(__mmask16 from_1, __mmask16 from_2, __mmask16 from_3, __m512i const* a, __m512i index)
{
    __m512i t = _mm512_permutex2var_epi32(a[0], index, a[1]);
    t = _mm512_mask_blend_epi32(from_1, t, _mm512_permutex2var_epi32(a[2], index, a[3]));
    t = _mm512_mask_blend_epi32(from_2, t, _mm512_permutex2var_epi32(a[4], index, a[5]));
    return _mm512_mask_blend_epi32(from_3, t, _mm512_permutex2var_epi32(a[6], index, a[7]));
}

[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d negate(__m512d a, __m512i sign)
{
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), sign));
}

// Sixteen pixels at a time, the same steps as `span_avx2` in 512-bit
// registers, over the rows of a chunk in blocks of 1024 columns. Besides the
// foundation it takes the byte-word set (the blend) and the double-word and
// quad-word set (the range step of the face choice), which every processor
// with AVX-512 that we draw on has; `vector_path` checks all three. Each
// group asks for the texels of `kRowsAhead` texel rows a few rows below its
// window (see `ahead`): two for doubled faces, whose windows' lines mostly
// come from beyond the second-level cache, one for plain faces.
void Drawing::rows_avx512(std::size_t first_row, std::size_t end_row, std::uint32_t* target) const
{
    if (step > 64.0)
        rows_avx512_asking<2>(first_row, end_row, target);
    else
        rows_avx512_asking<1>(first_row, end_row, target);
}

template <int kRowsAhead>
__attribute__((target("avx512f,avx512bw,avx512dq"))) void Drawing::rows_avx512_asking(std::size_t first_row, std::size_t end_row, std::uint32_t* target) const
{
    auto const& m = view.m;
    __m512i const sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    __m512d const zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
    // ((w + 1) · size · 0.5 + 1) · step + origin with the two scalings by
    // powers of two moved into the constants: scaling commutes with rounding
    // for these normal, finite values, so this is the same sum as `sample`'s
    // in two fewer steps.
    __m512d const spread_step = _mm512_set1_pd(size * (step * 0.5));
    __m512d const vstep = _mm512_set1_pd(step), oc = _mm512_set1_pd(column_origin);
    __m512d const of0 = _mm512_set1_pd(row_origins[0]), of1 = _mm512_set1_pd(row_origins[1]), of2 = _mm512_set1_pd(row_origins[2]);
    __m512d const of3 = _mm512_set1_pd(row_origins[3]), of4 = _mm512_set1_pd(row_origins[4]), of5 = _mm512_set1_pd(row_origins[5]);
    __m512i const vstride = _mm512_set1_epi32(static_cast<int>(stride));
    __m512i const low6 = _mm512_set1_epi32(63);
    __m512i const colour = _mm512_set1_epi32(0x00FFFFFF);
    __m512i const fourteen = _mm512_set1_epi32(14), one_lane = _mm512_set1_epi32(1);
    __m512i const two_lanes = _mm512_set1_epi32(2), three_lanes = _mm512_set1_epi32(3);
    __m512i const four_lanes = _mm512_set1_epi32(4), six_lanes = _mm512_set1_epi32(6), seven_lanes = _mm512_set1_epi32(7);
    __m512i const even_lanes = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    __m512i const odd_lanes = _mm512_add_epi32(even_lanes, one_lane);
    auto const* texels = reinterpret_cast<int const*>(faces.data());
    auto const* below = texels + stride;

    // Asks for the texels a few pixel rows further down will read (sixteen
    // from `rows` texel rows below `from`, clamped to the faces), while the
    // rows between are drawn. On doubled faces each group asks for the row
    // below that one too: 2 to 4 % faster there (one row three to eight
    // below instead of four, or a third line, is not); plain faces came out
    // between 4 % faster and 2 % slower with it, so they keep one row. Check
    // that the prefetches stay in the object code: with GCC 12 forms that
    // asked for both rows in one call of this helper, or asked from the
    // position loop, lost theirs.
    std::uintptr_t const faces_begin = reinterpret_cast<std::uintptr_t>(texels);
    std::uintptr_t const faces_last = reinterpret_cast<std::uintptr_t>(texels + (faces.size() - 16));
    auto const ahead = [&](int const* from, std::ptrdiff_t rows) {
        ask_ahead(faces_begin, faces_last, from, rows * static_cast<std::ptrdiff_t>(stride), 16 * sizeof(int));
    };

    // The range step's choice: the larger magnitude, its sign cleared.
    constexpr int kLargerMagnitude = 0x0B;
    // The positions of the groups of one row in a block, in 1/64 texels.
    constexpr std::size_t kBlock = 1024;
    alignas(64) int column_at[kBlock], row_at[kBlock];
    for (std::size_t block = first_column; block < end_column; block += kBlock) {
        std::size_t const end = std::min(block + kBlock, end_column);
        for (std::size_t row_index = first_row; row_index < end_row; ++row_index) {
            double const sy = ((static_cast<double>(row_index) + 0.5) / view.scale - view.cy) / view.fy;
            double const bx = m[2] + sy * m[1], by = m[5] + sy * m[4], bz = m[8] + sy * m[7];
            __m512d const vbx = _mm512_set1_pd(bx), vby = _mm512_set1_pd(by), vbz = _mm512_set1_pd(bz);
            std::uint32_t* out = target + row_index * width;
            // First the positions of the row's groups in this block, a
            // loop whose long division chains overlap (its branches on the
            // face rarely change along a row); then the texel reads and
            // blends.
            std::size_t const groups = (end - block) / 16;
            for (std::size_t group = 0; group < groups; ++group) {
                std::size_t const i = block + 16 * group;
                for (int h = 0; h < 2; ++h) {
                    double const* terms = column_terms.data() + i + 8 * h;
                    __m512d const x = _mm512_add_pd(vbx, _mm512_loadu_pd(terms));
                    __m512d const y = _mm512_add_pd(vby, _mm512_loadu_pd(terms + width));
                    __m512d const z = _mm512_add_pd(vbz, _mm512_loadu_pd(terms + 2 * width));
                    // |z| ≥ |y| and |z| ≥ |x| is |z| ≥ max(|x|, |y|), which
                    // one range step gives; false where any of them is NaN,
                    // as the two comparisons are.
                    __m512d const az = _mm512_abs_pd(z);
                    __mmask8 const z_major = _mm512_cmp_pd_mask(az, _mm512_range_pd(x, y, kLargerMagnitude), _CMP_GE_OQ);
                    // Mostly all eight rays meet one face, and the face's
                    // coordinates need no choosing: a quotient by the signed
                    // component equals the scalar code's quotient of the
                    // negated numerator by the magnitude ((−a)/|b| = a/b for
                    // b < 0, and −(a/b) = a/(−b)), NaN where it is NaN. Only
                    // the masks a case reads are worked out.
                    __m512d u, v, of;
                    if (z_major == 0xFF) {
                        u = _mm512_div_pd(x, z);
                        v = _mm512_div_pd(y, az);
                        of = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(z, zero, _CMP_GT_OQ), of1, of0);
                    } else {
                        __m512d const ax = _mm512_abs_pd(x), ay = _mm512_abs_pd(y);
                        __mmask8 const y_major = static_cast<__mmask8>(~z_major & _mm512_cmp_pd_mask(ay, ax, _CMP_GE_OQ));
                        if (y_major == 0xFF) {
                            u = _mm512_div_pd(x, ay);
                            v = _mm512_div_pd(z, negate(y, sign));
                            of = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(y, zero, _CMP_LT_OQ), of3, of2);
                        } else if ((z_major | y_major) == 0) {
                            u = _mm512_div_pd(z, negate(x, sign));
                            v = _mm512_div_pd(y, ax);
                            of = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(x, zero, _CMP_LT_OQ), of5, of4);
                        } else {
                            __mmask8 const z_ahead = _mm512_cmp_pd_mask(z, zero, _CMP_GT_OQ);
                            __mmask8 const y_up = _mm512_cmp_pd_mask(y, zero, _CMP_LT_OQ);
                            __mmask8 const x_left = _mm512_cmp_pd_mask(x, zero, _CMP_LT_OQ);
                            __m512d const nz = negate(z, sign);
                            __m512d const u_z = _mm512_mask_blend_pd(z_ahead, negate(x, sign), x);
                            __m512d const u_x = _mm512_mask_blend_pd(x_left, nz, z);
                            __m512d const nu = _mm512_mask_blend_pd(z_major, _mm512_mask_blend_pd(y_major, u_x, x), u_z);
                            __m512d const nv = _mm512_mask_blend_pd(y_major, y, _mm512_mask_blend_pd(y_up, nz, z));
                            __m512d const d = _mm512_mask_blend_pd(z_major, _mm512_mask_blend_pd(y_major, ax, ay), az);
                            u = _mm512_div_pd(nu, d);
                            v = _mm512_div_pd(nv, d);
                            of = _mm512_mask_blend_pd(z_major,
                                _mm512_mask_blend_pd(y_major, _mm512_mask_blend_pd(x_left, of5, of4), _mm512_mask_blend_pd(y_up, of3, of2)),
                                _mm512_mask_blend_pd(z_ahead, of1, of0));
                        }
                    }
                    // A coordinate that is not finite gives a position that is not
                    // finite, which truncates to the negative 0x80000000; finite
                    // ones lie in −1 .. 1 and give positions far below 2^31.
                    // Each half goes straight to memory: the texel loop loads
                    // the sixteen lanes whole, with no insert to join them.
                    _mm256_store_si256(reinterpret_cast<__m256i*>(column_at + 16 * group + 8 * h),
                        _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_add_pd(u, one), spread_step), vstep), oc)));
                    _mm256_store_si256(reinterpret_cast<__m256i*>(row_at + 16 * group + 8 * h),
                        _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_add_pd(v, one), spread_step), vstep), of)));
                }
            }
            for (std::size_t group = 0; group < groups; ++group) {
                std::size_t const i = block + 16 * group;
                int const* columns = column_at + 16 * group;
                int const* rows = row_at + 16 * group;
                __m512i const c_any = _mm512_load_si512(columns), r_any = _mm512_load_si512(rows);
                __mmask16 const drawn = _mm512_cmpgt_epi32_mask(c_any, _mm512_setzero_si512()) & _mm512_cmpgt_epi32_mask(r_any, _mm512_setzero_si512());
                __m512i const texel_row = _mm512_srli_epi32(r_any, 6), texel_column = _mm512_srli_epi32(c_any, 6);
                __m512i const fx = _mm512_and_si512(c_any, low6), fy = _mm512_and_si512(r_any, low6);
                // Neighbouring pixels mostly read neighbouring texels: when the
                // sixteen top-left texels lie on four adjacent rows within 15
                // columns of the leftmost, five row loads and permutations
                // replace the gathers.
                __m512i t00, t10, t01, t11;
                // Along a row within one face the texel positions move one way, so
                // the first and the last pixel hold the least row and column; the
                // test below catches every group where that does not hold. Both
                // are read again from memory, as scalars for the window's
                // address and broadcast for the lanes, so that neither waits
                // on a move between the register files. A group with a pixel
                // left undrawn takes the gathers.
                int const top_row = std::min(rows[0], rows[15]) >> 6;
                int const left_column = std::min(columns[0], columns[15]) >> 6;
                __m512i const down_rows = _mm512_sub_epi32(texel_row,
                    _mm512_srli_epi32(_mm512_min_epi32(_mm512_set1_epi32(rows[0]), _mm512_set1_epi32(rows[15])), 6));
                __m512i const across_columns = _mm512_sub_epi32(texel_column,
                    _mm512_srli_epi32(_mm512_min_epi32(_mm512_set1_epi32(columns[0]), _mm512_set1_epi32(columns[15])), 6));
                __mmask16 const narrow = _mm512_cmple_epu32_mask(across_columns, fourteen) & drawn;
                if ((_mm512_cmple_epu32_mask(down_rows, one_lane) & narrow) == 0xFFFF) {
                    // The common case when the picture enlarges the faces:
                    // two texel rows, so one pair of rows (and the row below
                    // them) serves every pixel.
                    __m512i const at = _mm512_add_epi32(_mm512_slli_epi32(down_rows, 4), across_columns);
                    __m512i const next = _mm512_add_epi32(at, one_lane);
                    int const* window = texels + static_cast<std::ptrdiff_t>(top_row) * static_cast<std::ptrdiff_t>(stride) + left_column;
                    __m512i const row0 = _mm512_loadu_si512(window), row1 = _mm512_loadu_si512(window + stride);
                    __m512i const row2 = _mm512_loadu_si512(window + 2 * stride);
                    ahead(window, 4);
                    if (kRowsAhead == 2)
                        ahead(window, 5);
                    t00 = _mm512_permutex2var_epi32(row0, at, row1);
                    t10 = _mm512_permutex2var_epi32(row0, next, row1);
                    t01 = _mm512_permutex2var_epi32(row1, at, row2);
                    t11 = _mm512_permutex2var_epi32(row1, next, row2);
                } else if ((_mm512_cmple_epu32_mask(down_rows, three_lanes) & narrow) == 0xFFFF) {
                    // An index picks from a pair of rows (16 entries each, 5
                    // bits); pixels two or three rows down take the next pair.
                    __mmask16 const lower_pair = _mm512_cmpge_epu32_mask(down_rows, two_lanes);
                    __m512i const at = _mm512_add_epi32(_mm512_slli_epi32(down_rows, 4), across_columns);
                    __m512i const next = _mm512_add_epi32(at, one_lane);
                    int const* window = texels + static_cast<std::ptrdiff_t>(top_row) * static_cast<std::ptrdiff_t>(stride) + left_column;
                    __m512i const row0 = _mm512_loadu_si512(window), row1 = _mm512_loadu_si512(window + stride);
                    __m512i const row2 = _mm512_loadu_si512(window + 2 * stride), row3 = _mm512_loadu_si512(window + 3 * stride);
                    __m512i const row4 = _mm512_loadu_si512(window + 4 * stride);
                    ahead(window, 6);
                    if (kRowsAhead == 2)
                        ahead(window, 7);
                    t00 = pick(lower_pair, row0, row1, row2, row3, at);
                    t10 = pick(lower_pair, row0, row1, row2, row3, next);
                    t01 = pick(lower_pair, row1, row2, row3, row4, at);
                    t11 = pick(lower_pair, row1, row2, row3, row4, next);
                } else if ((_mm512_cmple_epu32_mask(down_rows, seven_lanes) & narrow) == 0xFFFF) {
                    // Tilted rows on doubled faces: up to eight rows down,
                    // four pairs of rows, each pixel's pair chosen by its
                    // row (later pairs overwrite earlier ones).
                    __mmask16 const pair1 = _mm512_cmpge_epu32_mask(down_rows, two_lanes);
                    __mmask16 const pair2 = _mm512_cmpge_epu32_mask(down_rows, four_lanes);
                    __mmask16 const pair3 = _mm512_cmpge_epu32_mask(down_rows, six_lanes);
                    __m512i const at = _mm512_add_epi32(_mm512_slli_epi32(down_rows, 4), across_columns);
                    __m512i const next = _mm512_add_epi32(at, one_lane);
                    int const* window = texels + static_cast<std::ptrdiff_t>(top_row) * static_cast<std::ptrdiff_t>(stride) + left_column;
                    __m512i r[9];
                    for (std::size_t k = 0; k < 9; ++k)
                        r[k] = _mm512_loadu_si512(window + static_cast<std::ptrdiff_t>(k) * static_cast<std::ptrdiff_t>(stride));
                    ahead(window, 10);
                    if (kRowsAhead == 2)
                        ahead(window, 11);
                    t00 = pick(pair1, pair2, pair3, r, at);
                    t10 = pick(pair1, pair2, pair3, r, next);
                    t01 = pick(pair1, pair2, pair3, r + 1, at);
                    t11 = pick(pair1, pair2, pair3, r + 1, next);
                } else {
                    // Each pixel's two neighbouring texels of a row are one
                    // 64-bit read: four gathers of eight pairs, then the
                    // pairs are parted into left and right texels.
                    // Pixels left undrawn read the first texel.
                    __m512i const t = _mm512_maskz_add_epi32(drawn, _mm512_mullo_epi32(texel_row, vstride), texel_column);
                    __m256i const first_half = _mm512_castsi512_si256(t), second_half = _mm512_extracti64x4_epi64(t, 1);
                    __m512i const top_first = _mm512_i32gather_epi64(first_half, texels, 4), top_second = _mm512_i32gather_epi64(second_half, texels, 4);
                    __m512i const bottom_first = _mm512_i32gather_epi64(first_half, below, 4), bottom_second = _mm512_i32gather_epi64(second_half, below, 4);
                    t00 = _mm512_permutex2var_epi32(top_first, even_lanes, top_second);
                    t10 = _mm512_permutex2var_epi32(top_first, odd_lanes, top_second);
                    t01 = _mm512_permutex2var_epi32(bottom_first, even_lanes, bottom_second);
                    t11 = _mm512_permutex2var_epi32(bottom_first, odd_lanes, bottom_second);
                }
                _mm512_storeu_si512(out + i, _mm512_maskz_and_epi32(drawn, blend(t00, t10, t01, t11, fx, fy), colour));
            }
            span_avx2(bx, by, bz, block + 16 * groups, end, out);
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Drawing::Simd vector_path()
{
    static Drawing::Simd const path = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") ? Drawing::Simd::Avx512
        : __builtin_cpu_supports("avx2")                                 ? Drawing::Simd::Avx2
                                                                         : Drawing::Simd::None;
    return path;
}
#endif

} // namespace

std::string message(HdError error)
{
    switch (error) {
    case HdError::FaceSize: return "HD panorama: a face does not hold face_size × face_size pixels";
    case HdError::TargetTooSmall: return "HD panorama: the target holds fewer than width × height pixels";
    }
    return "HD panorama: unknown error";
}

bool WidenPrep::update(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t, std::uint8_t bicubic)
{
    if (m_done && m_side == side && m_bicubic == bicubic && std::ranges::equal(padded, m_source))
        return false;
    m_source.assign(padded.begin(), padded.end());
    m_side = side;
    m_bicubic = bicubic;
    m_done = true;
    std::size_t const rows = side == 0 ? 0 : padded.size() / side;
    std::size_t const g = bicubic ? 2 : 1;
    m_out.assign(padded.size() * g * g, 0);
    std::size_t const out_width = side * g;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            std::uint32_t const p = widen(padded[y * side + x]);
            for (std::size_t dy = 0; dy < g; ++dy)
                for (std::size_t dx = 0; dx < g; ++dx)
                    m_out[(y * g + dy) * out_width + x * g + dx] = p;
        }
    }
    return true;
}

HdView hd_view(camera::Camera const& camera, double scale, double x_offset)
{
    HdView view;
    auto const m = camera.matrix();
    std::ranges::copy(m, view.m.begin());
    view.fx = camera.fx;
    view.fy = camera.fy;
    view.cx = camera.cx;
    view.cy = camera.cy;
    view.scale = scale;
    view.x_offset = x_offset;
    return view;
}

std::optional<CubePoint> cube_point_with(std::array<double, 3> const& d, double offset, double size)
{
    CubePoint point;
    double u, v;
    if (!face_coordinates(d[0], d[1], d[2], point.face, u, v))
        return std::nullopt;
    point.column = (u + 1.0) * size * 0.5 + offset;
    point.row = (v + 1.0) * size * 0.5 + offset;
    return point;
}

ScreenPoint window_to_screen(std::int64_t x, std::int64_t y, WindowRect const& rect)
{
    auto euclid = [](std::int64_t a, std::int64_t b) -> std::int64_t {
        if (b == 0)
            return 0;
        std::int64_t q = a / b;
        if (a % b < 0)
            q += b > 0 ? -1 : 1;
        return q;
    };
    return { euclid((x - rect.left) * 640, rect.width), euclid((y - rect.top) * 480, rect.height) };
}

HdPanorama::HdPanorama(std::size_t face_size, std::unique_ptr<FacePrep> prep)
    : m_prep(prep ? std::move(prep) : std::make_unique<PanoramaFacePrep>())
    , m_face_size(std::max<std::size_t>(face_size, 3))
{
}

std::expected<bool, HdError> HdPanorama::update(std::array<std::span<const std::uint16_t>, 6> const& faces, std::array<std::uint8_t, 6> const& options)
{
    if (auto padded = pad(faces, std::nullopt); !padded)
        return std::unexpected(padded.error());
    m_doubled = options[0];
    std::size_t const p = m_face_size + 2 * kApron;
    m_prepared = true;
    m_prepared_bytes = { options[0], options[1] };
    return m_prep->update(std::span<const std::uint16_t>(m_padded).first(6 * p * p), p, options[1], options[0]);
}

std::expected<std::size_t, HdError> HdPanorama::begin_update(
    std::array<std::span<const std::uint16_t>, 6> const& faces, std::array<std::uint8_t, 6> const& options, std::optional<FaceRows> const& changed)
{
    if (auto padded = pad(faces, changed); !padded)
        return std::unexpected(padded.error());
    m_doubled = options[0];
    std::array<std::uint8_t, 2> const bytes { options[0], options[1] };
    if (m_padded_same && m_prepared && m_prepared_bytes == bytes && !m_prep->pending())
        return 0;
    std::size_t const p = m_face_size + 2 * kApron;
    m_prepared = true;
    m_prepared_bytes = bytes;
    std::optional<std::span<const Rows>> written;
    if (m_padded_rows)
        written = std::span<const Rows>(*m_padded_rows);
    return m_prep->begin(std::span<const std::uint16_t>(m_padded).first(6 * p * p), p, options[1], options[0], written);
}

bool HdPanorama::reserve(std::uint8_t bicubic, quelvara_base::WriteStop const* stop)
{
    std::size_t const p = m_face_size + 2 * kApron;
    // The padded faces stay empty, their memory written: the first faces
    // are still copied whole.
    if (!quelvara_base::reserve_written(m_padded, 6 * p * p, stop))
        return false;
    m_prep->reserve(p, bicubic, stop);
    return !quelvara_base::stop_asked(stop);
}

std::expected<void, HdError> HdPanorama::pad(std::array<std::span<const std::uint16_t>, 6> const& faces, std::optional<FaceRows> const& changed)
{
    std::size_t const b = m_face_size, p = b + 2 * kApron, needed = 6 * p * p;
    for (auto const& face : faces) {
        if (face.size() != b * b)
            return std::unexpected(HdError::FaceSize);
    }
    bool const compare = m_padded.size() == needed;
    if (m_padded.size() < needed)
        m_padded.resize(needed, 0);
    m_padded_same = compare;
    // The padded rows written, in the six faces stacked: a range a face.
    std::vector<Rows> written;
    if (compare && m_padded_rows)
        written.swap(*m_padded_rows); // its memory kept
    written.clear();
    for (std::size_t k = 0; k < 6; ++k) {
        std::size_t first_written = 6 * p, end_written = 0;
        // A face's padded rows repeat its first and last rows in the apron.
        std::size_t first = 0, end = p;
        if (compare && changed) {
            auto const [from, to] = (*changed)[k];
            std::size_t const e = std::min(to, b);
            if (std::min(from, e) >= e)
                continue;
            first = from == 0 ? 0 : from + kApron;
            end = e >= b ? p : e + kApron;
        }
        for (std::size_t row = first; row < end; ++row) {
            std::size_t const source_row = row < kApron ? 0 : std::min(row - kApron, b - 1);
            std::span<const std::uint16_t> source = faces[k].subspan(source_row * b, b);
            std::uint16_t* padded = m_padded.data() + (k * p + row) * p;
            if (compare && std::ranges::equal(source, std::span<const std::uint16_t>(padded + kApron, b)))
                continue;
            m_padded_same = false;
            first_written = std::min(first_written, k * p + row);
            end_written = k * p + row + 1;
            std::fill_n(padded, kApron, source.front());
            std::ranges::copy(source, padded + kApron);
            std::fill_n(padded + kApron + b, kApron, source.back());
        }
        if (first_written < end_written)
            written.emplace_back(first_written, end_written);
    }
    if (compare)
        m_padded_rows = std::move(written);
    else
        m_padded_rows.reset();
    return {};
}

std::expected<void, HdError> HdPanorama::render(HdView const& view, std::size_t width, std::size_t height, std::span<std::uint32_t> target) const
{
    return render_with(HdLanes::Widest, view, width, height, target);
}

std::expected<void, HdError> HdPanorama::render_with(HdLanes lanes, HdView const& view, std::size_t width, std::size_t height, std::span<std::uint32_t> target) const
{
    return draw(lanes, view, width, height, {}, target, { 0, width });
}

std::expected<void, HdError> HdPanorama::render_rows(HdView const& view, std::size_t width, std::size_t height, std::span<const std::uint8_t> rows,
    std::span<std::uint32_t> target, std::optional<Rows> columns) const
{
    // No row asked for draws nothing (an empty list would draw them all).
    if (std::ranges::none_of(rows.first(std::min(rows.size(), height)), [](std::uint8_t r) { return r != 0; }))
        return target.size() < width * height ? std::unexpected(HdError::TargetTooSmall) : std::expected<void, HdError> {};
    Rows const drawn = columns ? Rows { std::min(columns->first, width), std::clamp(columns->second, std::min(columns->first, width), width) }
                               : Rows { 0, width };
    if (drawn.first >= drawn.second)
        return target.size() < width * height ? std::unexpected(HdError::TargetTooSmall) : std::expected<void, HdError> {};
    return draw(HdLanes::Widest, view, width, height, rows, target, drawn);
}

std::expected<void, HdError> HdPanorama::draw(HdLanes lanes, HdView const& view, std::size_t width, std::size_t height,
    std::span<const std::uint8_t> rows, std::span<std::uint32_t> target, Rows columns) const
{
    std::size_t const n = width * height;
    if (target.size() < n)
        return std::unexpected(HdError::TargetTooSmall);
    if (n == 0)
        return {};
    // The bands of rows drawn: all of them, or the runs of rows asked for.
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    if (rows.empty()) {
        bands.emplace_back(0, height);
    } else {
        for (std::size_t r = 0; r < std::min(rows.size(), height); ++r) {
            if (rows[r] == 0)
                continue;
            if (!bands.empty() && bands.back().second == r)
                ++bands.back().second;
            else
                bands.emplace_back(r, r + 1);
        }
    }
    std::size_t const g = m_doubled ? 2 : 1;
    std::size_t const p = m_face_size + 2 * kApron;
    std::size_t const s = p * g;
    auto const faces = m_prep->out();
    if (faces.size() < 6 * s * s) {
        for (auto const& [first, end] : bands)
            for (std::size_t r = first; r < end; ++r)
                std::fill(target.begin() + static_cast<std::ptrdiff_t>(r * width + columns.first),
                    target.begin() + static_cast<std::ptrdiff_t>(r * width + columns.second), 0u);
        return {};
    }
    Drawing drawing { view, faces, width, s, 64.0 * static_cast<double>(g), (4.0 * static_cast<double>(g) - 0.5) * 64.0,
        static_cast<double>(m_face_size - 2), {}, {}, {} };
    for (std::uint8_t f = 0; f < 6; ++f)
        drawing.row_origins[f] = ((static_cast<double>(f) * static_cast<double>(p) + 4.0) * static_cast<double>(g) - 0.5) * 64.0;
#ifdef QUELVARA_HD_AVX2
    drawing.simd = vector_path();
    if (lanes == HdLanes::One)
        drawing.simd = Drawing::Simd::None;
    else if (lanes == HdLanes::Avx2 && drawing.simd == Drawing::Simd::Avx512)
        drawing.simd = Drawing::Simd::Avx2;
#else
    (void)lanes;
#endif
    // The slopes and column terms go in a buffer kept from call to call
    // (allocated again only for a wider picture).
    if (m_columns.size() < 4 * width)
        m_columns.resize(4 * width);
    std::span<double> const slopes = std::span<double>(m_columns).first(width);
    std::span<double> const terms = std::span<double>(m_columns).subspan(width, 3 * width);
    for (std::size_t i = 0; i < width; ++i)
        slopes[i] = (((static_cast<double>(i) - view.x_offset) + 0.5) / view.scale - view.cx) / view.fx;
    for (std::size_t i = 0; i < width; ++i) {
        terms[i] = slopes[i] * view.m[0];
        terms[width + i] = slopes[i] * view.m[3];
        terms[2 * width + i] = slopes[i] * view.m[6];
    }
    drawing.slopes = slopes;
    drawing.column_terms = terms;
    drawing.first_column = columns.first;
    drawing.end_column = columns.second;

    if (rows.empty()) {
        ChunkPlan const plan = plan_chunks(width, height, available_parallelism());
        std::size_t const chunks = (height + plan.rows - 1) / plan.rows;
        run_chunks(chunks, plan.workers, [&](std::size_t j) { drawing.rows(j * plan.rows, std::min((j + 1) * plan.rows, height), target); });
        return {};
    }
    // The bands cut into chunks of the plan's rows for as many rows as
    // they hold.
    std::size_t marked = 0;
    for (auto const& [first, end] : bands)
        marked += end - first;
    // The work is the columns drawn of those rows: an animation's few
    // hundred pixels are drawn here, without waking the pool for them.
    ChunkPlan const plan = plan_drawn_chunks(columns.second - columns.first, marked);
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    for (auto const& [first, end] : bands)
        for (std::size_t r = first; r < end; r += std::max<std::size_t>(plan.rows, 1))
            pieces.emplace_back(r, std::min(r + std::max<std::size_t>(plan.rows, 1), end));
    run_chunks(pieces.size(), plan.workers, [&](std::size_t j) { drawing.rows(pieces[j].first, pieces[j].second, target); });
    return {};
}

} // namespace quelvara2_engine::hd
