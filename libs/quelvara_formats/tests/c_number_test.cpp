// The C-style number readers: integers with wrapping and decimals correctly
// rounded, over bytes that need not end in NUL.
#include "quelvara_formats/c_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace c_number_test {

namespace {

using namespace quelvara_formats;

TEST(CNumber, AtoiCases)
{
    struct Case {
        std::string_view text;
        std::int32_t value;
    };
    // The values wrap modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, while 2147483648 is one
    // past the largest value and gives the smallest. One sign at most is read, so "+-3" stops at
    // the minus with no digits and gives 0.
    for (auto const& c : std::initializer_list<Case> {
             { "", 0 }, { " \t\n\v\f\r", 0 }, { "-", 0 }, { "+", 0 }, { "12abc", 12 }, { "  -7", -7 },
             { "+-3", 0 }, { "+42", 42 }, { "2147483647", 2147483647 }, { "2147483648", std::numeric_limits<std::int32_t>::min() },
             { "4294967297", 1 }, { "-2147483648", std::numeric_limits<std::int32_t>::min() }, { "\n15,3", 15 }, { "x1", 0 },
             { "\v\f9", 9 }, { "12\0" "3", 12 } })
        EXPECT_EQ(c_number::atoi(c.text), c.value) << c.text;
}

TEST(CNumber, StrtodCases)
{
    struct Case {
        std::string_view text;
        double value;
    };
    // The comparison is exact, so a result one bit off fails. An exponent mark without digits is
    // left unread ("1e+" gives 1), "0x10" stops at the x, and a mantissa of zeros stays 0 however
    // large its exponent.
    for (auto const& c : std::initializer_list<Case> {
             { "3.5x", 3.5 }, { ".5", 0.5 }, { "7.", 7.0 }, { "1e3", 1000.0 }, { "1e", 1.0 }, { "1e+", 1.0 }, { "1E-2", 0.01 },
             { "-", 0.0 }, { "", 0.0 }, { ".", 0.0 }, { "-.e5", 0.0 }, { "  +2.25", 2.25 }, { "\t-1.5,", -1.5 }, { "inf", 0.0 },
             { "nan", 0.0 }, { "0x10", 0.0 }, { "0.1", 0.1 }, { "1e-400", 0.0 }, { "000.000e999999999999", 0.0 },
             { "  -12.5e2x", -1250.0 }, { "+.5", 0.5 }, { "abc", 0.0 }, { "\t\n\v\f\r 7", 7.0 }, { "1.5E-3", 0.0015 },
             { "12,5", 12.0 }, { "- 1", 0.0 }, { "2.5e+2 ", 250.0 }, { "1e400", HUGE_VAL } })
        EXPECT_EQ(c_number::strtod(c.text), c.value) << c.text;
    // The exponent is too large for an int, and the small mantissa must not hide the overflow.
    EXPECT_TRUE(std::isinf(c_number::strtod("0.001e99999999999999999")));
    EXPECT_EQ(c_number::strtod("-1e400"), -HUGE_VAL);
    // -0.0 compares equal to 0.0, so the sign kept through underflow has to be tested with
    // signbit.
    EXPECT_TRUE(std::signbit(c_number::strtod("-1e-400")));
    EXPECT_EQ(c_number::strtod("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
    // Halfway between two doubles: correctly rounded to even.
    EXPECT_EQ(c_number::strtod("9007199254740993"), 9007199254740992.0);
    // This value lies just below the smallest normal double, where the rounding step changes to
    // subnormals.
    EXPECT_EQ(c_number::strtod("2.2250738585072011e-308"), 2.2250738585072011e-308);
    // In doubles 0.1 + 0.2 is one step above 0.3, so a reader that drops the last digits would
    // fail here.
    EXPECT_EQ(c_number::strtod("0.30000000000000004"), 0.1 + 0.2);
}

} // namespace

} // namespace c_number_test
