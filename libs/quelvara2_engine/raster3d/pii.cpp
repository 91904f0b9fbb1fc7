// The keyed perspective and the linear Pentium II rasterisers.
#include "quelvara2_engine/raster3d/pii.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/warp/toward_zero.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_RASTER_AVX512 1
#include <immintrin.h>
#endif

namespace quelvara2_engine::raster3d {

namespace {

// The steps rounded toward zero. Where the nearest result is exact it is the
// toward-zero result as well; cheap checks find most such steps of a row
// (sums of single-precision values, products of short significands). The
// rest take the span path's inline steps, which give the precision module's
// results bit for bit, and a step whose nearest result is not finite goes to
// the module itself, so that even the NaNs keep its bits.
camera::Fpu const kZ(camera::kFpuTowardZero);

// Whether s, the nearest sum of a and b, is exact (TwoSum's error is zero;
// it is NaN where a value is not finite).
[[gnu::always_inline]] inline bool exact_sum(double a, double b, double s)
{
    double const bv = s - a;
    return (b - bv) + (a - (s - bv)) == 0.0;
}

[[gnu::always_inline]] inline double add(double a, double b)
{
    double const s = a + b;
    if (exact_sum(a, b, s))
        return s;
    return std::isfinite(s) ? warp::tz::add(a, b) : kZ.add(a, b);
}

[[gnu::always_inline]] inline double sub(double a, double b)
{
    double const s = a - b;
    if (exact_sum(a, -b, s))
        return s;
    return std::isfinite(s) ? warp::tz::sub(a, b) : kZ.sub(a, b);
}

// The significand's length in bits, never less than the true one.
[[gnu::always_inline]] inline int significant_bits(double x) { return 53 - std::countr_zero(std::bit_cast<std::uint64_t>(x) | (std::uint64_t(1) << 52)); }

[[gnu::always_inline]] inline double mul(double a, double b)
{
    double const p = a * b;
    double const m = std::fabs(p);
    if (significant_bits(a) + significant_bits(b) <= 53 && m >= std::numeric_limits<double>::min() && m <= std::numeric_limits<double>::max())
        return p;
    return std::isfinite(p) ? warp::tz::mul(a, b) : kZ.mul(a, b);
}

// a times a single-precision value s (at most 24 significant bits): exact,
// and so the nearest product, where a has at most 29.
[[gnu::always_inline]] inline double mul_single(double a, double s)
{
    double const p = a * s;
    double const m = std::fabs(p);
    if (significant_bits(a) <= 29 && m >= std::numeric_limits<double>::min() && m <= std::numeric_limits<double>::max())
        return p;
    return mul(a, s);
}

[[gnu::always_inline]] inline double div(double a, double b) { return std::isfinite(a / b) ? warp::tz::div(a, b) : kZ.div(a, b); }

// Narrowed toward zero: the nearest single, one step back toward zero where
// it lies beyond the value (a finite value past the range thus gives the
// largest single; NaN stays NaN), as the precision module narrows.
[[gnu::always_inline]] inline double n32(double v)
{
    float const f = static_cast<float>(v);
    auto const bits = std::bit_cast<std::uint32_t>(f) - (std::fabs(static_cast<double>(f)) > std::fabs(v) ? 1u : 0u);
    return static_cast<double>(std::bit_cast<float>(bits));
}

// A product of which only the truncation to an integer and the narrowing to
// single precision are used. Those of the toward-zero product equal those of
// the nearest product unless the nearest is a whole number or a single (a
// rounding away from zero can reach such a value but not pass it, the two
// candidates being neighbours); only then is the exact remainder worked out.
[[gnu::always_inline]] inline double product_to_round(double a, double b)
{
    double const p = a * b;
    // NaN and products past the 32-bit range fail the first test (and take
    // the exact step).
    if (p > -2147483648.0 && p < 2147483648.0 && static_cast<double>(quelvara_base::to_i32(p)) != p
        && static_cast<double>(static_cast<float>(p)) != p)
        return p;
    return mul(a, b);
}

constexpr double kTwo31 = 2147483648.0;

// The vertices' rows, kept per thread from one polygon to the next, so that
// drawing allocates nothing once warm (the HD workers draw on threads of
// their own).
std::vector<std::int32_t>& rows_scratch()
{
    thread_local std::vector<std::int32_t> rows;
    return rows;
}

// Truncated toward zero; NaN and values whose truncation lies outside the
// 32-bit range give `outside`. The range is tested first, so that the
// conversion needs no rounding of its own.
[[gnu::always_inline]] inline std::int32_t truncated(double v, std::int32_t outside)
{
    if (v > -2147483649.0 && v < 2147483648.0)
        return quelvara_base::to_i32(v);
    return outside;
}

[[gnu::always_inline]] inline std::int32_t trunc32(double v) { return truncated(v, INT32_MIN); }

// Truncated to i32 and shifted left by 6; 0 when out of range.
[[gnu::always_inline]] inline std::uint32_t step_of(double v) { return static_cast<std::uint32_t>(truncated(v, 0)) << 6; }

// 1 / k as a single for k from 1 to 31 (the last segment's step divisor).
constexpr std::array<float, 32> kInverses = [] {
    std::array<float, 32> t {};
    for (std::size_t k = 1; k < t.size(); ++k)
        t[k] = 1.0f / static_cast<float>(k);
    return t;
}();

// The steps of a polygon's set-up and rows, rounded toward zero.
// - `CheckedSteps`: the exactness checks and inline steps above.
// - `InstructionSteps`: the processor's own rounding toward zero (AVX-512's
//   embedded rounding), one instruction a step. Its results differ from the
//   precision module's only where a finite exact result passes the largest
//   f64 (the instruction gives the largest f64, the module infinity), and
//   no step of an ordinary polygon (see `ordinary`) gets there. Its rows'
//   operands are singles (the edges and gradients are narrowed) and whole
//   numbers below 2^32: sums and products stay below 2^610 and 1/w is at
//   most 2^350 (w is a multiple of 2^-350, a sum of singles and of products
//   of two singles, or zero). Its edges' and gradients' operands are singles
//   and the corners' depths (below 2^200): 1/dy is at most 2^149, their
//   products below 2^500. Infinities and NaNs come out as the module gives
//   them.
struct CheckedSteps {
    static constexpr bool kWide = false; // pixels one at a time
    static double add(double a, double b) { return raster3d::add(a, b); }
    static double sub(double a, double b) { return raster3d::sub(a, b); }
    static double mul(double a, double b) { return raster3d::mul(a, b); }
    static double mul_single(double a, double s) { return raster3d::mul_single(a, s); }
    static double div(double a, double b) { return raster3d::div(a, b); }
    static double narrow(double v) { return n32(v); }
    static double product_to_round(double a, double b) { return raster3d::product_to_round(a, b); }
    // Two singles summed and narrowed.
    static double edge_step(double x, double d) { return n32(raster3d::add(x, d)); }
};

#ifdef QUELVARA_RASTER_AVX512
// The instruction sets of the path by instructions: AVX-512's foundation
// for the rounding, its byte-word and 256-bit forms for the pixel kernel.
#define QUELVARA_RASTER_AVX512_TARGET "avx512f,avx512bw,avx512vl"
#define QUELVARA_RASTER_AVX512_STEP [[gnu::target("avx512f")]] static inline
constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

struct InstructionSteps {
    static constexpr bool kWide = true; // pixels through `segment_wide`
    QUELVARA_RASTER_AVX512_STEP double add(double a, double b)
    {
        return _mm_cvtsd_f64(_mm_add_round_sd(_mm_set_sd(a), _mm_set_sd(b), kTowardZero));
    }
    QUELVARA_RASTER_AVX512_STEP double sub(double a, double b)
    {
        return _mm_cvtsd_f64(_mm_sub_round_sd(_mm_set_sd(a), _mm_set_sd(b), kTowardZero));
    }
    QUELVARA_RASTER_AVX512_STEP double mul(double a, double b)
    {
        return _mm_cvtsd_f64(_mm_mul_round_sd(_mm_set_sd(a), _mm_set_sd(b), kTowardZero));
    }
    QUELVARA_RASTER_AVX512_STEP double mul_single(double a, double s) { return mul(a, s); }
    QUELVARA_RASTER_AVX512_STEP double div(double a, double b)
    {
        return _mm_cvtsd_f64(_mm_div_round_sd(_mm_set_sd(a), _mm_set_sd(b), kTowardZero));
    }
    QUELVARA_RASTER_AVX512_STEP double narrow(double v)
    {
        return static_cast<double>(_mm_cvtss_f32(_mm_cvt_roundsd_ss(_mm_setzero_ps(), _mm_set_sd(v), kTowardZero)));
    }
    QUELVARA_RASTER_AVX512_STEP double product_to_round(double a, double b) { return mul(a, b); }
    // The sum of two singles rounded toward zero once to a single is their
    // sum rounded toward zero to f64 and then narrowed (every single is an
    // f64, and truncation to the coarser grid after the finer one is
    // truncation to the coarser).
    QUELVARA_RASTER_AVX512_STEP double edge_step(double x, double d)
    {
        __m128 const xs = _mm_set_ss(static_cast<float>(x)), ds = _mm_set_ss(static_cast<float>(d));
        return static_cast<double>(_mm_cvtss_f32(_mm_add_round_ss(xs, ds, kTowardZero)));
    }
};

bool processor_rounds_toward_zero()
{
    static bool const available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    }();
    return available;
}

// GCC 12's 512-bit intrinsics fill unused results from an undefined
// register, which its flow analysis reports as uninitialised after inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The shortest segment drawn by `segment_wide`.
constexpr std::size_t kWideSegment = 16;

// A segment of the keyed path's pixels (`Scan::segment`) sixteen at a time:
// pixel i of the segment has the depth z + i·dz and the texture position
// (U + i·du, V + i·dv), and passes where its depth is not below the
// buffer's. Keyed, the pixels go in pairs and a pair whose first pixel
// fails and whose second passes moves the depth on by one step less: the
// pixels up to such a pair are drawn with the depths that hold without one,
// then the rest from the pair after it with the depth moved back a step.
// A texel is read as the 32 bits ending with it (starting with it for the
// first texel), which lie inside the texture of at least two texels.
[[gnu::target(QUELVARA_RASTER_AVX512_TARGET)]] inline std::uint32_t segment_wide(std::uint32_t* zbuf, std::uint16_t* pixels,
    std::uint16_t const* texels, std::size_t length, std::uint32_t z, std::uint32_t U, std::uint32_t V, std::uint32_t du, std::uint32_t dv,
    std::uint32_t dz, TexMapping const& map, bool keyed, std::uint16_t key)
{
    __m512i const iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i const z_steps = _mm512_mullo_epi32(iota, _mm512_set1_epi32(static_cast<int>(dz)));
    __m512i const u_steps = _mm512_mullo_epi32(iota, _mm512_set1_epi32(static_cast<int>(du)));
    __m512i const v_steps = _mm512_mullo_epi32(iota, _mm512_set1_epi32(static_cast<int>(dv)));
    __m512i const u_mask = _mm512_set1_epi32(static_cast<int>(map.mask)), v_mask = _mm512_set1_epi32(static_cast<int>(map.inv_mask));
    __m128i const shift = _mm_cvtsi32_si128(static_cast<int>(map.shift % 32));
    __m512i const one = _mm512_set1_epi32(1), low_half = _mm512_set1_epi32(0xFFFF), key_lanes = _mm512_set1_epi32(key);
    std::size_t k = 0;
    while (k < length) {
        std::size_t const n = std::min<std::size_t>(16, length - k);
        auto const lanes = static_cast<__mmask16>((1u << n) - 1);
        __m512i const zs = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(z)), z_steps);
        __mmask16 const pass = _mm512_mask_cmp_epu32_mask(lanes, zs, _mm512_maskz_loadu_epi32(lanes, zbuf + k), _MM_CMPINT_NLT);
        std::size_t done = n;
        // The depth after the pixels done: pairs move it on by two steps.
        std::uint32_t advance = static_cast<std::uint32_t>(n & ~std::size_t(1));
        if (keyed) {
            unsigned const short_pair = ~static_cast<unsigned>(pass) & (static_cast<unsigned>(pass) >> 1) & 0x5555u;
            if (short_pair != 0) {
                done = static_cast<std::size_t>(std::countr_zero(short_pair)) + 2;
                advance = static_cast<std::uint32_t>(done) - 1;
            }
        } else {
            advance = static_cast<std::uint32_t>(n);
        }
        auto const take = static_cast<__mmask16>(pass & ((1u << done) - 1));
        if (take != 0) {
            __m512i const us = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(U)), u_steps);
            __m512i const vs = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(V)), v_steps);
            __m512i const index = _mm512_srl_epi32(_mm512_or_si512(_mm512_and_si512(us, u_mask), _mm512_and_si512(vs, v_mask)), shift);
            __mmask16 const later = _mm512_test_epi32_mask(index, index);
            __m512i const from = _mm512_mask_sub_epi32(index, later, index, one);
            __m512i const both = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), take, from, texels, 2);
            __m512i const texel = _mm512_and_si512(_mm512_mask_srli_epi32(both, later, both, 16), low_half);
            __mmask16 write = take;
            if (keyed)
                write = _mm512_mask_cmpneq_epi32_mask(take, texel, key_lanes);
            _mm512_mask_storeu_epi32(zbuf + k, write, zs);
            _mm256_mask_storeu_epi16(pixels + k, write, _mm512_cvtepi32_epi16(texel));
        }
        z += advance * dz;
        U += static_cast<std::uint32_t>(done) * du;
        V += static_cast<std::uint32_t>(done) * dv;
        k += done;
    }
    return z;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// How a polygon's steps round toward zero: by the exactness checks
