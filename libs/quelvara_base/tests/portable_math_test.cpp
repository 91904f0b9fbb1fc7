// Checks the portable trigonometry bit for bit against musl's libm, built into a probe at test time.
#include "quelvara_base/portable_math.h"

#include "quelvara_testing.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

using namespace quelvara_testing;
namespace pm = quelvara_base::pm;

// Reads doubles from a file (pairs for atan2), applies musl's function and
// writes the results as raw doubles.
constexpr char const* kProbeSource = R"(
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char** argv) {
    if (argc != 4) return 2;
    FILE* in = fopen(argv[2], "rb");
    FILE* out = fopen(argv[3], "wb");
    if (!in || !out) return 3;
    int two = strcmp(argv[1], "atan2") == 0;
    double a[2];
    while (fread(a, sizeof(double), two ? 2 : 1, in) == (two ? 2u : 1u)) {
        double r;
        if (two) r = atan2(a[0], a[1]);
        else if (!strcmp(argv[1], "sin")) r = sin(a[0]);
        else if (!strcmp(argv[1], "cos")) r = cos(a[0]);
        else if (!strcmp(argv[1], "tan")) r = tan(a[0]);
        else if (!strcmp(argv[1], "asin")) r = asin(a[0]);
        else if (!strcmp(argv[1], "acos")) r = acos(a[0]);
        else if (!strcmp(argv[1], "log")) r = log(a[0]);
        else r = atan(a[0]);
        fwrite(&r, sizeof r, 1, out);
    }
    fclose(out);
    return 0;
}
)";

// Compares the portable functions with musl's by compiling a small C program and exchanging raw
// doubles with it through files. An argument list is built, run through the program, and its
// results are matched with ours bit by bit, except that any NaN matches any other. A caller must
// check ok before apply, because a failed build leaves no program to run. The tests that don't
// build the probe use known constants or the platform's functions instead.
class MuslProbe {
public:
    MuslProbe()
    {
        write_file(m_dir / "probe.c", std::string_view(kProbeSource));
        // Linking statically puts musl's own functions into the program, whatever C library the
        // machine uses. Joining the error stream to the output lets log() show why a build failed.
        auto result = run("musl-gcc -O2 -static -o " + shell_quote((m_dir / "probe").string()) + " " +
                          shell_quote((m_dir / "probe.c").string()) + " -lm 2>&1");
        m_ok = result.exit_code == 0;
        m_log = result.out;
    }
    bool ok() const { return m_ok; }
    std::string const& log() const { return m_log; }

