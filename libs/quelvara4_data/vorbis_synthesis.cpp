// Vorbis synthesis: inverse MDCT, window slopes, and packet decoding through floors, residues and channel coupling.
#include "quelvara4_data/vorbis_synthesis.h"
#include "quelvara_base/cpu_features.h"
#include "quelvara_base/portable_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quelvara4_data::vorbis {

// ---------------------------------------------------------------------------
// Inverse MDCT
//
// The transform follows the reference factorisation of the Vorbis I inverse
// MDCT: two rotations into the upper half, the radix-2 butterfly stages
// (first, generic, then 32, 16 and 8 points), the bit-reversal pass and a
// final rotation with the mirrored copies. Where only the order of the inner
// operations was ours to pick, it is that reference order. Every assignment
// is evaluated in double from float operands and rounded once when stored,
// so a stored lone sum or difference equals the float result.
//
// oggdec rounds each product to float instead. Measured on oggenc files of
// every quality from 8 to 48 kHz, about 99.85 % of our 16-bit samples equal
// oggdec's and the others differ by one step (the oracle tests print the
// figures for each file). Rounding the products here to float as well leaves
// that share where it is: the differences are float noise far below one
// step that happens to cross a rounding boundary, not the transform's order.

namespace mdct {

namespace {

constexpr double kPiF = 3.1415927410125732; // pi rounded to float
constexpr double kCosPi1_8 = 0.9238795042037964;
constexpr double kCosPi2_8 = 0.7071067690849304;
constexpr double kCosPi3_8 = 0.3826834261417389;

#define QUELVARA_VORBIS_INLINE [[gnu::always_inline]] inline

QUELVARA_VORBIS_INLINE float f(double x) { return float(x); }
QUELVARA_VORBIS_INLINE double d(float x) { return double(x); }

// ---------------------------------------------------------------------------
// Lanes
//
// The vector form runs the same program on four or eight values at once:
// each lane computes exactly what the plain form computes for one value (a
// float sum as a float sum, a double product as a double product), so the
// two give the same bits. a - b is a + (-b) and (-a) * b is -(a * b) in
// IEEE arithmetic, which lets a lane take the other sign of a term.

// GCC reports the ABI note of 32-byte vectors at the end of the file, so
// it stays off for the rest of it; no such vector crosses a real call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

typedef float v4f __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));
typedef double v4d __attribute__((vector_size(32)));

QUELVARA_VORBIS_INLINE v4d d(v4f x) { return __builtin_convertvector(x, v4d); }
QUELVARA_VORBIS_INLINE v4f f(v4d x) { return __builtin_convertvector(x, v4f); }