// (`CheckedSteps`), by AVX-512's embedded rounding (`InstructionSteps`), or
// by plain operations while the SSE rounding mode is set toward zero
// (`ModeSteps`).
enum class Steps : std::uint8_t { Checked, Instructions, Mode };

#ifdef QUELVARA_RASTER_AVX512
// The steps of `InstructionSteps` where there is no AVX-512: each a plain
// operation, the polygon's conversion and rows run inside a
// `TowardZeroMode`. The processor rounds every step as the embedded
// rounding does, so that the bounds of ordinary polygons hold the same.
struct ModeSteps {
    static constexpr bool kWide = false; // pixels one at a time
    [[gnu::always_inline]] static double add(double a, double b) { return a + b; }
    [[gnu::always_inline]] static double sub(double a, double b) { return a - b; }
    [[gnu::always_inline]] static double mul(double a, double b) { return a * b; }
    [[gnu::always_inline]] static double mul_single(double a, double s) { return a * s; }
    [[gnu::always_inline]] static double div(double a, double b) { return a / b; }
    // GCC 12 drops a narrowing to single and back inside vectorised loops as
    // if it changed nothing: the single is held in a register it must keep.
    [[gnu::always_inline]] static double narrow(double v)
    {
        float f = static_cast<float>(v);
        asm("" : "+x"(f));
        return static_cast<double>(f);
    }
    [[gnu::always_inline]] static double product_to_round(double a, double b) { return a * b; }
    // Single-precision addition, rounded once (as `InstructionSteps::edge_step`).
    [[gnu::always_inline]] static double edge_step(double x, double d)
    {
        float s = static_cast<float>(x) + static_cast<float>(d);
        asm("" : "+x"(s));
        return static_cast<double>(s);
    }
};

