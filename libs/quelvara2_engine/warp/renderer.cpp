// The cube panorama renderer: corners, near-plane clipping, projection, and
// the exact-perspective fill of each face polygon.
#include "quelvara2_engine/warp/renderer.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/warp/pii.h"
#include "quelvara2_engine/warp/toward_zero.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/cpu_features.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_WARP_AVX2 1
#include <immintrin.h>
#endif

namespace quelvara2_engine::warp {

namespace {

using camera::Fpu;

constexpr double kL = 1.0 / 512.0;
constexpr double kH = 511.0 / 512.0;

constexpr std::array<std::array<double, 3>, 8> kCorners { {
    { -10, 10, 10 },
    { 10, 10, 10 },
    { 10, -10, 10 },
    { -10, -10, 10 },
    { -10, 10, -10 },
    { 10, 10, -10 },
    { 10, -10, -10 },
    { -10, -10, -10 },
} };

struct FaceCorners {
    std::array<std::size_t, 4> corner;
    std::array<std::array<double, 2>, 4> uv;
};

constexpr std::array<FaceCorners, 6> kCube { {
    { { 0, 1, 2, 3 }, { { { kL, kH }, { kH, kH }, { kH, kL }, { kL, kL } } } },
    { { 7, 6, 5, 4 }, { { { kH, kL }, { kL, kL }, { kL, kH }, { kH, kH } } } },
    { { 3, 2, 6, 7 }, { { { kL, kH }, { kH, kH }, { kH, kL }, { kL, kL } } } },
    { { 4, 5, 1, 0 }, { { { kL, kH }, { kH, kH }, { kH, kL }, { kL, kL } } } },
    { { 3, 7, 4, 0 }, { { { kH, kL }, { kL, kL }, { kL, kH }, { kH, kH } } } },
    { { 6, 2, 1, 5 }, { { { kH, kL }, { kL, kL }, { kL, kH }, { kH, kH } } } },
} };

double n(Fpu const& f, double v) { return static_cast<double>(f.narrow(v)); }

// Truncation to 32 bits with NaN and out-of-range values giving 0.
std::int32_t trunc32_or_zero(double v)
{
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<std::int32_t>(v);
    return 0;
}

// A block start's 16-bit texture coordinate from its truncated position,
// and the 16-bit step a pixel from one start to the next 32 pixels on.
inline std::uint32_t low16(std::int32_t v) { return (static_cast<std::uint32_t>(v) >> 15) & 0xFFFF; }

inline std::uint32_t increment(std::int32_t from, std::int32_t to)
{
    std::uint32_t diff = static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(diff << 1) >> 21) & 0xFFFF;
}

// The starts of a span's blocks (and of its tail after them).
using BlockStarts = std::array<std::array<std::int32_t, 2>, 136>;

#ifdef QUELVARA_WARP_AVX2
#define QUELVARA_WARP_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

// Eight lanes of w_left × a_left + w_right × a_right >> shift for one
// channel: each 32-bit lane of the texel pairs holds the left texel's
// channel in its low half and the right one's in its high half, as do the
// weight pairs. A channel left in place, k bits up, gives its sum 2^k times
// over (below 2^31 for green's 5), shifted 12 + k bits down to the same
// value.
QUELVARA_WARP_AVX2_INLINE __m256i channel_sum(__m256i top, __m256i bottom, __m256i w_top, __m256i w_bottom, int shift)
{
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(top, w_top), _mm256_madd_epi16(bottom, w_bottom)), shift);
}

// Eight 32-bit reads from `base` at the 16-bit offsets `at[0..7]`: a pixel's
// two neighbouring texels. Plain loads put together in a register, not a
// gather: on the processors without AVX-512 measured (AMD's Zen 2 and Zen 3)
// a gather of eight takes longer than the eight loads.
QUELVARA_WARP_AVX2_INLINE __m256i texel_pairs(std::uint16_t const* base, int const* at)
{
    auto read = [base, at](int k) {
        int v;
        std::memcpy(&v, base + at[k], sizeof v);
        return v;
    };
    return _mm256_setr_epi32(read(0), read(1), read(2), read(3), read(4), read(5), read(6), read(7));
}

// Each channel's blended value (below 64) for eight pixels, in 32-bit lanes.
struct Channels {
    __m256i red, green, blue;
};

// The channels of eight RGB565 pixels blended as Rgb565::blend does from the
// texels at `index`, index + 1, index + face and index + face + 1, with the
// weight pairs of the upper and lower texels (left in the low half): each
// row's two texels read as one 32-bit word. The red field is the top of its
// 16-bit half, so a 16-bit shift alone takes it out; green is summed where
// it stands, without a shift.
QUELVARA_WARP_AVX2_INLINE Channels blend8(std::uint16_t const* row, std::uint16_t const* below, __m256i index, __m256i w_top, __m256i w_bottom)
{
    __m256i const five = _mm256_set1_epi32(0x001F001F);
    __m256i const green = _mm256_set1_epi32(0x07E007E0);
    alignas(32) int at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    __m256i const top = texel_pairs(row, at);
    __m256i const bottom = texel_pairs(below, at);
    return { channel_sum(_mm256_srli_epi16(top, 11), _mm256_srli_epi16(bottom, 11), w_top, w_bottom, 12),
        channel_sum(_mm256_and_si256(top, green), _mm256_and_si256(bottom, green), w_top, w_bottom, 17),
        channel_sum(_mm256_and_si256(top, five), _mm256_and_si256(bottom, five), w_top, w_bottom, 12) };
}

// Sixteen RGB565 pixels in order from the fractions fu, fv (16-bit lanes)
// and the texel indices of the pixels 0-3 and 8-11 (`index_low`) and 4-7
// and 12-15 (`index_high`), as 32-bit lanes unpack them. The four weights
// (below 2^13) are worked out sixteen at a time and paired by the same
// unpacking; each channel is packed to 16 bits before the three are joined.
QUELVARA_WARP_AVX2_INLINE __m256i blend16(std::uint16_t const* row, std::uint16_t const* below, __m256i index_low, __m256i index_high,
    __m256i fu, __m256i fv)
{
    __m256i const whole = _mm256_set1_epi16(64);
    __m256i const gu = _mm256_sub_epi16(whole, fu), gv = _mm256_sub_epi16(whole, fv);
    __m256i const w00 = _mm256_mullo_epi16(gu, gv), w10 = _mm256_mullo_epi16(fu, gv);
    __m256i const w01 = _mm256_mullo_epi16(gu, fv), w11 = _mm256_mullo_epi16(fu, fv);
    Channels const low = blend8(row, below, index_low, _mm256_unpacklo_epi16(w00, w10), _mm256_unpacklo_epi16(w01, w11));
    Channels const high = blend8(row, below, index_high, _mm256_unpackhi_epi16(w00, w10), _mm256_unpackhi_epi16(w01, w11));
    __m256i const red = _mm256_slli_epi16(_mm256_packus_epi32(low.red, high.red), 11);
    __m256i const green = _mm256_slli_epi16(_mm256_packus_epi32(low.green, high.green), 5);
    return _mm256_or_si256(_mm256_or_si256(red, green), _mm256_packus_epi32(low.blue, high.blue));
}

