// string.format: printf-style conversions built here so that the text does not depend on the platform's printf flags.
#include "brinevm/stdlib/string_lib.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brinevm::stdlib {

namespace {

// Widths and precisions beyond this are refused rather than built.
constexpr std::uint64_t kMaxFormatField = 65535;
// Text conversions pad further, but not without bound.
constexpr std::uint64_t kMaxTextWidth = 16777216;

std::unexpected<LuaError> fmt_bad(int n, std::string_view message) { return bad_arg("string.format", n, message); }

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    std::uint64_t width = 0;
    // Absent and 0 differ: "%f" falls back to 6 digits, while "%.f" asks for none.
    std::optional<std::uint64_t> precision;
};

// A decimal number, or inf / infinity / nan, with an optional sign.
bool is_decimal_text(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::string rest;
    for (std::size_t k = i; k < t.size(); ++k)
        rest += static_cast<char>(std::tolower(static_cast<unsigned char>(t[k])));
    // Whole words only, and no hexadecimal: strtod would take "0x10", but it is turned away here.
    // "-1.5e3", ".5" and "5." pass; ".", "1e" and an empty text do not.
    if (rest == "inf" || rest == "infinity" || rest == "nan")
        return true;
    std::size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t ed = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i, ++ed;
        if (ed == 0)
            return false;
    }
    return i == t.size();
}

// Accepts a number or a string that holds a decimal numeral, with white space around it cut off
// first because is_decimal_text allows none. " 42\n" gives 42; other text gives the same type
// error as a table would.
LuaResult<double> number_arg(LuaState& L, int n)
{
    if (!is_absent(L, n)) {
        Val v = L.arg(n);
        if (v.is_number())
            return v.n;
        if (v.is_string()) {
            std::string s = lossy(L.string_bytes(v));
            auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
            std::size_t b = 0, e = s.size();
            while (b < e && space(s[b]))
                ++b;
            while (e > b && space(s[e - 1]))
                --e;
            std::string t = s.substr(b, e - b);
            if (is_decimal_text(t))
                return std::strtod(t.c_str(), nullptr);
        }
    }
    // As lua5.1 words it: the function named as the call site names it,
    // and the type it got.
    if (is_absent(L, n))
        return arg_err(L, n, "no value");
    return type_err(L, n, "number");
}

// Fills with spaces only and counts bytes, not characters. It serves text, "%c" and inf or nan,
// where the "0" flag has no effect.
std::string pad(std::string text, Spec const& sp)
{
    if (text.size() >= sp.width)
        return text;
    std::string fill(sp.width - text.size(), ' ');
    return sp.left ? text + fill : fill + text;
}

// Sign or prefix, then the digits, filled to the width and appended to
// `out`: spaces after with "-", zeros between with `zero_fill`, else spaces
// before.
void assemble(std::string& out, std::string_view head, std::string_view body, Spec const& sp, bool zero_fill)
{
    // With head "-", body "42" and width 6 the results are "   -42", "-00042" with zero_fill and
    // "-42   " with left, which wins over zero_fill. Keeping the sign apart is what lets the zeros
    // go after it.
    std::size_t len = head.size() + body.size();
    std::size_t fill = len >= sp.width ? 0 : static_cast<std::size_t>(sp.width - len);
    if (fill == 0) {
        out.append(head);
        out.append(body);
        return;
    }
    if (!sp.left && !zero_fill)
        out.append(fill, ' ');
    out.append(head);
    if (!sp.left && zero_fill)
        out.append(fill, '0');
    out.append(body);
    if (sp.left)
        out.append(fill, ' ');
}