// The SSE control register's rounding set toward zero for the scope, the
// setting it replaces put back at its end. The register is read and written
// by statements that the compiler keeps in place against every load and
// store, and each step's operands come from memory read inside the scope.
class TowardZeroMode {
public:
    TowardZeroMode()
    {
        asm volatile("stmxcsr %0" : "=m"(m_saved) : : "memory");
        unsigned const toward_zero = m_saved | kRoundingBits;
        asm volatile("ldmxcsr %0" : : "m"(toward_zero) : "memory");
    }
    ~TowardZeroMode() { asm volatile("ldmxcsr %0" : : "m"(m_saved) : "memory"); }
    TowardZeroMode(TowardZeroMode const&) = delete;
    TowardZeroMode& operator=(TowardZeroMode const&) = delete;

private:
    static constexpr unsigned kRoundingBits = 0x6000; // both rounding-control bits: toward zero
    unsigned m_saved = 0;
};
#endif

std::atomic<bool> g_rounding_instructions { true };

// An edge prepared with the steps of S.
template<class S>
[[gnu::always_inline]] inline EdgeSetup edge_with(RasterVertex const& U, RasterVertex const& D, std::int32_t start, std::int32_t end,
    bool with_attributes)
{
    EdgeSetup e;
    e.start = start;
    e.end = end;
    double inv = S::div(1.0, S::sub(D.y, U.y));
    double pre = S::sub(static_cast<double>(start) + 1.0, U.y);
    double slope = S::mul(inv, S::sub(D.x, U.x));
    e.x = S::narrow(S::add(U.x, S::mul(pre, slope)));
    e.dxdy = S::narrow(slope);
    if (with_attributes) {
        auto attribute = [&](double a0, double a1, double& value, double& step) {
            double s = S::mul(inv, S::sub(a1, a0));
            value = S::narrow(S::add(a0, S::mul(pre, s)));
            step = S::narrow(s);
        };
        attribute(U.w, D.w, e.w, e.dwdy);
        attribute(U.u, D.u, e.u, e.dudy);
        attribute(U.v, D.v, e.v, e.dvdy);
    }
    return e;
}

