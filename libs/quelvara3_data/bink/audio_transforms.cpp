// Split-radix FFT, real DFT and DCT-III of the Bink audio decoder. Every
// table is computed in double precision at construction and rounded to f32;
// the transforms themselves compute in f32 in a fixed order.
#include "quelvara3_data/bink/audio_transforms.h"

#include "quelvara_base/portable_math.h"

#include <numbers>

namespace quelvara3_data::bink {

namespace pm = quelvara_base::pm;

// The mirrored half repeats positive values where the real cosine turns negative: for size 16,
// entries 5, 6 and 7 equal entries 3, 2 and 1. The transforms below take their sines from the
// first quarter, since entry size/4 - k is cos(π/2 - 2πk/size) = sin(2πk/size).
std::vector<float> cosine_table(std::uint32_t size)
{
    std::vector<float> table(size / 2, 0.0f);
    double const step = 2.0 * std::numbers::pi / double(size);
    std::uint32_t last = std::min(size / 4, size / 2 - 1);
    for (std::uint32_t i = 0; i <= last; ++i)
        table[i] = float(pm::cos(double(i) * step));
    for (std::uint32_t i = 1; i < size / 4; ++i)
        table[size / 2 - i] = table[i];
    return table;
}

// The lower half of the indices recurses into the even points (times 2), the two upper quarters
// into the points 4e + 1 and 4e - 1. `inverse` swaps the two signs, which reverses the direction
// of the transform. Results may leave 0..n-1: forward with n = 4 gives 0, 2, -1, 5, so the caller
// must reduce them modulo n.
std::int32_t split_radix_permutation(std::int32_t i, std::int32_t n, bool inverse)
{
    if (n <= 2)
        return i & 1;
    std::int32_t m = n >> 1;
    if (!(i & m))
        return split_radix_permutation(i, m, inverse) * 2;
    m >>= 1;
    std::int32_t e = split_radix_permutation(i, m, inverse);
    return ((i & m) == 0) == inverse ? e * 4 + 1 : e * 4 - 1;
}

// ---- FFT ----

namespace {

constexpr float kSqrtHalf = 0.70710677f;

struct Complex {
    float re, im;
};

// The index counts complex values, so point i starts at float 2i.
inline Complex& at(float* z, std::size_t i) { return *reinterpret_cast<Complex*>(z + 2 * i); }

// With a = (t1, t2) and b = (t5, t6), this leaves p0 ± (a + b) in p0 and p2, and p1 ∓ i(a - b) in
// p1 and p3. The t values are passed by copy because untwiddled hands over the fields of p2 and p3
// that are overwritten here.
inline void butterflies(Complex& p0, Complex& p1, Complex& p2, Complex& p3, float t1, float t2, float t5, float t6)
{
    float t3 = t5 - t1;
    t5 = t5 + t1;
    p2.re = p0.re - t5;
    p0.re = p0.re + t5;
    p3.im = p1.im - t3;
    p1.im = p1.im + t3;
    float t4 = t2 - t6;
    t6 = t2 + t6;
    p3.re = p1.re - t4;
    p1.re = p1.re + t4;
    p2.im = p0.im - t6;
    p0.im = p0.im + t6;
}

// Rotates p2 by the conjugate of w and p3 by w itself, matching the 4e + 1 and 4e - 1 quarters of
// the permutation. One cosine and sine pair therefore serves both.
inline void twiddled(Complex& p0, Complex& p1, Complex& p2, Complex& p3, float wre, float wim)
{
    float t1 = p2.re * wre + p2.im * wim;
    float t2 = p2.im * wre - p2.re * wim;
    float t5 = p3.re * wre - p3.im * wim;
    float t6 = p3.re * wim + p3.im * wre;
    butterflies(p0, p1, p2, p3, t1, t2, t5, t6);
}

inline void untwiddled(Complex& p0, Complex& p1, Complex& p2, Complex& p3)
{
    butterflies(p0, p1, p2, p3, p2.re, p2.im, p3.re, p3.im);
}

// Expects the points in permuted order (0, 2, 1, 3 for n = 4 forward) and leaves the spectrum in
// natural order.
void fft4(float* z)
{
    Complex& z0 = at(z, 0);
    Complex& z1 = at(z, 1);
    Complex& z2 = at(z, 2);
    Complex& z3 = at(z, 3);
    float t1 = z0.re + z1.re;
    float t3 = z0.re - z1.re;
    float t6 = z3.re + z2.re;
    float t8 = z3.re - z2.re;
    float t2 = z0.im + z1.im;
    float t4 = z0.im - z1.im;
    float t5 = z2.im + z3.im;
    float t7 = z2.im - z3.im;
    z0 = Complex{t1 + t6, t2 + t5};
    z1 = Complex{t3 + t7, t4 + t8};
    z2 = Complex{t1 - t6, t2 - t5};
    z3 = Complex{t3 - t7, t4 - t8};
}

// A 4-point transform of the first half and two 2-point ones of the quarters, then the joining
// step. The sums stay in t1 to t6 because butterflies writes z4 and z6 directly, while the
// differences wait in z5 and z7 for their 45° twiddle.
void fft8(float* z)
{
    fft4(z);
    Complex& z4 = at(z, 4);
    Complex& z5 = at(z, 5);
    Complex& z6 = at(z, 6);
    Complex& z7 = at(z, 7);
    float t1 = z4.re + z5.re;
    z5.re = z4.re - z5.re;
    float t2 = z4.im + z5.im;
    z5.im = z4.im - z5.im;
    float t5 = z6.re + z7.re;
    z7.re = z6.re - z7.re;
    float t6 = z6.im + z7.im;
    z7.im = z6.im - z7.im;
    butterflies(at(z, 0), at(z, 2), at(z, 4), at(z, 6), t1, t2, t5, t6);
    twiddled(at(z, 1), at(z, 3), z5, z7, kSqrtHalf, kSqrtHalf);
}

} // namespace

Fft::Fft(unsigned m, bool inverse) : m_bits(m)
{
    std::int32_t n = std::int32_t(1) << m;
    m_permutation.assign(std::size_t(n), 0);
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t p = -split_radix_permutation(j, n, inverse);
        // The remainder of a negative number is negative in C++, hence the second step: for n = 4,
        // -5 becomes -1 and then 3.
        p = ((p % n) + n) % n;
        m_permutation[std::size_t(p)] = std::uint16_t(j);
    }
    // Table k - 4 belongs to 2^k points; 4 and 8 points need none.
    for (unsigned k = 4; k <= m; ++k)
        m_cosines.push_back(cosine_table(1u << k));
}

