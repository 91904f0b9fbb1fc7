// The decimal-number and Latin-1 readers of the game-1 data files.
#include "quelvara_data/reader.h"

#include "quelvara_base/text.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace quelvara_data::reader {

namespace {

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool is_space(std::uint8_t b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

// The "C" locale, so that the decimal point is '.' whatever the process's
// locale says.
locale_t c_locale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

double strtod(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    auto at = [&](std::size_t k) -> int { return k < bytes.size() ? bytes[k] : -1; };
    while (i < bytes.size() && is_space(bytes[i]))
        ++i;
    std::size_t start = i;
    if (at(i) == '+' || at(i) == '-')
        ++i;
    std::size_t digits = 0;
    while (i < bytes.size() && is_digit(bytes[i])) {
        ++i;
        ++digits;
    }
    if (at(i) == '.') {
        ++i;
        while (i < bytes.size() && is_digit(bytes[i])) {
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
        std::size_t exponent_start = j;
        while (j < bytes.size() && is_digit(bytes[j]))
            ++j;
        if (j > exponent_start)
            i = j;
    }
    // The taken text holds only ASCII sign, digits, '.' and 'e', so the C
    // library's conversion (correctly rounded in glibc and macOS) reads all of it.
    std::string text(reinterpret_cast<char const*>(bytes.data()) + start, i - start);
    locale_t locale = c_locale();
    if (!locale)
        return std::strtod(text.c_str(), nullptr);
    return strtod_l(text.c_str(), nullptr, locale);
}

double strtod(std::string_view bytes)
{
    return strtod(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

std::string latin1(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (auto b : bytes) {
        if (b == 0)
            break;
        quelvara_base::append_utf8(out, b);
    }
    return out;
}

} // namespace quelvara_data::reader