void format_integer(std::string& out, char conv, double x, Spec const& sp)
{
    bool negative = false;
    std::uint64_t mag;
    if (conv == 'd' || conv == 'i') {
        std::int64_t v = to_i64(x);
        negative = v < 0;
        // Negating as unsigned is defined for the lowest value too: -2^63 has no positive int64,
        // but its magnitude 2^63 fits in mag.
        mag = negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    } else {
        mag = to_u64(x);
    }
    // Room for 22 octal digits, the "0" that "#" may add and a sign.
    char buf[32];
    char* digits = buf + 2;
    int base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    char* end = std::to_chars(digits, buf + sizeof buf, mag, base).ptr;
    if (conv == 'X')
        for (char* q = digits; q != end; ++q)
            if (*q >= 'a' && *q <= 'f')
                *q = static_cast<char>(*q - 'a' + 'A');
    std::uint64_t minimum = sp.precision ? *sp.precision : 1;
    // A precision of 0 prints the value 0 as no digits at all, as C does for "%.0d".
    if (mag == 0 && minimum == 0)
        end = digits;
    auto count = static_cast<std::uint64_t>(end - digits);
    // Zeros that the precision asks for go before the digits.
    std::uint64_t lead = count < minimum ? minimum - count : 0;
    // "#" promises octal a leading zero but adds none when there is one: 8 gives "010", and
    // "%#.3o" of 8 stays "010" because the precision already supplied it. A count of 0 gives "0".
    bool octal_zero = sp.alt && conv == 'o' && lead == 0 && (count == 0 || digits[0] != '0');
    if (octal_zero)
        lead = 1;
    std::string_view prefix;
    if (sp.alt && (conv == 'x' || conv == 'X') && mag != 0)
        prefix = conv == 'x' ? "0x" : "0X";
    if (conv == 'd' || conv == 'i')
        prefix = negative ? "-" : sp.plus ? "+" : sp.space ? " " : "";
    std::string_view body(digits, static_cast<std::size_t>(count));
    if (lead == 0) {
        // An explicit precision switches the "0" flag off, as in C: "%05.3d" of 7 gives "  007".
        assemble(out, prefix, body, sp, sp.zero && !sp.precision);
        return;
    }
    std::string padded(static_cast<std::size_t>(lead), '0');
    padded.append(body);
    assemble(out, prefix, padded, sp, sp.zero && !sp.precision);
}

std::string printf_double(char const* f, int precision, double x)
{
    // The first call only measures; the second writes into a buffer with one byte more for the
    // terminator, which is cut off at the end. The format must take an int precision and then a
    // double.
    int n = std::snprintf(nullptr, 0, f, precision, x);
    std::string out(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, '\0');
    std::snprintf(out.data(), out.size(), f, precision, x);
    out.resize(out.size() - 1);
    return out;
}

std::string format_float(char conv, double x, Spec const& sp)
{
    bool upper = conv == 'E' || conv == 'G';
    std::string body;
    // Read from the sign bit, so -0.0 keeps its minus. The digits are made from the magnitude, and
    // the sign goes to assemble separately.
    bool neg = std::signbit(x);
    if (std::isnan(x) || std::isinf(x)) {
        body = std::isnan(x) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        std::string sign = neg ? "-" : sp.plus ? "+" : sp.space ? " " : "";
        return pad(sign + body, sp);
    }
    // Fits an int because str_format has already refused precisions above kMaxFormatField for
    // numbers.
    int p = static_cast<int>(sp.precision ? *sp.precision : 6);
    double mag = std::fabs(x);
    switch (conv) {
    case 'e': case 'E': body = printf_double(upper ? "%.*E" : "%.*e", p, mag); break;
    case 'f': body = printf_double("%.*f", p, mag); break;
    default: body = printf_double(upper ? "%.*G" : "%.*g", p == 0 ? 1 : p, mag); break;
    }
    std::string out;
    assemble(out, neg ? "-" : sp.plus ? "+" : sp.space ? " " : "", body, sp, sp.zero);
    return out;
}

std::string quoted(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        // A backslash followed by a real line break, which Lua reads back as a newline inside a
        // string.
        case '\n': out += "\\\n"; break;
        case '\r': out += "\\r"; break;
        // Three digits, so that a digit after the zero byte is not read as part of the escape: a
        // zero byte and "1" become \0001.
        case '\0': out += "\\000"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

// A byte as the character of that code point, in UTF-8.
std::string byte_as_char(unsigned char c)
{
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    std::string s;
    // Two bytes are enough for values up to 0xFF: 0xE9 becomes 0xC3 0xA9. This keeps an error
    // message that quotes a stray byte valid UTF-8.
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
}

} // namespace

