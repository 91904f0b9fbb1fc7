// The math library: elementary functions on doubles, frexp and ldexp by their bits, and the per-state generator of math.random.
#include "brinevm/stdlib/lib.h"

#include "quelvara_base/portable_math.h"

#include <bit>
#include <cmath>

namespace brinevm::stdlib {

namespace {

// Implements the global math table on doubles. Its functions read their arguments through
// check_num or check_int, push their results and return how many they pushed; a bad argument
// returns an error before any push. Two templates wrap the plain one- and two-argument functions,
// while the rest work on the bits of a double or on the argument count. The generator's only
// memory is random_state in the LuaState, so draws in one state do not disturb another. open_math
// ties the functions to their script names.
constexpr double kPi = 3.141592653589793;
constexpr double kDegree = 0.017453292519943295;

// F is a template argument, so each instance is a plain function that fits FnEntry without needing
// an upvalue.
template <double (*F)(double)>
Ret unary(LuaState& L)
{
    auto x = check_num(L, 1);
    if (!x)
        return std::unexpected(x.error());
    push_num(L, F(*x));
    return 1;
}

template <double (*F)(double, double)>
Ret binary(LuaState& L)
{
    auto x = check_num(L, 1);
    if (!x)
        return std::unexpected(x.error());
    auto y = check_num(L, 2);
    if (!y)
        return std::unexpected(y.error());
    push_num(L, F(*x, *y));
    return 1;
}

double f_abs(double x) { return std::fabs(x); }
double f_acos(double x) { return std::acos(x); }
double f_asin(double x) { return std::asin(x); }
// The trigonometric functions that decide results give the same bits everywhere.
double f_atan(double x) { return quelvara_base::pm::atan(x); }
double f_atan2(double y, double x) { return quelvara_base::pm::atan2(y, x); }
double f_cos(double x) { return quelvara_base::pm::cos(x); }
double f_sin(double x) { return quelvara_base::pm::sin(x); }
double f_tan(double x) { return quelvara_base::pm::tan(x); }
double f_ceil(double x) { return std::ceil(x); }
double f_floor(double x) { return std::floor(x); }
double f_cosh(double x) { return std::cosh(x); }
double f_sinh(double x) { return std::sinh(x); }
double f_tanh(double x) { return std::tanh(x); }
double f_deg(double x) { return x / kDegree; }
double f_rad(double x) { return x * kDegree; }
double f_exp(double x) { return std::exp(x); }
double f_log(double x) { return std::log(x); }
double f_log10(double x) { return std::log10(x); }
double f_sqrt(double x) { return std::sqrt(x); }
// The result keeps the sign of x: fmod(-5, 3) is -2. Both "fmod" and "mod" lead here.
double f_fmod(double x, double y) { return std::fmod(x, y); }
double f_pow(double x, double y) { return std::pow(x, y); }

// Splits x into m * 2^e with |m| in [0.5, 1). For 8.0 the biased exponent is 1026, so the result
// is 0.5 and 1026 - 1022 = 4. Zero, infinities and NaN have no such form and come back unchanged
// with exponent 0.
std::pair<double, int> split_exponent(double x)
{
    if (x == 0 || std::isinf(x) || std::isnan(x))
        return { x, 0 };
    int adjust = 0;
    auto bits = std::bit_cast<std::uint64_t>(x);
    // A zero exponent field means a subnormal, which has no implicit leading bit. Scaling by 2^52
    // makes it normal, and adjust takes the 52 back out of the exponent.
    if (((bits >> 52) & 0x7FF) == 0) {
        x *= 4503599627370496.0; // 2^52
        bits = std::bit_cast<std::uint64_t>(x);
        adjust = 52;
    }
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    bits = (bits & ~(std::uint64_t { 0x7FF } << 52)) | (std::uint64_t { 1022 } << 52);
    return { std::bit_cast<double>(bits), biased - 1022 - adjust };
}

Ret math_frexp(LuaState& L)
{
    auto x = check_num(L, 1);
    if (!x)
        return std::unexpected(x.error());
    auto [m, e] = split_exponent(*x);
    push_num(L, m);
    push_num(L, e);
    return 2;
}

// Builds 2^n directly from the exponent field, so n must lie in -1022..1023. At -1023 the field
// would be 0 and the value 0.0; at 1024 it would read as infinity.
double pow2(int n) { return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52); }

Ret math_ldexp(LuaState& L)
{
    auto m = check_num(L, 1);
    if (!m)
        return std::unexpected(m.error());
    auto e = check_num(L, 2);
    if (!e)
        return std::unexpected(e.error());
    double x = *m;
    auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(to_i64(*e))));
    // Brings n into the range of pow2 by moving whole factors into x. For n = 2000, x is
    // multiplied by 2^1023 and the remaining 977 is applied at the end.
    if (n >= 1024) {
        do {
            x *= pow2(1023);
            n -= 1023;
        } while (n > 1023);
    } else if (n <= -1023) {
        do {
            x *= pow2(-1022);
            n += 1022;
        } while (n < -1022);
    }
    push_num(L, x * pow2(n));
    return 1;
}