// Asks for the texel row just past those that `count` pixels of a block
// from (su, sv) by (du, dv) read, below them with `rows_down` and above
// otherwise, over their columns (at most 96 texels), clamped to the face. The
// next row of pixels reads most of its texel rows after this block's; the
// one new to it would otherwise come from memory at its first read
// (768-texel faces do not stay in the second-level cache). On Zen 2 this
// took the 2004 edition's view from about 1.5 to 1.3 times game 3's time.
QUELVARA_WARP_AVX2_INLINE void ask_ahead(std::uint16_t const* texels, std::size_t face, std::uint16_t su, std::uint16_t sv, std::uint16_t du,
    std::uint16_t dv, std::uint32_t count, bool rows_down)
{
    auto const last = static_cast<std::int32_t>(face) - 1;
    auto const k = static_cast<std::int32_t>(count) - 1;
    std::int32_t const u0 = su >> 6, u1 = static_cast<std::uint16_t>(su + k * du) >> 6;
    std::int32_t const v0 = sv >> 6, v1 = static_cast<std::uint16_t>(sv + k * dv) >> 6;
    std::int32_t const row = std::clamp(rows_down ? std::max(v0, v1) + 2 : std::min(v0, v1) - 1, 0, last);
    std::int32_t const high = std::min(std::max(u0, u1) + 1, last);
    std::int32_t const low = std::max(std::min(u0, u1), high - 96);
    // Addresses as integers: nothing outside the face is formed as a pointer.
    std::uintptr_t const line = reinterpret_cast<std::uintptr_t>(texels) + static_cast<std::uintptr_t>(row) * face * sizeof(std::uint16_t);
    std::uintptr_t const end = line + static_cast<std::uintptr_t>(high) * sizeof(std::uint16_t);
    for (std::uintptr_t at = line + static_cast<std::uintptr_t>(std::max(low, 0)) * sizeof(std::uint16_t); at < end; at += 64)
        _mm_prefetch(reinterpret_cast<char const*>(at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<char const*>(end), _MM_HINT_T0);
}

// The first `count` (1 to 32) RGB565 pixels of a block from its start
// (su, sv) and steps (du, dv) in 16-bit texture coordinates, pixel i at
// su + i × du and sv + i × dv (wrapping) blended as `fetch` does, when each
// of these pixels' four texels lie inside the face (a face under 32768
// texels wide); false, nothing written, otherwise. The coordinates are
// worked out sixteen at a time in 16-bit lanes; unpacking them to 32 bits
// and packing the pixels back work within each 128-bit half, so the pixels
// come out in order. `rows_down`: the next row of pixels reads the texel
// rows further down the face (else further up), as `ask_ahead` takes it.
QUELVARA_WARP_AVX2_INLINE bool bilinear_rgb565_avx2(std::uint16_t const* texels, std::size_t face, std::uint16_t su, std::uint16_t sv,
    std::uint16_t du, std::uint16_t dv, std::uint32_t count, bool rows_down, std::uint16_t* out)
{
    std::uint16_t const* row = texels;
    std::uint16_t const* below = texels + face;
    // index + face + 1 < face × face, as a signed comparison (all below 2^31).
    __m256i const limit = _mm256_set1_epi32(static_cast<int>(face * face - face - 1));
    __m256i const to_index = _mm256_set1_epi32(static_cast<int>(1u | static_cast<std::uint32_t>(face) << 16));
    __m256i const fraction = _mm256_set1_epi16(63);
    __m256i const lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i index[4], fu[2], fv[2];
    __m256i inside = _mm256_set1_epi32(-1);
    for (std::size_t half = 0; half < 2; ++half) {
        __m256i const k = _mm256_add_epi16(lanes, _mm256_set1_epi16(static_cast<short>(16 * half)));
        __m256i const u = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(su)), _mm256_mullo_epi16(k, _mm256_set1_epi16(static_cast<short>(du))));
        __m256i const v = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(sv)), _mm256_mullo_epi16(k, _mm256_set1_epi16(static_cast<short>(dv))));
        __m256i const u6 = _mm256_srli_epi16(u, 6), v6 = _mm256_srli_epi16(v, 6);
        fu[half] = _mm256_and_si256(u, fraction);
        fv[half] = _mm256_and_si256(v, fraction);
        // (u >> 6) + (v >> 6) × face from 16-bit pairs.
        index[2 * half] = _mm256_madd_epi16(_mm256_unpacklo_epi16(u6, v6), to_index);
        index[2 * half + 1] = _mm256_madd_epi16(_mm256_unpackhi_epi16(u6, v6), to_index);
        if (count < 32) {
            // The pixels past the first `count` read the face's first texels
            // (inside it whenever any pixel's are) and are not kept.
            __m256i const kept = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(count)), k);
            index[2 * half] = _mm256_and_si256(index[2 * half], _mm256_unpacklo_epi16(kept, kept));
            index[2 * half + 1] = _mm256_and_si256(index[2 * half + 1], _mm256_unpackhi_epi16(kept, kept));
        }
        inside = _mm256_and_si256(inside, _mm256_and_si256(_mm256_cmpgt_epi32(limit, index[2 * half]), _mm256_cmpgt_epi32(limit, index[2 * half + 1])));
    }
    if (_mm256_movemask_epi8(inside) != -1)
        return false;
    ask_ahead(texels, face, su, sv, du, dv, count, rows_down);
    // A tail's pixels are put together aside; only the halves holding some
    // of them are blended.
    alignas(32) std::array<std::uint16_t, 32> aside;
    std::uint16_t* const to = count == 32 ? out : aside.data();
    for (std::size_t half = 0; half < (count + 15) / 16; ++half)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16 * half), blend16(row, below, index[2 * half], index[2 * half + 1], fu[half], fv[half]));
    if (count < 32)
        std::copy_n(aside.begin(), count, out);
    return true;
}

// A span's whole blocks of 32 pixels from `first` up to `end`, as far as
// `bilinear_rgb565_avx2` takes them: the number of blocks written. One call
// for the run, not one a block, so that the kernel's constants and entry
// are paid once a span.
[[gnu::target("avx2")]] std::int32_t bilinear_blocks_rgb565_avx2(std::uint16_t const* texels, std::size_t face, BlockStarts const& points,
    std::int32_t first, std::int32_t end, bool rows_down, std::uint16_t* out)
{
    std::int32_t j = first;
    for (; j < end; ++j, out += 32) {
        auto const su = static_cast<std::uint16_t>(low16(points[j][0]));
        auto const sv = static_cast<std::uint16_t>(low16(points[j][1]));
        auto const du = static_cast<std::uint16_t>(increment(points[j][0], points[j + 1][0]));
        auto const dv = static_cast<std::uint16_t>(increment(points[j][1], points[j + 1][1]));
        if (!bilinear_rgb565_avx2(texels, face, su, sv, du, dv, 32, rows_down, out))
            break;
    }
    return j - first;
}

// A span's last `count` (1 to 32) pixels: the kernel's entry from the
// span's code, which is not compiled for AVX2.
[[gnu::target("avx2")]] bool bilinear_tail_rgb565_avx2(std::uint16_t const* texels, std::size_t face, std::uint16_t su, std::uint16_t sv,
    std::uint16_t du, std::uint16_t dv, std::uint32_t count, bool rows_down, std::uint16_t* out)
{
    return bilinear_rgb565_avx2(texels, face, su, sv, du, dv, count, rows_down, out);
}

// A nearest-sampled block of 32 32-bit pixels whose texels all lie inside
// the face (their indices below 2^31): the texel of pixel i at column
// bu[i] >> 6 and row bv[i] >> 6, read eight at a time by gathers.
[[gnu::target("avx2")]] void nearest_block_xrgb_avx2(std::uint32_t const* texels, std::size_t face, std::uint16_t const* bu,
    std::uint16_t const* bv, std::uint32_t* out)
{
    auto const* base = reinterpret_cast<int const*>(texels);
    __m256i const width = _mm256_set1_epi32(static_cast<int>(face));
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 32; k += 8) {
        __m256i const u = _mm256_srli_epi32(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(bu + k))), 6);
        __m256i const v = _mm256_srli_epi32(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(bv + k))), 6);
        __m256i const index = _mm256_add_epi32(_mm256_mullo_epi32(v, width), u);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_i32gather_epi32(base, index, 4));
    }
}

// Whether the processor runs the AVX-512 (foundation and byte-word) kernel.
bool has_avx512bw()
{
    static bool const available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return available;
}

// The whole texels a 16-bit coordinate s + i × d reaches over the pixels
// i < count of a block, lowest and highest; false when it wraps round 2^16
// on the way (the step read as signed, the coordinates then run straight).
struct Reach {
    std::uint32_t low = 0, high = 0;
};