Ret str_format(LuaState& L)
{
    // The view in fs may point into this string, so it must live until the loop is done.
    std::string scratch;
    auto f = check_str_view(L, 1, scratch);
    if (!f)
        return std::unexpected(f.error());
    std::string_view fs = *f;
    std::string out;
    // The format itself is argument 1, and each conversion steps on before it reads, so the first
    // one takes argument 2. "%%" takes none.
    int arg = 1;
    std::size_t i = 0;
    while (i < fs.size()) {
        if (fs[i] != '%') {
            // Plain text up to the next conversion, at once.
            std::size_t next = fs.find('%', i);
            if (next == std::string_view::npos)
                next = fs.size();
            out.append(fs.substr(i, next - i));
            i = next;
            continue;
        }
        ++i;
        if (i >= fs.size())
            return rt("invalid format string (ends with '%')");
        if (fs[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec sp;
        for (; i < fs.size(); ++i) {
            char g = fs[i];
            if (g == '-')
                sp.left = true;
            else if (g == '+')
                sp.plus = true;
            else if (g == ' ')
                sp.space = true;
            else if (g == '#')
                sp.alt = true;
            else if (g == '0')
                sp.zero = true;
            else
                break;
        }
        bool too_big = false;
        auto digits = [&](std::uint64_t& v) {
            while (i < fs.size() && std::isdigit(static_cast<unsigned char>(fs[i]))) {
                v = v * 10 + static_cast<std::uint64_t>(fs[i] - '0');
                // Held at one above the limit, so a long run of digits cannot overflow v and is
                // still seen as too wide by the check below.
                if (v > kMaxTextWidth)
                    v = kMaxTextWidth + 1;
                ++i;
            }
        };
        digits(sp.width);
        if (i < fs.size() && fs[i] == '.') {
            ++i;
            std::uint64_t pr = 0;
            digits(pr);
            sp.precision = pr;
        }
        if (i >= fs.size())
            return rt("invalid format string");
        // Two limits apply. A width of 70000 is fine for "%s" and "%c" but sets too_big, which the
        // number conversions refuse after checking their argument; above kMaxTextWidth every
        // conversion fails at once.
        too_big = sp.width > kMaxFormatField || (sp.precision && *sp.precision > kMaxFormatField);
        if (sp.width > kMaxTextWidth || (sp.precision && *sp.precision > kMaxTextWidth))
            return rt("invalid format (width or precision too long)");
        char conv = fs[i++];
        if (out.size() > kMaxBuiltString)
            return out_of_memory();
        ++arg;
        switch (conv) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        case 'e': case 'E': case 'f': case 'g': case 'G': case 'c': {
            auto x = number_arg(L, arg);
            if (!x)
                return std::unexpected(x.error());
            if (conv == 'c') {
                // Only the low byte counts, so 321 gives "A". The length is explicit, so "%c" of 0
                // adds a real zero byte.
                out += pad(std::string(1, static_cast<char>(to_u32(*x) & 0xFF)), sp);
                break;
            }
            if (too_big)
                return rt("invalid format (width or precision too long)");
            if (conv == 'e' || conv == 'E' || conv == 'f' || conv == 'g' || conv == 'G')
                out += format_float(conv, *x, sp);
            else
                format_integer(out, conv, *x, sp);
            break;
        }
        case 's': {
            Val v = L.arg(arg);
            // A string without width or precision is appended directly, with no copy made for
            // padding.
            if (v.is_string() && !is_absent(L, arg) && !sp.precision && sp.width == 0) {
                out.append(L.string_bytes(v));
                break;
            }
            std::string text = is_absent(L, arg) ? "nil" : L.to_display(v);
            // Precision cuts bytes before the padding is added: "%5.3s" of "abcdef" gives "  abc".
            if (sp.precision && text.size() > *sp.precision)
                text.resize(static_cast<std::size_t>(*sp.precision));
            out += pad(std::move(text), sp);
            break;
        }
        case 'q': {
            Val v = L.arg(arg);
            if (is_absent(L, arg) || !v.is_string())
                return fmt_bad(arg, "string expected");
            out += quoted(L.string_bytes(v));
            break;
        }
        default:
            return fmt_bad(1, "invalid option '%" + byte_as_char(static_cast<unsigned char>(conv)) + "'");
        }
    }
    push_str(L, out);
    return 1;
}

} // namespace brinevm::stdlib
