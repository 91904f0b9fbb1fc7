// Powers of two and ten, the decimal logarithm and the general power in
// double-double arithmetic, the same bits on every platform: the game-2
// mixer's attenuation table and its voice gains, game 3's volume law and its
// lip sync's smoothing.
#include "quelvara_base/portable_math.h"

#include <cmath>
#include <limits>

namespace quelvara_base::pm {

namespace {

// A value as an unevaluated sum hi + lo with |lo| <= ulp(hi) / 2.
struct Dd {
    double hi;
    double lo;
};

Dd two_sum(double a, double b)
{
    double const s = a + b;
    double const bb = s - a;
    return { s, (a - (s - bb)) + (b - bb) };
}

Dd fast_two_sum(double a, double b)
{
    double const s = a + b;
    return { s, b - (s - a) };
}

// Dekker's split of a double into two halves of 26 bits.
Dd split(double a)
{
    double const t = 134217729.0 * a; // 2^27 + 1
    double const hi = t - (t - a);
    return { hi, a - hi };
}

Dd two_prod(double a, double b)
{
    double const p = a * b;
    auto const [ah, al] = split(a);
    auto const [bh, bl] = split(b);
    return { p, ((ah * bh - p) + ah * bl + al * bh) + al * bl };
}

Dd add(Dd a, Dd b)
{
    Dd s = two_sum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return fast_two_sum(s.hi, s.lo);
}

Dd mul(Dd a, Dd b)
{
    Dd p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(p.hi, p.lo);
}

Dd div(Dd a, Dd b)
{
    double const q1 = a.hi / b.hi;
    Dd const back = mul(b, { q1, 0.0 });
    Dd const rest = add(a, { -back.hi, -back.lo });
    double const q2 = rest.hi / b.hi;
    return fast_two_sum(q1, q2);
}

constexpr Dd kLn2 = { 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };
constexpr Dd kLog2Of10 = { 0x1.a934f0979a371p+1, 0x1.7f2495fb7fa6dp-53 };
constexpr Dd kLog10OfE = { 0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57 };

// e^y for |y| <= 0.36 by its Taylor series, 1 + y + y^2/2! + ..., summed in
// Horner form; 24 terms leave an error far below 2^-106.
Dd exp_small(Dd y)
{
    constexpr int kTerms = 24;
    Dd sum = { 1.0, 0.0 };
    for (int n = kTerms; n >= 1; --n) {
        // sum = 1 + y / n * sum
        Dd term = mul(y, sum);
        double const q = term.hi / n;
        Dd const back = two_prod(q, double(n));
        double const rest = ((term.hi - back.hi) - back.lo + term.lo) / n;
        sum = add({ 1.0, 0.0 }, fast_two_sum(q, rest));
    }
    return sum;
}

// 2^(k + r) for an integer k and a double-double r with |r| <= 0.5 plus a
// tiny tail, rounded once to double.
double scaled_pow2(int k, Dd r)
{
    Dd const v = exp_small(mul(r, kLn2));
    return std::ldexp(v.hi + v.lo, k);
}

// ln m for sqrt(1/2) <= m < sqrt(2): with s = (m - 1) / (m + 1), |s| < 0.172,
// ln m = 2 (s + s^3/3 + s^5/5 + ...); 25 terms leave an error far below 2^-106.
Dd log_near_one(double m)
{
    constexpr int kTerms = 25;
    // m - 1 is exact (Sterbenz); m + 1 is kept whole as a sum.
    Dd const s = div({ m - 1.0, 0.0 }, two_sum(m, 1.0));
    Dd const s2 = mul(s, s);
    Dd sum = { 0.0, 0.0 };
    for (int n = kTerms - 1; n >= 0; --n)
        sum = add(div({ 1.0, 0.0 }, { double(2 * n + 1), 0.0 }), mul(s2, sum));
    return mul(mul(s, sum), { 2.0, 0.0 });
}

// ln x for a positive finite x, in double-double.
Dd log_dd(double x)
{
    int e = 0;
    double m = std::frexp(x, &e); // x = m 2^e, 0.5 <= m < 1
    if (m < 0x1.6a09e667f3bcdp-1) { // sqrt(1/2)
        m *= 2.0;
        --e;
    }
    return add(mul({ double(e), 0.0 }, kLn2), log_near_one(m));
}

// |x|^y for a finite x other than 0 and 1 and a finite y other than 0.
double pow_positive(double x, double y)
{
    Dd const z = div(mul(log_dd(std::fabs(x)), { y, 0.0 }), kLn2); // y log2 |x|
    if (z.hi >= 1024.0)
        return std::numeric_limits<double>::infinity();
    if (z.hi < -1080.0)
        return 0.0;
    double const k = std::nearbyint(z.hi);
    return scaled_pow2(static_cast<int>(k), fast_two_sum(z.hi - k, z.lo));
}

} // namespace

double exp2(double x)
{
    if (x != x)
        return x + x;
    if (x >= 1024.0)
        return std::numeric_limits<double>::infinity();
    if (x < -1080.0)
        return 0.0;
    double const k = std::nearbyint(x);
    // x - k is exact: both lie within a factor of two or k is 0.
    return scaled_pow2(static_cast<int>(k), { x - k, 0.0 });
}

float exp10f(float x)
{
    if (x != x)
        return x + x;
    if (x >= 39.0f)
        return std::numeric_limits<float>::infinity();
    if (x <= -46.0f)
        return 0.0f;
    Dd const z = mul({ double(x), 0.0 }, kLog2Of10);
    double const k = std::nearbyint(z.hi);
    Dd const r = fast_two_sum(z.hi - k, z.lo);
    return static_cast<float>(scaled_pow2(static_cast<int>(k), r));
}

double log10(double x)
{
    if (x != x)
        return x + x;
    if (x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (x == std::numeric_limits<double>::infinity())
        return x;
    Dd const v = mul(log_dd(x), kLog10OfE);
    return v.hi + v.lo;
}

double pow(double x, double y)
{
    // The special values as C's pow has them.
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (x != x || y != y)
        return x + y;
    bool const integer = std::isfinite(y) && std::nearbyint(y) == y;
    bool const odd = integer && std::fabs(y) < 0x1p53 && std::fmod(y, 2.0) != 0.0;
    double const inf = std::numeric_limits<double>::infinity();
    if (std::isinf(y)) {
        double const a = std::fabs(x);
        if (a == 1.0)
            return 1.0;
        return (a > 1.0) == (y > 0.0) ? inf : 0.0;
    }
    if (x == 0.0 || std::isinf(x)) {
        bool const grows = (x == 0.0) == (y < 0.0);
        double const magnitude = grows ? inf : 0.0;
        return odd && std::signbit(x) ? -magnitude : magnitude;
    }
    if (x < 0.0 && !integer)
        return std::numeric_limits<double>::quiet_NaN();
    double const r = pow_positive(x, y);
    return x < 0.0 && odd ? -r : r;
}

double log(double x)
{
    if (x != x)
        return x + x;
    if (x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (x == std::numeric_limits<double>::infinity())
        return x;
    if (x == 1.0)
        return 0.0;
    Dd const v = log_dd(x);
    return v.hi + v.lo;
}

} // namespace quelvara_base::pm
