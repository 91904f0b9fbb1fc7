// Type names and the text form of values.
#include "brinevm/value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace brinevm {

// Produces the text of values and tags. Val::fmt picks the form by tag: numbers go through
// format_number, while the remaining object kinds get their type_name and slot index.
// format_number settles NaN, infinities, zero and plain integers first, then chooses fixed or
// exponent notation, and strip_trailing_zeros shortens either result.
char const* type_name(Tag tag)
{
    static char const* const names[] = { "nil", "boolean", "number", "string", "table", "function", "userdata", "thread", "userdata" };
    auto i = static_cast<unsigned>(tag);
    return i < 9 ? names[i] : "?";
}

namespace {

void strip_trailing_zeros(std::string& s)
{
    // Without a point the zeros are significant: "100" must not become "1".
    if (s.find('.') == std::string::npos)
        return;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    while (!s.empty() && s.back() == '.')
        s.pop_back();
}

} // namespace

std::string format_number(double x)
{
    if (std::isnan(x))
        return "-nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    // Zero has to leave before the log10 below, which would give minus infinity and no usable
    // exponent.
    if (x == 0)
        return std::signbit(x) ? "-0" : "0";
    char buf[64];
    // Integers below 10^14 come out in fixed form with nothing after the
    // point: their digits alone.
    if (std::fabs(x) < 1e14 && x == std::trunc(x)) {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(x));
        (void)ec;
        return std::string(buf, end);
    }
    // The notation is chosen from the unrounded exponent.
    int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    if (e >= -4 && e <= 13) {
        // 13 - e decimals make 14 significant digits: 1234.5 has e = 3, so ten decimals, stripped
        // to "1234.5".
        std::snprintf(buf, sizeof buf, "%.*f", 13 - e, x);
        std::string s = buf;
        strip_trailing_zeros(s);
        return s;
    }
    std::snprintf(buf, sizeof buf, "%.13e", x);
    std::string s = buf;
    auto epos = s.find('e');
    if (epos == std::string::npos)
        return s;
    std::string mant = s.substr(0, epos);
    std::string exp = s.substr(epos + 1);
    char* end = nullptr;
    long ev = std::strtol(exp.c_str(), &end, 10);
    if (end == exp.c_str() || *end != 0)
        return s;
    strip_trailing_zeros(mant);
    // The sign is written separately and the exponent padded to two digits: 1.5e20 becomes
    // "1.5e+20".
    return fmt::format("{}e{}{:02}", mant, ev < 0 ? '-' : '+', ev < 0 ? -ev : ev);
}

std::string Val::fmt() const
{
    switch (tag) {
    case Tag::Nil: return "nil";
    case Tag::Boolean: return b ? "true" : "false";
    case Tag::Number: return format_number(n);
    case Tag::LightUserdata: return fmt::format("userdata: 0x{:08x}", p);
    default: return fmt::format("{}: 0x{:08x}", type_name(tag), r.index);
    }
}

} // namespace brinevm