Ret math_modf(LuaState& L)
{
    auto x = check_num(L, 1);
    if (!x)
        return std::unexpected(x.error());
    double t = std::trunc(*x);
    push_num(L, t);
    push_num(L, *x - t);
    return 2;
}

template <bool Max>
Ret extreme(LuaState& L)
{
    auto first = check_num(L, 1);
    if (!first)
        return std::unexpected(first.error());
    double best = *first;
    std::uint32_t n = L.nargs();
    for (std::uint32_t i = 2; i <= n; ++i) {
        auto x = check_num(L, static_cast<int>(i));
        if (!x)
            return std::unexpected(x.error());
        // A comparison with NaN is false, so a NaN in a later argument is passed over, while a NaN
        // in the first one stays as the result.
        if (Max ? *x > best : *x < best)
            best = *x;
    }
    push_num(L, best);
    return 1;
}

Ret math_random(LuaState& L)
{
    // A linear congruential step that keeps 31 bits. It runs before the arguments are checked, so
    // a call that fails still advances the sequence.
    std::uint32_t s = (static_cast<std::uint32_t>(L.random_state) * 1103515245u + 12345u) & 0x7FFFFFFFu;
    L.random_state = s;
    // The largest state would give exactly 1, so it maps to 0 and r stays in [0, 1). After
    // randomseed(1) the next state is 1103527590 and r is about 0.5139, so random(10) gives
    // floor(5.139) + 1 = 6.
    double r = s == 2147483647u ? 0.0 : static_cast<double>(s) / 2147483647.0;
    switch (L.nargs()) {
    case 0:
        push_num(L, r);
        return 1;
    case 1: {
        auto u = check_int(L, 1);
        if (!u)
            return std::unexpected(u.error());
        if (*u < 1)
            return arg_err(L, 1, "interval is empty");
        push_num(L, std::floor(r * static_cast<double>(*u)) + 1);
        return 1;
    }
    case 2: {
        auto l = check_int(L, 1);
        if (!l)
            return std::unexpected(l.error());
        auto u = check_int(L, 2);
        if (!u)
            return std::unexpected(u.error());
        if (*u < *l)
            return arg_err(L, 2, "interval is empty");
        // The width is computed unsigned because the signed difference of two distant bounds could
        // overflow. For random(-3, 3) it is 7, and r = 0.5 gives floor(3.5) - 3 = 0.
        auto d = static_cast<std::int64_t>(static_cast<std::uint64_t>(*u) - static_cast<std::uint64_t>(*l) + 1u);
        push_num(L, std::floor(r * static_cast<double>(d)) + static_cast<double>(*l));
        return 1;
    }
    default:
        return rt("wrong number of arguments");
    }
}

// The seed is truncated to an integer, so 1 and 1.9 start the same sequence. Only its low 31 bits
// influence the draws.
Ret math_randomseed(LuaState& L)
{
    auto x = check_num(L, 1);
    if (!x)
        return std::unexpected(x.error());
    L.random_state = static_cast<std::uint64_t>(to_i64(*x));
    return 0;
}

} // namespace

LuaResult<> open_math(LuaState& L)
{
    static constexpr FnEntry fns[] = {
        { "abs", unary<f_abs> }, { "acos", unary<f_acos> }, { "asin", unary<f_asin> }, { "atan", unary<f_atan> },
        { "atan2", binary<f_atan2> }, { "ceil", unary<f_ceil> }, { "cos", unary<f_cos> }, { "cosh", unary<f_cosh> },
        { "deg", unary<f_deg> }, { "exp", unary<f_exp> }, { "floor", unary<f_floor> }, { "fmod", binary<f_fmod> },
        { "frexp", math_frexp }, { "ldexp", math_ldexp }, { "log", unary<f_log> }, { "log10", unary<f_log10> },
        { "max", extreme<true> }, { "min", extreme<false> }, { "modf", math_modf }, { "pow", binary<f_pow> },
        { "rad", unary<f_rad> }, { "random", math_random }, { "randomseed", math_randomseed }, { "sin", unary<f_sin> },
        { "sinh", unary<f_sinh> }, { "sqrt", unary<f_sqrt> }, { "tan", unary<f_tan> }, { "tanh", unary<f_tanh> },
        { "mod", binary<f_fmod> },
    };
    auto t = new_lib(L, fns);
    if (!t)
        return std::unexpected(t.error());
    if (!L.gc.table(*t))
        return rt_error("math table not found");
    if (auto r = raw_set_str(L, *t, "pi", Val::number(kPi)); !r)
        return r;
    if (auto r = raw_set_str(L, *t, "huge", Val::number(HUGE_VAL)); !r)
        return r;
    return register_global_val(L, "math", *t);
}

} // namespace brinevm::stdlib
