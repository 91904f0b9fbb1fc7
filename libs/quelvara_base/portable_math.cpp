// fdlibm's trigonometric kernels and argument reduction, written the way musl's libm runs them.
#include "quelvara_base/portable_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quelvara_base::pm {

namespace {

// Computes sine, cosine, tangent and their inverses for doubles from polynomial and rational
// kernels, working on the raw bits where a range has to be chosen. The forward functions send
// small arguments straight to a kernel and larger ones through rem_pio2, which returns a quadrant
// count and a remainder split into two doubles; the quadrant then picks the kernel and the sign.
// The inverse functions map their argument into a short interval by an identity and add a split
// constant back. No state is shared between calls. The grouping of each expression carries part of
// the result, so a reordered sum gives different bits.
constexpr double from_words(std::uint32_t hi, std::uint32_t lo)
{
    return std::bit_cast<double>((std::uint64_t(hi) << 32) | lo);
}

// The high word holds the sign, the 11 exponent bits and the top 20 mantissa bits. With the sign
// bit cleared, such words order finite magnitudes as plain integers, which is how the range tests
// below work: 1.0 gives 0x3FF00000 and 2.0 gives 0x40000000.
std::uint32_t high_word(double x) { return std::uint32_t(std::bit_cast<std::uint64_t>(x) >> 32); }
std::uint32_t low_word(double x) { return std::uint32_t(std::bit_cast<std::uint64_t>(x)); }
// At most 21 significant bits remain, so the product of two such values fits a double's 53 bits
// and is exact, barring overflow and underflow. The correction terms in kernel_tan, asin and acos
// rest on this.
double with_low_word_zero(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & 0xFFFFFFFF00000000ull); }

// ---------------------------------------------------------------------------
// Multi-precision reduction of huge arguments by pi/2.

// 2/pi in 24-bit digits, enough for every finite double.
constexpr std::int32_t kTwoOverPi[] = {
    0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62, 0x95993C, 0x439041, 0xFE5163, 0xABDEBB,
    0xC561B7, 0x246E3A, 0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129, 0xA73EE8, 0x8235F5,
    0x2EBB44, 0x84E99C, 0x7026B4, 0x5F7E41, 0x3991D6, 0x398353, 0x39F49C, 0x845F8B, 0xBDF928, 0x3B1FF8,
    0x97FFDE, 0x05980F, 0xEF2F11, 0x8B5A0A, 0x6D1F6D, 0x367ECF, 0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D,
    0x7527BA, 0xC7EBE5, 0xF17B3D, 0x0739F7, 0x8A5292, 0xEA6BFB, 0x5FB11F, 0x8D5D08, 0x560330, 0x46FC7B,
    0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3, 0x91615E, 0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880,
    0x4D7327, 0x310606, 0x1556CA, 0x73A8C9, 0x60E27B, 0xC08C6B,
};

// pi/2 in pieces of 24 significant bits.
constexpr double kPiOver2Pieces[] = {
    from_words(0x3FF921FB, 0x40000000), from_words(0x3E74442D, 0x00000000),
    from_words(0x3CF84698, 0x80000000), from_words(0x3B78CC51, 0x60000000),
    from_words(0x39F01B83, 0x80000000), from_words(0x387A2520, 0x40000000),
    from_words(0x36E38222, 0x80000000), from_words(0x3569F31D, 0x00000000),
};

