// Parsing of the GUI's text markup and its entities.
#include "quelvara4_engine/gui/markup.h"

#include "quelvara_base/text.h"

#include <limits>
#include <utility>

namespace quelvara4_engine::gui::text {

namespace {

// Turns marked-up text into plain bytes plus lists of changes keyed by byte offset into those
// bytes. parse_markup cuts its input at the angle brackets, passes the stretches between tags
// through unescape and the inside of a tag to apply_tag, which records changes at the current
// length of the output. Text therefore has to be appended before the tag that follows it is
// applied. Attribute values go through the same unescape, and colour components also through atoi.
// Malformed input raises no error: it is kept as written, skipped or read as a default.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// ----------------------------------------------------------------------------
// Entities

// The value of "#123" or "#x7B" (an optional "+" after the "#" or "#x"),
// when it fits in 32 bits.
std::optional<std::uint32_t> numeric_entity(std::string_view name)
{
    // Two characters at least, so that something follows the "#" and digits[0] below can be read.
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    std::string_view digits = name.substr(1);
    std::uint32_t base = 10;
    if (digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    // Reached by "#x", "#+" and "#x+", which hold no digit.
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        int d = base == 16 ? quelvara_base::hex_digit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * base + static_cast<std::uint64_t>(d);
        // Tested after every digit, so the 64-bit value never grows past 32 bits by more than one
        // digit and cannot wrap, however long the name is. "#x7B" gives 7 × 16 + 11 = 123.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<char> entity(std::string_view name)
{
    if (name == "lt")
        return '<';
    if (name == "gt")
        return '>';
    if (name == "amp")
        return '&';
    if (name == "quot")
        return '"';
    if (name == "apos")
        return '\'';
    // One entity becomes one byte, so "#255" is accepted while "#256" is refused and stays in the
    // text as written.
    if (auto value = numeric_entity(name); value && *value < 256)
        return static_cast<char>(*value);
    return std::nullopt;
}

// ----------------------------------------------------------------------------
// Tags

struct Attribute {
    // A view into the tag's bytes; the value needs its own string because unescaping can change
    // it.
    std::string_view name;
    std::string value; // unescaped
};

std::vector<Attribute> attributes_of(std::string_view rest)
{
    std::vector<Attribute> out;
    std::size_t at = 0;
    while (true) {
        // Skipping slashes as well lets the "/" of a self-closing tag pass without being taken for
        // the start of a name.
        while (at < rest.size() && (is_space(rest[at]) || rest[at] == '/'))
            ++at;
        if (at >= rest.size())
            break;
        std::size_t equals = rest.find('=', at);
        if (equals == std::string_view::npos)
            break;
        std::string_view name = quelvara_base::trim_if(rest.substr(at, equals - at), is_space);
        at = equals + 1;
        while (at < rest.size() && is_space(rest[at]))
            ++at;
        // A value without quotes ends the scan; the attributes read before it are kept.
        if (at >= rest.size() || (rest[at] != '"' && rest[at] != '\''))
            break;
        char quote = rest[at++];
        // Only the quote character that opened the value closes it, so the other kind may stand
        // inside.
        std::size_t close = rest.find(quote, at);
        // An unclosed value runs to the end of the tag and ends the scan.
        std::string_view value = rest.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
        out.push_back({ name, unescape(value) });
        if (close == std::string_view::npos)
            break;
        at = close + 1;
    }
    return out;
}

// The first of several attributes with one name wins, and names are compared case-sensitively. The
// result views a string inside the vector, which must outlive it.
std::optional<std::string_view> attribute(std::vector<Attribute> const& attributes, std::string_view name)
{
    for (auto const& a : attributes)
        if (a.name == name)
            return std::string_view(a.value);
    return std::nullopt;
}

void apply_tag(Markup& markup, std::string_view content)
{
    // Closing tags do nothing, so a colour or font holds until the next change instead of
    // returning to the one before.
    if (content.empty() || content[0] == '!' || content[0] == '/' || content[0] == '?')
        return;
    std::size_t name_end = 0;
    while (name_end < content.size() && !is_space(content[name_end]) && content[name_end] != '/')
        ++name_end;
    std::string name = quelvara_base::ascii_lowercase(content.substr(0, name_end));
    auto attributes = attributes_of(content.substr(name_end));
    // The offset counts output bytes: after "a&lt;b" it is 3, not 6.
    std::size_t const here = markup.text.size();
    if (name == "br") {
        markup.line_breaks.push_back(here);
    } else if (name == "font") {
        if (auto file = attribute(attributes, "file"))
            markup.fonts.push_back({ here, quelvara_base::utf8_lossy(*file) });
    } else if (name == "color") {
        auto component = [&](std::string_view key, std::int64_t fallback) {
            // Keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes 255. The
            // fallback serves only an absent attribute, so an alpha without a number reads as 0,
            // not 255.
            return static_cast<std::uint8_t>(static_cast<std::uint64_t>(atoi(attribute(attributes, key), fallback)) & 0xFF);
        };
        markup.colours.push_back({ here, component("r", 0), component("g", 0), component("b", 0), component("a", 255) });
    } else if (name == "section") {
        auto style = attribute(attributes, "style");
        // The alignment belongs to the whole text, so a later section replaces an earlier one, and
        // one with no style or an unknown style sets it back to Left.
        markup.alignment = !style ? Alignment::Left
            : *style == "right"   ? Alignment::Right
            : *style == "justify" ? Alignment::Justify
            : *style == "center"  ? Alignment::Center
                                  : Alignment::Left;
    }
}

// ----------------------------------------------------------------------------
// Integer attributes

// The length of a Unicode white-space character at the start of `s`, or 0.
std::size_t unicode_space(std::string_view s)
{
    // Plain char may be signed, and bytes from 0x80 up would then never equal the constants below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty())
        return 0;
    unsigned char c = byte(0);
    // The range includes the vertical tab, 0x0B, which is_space leaves out.
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (s.size() >= 2 && c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2;
    if (s.size() >= 3) {
        unsigned b1 = byte(1), b2 = byte(2);
        if (c == 0xE1 && b1 == 0x9A && b2 == 0x80)
            return 3; // U+1680
        if (c == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3; // U+2000 to U+200A, U+2028, U+2029, U+202F
        if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F)
            return 3; // U+205F
        if (c == 0xE3 && b1 == 0x80 && b2 == 0x80)
            return 3; // U+3000
    }
    return 0;
}

} // namespace

std::string unescape(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t semicolon = 0; // the first ";" at or after the cursor, or npos
    bool semicolon_known = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c != '&') {
            out += c;
            continue;
        }
        // The semicolon found is reused until the cursor passes it, and a failed search is never
        // repeated, so a text full of "&" is not searched to its end again for each of them.
        if (!semicolon_known || (semicolon != std::string_view::npos && semicolon <= i)) {
            semicolon = bytes.find(';', i + 1);
            semicolon_known = true;
        }
        if (semicolon == std::string_view::npos) {
            out += c;
            continue;
        }
        std::string_view name = bytes.substr(i + 1, semicolon - i - 1);
        // Names are short; a long one is only a valid number with leading
        // zeros, which numeric_entity reads in one pass.
        if (auto replaced = entity(name)) {
            out += *replaced;
            // The loop's own step then moves past the semicolon. The replacement is not read
            // again, so "&amp;lt;" gives "&lt;".
            i = semicolon;
        } else {
            // Only the "&" is copied and the scan goes on right after it, so an entity inside the
            // refused name is still found: in "a&b&lt;" the name "b&lt" fails, then "lt" succeeds.
            out += c;
        }
    }
    return out;
}

Markup parse_markup(std::string_view bytes)
{
    Markup markup;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] != '<') {
            std::size_t end = bytes.find('<', at);
            if (end == std::string_view::npos)
                end = bytes.size();
            // Unescaping comes after the split at the brackets, so an escaped bracket is text and
            // never opens a tag.
            markup.text += unescape(bytes.substr(at, end - at));
            at = end;
            continue;
        }
        // The first closing bracket ends the tag even inside quotes; an attribute value can carry
        // one as "&gt;".
        std::size_t close = bytes.find('>', at + 1);
        if (close == std::string_view::npos)
            break; // an unclosed tag drops the rest
        apply_tag(markup, bytes.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    return markup;
}

std::string format(std::string_view format_template, std::string_view argument)
{
    std::string out;
    for (std::size_t i = 0; i < format_template.size(); ++i) {
        char c = format_template[i];
        if (c == '%' && i + 1 < format_template.size()) {
            if (format_template[i + 1] == 's') {
                // The argument goes in as it is, so a "%s" within it is not replaced.
                out += argument;
                ++i;
                continue;
            }
            if (format_template[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // A "%" at the end or before another character is kept, and that character is then read
        // normally.
        out += c;
    }
    return out;
}

std::int64_t atoi(std::optional<std::string_view> value, std::int64_t fallback)
{
    if (!value)
        return fallback;
    std::string_view s = *value;
    if (quelvara_base::utf8_lossy(s) != s)
        return 0; // not UTF-8: read as empty
    // The count is in bytes, as one white-space character may take up to three; 0 ends the loop,
    // also on an empty view.
    while (std::size_t n = unicode_space(s))
        s.remove_prefix(n);
    if (s.empty())
        return 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::int64_t result = 0;
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        int d = c - '0';
        // The test comes before the multiplication, which could otherwise overflow. Once at kMost
        // the result stays there for the remaining digits.
        result = result > (kMost - d) / 10 ? kMost : result * 10 + d;
    }
    // The result is never below -kMost, so the negation cannot overflow. " -12px" gives -12.
    return negative ? -result : result;
}

} // namespace quelvara4_engine::gui::text
