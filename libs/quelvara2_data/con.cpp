// Number readers of the scenario scripts and the definitions file.
#include "quelvara2_data/con.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>

namespace quelvara2_data::con {

namespace {

// Converts the leading part of a text to an integer or a double. Both readers skip white space,
// accept one sign and stop at the first character that doesn't fit, reporting no errors: text
// without digits yields zero. atof marks out the number's extent itself and leaves the conversion
// to std::from_chars, handling results out of range separately.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_space(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at]))
        ++at;
    return at;
}

} // namespace

std::int32_t atoi(std::string_view text)
{
    std::size_t at = skip_space(text);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Unsigned arithmetic wraps as the original's 32-bit registers did.
    std::uint32_t value = 0;
    // Overflow keeps the low 32 bits: "4294967297" gives 1.
    for (; at < text.size() && is_digit(text[at]); ++at)
        value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    // Negating while still unsigned lets "-2147483648" through without signed overflow.
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

double atof(std::string_view text)
{
    std::size_t at = skip_space(text);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // The number starts after the sign, because from_chars rejects a leading '+'.
    std::size_t const begin = at;
    std::size_t int_digits = 0;
    while (at < text.size() && is_digit(text[at])) {
        ++at;
        ++int_digits;
    }
    std::size_t frac_digits = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) {
            ++at;
            ++frac_digits;
        }
    }
    // At least one digit on either side of the point is required, so "." and "-" give 0.0, and
    // words such as "inf" never reach from_chars.
    if (int_digits + frac_digits == 0)
        return 0.0;
    std::size_t end = at;
    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        // The exponent is scanned on a separate index, and end moves only once a digit follows:
        // "2e+" reads as 2.
        std::size_t e = at + 1;
        bool exp_negative = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            exp_negative = text[e] == '-';
            ++e;
        }
        if (e < text.size() && is_digit(text[e])) {
            for (; e < text.size() && is_digit(text[e]); ++e)
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (text[e] - '0');
            if (exp_negative)
                exponent = -exponent;
            end = e;
        }
    }

    std::string_view const number = text.substr(begin, end - begin);
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal point's place
        // relative to the first significant digit tells which.
        std::int64_t magnitude = 0;
        bool found = false;
        std::size_t digit_index = 0;
        for (std::size_t i = begin; i < begin + int_digits + (frac_digits ? frac_digits + 1 : 0); ++i) {
            if (text[i] == '.')
                continue;
            if (text[i] != '0') {
                // Leading zeros lower the magnitude: "1e400" has 1, and 1 + 400 is positive, so
                // infinity; "0.001e-400" has 1 - 3 = -2, and -402 means zero.
                magnitude = static_cast<std::int64_t>(int_digits) - static_cast<std::int64_t>(digit_index);
                found = true;
                break;
            }
            ++digit_index;
        }
        value = found && magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    // Applied last, the sign also reaches the replaced results: "-1e400" gives minus infinity and
    // "-1e-400" gives -0.0.
    return negative ? -value : value;
}

} // namespace quelvara2_data::con