#ifdef QUELVARA_RASTER_AVX512
[[gnu::target(QUELVARA_RASTER_AVX512_TARGET), gnu::flatten]] EdgeSetup edge_by_instructions(RasterVertex const& U, RasterVertex const& D, std::int32_t start,
    std::int32_t end, bool with_attributes)
{
    return edge_with<InstructionSteps>(U, D, start, end, with_attributes);
}
#endif

// The polygon's corners are ordinary for the instructions: the depths and
// texture positions (the only operands not narrowed to singles before the
// edges use them) below 2^200 in magnitude, or not finite. Then no step of
// the polygon reaches past the largest f64.
bool ordinary(std::span<RasterVertex const> vertices)
{
    auto bounded = [](double c) { return !(std::fabs(c) >= 0x1p200) || !std::isfinite(c); };
    return std::ranges::all_of(vertices, [&](RasterVertex const& v) { return bounded(v.w) && bounded(v.u) && bounded(v.v); });
}

struct Second {
    bool present = false;
    int left = 0, right = 0;
};

template<class T, bool Linear>
class Scan {
public:
    Scan(TexMapping const& map, RasterTexture<T> const& texture, RasterTarget<T>& target, bool keyed, T key, ii::RowShare share, Steps steps)
        : m_map(map)
        , m_texture(texture)
        , m_target(target)
        , m_keyed(keyed)
        , m_key(key)
        , m_share(share)
        , m_steps(steps)
    {
    }

    std::array<EdgeSetup, 3> slots {};

    std::int32_t height() const { return static_cast<std::int32_t>(m_target.height); }

    EdgeSetup edge(RasterVertex const& upper, RasterVertex const& lower, std::int32_t start, std::int32_t end, bool with_attributes) const
    {
#ifdef QUELVARA_RASTER_AVX512
        if (m_steps == Steps::Instructions)
            return edge_by_instructions(upper, lower, start, end, with_attributes);
        if (m_steps == Steps::Mode)
            return edge_with<ModeSteps>(upper, lower, start, end, with_attributes);
#endif
        return edge_with<CheckedSteps>(upper, lower, start, end, with_attributes);
    }

    void general(RasterVertex const& t, RasterVertex const& m, RasterVertex const& b, std::int32_t rt, std::int32_t rm, std::int32_t rb)
    {
        std::int32_t const H = height();
        if (rb <= 0 || rt >= H)
            return;
        std::int32_t t1 = std::max(rt, 0), b1 = std::min(rb, H);
        slots[0] = edge(t, b, t1, b1, true);
        std::int32_t m1 = std::min(rm, H);
        Second second;
        int left, right;
        std::int32_t first_end;
        if (m1 <= 0) {
            slots[1] = edge(m, b, 0, b1, true);
            bool one_left = slots[1].dxdy > slots[0].dxdy;
            left = one_left ? 1 : 0;
            right = one_left ? 0 : 1;
            first_end = slots[0].end;
        } else {
            slots[1] = edge(t, m, t1, m1, true);
            first_end = m1;
            if (slots[1].dxdy > slots[0].dxdy) {
                left = 0;
                right = 1;
                if (rm < H) {
                    slots[2] = edge(m, b, m1, b1, false);
                    second = { true, 0, 2 };
                }
            } else {
                left = 1;
                right = 0;
                if (rm < H) {
                    slots[2] = edge(m, b, m1, b1, true);
                    second = { true, 2, 0 };
                }
            }
        }
        scan(left, right, first_end, second);
    }

