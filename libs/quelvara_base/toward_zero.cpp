// Round-toward-zero steps in f64 built from round-to-nearest operations and
// their exact remainders (error-free transformations), and the narrowing of
// a value to f32 toward zero. No step changes the processor's rounding mode,
// so they are safe on any thread (the audio thread included).
#include "quelvara_base/toward_zero.h"

#include <bit>
#include <cmath>
#include <limits>

namespace quelvara_base {

namespace {

struct Split {
    double hi;
    double lo;
};

// Veltkamp's split: hi holds the upper 26 bits, lo the rest.
Split split(double x)
{
    double t = x * 134217729.0;
    double hi = t - (t - x);
    return { hi, x - hi };
}

// The rounding error of the product a·b whose nearest value is p (Dekker).
double product_error(double a, double b, double p)
{
    Split sa = split(a);
    Split sb = split(b);
    return sa.lo * sb.lo + (sa.lo * sb.hi + ((sa.hi * sb.hi - p) + sa.hi * sb.lo));
}

bool opposite_signs(double e, double r) { return (e < 0.0) != (r < 0.0); }

// r moved toward zero when the exact result r + e lies below it in magnitude.
double corrected(double r, double e)
{
    if (std::isfinite(e) && e != 0.0 && std::isfinite(r) && opposite_signs(e, r))
        return toward_zero_neighbour(r);
    return r;
}

} // namespace

double toward_zero_neighbour(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - 1); }

namespace {

// The rounding error of the sum a + b whose nearest value is s (TwoSum).
double sum_error(double a, double b, double s)
{
    double bv = s - a;
    double av = s - bv;
    return (b - bv) + (a - av);
}

} // namespace

double add_toward_zero(double a, double b)
{
    double s = a + b;
    double e = sum_error(a, b, s);
    // Near the top of the range TwoSum's difference s − a can round to
    // infinity although s is finite (the largest f64 plus a tie of s's
    // rounding). That takes two operands of at least 2^969, so halving
    // them is exact and gives the same error halved, with its sign.
    if (std::isfinite(s) && !std::isfinite(e))
        e = sum_error(a * 0.5, b * 0.5, s * 0.5);
    return corrected(s, e);
}

namespace {

// Dekker's split and product error need operands below 2^995 (the split
// multiplies by 2^27 + 1) and a product far from the subnormal range (the
// partial products must not underflow); outside that, a fused multiply-add
// gives the remainder, with the operands scaled up where it is tiny.
constexpr double kSplitLimit = 0x1p995;
constexpr double kTinyProduct = 0x1p-900;

bool dekker_safe(double a, double b, double p)
{
    return std::fabs(a) < kSplitLimit && std::fabs(b) < kSplitLimit && std::fabs(p) > kTinyProduct;
}

// The sign-true remainder a·b − p for p = RN(a·b), at any exponent.
double product_remainder(double a, double b, double p)
{
    if (dekker_safe(a, b, p))
        return product_error(a, b, p);
    if (std::fabs(p) > kTinyProduct)
        return std::fma(a, b, -p);
    // A tiny product: scale the smaller operand and the product up, so that
    // the remainder is far from the subnormal range.
    double& small = std::fabs(a) < std::fabs(b) ? a : b;
    small = std::ldexp(small, 400);
    return std::fma(a, b, -std::ldexp(p, 400));
}

} // namespace

double mul_toward_zero(double a, double b)
{
    double p = a * b;
    if (!std::isfinite(p) || p == 0.0)
        return p;
    return corrected(p, product_remainder(a, b, p));
}

double div_toward_zero(double a, double b)
{
    double q = a / b;
    if (!std::isfinite(q) || q == 0.0 || !std::isfinite(b))
        return q;
    double d;
    if (dekker_safe(b, q, a) && std::fabs(a) < kSplitLimit) {
        double bq = b * q;
        d = (a - bq) - product_error(b, q, bq);
    } else {
        // a − b·q exactly signed: scaled up by a power of two where it is
        // tiny, down where a is near the top of the range.
        int scale = std::fabs(a) < kTinyProduct ? 400 : (std::fabs(a) >= kSplitLimit ? -4 : 0);
        double as = std::ldexp(a, scale);
        double bs = std::ldexp(b, scale);
        if (!std::isfinite(bs) || bs == 0.0) {
            // b cannot take the scale: scale q instead (b·q·2^s = a·2^s).
            d = std::fma(-b, std::ldexp(q, scale), as);
        } else {
            d = std::fma(-bs, q, as);
        }
    }
    if (d != 0.0 && (std::signbit(d) != std::signbit(b)) != std::signbit(q))
        return toward_zero_neighbour(q);
    return q;
}

double sqrt_toward_zero(double a)
{
    // A tiny argument is scaled up by an even power of two: the root of a
    // positive f64 is a normal number, so the scaling back is exact.
    if (a > 0.0 && a < kTinyProduct)
        return std::ldexp(sqrt_toward_zero(std::ldexp(a, 400)), -200);
    // A huge one is scaled down alike, so that the root's square stays finite.
    if (a >= kSplitLimit && std::isfinite(a))
        return std::ldexp(sqrt_toward_zero(std::ldexp(a, -400)), 200);
    double r = std::sqrt(a);
    if (a == 0.0 || !std::isfinite(r))
        return r;
    double rr = r * r;
    if (a - rr < product_remainder(r, r, rr))
        return toward_zero_neighbour(r);
    return r;
}

float narrow_toward_zero(double e)
{
    float f = static_cast<float>(e);
    if (std::isnan(e))
        return f;
    if (std::isfinite(e) && std::isinf(f))
        return std::copysign(std::numeric_limits<float>::max(), f);
    if (std::isfinite(f) && f != 0.0f && std::fabs(e) < std::fabs(static_cast<double>(f)))
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) - 1);
    return f;
}

} // namespace quelvara_base