    // Writes the arguments as raw doubles, runs the probe and returns one result for each record.
    // For atan2 the arguments are pairs, y before x, so the result is half as long. Both data
    // files are reused by the next call, so calls on one probe must not overlap. The probe takes a
    // name it does not know as atan, so a misspelt one shows up as wrong values rather than an
    // error.
    std::vector<double> apply(std::string const& function, std::vector<double> const& args) const
    {
        auto in = m_dir / "in.bin";
        auto out = m_dir / "out.bin";
        write_file(in, std::span(reinterpret_cast<std::uint8_t const*>(args.data()), args.size() * sizeof(double)));
        auto result = run(shell_quote((m_dir / "probe").string()) + " " + function + " " + shell_quote(in.string()) + " " +
                          shell_quote(out.string()));
        // EXPECT, because ASSERT returns without a value and can't be used in a function that
        // returns a vector. Callers check the length of the result instead.
        EXPECT_EQ(result.exit_code, 0);
        auto bytes = read_file(out);
        std::vector<double> values(bytes.size() / sizeof(double));
        // Copying the bytes avoids reading a byte buffer through a double pointer, which the
        // aliasing rules forbid.
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
        return values;
    }

private:
    TempDir m_dir;
    // Stays false unless the compiler exits with 0.
    bool m_ok = false;
    std::string m_log;
};

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Arguments that exercise every path: random bit patterns over all
// exponents, moderate values, neighbours of multiples of pi/2 (where the
// reduction cancels), huge values, subnormals and the special values.
std::vector<double> one_argument_set(std::size_t random_count)
{
    std::mt19937_64 rng(20261214);
    std::vector<double> args;
    for (double v : { 0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 0.4375, 0.6875, 1.1875, 2.4375, 0x1p-27, 0x1p-26, 0x1p66,
                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                      -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                      std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                      0x1.6ac5b262ca1ffp+849, 0x1.8p+1023, 1e22, 0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1 })
        args.push_back(v);
    for (std::size_t i = 0; i < random_count; ++i) {
        std::uint64_t bits = rng();
        // Eight kinds of argument take turns, so each gets an eighth of the count and plain random
        // patterns get two eighths.
        switch (i % 8) {
        case 0:
        case 1: args.push_back(from_bits(bits)); break; // any exponent
        // The top 53 bits times 2^-53 give a value from 0 up to 1, stretched to the range -1 to 1
        // and then scaled by at most 2^11 = 2048.
        case 2: args.push_back(std::ldexp(double(bits >> 11) * 0x1p-53 * 2 - 1, int(bits % 12))); break; // |x| < 2048
        case 3: { // next to k * pi/2
            // A whole number from -2000000 to 2000000.
            double k = double(std::int64_t(bits % 4000001) - 2000000);
            double base = k * (std::numbers::pi / 2);
            // Moves up to four doubles to either side by changing the bit pattern. For k = 0 a
            // negative step wraps round to a NaN pattern, which the comparison accepts when both
            // sides give NaN.
            std::uint64_t b = std::bit_cast<std::uint64_t>(base) + (int(rng() % 9) - 4);
            args.push_back(from_bits(b));
            break;
        }
        // A value from 0.5 to 1.5 scaled by 2^20 up to 2^1019, which stays finite.
        case 4: args.push_back(std::ldexp(double(bits >> 11) * 0x1p-53 + 0.5, 20 + int(bits % 1000))); break; // huge
        // The mask clears the exponent field and keeps the sign and fraction.
        case 5: args.push_back(from_bits(bits & 0x800FFFFFFFFFFFFFull)); break; // subnormal
        case 6: args.push_back(std::ldexp(double(bits >> 11) * 0x1p-53, -int(bits % 60))); break; // small
        // Keeps a random sign and fraction and sets the exponent field to 0x3F0 up to 0x44F. With
        // the bias of 0x3FF, magnitudes run from 2^-15 to just below 2^81.
        default: args.push_back(from_bits((bits & 0x800FFFFFFFFFFFFFull) | (std::uint64_t(0x3F0 + bits % 0x60) << 52))); break;
        }
    }
    return args;
}

// Pairs one of our functions with the name the probe knows it by; the two must stand for the same
// function.
struct Case {
    char const* name;
    double (*ours)(double);
};

// Builds a fresh probe and runs each case over the same arguments. The extra values are added to
// the general set, whose special values are there even with a random count of 0. An ASSERT in here
// ends this function but not the test that called it.
void compare_one_argument_functions(std::size_t random_count, std::initializer_list<Case> cases = {
    Case{ "sin", pm::sin }, Case{ "cos", pm::cos }, Case{ "tan", pm::tan }, Case{ "atan", pm::atan } },
    std::vector<double> extra = {})
{
    MuslProbe probe;
    ASSERT_TRUE(probe.ok()) << probe.log();
    auto args = one_argument_set(random_count);
    args.insert(args.end(), extra.begin(), extra.end());
    for (Case c : cases) {
        auto expected = probe.apply(c.name, args);
        // The loop below indexes the results by argument, so a short output must stop here.
        ASSERT_EQ(expected.size(), args.size()) << c.name;
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < args.size(); ++i) {
            double got = c.ours(args[i]);
            // Comparing bits tells -0.0 from 0.0, which == would not. NaNs are matched separately
            // because their payloads may differ.
            bool same = std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected[i]) ||
                        (std::isnan(got) && std::isnan(expected[i]));
            // Each mismatch is counted, but only the first five are printed.
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << c.name << std::hexfloat << "(" << args[i] << ") = " << got << ", musl " << expected[i];
        }
        EXPECT_EQ(mismatches, 0u) << c.name;
    }
}