inline bool reach(std::uint16_t s, std::uint16_t d, std::uint32_t count, Reach& r)
{
    std::int32_t const last = static_cast<std::int32_t>(s) + static_cast<std::int32_t>(count - 1) * static_cast<std::int16_t>(d);
    auto const first = static_cast<std::uint32_t>(s) >> 6, end = static_cast<std::uint32_t>(last) >> 6;
    r = { std::min(first, end), std::max(first, end) };
    return static_cast<std::uint32_t>(last) <= 0xFFFF;
}

// A face as the AVX-512 kernel reads it, worked out once a span: its texels,
// side and size, and the first and last lines it may ask for ahead.
struct Face565 {
    std::uint16_t const* texels;
    std::size_t face, size;
    std::uintptr_t begin, last, row_bytes;

    Face565(std::uint16_t const* t, std::size_t side)
        : texels(t)
        , face(side)
        , size(side * side)
        , begin(reinterpret_cast<std::uintptr_t>(t))
        , last(begin + (size - std::min<std::size_t>(size, 64)) * sizeof(std::uint16_t))
        , row_bytes(side * sizeof(std::uint16_t))
    {
    }
};

// GCC 12's 512-bit intrinsics fill unused results from an undefined
// register, which its flow analysis reports as uninitialised after inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define QUELVARA_WARP_AVX512_INLINE [[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline

// A row's texels at each of 32 pixels' column and at the next one, picked
// out of its first 64.
struct Picked {
    __m512i left, right;
};

QUELVARA_WARP_AVX512_INLINE Picked pick_wide(std::uint16_t const* row, __m512i column, __m512i next)
{
    __m512i const low = _mm512_loadu_si512(row), high = _mm512_loadu_si512(row + 32);
    return { _mm512_permutex2var_epi16(low, column, high), _mm512_permutex2var_epi16(low, next, high) };
}

// The four texels of each of 32 pixels: upper left, upper right, lower
// left, lower right.
struct Four {
    __m512i p00, p10, p01, p11;
};

// The texels of the pixels from `rows` rows from `row` and the one below
// them, each row's first 32 (the columns below 32); `on_row` is each
// pixel's row among them. Each permute picks from two rows at once, bit 5
// of its index choosing the lower one, so the rows go by in pairs; reads
// past the last row take the last row again, whose texels no pixel picks.
QUELVARA_WARP_AVX512_INLINE Four four_texels_narrow(std::uint16_t const* row, std::size_t face, std::uint32_t rows, __m512i column,
    __m512i on_row)
{
    // A permute of two rows looks at the low six bits of each index only.
    __m512i const index = _mm512_add_epi16(column, _mm512_slli_epi16(on_row, 5));
    __m512i const next = _mm512_add_epi16(index, _mm512_set1_epi16(1));
    __m512i const pair = _mm512_srli_epi16(on_row, 1);
    auto const at = [row, face, rows](std::uint32_t r) { return row + std::min(r, rows) * face; };
    __m512i upper = _mm512_loadu_si512(row), lower = _mm512_loadu_si512(row + face), below = _mm512_loadu_si512(at(2));
    Four f { _mm512_permutex2var_epi16(upper, index, lower), _mm512_permutex2var_epi16(upper, next, lower),
        _mm512_permutex2var_epi16(lower, index, below), _mm512_permutex2var_epi16(lower, next, below) };
    std::uint32_t const pairs = (rows + 1) / 2;
#pragma GCC unroll 4
    for (std::uint32_t k = 1; k < pairs; ++k) {
        upper = below;
        lower = _mm512_loadu_si512(at(2 * k + 1));
        below = _mm512_loadu_si512(at(2 * k + 2));
        __mmask32 const here = _mm512_cmpeq_epi16_mask(pair, _mm512_set1_epi16(static_cast<short>(k)));
        f.p00 = _mm512_mask_mov_epi16(f.p00, here, _mm512_permutex2var_epi16(upper, index, lower));
        f.p10 = _mm512_mask_mov_epi16(f.p10, here, _mm512_permutex2var_epi16(upper, next, lower));
        f.p01 = _mm512_mask_mov_epi16(f.p01, here, _mm512_permutex2var_epi16(lower, index, below));
        f.p11 = _mm512_mask_mov_epi16(f.p11, here, _mm512_permutex2var_epi16(lower, next, below));
    }
    return f;
}

// `four_texels_narrow` for the first 64 texels of each row, one row at a
// time.
QUELVARA_WARP_AVX512_INLINE Four four_texels_wide(std::uint16_t const* row, std::size_t face, std::uint32_t rows, __m512i column,
    __m512i on_row)
{
    __m512i const next = _mm512_add_epi16(column, _mm512_set1_epi16(1));
    auto [p00, p10] = pick_wide(row, column, next);
    Picked below = pick_wide(row + face, column, next);
    auto [p01, p11] = below;
    for (std::uint32_t r = 1; r < rows; ++r) {
        __mmask32 const here = _mm512_cmpeq_epi16_mask(on_row, _mm512_set1_epi16(static_cast<short>(r)));
        p00 = _mm512_mask_mov_epi16(p00, here, below.left);
        p10 = _mm512_mask_mov_epi16(p10, here, below.right);
        below = pick_wide(row + (r + 1) * face, column, next);
        p01 = _mm512_mask_mov_epi16(p01, here, below.left);
        p11 = _mm512_mask_mov_epi16(p11, here, below.right);
    }
    return { p00, p10, p01, p11 };
}

// `channel_sum` sixteen lanes wide.
QUELVARA_WARP_AVX512_INLINE __m512i channel_sum(__m512i top, __m512i bottom, __m512i w_top, __m512i w_bottom)
{
    return _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(top, w_top), _mm512_madd_epi16(bottom, w_bottom)), 12);
}

// Sixteen pixels blended as `blend8` does from pairs of texels and of
// weights in 32-bit lanes, the left one in the low half.
QUELVARA_WARP_AVX512_INLINE __m512i blend16(__m512i top, __m512i bottom, __m512i w_top, __m512i w_bottom)
{
    __m512i const five = _mm512_set1_epi32(0x001F001F);
    __m512i const six = _mm512_set1_epi32(0x003F003F);
    __m512i const red = channel_sum(_mm512_and_si512(_mm512_srli_epi32(top, 11), five), _mm512_and_si512(_mm512_srli_epi32(bottom, 11), five),
        w_top, w_bottom);
    __m512i const green = channel_sum(_mm512_and_si512(_mm512_srli_epi32(top, 5), six), _mm512_and_si512(_mm512_srli_epi32(bottom, 5), six),
        w_top, w_bottom);
    __m512i const blue = channel_sum(_mm512_and_si512(top, five), _mm512_and_si512(bottom, five), w_top, w_bottom);
    return _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(red, 11), _mm512_slli_epi32(green, 5)), blue);
}

// The most rows of texels a block's pixels start on for the AVX-512 kernel: the
// steepest blocks of a view turned at 800x600 on 768-texel faces start on
// 22; past that the AVX2 kernel takes the block.
constexpr std::uint32_t kMostRows = 22;