// Joins a finished half (points 0 to 2q - 1) and two finished quarters into n points. w[k] is the
// cosine and w[q - k] the sine of 2πk/n. Points 0 and 1 are done first so that the loop can go on
// in pairs; q is even because run calls this only for m of 5 or more.
void Fft::pass(float* z, unsigned m) const
{
    std::size_t n = std::size_t(1) << m;
    std::size_t q = n / 4;
    std::vector<float> const& w = m_cosines[m - 4];
    untwiddled(at(z, 0), at(z, q), at(z, 2 * q), at(z, 3 * q));
    twiddled(at(z, 1), at(z, q + 1), at(z, 2 * q + 1), at(z, 3 * q + 1), w[1], w[q - 1]);
    for (std::size_t k = 2; k < q; k += 2) {
        twiddled(at(z, k), at(z, k + q), at(z, k + 2 * q), at(z, k + 3 * q), w[k], w[q - k]);
        twiddled(at(z, k + 1), at(z, k + 1 + q), at(z, k + 1 + 2 * q), at(z, k + 1 + 3 * q), w[k + 1], w[q - k - 1]);
    }
}

void Fft::run(float* z, unsigned m) const
{
    switch (m) {
    case 2:
        fft4(z);
        return;
    case 3:
        fft8(z);
        return;
    // The 16-point join is written out: w[1] and w[3] are the cosine and sine of 22.5°, swapped
    // for point 3.
    case 4: {
        fft8(z);
        fft4(z + 16);
        fft4(z + 24);
        std::vector<float> const& w = m_cosines[0];
        untwiddled(at(z, 0), at(z, 4), at(z, 8), at(z, 12));
        twiddled(at(z, 2), at(z, 6), at(z, 10), at(z, 14), kSqrtHalf, kSqrtHalf);
        twiddled(at(z, 1), at(z, 5), at(z, 9), at(z, 13), w[1], w[3]);
        twiddled(at(z, 3), at(z, 7), at(z, 11), at(z, 15), w[3], w[1]);
        return;
    }
    default: {
        std::size_t n = std::size_t(1) << m;
        run(z, m - 1);
        run(z + n, m - 2);          // complex point n/2
        run(z + n + n / 2, m - 2);  // complex point 3n/4
        pass(z, m);
        return;
    }
    }
}

void Fft::fft(std::span<float> z) const
{
    if (z.size() < (std::size_t(2) << m_bits))
        return;
    run(z.data(), m_bits);
}

// The copy is needed because values scatter to new places and would overwrite inputs not yet
// moved. A span that is too short is left unchanged.
void Fft::permute_and_run(std::span<float> z) const
{
    std::size_t n = m_permutation.size();
    if (z.size() < 2 * n)
        return;
    std::vector<float> copy(z.begin(), z.begin() + std::ptrdiff_t(2 * n));
    for (std::size_t j = 0; j < n; ++j) {
        z[2 * m_permutation[j]] = copy[2 * j];
        z[2 * m_permutation[j] + 1] = copy[2 * j + 1];
    }
    run(z.data(), m_bits);
}

