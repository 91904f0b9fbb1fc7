// Writing and reading game-5 save files and the texts of their values.
#include "quelvara5_script/save.h"

#include "quelvara5_script/engine.h"

#include "quelvara_base/text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace quelvara5_script::save {

namespace xml = quelvara4_data::xml;

namespace {

// Turns trees of XML elements into the bytes of a save and back, and converts the numbers,
// booleans and game strings held in their attributes. A section is put together with the element
// and attribute helpers, then write walks it recursively and sends texts and attribute values
// through escape. Reading starts at parse, and the typed getters hand an attribute's text to
// read_number or read_bool. The writers only append, so one caller's buffer collects a whole tree
// in document order.
void append(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
void newline(std::vector<std::uint8_t>& out) { append(out, "\r\n"); }
void indent(std::vector<std::uint8_t>& out, std::size_t depth) { out.insert(out.end(), depth, '\t'); }

// The first U+E000 .. U+E01F in UTF-8: EE 80 80 .. EE 80 9F.
constexpr char32_t kControlBase = 0xE000;

} // namespace

Element element(std::string_view name)
{
    Element e;
    e.name = std::string(name);
    return e;
}

Element element_v(std::string_view name, std::string value)
{
    Element e = element(name);
    e.attributes.emplace_back("v", std::move(value));
    return e;
}

void attr_f32(Element& e, std::string_view name, float value)
{
    e.attributes.emplace_back(std::string(name), engine::number_text(static_cast<double>(value)));
}

void attr_bool(Element& e, std::string_view name, bool value) { e.attributes.emplace_back(std::string(name), value ? "True" : "False"); }

// TAB, LF and CR become character references because an XML reader turns raw ones inside an
// attribute into spaces. Other bytes pass unchanged, so the text must already be UTF-8 without the
// control bytes that game_text replaces.
void escape(std::string_view text, std::vector<std::uint8_t>& out)
{
    for (char c : text) {
        switch (c) {
        case '\t': append(out, "&#9;"); break;
        case '\n': append(out, "&#10;"); break;
        case '\r': append(out, "&#13;"); break;
        case '"': append(out, "&quot;"); break;
        case '&': append(out, "&amp;"); break;
        case '<': append(out, "&lt;"); break;
        case '>': append(out, "&gt;"); break;
        default: out.push_back(static_cast<std::uint8_t>(c));
        }
    }
}

// Element and attribute names are written unescaped, so they must be valid XML names already.
void write(Element const& e, std::size_t depth, std::vector<std::uint8_t>& out)
{
    indent(out, depth);
    out.push_back('<');
    append(out, e.name);
    for (auto const& [name, value] : e.attributes) {
        out.push_back(' ');
        append(out, name);
        append(out, "=\"");
        escape(value, out);
        out.push_back('"');
    }
    if (e.children.empty() && e.text.empty()) {
        append(out, "/>");
        newline(out);
        return;
    }
    out.push_back('>');
    escape(e.text, out);
    // Line ends and TABs are added only around children. An element with text alone therefore
    // gains no white space inside its tags.
    if (!e.children.empty()) {
        newline(out);
        for (Element const& child : e.children)
            write(child, depth + 1, out);
        indent(out, depth);
    }
    append(out, "</");
    append(out, e.name);
    out.push_back('>');
    newline(out);
}

std::optional<Element> parse(std::span<const std::uint8_t> bytes)
{
    auto top = xml::parse_utf8(bytes);
    if (!top)
        return std::nullopt;
    for (Element& e : *top)
        if (e.name == "QVL_FILE")
            return std::move(e);
    return std::nullopt;
}

// The syntax is checked by hand first and strtod converts afterwards. With the comma rule "1,5" is
// 1.5 and "1,000" is 1, while "1,000.5" is refused at its second point.
std::optional<double> read_number(std::string_view text)
{
    std::string s(quelvara_base::trim_ascii(text));
    for (char& c : s)
        if (c == ',')
            c = '.';
    if (s.empty())
        return std::nullopt;
    // Decimal syntax only: strtod would also take hexadecimal numbers.
    std::string_view body = s;
    if (body.front() == '+' || body.front() == '-')
        body.remove_prefix(1);
    std::string lower = quelvara_base::ascii_lowercase(body);
    if (lower == "inf" || lower == "infinity" || lower == "nan") {
        // The sign was cut from body, so it is applied here: "-inf" gives negative infinity.
        double v = lower == "nan" ? std::nan("") : HUGE_VAL;
        return s.front() == '-' ? -v : v;
    }
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9')
        ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." pass and a lone "."
    // does not.
    if (digits == 0)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return std::nullopt;
    }
    // strtod would stop quietly at the first foreign character and read "12abc" as 12; this test
    // refuses it.
    if (i != body.size())
        return std::nullopt;
    errno = 0;
    return std::strtod(s.c_str(), nullptr); // overflow gives ±HUGE_VAL, as C reads "1e999"
}

bool read_bool(std::string_view text)
{
    std::string s = quelvara_base::ascii_lowercase(quelvara_base::trim_ascii(text));
    return s == "1" || s == "-1" || s == "true" || s == "vrai";
}

std::optional<double> get_f64(Element const& e, std::string_view name)
{
    auto v = e.attr(name);
    return v ? read_number(*v) : std::nullopt;
}

// A missing attribute gives none, but a present one always gives a value: "maybe" reads as false.
std::optional<bool> get_bool(Element const& e, std::string_view name)
{
    auto v = e.attr(name);
    if (!v)
        return std::nullopt;
    return read_bool(*v);
}

std::string game_text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Start of the bytes not yet converted. For "A", 0x01, "B" the run "A" is flushed, U+E001 is
    // added, and the run restarts at "B".
    std::size_t run = 0;
    auto flush = [&](std::size_t end) {
        if (end > run)
            out += xml::cp1252(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()) + run, end - run));
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
            flush(i);
            quelvara_base::append_utf8(out, kControlBase + b);
            run = i + 1;
        }
    }
    // Converts what follows the last control byte, or the whole string when there was none.
    flush(bytes.size());
    return out;
}

std::string game_bytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    auto flush = [&](std::size_t end) {
        if (end > run) {
            auto b = xml::to_cp1252(text.substr(run, end - run));
            out.append(b.begin(), b.end());
        }
    };
    // Written as an addition because size() - 2 would wrap around for texts shorter than two
    // bytes.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        auto b0 = static_cast<unsigned char>(text[i]);
        auto b1 = static_cast<unsigned char>(text[i + 1]);
        auto b2 = static_cast<unsigned char>(text[i + 2]);
        // EE cannot be a UTF-8 continuation byte, so in valid text a match starts on a character
        // and no run is cut inside one. EE 80 81 gives back 0x01.
        if (b0 == 0xEE && b1 == 0x80 && b2 >= 0x80 && b2 <= 0x9F) {
            flush(i);
            out += static_cast<char>(b2 - 0x80);
            run = i + 3;
            // Together with the loop's own step this passes all three bytes.
            i += 2;
        }
    }
    flush(text.size());
    return out;
}

} // namespace quelvara5_script::save