TEST(PortableMath, OneArgumentFunctionsMatchMusl)
{
    QUELVARA_REQUIRE_TOOL("musl-gcc");
    compare_one_argument_functions(200000);
}

// Millions of arguments per function; opt in with QUELVARA_LONG_TESTS=1.
TEST(PortableMath, OneArgumentFunctionsMatchMuslAtLength)
{
    // Only the presence of the variable is tested, so any value turns the long run on.
    if (!std::getenv("QUELVARA_LONG_TESTS"))
        GTEST_SKIP() << "set QUELVARA_LONG_TESTS=1 to run";
    QUELVARA_REQUIRE_TOOL("musl-gcc");
    compare_one_argument_functions(8000000);
}

TEST(PortableMath, Atan2MatchesMusl)
{
    QUELVARA_REQUIRE_TOOL("musl-gcc");
    MuslProbe probe;
    ASSERT_TRUE(probe.ok()) << probe.log();
    auto singles = one_argument_set(200000);
    std::vector<double> specials = { 0.0, -0.0, 1.0, -1.0, std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                     0x1p-1074, 0x1p1000, -0x1p-1000 };
    std::vector<double> args;
    // All 100 ordered pairs of the ten special values, which covers the combinations of zeros,
    // infinities and NaN in both places.
    for (double a : specials)
        for (double b : specials) {
            args.push_back(a);
            args.push_back(b);
        }
    std::mt19937_64 rng(7);
    // The index moves by two, so out of eight pairs one gets x = 1 and one an x scaled from y by
    // 2^-64 to 2^65; the other six use the next value.
    for (std::size_t i = 0; i + 1 < singles.size(); i += 2) {
        args.push_back(singles[i]);
        // Ratios near 2^±64 and x exactly 1 reach the early returns.
        double x = (i % 16 == 0) ? 1.0 : (i % 16 == 2) ? std::ldexp(singles[i], -int(rng() % 130) + 65) : singles[i + 1];
        args.push_back(x);
    }
    auto expected = probe.apply("atan2", args);
    ASSERT_EQ(expected.size(), args.size() / 2);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Same order as in the probe: y first, then x.
        double got = pm::atan2(args[2 * i], args[2 * i + 1]);
        bool same = std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected[i]) ||
                    (std::isnan(got) && std::isnan(expected[i]));
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << "atan2(" << args[2 * i] << ", " << args[2 * i + 1] << ") = " << got
                          << ", musl " << expected[i];
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(PortableMath, KnownValues)
{
    EXPECT_EQ(pm::sin(0.0), 0.0);
    // Checked by sign, since -0.0 == 0.0 would hide a lost minus.
    EXPECT_TRUE(std::signbit(pm::sin(-0.0)));
    EXPECT_EQ(pm::cos(0.0), 1.0);
    EXPECT_EQ(pm::atan(1.0), std::numbers::pi / 4);
    // With x negative, a positive zero for y lands on +pi rather than 0.
    EXPECT_EQ(pm::atan2(0.0, -1.0), std::numbers::pi);
    EXPECT_TRUE(std::isnan(pm::sin(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(pm::tan(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace

// The arcsine, arccosine and natural logarithm: exact values, special values,
// and a sweep against the platform's functions (at most one unit in the
// last place apart, as fdlibm promises).
TEST(PortableMath, AsinAcosLogExactAndSpecialValues)
{
    EXPECT_EQ(pm::asin(0.0), 0.0);
    EXPECT_TRUE(std::signbit(pm::asin(-0.0)));
    EXPECT_EQ(pm::asin(1.0), 1.5707963267948966);
    EXPECT_EQ(pm::asin(-1.0), -1.5707963267948966);
    // Outside -1 to 1 there is no real arcsine, so the result is NaN.
    EXPECT_TRUE(std::isnan(pm::asin(1.5)));
    EXPECT_TRUE(std::isnan(pm::asin(std::nan(""))));
    EXPECT_EQ(pm::acos(1.0), 0.0);
    EXPECT_EQ(pm::acos(-1.0), 3.141592653589793);
    EXPECT_EQ(pm::acos(0.0), 1.5707963267948966);
    EXPECT_TRUE(std::isnan(pm::acos(-2.0)));
    EXPECT_EQ(pm::log(1.0), 0.0);
    EXPECT_EQ(pm::log(2.0), 0.6931471805599453);
    EXPECT_EQ(pm::log(6.0), 1.791759469228055);
    EXPECT_EQ(pm::log(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(pm::log(-1.0)));
    EXPECT_EQ(pm::log(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(PortableMath, AsinAcosLogWithinAnUlpOfThePlatform)
{
    auto ulps = [](double a, double b) {
        auto const ia = std::bit_cast<std::int64_t>(a), ib = std::bit_cast<std::int64_t>(b);
        return ia > ib ? ia - ib : ib - ia;
    };
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::int64_t asin_equal = 0;
    for (int i = 0; i < 200000; ++i) {
        // The first 1000 values form a grid from -1 to 0.998 in steps of 0.002, which hits -1 and
        // 0 exactly; the rest are random.
        double const x = i < 1000 ? -1.0 + i / 500.0 : unit(rng);
        ASSERT_LE(ulps(pm::asin(x), std::asin(x)), 1) << x;
        ASSERT_LE(ulps(pm::acos(x), std::acos(x)), 1) << x;
        asin_equal += pm::asin(x) == std::asin(x);
        // A positive value from 0.5 to 1.5, scaled by 2^-100 to 2^99, so that the logarithm gets
        // both signs and many exponents.
        double const y = std::ldexp(std::fabs(x) + 0.5, (i % 200) - 100);
        ASSERT_LE(ulps(pm::log(y), std::log(y)), 1) << y;
    }
    // An approximation with a wrong coefficient would rarely agree exactly.
    EXPECT_GT(asin_equal, 180000);
}

// asin and acos bit for bit against musl, over the unit interval and its edges.
TEST(PortableMath, AsinAcosMatchMusl)
{
    std::mt19937_64 rng(29106);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> extra;
    for (int i = 0; i < 100000; ++i)
        extra.push_back(i < 2001 ? -1.0 + i / 1000.0 : unit(rng));
    for (double v : { 0.5, -0.5, 0.975, -0.975, 0x1p-26, 0x1p-57, 0x1.0000000000001p-1, 0x1.fffffffffffffp-1 })
        extra.push_back(v);
    // Most of the general set lies outside -1 to 1, where both sides give NaN, so the added values
    // carry this test and a small random count is enough.
    compare_one_argument_functions(2000, { Case{ "asin", pm::asin }, Case{ "acos", pm::acos } }, extra);
}

// The natural logarithm bit for bit against musl over positive values of
// every exponent (our correctly rounded result and musl's agree everywhere
// but in rare hard cases, none of which these values hit).
TEST(PortableMath, LogMatchesMusl)
{
    std::mt19937_64 rng(1791759);
    std::vector<double> extra;
    // A fraction from 1 up to 2 with an exponent from -1000 to 999, so the values are normal,
    // positive and finite.
    for (int i = 0; i < 100000; ++i)
        extra.push_back(std::ldexp(1.0 + double(rng() >> 11) * 0x1p-53, int(rng() % 2000) - 1000));
    for (double v : { 6.0, 2.0, 0.5, 1.0, 1.0000001, 0.9999999 })
        extra.push_back(v);
    compare_one_argument_functions(0, { Case{ "log", pm::log } }, extra);
}