    void scan(int left, int right, std::int32_t end_row, Second second)
    {
#ifdef QUELVARA_RASTER_AVX512
        if constexpr (!Linear) {
            if (m_steps == Steps::Instructions) {
                by_instructions(left, right, end_row, second);
                return;
            }
            if (m_steps == Steps::Mode) {
                gradients<ModeSteps>(slots[left], slots[right]);
                rows<ModeSteps>(left, right, end_row, second);
                return;
            }
        }
#endif
        gradients<CheckedSteps>(slots[left], slots[right]);
        rows<CheckedSteps>(left, right, end_row, second);
    }

private:
    // The rows from the left edge's first, stepping the edges through every
    // row and drawing those of the share.
    template<class S>
    [[gnu::always_inline]] void rows(int left, int right, std::int32_t end_row, Second second)
    {
        // Past the share's last row nothing is drawn.
        std::int64_t const stop = m_share.end;
        std::int32_t row = slots[left].start;
        for (; row < end_row && row < stop; ++row)
            one_row<S>(left, right, row);
        if (!second.present)
            return;
        std::int32_t end = slots[second.right].end;
        for (; row < end && row < stop; ++row)
            one_row<S>(second.left, second.right, row);
    }

#ifdef QUELVARA_RASTER_AVX512
    // The gradients and rows with every step one instruction (its callees
    // inlined into it, so that they take its instruction set).
    [[gnu::target(QUELVARA_RASTER_AVX512_TARGET), gnu::flatten]] void by_instructions(int left, int right, std::int32_t end_row, Second second)
    {
        gradients<InstructionSteps>(slots[left], slots[right]);
        rows<InstructionSteps>(left, right, end_row, second);
    }
#endif

    template<class S>
    [[gnu::always_inline]] void gradients(EdgeSetup const& l, EdgeSetup const& r)
    {
        double k = S::div(1.0, S::sub(r.dxdy, l.dxdy));
        double gw = S::mul(k, S::sub(r.dwdy, l.dwdy));
        double gu = S::mul(k, S::sub(r.dudy, l.dudy));
        double gv = S::mul(k, S::sub(r.dvdy, l.dvdy));
        m_dwdx = S::narrow(gw);
        m_dudx = S::narrow(gu);
        m_dvdx = S::narrow(gv);
        if constexpr (Linear) {
            m_du = step_of(gu);
            m_dv = step_of(gv);
            m_dz = static_cast<std::uint32_t>(trunc32(gw));
        } else {
            m_dwdx32 = S::narrow(S::mul(gw, 32.0));
            m_dudx32 = S::narrow(S::mul(gu, 32.0));
            m_dvdx32 = S::narrow(S::mul(gv, 32.0));
            m_dz = static_cast<std::uint32_t>(trunc32(S::mul(gw, kTwo31)));
        }
    }

    template<class S>
    [[gnu::always_inline]] void one_row(int left, int right, std::int32_t row)
    {
        EdgeSetup& L = slots[left];
        EdgeSetup& R = slots[right];
        draw_row<S>(L, R, row);
        R.x = S::edge_step(R.x, R.dxdy);
        L.x = S::edge_step(L.x, L.dxdy);
        L.w = S::edge_step(L.w, L.dwdy);
        L.u = S::edge_step(L.u, L.dudy);
        L.v = S::edge_step(L.v, L.dvdy);
    }

    void put(std::size_t at, std::uint32_t z, std::uint32_t U, std::uint32_t V)
    {
        if (z >= m_target.zbuf[at]) {
            m_target.zbuf[at] = z;
            m_target.pixels[at] = m_texture.texels[m_map.index(U, V)];
        }
    }

    template<class S>
    [[gnu::always_inline]] void draw_row(EdgeSetup const& L, EdgeSetup const& R, std::int32_t row)
    {
        if (std::isnan(L.x) || row < 0 || row >= height())
            return;
        if (static_cast<std::uint32_t>(row) < m_share.begin || static_cast<std::uint32_t>(row) >= m_share.end)
            return;
        std::int32_t xl = trunc32(std::max(L.x, 0.0));
        std::int32_t xr = std::min(trunc32(R.x), static_cast<std::int32_t>(m_target.width));
        if (xl < 0 || xl >= xr)
            return;
        std::size_t const held = static_cast<std::size_t>(static_cast<std::uint32_t>(row) - m_share.origin);
        if (m_share.spans) {
            ii::RowSpan& span = m_share.spans[held];
            span.left = std::min(span.left, static_cast<std::uint32_t>(xl));
            span.right = std::max(span.right, static_cast<std::uint32_t>(xr));
        }
        std::size_t const base = held * static_cast<std::size_t>(m_target.width);
        double p = S::sub(static_cast<double>(xl) + 1.0, L.x);
        std::int32_t const count = xr - xl;
        if constexpr (Linear) {
            auto z = static_cast<std::uint32_t>(trunc32(add(L.w, mul(p, m_dwdx))));
            std::uint32_t U = step_of(add(L.u, mul(p, m_dudx)));
            std::uint32_t V = step_of(add(L.v, mul(p, m_dvdx)));
            for (std::int32_t i = 0; i < count; ++i) {
                put(base + static_cast<std::size_t>(xl + i), z, U, V);
                z += m_dz;
                U += m_du;
                V += m_dv;
            }
        } else {
            perspective_row<S>(L, base + static_cast<std::size_t>(xl), p, count);
        }
    }

    // A texture position of the row: the exact one at every 32nd pixel.
    struct Knot {
        std::uint32_t u = 0, v = 0;
    };