// Reduces x[0..nx) (24-bit digits of the argument scaled by 2^-e0) and
// returns the quadrant in its low three bits with the remainder in y[0] + y[1].
int rem_pio2_large(double const* x, double* y, int e0, int nx)
{
    constexpr int jk = 4; // terms for double precision
    constexpr int jp = jk;
    std::int32_t iq[20];
    double f[20], fq[20], q[20];
    double z, fw;

    int jx = nx - 1;
    // Digits of 2/pi before index jv would only add multiples of 8 to the quotient, which the
    // quadrant ignores. For e0 = 50, jv is 47 / 24 = 1 and q0 is 50 - 48 = 2.
    int jv = (e0 - 3) / 24;
    if (jv < 0)
        jv = 0;
    int q0 = e0 - 24 * (jv + 1);

    // The products start jx digits before jv, so j can be negative; those positions count as zero
    // digits.
    int j = jv - jx;
    int m = jx + jk;
    for (int i = 0; i <= m; i++, j++)
        f[i] = j < 0 ? 0.0 : double(kTwoOverPi[j]);

    // Each q[i] sums at most three products of 24-bit integers, so it stays below 2^50 and is
    // exact.
    for (int i = 0; i <= jk; i++) {
        fw = 0.0;
        for (j = 0; j <= jx; j++)
            fw += x[j] * f[jx + i - j];
        q[i] = fw;
    }

    int jz = jk;
    int n, ih;
    for (;;) {
        int i = 0;
        // Carries run from the least significant term upwards. iq[0] ends up as the lowest 24-bit
        // digit, iq[jz - 1] as the highest, and z keeps what lies above them. q itself is not
        // changed, so the loop can start again with more terms.
        for (j = jz, z = q[jz]; j > 0; i++, j--) {
            fw = double(std::int32_t(0x1p-24 * z));
            iq[i] = std::int32_t(z - 0x1p24 * fw);
            z = q[j - 1] + fw;
        }

        z = std::scalbn(z, q0);
        // Only the quotient modulo 8 matters, so whole multiples of 8 are dropped before the
        // conversion to an integer.
        z -= 8.0 * std::floor(z * 0.125);
        n = std::int32_t(z);
        z -= double(n);
        ih = 0;
        // With q0 of 1 or 2, the lowest q0 bits of the integer part still sit at the top of the
        // highest digit. They move into n, and the next bit tells whether the fraction is at least
        // one half.
        if (q0 > 0) {
            i = iq[jz - 1] >> (24 - q0);
            n += i;
            iq[jz - 1] -= i << (24 - q0);
            ih = iq[jz - 1] >> (23 - q0);
        } else if (q0 == 0) {
            ih = iq[jz - 1] >> 23;
        } else if (z >= 0.5) {
            // The value 2 marks that the half was found in z itself, so z must be complemented
            // along with the digits.
            ih = 2;
        }

        // A fraction of one half or more is replaced by 1 minus the fraction, and n goes up by
        // one. The remainder then changes sign, which the ih tests on y at the end put back.
        if (ih > 0) {
            n += 1;
            int carry = 0;
            // This subtracts the digits from one in base 2^24: the lowest non-zero digit from
            // 0x1000000, each one above it from 0xffffff. From low to high, 0, 5, 7 becomes 0,
            // 0xfffffb, 0xfffff8.
            for (i = 0; i < jz; i++) {
                j = iq[i];
                if (carry == 0) {
                    if (j != 0) {
                        carry = 1;
                        iq[i] = 0x1000000 - j;
                    }
                } else {
                    iq[i] = 0xffffff - j;
                }
            }
            // The top q0 bits of the highest digit went into n, and the complement has set them
            // again, so they are masked off.
            if (q0 == 1)
                iq[jz - 1] &= 0x7fffff;
            else if (q0 == 2)
                iq[jz - 1] &= 0x3fffff;
            if (ih == 2) {
                z = 1.0 - z;
                // A non-zero digit below z has borrowed one unit of z's last place, which is 2^q0.
                if (carry != 0)
                    z -= std::scalbn(1.0, q0);
            }
        }

        // When every digit below the first jk cancelled, take more digits of 2/pi.
        if (z == 0) {
            j = 0;
            // On the first pass jz equals jk, so this loop checks nothing and a zero z always
            // leads to more digits.
            for (i = jz - 1; i >= jk; i--)
                j |= iq[i];
            if (j == 0) {
                int k = 1;
                // k counts how many more terms are taken, and is 1 when iq[jk - 1] is non-zero.
                // The scan relies on a non-zero digit among the lowest jk.
                while (iq[jk - k] == 0)
                    k++;
                for (i = jz + 1; i <= jz + k; i++) {
                    f[jx + i] = double(kTwoOverPi[jv + i]);
                    fw = 0.0;
                    for (j = 0; j <= jx; j++)
                        fw += x[j] * f[jx + i - j];
                    q[i] = fw;
                }
                jz += k;
                continue;
            }
        }
        break;
    }

    // Leading zero digits are dropped, and q0 falls by 24 for each so that it still gives the
    // weight of iq[jz].
    if (z == 0.0) {
        jz -= 1;
        q0 -= 24;
        while (iq[jz] == 0) {
            jz--;
            q0 -= 24;
        }
    } else {
        // z goes back to integer scale to become the top digit, or the top two when it needs more
        // than 24 bits.
        z = std::scalbn(z, -q0);
        if (z >= 0x1p24) {
            fw = double(std::int32_t(0x1p-24 * z));
            iq[jz] = std::int32_t(z - 0x1p24 * fw);
            jz += 1;
            q0 += 24;
            iq[jz] = std::int32_t(fw);
        } else {
            iq[jz] = std::int32_t(z);
        }
    }

    fw = std::scalbn(1.0, q0);
    // iq[jz] has weight 2^q0 and each digit below it 2^-24 of the one above, so q[jz] is now the
    // largest term.
    for (int i = jz; i >= 0; i--) {
        q[i] = fw * double(iq[i]);
        fw *= 0x1p-24;
    }

    // This multiplies the fraction by pi/2, one group of equal weight at a time. fq[0] is the
    // largest group, and jp limits each group to five pieces of pi/2.
    for (int i = jz; i >= 0; i--) {
        fw = 0.0;
        for (int k = 0; k <= jp && k <= jz - i; k++)
            fw += kPiOver2Pieces[k] * q[i + k];
        fq[jz - i] = fw;
    }

    fw = 0.0;
    // Adding from the smallest term up keeps the rounding error low. The second pass then starts
    // from fq[0] - fw to collect in y[1] what the rounded sum lost.
    for (int i = jz; i >= 0; i--)
        fw += fq[i];
    y[0] = ih == 0 ? fw : -fw;
    fw = fq[0] - fw;
    for (int i = 1; i <= jz; i++)
        fw += fq[i];
    y[1] = ih == 0 ? fw : -fw;
    return n & 7;
}

