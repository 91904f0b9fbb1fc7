// XML reader: one recursive pass over the bytes with a nesting limit, the
// five predefined entities and character references, windows-1252 tables.
#include "quelvara4_data/xml.h"

#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

namespace quelvara4_data::xml {

namespace {

using Bytes = std::span<const std::uint8_t>;
using Fail = std::unexpected<XmlError>;

// windows-1252 bytes 0x80..0x9F as the WHATWG Encoding Standard maps them;
// the five unassigned bytes map to the C1 controls of the same code.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes outside 0x80..0x9F stand for the code point of the same number, so only that block goes
// through the table: 0x80 gives kHighControls[0], U+20AC, while 0xE9 stays U+00E9. to_cp1252
// searches the same table in the other direction.
constexpr char32_t cp1252_char(std::uint8_t b)
{
    return b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : char32_t(b);
}

// Tag syntax is tested with this narrow set, while an element's text is trimmed with the wider
// is_unicode_space. A no-break space between two attributes is therefore not skipped: its bytes
// are name bytes.
constexpr bool is_space(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20; }

// Accepts every byte from 0x80 up, so a multi-byte UTF-8 character stays whole inside a name and
// windows-1252 letters count too. There is no stricter rule for the first byte: a name may start
// with a digit, '-' or '.'.
constexpr bool is_name_byte(std::uint8_t b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == ':'
        || b == '_' || b >= 0x80;
}

// The Unicode White_Space property.
constexpr bool is_unicode_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view as_view(Bytes b) { return { reinterpret_cast<char const*>(b.data()), b.size() }; }

// Decodes the UTF-8 sequence at `at` of a valid UTF-8 string, giving the
// character and its length.
std::pair<char32_t, std::size_t> utf8_at(std::string_view s, std::size_t at)
{
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
    unsigned char b0 = b(0);
    if (b0 < 0x80)
        return { b0, 1 };
    // The lead byte's range gives the length, and the size tests keep the reads inside the string.
    // For C3 A9, 0xC3 & 0x1F is 3, shifted by 6 that is 0xC0, and 0xA9 & 0x3F adds 0x29, giving
    // U+00E9 with length 2.
    if (b0 < 0xE0 && at + 1 < s.size())
        return { char32_t(b0 & 0x1F) << 6 | (b(1) & 0x3F), 2 };
    if (b0 < 0xF0 && at + 2 < s.size())
        return { char32_t(b0 & 0x0F) << 12 | char32_t(b(1) & 0x3F) << 6 | (b(2) & 0x3F), 3 };
    if (at + 3 < s.size())
        return { char32_t(b0 & 0x07) << 18 | char32_t(b(1) & 0x3F) << 12 | char32_t(b(2) & 0x3F) << 6 | (b(3) & 0x3F), 4 };
    // A sequence cut off by the end still reports length 1, so a loop that adds the length moves
    // forward.
    return { 0xFFFD, 1 };
}

// The start of the last character of a valid UTF-8 string ending at `end`.
std::size_t utf8_back(std::string_view s, std::size_t end)
{
    // `end` must be above 0, or the subtraction wraps; trim_unicode ensures it by testing end >
    // begin. Continuation bytes have the form 10xxxxxx, which is what the 0xC0 mask checks.
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Goes by whole characters, because U+00A0 takes two bytes in UTF-8 and U+3000 three, and a cut
// between them would leave invalid text. A string of nothing but white space ends with begin ==
// end and becomes empty.
void trim_unicode(std::string& s)
{
    std::size_t begin = 0;
    while (begin < s.size()) {
        auto [c, len] = utf8_at(s, begin);
        if (!is_unicode_space(c))
            break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t at = utf8_back(s, end);
        if (!is_unicode_space(utf8_at(s, at).first))
            break;
        end = at;
    }
    s = s.substr(begin, end - begin);
}

// Bytes to text in the document's mode.
std::string text_of(Bytes bytes, bool utf8)
{
    if (!utf8)
        return cp1252(bytes);
    std::string decoded = quelvara_base::utf8_lossy(as_view(bytes));
    if (decoded.find('\r') == std::string::npos)
        return decoded;
    std::string out;
    out.reserve(decoded.size());
    // Drops a '\r' directly before a '\n', so "a\r\nb" becomes "a\nb"; a lone '\r' stays.
    // windows-1252 text has already been returned above with its line ends untouched.
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n')
            continue;
        out += decoded[i];
    }
    return out;
}

// Replaces references in one pass and never rereads its own output: "&amp;lt;" becomes "&lt;", not
// "<". Line ends are handled before this, so a '\r' written as "&#13;" survives even in front of a
// '\n'. An unknown reference such as "&nbsp;" is kept as written and is not an error.
std::string decode_entities(Bytes bytes, bool utf8)
{
    std::string text = text_of(bytes, utf8);
    if (text.find('&') == std::string::npos)
        return text;
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
    };
    std::string out;
    out.reserve(text.size());
    std::string_view rest = text;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] != '&') {
            out += rest[i++];
            continue;
        }
        std::string_view tail = rest.substr(i);
        bool done = false;
        for (auto const& [entity, c] : kNamed) {
            if (tail.starts_with(entity)) {
                out += c;
                i += entity.size();
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (tail.starts_with("&#")) {
            // semi counts from the '&', not from the start of the text. For "&#65;" it is 4, so
            // the body is the two characters "65" and i moves on by 5.
            std::size_t semi = tail.find(';', 2);
            if (semi != std::string_view::npos) {
                if (auto c = reference_value(tail.substr(2, semi - 2))) {
                    quelvara_base::append_utf8(out, *c);
                    i += semi + 1;
                    continue;
                }
            }
        }
        // Only the '&' itself is copied here; what follows is scanned as usual, so "&&lt;" gives
        // "&<".
        out += '&';
        ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parser

class Parser {
public:
    Parser(Bytes bytes, bool utf8)
        : m_bytes(bytes)
        , m_utf8(utf8)
    {
    }

    // Collects top-level elements until the bytes run out. Several roots are allowed and an empty
    // document gives an empty list, but loose text or a stray closing tag at this level is an
    // error. The first error ends the parse and the elements read so far are dropped.
    std::expected<std::vector<Element>, XmlError> document()
    {
        std::vector<Element> list;
        for (;;) {
            if (auto e = skip_misc())
                return Fail(*e);
            if (m_pos >= m_bytes.size())
                return list;
            if (m_bytes[m_pos] != '<' || starts_with("</"))
                return Fail(XmlError { Error::ElementExpected, m_pos });
            // The new variable hides the method of the same name even in its own initialiser,
            // hence this->.
            auto element = this->element();
            if (!element)
                return Fail(element.error());
            list.push_back(std::move(*element));
        }
    }

private:
    bool at_end() const { return m_pos >= m_bytes.size(); }
    // Relies on m_pos never passing the size, or the unsigned subtraction would wrap. Code that
    // steps forward has first checked that the bytes are there.
    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    bool starts_with(std::string_view s) const { return as_view(m_bytes.subspan(m_pos)).starts_with(s); }
    void skip_space()
    {
        while (!at_end() && is_space(m_bytes[m_pos]))
            ++m_pos;
    }
    XmlError fail(Error e, std::size_t at) const { return XmlError { e, at }; }

    // Moves past the first `close` found from the current position (the
    // opening '<' itself), or reports `error` at that '<'.
    std::optional<XmlError> skip_past(std::string_view close, Error error)
    {
        // The search begins at the '<', so the closing mark may share characters with the opening
        // one: "<?>" and "<!-->" both count as complete. On failure m_pos has not moved, and the
        // error points at the opening.
        auto found = as_view(m_bytes).find(close, m_pos);
        if (found == std::string_view::npos)
            return fail(error, m_pos);
        m_pos = found + close.size();
        return std::nullopt;
    }

    // One comment, processing instruction or declaration starting at '<'.
    // Returns false when none starts here.
    std::optional<XmlError> skip_one_misc(bool& skipped)
    {
        skipped = true;
        if (starts_with("<?"))
            return skip_past("?>", Error::UnterminatedDeclaration);
        // Has to be tested before the plain "<!", which ends at the first '>' and would cut a
        // comment such as "<!-- a > b -->" short.
        if (remaining() >= 4 && starts_with("<!--"))
            return skip_past("-->", Error::UnterminatedComment);
        if (starts_with("<!"))
            return skip_past(">", Error::UnterminatedMarkup);
        skipped = false;
        return std::nullopt;
    }

    // misc ::= (white space | comment | processing instruction | declaration)*
    std::optional<XmlError> skip_misc()
    {
        for (;;) {
            skip_space();
            // No markup opener fits in a single byte, so a last byte is left for the caller to
            // judge: document() reports a letter as ElementExpected, and a '<' fails in name().
            if (remaining() < 2)
                return std::nullopt;
            bool skipped = false;
            if (auto e = skip_one_misc(skipped))
                return e;
            if (!skipped)
                return std::nullopt;
        }
    }

    // name ::= name-byte+
    std::expected<std::string, XmlError> name()
    {
        std::size_t start = m_pos;
        while (!at_end() && is_name_byte(m_bytes[m_pos]))
            ++m_pos;
        if (m_pos == start)
            return Fail(fail(Error::NameExpected, m_pos));
        // Names are converted to text but their references are not decoded, so opening and closing
        // names are compared in the same form.
        return text_of(m_bytes.subspan(start, m_pos - start), m_utf8);
    }

    // value ::= '"' [^"]* '"' | "'" [^']* "'" | unquoted
    std::expected<std::string, XmlError> value()
    {
        if (at_end())
            return Fail(fail(Error::ValueExpected, m_pos));
        std::uint8_t q = m_bytes[m_pos];
        if (q == '"' || q == '\'') {
            std::size_t start = m_pos + 1;
            std::size_t end = start;
            // Only the same quote ends the value, so the other quote, '<', '>' and line breaks may
            // stand inside it. An empty quoted value is valid, unlike an empty unquoted one.
            while (end < m_bytes.size() && m_bytes[end] != q)
                ++end;
            if (end >= m_bytes.size())
                return Fail(fail(Error::UnterminatedValue, m_bytes.size()));
            m_pos = end + 1;
            return decode_entities(m_bytes.subspan(start, end - start), m_utf8);
        }
        std::size_t start = m_pos;
        while (!at_end()) {
            std::uint8_t b = m_bytes[m_pos];
            // A '/' ends an unquoted value even when no '>' follows: in <a b=c/d> the value is
            // "c", and the start tag loop then reports GtExpectedAfterSlash at the '/'.
            if (is_space(b) || b == '/' || b == '>')
                break;
            if (b == '"' || b == '\'')
                return Fail(fail(Error::QuoteInUnquotedValue, m_pos));
            ++m_pos;
        }
        if (m_pos == start)
            return Fail(fail(Error::ValueExpected, m_pos));
        return decode_entities(m_bytes.subspan(start, m_pos - start), m_utf8);
    }

    // element ::= '<' name (attribute)* ('/>' | '>' content '</' name S? '>')
    std::expected<Element, XmlError> element()
    {
        // Parsing recurses once per level, so this limit bounds the stack that a document can use.
        // With kMaxDepth at 256, the 257th nested element is refused.
        if (m_depth >= kMaxDepth)
            return Fail(fail(Error::NestedTooDeep, m_pos));
        // The body sits in its own method so that its many early returns all pass the decrement
        // below.
        ++m_depth;
        auto result = element_body();
        --m_depth;
        return result;
    }

    // Expects m_pos at a '<', which both callers have checked. Reads the start tag first, then
    // text, child elements and skipped markup in a loop until the matching closing tag; an empty
    // element returns straight from the start tag.
    std::expected<Element, XmlError> element_body()
    {
        ++m_pos; // '<'
        Element element;
        auto element_name = name();
        if (!element_name)
            return Fail(element_name.error());
        element.name = std::move(*element_name);

        // Start tag.
        for (;;) {
            skip_space();
            if (at_end())
                return Fail(fail(Error::UnterminatedTag, m_pos));
            std::uint8_t b = m_bytes[m_pos];
            if (b == '/') {
                if (m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '>') {
                    m_pos += 2;
                    return element;
                }
                return Fail(fail(Error::GtExpectedAfterSlash, m_pos));
            }
            if (b == '>') {
                ++m_pos;
                break;
            }
            // No white space is demanded between attributes: a="1"b="2" gives two. A name without
            // '=' is an error, and repeated names are all stored, of which attr() finds the first.
            auto attribute = name();
            if (!attribute)
                return Fail(attribute.error());
            skip_space();
            if (at_end() || m_bytes[m_pos] != '=')
                return Fail(fail(Error::EqualsExpected, m_pos));
            ++m_pos;
            skip_space();
            auto v = value();
            if (!v)
                return Fail(v.error());
            element.attributes.emplace_back(std::move(*attribute), std::move(*v));
        }

        // Content.
        for (;;) {
            std::size_t start = m_pos;
            while (!at_end() && m_bytes[m_pos] != '<')
                ++m_pos;
            // Each run is decoded by itself, so a reference split by a comment or child element is
            // not put together. Runs are joined untrimmed, which keeps the white space between
            // them.
            if (m_pos > start)
                element.text += decode_entities(m_bytes.subspan(start, m_pos - start), m_utf8);
            if (at_end())
                return Fail(fail(Error::MissingClosingTag, m_pos));
            if (starts_with("</")) {
                m_pos += 2;
                auto closing = name();
                if (!closing)
                    return Fail(closing.error());
                // Names must match exactly, case included. The error position is just after the
                // closing name, not at its start.
                if (*closing != element.name)
                    return Fail(fail(Error::ClosingTagOfAnotherElement, m_pos));
                skip_space();
                if (at_end() || m_bytes[m_pos] != '>')
                    return Fail(fail(Error::GtExpected, m_pos));
                ++m_pos;
                // Trimming waits until all runs are joined and decoded, so white space from a
                // reference such as "&#160;" or from a CDATA section is also removed at the two
                // ends.
                trim_unicode(element.text);
                return element;
            }
            if (m_utf8) {
                // Must come before skip_one_misc, which would take the section for "<!" markup and
                // throw its text away. The content is converted but its references stay as
                // written: "&lt;" in CDATA remains four characters.
                if (remaining() >= 9 && starts_with("<![CDATA[")) {
                    std::size_t body = m_pos + 9;
                    auto found = as_view(m_bytes).find("]]>", body);
                    if (found == std::string_view::npos)
                        return Fail(fail(Error::UnterminatedCdata, body));
                    element.text += text_of(m_bytes.subspan(body, found - body), true);
                    m_pos = found + 3;
                    continue;
                }
                bool skipped = false;
                if (auto e = skip_one_misc(skipped))
                    return Fail(*e);
                if (skipped)
                    continue;
            } else if (starts_with("<!") || starts_with("<?")) {
                // skip_misc also swallows the white space after the markup, so in this mode "a<!--
                // x --> b" gives "ab", where the UTF-8 branch gives "a b".
                if (auto e = skip_misc())
                    return Fail(*e);
                continue;
            }
            auto child = this->element();
            if (!child)
                return Fail(child.error());
            element.children.push_back(std::move(*child));
        }
    }

    Bytes m_bytes;
    bool m_utf8;
    std::size_t m_pos = 0;
    std::size_t m_depth = 0;
};

} // namespace

// The view points into this element's own string, so it is valid only while the element lives and
// its attributes are unchanged. An attribute with an empty value gives an empty view, not nullopt.
std::optional<std::string_view> Element::attr(std::string_view attribute) const
{
    for (auto const& [k, v] : attributes) {
        if (k == attribute)
            return v;
    }
    return std::nullopt;
}

Element const* Element::child(std::string_view child_name) const
{
    for (auto const& c : children) {
        if (c.name == child_name)
            return &c;
    }
    return nullptr;
}

// The pointers refer into children, as does the one from child(), and changing that vector can
// invalidate them. Only direct children are looked at.
std::vector<Element const*> Element::children_named(std::string_view child_name) const
{
    std::vector<Element const*> out;
    for (auto const& c : children) {
        if (c.name == child_name)
            out.push_back(&c);
    }
    return out;
}

std::string_view message(Error error)
{
    switch (error) {
    case Error::ElementExpected: return "element expected";
    case Error::NestedTooDeep: return "elements nested too deep";
    case Error::NameExpected: return "name expected";
    case Error::UnterminatedTag: return "unterminated tag";
    case Error::GtExpectedAfterSlash: return "'>' expected after '/'";
    case Error::EqualsExpected: return "'=' expected";
    case Error::ValueExpected: return "value expected";
    case Error::UnterminatedValue: return "unterminated value";
    case Error::QuoteInUnquotedValue: return "quote in an unquoted value";
    case Error::MissingClosingTag: return "missing closing tag";
    case Error::ClosingTagOfAnotherElement: return "closing tag of another element";
    case Error::GtExpected: return "'>' expected";
    case Error::UnterminatedComment: return "unterminated comment";
    case Error::UnterminatedDeclaration: return "unterminated declaration";
    case Error::UnterminatedMarkup: return "unterminated markup";
    case Error::UnterminatedCdata: return "unterminated CDATA section";
    }
    // Reached only for a value that is none of the enumerators. The switch has no default, which
    // lets a compiler warn when a new error lacks its text.
    return "unknown error";
}

// `size` has to be the length of the bytes that the position counts in, which after parse_utf8 has
// removed a byte-order mark means the length without it.
bool ended_early(XmlError const& error, std::size_t size)
{
    switch (error.error) {
    case Error::UnterminatedComment:
    case Error::UnterminatedDeclaration:
    case Error::UnterminatedMarkup:
    case Error::UnterminatedCdata:
    case Error::UnterminatedValue:
    case Error::MissingClosingTag:
        // Each is only given when the bytes ran out first.
        return true;
    // The position is that of the '/', one before the place where '>' was sought: "<a/" has size 3
    // and position 2, and 2 + 1 >= 3 holds, while "<a/b>" gives 3 >= 5 and is a plain syntax
    // error.
    case Error::GtExpectedAfterSlash:
        // The '/' of an empty element was the last byte.
        return error.position + 1 >= size;
    default:
        // The others name the place where the end came, or a byte that is wrong.
        return error.position >= size;
    }
}

std::string to_string(XmlError const& error)
{
    return fmt::format("XML error at byte {}: {}", error.position, message(error.error));
}

std::expected<std::vector<Element>, XmlError> parse_in(std::span<const std::uint8_t> bytes, bool utf8)
{
    return Parser(bytes, utf8).document();
}

std::expected<std::vector<Element>, XmlError> parse_utf8(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        bytes = bytes.subspan(3);
    return parse_in(bytes, true);
}

std::expected<std::vector<Element>, XmlError> parse(std::span<const std::uint8_t> bytes)
{
    return parse_in(bytes, false);
}

std::string cp1252(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes)
        quelvara_base::append_utf8(out, cp1252_char(b));
    return out;
}