    // The row in 32-pixel spans between exact positions, then the last
    // segment up to 32 pixels, each written as soon as its ends are known.
    template<class S>
    [[gnu::always_inline]] void perspective_row(EdgeSetup const& L, std::size_t at, double p, std::int32_t count)
    {
        double w = S::add(L.w, S::mul_single(p, m_dwdx));
        double u = S::add(L.u, S::mul_single(p, m_dudx));
        double v = S::add(L.v, S::mul_single(p, m_dvdx));
        double r = S::div(1.0, w);
        // A power of two scales a single exactly.
        auto z = static_cast<std::uint32_t>(trunc32(S::narrow(w) * kTwo31));
        double ru = S::product_to_round(r, u), rv = S::product_to_round(r, v);
        Knot knot { static_cast<std::uint32_t>(trunc32(ru)), static_cast<std::uint32_t>(trunc32(rv)) };
        std::int32_t spans = 0, m = count;
        if (count > 32) {
            spans = (count >> 5) - ((count & 31) == 0 ? 1 : 0);
            m = (count & 31) == 0 ? 32 : (count & 31);
        }
        for (std::int32_t k = 0; k < spans; ++k) {
            w = S::add(w, m_dwdx32);
            r = S::div(1.0, w);
            v = S::add(v, m_dvdx32);
            u = S::add(u, m_dudx32);
            ru = S::product_to_round(r, u);
            rv = S::product_to_round(r, v);
            Knot const next { static_cast<std::uint32_t>(trunc32(ru)), static_cast<std::uint32_t>(trunc32(rv)) };
            std::uint32_t const su = ((next.u >> 5) - (knot.u >> 5)) << 6;
            std::uint32_t const sv = ((next.v >> 5) - (knot.v >> 5)) << 6;
            z = segment_of<S>(at, 32, z, knot.u << 6, knot.v << 6, su, sv);
            at += 32;
            knot = next;
        }
        // The last segment steps toward its end's exact position; a single
        // pixel needs no step.
        std::uint32_t du = 0, dv = 0;
        if (m > 1) {
            double const uf = S::narrow(ru), vf = S::narrow(rv);
            double const inv = static_cast<double>(kInverses[static_cast<std::size_t>(m - 1)]);
            double const m1 = static_cast<double>(m - 1);
            // The steps are singles and m - 1 is below 32: their products are exact.
            double const w_e = S::add(w, m_dwdx * m1);
            double const r_e = S::div(1.0, w_e);
            double const v_e = S::add(v, m_dvdx * m1);
            double const u_e = S::add(u, m_dudx * m1);
            dv = step_of(S::product_to_round(inv, S::sub(S::mul(r_e, v_e), vf)));
            du = step_of(S::product_to_round(inv, S::sub(S::mul(r_e, u_e), uf)));
        }
        segment_of<S>(at, static_cast<std::size_t>(m), z, knot.u << 6, knot.v << 6, du, dv);
    }

    // `segment` through the wide kernel on the path by instructions.
    template<class S>
    [[gnu::always_inline]] std::uint32_t segment_of(std::size_t at, std::size_t length, std::uint32_t z, std::uint32_t U, std::uint32_t V,
        std::uint32_t du, std::uint32_t dv)
    {
#ifdef QUELVARA_RASTER_AVX512
        // Short segments (most rows at 640x480) go faster one pixel at a time.
        if constexpr (S::kWide && std::is_same_v<T, std::uint16_t>) {
            if (length >= kWideSegment)
                return segment_wide(m_target.zbuf.data() + at, m_target.pixels.data() + at, m_texture.texels.data(), length, z, U, V, du, dv, m_dz,
                    m_map, m_keyed, m_key);
        }
#endif
        return segment(at, length, z, U, V, du, dv);
    }

    // Writes `length` pixels from `at` with texture positions stepping from
    // (U, V) by (du, dv) and depth from z; gives the depth after them. The
    // keyed form takes its pixels in pairs, and after a pair whose first
    // pixel failed the depth test and whose second passed, the depth moves
    // on by one step only.
    std::uint32_t segment(std::size_t at, std::size_t length, std::uint32_t z, std::uint32_t U, std::uint32_t V, std::uint32_t du, std::uint32_t dv)
    {
        std::uint32_t* const zbuf = m_target.zbuf.data() + at;
        T* const pixels = m_target.pixels.data() + at;
        T const* const texels = m_texture.texels.data();
        std::uint32_t const mask = m_map.mask, inv_mask = m_map.inv_mask, shift = m_map.shift % 32, dz = m_dz;
        auto texel = [&](std::uint32_t u, std::uint32_t v) { return texels[((u & mask) | (v & inv_mask)) >> shift]; };
        if (!m_keyed) {
            for (std::size_t k = 0; k < length; ++k, z += dz, U += du, V += dv) {
                if (z >= zbuf[k]) {
                    zbuf[k] = z;
                    pixels[k] = texel(U, V);
                }
            }
            return z;
        }
        T const key = m_key;
        std::size_t k = 0;
        for (; k + 1 < length; k += 2, U += 2 * du, V += 2 * dv) {
            bool const passed = z >= zbuf[k];
            if (passed) {
                T const t = texel(U, V);
                if (t != key) {
                    zbuf[k] = z;
                    pixels[k] = t;
                }
            }
            std::uint32_t const z2 = z + dz;
            if (z2 < zbuf[k + 1]) {
                z += 2 * dz;
            } else {
                T const t = texel(U + du, V + dv);
                if (t != key) {
                    zbuf[k + 1] = z2;
                    pixels[k + 1] = t;
                }
                z = passed ? z2 + dz : z2;
            }
        }
        if (k < length) {
            T const t = texel(U, V);
            if (z >= zbuf[k] && t != key) {
                zbuf[k] = z;
                pixels[k] = t;
            }
        }
        return z;
    }

    TexMapping const& m_map;
    RasterTexture<T> const& m_texture;
    RasterTarget<T>& m_target;
    bool m_keyed;
    T m_key;
    ii::RowShare m_share;
    Steps m_steps;
    double m_dwdx = 0, m_dudx = 0, m_dvdx = 0, m_dwdx32 = 0, m_dudx32 = 0, m_dvdx32 = 0;
    std::uint32_t m_du = 0, m_dv = 0, m_dz = 0;
};