// ---------------------------------------------------------------------------
// Reduction by pi/2: x = n * pi/2 + (y[0] + y[1]) with |y| <= pi/4.

constexpr double kToInt = 1.5 / 2.220446049250313080847e-16;
constexpr double kPiOver4 = from_words(0x3FE921FB, 0x54442D18);
constexpr double kInvPiOver2 = from_words(0x3FE45F30, 0x6DC9C883);
// kPio2_1, kPio2_2 and kPio2_3 are successive pieces of pi/2 of at most 33 significant bits, so
// their product with a quotient of up to 20 bits is exact. Each constant ending in t is the rest
// of pi/2 after the piece it is named for.
constexpr double kPio2_1 = from_words(0x3FF921FB, 0x54400000);
constexpr double kPio2_1t = from_words(0x3DD0B461, 0x1A626331);
constexpr double kPio2_2 = from_words(0x3DD0B461, 0x1A600000);
constexpr double kPio2_2t = from_words(0x3BA3198A, 0x2E037073);
constexpr double kPio2_3 = from_words(0x3BA3198A, 0x2E000000);
constexpr double kPio2_3t = from_words(0x397B839A, 0x252049C1);

// Subtracts n * pi/2 in one to three steps, going on only when cancellation has used up the
// precision of the step before. It needs |x| below about 2^20 * pi/2, so that the products with
// the 33-bit pieces stay exact.
int rem_pio2_medium(double x, std::uint32_t ix, double* y)
{
    // Round x / (pi/2) to the nearest integer by adding and removing 1.5 * 2^52.
    double fn = x * kInvPiOver2 + kToInt - kToInt;
    int n = std::int32_t(fn);
    double r = x - fn * kPio2_1;
    double w = fn * kPio2_1t;
    // The rounded quotient may be one off near odd multiples of pi/4.
    if (r - w < -kPiOver4) {
        // n and fn must move together: n is returned as the quadrant, while fn scales the later
        // steps. r and w are computed again from x, not adjusted.
        n--;
        fn--;
        r = x - fn * kPio2_1;
        w = fn * kPio2_1t;
    } else if (r - w > kPiOver4) {
        n++;
        fn++;
        r = x - fn * kPio2_1;
        w = fn * kPio2_1t;
    }
    y[0] = r - w;
    int ey = int(high_word(y[0]) >> 20 & 0x7ff);
    int ex = int(ix >> 20);
    // The drop in exponent from x to y[0] counts the leading bits that cancelled. For the double
    // nearest pi/2 the remainder is about 6.1e-17, a drop of 54, so both further steps run.
    if (ex - ey > 16) {
        double t = r;
        w = fn * kPio2_2;
        r = t - w;
        // (t - r) - w is the rounding error of r = t - w, and it is carried into the next
        // correction.
        w = fn * kPio2_2t - ((t - r) - w);
        y[0] = r - w;
        ey = int(high_word(y[0]) >> 20 & 0x7ff);
        if (ex - ey > 49) {
            t = r;
            w = fn * kPio2_3;
            r = t - w;
            w = fn * kPio2_3t - ((t - r) - w);
            y[0] = r - w;
        }
    }
    // The tail keeps what was lost in rounding r - w to y[0]; the kernels take it as their y.
    y[1] = (r - y[0]) - w;
    return n;
}