std::vector<std::uint8_t> to_cp1252(std::string_view text)
{
    // utf8_at needs valid UTF-8, so the text is passed through utf8_lossy first.
    std::string valid = quelvara_base::utf8_lossy(text);
    std::vector<std::uint8_t> out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        auto [c, len] = utf8_at(valid, i);
        i += len;
        // U+0080..U+009F are left out because those bytes mostly mean other characters. The table
        // decides: U+2019 is entry 18 and becomes 0x92, U+0081 becomes 0x81, and U+0080, which has
        // no entry, becomes "&#128;".
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        bool found = false;
        for (std::size_t k = 0; k < kHighControls.size(); ++k) {
            if (kHighControls[k] == c) {
                out.push_back(static_cast<std::uint8_t>(0x80 + k));
                found = true;
                break;
            }
        }
        if (!found) {
            auto reference = fmt::format("&#{};", static_cast<std::uint32_t>(c));
            out.insert(out.end(), reference.begin(), reference.end());
        }
    }
    return out;
}

std::optional<char32_t> reference_value(std::string_view body)
{
    int base = 10;
    if (!body.empty() && body[0] == 'x') {
        base = 16;
        body.remove_prefix(1);
    }
    // std::from_chars takes no leading '+', so one is removed here; a second one, or a '-', makes
    // the conversion fail. The 'x' must be lower case and come before the sign.
    if (!body.empty() && body[0] == '+')
        body.remove_prefix(1);
    if (body.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, base);
    // Rejects numbers too large for 32 bits as well as trailing characters: "65a" stops at the
    // 'a', and end falls short of the body's end.
    if (ec != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(value);
}

} // namespace quelvara4_data::xml