// The fan and the dispatch by rows shared by both paths.
template<class T, bool Linear>
void fan(std::span<RasterVertex> vs, std::vector<std::int32_t> const& rows, TexMapping const& map, RasterTexture<T> const& texture,
    RasterTarget<T>& target, bool keyed, T key, ii::RowShare share = {}, Steps steps = Steps::Checked)
{
    auto const H = static_cast<std::int32_t>(target.height);
    for (std::size_t j = 0; j + 2 < vs.size(); ++j) {
        RasterVertex const &P = vs[0], &Q = vs[j + 1], &R = vs[j + 2];
        std::int32_t a = rows[0], b = rows[j + 1], c = rows[j + 2];
        // The rows drawn lie from the least corner row to the greatest.
        if (std::max({ a, b, c }) <= static_cast<std::int64_t>(share.begin) || std::min({ a, b, c }) >= static_cast<std::int64_t>(share.end))
            continue;
        Scan<T, Linear> scan(map, texture, target, keyed, key, share, steps);
        auto flat = [&](RasterVertex const& from_l, RasterVertex const& to_l, RasterVertex const& from_r, RasterVertex const& to_r, std::int32_t top,
                        std::int32_t bottom) {
            if (!(top < H && bottom >= 1))
                return;
            std::int32_t first = std::max(top, 0), end = std::min(bottom, H);
            scan.slots[0] = scan.edge(from_l, to_l, first, end, true);
            scan.slots[1] = scan.edge(from_r, to_r, first, end, true);
            scan.scan(0, 1, end, {});
        };
        // Flat bottom: apex X, lower vertices Y and Z.
        auto flat_bottom = [&](RasterVertex const& X, RasterVertex const& Y, RasterVertex const& Z, bool y_left, std::int32_t top, std::int32_t bottom) {
            RasterVertex const& l = y_left ? Y : Z;
            RasterVertex const& r = y_left ? Z : Y;
            flat(X, l, X, r, top, bottom);
        };
        // Flat top: upper vertices Y and Z, apex X below.
        auto flat_top = [&](RasterVertex const& Y, RasterVertex const& Z, RasterVertex const& X, bool y_left, std::int32_t top, std::int32_t bottom) {
            if constexpr (Linear) {
                // Slot 1 from the first-listed top vertex, slot 0 from the other;
                // left is slot 1 when its first-row x is not greater.
                if (!(top < H && bottom >= 1))
                    return;
                (void)y_left;
                std::int32_t first = std::max(top, 0), end = std::min(bottom, H);
                scan.slots[1] = scan.edge(Y, X, first, end, true);
                scan.slots[0] = scan.edge(Z, X, first, end, true);
                if (scan.slots[1].x <= scan.slots[0].x)
                    scan.scan(1, 0, end, {});
                else
                    scan.scan(0, 1, end, {});
            } else {
                RasterVertex const& l = y_left ? Y : Z;
                RasterVertex const& r = y_left ? Z : Y;
                flat(l, X, r, X, top, bottom);
            }
        };
        if (a < b && b < c)
            scan.general(P, Q, R, a, b, c);
        else if (a < c && c < b)
            scan.general(P, R, Q, a, c, b);
        else if (c < a && a < b)
            scan.general(R, P, Q, c, a, b);
        else if (b < a && a < c)
            scan.general(Q, P, R, b, a, c);
        else if (b < c && c < a)
            scan.general(Q, R, P, b, c, a);
        else if (c < b && b < a)
            scan.general(R, Q, P, c, b, a);
        else if (a < b && b == c)
            flat_bottom(P, Q, R, Q.x < R.x, a, b);
        else if (a == c && c < b)
            flat_top(P, R, Q, !(R.x < P.x), a, b);
        else if (a == b && b < c)
            flat_top(P, Q, R, !(Q.x < P.x), a, c);
        else if (c < a && a == b)
            flat_bottom(R, Q, P, Q.x < P.x, c, a);
        else if (b < a && a == c)
            flat_bottom(Q, P, R, P.x < R.x, b, a);
        else if (b == c && c < a)
            flat_top(Q, R, P, !(R.x < Q.x), b, a);
    }
}

} // namespace

std::int32_t x86_trunc(double v) { return trunc32(v); }

bool ii::use_rounding_instructions(bool on) { return g_rounding_instructions.exchange(on, std::memory_order_relaxed); }

EdgeSetup ii::edge(RasterVertex const& U, RasterVertex const& D, std::int32_t start, std::int32_t end, bool with_attributes)
{
    return edge_with<CheckedSteps>(U, D, start, end, with_attributes);
}

namespace {

// Converts x and y and gives each vertex's row.
template<class S>
[[gnu::always_inline]] inline std::vector<std::int32_t> const& convert_positions(std::span<RasterVertex> vertices)
{
    std::vector<std::int32_t>& rows = rows_scratch();
    rows.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        auto& v = vertices[i];
        double y = S::add(v.y, 0.5);
        v.x = S::narrow(S::add(v.x, 0.5));
        v.y = S::narrow(y);
        rows[i] = trunc32(y);
    }
    return rows;
}