// One subtraction of k * pi/2 for the few multiples near zero.
int rem_pio2_small(double x, bool negative, int k, double* y)
{
    double z;
    if (!negative) {
        // One step is enough here because rem_pio2 sends arguments whose high word matches that of
        // a multiple of pi/2 to rem_pio2_medium.
        z = x - k * kPio2_1;
        y[0] = z - k * kPio2_1t;
        y[1] = (z - y[0]) - k * kPio2_1t;
        return k;
    }
    z = x + k * kPio2_1;
    y[0] = z + k * kPio2_1t;
    y[1] = (z - y[0]) + k * kPio2_1t;
    return -k;
}

int rem_pio2(double x, double* y)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    bool negative = (bits >> 63) != 0;
    std::uint32_t ix = std::uint32_t(bits >> 32) & 0x7fffffff;

    if (ix <= 0x400f6a7a) { // |x| ~<= 5pi/4
        // pi/2 and pi differ only in their exponent, so one test of the mantissa bits finds both.
        if ((ix & 0xfffff) == 0x921fb) // |x| ~= pi/2 or pi: cancellation
            return rem_pio2_medium(x, ix, y);
        if (ix <= 0x4002d97c) // |x| ~<= 3pi/4
            return rem_pio2_small(x, negative, 1, y);
        return rem_pio2_small(x, negative, 2, y);
    }
    if (ix <= 0x401c463b) { // |x| ~<= 9pi/4
        if (ix <= 0x4015fdbc) { // |x| ~<= 7pi/4
            if (ix == 0x4012d97c) // |x| ~= 3pi/2
                return rem_pio2_medium(x, ix, y);
            return rem_pio2_small(x, negative, 3, y);
        }
        if (ix == 0x401921fb) // |x| ~= 2pi
            return rem_pio2_medium(x, ix, y);
        return rem_pio2_small(x, negative, 4, y);
    }
    if (ix < 0x413921fb) // |x| ~< 2^20 * pi/2
        return rem_pio2_medium(x, ix, y);

    if (ix >= 0x7ff00000) {
        // x - x is NaN for an infinity as well as for a NaN.
        y[0] = y[1] = x - x;
        return 0;
    }
    // Split |x| scaled to [2^23, 2^24) into three 24-bit digits.
    double z = std::bit_cast<double>((bits & (~0ull >> 12)) | (std::uint64_t(0x3ff + 23) << 52));
    double tx[3], ty[2];
    int i;
    for (i = 0; i < 2; i++) {
        // Each digit is the integer part of z, and the rest is scaled up by 2^24. The 53 bits
        // split as 24 + 24 + 5, so the third digit is an integer too.
        tx[i] = double(std::int32_t(z));
        z = (z - tx[i]) * 0x1p24;
    }
    tx[i] = z;
    // Trailing zero digits are dropped to shorten the products. The loop ends at tx[0] at the
    // latest, which is at least 2^23. For 2^30 only tx[0] remains, with e0 = 7.
    while (tx[i] == 0.0)
        i--;
    int n = rem_pio2_large(tx, ty, int(ix >> 20) - (0x3ff + 23), i + 1);
    // The digits were taken from |x|, so for a negative x both parts and the quadrant change sign.
    if (negative) {
        y[0] = -ty[0];
        y[1] = -ty[1];
        return -n;
    }
    y[0] = ty[0];
    y[1] = ty[1];
    return n;
}

// ---------------------------------------------------------------------------
// Kernels on [-pi/4, pi/4]; y is the tail of the reduced argument.

