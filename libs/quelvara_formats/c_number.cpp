// The C library's decimal readers over byte views.
#include "quelvara_formats/c_number.h"

#include "quelvara_base/text.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace quelvara_formats::c_number {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_space(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && quelvara_base::is_ascii_space(text[at]))
        ++at;
    return at;
}

// The "C" locale, so that the decimal point is '.' whatever the process's
// locale says.
locale_t c_locale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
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
    std::uint32_t value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at)
        value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

double strtod(std::string_view text)
{
    std::size_t i = skip_space(text);
    auto at = [&](std::size_t k) -> int { return k < text.size() ? static_cast<unsigned char>(text[k]) : -1; };
    std::size_t const start = i;
    if (at(i) == '+' || at(i) == '-')
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (at(i) == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    if (at(i) == 'e' || at(i) == 'E') {
        std::size_t j = i + 1;
        if (at(j) == '+' || at(j) == '-')
            ++j;
        std::size_t const exponent_start = j;
        while (j < text.size() && is_digit(text[j]))
            ++j;
        if (j > exponent_start)
            i = j;
    }
    // The taken text holds only ASCII sign, digits, '.' and 'e', so the C
    // library's conversion (correctly rounded in glibc and macOS) reads all of it.
    std::string const number(text.substr(start, i - start));
    locale_t const locale = c_locale();
    if (!locale)
        return std::strtod(number.c_str(), nullptr);
    return strtod_l(number.c_str(), nullptr, locale);
}

} // namespace quelvara_formats::c_number