// The keyed path's conversion of the corners, then the fan.
template<class S>
[[gnu::always_inline]] inline void keyed_with(std::span<RasterVertex> vertices, TexMapping const& map, RasterTexture<std::uint16_t> const& texture,
    std::uint16_t keyed, std::uint16_t key, RasterTarget<std::uint16_t>& target, ii::RowShare share, Steps steps)
{
    auto const& rows = convert_positions<S>(vertices);
    for (auto& v : vertices) {
        v.u = S::narrow(S::mul(S::mul(v.u, map.su), v.w));
        v.v = S::narrow(S::mul(S::mul(v.v, map.sv), v.w));
    }
    fan<std::uint16_t, false>(vertices, rows, map, texture, target, (keyed & 1) != 0, key, share, steps);
}

#ifdef QUELVARA_RASTER_AVX512
[[gnu::target(QUELVARA_RASTER_AVX512_TARGET)]] void keyed_by_instructions(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture,
    std::uint16_t keyed, std::uint16_t key, RasterTarget<std::uint16_t>& target, ii::RowShare share)
{
    keyed_with<InstructionSteps>(vertices, TexMapping::of(texture.width, texture.height), texture, keyed, key, target, share, Steps::Instructions);
}

// The mapping is worked out before the call, in the rounding to nearest
// that it is made with everywhere; only the polygon's steps run toward zero.
[[gnu::noinline]] void keyed_in_toward_zero_mode(std::span<RasterVertex> vertices, TexMapping const& map,
    RasterTexture<std::uint16_t> const& texture, std::uint16_t keyed, std::uint16_t key, RasterTarget<std::uint16_t>& target, ii::RowShare share)
{
    TowardZeroMode const toward_zero;
    keyed_with<ModeSteps>(vertices, map, texture, keyed, key, target, share, Steps::Mode);
}
#endif

// Whether every texel index the texture's mapping can form lies in its
// slice: sides of any length up to 2^26 texels' worth of bits, the slice
// holding 2^(lw + lh) texels.
template<class T>
bool mapped_inside(RasterTexture<T> const& t)
{
    if (t.width == 0 || t.height == 0 || t.width > 0xFFFFFFFFu || t.height > 0xFFFFFFFFu)
        return false;
    auto const map = TexMapping::of(t.width, t.height);
    if (map.shift < 6 || map.shift > 31)
        return false;
    return t.texels.size() > (0xFFFFFFFFu >> map.shift);
}

template<class T>
void draw_linear(std::span<RasterVertex> vertices, RasterTexture<T> const& texture, RasterTarget<T>& target, bool padded = false)
{
    if (vertices.size() < 3 || !(padded ? mapped_inside(texture) : usable(texture)) || !usable(target))
        return;
    auto map = TexMapping::of(texture.width, texture.height);
    auto const& rows = convert_positions<CheckedSteps>(vertices);
    for (auto& v : vertices) {
        v.u = n32(mul(v.u, map.su));
        v.v = n32(mul(v.v, map.sv));
        v.w = static_cast<double>(static_cast<float>(v.w)) * kTwo31;
    }
    fan<T, true>(vertices, rows, map, texture, target, false, T(0));
}

} // namespace

// Whether the target holds the rows a share may draw: those from its
// origin (at most its first row) to its end or the target's height.
template<class T>
bool holds_rows(RasterTarget<T> const& t, ii::RowShare const& share)
{
    std::uint64_t const w = static_cast<std::uint32_t>(t.width), h = static_cast<std::uint32_t>(t.height);
    if (w != t.width || h != t.height || w > 0x7FFFFFFF || h > 0x7FFFFFFF || share.origin > share.begin)
        return false;
    std::uint64_t const rows = std::min<std::uint64_t>(h, share.end) - std::min<std::uint64_t>(share.origin, h);
    return t.pixels.size() / (w ? w : 1) >= rows && t.zbuf.size() / (w ? w : 1) >= rows;
}

void ii::draw_polygon_keyed(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, std::uint16_t keyed, std::uint16_t key,
    RasterTarget<std::uint16_t>& target, RowShare share)
{
    if (vertices.size() < 3 || !usable(texture) || !holds_rows(target, share))
        return;
#ifdef QUELVARA_RASTER_AVX512
    if (g_rounding_instructions.load(std::memory_order_relaxed) && processor_rounds_toward_zero() && ordinary(vertices)) {
        keyed_by_instructions(vertices, texture, keyed, key, target, share);
        return;
    }
    if (g_rounding_instructions.load(std::memory_order_relaxed) && ordinary(vertices)) {
        TexMapping const map = TexMapping::of(texture.width, texture.height);
        keyed_in_toward_zero_mode(vertices, map, texture, keyed, key, target, share);
        return;
    }
#endif
    keyed_with<CheckedSteps>(vertices, TexMapping::of(texture.width, texture.height), texture, keyed, key, target, share, Steps::Checked);
}

void linear_ii::draw_polygon(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, RasterTarget<std::uint16_t>& target)
{
    draw_linear(vertices, texture, target);
}

void linear_ii::draw_polygon(std::span<RasterVertex> vertices, RasterTexture<std::uint32_t> const& texture, RasterTarget<std::uint32_t>& target)
{
    draw_linear(vertices, texture, target);
}

void linear_ii::draw_padded(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, RasterTarget<std::uint16_t>& target)
{
    draw_linear(vertices, texture, target, true);
}

void linear_ii::draw_padded(std::span<RasterVertex> vertices, RasterTexture<std::uint32_t> const& texture, RasterTarget<std::uint32_t>& target)
{
    draw_linear(vertices, texture, target, true);
}

} // namespace quelvara2_engine::raster3d