QUELVARA_VORBIS_INLINE v4f load4(float const* p)
{
    v4f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QUELVARA_VORBIS_INLINE v8f load8(float const* p)
{
    v8f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QUELVARA_VORBIS_INLINE void store4(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }
QUELVARA_VORBIS_INLINE void store8(float* p, v8f v) { std::memcpy(p, &v, sizeof v); }

QUELVARA_VORBIS_INLINE v4f evens(v8f v) { return __builtin_shufflevector(v, v, 0, 2, 4, 6); }
QUELVARA_VORBIS_INLINE v4f odds(v8f v) { return __builtin_shufflevector(v, v, 1, 3, 5, 7); }
QUELVARA_VORBIS_INLINE v8f interleave(v4f a, v4f b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5, 2, 6, 3, 7); }

QUELVARA_VORBIS_INLINE void transpose(v4f& a, v4f& b, v4f& c, v4f& e)
{
    v4f t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    v4f t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    v4f t2 = __builtin_shufflevector(c, e, 0, 4, 1, 5);
    v4f t3 = __builtin_shufflevector(c, e, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    e = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// ---------------------------------------------------------------------------
// Butterflies, for one value (F = float) or for the same position of four
// blocks (F = v4f)

template<class F>
QUELVARA_VORBIS_INLINE void butterfly_8_lanes(F* x)
{
    F r0 = x[6] + x[2];
    F r1 = x[6] - x[2];
    F r2 = x[4] + x[0];
    F r3 = x[4] - x[0];

    x[6] = r0 + r2;
    x[4] = r0 - r2;

    r0 = x[5] - x[1];
    r2 = x[7] - x[3];
    x[0] = r1 + r0;
    x[2] = r1 - r0;

    r0 = x[5] + x[1];
    r1 = x[7] + x[3];
    x[3] = r2 + r3;
    x[1] = r2 - r3;
    x[7] = r1 + r0;
    x[5] = r1 - r0;
}

template<class F>
QUELVARA_VORBIS_INLINE void butterfly_16_lanes(F* x)
{
    F r0 = x[1] - x[9];
    F r1 = x[0] - x[8];
    x[8] += x[0];
    x[9] += x[1];
    x[0] = f((d(r0) + d(r1)) * kCosPi2_8);
    x[1] = f((d(r0) - d(r1)) * kCosPi2_8);

    r0 = x[3] - x[11];
    r1 = x[10] - x[2];
    x[10] += x[2];
    x[11] += x[3];
    x[2] = r0;
    x[3] = r1;

    r0 = x[12] - x[4];
    r1 = x[13] - x[5];
    x[12] += x[4];
    x[13] += x[5];
    x[4] = f((d(r0) - d(r1)) * kCosPi2_8);
    x[5] = f((d(r0) + d(r1)) * kCosPi2_8);

    r0 = x[14] - x[6];
    r1 = x[15] - x[7];
    x[14] += x[6];
    x[15] += x[7];
    x[6] = r0;
    x[7] = r1;

    butterfly_8_lanes(x);
    butterfly_8_lanes(x + 8);
}

template<class F>
QUELVARA_VORBIS_INLINE void butterfly_32_lanes(F* x)
{
    F r0 = x[30] - x[14];
    F r1 = x[31] - x[15];
    x[30] += x[14];
    x[31] += x[15];
    x[14] = r0;
    x[15] = r1;

    r0 = x[28] - x[12];
    r1 = x[29] - x[13];
    x[28] += x[12];
    x[29] += x[13];
    x[12] = f(d(r0) * kCosPi1_8 - d(r1) * kCosPi3_8);
    x[13] = f(d(r0) * kCosPi3_8 + d(r1) * kCosPi1_8);

    r0 = x[26] - x[10];
    r1 = x[27] - x[11];
    x[26] += x[10];
    x[27] += x[11];
    x[10] = f((d(r0) - d(r1)) * kCosPi2_8);
    x[11] = f((d(r0) + d(r1)) * kCosPi2_8);

    r0 = x[24] - x[8];
    r1 = x[25] - x[9];
    x[24] += x[8];
    x[25] += x[9];
    x[8] = f(d(r0) * kCosPi3_8 - d(r1) * kCosPi1_8);
    x[9] = f(d(r1) * kCosPi3_8 + d(r0) * kCosPi1_8);

    r0 = x[22] - x[6];
    r1 = x[7] - x[23];
    x[22] += x[6];
    x[23] += x[7];
    x[6] = r1;
    x[7] = r0;

    r0 = x[4] - x[20];
    r1 = x[5] - x[21];
    x[20] += x[4];
    x[21] += x[5];
    x[4] = f(d(r1) * kCosPi1_8 + d(r0) * kCosPi3_8);
    x[5] = f(d(r1) * kCosPi3_8 - d(r0) * kCosPi1_8);

    r0 = x[2] - x[18];
    r1 = x[3] - x[19];
    x[18] += x[2];
    x[19] += x[3];
    x[2] = f((d(r1) + d(r0)) * kCosPi2_8);
    x[3] = f((d(r1) - d(r0)) * kCosPi2_8);

    r0 = x[0] - x[16];
    r1 = x[1] - x[17];
    x[16] += x[0];
    x[17] += x[1];
    x[0] = f(d(r1) * kCosPi3_8 + d(r0) * kCosPi1_8);
    x[1] = f(d(r1) * kCosPi1_8 - d(r0) * kCosPi3_8);

    butterfly_16_lanes(x);
    butterfly_16_lanes(x + 16);
}

// One butterfly of `points` values with twiddles every `stride` entries.
void butterfly_generic(float const* T, float* x, std::size_t points, std::size_t stride)
{
    float* x1 = x + points - 8;
    float* x2 = x + (points >> 1) - 8;
    for (;;) {
        for (int half = 6; half >= 0; half -= 2) {
            float r0 = x1[half] - x2[half];
            float r1 = x1[half + 1] - x2[half + 1];
            x1[half] += x2[half];
            x1[half + 1] += x2[half + 1];
            x2[half] = f(d(r1) * d(T[1]) + d(r0) * d(T[0]));
            x2[half + 1] = f(d(r1) * d(T[0]) - d(r0) * d(T[1]));
            T += stride;
        }
        if (x2 == x)
            break;
        x1 -= 8;
        x2 -= 8;
    }
}

// The generic butterfly eight values a step: W holds, for each step, the
// first twiddles of the pairs at 0, 2, 4 and 6, then their second ones.
QUELVARA_VORBIS_INLINE void butterfly_generic_lanes(float const* W, float* x, std::size_t points)
{
    float* x1 = x + points - 8;
    float* x2 = x + (points >> 1) - 8;
    for (;;) {
        v8f a = load8(x1), b = load8(x2);
        v8f r = a - b;
        store8(x1, a + b);
        v4f r0 = evens(r), r1 = odds(r);
        v4f t0 = load4(W), t1 = load4(W + 4);
        v4f even = f(d(r1) * d(t1) + d(r0) * d(t0));
        v4f odd = f(d(r1) * d(t0) - d(r0) * d(t1));
        store8(x2, interleave(even, odd));
        W += 8;
        if (x2 == x)
            break;
        x1 -= 8;
        x2 -= 8;
    }
}

// The 32-point butterflies of four consecutive blocks at once.
QUELVARA_VORBIS_INLINE void butterfly_32_four(float* x)
{
    v4f v[32];
    for (std::size_t g = 0; g < 32; g += 4) {
        v4f a = load4(x + g), b = load4(x + 32 + g), c = load4(x + 64 + g), e = load4(x + 96 + g);
        transpose(a, b, c, e);
        v[g] = a;
        v[g + 1] = b;
        v[g + 2] = c;
        v[g + 3] = e;
    }
    butterfly_32_lanes(v);
    for (std::size_t g = 0; g < 32; g += 4) {
        v4f a = v[g], b = v[g + 1], c = v[g + 2], e = v[g + 3];
        transpose(a, b, c, e);
        store4(x + g, a);
        store4(x + 32 + g, b);
        store4(x + 64 + g, c);
        store4(x + 96 + g, e);
    }
}

// What the vector form needs of a transform.
struct Plan {
    float const* trig;
    std::int32_t const* bitrev;
    float const* butterfly;
    std::size_t n;
    std::uint32_t log2n;
};

// The mirrored copies that end both forms.
QUELVARA_VORBIS_INLINE void mirror(float* out, std::size_t n2, std::size_t n4)
{
    float const* iX = out + n2 + n4;
    float* oX1 = out + n4;
    float* oX2 = oX1;
    do {
        oX1 -= 4;
        iX -= 4;
        oX2[0] = -(oX1[3] = iX[3]);
        oX2[1] = -(oX1[2] = iX[2]);
        oX2[2] = -(oX1[1] = iX[1]);
        oX2[3] = -(oX1[0] = iX[0]);
        oX2 += 4;
    } while (oX2 < iX);

    iX = out + n2 + n4;
    oX1 = out + n2 + n4;
    oX2 = out + n2;
    do {
        oX1 -= 4;
        oX1[0] = iX[3];
        oX1[1] = iX[2];
        oX1[2] = iX[1];
        oX1[3] = iX[0];
        iX += 4;
    } while (oX1 > oX2);
}

// The inverse transform with every stage in lanes; the steps and their
// order are those of Mdct::backward_plain.
QUELVARA_VORBIS_INLINE void backward_lanes(Plan const& plan, float* out)
{
    std::size_t n = plan.n;
    std::size_t n2 = n >> 1;
    std::size_t n4 = n >> 2;
    float const* in = out;

    // Two rotations of the spectrum into the upper half.
    {
        float const* iX = in + n2 - 7;
        float* oX = out + n2 + n4;
        float const* T = plan.trig + n4;
        v4f const sign = { -1.0f, 1.0f, -1.0f, 1.0f };
        for (;;) {
            oX -= 4;
            // iX[7] is read along but not used.
            v8f v = load8(iX);
            v4f t = load4(T);
            v4f a = __builtin_shufflevector(v, v, 2, 0, 6, 4) * sign;
            v4f c = evens(v);
            v4f b = __builtin_shufflevector(t, t, 3, 3, 1, 1);
            v4f e = __builtin_shufflevector(t, t, 2, 2, 0, 0);
            store4(oX, f(d(a) * d(b) - d(c) * d(e)));
            T += 4;
            if (iX - in < 8)
                break;
            iX -= 8;
        }
    }
    {
        float const* iX = in + n2 - 8;
        float* oX = out + n2 + n4;
        float const* T = plan.trig + n4;
        v4f const sign = { 1.0f, -1.0f, 1.0f, -1.0f };
        for (;;) {
            T -= 4;
            v8f v = load8(iX);
            v4f t = load4(T);
            v4f a = __builtin_shufflevector(v, v, 4, 4, 0, 0);
            v4f c = __builtin_shufflevector(v, v, 6, 6, 2, 2) * sign;
            v4f b = __builtin_shufflevector(t, t, 3, 2, 1, 0);
            v4f e = __builtin_shufflevector(t, t, 2, 3, 0, 1);
            store4(oX, f(d(a) * d(b) + d(c) * d(e)));
            oX += 4;
            if (iX - in < 8)
                break;
            iX -= 8;
        }
    }

    // Butterflies on the upper half.
    {
        float* x = out + n2;
        std::size_t points = n2;
        float const* W = plan.butterfly;
        int stages = int(plan.log2n) - 5;
        if (--stages > 0) {
            butterfly_generic_lanes(W, x, points);
            W += points / 2;
        }
        for (int i = 1; --stages > 0; ++i) {
            for (std::size_t j = 0; j < (std::size_t(1) << i); ++j)
                butterfly_generic_lanes(W, x + (points >> i) * j, points >> i);
            W += (points >> i) / 2;
        }
        std::size_t j = 0;
        for (; j + 128 <= points; j += 128)
            butterfly_32_four(x + j);
        for (; j < points; j += 32)
            butterfly_32_lanes(x + j);
    }

    // Bit reversal into both halves, four pairs a step.
    {
        std::int32_t const* bit = plan.bitrev;
        float* w0 = out;
        float* x = out + n2;
        float* w1 = x;
        float const* T = plan.trig + n;
        do {
            v4f a0 = { x[bit[0]], x[bit[2]], x[bit[4]], x[bit[6]] };
            v4f a1 = { x[bit[0] + 1], x[bit[2] + 1], x[bit[4] + 1], x[bit[6] + 1] };
            v4f b0 = { x[bit[1]], x[bit[3]], x[bit[5]], x[bit[7]] };
            v4f b1 = { x[bit[1] + 1], x[bit[3] + 1], x[bit[5] + 1], x[bit[7] + 1] };
            v8f t = load8(T);
            v4f te = evens(t), to = odds(t);
            v4f r0 = a1 - b1;
            v4f r1 = a0 + b0;
            v4f r2 = f(d(r1) * d(te) + d(r0) * d(to));
            v4f r3 = f(d(r1) * d(to) - d(r0) * d(te));
            v4f s0 = f((d(a1) + d(b1)) * 0.5);
            v4f s1 = f((d(a0) - d(b0)) * 0.5);
            store8(w0, interleave(s0 + r2, s1 + r3));
            v8f low = interleave(s0 - r2, r3 - s1);
            w1 -= 8;
            store8(w1, __builtin_shufflevector(low, low, 6, 7, 4, 5, 2, 3, 0, 1));
            T += 8;
            bit += 8;
            w0 += 8;
        } while (w0 < w1);
    }

    // Final rotation, then the mirrored copies.
    {
        float* oX1 = out + n2 + n4;
        float* oX2 = out + n2 + n4;
        float const* iX = out;
        float const* T = plan.trig + n2;
        do {
            oX1 -= 4;
            v8f i = load8(iX), t = load8(T);
            v4f e = evens(i), o = odds(i), te = evens(t), to = odds(t);
            v4f one = f(d(e) * d(to) - d(o) * d(te));
            store4(oX1, __builtin_shufflevector(one, one, 3, 2, 1, 0));
            store4(oX2, f(-(d(e) * d(te) + d(o) * d(to))));
            oX2 += 4;
            iX += 8;
            T += 8;
        } while (iX < oX1);
    }
    mirror(out, n2, n4);
}

#ifndef QUELVARA_NO_VECTOR
void backward_vector(Plan const& plan, float* out) { backward_lanes(plan, out); }
#endif

#if !defined(QUELVARA_NO_VECTOR) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_VORBIS_AVX2 1
// The same program compiled for AVX2, four doubles to a register.
[[gnu::target("avx2")]] void backward_vector_avx2(Plan const& plan, float* out) { backward_lanes(plan, out); }
#endif

} // namespace

void butterfly_16(float* x) { butterfly_16_lanes(x); }

Mdct::Mdct(std::size_t n)
    : m_trig(n + n / 4)
    , m_bitrev(n / 4)
    , m_n(n)
{
    while ((std::size_t(1) << m_log2n) < n)
        ++m_log2n;
    float* T = m_trig.data();
    std::size_t n2 = n >> 1;
    double dn = double(n);
    for (std::size_t i = 0; i < n / 4; ++i) {
        T[i * 2] = float(quelvara_base::pm::cos(kPiF / dn * double(4 * i)));
        T[i * 2 + 1] = float(-quelvara_base::pm::sin(kPiF / dn * double(4 * i)));
        T[n2 + i * 2] = float(quelvara_base::pm::cos(kPiF / (2 * dn) * double(2 * i + 1)));
        T[n2 + i * 2 + 1] = float(quelvara_base::pm::sin(kPiF / (2 * dn) * double(2 * i + 1)));
    }
    for (std::size_t i = 0; i < n / 8; ++i) {
        T[n + i * 2] = float(quelvara_base::pm::cos(kPiF / dn * double(4 * i + 2)) * 0.5);
        T[n + i * 2 + 1] = float(-quelvara_base::pm::sin(kPiF / dn * double(4 * i + 2)) * 0.5);
    }
    std::int32_t mask = (std::int32_t(1) << (m_log2n - 1)) - 1;
    for (std::size_t i = 0; i < n / 8; ++i) {
        std::int32_t acc = 0;
        for (std::uint32_t j = 0; j + 2 <= m_log2n; ++j)
            if ((i >> (m_log2n - 2 - j)) & 1)
                acc |= std::int32_t(1) << j;
        m_bitrev[i * 2] = ((~acc) & mask) - 1;
        m_bitrev[i * 2 + 1] = acc;
    }

    // The generic butterfly levels in the order the vector form takes their
    // twiddles: level i runs on n/2 >> i points with a stride of 4 << i, and
    // each of its steps takes the pairs at 6, 4, 2 and 0 of eight values.
    std::size_t levels = m_log2n > 6 ? m_log2n - 6 : 0;
    for (std::size_t level = 0; level < levels; ++level) {
        std::size_t points = n2 >> level;
        std::size_t stride = std::size_t(4) << level;
        for (std::size_t step = 0; step < points / 16; ++step) {
            for (std::size_t lane = 0; lane < 4; ++lane)
                m_butterfly.push_back(T[(4 * step + 3 - lane) * stride]);
            for (std::size_t lane = 0; lane < 4; ++lane)
                m_butterfly.push_back(T[(4 * step + 3 - lane) * stride + 1]);
        }
    }
}

void Mdct::backward(std::span<float> data) const
{
#ifdef QUELVARA_NO_VECTOR
    backward_plain(data);
#else
    Plan plan { m_trig.data(), m_bitrev.data(), m_butterfly.data(), m_n, m_log2n };
#ifdef QUELVARA_VORBIS_AVX2
    if (quelvara_base::has_avx2()) {
        backward_vector_avx2(plan, data.data());
        return;
    }
#endif
    backward_vector(plan, data.data());
#endif
}

void Mdct::backward_plain(std::span<float> data) const
{
    std::size_t n = m_n;
    std::size_t n2 = n >> 1;
    std::size_t n4 = n >> 2;
    float* out = data.data();
    float const* in = data.data();

    // Two rotations of the spectrum into the upper half.
    {
        float const* iX = in + n2 - 7;
        float* oX = out + n2 + n4;
        float const* T = m_trig.data() + n4;
        for (;;) {
            oX -= 4;
            oX[0] = f(-(d(iX[2]) * d(T[3])) - d(iX[0]) * d(T[2]));
            oX[1] = f(d(iX[0]) * d(T[3]) - d(iX[2]) * d(T[2]));
            oX[2] = f(-(d(iX[6]) * d(T[1])) - d(iX[4]) * d(T[0]));
            oX[3] = f(d(iX[4]) * d(T[1]) - d(iX[6]) * d(T[0]));
            T += 4;
            if (iX - in < 8)
                break;
            iX -= 8;
        }
    }
    {
        float const* iX = in + n2 - 8;
        float* oX = out + n2 + n4;
        float const* T = m_trig.data() + n4;
        for (;;) {
            T -= 4;
            oX[0] = f(d(iX[4]) * d(T[3]) + d(iX[6]) * d(T[2]));
            oX[1] = f(d(iX[4]) * d(T[2]) - d(iX[6]) * d(T[3]));
            oX[2] = f(d(iX[0]) * d(T[1]) + d(iX[2]) * d(T[0]));
            oX[3] = f(d(iX[0]) * d(T[0]) - d(iX[2]) * d(T[1]));
            oX += 4;
            if (iX - in < 8)
                break;
            iX -= 8;
        }
    }

    // Butterflies on the upper half.
    {
        float* x = out + n2;
        std::size_t points = n2;
        float const* T = m_trig.data();
        int stages = int(m_log2n) - 5;
        if (--stages > 0)
            butterfly_generic(T, x, points, 4);
        for (int i = 1; --stages > 0; ++i)
            for (std::size_t j = 0; j < (std::size_t(1) << i); ++j)
                butterfly_generic(T, x + (points >> i) * j, points >> i, std::size_t(4) << i);
        for (std::size_t j = 0; j < points; j += 32)
            butterfly_32_lanes(x + j);
    }

    // Bit reversal into both halves.
    {
        std::int32_t const* bit = m_bitrev.data();
        float* w0 = out;
        float* x = out + n2;
        float* w1 = x;
        float const* T = m_trig.data() + n;
        do {
            float const* x0 = x + bit[0];
            float const* x1 = x + bit[1];
            float r0 = x0[1] - x1[1];
            float r1 = x0[0] + x1[0];
            float r2 = f(d(r1) * d(T[0]) + d(r0) * d(T[1]));
            float r3 = f(d(r1) * d(T[1]) - d(r0) * d(T[0]));
            w1 -= 4;
            r0 = f((d(x0[1]) + d(x1[1])) * 0.5);
            r1 = f((d(x0[0]) - d(x1[0])) * 0.5);
            w0[0] = r0 + r2;
            w1[2] = r0 - r2;
            w0[1] = r1 + r3;
            w1[3] = r3 - r1;

            x0 = x + bit[2];
            x1 = x + bit[3];
            r0 = x0[1] - x1[1];
            r1 = x0[0] + x1[0];
            r2 = f(d(r1) * d(T[2]) + d(r0) * d(T[3]));
            r3 = f(d(r1) * d(T[3]) - d(r0) * d(T[2]));
            r0 = f((d(x0[1]) + d(x1[1])) * 0.5);
            r1 = f((d(x0[0]) - d(x1[0])) * 0.5);
            w0[2] = r0 + r2;
            w1[0] = r0 - r2;
            w0[3] = r1 + r3;
            w1[1] = r3 - r1;

            T += 4;
            bit += 4;
            w0 += 4;
        } while (w0 < w1);
    }

    // Final rotation, then the mirrored copies.
    {
        float* oX1 = out + n2 + n4;
        float* oX2 = out + n2 + n4;
        float const* iX = out;
        float const* T = m_trig.data() + n2;
        do {
            oX1 -= 4;
            oX1[3] = f(d(iX[0]) * d(T[1]) - d(iX[1]) * d(T[0]));
            oX2[0] = f(-(d(iX[0]) * d(T[0]) + d(iX[1]) * d(T[1])));
            oX1[2] = f(d(iX[2]) * d(T[3]) - d(iX[3]) * d(T[2]));
            oX2[1] = f(-(d(iX[2]) * d(T[2]) + d(iX[3]) * d(T[3])));
            oX1[1] = f(d(iX[4]) * d(T[5]) - d(iX[5]) * d(T[4]));
            oX2[2] = f(-(d(iX[4]) * d(T[4]) + d(iX[5]) * d(T[5])));
            oX1[0] = f(d(iX[6]) * d(T[7]) - d(iX[7]) * d(T[6]));
            oX2[3] = f(-(d(iX[6]) * d(T[6]) + d(iX[7]) * d(T[7])));
            oX2 += 4;
            iX += 8;
            T += 8;
        } while (iX < oX1);
    }
    mirror(out, n2, n4);
}

} // namespace mdct

// ---------------------------------------------------------------------------
// Window slopes

namespace window {

namespace {

struct Slopes {
    std::array<std::vector<float>, 8> tables;

    Slopes()
    {
        for (std::size_t t = 0; t < 8; ++t) {
            std::size_t m = std::size_t(32) << t;
            auto& table = tables[t];
            table.resize(m);
            for (std::size_t i = 0; i < m; ++i) {
                double s = quelvara_base::pm::sin((double(i) + 0.5) / double(m) * 3.14159265358979323846 * 0.5);
                double w = quelvara_base::pm::sin(s * (s * (3.14159265358979323846 / 2)));
                // The slopes are the curve rounded to ten decimals, then to
                // float: printing with ten decimals and reading the text back
                // gives exactly those values.
                char text[32];
                std::snprintf(text, sizeof text, "%.10f", w);
                table[i] = std::strtof(text, nullptr);
            }
        }
    }
};

} // namespace

std::span<const float> window(std::size_t n)
{
    static Slopes const slopes; // thread-safe one-time initialisation
    for (std::size_t t = 0; t < 8; ++t)
        if (n == (std::size_t(64) << t))
            return slopes.tables[t];
    return {};
}

} // namespace window

// ---------------------------------------------------------------------------
// Packet decoding

bool synthesis(Setup const& setup, Packet const& packet, std::span<const std::uint8_t> bytes, DecodedBlock& block)
{
    Bits bits(bytes);
    if (bytes.empty() || bits.read(1) != 0)
        return false;
    std::int64_t mode_number = bits.read(setup.mode_bits);
    if (mode_number < 0 || std::size_t(mode_number) >= setup.modes.size())
        return false;
    VorbisMode const& mode = setup.modes[std::size_t(mode_number)];
    if (mode.long_block) {
        bits.read(1);
        if (bits.read(1) < 0)
            return false;
    }
    std::size_t n = setup.block_sizes[mode.long_block ? 1 : 0];
    std::size_t half = n / 2;
    Mapping const& mapping = setup.mappings[mode.mapping];
    std::size_t channels = setup.channels;

    block.pcm.resize(channels);
    for (auto& channel : block.pcm)
        channel.assign(n, 0.0f);
    block.block_flag = mode.long_block ? 1 : 0;
    block.granule_position = packet.granule_position;
    block.packet_number = packet.number;
    block.last = packet.last;

    std::vector<std::optional<FloorMemo>> memos(channels);
    std::vector<bool> in_use(channels, false);
    for (std::size_t c = 0; c < channels; ++c) {
        Floor const& floor = setup.floors[mapping.submaps[mapping.mux[c]].first];
        if (auto const* f0 = std::get_if<Floor0>(&floor))
            memos[c] = f0->inverse1(bits, setup.books);
        else
            memos[c] = std::get<std::unique_ptr<Floor1>>(floor)->inverse1(bits, setup.books);
        in_use[c] = memos[c].has_value();
    }
    for (auto const& [magnitude, angle] : mapping.coupling) {
        if (in_use[magnitude] || in_use[angle]) {
            in_use[magnitude] = true;
            in_use[angle] = true;
        }
    }

    std::vector<std::vector<float>*> spectra;
    std::vector<bool> flags;
    for (std::size_t s = 0; s < mapping.submaps.size(); ++s) {
        spectra.clear();
        flags.clear();
        for (std::size_t c = 0; c < channels; ++c) {
            if (mapping.mux[c] == s) {
                spectra.push_back(&block.pcm[c]);
                flags.push_back(in_use[c]);
            }
        }
        std::unique_ptr<bool[]> decode(new bool[flags.size() + 1]);
        for (std::size_t i = 0; i < flags.size(); ++i)
            decode[i] = flags[i];
        setup.residues[mapping.submaps[s].second].inverse(bits, setup.books, spectra,
                                                          std::span<const bool>(decode.get(), flags.size()), n);
    }

    for (std::size_t step = mapping.coupling.size(); step-- > 0;) {
        float* M = block.pcm[mapping.coupling[step].first].data();
        float* A = block.pcm[mapping.coupling[step].second].data();
        for (std::size_t i = 0; i < half; ++i) {
            float m = M[i], a = A[i];
            if (m > 0) {
                if (a > 0) {
                    A[i] = m - a;
                } else {
                    A[i] = m;
                    M[i] = m + a;
                }
            } else {
                if (a > 0) {
                    A[i] = m + a;
                } else {
                    A[i] = m;
                    M[i] = m - a;
                }
            }
        }
    }

    for (std::size_t c = 0; c < channels; ++c) {
        Floor const& floor = setup.floors[mapping.submaps[mapping.mux[c]].first];
        // A channel brought into use only by coupling has no memo: its spectrum is cleared.
        std::optional<FloorMemo> const& memo = memos[c];
        if (auto const* f0 = std::get_if<Floor0>(&floor))
            f0->inverse2(memo, block.pcm[c], half);
        else
            std::get<std::unique_ptr<Floor1>>(floor)->inverse2(memo, block.pcm[c], half);
    }

    Mdct const& transform = setup.transforms[mode.long_block ? 1 : 0];
    for (auto& channel : block.pcm)
        transform.backward(channel);
    return true;
}

} // namespace quelvara4_data::vorbis