// The first `count` (1 to 32) pixels of a block as `bilinear_rgb565_avx2`
// blends them, when their texels start within 63 columns and `kMostRows`
// rows of the face (the row below the last inside it): those rows read
// whole, each pixel's four texels picked out of them by permutes instead of
// reads one at a time. False, nothing written, otherwise. `rows_down`: the
// next row of pixels reads the texel rows further down the face (else
// further up).
QUELVARA_WARP_AVX512_INLINE bool bilinear_rgb565_avx512(Face565 const& f, std::uint16_t su, std::uint16_t sv, std::uint16_t du, std::uint16_t dv,
    std::uint32_t count, bool rows_down, std::uint16_t* out)
{
    Reach across, down;
    bool const straight = reach(su, du, count, across) & reach(sv, dv, count, down);
    if (!straight || across.high - across.low > 62 || down.high - down.low >= kMostRows)
        return false;
    bool const narrow = across.high - across.low <= 30;
    std::uint32_t const rows = down.high - down.low + 1;
    std::size_t const first = static_cast<std::size_t>(down.low) * f.face + across.low;
    // 32 or 64 texels read from `first` and from as far into each row below
    // it as the last pixels' texels below reach.
    if (first + rows * f.face + (narrow ? 32 : 64) > f.size)
        return false;
    // The rows a block reads come mostly from the previous row of pixels;
    // the one row new to the next row of pixels, on the same columns, is
    // asked for now, a row of pixels ahead of its reads (clamped to the
    // face; 768-texel faces do not stay in the second-level cache).
    std::uint16_t const* const texels = f.texels;
    std::size_t const face = f.face;
    std::uintptr_t const from = reinterpret_cast<std::uintptr_t>(texels + first);
    std::uintptr_t const next_row = rows_down ? from + (rows + 1) * f.row_bytes : from - f.row_bytes;
    std::uintptr_t const ahead = std::clamp(next_row, f.begin, f.last);
    // The lines that row's reads touch: 32 texels from the first column (64
    // on wide blocks), whichever of them the pixels use.
    _mm_prefetch(reinterpret_cast<char const*>(ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<char const*>(ahead + 62), _MM_HINT_T0);
    if (!narrow) {
        _mm_prefetch(reinterpret_cast<char const*>(ahead + 64), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<char const*>(ahead + 126), _MM_HINT_T0);
    }

    alignas(64) static constexpr std::array<std::uint16_t, 32> kLanes { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
        21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 };
    __m512i const lanes = _mm512_load_si512(kLanes.data());
    __m512i const u = _mm512_add_epi16(_mm512_set1_epi16(static_cast<short>(su)), _mm512_mullo_epi16(lanes, _mm512_set1_epi16(static_cast<short>(du))));
    __m512i const v = _mm512_add_epi16(_mm512_set1_epi16(static_cast<short>(sv)), _mm512_mullo_epi16(lanes, _mm512_set1_epi16(static_cast<short>(dv))));
    // Each pixel's column among those read and its row among the rows read.
    __m512i const column = _mm512_sub_epi16(_mm512_srli_epi16(u, 6), _mm512_set1_epi16(static_cast<short>(across.low)));
    __m512i const on_row = _mm512_sub_epi16(_mm512_srli_epi16(v, 6), _mm512_set1_epi16(static_cast<short>(down.low)));
    auto const [p00, p10, p01, p11] = narrow ? four_texels_narrow(texels + first, face, rows, column, on_row)
                                             : four_texels_wide(texels + first, face, rows, column, on_row);

    // The weights of the four texels, below 2^13, then pairs of them and of
    // the texels in 32-bit lanes (left in the low half, right in the high)
    // blended as `blend8` does; unpacking and packing back work within each
    // 128-bit quarter, so the pixels come out in order.
    __m512i const fraction = _mm512_set1_epi16(63), whole = _mm512_set1_epi16(64);
    __m512i const fx = _mm512_and_si512(u, fraction), fy = _mm512_and_si512(v, fraction);
    __m512i const gx = _mm512_sub_epi16(whole, fx), gy = _mm512_sub_epi16(whole, fy);
    __m512i const w00 = _mm512_mullo_epi16(gx, gy), w10 = _mm512_mullo_epi16(fx, gy);
    __m512i const w01 = _mm512_mullo_epi16(gx, fy), w11 = _mm512_mullo_epi16(fx, fy);
    __m512i const low = blend16(_mm512_unpacklo_epi16(p00, p10), _mm512_unpacklo_epi16(p01, p11), _mm512_unpacklo_epi16(w00, w10),
        _mm512_unpacklo_epi16(w01, w11));
    __m512i const high = blend16(_mm512_unpackhi_epi16(p00, p10), _mm512_unpackhi_epi16(p01, p11), _mm512_unpackhi_epi16(w00, w10),
        _mm512_unpackhi_epi16(w01, w11));
    __m512i const pixels = _mm512_packus_epi32(low, high);
    if (count == 32)
        _mm512_storeu_si512(out, pixels);
    else
        _mm512_mask_storeu_epi16(out, static_cast<__mmask32>((std::uint64_t { 1 } << count) - 1), pixels);
    return true;
}

// A span's blocks from `first` on, 32 pixels each, as far as the kernel
// takes them: the number of blocks written.
[[gnu::target("avx512f,avx512bw")]] std::int32_t bilinear_blocks_rgb565_avx512(Face565 const& f, BlockStarts const& points, std::int32_t first,
    std::int32_t blocks, bool rows_down, std::uint16_t* out)
{
    std::int32_t j = first;
    for (; j < blocks; ++j, out += 32) {
        auto const su = static_cast<std::uint16_t>(low16(points[j][0]));
        auto const sv = static_cast<std::uint16_t>(low16(points[j][1]));
        auto const du = static_cast<std::uint16_t>(increment(points[j][0], points[j + 1][0]));
        auto const dv = static_cast<std::uint16_t>(increment(points[j][1], points[j + 1][1]));
        if (!bilinear_rgb565_avx512(f, su, sv, du, dv, 32, rows_down, out))
            break;
    }
    return j - first;
}

// A span's last `count` (1 to 32) pixels: the kernel's entry from the
// span's code, which is not compiled for AVX2.
[[gnu::target("avx512f,avx512bw")]] bool bilinear_tail_rgb565_avx512(Face565 const& f, std::uint16_t su, std::uint16_t sv, std::uint16_t du,
    std::uint16_t dv, std::uint32_t count, bool rows_down, std::uint16_t* out)
{
    return bilinear_rgb565_avx512(f, su, sv, du, dv, count, rows_down, out);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// A face clipped by the near plane: each of its four corners gives at most
// two vertices.
constexpr std::size_t kMostVertices = 8;

// A face polygon held in place, so that a frame allocates nothing.
struct Polygon {
    std::array<WarpVertex, kMostVertices> vertices {};
    std::size_t size = 0;

    void push_back(WarpVertex const& v) { vertices[size++] = v; }
    std::span<WarpVertex> span() { return std::span<WarpVertex>(vertices).first(size); }
};

struct Triangle {
    std::array<WarpEdge, 3> slots {};
    std::int32_t first_end = 0;
    int left1 = 0, right1 = 0;
    bool second = false;
    int left2 = 0, right2 = 0;
};

// One face's fill: the texels, their addressing, and the output.
template<class Format>
class Filler {
public:
    using Pixel = typename Format::Pixel;

    Filler(Renderer const& r, std::span<const Pixel> texels, std::size_t face, std::span<Pixel> out, std::vector<WrittenRun>* written)
        : m_r(r)
        , m_texels(texels)
        , m_face(face)
        , m_out(out)
        , m_written(written)
        , m_avx2(r.vector_kernels && quelvara_base::has_avx2())
#ifdef QUELVARA_WARP_AVX2
        , m_avx512(r.vector_kernels && r.avx512_kernel && has_avx512bw())
#endif
    {
    }

    // `vertices` (at most kMostVertices) are prepared in place.
    void polygon(std::span<WarpVertex> vertices)
    {
        double scale = m_r.sampling == Sampling::Wrap512 ? 2147483648.0 : static_cast<double>(m_face) * 2097152.0;
        std::array<std::int32_t, kMostVertices> rows {};
        rows[0] = pii::prepare(vertices[0], scale);
        rows[1] = pii::prepare(vertices[1], scale);
        for (std::size_t i = 2; i < vertices.size(); ++i) {
            rows[i] = pii::prepare(vertices[i], scale);
            if (auto t = classify(vertices[0], vertices[i - 1], vertices[i], rows[0], rows[i - 1], rows[i]))
                fill(*t);
        }
    }

private:
    std::optional<Triangle> classify(WarpVertex const& a, WarpVertex const& b, WarpVertex const& c, std::int32_t ra, std::int32_t rb, std::int32_t rc)
    {
        if (ra < rb && rb < rc)
            return strict(a, b, c, ra, rb, rc);
        if (ra < rb && rb == rc)
            return flat_bottom(a, b, c, ra, rb);
        if (ra < rc && rc < rb)
            return strict(a, c, b, ra, rc, rb);
        if (ra == rc && rc < rb)
            return flat_top(c, a, b, ra, rb);
        if (rc < ra && ra < rb)
            return strict(c, a, b, rc, ra, rb);
        if (rb == ra && ra < rc)
            return flat_top(b, a, c, ra, rc);
        if (ra == rb && rb == rc)
            return std::nullopt;
        if (rc < rb && rb == ra)
            return flat_bottom(c, b, a, rc, rb);
        if (rb < ra && ra < rc)
            return strict(b, a, c, rb, ra, rc);
        if (rb < ra && ra == rc)
            return flat_bottom(b, a, c, rb, ra);
        if (rb < rc && rc < ra)
            return strict(b, c, a, rb, rc, ra);
        if (rc == rb && rb < ra)
            return flat_top(c, b, a, rc, ra);
        if (rc < rb && rb < ra)
            return strict(c, b, a, rc, rb, ra);
        return std::nullopt;
    }

    std::int32_t height() const { return static_cast<std::int32_t>(m_r.height); }

    std::optional<Triangle> strict(WarpVertex const& top, WarpVertex const& middle, WarpVertex const& bottom, std::int32_t t, std::int32_t m,
        std::int32_t e)
    {
        if (t >= height() || e <= 0)
            return std::nullopt;
        std::int32_t first = std::max(t, 0);
        std::int32_t end = std::min(e, height());
        std::int32_t mid = std::min(m, height());
        Triangle tri;
        tri.slots[0] = pii::edge(top, bottom, first, end, false);
        if (mid < 1) {
            tri.slots[1] = pii::edge(middle, bottom, 0, end, false);
            bool one_left = tri.slots[0].dx < tri.slots[1].dx;
            tri.left1 = one_left ? 1 : 0;
            tri.right1 = one_left ? 0 : 1;
            tri.first_end = end;
            return tri;
        }
        tri.slots[1] = pii::edge(top, middle, first, mid, false);
        bool long_left = tri.slots[0].dx < tri.slots[1].dx;
        tri.left1 = long_left ? 0 : 1;
        tri.right1 = long_left ? 1 : 0;
        tri.first_end = mid;
        if (m < height()) {
            tri.slots[2] = pii::edge(middle, bottom, mid, end, long_left);
            tri.second = true;
            tri.left2 = long_left ? 0 : 2;
            tri.right2 = long_left ? 2 : 0;
        }
        return tri;
    }

    std::optional<Triangle> flat_top(WarpVertex const& p, WarpVertex const& q, WarpVertex const& bottom, std::int32_t t, std::int32_t e)
    {
        if (t >= height() || e <= 0)
            return std::nullopt;
        std::int32_t first = std::max(t, 0);
        std::int32_t end = std::min(e, height());
        Triangle tri;
        tri.slots[0] = pii::edge(p, bottom, first, end, false);
        tri.slots[1] = pii::edge(q, bottom, first, end, false);
        bool q_left = m_r.sampling == Sampling::Wrap512 ? p.x >= q.x : !(tri.slots[1].x > tri.slots[0].x);
        tri.left1 = q_left ? 1 : 0;
        tri.right1 = q_left ? 0 : 1;
        tri.first_end = end;
        return tri;
    }

    std::optional<Triangle> flat_bottom(WarpVertex const& top, WarpVertex const& p, WarpVertex const& q, std::int32_t t, std::int32_t e)
    {
        if (t >= height() || e <= 0)
            return std::nullopt;
        std::int32_t first = std::max(t, 0);
        std::int32_t end = std::min(e, height());
        bool q_left = !(p.x < q.x);
        Triangle tri;
        tri.slots[0] = pii::edge(top, q_left ? q : p, first, end, false);
        tri.slots[1] = pii::edge(top, q_left ? p : q, first, end, false);
        tri.left1 = 0;
        tri.right1 = 1;
        tri.first_end = end;
        return tri;
    }

    struct Gradients {
        double dw, duw, dvw, dw32, duw32, dvw32;
    };

    void fill(Triangle& tri)
    {
        WarpEdge const& l = tri.slots[tri.left1];
        WarpEdge const& r = tri.slots[tri.right1];
        double inv = tz::div(1.0, tz::sub(r.dx, l.dx));
        double gw = tz::mul(inv, tz::sub(r.dw, l.dw));
        double gu = tz::mul(inv, tz::sub(r.duw, l.duw));
        double gv = tz::mul(inv, tz::sub(r.dvw, l.dvw));
        Gradients g { tz::narrow(gw), tz::narrow(gu), tz::narrow(gv), tz::narrow(tz::mul(32.0, gw)), tz::narrow(tz::mul(32.0, gu)), tz::narrow(tz::mul(32.0, gv)) };

        std::int32_t row = tri.slots[tri.left1].first;
        for (; row < tri.first_end; ++row) {
            span(row, tri.slots[tri.left1], tri.slots[tri.right1], g);
            pii::step_right(tri.slots[tri.right1]);
            if (row + 1 < tri.first_end)
                pii::step_left(tri.slots[tri.left1]);
        }
        if (!tri.second)
            return;
        if (tri.left2 == tri.left1)
            pii::step_left(tri.slots[tri.left1]);
        std::int32_t end = tri.slots[tri.right2].end;
        for (; row < end; ++row) {
            span(row, tri.slots[tri.left2], tri.slots[tri.right2], g);
            pii::step_right(tri.slots[tri.right2]);
            if (row + 1 < end)
                pii::step_left(tri.slots[tri.left2]);
        }
    }

    Pixel fetch(std::uint32_t su, std::uint32_t sv) const
    {
        auto size = m_face * m_face;
        auto at = [&](std::size_t i) -> Pixel { return i < size ? m_texels[i] : Pixel(0); };
        switch (m_r.sampling) {
        case Sampling::Wrap512:
            return m_texels[(sv >> 7) * 512 + (su >> 7)];
        case Sampling::Nearest:
            return at(((sv >> 6) & 1023) * m_face + ((su >> 6) & 1023));
        case Sampling::Bilinear: {
            std::size_t i = ((sv >> 6) & 1023) * m_face + ((su >> 6) & 1023);
            std::size_t down = Format::kClampLastRow && i >= (m_face - 1) * m_face ? 0 : m_face;
            return Format::blend(at(i), at(i + 1), at(i + down), at(i + down + 1), su & 63, sv & 63);
        }
        }
        return 0;
    }

    void span(std::int32_t y, WarpEdge const& left, WarpEdge const& right, Gradients const& g)
    {
        std::int32_t x0 = std::isnan(left.x) ? INT32_MIN : pii::trunc32(std::max(left.x, 0.0));
        std::int32_t x1 = std::min(pii::trunc32(right.x), static_cast<std::int32_t>(m_r.width));
        if (!(0 <= x0 && x0 < x1) || y < 0 || y >= height())
            return;
        if (!m_r.only_rows.empty() && (static_cast<std::size_t>(y) >= m_r.only_rows.size() || m_r.only_rows[static_cast<std::size_t>(y)] == 0))
            return;
        if (m_written)
            m_written->push_back({ y, x0, x1 });
        std::int32_t count = x1 - x0;
        BlockStarts points; // entries 0 .. blocks are written below
        std::int32_t blocks = 0;
        std::int32_t tail = count;
        if (count > 32) {
            blocks = count >> 5;
            tail = count & 31;
            if (tail == 0) {
                --blocks;
                tail = 32;
            }
        }
        double p = tz::sub(static_cast<double>(x0) + 1.0, left.x);
        double W = tz::add(left.w, tz::mul(p, g.dw));
        double VW = tz::add(left.vw, tz::mul(p, g.dvw));
        double UW = tz::add(left.uw, tz::mul(p, g.duw));
        // Every block start is truncated into the table; the last one's
        // texture position also starts the tail, so it is kept exactly.
        for (std::int32_t j = 0; j < blocks; ++j) {
            points[j] = pii::truncated_block_point(W, UW, VW);
            W = tz::add(W, g.dw32);
            VW = tz::add(VW, g.dvw32);
            UW = tz::add(UW, g.duw32);
        }
        double const Z = tz::div(1.0, W);
        double const u = tz::mul(Z, UW), v = tz::mul(Z, VW);
        points[blocks] = { pii::trunc32(u), pii::trunc32(v) };
        // The last block's start, as single precision, begins the tail.
        double const uf = tz::narrow(u);
        double const vf = tz::narrow(v);
        double k1 = static_cast<double>(tail - 1);
        double w_end = tz::add(W, tz::mul(g.dw, k1));
        double uw_end = tz::add(UW, tz::mul(g.duw, k1));
        double vw_end = tz::add(VW, tz::mul(g.dvw, k1));
        double z_end = tz::div(1.0, w_end);
        double u_end = tz::mul(z_end, uw_end);
        double v_end = tz::mul(z_end, vw_end);
        double q = tail < 2 ? 0.0 : static_cast<double>(1.0f / static_cast<float>(tail - 1));
        // As with the block starts, the nearest product truncates alike unless it is whole.
        auto tail_step = [q](double d) {
            double const nearest = q * d;
            std::int32_t const t = trunc32_or_zero(nearest != std::trunc(nearest) ? nearest : tz::mul(q, d));
            return static_cast<std::uint32_t>(t >> 15) & 0xFFFF;
        };
        auto su_step = tail_step(tz::sub(u_end, uf));
        auto sv_step = tail_step(tz::sub(v_end, vf));

        Pixel* out = m_out.data() + static_cast<std::size_t>(y) * m_r.width + static_cast<std::size_t>(x0);
        // The texel addressing is chosen once a span, not once a pixel.
        switch (m_r.sampling) {
        case Sampling::Wrap512: {
            Pixel const* texels = m_texels.data();
            run_indexed(out, points, blocks, tail, su_step, sv_step, texels);
            break;
        }
        case Sampling::Nearest:
            run_nearest(out, points, blocks, tail, su_step, sv_step, m_texels.data(), m_face, m_avx2);
            break;
        case Sampling::Bilinear: {
            // Whether v grows from this row of pixels to the next at the
            // last block's start: the sign of the change of vw / w down a
            // column (the left edge's steps less its move across). Only
            // which texels the kernel asks for ahead follows it.
            double const down_w = left.dw - left.dx * g.dw, down_vw = left.dvw - left.dx * g.dvw;
            run_bilinear(out, points, blocks, tail, su_step, sv_step, down_vw * W >= VW * down_w);
            break;
        }
        }
    }

    // `run_nearest` for bilinear sampling: a block whose pixels' four texels all lie
    // inside the face (every block but those reaching its last row) is
    // blended straight from the texels, without the bounds checks of `fetch`.
    // Kept out of `span`, where the other samplings' paths run: inlined
    // there, its code changed how theirs were compiled (game 3's view drawn
    // 8 % slower by a change to this path alone).
    [[gnu::noinline]] void run_bilinear(Pixel* out, BlockStarts const& points, std::int32_t blocks, std::int32_t tail,
        std::uint32_t su_step, std::uint32_t sv_step, [[maybe_unused]] bool rows_down) const
    {
        Pixel const* texels = m_texels.data();
        std::size_t const face = m_face, size = m_face * m_face;
#ifdef QUELVARA_WARP_AVX2
        auto const kernel_face = [&] {
            if constexpr (std::is_same_v<Format, Rgb565>)
                return Face565(texels, face);
            else
                return 0;
        }();
#endif
        for (std::int32_t j = 0; j < blocks; ++j) {
#ifdef QUELVARA_WARP_AVX2
            // The AVX-512 kernel takes the blocks in a run, up to one it refuses.
            if constexpr (std::is_same_v<Format, Rgb565>) {
                if (m_avx512) {
                    std::int32_t const done = bilinear_blocks_rgb565_avx512(kernel_face, points, j, blocks, rows_down, out);
                    j += done;
                    out += 32 * static_cast<std::size_t>(done);
                    if (j == blocks)
                        break;
                }
            }
#endif
#ifdef QUELVARA_WARP_AVX2
            // The AVX2 kernel takes the blocks in a run too (where AVX-512
            // runs, only the block its kernel refused).
            if constexpr (std::is_same_v<Format, Rgb565>) {
                if (m_avx2 && face < 32768) {
                    std::int32_t const end = m_avx512 ? j + 1 : blocks;
                    std::int32_t const done = bilinear_blocks_rgb565_avx2(texels, face, points, j, end, rows_down, out);
                    out += 32 * static_cast<std::size_t>(done);
                    if (j + done == end) {
                        // The loop's step goes on from `end`.
                        j = end - 1;
                        continue;
                    }
                    // Block j + done refused: drawn below.
                    j += done;
                }
            }
#endif
            auto const su = static_cast<std::uint16_t>(low16(points[j][0]));
            auto const sv = static_cast<std::uint16_t>(low16(points[j][1]));
            auto const du = static_cast<std::uint16_t>(increment(points[j][0], points[j + 1][0]));
            auto const dv = static_cast<std::uint16_t>(increment(points[j][1], points[j + 1][1]));
            std::array<std::uint16_t, 32> bu, bv;
            std::array<std::uint32_t, 32> at;
            std::uint32_t last = 0;
            for (std::uint32_t i = 0; i < 32; ++i) {
                bu[i] = static_cast<std::uint16_t>(su + static_cast<std::uint16_t>(i * du));
                bv[i] = static_cast<std::uint16_t>(sv + static_cast<std::uint16_t>(i * dv));
                at[i] = static_cast<std::uint32_t>(bv[i] >> 6) * static_cast<std::uint32_t>(face) + static_cast<std::uint32_t>(bu[i] >> 6);
                last = std::max(last, at[i]);
            }
            // Below the last row, `fetch` reads the texel under and its right
            // neighbour from inside the face and never clamps.
            if (last + face + 1 < size) {
                for (std::size_t i = 0; i < 32; ++i) {
                    Pixel const* p = texels + at[i];
                    out[i] = Format::blend(p[0], p[1], p[face], p[face + 1], bu[i] & 63, bv[i] & 63);
                }
            } else {
                for (std::size_t i = 0; i < 32; ++i)
                    out[i] = fetch(bu[i], bv[i]);
            }
            out += 32;
        }
        std::uint32_t su = low16(points[blocks][0]);
        std::uint32_t sv = low16(points[blocks][1]);
#ifdef QUELVARA_WARP_AVX2
        // The tail's pixels follow from its start and steps as a block's do.
        if constexpr (std::is_same_v<Format, Rgb565>) {
            if (m_avx512 && tail > 0
                && bilinear_tail_rgb565_avx512(kernel_face, static_cast<std::uint16_t>(su), static_cast<std::uint16_t>(sv),
                    static_cast<std::uint16_t>(su_step), static_cast<std::uint16_t>(sv_step), static_cast<std::uint32_t>(tail), rows_down, out))
                return;
            // Without AVX-512, or for a tail its kernel refused: the AVX2
            // kernel draws the tail's pixels, checking only theirs against
            // the face (a span often ends at the face's far edge, past which
            // the rest of a block would reach).
            if (m_avx2 && face < 32768 && tail > 0
                && bilinear_tail_rgb565_avx2(texels, face, static_cast<std::uint16_t>(su), static_cast<std::uint16_t>(sv),
                    static_cast<std::uint16_t>(su_step), static_cast<std::uint16_t>(sv_step), static_cast<std::uint32_t>(tail), rows_down, out))
                return;
        }
#endif
        for (std::int32_t i = 0; i < tail; ++i) {
            *out++ = fetch(su, sv);
            su = (su + su_step) & 0xFFFF;
            sv = (sv + sv_step) & 0xFFFF;
        }
    }

    // The pixels of a span at nearest sampling: blocks of 32 from their
    // truncated starts, then the tail. A block whose 32 coordinates neither wrap
    // nor reach past the face's last texel (every block of a view but those
    // at its faces' far edges) reads its texels without a check each, 32-bit
    // ones by gathers where the processor has AVX2.
    static void run_nearest(Pixel* out, BlockStarts const& points, std::int32_t blocks, std::int32_t tail,
        std::uint32_t su_step, std::uint32_t sv_step, Pixel const* texels, std::size_t face, [[maybe_unused]] bool avx2)
    {
        std::size_t const size = face * face;
        auto fetch = [texels, face, size](std::uint32_t su, std::uint32_t sv) {
            std::size_t i = ((sv >> 6) & 1023) * face + ((su >> 6) & 1023);
            return i < size ? texels[i] : Pixel(0);
        };
        // The block's last coordinate without wrapping (the step is a 16-bit
        // signed one), or none when some coordinate of the block wraps.
        auto last_of = [](std::uint32_t start, std::uint32_t step) -> std::optional<std::uint32_t> {
            std::int32_t const last = static_cast<std::int32_t>(start) + 31 * static_cast<std::int16_t>(step);
            if (last < 0 || last > 0xFFFF)
                return std::nullopt;
            return static_cast<std::uint32_t>(last);
        };
        for (std::int32_t j = 0; j < blocks; ++j) {
            std::uint32_t su = low16(points[j][0]);
            std::uint32_t sv = low16(points[j][1]);
            std::uint32_t du = increment(points[j][0], points[j + 1][0]);
            std::uint32_t dv = increment(points[j][1], points[j + 1][1]);
            std::array<std::uint16_t, 32> bu, bv;
            for (std::uint32_t i = 0; i < 32; ++i) {
                bu[i] = static_cast<std::uint16_t>(su + i * du);
                bv[i] = static_cast<std::uint16_t>(sv + i * dv);
            }
            auto const eu = last_of(su, du);
            auto const ev = last_of(sv, dv);
            // Without wrapping a coordinate lies between the block's first
            // and last, and so does its texel's row and column.
            if (eu && ev && (std::max(sv, *ev) >> 6) * face + (std::max(su, *eu) >> 6) < size) {
#ifdef QUELVARA_WARP_AVX2
                if constexpr (std::is_same_v<Pixel, std::uint32_t>) {
                    if (avx2 && size <= 0x80000000u) {
                        nearest_block_xrgb_avx2(texels, face, bu.data(), bv.data(), out);
                        out += 32;
                        continue;
                    }
                }
#endif
#pragma GCC unroll 32
                for (std::size_t i = 0; i < 32; ++i)
                    out[i] = texels[static_cast<std::size_t>(bv[i] >> 6) * face + (bu[i] >> 6)];
                out += 32;
            } else {
                for (std::size_t i = 0; i < 32; ++i)
                    *out++ = fetch(bu[i], bv[i]);
            }
        }
        std::uint32_t su = low16(points[blocks][0]);
        std::uint32_t sv = low16(points[blocks][1]);
        for (std::int32_t i = 0; i < tail; ++i) {
            *out++ = fetch(su, sv);
            su = (su + su_step) & 0xFFFF;
            sv = (sv + sv_step) & 0xFFFF;
        }
    }

    // `run_nearest` for wrapping 512-texel faces: a block's 32 texel indices are
    // computed side by side from the 16-bit coordinates, then read.
    static void run_indexed(Pixel* out, BlockStarts const& points, std::int32_t blocks, std::int32_t tail,
        std::uint32_t su_step, std::uint32_t sv_step, Pixel const* texels)
    {
        for (std::int32_t j = 0; j < blocks; ++j) {
            auto const su = static_cast<std::uint16_t>(low16(points[j][0]));
            auto const sv = static_cast<std::uint16_t>(low16(points[j][1]));
            auto const du = static_cast<std::uint16_t>(increment(points[j][0], points[j + 1][0]));
            auto const dv = static_cast<std::uint16_t>(increment(points[j][1], points[j + 1][1]));
            std::array<std::uint32_t, 32> at;
            for (std::uint32_t i = 0; i < 32; ++i) {
                auto const u = static_cast<std::uint16_t>(su + static_cast<std::uint16_t>(i * du));
                auto const v = static_cast<std::uint16_t>(sv + static_cast<std::uint16_t>(i * dv));
                at[i] = static_cast<std::uint32_t>(v >> 7) << 9 | static_cast<std::uint32_t>(u >> 7);
            }
            for (std::size_t i = 0; i < 32; ++i)
                out[i] = texels[at[i]];
            out += 32;
        }
        std::uint32_t su = low16(points[blocks][0]);
        std::uint32_t sv = low16(points[blocks][1]);
        for (std::int32_t i = 0; i < tail; ++i) {
            *out++ = texels[(sv >> 7) * 512 + (su >> 7)];
            su = (su + su_step) & 0xFFFF;
            sv = (sv + sv_step) & 0xFFFF;
        }
    }

    Renderer const& m_r;
    std::span<const Pixel> m_texels;
    std::size_t m_face;
    std::span<Pixel> m_out;
    std::vector<WrittenRun>* m_written; // none: the runs are not listed
    bool m_avx2;
    bool m_avx512 = false;
};

} // namespace

std::string message(RenderError error)
{
    switch (error) {
    case RenderError::OutputTooSmall: return "assertion failed: out.len() >= self.width * self.height";
    case RenderError::FaceSize: return "assertion failed: faces.iter().all(|f| f.len() == face * face)";
    case RenderError::TooWide: return fmt::format("warpPII draws at most {} pixels across", kMaxWidth);
    }
    return "unknown render error";
}

std::array<double, 3> transform(std::uint8_t fpu, std::array<double, 9> const& m, std::array<double, 3> const& c)
{
    Fpu f(fpu);
    double x = c[0], y = c[1], z = c[2];
    return {
        n(f, f.add(f.add(f.mul(z, m[6]), f.mul(y, m[3])), f.mul(x, m[0]))),
        n(f, f.add(f.add(f.mul(x, m[1]), f.mul(z, m[7])), f.mul(y, m[4]))),
        n(f, f.add(f.add(f.mul(x, m[2]), f.mul(z, m[8])), f.mul(y, m[5]))),
    };
}

namespace {

// The bilinear blend computes each channel's weighted sum of the four texels
// (the weights add up to 4096) and keeps its top bits: sum >> 12. The three
// channels of a pixel are spread into fields 21 bits apart of one 64-bit
// word, where no sum (at most 4096 × 255) reaches the next field, so that
// four multiplications give the three sums at once.
constexpr int kField = 21;

inline std::uint64_t spread(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return std::uint64_t(red) << (2 * kField) | std::uint64_t(green) << kField | blue;
}

inline std::uint64_t weighted(std::uint64_t s00, std::uint64_t s10, std::uint64_t s01, std::uint64_t s11, unsigned fx, unsigned fy)
{
    std::uint64_t const w00 = (64 - fx) * (64 - fy), w10 = fx * (64 - fy), w01 = (64 - fx) * fy, w11 = fx * fy;
    return (w00 * s00 + w10 * s10 + w01 * s01 + w11 * s11) >> 12;
}

inline std::uint64_t spread565(std::uint16_t p) { return spread(p >> 11, (p >> 5) & 63, p & 31); }
inline std::uint64_t spread888(std::uint32_t p) { return spread((p >> 16) & 255, (p >> 8) & 255, p & 255); }

} // namespace

Rgb565::Pixel Rgb565::blend(Pixel p00, Pixel p10, Pixel p01, Pixel p11, unsigned fx, unsigned fy)
{
    std::uint64_t const s = weighted(spread565(p00), spread565(p10), spread565(p01), spread565(p11), fx, fy);
    return static_cast<Pixel>((s >> (2 * kField) & 31) << 11 | (s >> kField & 63) << 5 | (s & 31));
}

Xrgb::Pixel Xrgb::blend(Pixel p00, Pixel p10, Pixel p01, Pixel p11, unsigned fx, unsigned fy)
{
    std::uint64_t const s = weighted(spread888(p00), spread888(p10), spread888(p01), spread888(p11), fx, fy);
    return static_cast<Pixel>((s >> (2 * kField) & 255) << 16 | (s >> kField & 255) << 8 | (s & 255));
}

std::optional<ViewExtent> face_part_extent(std::size_t face, double u0, double v0, double u1, double v1, camera::Mat3 const& m, float fx,
    float fy, float cx, float cy, double hidden_nearer)
{
    // Nearer than this (the cube's corners lie 10 to 17 from the eye, the
    // near plane at 2) a part is not bounded: its drawing may be clipped.
    constexpr double kNearest = 4.0;
    if (face >= kCube.size())
        return std::nullopt;
    // The face's corners by the end of u and v they stand at.
    auto const& fc = kCube[face];
    std::array<std::array<double, 3>, 4> at {};
    for (std::size_t k = 0; k < 4; ++k)
        at[(fc.uv[k][0] < 0.5 ? 0 : 1) + (fc.uv[k][1] < 0.5 ? 0 : 2)] = kCorners[fc.corner[k]];
    ViewExtent extent { INFINITY, INFINITY, -INFINITY, -INFINITY };
    std::size_t nearer = 0, near = 0;
    for (auto const& [u, v] : { std::pair(u0, v0), std::pair(u1, v0), std::pair(u0, v1), std::pair(u1, v1) }) {
        double const s = (u - kL) / (kH - kL), t = (v - kL) / (kH - kL);
        std::array<double, 3> p {};
        for (std::size_t i = 0; i < 3; ++i)
            p[i] = at[0][i] * (1 - s) * (1 - t) + at[1][i] * s * (1 - t) + at[2][i] * (1 - s) * t + at[3][i] * s * t;
        double const x = p[0] * m[0] + p[1] * m[3] + p[2] * m[6];
        double const y = p[0] * m[1] + p[1] * m[4] + p[2] * m[7];
        double const z = p[0] * m[2] + p[1] * m[5] + p[2] * m[8];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return std::nullopt;
        nearer += z < hidden_nearer;
        if (!(z >= kNearest)) {
            ++near;
            continue;
        }
        double const sx = cx + fx * x / z, sy = cy + fy * y / z;
        if (!std::isfinite(sx) || !std::isfinite(sy))
            return std::nullopt;
        extent = { std::min(extent.left, sx), std::min(extent.top, sy), std::max(extent.right, sx), std::max(extent.bottom, sy) };
    }
    // A flat part lies on the near side of a plane when its corners do.
    if (nearer == 4)
        return ViewExtent { 0, 0, 0, 0, true };
    if (near != 0)
        return std::nullopt;
    return extent;
}

template<class Format>
std::expected<void, RenderError> Renderer::render(std::array<std::span<const typename Format::Pixel>, 6> const& faces, camera::Mat3 const& m,
    float fx, float fy, float cx, float cy, std::span<typename Format::Pixel> out)
{
    if (out.size() < width * height)
        return std::unexpected(RenderError::OutputTooSmall);
    std::size_t const side = sampling == Sampling::Wrap512 ? 512 : face;
    for (auto const& f : faces) {
        if (f.size() != side * side)
            return std::unexpected(RenderError::FaceSize);
    }
    if (width > kMaxWidth)
        return std::unexpected(RenderError::TooWide);
    written.clear();

    std::array<double, 9> wide;
    for (std::size_t i = 0; i < 9; ++i)
        wide[i] = m[i];
    std::array<std::array<double, 3>, 8> corners;
    std::array<bool, 8> behind;
    for (std::size_t i = 0; i < 8; ++i) {
        corners[i] = transform(fpu, wide, kCorners[i]);
        behind[i] = corners[i][2] < 2.0;
    }
    std::array<std::optional<std::array<double, 3>>, 8> projected;
    double const dfx = fx, dfy = fy, dcx = cx, dcy = cy;
    auto project = [&](Fpu const& f, std::size_t i) {
        if (!projected[i]) {
            auto const& c = corners[i];
            double w = n(f, f.div(1.0, c[2]));
            projected[i] = std::array<double, 3> { n(f, f.add(dcx, f.mul(f.mul(dfx, c[0]), w))), n(f, f.add(dcy, f.mul(f.mul(dfy, c[1]), w))), w };
        }
        return *projected[i];
    };

    // With `shared_clip_points`, where the near plane cuts a cube edge, the
    // view position of the cut is computed once, by the first face that
    // clips that edge, and the other face reuses it.
    std::array<std::optional<std::array<double, 2>>, 64> cuts;

    for (std::size_t face_index = 0; face_index < 6; ++face_index) {
        Fpu const f(fpu);
        auto const& fc = kCube[face_index];
        int count_behind = 0;
        for (auto c : fc.corner)
            count_behind += behind[c];
        if (count_behind == 4)
            continue;
        Polygon polygon;
        auto corner_vertex = [&](int k) {
            auto p = project(f, fc.corner[k]);
            return WarpVertex { p[0], p[1], p[2], fc.uv[k][0], fc.uv[k][1] };
        };
        auto intersection = [&](int front, int back) {
            auto const& a = corners[fc.corner[front]];
            auto const& b = corners[fc.corner[back]];
            double t = f.div(f.sub(2.0, a[2]), f.sub(b[2], a[2]));
            double X = f.add(a[0], f.mul(t, f.sub(b[0], a[0])));
            double Y = n(f, f.add(a[1], f.mul(t, f.sub(b[1], a[1]))));
            double ua = fc.uv[front][0], ub = fc.uv[back][0], va = fc.uv[front][1], vb = fc.uv[back][1];
            std::array<double, 2> at { n(f, f.add(f.mul(f.mul(X, dfx), 0.5), dcx)), n(f, f.add(f.mul(f.mul(Y, dfy), 0.5), dcy)) };
            if (shared_clip_points) {
                auto& cut = cuts[static_cast<std::size_t>(fc.corner[front]) * 8 + static_cast<std::size_t>(fc.corner[back])];
                if (cut)
                    at = *cut;
                else
                    cut = at;
            }
            return WarpVertex {
                at[0],
                at[1],
                0.5,
                n(f, f.add(ua, n(f, f.mul(t, f.sub(ub, ua))))),
                n(f, f.add(va, f.mul(t, n(f, f.sub(vb, va))))),
            };
        };
        if (count_behind == 0) {
            for (int k = 0; k < 4; ++k)
                polygon.push_back(corner_vertex(k));
        } else {
            for (int k = 0; k < 4; ++k) {
                int prev = (k + 3) % 4;
                bool cur_front = !behind[fc.corner[k]];
                bool prev_front = !behind[fc.corner[prev]];
                if (cur_front && prev_front) {
                    polygon.push_back(corner_vertex(k));
                } else if (cur_front) {
                    polygon.push_back(intersection(k, prev));
                    polygon.push_back(corner_vertex(k));
                } else if (prev_front) {
                    polygon.push_back(intersection(prev, k));
                }
            }
        }
        if (polygon.size < 3)
            continue;
        fpu = camera::kFpuTowardZero;
        Filler<Format>(*this, faces[face_index], side, out, record_written ? &written : nullptr).polygon(polygon.span());
    }
    return {};
}

template std::expected<void, RenderError> Renderer::render<Rgb565>(std::array<std::span<const std::uint16_t>, 6> const&, camera::Mat3 const&,
    float, float, float, float, std::span<std::uint16_t>);
template std::expected<void, RenderError> Renderer::render<Xrgb>(std::array<std::span<const std::uint32_t>, 6> const&, camera::Mat3 const&,
    float, float, float, float, std::span<std::uint32_t>);

} // namespace quelvara2_engine::warp
