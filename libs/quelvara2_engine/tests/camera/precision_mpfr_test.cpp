// The precision modes' steps checked bit for bit against MPFR, which rounds
// each exact result to f64 and then to f32 as the mode says, and the f32
// conversions against the processor in round-toward-zero mode: a million
// seeded arguments per operation and mode (uniform bit patterns, near-ties,
// subnormals, and the exponents where the error-free transformations
// overflow or underflow), the pinned values, and the composed helpers.
#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"
#include "quelvara2_engine/script/precision.h"
#include "quelvara2_engine/warp/toward_zero.h"
#include "quelvara_base/portable_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(QUELVARA_HAVE_MPFR)
#include <mpfr.h>
#endif

namespace camera_precision_mpfr_test {

namespace {

#if !defined(QUELVARA_HAVE_MPFR)

// The continuous-integration machine installs MPFR (tools/deps), so there
// its absence is a failure; a developer machine without it skips.
bool in_ci()
{
    char const* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

TEST(PrecisionMpfr, OracleIsInstalled)
{
    if (in_ci())
        FAIL() << "MPFR is missing: install libmpfr-dev (tools/deps/q2engine.test.debian) and reconfigure";
    GTEST_SKIP() << "MPFR is not installed (libmpfr-dev, or mpfr from Homebrew): the precision steps are not checked against it";
}

#else

using namespace quelvara2_engine::camera;
namespace script_precision = quelvara2_engine::script::precision;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Bit for bit, except that any NaN matches any NaN (the payloads are not
// part of the modes).
bool same(double x, double y) { return bits(x) == bits(y) || (std::isnan(x) && std::isnan(y)); }

enum class Op { Add, Sub, Mul, Div, Sqrt, Narrow, FromInt };

// ---------------------------------------------------------------------------
// The oracle

// MPFR variables of f64's and f32's precision. The exponent range of the
// format is set around each rounding and the result subnormalised, so that
// overflow, underflow and subnormals come out exactly as in the format.
class Mpfr {
public:
    Mpfr()
        : m_emin(mpfr_get_emin())
        , m_emax(mpfr_get_emax())
    {
        mpfr_inits2(53, m_a, m_b, m_r, static_cast<mpfr_ptr>(nullptr));
        mpfr_init2(m_f, 24);
    }
    ~Mpfr()
    {
        mpfr_clears(m_a, m_b, m_r, m_f, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_emin(m_emin);
        mpfr_set_emax(m_emax);
    }
    Mpfr(Mpfr const&) = delete;
    Mpfr& operator=(Mpfr const&) = delete;

    // The exact result of op on f64 operands, rounded to f64 with rnd.
    double step(Op op, double a, double b, mpfr_rnd_t rnd)
    {
        double_range();
        mpfr_set_d(m_a, a, MPFR_RNDN);
        mpfr_set_d(m_b, b, MPFR_RNDN);
        int t = 0;
        switch (op) {
        case Op::Add: t = mpfr_add(m_r, m_a, m_b, rnd); break;
        case Op::Sub: t = mpfr_sub(m_r, m_a, m_b, rnd); break;
        case Op::Mul: t = mpfr_mul(m_r, m_a, m_b, rnd); break;
        case Op::Div: t = mpfr_div(m_r, m_a, m_b, rnd); break;
        case Op::Sqrt: t = mpfr_sqrt(m_r, m_a, rnd); break;
        case Op::Narrow:
        case Op::FromInt: ADD_FAILURE() << "not a step"; break;
        }
        t = mpfr_subnormalize(m_r, t, rnd);
        return mpfr_get_d(m_r, rnd);
    }

    // An f64 rounded to f32 with rnd.
    float to_f32(double e, mpfr_rnd_t rnd)
    {
        single_range();
        int t = mpfr_set_d(m_f, e, rnd);
        t = mpfr_subnormalize(m_f, t, rnd);
        float f = mpfr_get_flt(m_f, rnd);
        double_range();
        return f;
    }

    // A 32-bit integer rounded to f32 with rnd.
    float to_f32(std::int32_t v, mpfr_rnd_t rnd)
    {
        single_range();
        int t = mpfr_set_si(m_f, v, rnd);
        t = mpfr_subnormalize(m_f, t, rnd);
        float f = mpfr_get_flt(m_f, rnd);
        double_range();
        return f;
    }

    // Whether the exact result of op is an f64.
    bool exact(Op op, double a, double b)
    {
        double nearest = step(op, a, b, MPFR_RNDN);
        return nearest == step(op, a, b, MPFR_RNDZ) && nearest == step(op, a, b, MPFR_RNDU);
    }

private:
    // MPFR keeps values as m · 2^e with m in [0.5, 1): f64 runs from
    // 2^-1074 = 0.5 · 2^-1073 to just below 2^1024, f32 from 2^-149 to just
    // below 2^128.
    static void double_range()
    {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
    }
    static void single_range()
    {
        mpfr_set_emin(-148);
        mpfr_set_emax(128);
    }

    mpfr_exp_t m_emin;
    mpfr_exp_t m_emax;
    mpfr_t m_a, m_b, m_r, m_f;
};

mpfr_rnd_t narrowing(std::uint8_t mode) { return mode == kFpuTowardZero ? MPFR_RNDZ : MPFR_RNDN; }

// A step in a mode, from MPFR: the nearest f64; in mode 1 that rounded to
// the nearest f32; in mode 2 the f64 toward zero, except that a result whose
// nearest value overflows stays infinite.
double expected_step(Mpfr& mpfr, Op op, std::uint8_t mode, double a, double b)
{
    double nearest = mpfr.step(op, a, b, MPFR_RNDN);
    if (mode == kFpuSingle)
        return mpfr.to_f32(nearest, MPFR_RNDN);
    if (mode == kFpuTowardZero && !std::isinf(nearest))
        return mpfr.step(op, a, b, MPFR_RNDZ);
    return nearest;
}

// The steps of one mode computed by the oracle, for the composed helpers.
class OracleFpu {
public:
    OracleFpu(Mpfr& mpfr, std::uint8_t mode)
        : m_mpfr(mpfr)
        , m_mode(mode)
    {
    }
    double add(double a, double b) const { return expected_step(m_mpfr, Op::Add, m_mode, a, b); }
    double sub(double a, double b) const { return expected_step(m_mpfr, Op::Sub, m_mode, a, b); }
    double mul(double a, double b) const { return expected_step(m_mpfr, Op::Mul, m_mode, a, b); }
    double div(double a, double b) const { return expected_step(m_mpfr, Op::Div, m_mode, a, b); }
    double sqrt(double a) const { return expected_step(m_mpfr, Op::Sqrt, m_mode, a, 0.0); }
    float narrow(double e) const { return m_mpfr.to_f32(e, narrowing(m_mode)); }

private:
    Mpfr& m_mpfr;
    std::uint8_t m_mode;
};

// The processor as the second oracle of the f32 conversions: each runs out
// of line on volatile operands between two changes of the rounding mode, so
// the compiler can neither fold it nor move it across the change.
[[gnu::noinline]] float hardware_narrow(double e, int rounding)
{
    volatile double v = e;
    volatile float f = 0.0f;
    std::fesetround(rounding);
    f = static_cast<float>(v);
    std::fesetround(FE_TONEAREST);
    return f;
}

[[gnu::noinline]] float hardware_from_int(std::int32_t i, int rounding)
{
    volatile std::int32_t v = i;
    volatile float f = 0.0f;
    std::fesetround(rounding);
    f = static_cast<float>(v);
    std::fesetround(FE_TONEAREST);
    return f;
}

// A step on two f32 operands in f32 arithmetic: for these operands, the
// f64 step rounded again to f32 (mode 1) gives the same value, since f64
// holds more than twice f32's precision plus two bits.
[[gnu::noinline]] float hardware_single(Op op, float a, float b)
{
    volatile float va = a;
    volatile float vb = b;
    volatile float r = 0.0f;
    switch (op) {
    case Op::Add: r = va + vb; break;
    case Op::Sub: r = va - vb; break;
    case Op::Mul: r = va * vb; break;
    case Op::Div: r = va / vb; break;
    case Op::Sqrt: r = std::sqrt(static_cast<float>(va)); break;
    case Op::Narrow:
    case Op::FromInt: break;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Arguments

using Rng = std::mt19937_64;

// Raw generator bits only, so the arguments are the same with every
// standard library.
int in_range(Rng& rng, int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1)); }
double with_sign(Rng& rng, double x) { return (rng() & 1) != 0 ? -x : x; }

// Any f64 bit pattern, infinities and NaNs included.
double any_bits(Rng& rng) { return std::bit_cast<double>(rng()); }
// Any f32 bit pattern, widened.
double widened(Rng& rng) { return std::bit_cast<float>(static_cast<std::uint32_t>(rng())); }
// A full 53-bit significand at binary exponent e (rounded where e puts it
// among the subnormals).
double full(Rng& rng, int e) { return with_sign(rng, std::ldexp(static_cast<double>((rng() >> 11) | (1ull << 52)), e - 52)); }
// A significand of n bits, the first and the last set, at exponent e.
double short_significand(Rng& rng, int n, int e)
{
    std::uint64_t m = n <= 1 ? 1 : (rng() >> (64 - n)) | (1ull << (n - 1)) | 1;
    return with_sign(rng, std::ldexp(static_cast<double>(m), e - n + 1));
}
// Either of the two, with a random length.
double any_significand(Rng& rng, int e) { return (rng() & 1) != 0 ? full(rng, e) : short_significand(rng, in_range(rng, 1, 53), e); }
double moderate(Rng& rng) { return full(rng, in_range(rng, -40, 40)); }
// A subnormal (or zero) of either sign.
double subnormal(Rng& rng) { return std::bit_cast<double>(rng() & 0x800F'FFFF'FFFF'FFFFull); }
// x moved up to n f64 steps either way.
double nudge(Rng& rng, double x, int n)
{
    int k = in_range(rng, -n, n);
    double towards = k < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (int i = 0; i < std::abs(k); ++i)
        x = std::nextafter(x, towards);
    return x;
}
// An exponent in [lo, hi] clamped to the f64 range.
int exponent(Rng& rng, int lo, int hi) { return in_range(rng, std::max(lo, -1074), std::min(hi, 1023)); }

constexpr double kMax = std::numeric_limits<double>::max();

struct Args {
    double a = 0.0;
    double b = 0.0;
    std::int32_t i = 0;
    bool f32_operands = false; // both operands are widened f32 values
};

constexpr unsigned kKinds = 8;

// Sums: exact sums and ties just below the larger operand's last place,
// cancellation, subnormals, and the top of the range where TwoSum's
// intermediate differences overflow.
Args add_args(Rng& rng, unsigned kind)
{
    switch (kind) {
    case 0: return { any_bits(rng), any_bits(rng) };
    case 1: return { widened(rng), widened(rng), 0, true };
    case 2: return { moderate(rng), moderate(rng) };
    case 3: {
        int e = in_range(rng, -1000, 1000);
        return { full(rng, e), short_significand(rng, in_range(rng, 1, 4), e - 53 + in_range(rng, -3, 1)) };
    }
    case 4: {
        double a = any_significand(rng, in_range(rng, -1060, 1023));
        return { a, -nudge(rng, a, 4) };
    }
    case 5: {
        auto low = [&] { return (rng() & 1) != 0 ? subnormal(rng) : full(rng, in_range(rng, -1074, -1010)); };
        return { low(), low() };
    }
    case 6: {
        double a = (rng() & 3) == 0 ? with_sign(rng, kMax) : full(rng, in_range(rng, 1018, 1023));
        double b = (rng() & 1) != 0 ? -std::copysign(short_significand(rng, in_range(rng, 1, 53), in_range(rng, 965, 1023)), a)
                                    : full(rng, in_range(rng, 1010, 1023));
        return (rng() & 1) != 0 ? Args { a, b } : Args { b, a };
    }
    default: return { full(rng, exponent(rng, -1074, 1023)), full(rng, exponent(rng, -1074, 1023)) };
    }
}

Args sub_args(Rng& rng, unsigned kind)
{
    Args x = add_args(rng, kind);
    x.b = -x.b;
    return x;
}

// A pair of exponents whose sum is in [lo, hi].
std::pair<int, int> exponents_summing(Rng& rng, int lo, int hi)
{
    int t = in_range(rng, lo, hi);
    int ea = exponent(rng, t - 1023, t + 1074);
    return { ea, std::clamp(t - ea, -1074, 1023) };
}

// Products: ties from short significands, products near overflow and in
// the subnormal range, operands past the split's limit, and products near
// the smallest one the split handles.
Args mul_args(Rng& rng, unsigned kind)
{
    switch (kind) {
    case 0: return { any_bits(rng), any_bits(rng) };
    case 1: return { widened(rng), widened(rng), 0, true };
    case 2: return { moderate(rng), moderate(rng) };
    case 3: {
        int n = in_range(rng, 1, 53);
        int m = std::clamp(in_range(rng, 52, 56) - n, 1, 53);
        return { short_significand(rng, n, in_range(rng, -100, 100)), short_significand(rng, m, in_range(rng, -100, 100)) };
    }
    case 4: {
        auto [ea, eb] = exponents_summing(rng, 1019, 1026);
        return { any_significand(rng, ea), any_significand(rng, eb) };
    }
    case 5: {
        auto [ea, eb] = exponents_summing(rng, -1080, -1015);
        return { any_significand(rng, ea), any_significand(rng, eb) };
    }
    case 6: {
        if ((rng() & 1) != 0)
            return { full(rng, in_range(rng, 990, 1023)), any_significand(rng, in_range(rng, -1074, 30)) };
        auto [ea, eb] = exponents_summing(rng, -910, -890);
        return { full(rng, ea), full(rng, eb) };
    }
    default: {
        auto [ea, eb] = (rng() & 1) != 0 ? exponents_summing(rng, 1019, 1025) : exponents_summing(rng, -1078, -1018);
        int n = in_range(rng, 1, 53);
        return { short_significand(rng, n, ea), short_significand(rng, std::clamp(in_range(rng, 52, 56) - n, 1, 53), eb) };
    }
    }
}

// a = b·q rounded and moved a step or two: quotients next to f64 values.
Args near_exact_quotient(Rng& rng, int eb, int eq)
{
    double b = any_significand(rng, eb);
    double q = any_significand(rng, eq);
    double a = b * q;
    if (!std::isfinite(a) || a == 0.0)
        a = full(rng, eb);
    return { nudge(rng, a, 2), b };
}

// Quotients: next to f64 values, near overflow and in the subnormal range,
// dividends past the split's limit and below the smallest product it
// handles.
Args div_args(Rng& rng, unsigned kind)
{
    switch (kind) {
    case 0: return { any_bits(rng), any_bits(rng) };
    case 1: return { widened(rng), widened(rng), 0, true };
    case 2: return { moderate(rng), moderate(rng) };
    case 3: return near_exact_quotient(rng, in_range(rng, -100, 100), in_range(rng, -100, 100));
    case 4: {
        // ea − eb in [1019, 1026].
        int t = in_range(rng, 1019, 1026);
        int eb = exponent(rng, -1074, 1023 - t);
        return { any_significand(rng, eb + t), any_significand(rng, eb) };
    }
    case 5: {
        int t = in_range(rng, -1080, -1015);
        int eb = exponent(rng, -1074 - t, 1023 - t);
        return { any_significand(rng, std::clamp(eb + t, -1074, 1023)), any_significand(rng, eb) };
    }
    case 6: {
        int ea = (rng() & 1) != 0 ? in_range(rng, 985, 1023) : in_range(rng, -1074, -890);
        return { full(rng, ea), any_significand(rng, std::clamp(ea - in_range(rng, -60, 60), -1074, 1023)) };
    }
    default: {
        int ea = (rng() & 1) != 0 ? in_range(rng, 990, 1023) : in_range(rng, -1074, -890);
        int eb = exponent(rng, ea - 1023, ea + 1074);
        return near_exact_quotient(rng, eb, std::clamp(ea - eb, -1074, 1023));
    }
    }
}

// Square roots: of negative values, of squares moved a step or two, of
// the extreme exponents the root scales, and of subnormals.
Args sqrt_args(Rng& rng, unsigned kind)
{
    auto near_square = [&](int e) {
        double r = (rng() & 1) != 0 ? full(rng, e) : short_significand(rng, in_range(rng, 1, 30), e);
        return Args { std::fabs(nudge(rng, r * r, 2)), 0.0 };
    };
    switch (kind) {
    case 0: return { any_bits(rng), 0.0 };
    case 1: return { widened(rng), 0.0, 0, true };
    case 2: return { std::fabs(moderate(rng)), 0.0 };
    case 3: return near_square(in_range(rng, -100, 100));
    case 4: return { std::fabs(full(rng, (rng() & 1) != 0 ? in_range(rng, 985, 1023) : in_range(rng, -1074, -880))), 0.0 };
    case 5: return near_square((rng() & 1) != 0 ? in_range(rng, 490, 511) : in_range(rng, -537, -440));
    case 6: return { std::fabs(subnormal(rng)), 0.0 };
    default: return { std::fabs(full(rng, exponent(rng, -1074, 1023))), 0.0 };
    }
}

// Narrowings: exact f32 values, ties between f32 values and their f64
// neighbours, the top of f32's range, its subnormals, and f64 values far
// outside it.
Args narrow_args(Rng& rng, unsigned kind)
{
    switch (kind) {
    case 0: return { any_bits(rng) };
    case 1: return { widened(rng) };
    case 2: return { moderate(rng) };
    case 3: {
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0xFF7F'FFFFu); // finite
        double up = std::nextafter(f, std::numeric_limits<float>::infinity());
        double tie = (static_cast<double>(f) + up) / 2.0; // exact: f64 holds the midpoint
        return { nudge(rng, tie, 1) };
    }
    case 4: {
        double top = 0x1.ffffffp127; // 2^128 − 2^103: the first value that rounds to infinity
        switch (rng() % 3) {
        case 0: return { with_sign(rng, nudge(rng, top, 2)) };
        case 1: return { full(rng, in_range(rng, 126, 128)) };
        default: return { full(rng, in_range(rng, 129, 1023)) };
        }
    }
    case 5: {
        if ((rng() & 1) != 0)
            return { full(rng, in_range(rng, -155, -120)) };
        double f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0x807F'FFFFu); // subnormal
        return { nudge(rng, f + std::copysign(0x1p-150, f), 1) };
    }
    case 6: return { (rng() & 1) != 0 ? subnormal(rng) : full(rng, in_range(rng, -1074, -150)) };
    default: return { full(rng, exponent(rng, -1074, 1023)) };
    }
}

// Integers: any, those of more than 24 bits (where f32 rounds), the ends
// of the range and small ones.
Args from_int_args(Rng& rng, unsigned kind)
{
    auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    switch (kind % 4) {
    case 0: return { 0, 0, i32(rng()) };
    case 1: {
        int n = in_range(rng, 25, 31);
        auto v = static_cast<std::int32_t>((rng() >> (64 - n)) | (1ull << (n - 1)));
        return { 0, 0, (rng() & 1) != 0 ? -v : v };
    }
    case 2: {
        constexpr std::int32_t kEnds[] = { std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 16777217, -16777217, 0 };
        std::int32_t e = kEnds[rng() % 5];
        return { 0, 0, static_cast<std::int32_t>(e + (e > 0 ? -in_range(rng, 0, 200) : in_range(rng, 0, 200))) };
    }
    default: return { 0, 0, in_range(rng, -(1 << 24), 1 << 24) };
    }
}

// ---------------------------------------------------------------------------
// Checks

constexpr int kArguments = 1'000'000;
constexpr int kReported = 8;
// The composed helpers take a few dozen steps each.
constexpr int kHelperArguments = 10'000;

struct OpCase {
    Op op;
    char const* name;
    Args (*generate)(Rng&, unsigned kind);
};

constexpr OpCase kOps[] = {
    { Op::Add, "add", add_args },
    { Op::Sub, "sub", sub_args },
    { Op::Mul, "mul", mul_args },
    { Op::Div, "div", div_args },
    { Op::Sqrt, "sqrt", sqrt_args },
    { Op::Narrow, "narrow", narrow_args },
    { Op::FromInt, "from_int", from_int_args },
};

double ours(Op op, Fpu const& f, Args const& x)
{
    switch (op) {
    case Op::Add: return f.add(x.a, x.b);
    case Op::Sub: return f.sub(x.a, x.b);
    case Op::Mul: return f.mul(x.a, x.b);
    case Op::Div: return f.div(x.a, x.b);
    case Op::Sqrt: return f.sqrt(x.a);
    case Op::Narrow: return f.narrow(x.a);
    case Op::FromInt: return f.from_int(x.i);
    }
    return 0.0;
}

// What MPFR says the operation gives in the mode.
double expected(Mpfr& mpfr, Op op, std::uint8_t mode, Args const& x)
{
    switch (op) {
    case Op::Narrow: return mpfr.to_f32(x.a, narrowing(mode));
    case Op::FromInt: return mpfr.to_f32(x.i, narrowing(mode));
    default: return expected_step(mpfr, op, mode, x.a, x.b);
    }
}

// The cube renderer's inline mode-2 steps, where it has the operation.
std::optional<double> inline_step(Op op, Args const& x)
{
    namespace tz = quelvara2_engine::warp::tz;
    switch (op) {
    case Op::Add: return tz::add(x.a, x.b);
    case Op::Sub: return tz::sub(x.a, x.b);
    case Op::Mul: return tz::mul(x.a, x.b);
    case Op::Div: return tz::div(x.a, x.b);
    case Op::Narrow: return tz::narrow(x.a);
    default: return std::nullopt;
    }
}

// What the processor says, where it computes the same operation.
std::optional<double> hardware(Op op, std::uint8_t mode, Args const& x)
{
    int rounding = mode == kFpuTowardZero ? FE_TOWARDZERO : FE_TONEAREST;
    switch (op) {
    case Op::Narrow: return hardware_narrow(x.a, rounding);
    case Op::FromInt: return hardware_from_int(x.i, rounding);
    default:
        if (mode == kFpuSingle && x.f32_operands)
            return hardware_single(op, static_cast<float>(x.a), static_cast<float>(x.b));
        return std::nullopt;
    }
}

// How many of the mode-2 cases were of the kinds that the generators aim
// at, so that a change to them cannot quietly lose the hard cases.
struct Coverage {
    int corrected = 0; // toward zero differs from the nearest value
    int subnormal = 0; // a subnormal result of the format (a square root's argument)
    int extreme = 0;   // at the top of the range, where the transformations overflow
    int tiny = 0;      // a normal value far down, where products and remainders underflow

    void add(Op op, Args const& x, double want)
    {
        if (op == Op::Narrow || op == Op::FromInt) {
            float nearest = op == Op::Narrow ? static_cast<float>(x.a) : static_cast<float>(x.i);
            auto f = static_cast<float>(want);
            corrected += !same(f, nearest);
            subnormal += std::fpclassify(f) == FP_SUBNORMAL;
            extreme += std::fabs(f) >= 0x1p127f;
            tiny += std::isnormal(f) && std::fabs(f) < 0x1p-100f;
            return;
        }
        corrected += !same(want, ours(op, Fpu(kFpuDouble), x));
        // A root lies between 2^-537 and 2^512: its argument is what is extreme.
        double v = op == Op::Sqrt ? x.a : want;
        subnormal += std::fpclassify(v) == FP_SUBNORMAL;
        extreme += std::fabs(v) >= 0x1p995;
        tiny += std::isnormal(v) && std::fabs(v) < 0x1p-900;
    }

    void expect_enough(OpCase const& c) const
    {
        EXPECT_GE(corrected, kArguments / 5) << c.name;
        if (c.op == Op::FromInt)
            return;
        EXPECT_GE(subnormal, kArguments / 50) << c.name;
        EXPECT_GE(extreme, kArguments / 50) << c.name;
        EXPECT_GE(tiny, kArguments / 50) << c.name;
    }
};

std::string describe(OpCase const& c, std::uint8_t mode, Args const& x, double got, double want, char const* oracle)
{
    std::ostringstream s;
    s << c.name << " in mode " << int(mode) << " of " << std::hexfloat;
    if (c.op == Op::FromInt)
        s << x.i;
    else if (c.op == Op::Narrow || c.op == Op::Sqrt)
        s << x.a;
    else
        s << x.a << ", " << x.b;
    s << ": " << got << " where " << oracle << " gives " << want;
    return s.str();
}

TEST(PrecisionMpfr, EveryStepMatchesTheOracleInEveryMode)
{
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    Mpfr mpfr;
    for (auto const& c : kOps) {
        for (std::uint8_t mode = 0; mode <= 2; ++mode) {
            Rng rng(0x5EED'0000u + static_cast<unsigned>(c.op) * 16u + mode);
            Fpu fpu(mode);
            int failures = 0;
            Coverage seen;
            for (int i = 0; i < kArguments && failures < kReported; ++i) {
                Args x = c.generate(rng, static_cast<unsigned>(i) % kKinds);
                double got = ours(c.op, fpu, x);
                double want = expected(mpfr, c.op, mode, x);
                if (mode == kFpuTowardZero)
                    seen.add(c.op, x, want);
                if (!same(got, want)) {
                    ++failures;
                    ADD_FAILURE() << describe(c, mode, x, got, want, "MPFR");
                }
                if (auto span = mode == kFpuTowardZero ? inline_step(c.op, x) : std::nullopt; span && !same(*span, want)) {
                    ++failures;
                    ADD_FAILURE() << describe(c, mode, x, *span, want, "MPFR") << " (the renderer's inline step)";
                }
                auto machine = hardware(c.op, mode, x);
                if (machine && !same(got, *machine)) {
                    ++failures;
                    ADD_FAILURE() << describe(c, mode, x, got, *machine, "the processor");
                }
            }
            if (mode == kFpuTowardZero)
                seen.expect_enough(c);
        }
    }
}

// The f64 next to a value toward zero, for every finite non-zero value.
TEST(PrecisionMpfr, NeighbourTowardZero)
{
    Rng rng(0x5EED'1000u);
    int failures = 0;
    for (int i = 0; i < kArguments && failures < kReported; ++i) {
        double x = (i & 1) != 0 ? any_bits(rng) : subnormal(rng);
        if (!std::isfinite(x) || x == 0.0)
            continue;
        if (!same(toward_zero_neighbour(x), std::nextafter(x, 0.0))) {
            ++failures;
            ADD_FAILURE() << std::hexfloat << x;
        }
    }
}

// Values where an error-free transformation of a mode-2 step overflows or
// underflows, checked in every mode.
TEST(PrecisionMpfr, ExtremeExponents)
{
    double const tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        Op op;
        double a, b;
    } const cases[] = {
        // TwoSum: the difference s − a rounds to infinity for these sums.
        { Op::Add, kMax, -0x3p970 },
        { Op::Add, -0x3p970, kMax },
        { Op::Add, -kMax, 0x3p970 },
        { Op::Sub, kMax, 0x3p970 },
        { Op::Add, kMax, -0x1p970 },
        { Op::Add, kMax, kMax },
        { Op::Add, 0x1.fffffffffffffp1022, 0x1.fffffffffffffp1022 },
        { Op::Add, 0x1p-1070, -tiny },
        // Dekker's split overflows past 2^995 and its partial products
        // underflow below 2^-900.
        { Op::Mul, 0x1.fffffffffffffp1000, 0x1.0000000000001p20 },
        { Op::Mul, 0x1.fffffffffffffp1020, 0x1.fffffffffffffp-2 },
        { Op::Mul, kMax, 0x1.fffffffffffffp-1 },
        { Op::Mul, kMax, 0.999 },
        { Op::Mul, 0x1.3p-540, 0x1.7p-540 },
        { Op::Mul, 0x1.0000000000001p-600, 0x1.0000000000001p-474 },
        { Op::Mul, 0x1.3p-1000, 0x1.7p-60 },
        { Op::Mul, tiny, 0.75 },
        { Op::Mul, tiny, 1.5 },
        { Op::Mul, -tiny, 0.5 },
        { Op::Div, kMax, 0x1.0000000000001p0 },
        { Op::Div, kMax, 0x1.fffffffffffffp-1 },
        { Op::Div, 0x1.5p-1060, 3.0 },
        { Op::Div, 1.0, 0x1.5p1020 },
        { Op::Div, 0x1.5p1020, 0x1.3p-3 },
        { Op::Div, tiny, 3.0 },
        { Op::Div, 0x5p-1074, 3.0 },
        { Op::Div, 0x1p-1022, 0x1.0000000000001p0 },
        { Op::Sqrt, 0x1.5p-1070, 0 },
        { Op::Sqrt, kMax, 0 },
        { Op::Sqrt, tiny, 0 },
        { Op::Sqrt, 0x1.0000000000001p1000, 0 },
        { Op::Narrow, 3.5e38, 0 },
        { Op::Narrow, -1e300, 0 },
        { Op::Narrow, 1e-46, 0 },
        { Op::Narrow, 0x1.fffffefffffffp127, 0 },
        { Op::Narrow, 0x1p128 - 0x1p103, 0 },
    };
    Mpfr mpfr;
    for (std::uint8_t mode = 0; mode <= 2; ++mode) {
        Fpu fpu(mode);
        for (auto const& c : cases) {
            Args x { c.a, c.b };
            EXPECT_TRUE(same(ours(c.op, fpu, x), expected(mpfr, c.op, mode, x)))
                << "op " << int(c.op) << " in mode " << int(mode) << " of " << std::hexfloat << c.a << ", " << c.b << ": "
                << ours(c.op, fpu, x) << " where MPFR gives " << expected(mpfr, c.op, mode, x);
        }
    }
}

// The pinned values: degrees to radians (the camera's and the script's
// conversion, and the oracle composed of a product and a narrowing),
// narrowing past f32's range and of NaN, and mode-2 steps whose exact
// result is an f64.
TEST(PrecisionMpfr, PinnedValues)
{
    Mpfr mpfr;
    double const degree = std::bit_cast<float>(std::uint32_t(0x3C8EFA35));
    struct Degrees {
        std::int32_t degrees;
        std::uint32_t in_mode[3];
    } const degrees[] = {
        { 30, { 0x3F060A92, 0x3F060A92, 0x3F060A91 } }, { -30, { 0xBF060A92, 0xBF060A92, 0xBF060A91 } },
        { 1, { 0x3C8EFA35, 0x3C8EFA35, 0x3C8EFA35 } },  { 2, { 0x3D0EFA35, 0x3D0EFA35, 0x3D0EFA35 } },
        { 76, { 0x3FA9C91F, 0x3FA9C91F, 0x3FA9C91E } },
    };
    for (auto const& d : degrees) {
        for (std::uint8_t mode = 0; mode <= 2; ++mode) {
            OracleFpu oracle(mpfr, mode);
            EXPECT_EQ(bits(oracle.narrow(oracle.mul(static_cast<double>(d.degrees), degree))), d.in_mode[mode]) << d.degrees << " in mode " << int(mode);
            EXPECT_EQ(bits(deg_to_rad(mode, d.degrees)), d.in_mode[mode]) << d.degrees << " in mode " << int(mode);
            EXPECT_EQ(bits(script_precision::deg_to_rad(mode, d.degrees)), d.in_mode[mode]) << d.degrees << " in mode " << int(mode);
        }
    }

    struct Narrowing {
        double e;
        std::uint8_t mode;
        std::uint32_t expected;
    } const narrowings[] = {
        { 1e300, 2, 0x7F7FFFFF },
        { -1e300, 2, 0xFF7FFFFF },
        { 0x1p128, 2, 0x7F7FFFFF },
        { std::numeric_limits<double>::infinity(), 2, 0x7F800000 },
        { 1e300, 0, 0x7F800000 },
        { 1e300, 1, 0x7F800000 },
        { 1.0 / 3.0, 2, 0x3EAAAAAA },
        { 1.0 / 3.0, 0, 0x3EAAAAAB },
        { -1.0 / 3.0, 2, 0xBEAAAAAA },
    };
    for (auto const& n : narrowings) {
        EXPECT_EQ(bits(Fpu(n.mode).narrow(n.e)), n.expected) << std::hexfloat << n.e << " in mode " << int(n.mode);
        EXPECT_EQ(bits(mpfr.to_f32(n.e, narrowing(n.mode))), n.expected) << std::hexfloat << n.e << " in mode " << int(n.mode);
    }
    EXPECT_TRUE(std::isnan(Fpu(kFpuTowardZero).narrow(std::numeric_limits<double>::quiet_NaN())));

    // Exact results are returned unchanged in mode 2: a doubling, a product
    // of two widened f32 values, a halving.
    double const x = 0.1f;
    struct Exact {
        Op op;
        double a, b;
    } const exact[] = {
        { Op::Add, x, x },
        { Op::Mul, 1.1f, 3.3f },
        { Op::Mul, 0.5, x },
        { Op::Mul, -0.5, 0.1 },
        { Op::Sub, 1.0, x },
        { Op::Div, 3.0, 0.5 },
        { Op::Sqrt, 0x1.21p2, 0 },
    };
    Fpu tz(kFpuTowardZero), nearest(kFpuDouble);
    for (auto const& e : exact) {
        Args a { e.a, e.b };
        ASSERT_TRUE(mpfr.exact(e.op, e.a, e.b)) << int(e.op);
        EXPECT_EQ(bits(ours(e.op, tz, a)), bits(ours(e.op, nearest, a))) << int(e.op) << std::hexfloat << " " << e.a << " " << e.b;
    }
}

// Helpers composed of steps, against the same steps taken by the oracle:
// degrees to radians over seeded whole degrees, and the inverse length.
TEST(PrecisionMpfr, ComposedHelpers)
{
    Mpfr mpfr;
    double const degree = std::bit_cast<float>(std::uint32_t(0x3C8EFA35));
    for (std::uint8_t mode = 0; mode <= 2; ++mode) {
        OracleFpu oracle(mpfr, mode);
        Rng rng(0x5EED'2000u + mode);
        int failures = 0;
        for (int i = 0; i < 200'000 && failures < kReported; ++i) {
            std::int32_t d = (i & 1) != 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(rng())) : in_range(rng, -1000, 1000);
            float want = oracle.narrow(oracle.mul(static_cast<double>(d), degree));
            if (bits(deg_to_rad(mode, d)) != bits(want) || bits(script_precision::deg_to_rad(mode, d)) != bits(want)) {
                ++failures;
                ADD_FAILURE() << "deg_to_rad(" << d << ") in mode " << int(mode);
            }
        }
        for (int i = 0; i < 100'000 && failures < kReported; ++i) {
            auto component = [&] {
                switch (i % 4) {
                case 0: return widened(rng);
                case 1: return moderate(rng);
                case 2: return any_significand(rng, exponent(rng, -600, 600));
                default: return any_significand(rng, exponent(rng, -1074, 1023));
                }
            };
            double vx = component(), vy = component(), vz = component();
            float want = oracle.narrow(oracle.div(1.0, oracle.sqrt(oracle.add(oracle.add(oracle.mul(vx, vx), oracle.mul(vy, vy)), oracle.mul(vz, vz)))));
            float got = inv_len(mode, vx, vy, vz);
            if (!same(got, want)) {
                ++failures;
                ADD_FAILURE() << "inv_len" << std::hexfloat << "(" << vx << ", " << vy << ", " << vz << ") in mode " << int(mode) << ": " << got
                              << " where the oracle gives " << want;
            }
        }
    }
}


// ---------------------------------------------------------------------------
// The rotation helpers, step by step through the oracle

namespace pm = quelvara_base::pm;

double w(float v) { return static_cast<double>(v); }

// A component as the camera has them: mostly in [-1, 1), sometimes scaled
// far from it, sometimes any f32 (infinities and NaNs included).
float component(Rng& rng)
{
    float unit = static_cast<float>(static_cast<std::int64_t>(rng() >> 39) - (1 << 24)) * 0x1p-24f;
    switch (rng() % 8) {
    case 0: return std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    case 1: return std::ldexp(unit, in_range(rng, -40, 40));
    case 2: return 0.0f;
    default: return unit;
    }
}
Vec3 any_vector(Rng& rng) { return { component(rng), component(rng), component(rng) }; }
Quat quaternion(Rng& rng) { return { component(rng), component(rng), component(rng), component(rng) }; }

std::pair<float, float> oracle_direction_angles(OracleFpu const& o, Vec3 v)
{
    float yaw = o.narrow(pm::atan2(w(v.z), w(v.x)));
    double flat = o.sqrt(o.add(o.mul(w(v.x), w(v.x)), o.mul(w(v.z), w(v.z))));
    return { yaw, o.narrow(pm::atan2(w(v.y), flat)) };
}

double oracle_inv_len(OracleFpu const& o, double x, double y, double z)
{
    return w(o.narrow(o.div(1.0, o.sqrt(o.add(o.add(o.mul(x, x), o.mul(y, y)), o.mul(z, z))))));
}

Mat3Wide oracle_axis_angle(OracleFpu const& o, Vec3 axis, float angle)
{
    auto n = [&](double e) { return w(o.narrow(e)); };
    double inv = oracle_inv_len(o, w(axis.x), w(axis.y), w(axis.z));
    double nx = n(o.mul(w(axis.x), inv)), ny = n(o.mul(w(axis.y), inv)), nz = n(o.mul(w(axis.z), inv));
    double s = pm::sin(w(angle));
    double c = n(pm::cos(w(angle)));
    double xy = n(o.mul(nx, ny)), yz = n(o.mul(ny, nz)), xz = n(o.mul(nx, nz));
    double sx = n(o.mul(s, nx)), sy = n(o.mul(s, ny)), sz = o.mul(s, nz);
    double omc = n(o.sub(1.0, c));
    return {
        n(o.add(o.mul(o.mul(nx, nx), omc), c)), n(o.sub(o.mul(xy, omc), sz)), n(o.add(o.mul(xz, omc), sy)),
        n(o.add(sz, o.mul(xy, omc))),           n(o.add(o.mul(o.mul(ny, ny), omc), c)), n(o.sub(o.mul(yz, omc), sx)),
        n(o.sub(n(o.mul(xz, omc)), sy)),        n(o.add(o.mul(yz, omc), sx)),   n(o.add(o.mul(o.mul(nz, nz), omc), c)),
    };
}

Mat3 oracle_quat_to_matrix(OracleFpu const& o, Quat q)
{
    auto n = [&](double e) { return w(o.narrow(e)); };
    double x = w(q.x), y = w(q.y), z = w(q.z), qw = w(q.w);
    double x2 = o.add(x, x), y2 = o.add(y, y), z2 = o.add(z, z);
    double wx = n(o.mul(x2, qw)), wy = n(o.mul(y2, qw)), wz = n(o.mul(qw, z2));
    double xx = o.mul(x2, x), xy = o.mul(x, y2), xz = n(o.mul(x, z2));
    double yy = n(o.mul(y, y2)), yz = n(o.mul(y, z2)), zz = o.mul(z, z2), zzn = n(zz);
    return {
        o.narrow(o.sub(1.0, o.add(zz, yy))), o.narrow(o.sub(xy, wz)), o.narrow(o.add(wy, xz)),
        o.narrow(o.add(xy, wz)),             o.narrow(o.sub(1.0, o.add(xx, zzn))), o.narrow(o.sub(yz, wx)),
        o.narrow(o.sub(xz, wy)),             o.narrow(o.add(yz, wx)),             o.narrow(o.sub(1.0, o.add(xx, yy))),
    };
}

Quat oracle_matrix_to_quat(OracleFpu const& o, Mat3Wide const& m)
{
    double t = o.add(o.add(m[4], m[0]), m[8]);
    if (t > 0.0) {
        double r = o.sqrt(o.add(t, 1.0));
        double s = o.div(0.5, r);
        return { o.narrow(o.mul(o.sub(m[7], m[5]), s)), o.narrow(o.mul(o.sub(m[2], m[6]), s)), o.narrow(o.mul(s, o.sub(m[3], m[1]))),
            o.narrow(o.mul(r, 0.5)) };
    }
    int i = m[4] > m[0] ? 1 : 0;
    if (m[8] > m[4 * i])
        i = 2;
    int j = (i + 1) % 3, k = (j + 1) % 3;
    double r = o.sqrt(o.add(o.sub(m[4 * i], o.add(m[4 * k], m[4 * j])), 1.0));
    double s = o.div(0.5, r);
    float q[3];
    q[i] = o.narrow(o.mul(r, 0.5));
    q[j] = o.narrow(o.mul(s, o.add(m[3 * j + i], m[3 * i + j])));
    q[k] = o.narrow(o.mul(s, o.add(m[3 * k + i], m[3 * i + k])));
    return { q[0], q[1], q[2], o.narrow(o.mul(s, o.sub(m[3 * k + j], m[3 * j + k]))) };
}

Quat oracle_quat_mul(OracleFpu const& o, Quat a, Quat b)
{
    double ax = w(a.x), ay = w(a.y), az = w(a.z), aw = w(a.w), bx = w(b.x), by = w(b.y), bz = w(b.z), bw = w(b.w);
    return {
        o.narrow(o.sub(o.add(o.mul(aw, bx), o.add(o.mul(ay, bz), o.mul(ax, bw))), o.mul(az, by))),
        o.narrow(o.sub(o.add(o.mul(az, bx), o.add(o.mul(aw, by), o.mul(ay, bw))), o.mul(ax, bz))),
        o.narrow(o.sub(o.add(o.mul(ax, by), o.add(o.mul(aw, bz), o.mul(az, bw))), o.mul(ay, bx))),
        o.narrow(o.sub(o.sub(o.sub(o.mul(aw, bw), o.mul(ax, bx)), o.mul(ay, by)), o.mul(az, bz))),
    };
}

// q ⊗ (v, 0) ⊗ q*; the game-3 form narrows tx, ty, tz and the tw of the
// first two outputs.
Vec3 oracle_quat_rotate(OracleFpu const& o, Quat q, Vec3 v, bool game3)
{
    double qx = w(q.x), qy = w(q.y), qz = w(q.z), qw = w(q.w), vx = w(v.x), vy = w(v.y), vz = w(v.z);
    double tx = o.add(o.sub(o.mul(qw, vx), o.mul(qz, vy)), o.mul(qy, vz));
    double ty = o.add(o.mul(qz, vx), o.sub(o.mul(qw, vy), o.mul(qx, vz)));
    double tz = o.add(o.mul(qx, vy), o.sub(o.mul(qw, vz), o.mul(qy, vx)));
    double tw = o.add(o.add(o.mul(qx, vx), o.mul(qy, vy)), o.mul(qz, vz));
    double tw01 = tw;
    if (game3) {
        tx = w(o.narrow(tx));
        ty = w(o.narrow(ty));
        tz = w(o.narrow(tz));
        tw01 = w(o.narrow(tw));
    }
    return {
        o.narrow(o.sub(o.add(o.add(o.mul(tw01, qx), o.mul(tx, qw)), o.mul(tz, qy)), o.mul(ty, qz))),
        o.narrow(o.sub(o.add(o.mul(tw01, qy), o.add(o.mul(tx, qz), o.mul(ty, qw))), o.mul(tz, qx))),
        o.narrow(o.sub(o.add(o.mul(tz, qw), o.add(o.mul(tw, qz), o.mul(ty, qx))), o.mul(tx, qy))),
    };
}

Vec3 oracle_rotate_back(OracleFpu const& o, Quat q, Vec3 v)
{
    auto n = [&](double e) { return w(o.narrow(e)); };
    double qx = w(q.x), qy = w(q.y), qz = w(q.z), qw = w(q.w), vx = w(v.x), vy = w(v.y), vz = w(v.z);
    double ux = n(o.sub(o.add(o.mul(qw, vx), o.mul(qz, vy)), o.mul(qy, vz)));
    double uy = n(o.sub(o.add(o.mul(qw, vy), o.mul(qx, vz)), o.mul(qz, vx)));
    double uz = n(o.sub(o.add(o.mul(qy, vx), o.mul(qw, vz)), o.mul(qx, vy)));
    double uw = n(o.sub(o.sub(-o.mul(qy, vy), o.mul(qx, vx)), o.mul(qz, vz)));
    return {
        o.narrow(o.add(o.mul(qz, uy), o.sub(o.sub(o.mul(qw, ux), o.mul(qx, uw)), o.mul(qy, uz)))),
        o.narrow(o.add(o.mul(qx, uz), o.sub(o.sub(o.mul(qw, uy), o.mul(qy, uw)), o.mul(qz, ux)))),
        o.narrow(o.add(o.mul(qy, ux), o.sub(o.sub(o.mul(qw, uz), o.mul(qz, uw)), o.mul(qx, uy)))),
    };
}

Mat3 oracle_look_matrix(OracleFpu const& o, Vec3 dir, Vec3 up)
{
    auto n = [&](double e) { return w(o.narrow(e)); };
    double inv = oracle_inv_len(o, w(dir.x), w(dir.y), w(dir.z));
    double f0 = n(o.mul(w(dir.x), inv)), f1 = n(o.mul(w(dir.y), inv)), f2 = n(o.mul(w(dir.z), inv));
    double u0 = w(up.x), u1 = w(up.y), u2 = w(up.z);
    double r0 = n(o.sub(o.mul(f1, u2), o.mul(f2, u1)));
    double r1 = n(o.sub(o.mul(f2, u0), o.mul(f0, u2)));
    double r2 = n(o.sub(o.mul(f0, u1), o.mul(f1, u0)));
    if (o.add(o.mul(r0, r0), o.add(o.mul(r2, r2), o.mul(r1, r1))) < 1e-5) {
        r0 = n(o.sub(o.mul(f1, u0), o.mul(f2, u2)));
        r1 = n(o.sub(o.mul(f2, u1), o.mul(f0, u0)));
        r2 = n(o.sub(o.mul(f0, u2), o.mul(f1, u1)));
    }
    double inv2 = oracle_inv_len(o, r0, r1, r2);
    r0 = n(o.mul(r0, inv2));
    r1 = n(o.mul(r1, inv2));
    r2 = n(o.mul(r2, inv2));
    double v0 = n(o.sub(o.mul(f1, r2), o.mul(f2, r1)));
    double v1 = n(o.sub(o.mul(f2, r0), o.mul(f0, r2)));
    double v2 = n(o.sub(o.mul(f0, r1), o.mul(f1, r0)));
    auto f = [](double v) { return static_cast<float>(v); };
    return { f(r0), f(v0), f(f0), f(r1), f(v1), f(f1), f(r2), f(v2), f(f2) };
}

// One helper's result and the oracle's, as f32 values, with the inputs.
struct Outcome {
    std::vector<float> ours;
    std::vector<float> oracle;
    std::vector<float> inputs;
};

std::vector<float> floats(Vec3 v) { return { v.x, v.y, v.z }; }
std::vector<float> floats(Quat q) { return { q.x, q.y, q.z, q.w }; }
std::vector<float> floats(std::pair<float, float> p) { return { p.first, p.second }; }
template <std::size_t N> std::vector<float> floats(std::array<float, N> const& m) { return { m.begin(), m.end() }; }
std::vector<float> floats(Mat3Wide const& m)
{
    std::vector<float> v;
    for (double d : m)
        v.push_back(static_cast<float>(d)); // the slots hold f32 values
    return v;
}
std::vector<float> join(std::vector<float> a, std::vector<float> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A matrix for matrix_to_quat: a rotation (both branches occur), one with
// equal diagonal elements, or nine arbitrary components.
Mat3Wide matrix(Rng& rng, std::uint8_t mode)
{
    Mat3Wide m {};
    switch (rng() % 3) {
    case 0: return axis_angle(mode, any_vector(rng), component(rng) * 4.0f);
    case 1: {
        double d = w(component(rng));
        for (auto& v : m)
            v = w(component(rng));
        m[0] = m[4] = m[8] = d;
        return m;
    }
    default:
        for (auto& v : m)
            v = w(component(rng));
        return m;
    }
}

struct HelperCase {
    char const* name;
    Outcome (*run)(Rng&, std::uint8_t mode, OracleFpu const&);
};

constexpr HelperCase kHelpers[] = {
    { "direction_angles",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Vec3 v = any_vector(rng);
            return Outcome { floats(direction_angles(mode, v)), floats(oracle_direction_angles(o, v)), floats(v) };
        } },
    { "zone_aim",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Vec3 points[3] = { any_vector(rng), any_vector(rng), any_vector(rng) };
            Vec3 sum;
            for (auto const& p : points)
                sum = { o.narrow(o.add(w(sum.x), w(p.x))), o.narrow(o.add(w(sum.y), w(p.y))), o.narrow(o.add(w(sum.z), w(p.z))) };
            return Outcome { floats(zone_aim(mode, points)), floats(oracle_direction_angles(o, sum)),
                join(join(floats(points[0]), floats(points[1])), floats(points[2])) };
        } },
    { "axis_angle",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Vec3 axis = any_vector(rng);
            float angle = component(rng) * 4.0f;
            return Outcome { floats(axis_angle(mode, axis, angle)), floats(oracle_axis_angle(o, axis, angle)), join(floats(axis), { angle }) };
        } },
    { "quat_to_matrix",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Quat q = quaternion(rng);
            return Outcome { floats(quat_to_matrix(mode, q)), floats(oracle_quat_to_matrix(o, q)), floats(q) };
        } },
    { "matrix_to_quat",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Mat3Wide m = matrix(rng, mode);
            return Outcome { floats(matrix_to_quat(mode, m)), floats(oracle_matrix_to_quat(o, m)), floats(m) };
        } },
    { "rotation",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Vec3 axis = any_vector(rng);
            float angle = component(rng) * 4.0f;
            return Outcome { floats(rotation(mode, axis, angle)), floats(oracle_matrix_to_quat(o, oracle_axis_angle(o, axis, angle))),
                join(floats(axis), { angle }) };
        } },
    { "quat_mul",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Quat a = quaternion(rng), b = quaternion(rng);
            return Outcome { floats(quat_mul(mode, a, b)), floats(oracle_quat_mul(o, a, b)), join(floats(a), floats(b)) };
        } },
    { "quat_rotate",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Quat q = quaternion(rng);
            Vec3 v = any_vector(rng);
            return Outcome { floats(quat_rotate(mode, q, v)), floats(oracle_quat_rotate(o, q, v, false)), join(floats(q), floats(v)) };
        } },
    { "rot_q3",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Quat q = quaternion(rng);
            Vec3 v = any_vector(rng);
            Vec3 out;
            rot_q3(mode, q, v, out);
            return Outcome { join(floats(out), floats(rotate_q3(mode, q, v))), join(floats(oracle_quat_rotate(o, q, v, true)), floats(out)),
                join(floats(q), floats(v)) };
        } },
    { "rotb_q3",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Quat q = quaternion(rng);
            Vec3 v = any_vector(rng);
            Vec3 out;
            rotb_q3(mode, q, v, out);
            return Outcome { join(floats(out), floats(rotate_back_q3(mode, q, v))), join(floats(oracle_rotate_back(o, q, v)), floats(out)),
                join(floats(q), floats(v)) };
        } },
    { "look_matrix",
        [](Rng& rng, std::uint8_t mode, OracleFpu const& o) {
            Vec3 dir = any_vector(rng);
            // Now and then up parallel to the direction, for the fallback.
            Vec3 up = (rng() & 7) == 0 ? Vec3 { -dir.x, -dir.y, -dir.z } : any_vector(rng);
            return Outcome { floats(look_matrix(mode, dir, up)), floats(oracle_look_matrix(o, dir, up)), join(floats(dir), floats(up)) };
        } },
};

bool same_floats(std::vector<float> const& a, std::vector<float> const& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

std::string list(std::vector<float> const& v)
{
    std::ostringstream s;
    s << std::hexfloat;
    for (std::size_t i = 0; i < v.size(); ++i)
        s << (i ? ", " : "") << v[i];
    return s.str();
}

TEST(PrecisionMpfr, RotationHelpersFollowTheOracleSteps)
{
    Mpfr mpfr;
    for (auto const& h : kHelpers) {
        for (std::uint8_t mode = 0; mode <= 2; ++mode) {
            OracleFpu oracle(mpfr, mode);
            Rng rng(0x5EED'3000u + static_cast<unsigned>(&h - kHelpers) * 16u + mode);
            int failures = 0;
            for (int i = 0; i < kHelperArguments && failures < kReported; ++i) {
                Outcome r = h.run(rng, mode, oracle);
                if (!same_floats(r.ours, r.oracle)) {
                    ++failures;
                    ADD_FAILURE() << h.name << " in mode " << int(mode) << " of (" << list(r.inputs) << "): (" << list(r.ours) << ") where the oracle gives ("
                                  << list(r.oracle) << ")";
                }
            }
        }
    }
}

#endif

} // namespace

} // namespace camera_precision_mpfr_test