// ---- Real DFT ----

Rdft::Rdft(unsigned m, unsigned type)
    : m_fft(m - 1, type == 1 || type == 2)
    , m_cosines(cosine_table(1u << m))
    , m_bits(m)
    , m_sign(type >= 2 ? 1.0f : -1.0f)
    , m_inverse((type & 1) != 0)
{
    // The n reals are handled as n/2 complex values, hence m - 1 for the inner FFT. Its direction
    // is independent of m_inverse: type 2 runs it inverted although it goes from samples to
    // spectrum.
    std::uint32_t n = 1u << m;
    m_sines.assign(n / 2, 0.0f);
    for (std::uint32_t i = 0; i < n / 4; ++i) {
        m_sines[i] = float(pm::sin(2.0 * std::numbers::pi * double(i) / double(n)));
        m_sines[n / 4 + i] = -m_sines[i];
    }
    m_sine_offset = (type == 1 || type == 2) ? 0 : n / 4;
}

void Rdft::calc(std::span<float> d) const
{
    std::size_t n = std::size_t(1) << m_bits;
    if (d.size() < n)
        return;
    // From samples, the FFT comes first and the loop then separates the spectra of even and odd
    // samples; to samples, the loop rebuilds the packed spectrum before the FFT.
    if (!m_inverse)
        m_fft.permute_and_run(d);
    // The first and the middle bin are both real and share d[0] and d[1].
    float e = d[0];
    d[0] = e + d[1];
    d[1] = e - d[1];
    float const k2 = 0.5f - (m_inverse ? 1.0f : 0.0f);
    float const* s_table = m_sines.data() + m_sine_offset;
    // Bins i and n/2 - i are handled together. For n = 16 the float pairs start at 2 and 14, 4 and
    // 12, 6 and 10; the bin at 8 is its own partner and only has its sign set below.
    for (std::size_t i = 1; i < n / 4; ++i) {
        std::size_t i1 = 2 * i;
        std::size_t i2 = n - i1;
        float c = m_cosines[i];
        float s = s_table[i];
        float ev_re = (d[i1] + d[i2]) * 0.5f;
        float od_im = (d[i1] - d[i2]) * -k2;
        float ev_im = (d[i1 + 1] - d[i2 + 1]) * 0.5f;
        float od_re = k2 * (d[i1 + 1] + d[i2 + 1]);
        d[i1] = (ev_re + od_re * c) - od_im * s;
        d[i1 + 1] = (ev_im + od_im * c) + od_re * s;
        d[i2] = (ev_re - od_re * c) + od_im * s;
        d[i2 + 1] = (od_im * c - ev_im) + od_re * s;
    }
    d[n / 2 + 1] = m_sign * d[n / 2 + 1];
    if (m_inverse) {
        d[0] *= 0.5f;
        d[1] *= 0.5f;
        m_fft.permute_and_run(d);
    }
}

// ---- DCT-III ----

Dct3::Dct3(unsigned m) : m_cosines(cosine_table(4u << m)), m_rdft(m, 1), m_bits(m)
{
    std::uint32_t n = 1u << m;
    m_cosecants.assign(n / 2, 0.0f);
    for (std::uint32_t i = 0; i < n / 2; ++i)
        m_cosecants[i] = float(0.5 / pm::sin(std::numbers::pi * double(2 * i + 1) / double(2 * n)));
}

void Dct3::calc(std::span<float> d) const
{
    std::size_t n = std::size_t(1) << m_bits;
    if (d.size() < n)
        return;
    float next = d[n - 1];
    // Must run downwards: each step reads d[i - 1] and d[i + 1] and overwrites d[i] and d[i + 1],
    // so going up would read d[i - 1] already changed. d[n - 1] is saved beforehand because the
    // first step replaces it.
    for (std::size_t i = n - 2; i >= 2; i -= 2) {
        float val1 = d[i];
        float val2 = d[i - 1] - d[i + 1];
        float c = m_cosines[i];
        float s = m_cosines[n - i];
        d[i] = val1 * c + val2 * s;
        d[i + 1] = val1 * s - val2 * c;
    }
    d[1] = next + next;
    m_rdft.calc(d);
    float const inv = 1.0f / float(n);
    // Each mirrored pair is resolved together, since both outputs need both inputs. For n = 8 and
    // only d[0] = 8, the real DFT yields 4 everywhere, t1 and t2 are 0.5, g is 0 and each output
    // is 1.
    for (std::size_t i = 0; i < n / 2; ++i) {
        float t1 = inv * d[i];
        float t2 = inv * d[n - 1 - i];
        float g = m_cosecants[i] * (t1 - t2);
        d[i] = (t1 + t2) + g;
        d[n - 1 - i] = (t1 + t2) - g;
    }
}

} // namespace quelvara3_data::bink