double kernel_sin(double x, double y, bool has_tail)
{
    constexpr double S1 = from_words(0xBFC55555, 0x55555549);
    constexpr double S2 = from_words(0x3F811111, 0x1110F8A6);
    constexpr double S3 = from_words(0xBF2A01A0, 0x19C161D5);
    constexpr double S4 = from_words(0x3EC71DE3, 0x57B1FE7D);
    constexpr double S5 = from_words(0xBE5AE5E6, 0x8A2B9CEB);
    constexpr double S6 = from_words(0x3DE5D93A, 0x5ACFD57C);
    double z = x * x;
    double w = z * z;
    double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    double v = z * x;
    if (!has_tail)
        return x + v * (S1 + z * r);
    // To first order the tail adds y * (1 - x^2 / 2). It joins the small terms before x, so that
    // its bits are not rounded away.
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// Sums the cosine polynomial around 1 - x^2 / 2, with the tail entering as -x * y, the first-order
// change of the cosine.
double kernel_cos(double x, double y)
{
    constexpr double C1 = from_words(0x3FA55555, 0x5555554C);
    constexpr double C2 = from_words(0xBF56C16C, 0x16C15177);
    constexpr double C3 = from_words(0x3EFA01A0, 0x19CB1590);
    constexpr double C4 = from_words(0xBE927E4F, 0x809C52AD);
    constexpr double C5 = from_words(0x3E21EE9E, 0xBDB4B1C4);
    constexpr double C6 = from_words(0xBDA8FAE9, 0xBE8838D4);
    double z = x * x;
    double w = z * z;
    double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    double hz = 0.5 * z;
    w = 1.0 - hz;
    // (1.0 - w) - hz recovers the rounding error made in w = 1.0 - hz.
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// Returns tan(x + y) when odd is 0 and -1 / tan(x + y) when it is 1, the value for an odd number
// of quarter turns.
double kernel_tan(double x, double y, int odd)
{
    constexpr double T[] = {
        from_words(0x3FD55555, 0x55555563), from_words(0x3FC11111, 0x1110FE7A),
        from_words(0x3FABA1BA, 0x1BB341FE), from_words(0x3F9664F4, 0x8406D637),
        from_words(0x3F8226E3, 0xE96E8493), from_words(0x3F6D6D22, 0xC9560328),
        from_words(0x3F57DBC8, 0xFEE08315), from_words(0x3F4344D8, 0xF2F26501),
        from_words(0x3F3026F7, 0x1A8D1068), from_words(0x3F147E88, 0xA03792A6),
        from_words(0x3F12B80F, 0x32F0A7E9), from_words(0xBEF375CB, 0xDB605373),
        from_words(0x3EFB2A70, 0x74BF7AD4),
    };
    constexpr double kPio4Lo = from_words(0x3C81A626, 0x33145C07);
    std::uint32_t hx = high_word(x);
    bool big = (hx & 0x7fffffff) >= 0x3FE59428; // |x| >= 0.6744
    bool negative = false;
    if (big) {
        negative = (hx >> 31) != 0;
        if (negative) {
            x = -x;
            y = -y;
        }
        // Near pi/4 the polynomial works on pi/4 - |x| instead, which is small. The tail is
        // absorbed here, so y becomes zero.
        x = (kPiOver4 - x) + (kPio4Lo - y);
        y = 0.0;
    }
    double z = x * x;
    double w = z * z;
    double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    double s = z * x;
    r = y + z * (s * (r + v) + y) + s * T[0];
    w = x + r;
    if (big) {
        // s is 1 or -1. With t = x + r, the next line is (1 - t) / (1 + t) for an even quadrant
        // and its negative reciprocal for an odd one, arranged so that the small terms are added
        // first.
        s = 1 - 2 * odd;
        v = s - 2.0 * (x + (r - w * w / (w + s)));
        return negative ? -v : v;
    }
    if (!odd)
        return w;
    // -1/(x + r) computed in two parts to keep its error within an ulp.
    double w0 = with_low_word_zero(w);
    // w0 + v stands for x + r more precisely than w does. a0 * w0 is exact, so the bracket below
    // is the true residual of the rounded reciprocal.
    v = r - (w0 - x);
    double a = -1.0 / w;
    double a0 = with_low_word_zero(a);
    return a0 + a * (1.0 + a0 * w0 + a0 * v);
}

} // namespace

// ---------------------------------------------------------------------------
// Public functions.

double sin(double x)
{
    std::uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {
        // The cubic term is below half an ulp here. Returning x also keeps the sign of zero.
        if (ix < 0x3e500000) // |x| < 2^-26
            return x;
        return kernel_sin(x, 0.0, false);
    }
    if (ix >= 0x7ff00000)
        return x - x;
    double y[2];
    // A negative count becomes its two's complement, so n & 3 still gives the right quadrant: for
    // x = -2 the count is -1, which selects case 3.
    unsigned n = unsigned(rem_pio2(x, y));
    switch (n & 3) {
    case 0: return kernel_sin(y[0], y[1], true);
    case 1: return kernel_cos(y[0], y[1]);
    case 2: return -kernel_sin(y[0], y[1], true);
    default: return -kernel_cos(y[0], y[1]);
    }
}

double cos(double x)
{
    std::uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {
        // x^2 / 2 is below 2^-54 here, so the result rounds to 1.0.
        if (ix < 0x3e46a09e) // |x| < 2^-27 * sqrt(2)
            return 1.0;
        return kernel_cos(x, 0.0);
    }
    if (ix >= 0x7ff00000)
        return x - x;
    double y[2];
    unsigned n = unsigned(rem_pio2(x, y));
    switch (n & 3) {
    case 0: return kernel_cos(y[0], y[1]);
    case 1: return -kernel_sin(y[0], y[1], true);
    case 2: return -kernel_cos(y[0], y[1]);
    default: return kernel_sin(y[0], y[1], true);
    }
}

double tan(double x)
{
    std::uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {
        if (ix < 0x3e400000) // |x| < 2^-27
            return x;
        return kernel_tan(x, 0.0, 0);
    }
    if (ix >= 0x7ff00000)
        return x - x;
    double y[2];
    unsigned n = unsigned(rem_pio2(x, y));
    // The tangent repeats every pi, so only the parity of the quadrant counts.
    return kernel_tan(y[0], y[1], int(n & 1));
}

// Uses atan(x) = atan(c) + atan((x - c) / (1 + c * x)) with c = 0.5, 1, 1.5 or infinity, chosen by
// range. For x = 2, c is 1.5 and the new argument 0.5 / 4 = 0.125; 0.982794 + 0.124355 gives
// 1.107149.
double atan(double x)
{
    // The entries are atan of 0.5, 1, 1.5 and infinity, indexed by id; kAtanLo holds the part of
    // each that a double cannot.
    constexpr double kAtanHi[] = {
        from_words(0x3FDDAC67, 0x0561BB4F), from_words(0x3FE921FB, 0x54442D18),
        from_words(0x3FEF730B, 0xD281F69B), from_words(0x3FF921FB, 0x54442D18),
    };
    constexpr double kAtanLo[] = {
        from_words(0x3C7A2B7F, 0x222F65E2), from_words(0x3C81A626, 0x33145C07),
        from_words(0x3C700788, 0x7AF0CBBD), from_words(0x3C91A626, 0x33145C07),
    };
    constexpr double aT[] = {
        from_words(0x3FD55555, 0x5555550D), from_words(0xBFC99999, 0x9998EBC4),
        from_words(0x3FC24924, 0x920083FF), from_words(0xBFBC71C6, 0xFE231671),
        from_words(0x3FB745CD, 0xC54C206E), from_words(0xBFB3B0F2, 0xAF749A6D),
        from_words(0x3FB10D66, 0xA0D03D51), from_words(0xBFADDE2D, 0x52DEFD9A),
        from_words(0x3FA97B4B, 0x24760DEB), from_words(0xBFA2B444, 0x2C6A6C2F),
        from_words(0x3F90AD3A, 0xE322DA11),
    };
    std::uint32_t ix = high_word(x);
    bool negative = (ix >> 31) != 0;
    ix &= 0x7fffffff;
    int id;
    if (ix >= 0x44100000) { // |x| >= 2^66
        // A NaN has a high word above this bound as well, so it is caught here.
        if (x != x)
            return x;
        double z = kAtanHi[3] + 0x1p-120f;
        return negative ? -z : z;
    }
    if (ix < 0x3fdc0000) { // |x| < 0.4375
        if (ix < 0x3e400000) // |x| < 2^-27
            return x;
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3ff30000) { // |x| < 1.1875
            if (ix < 0x3fe60000) { // 7/16 <= |x| < 11/16
                id = 0;
                // This is (x - 0.5) / (1 + 0.5 * x) with both sides doubled.
                x = (2.0 * x - 1.0) / (2.0 + x);
            } else { // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        } else if (ix < 0x40038000) { // |x| < 2.4375
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        } else { // 2.4375 <= |x| < 2^66
            id = 3;
            x = -1.0 / x;
        }
    }
    double z = x * x;
    double w = z * z;
    double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    // With id = -1 the sign of x was never removed, so the result needs no sign step.
    if (id < 0)
        return x - x * (s1 + s2);
    z = kAtanHi[id] - (x * (s1 + s2) - kAtanLo[id] - x);
    return negative ? -z : z;
}

// Settles NaN, zero, infinite and extreme ratios first, then takes atan(|y / x|) and moves it into
// the quadrant given by the two signs. For y = 1 and x = -1, m is 2 and the result pi - pi/4.
double atan2(double y, double x)
{
    constexpr double kPi = from_words(0x400921FB, 0x54442D18);
    constexpr double kPiLo = from_words(0x3CA1A626, 0x33145C07);
    if (x != x || y != y)
        return x + y;
    std::uint32_t ix = high_word(x), lx = low_word(x);
    std::uint32_t iy = high_word(y), ly = low_word(y);
    if (((ix - 0x3ff00000) | lx) == 0) // x = 1.0
        return atan(y);
    // The sign bits are read before they are cleared, so -0.0 counts as negative: a zero y with x
    // = -0.0 gives pi or -pi.
    std::uint32_t m = ((iy >> 31) & 1) | ((ix >> 30) & 2); // 2 * sign(x) + sign(y)
    ix &= 0x7fffffff;
    iy &= 0x7fffffff;

    if ((iy | ly) == 0) {
        switch (m) {
        case 0:
        // Returning y itself keeps the sign of a zero.
        case 1: return y;
        case 2: return kPi;
        default: return -kPi;
        }
    }
    if ((ix | lx) == 0)
        return (m & 1) ? -kPi / 2 : kPi / 2;
    if (ix == 0x7ff00000) {
        if (iy == 0x7ff00000) {
            switch (m) {
            case 0: return kPi / 4;
            case 1: return -kPi / 4;
            case 2: return 3 * kPi / 4;
            default: return -3 * kPi / 4;
            }
        }
        switch (m) {
        case 0: return 0.0;
        case 1: return -0.0;
        case 2: return kPi;
        default: return -kPi;
        }
    }
    // Adding 64 << 20 to a high word raises its exponent by 64, so the ratio is judged without
    // dividing.
    if (ix + (64 << 20) < iy || iy == 0x7ff00000) // |y/x| > 2^64
        return (m & 1) ? -kPi / 2 : kPi / 2;

    double z;
    if ((m & 2) && iy + (64 << 20) < ix) // |y/x| < 2^-64 with x < 0
        z = 0;
    else
        z = atan(std::fabs(y / x));
    switch (m) {
    case 0: return z;
    case 1: return -z;
    // kPiLo is the part of pi that kPi cannot hold; it is taken off the smaller term first so that
    // it is not rounded away.
    case 2: return kPi - (z - kPiLo);
    default: return (z - kPiLo) - kPi;
    }
}

// ---------------------------------------------------------------------------
// Arcsine and arccosine (fdlibm's e_asin.c and e_acos.c, as musl has them).

namespace {

constexpr double kAsinPio2Hi = from_words(0x3FF921FB, 0x54442D18);
constexpr double kAsinPio2Lo = from_words(0x3C91A626, 0x33145C07);
constexpr double kPS0 = from_words(0x3FC55555, 0x55555555);
constexpr double kPS1 = from_words(0xBFD4D612, 0x03EB6F7D);
constexpr double kPS2 = from_words(0x3FC9C155, 0x0E884455);
constexpr double kPS3 = from_words(0xBFA48228, 0xB5688F3B);
constexpr double kPS4 = from_words(0x3F49EFE0, 0x7501B288);
constexpr double kPS5 = from_words(0x3F023DE1, 0x0DFDF709);
constexpr double kQS1 = from_words(0xC0033A27, 0x1C8A2D4B);
constexpr double kQS2 = from_words(0x40002AE5, 0x9C598AC8);
constexpr double kQS3 = from_words(0xBFE6066C, 0x1B8D0159);
constexpr double kQS4 = from_words(0x3FB3B8C5, 0xB12E9282);

// The rational approximation of (asin(x) - x) / x^3 in z = x^2.
double asin_ratio(double z)
{
    // The factor z in front belongs to the result, so callers multiply by x alone: for z = 0.25
    // the ratio is about 0.0472, and 0.5 + 0.5 * 0.0472 = 0.5236, the arcsine of 0.5.
    double const p = z * (kPS0 + z * (kPS1 + z * (kPS2 + z * (kPS3 + z * (kPS4 + z * kPS5)))));
    double const q = 1.0 + z * (kQS1 + z * (kQS2 + z * (kQS3 + z * kQS4)));
    return p / q;
}

} // namespace

// From |x| = 0.5 up it uses pi/2 - 2 * asin(sqrt((1 - |x|) / 2)). The new z is at most 0.25, which
// keeps asin_ratio in the same range as for small x.
double asin(double x)
{
    std::uint32_t const hx = high_word(x);
    std::uint32_t const ix = hx & 0x7FFFFFFF;
    if (ix >= 0x3FF00000) { // |x| >= 1 or NaN
        if (((ix - 0x3FF00000) | low_word(x)) == 0)
            return x * kAsinPio2Hi + double(0x1p-120f);
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (ix < 0x3FE00000) { // |x| < 0.5
        // Subnormals and zero skip this shortcut, but the line below gives x for them too, as x *
        // x underflows to zero.
        if (ix < 0x3E500000 && ix >= 0x00100000)
            return x;
        return x + x * asin_ratio(x * x);
    }
    double const z = (1.0 - std::fabs(x)) * 0.5;
    double const s = std::sqrt(z);
    double const r = asin_ratio(z);
    double y;
    if (ix >= 0x3FEF3333) { // |x| > 0.975
        y = kAsinPio2Hi - (2.0 * (s + s * r) - kAsinPio2Lo);
    } else {
        // f + c = sqrt(z)
        double const f = with_low_word_zero(s);
        // f * f is exact, so c recovers the bits of the root that f lacks.
        double const c = (z - f * f) / (s + f);
        y = 0.5 * kAsinPio2Hi - (2.0 * s * r - (kAsinPio2Lo - 2.0 * c) - (0.5 * kAsinPio2Hi - 2.0 * f));
    }
    return (hx >> 31) ? -y : y;
}

// Works in three ranges. Between -0.5 and 0.5 it subtracts the arcsine from pi/2; beyond them it
// takes the arcsine of a half-angle root, as asin does.
double acos(double x)
{
    std::uint32_t const hx = high_word(x);
    std::uint32_t const ix = hx & 0x7FFFFFFF;
    if (ix >= 0x3FF00000) { // |x| >= 1 or NaN
        if (((ix - 0x3FF00000) | low_word(x)) == 0)
            return (hx >> 31) ? 2.0 * kAsinPio2Hi + double(0x1p-120f) : 0.0;
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (ix < 0x3FE00000) { // |x| < 0.5
        if (ix <= 0x3C600000) // |x| < 2^-57
            return kAsinPio2Hi + double(0x1p-120f);
        return kAsinPio2Hi - (x - (kAsinPio2Lo - x * asin_ratio(x * x)));
    }
    if (hx >> 31) { // x < -0.5
        double const z = (1.0 + x) * 0.5;
        double const s = std::sqrt(z);
        double const w = asin_ratio(z) * s - kAsinPio2Lo;
        // This is pi - 2 * asin(sqrt((1 + x) / 2)), with the low part of pi/2 already in w.
        return 2.0 * (kAsinPio2Hi - (s + w));
    }
    double const z = (1.0 - x) * 0.5;
    double const s = std::sqrt(z);
    double const df = with_low_word_zero(s);
    double const c = (z - df * df) / (s + df);
    double const w = asin_ratio(z) * s + c;
    // No large constant is subtracted here, so results near zero keep their relative precision.
    // For x = 0.5, df is 0.5, c is 0 and w is 0.0236, giving 1.0472.
    return 2.0 * (df + w);
}

} // namespace quelvara_base::pm
