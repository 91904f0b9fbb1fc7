// The token readers of the game-3 family's text files.
#include "quelvara3_data/tokens.h"

#include "quelvara_base/text.h"
#include "quelvara_formats/c_number.h"

namespace quelvara3_data::tokens {

namespace {

constexpr bool is_line_end(std::uint8_t b) { return b == '\r' || b == '\n'; }
constexpr bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool is_letter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

std::size_t skip_separators(Bytes bytes, std::size_t pos)
{
    while (pos < bytes.size() && is_separator(bytes[pos]))
        ++pos;
    return pos;
}

// The word at the position (separators skipped first); `end` is where it
// stops, on its separator or at the end.
Bytes word_at(Bytes bytes, std::size_t& pos, std::size_t& end)
{
    // Both positions are results: `pos` is moved to the word's start and `end` to just after it.
    // When only separators are left, both equal the size and the word is empty.
    pos = skip_separators(bytes, pos);
    end = pos;
    while (end < bytes.size() && !is_separator(bytes[end]))
        ++end;
    return bytes.subspan(pos, end - pos);
}

template<class Keep>
ByteString filtered(Bytes bytes, Keep keep)
{
    ByteString out;
    for (auto b : bytes)
        if (keep(b))
            out.push_back(b);
    return out;
}

} // namespace

Bytes Reader::word()
{
    std::size_t end = 0;
    Bytes w = word_at(m_bytes, m_pos, end);
    // Consumes the one separator that ended the word. At the end of the bytes there is none, so
    // the position stays at the size and further calls give empty words.
    m_pos = end < m_bytes.size() ? end + 1 : end;
    return w;
}

Bytes Reader::rest() const
{
    // Works on a local position, so looking at the rest does not advance the reader.
    std::size_t at = skip_separators(m_bytes, m_pos);
    return m_bytes.subspan(at);
}

std::optional<Bytes> next_line(Bytes text, std::size_t& pos)
{
    // Separators at the front of a line are dropped with this skip, while those before its line
    // end stay in the result. The position moves even when no line is found.
    pos = skip_separators(text, pos);
    if (pos >= text.size())
        return std::nullopt;
    std::size_t end = pos;
    while (end < text.size() && !is_line_end(text[end]))
        ++end;
    Bytes line = text.subspan(pos, end - pos);
    // Steps over a single line-end byte; of a CR LF pair the LF is left for the next call.
    pos = end < text.size() ? end + 1 : end;
    return line;
}

std::optional<Bytes> ContentLines::next()
{
    while (auto line = next_line(m_text, m_pos)) {
        // Only a line that begins with "//" once its leading separators are gone is skipped; a
        // "//" further along stays in the line.
        if (!starts_with(*line, "//"))
            return line;
    }
    return std::nullopt;
}

// Changes ASCII capitals only; accented letters and other high bytes pass through as they are.
ByteString lower(Bytes bytes)
{
    ByteString out(bytes.begin(), bytes.end());
    for (auto& b : out)
        if (b >= 'A' && b <= 'Z')
            b = static_cast<std::uint8_t>(b - 'A' + 'a');
    return out;
}

// The three filters work on the whole word, not just its ends: "a1_b2" becomes "a_b" without
// digits, "1_2" without letters and "ab" with letters only.
ByteString strip_digits(Bytes word) { return filtered(word, [](std::uint8_t b) { return !is_digit(b); }); }
ByteString strip_letters(Bytes word) { return filtered(word, [](std::uint8_t b) { return !is_letter(b); }); }
ByteString keep_letters(Bytes word) { return filtered(word, is_letter); }

std::int32_t atoi_word(Bytes bytes)
{
    std::size_t pos = 0;
    std::size_t end = 0;
    // Converts the first word alone; the positions are needed by the call and then dropped.
    return qvl::atoi(word_at(bytes, pos, end));
}

double atof_f64(Bytes bytes)
{
    // The C library's reader takes only "e" and "E" as exponent markers;
    // a "D" or "d" that starts an exponent is read as one.
    std::size_t i = 0;
    while (i < bytes.size() && quelvara_base::is_ascii_space(static_cast<char>(bytes[i])))
        ++i;
    // Leading white space is left out of the rewritten copy, so later indexes into it are relative
    // to this position.
    std::size_t const start = i;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        ++i;
    while (i < bytes.size() && is_digit(bytes[i]))
        ++i;
    if (i < bytes.size() && bytes[i] == '.') {
        ++i;
        while (i < bytes.size() && is_digit(bytes[i]))
            ++i;
    }
    // The marker counts only directly after the mantissa. In "1.5e3D2" the scan has stopped at the
    // "e", so the text goes to the plain reading below.
    if (i < bytes.size() && (bytes[i] == 'D' || bytes[i] == 'd')) {
        std::size_t end = i + 1;
        if (end < bytes.size() && (bytes[end] == '+' || bytes[end] == '-'))
            ++end;
        while (end < bytes.size() && is_digit(bytes[end]))
            ++end;
        // Copied because the input is read-only, and cut after the exponent's digits. For "  2D1"
        // the start is 2 and the marker is at 3, so index 1 is replaced and "2e1" reads as 20.
        std::string number(view_of(bytes.subspan(start, end - start)));
        number[i - start] = 'e';
        return quelvara_formats::c_number::strtod(number);
    }
    return quelvara_formats::c_number::strtod(view_of(bytes));
}

float atof_f32(Bytes bytes) { return static_cast<float>(atof_f64(bytes)); }

} // namespace quelvara3_data::tokens

namespace quelvara3_data::con {

// Each byte is taken as one Latin-1 character, so a byte from 0x80 up becomes two bytes of UTF-8:
// 0xE9 becomes 0xC3 0xA9.
std::string text(tokens::Bytes bytes) { return quelvara_base::latin1_to_utf8(tokens::view_of(bytes)); }

} // namespace quelvara3_data::con

namespace quelvara3_data::qvl {

std::int32_t atoi(tokens::Bytes bytes) { return quelvara_formats::c_number::atoi(tokens::view_of(bytes)); }

tokens::Bytes TextCursor::token()
{
    // The reader sees only the bytes from the cursor on, so its position is relative and is added
    // to the cursor's own.
    tokens::Reader reader(m_bytes.subspan(m_pos));
    auto word = reader.word();
    m_pos += reader.position();
    return word;
}

// Stops on the separator after the token, where `token` steps past it. A line feed there is still
// unread for a following `raw_line`.
void TextCursor::skip_token()
{
    while (m_pos < m_bytes.size() && tokens::is_separator(m_bytes[m_pos]))
        ++m_pos;
    while (m_pos < m_bytes.size() && !tokens::is_separator(m_bytes[m_pos]))
        ++m_pos;
}

tokens::Bytes TextCursor::line()
{
    auto line = tokens::next_line(m_bytes, m_pos);
    // The end of the text gives an empty line rather than an error.
    return line ? *line : tokens::Bytes();
}

tokens::ByteString TextCursor::raw_line()
{
    tokens::ByteString out;
    // Only line feeds are skipped here, so blanks at the front of the line are kept, unlike in
    // `line`.
    while (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
        ++m_pos;
    while (m_pos < m_bytes.size()) {
        std::uint8_t b = m_bytes[m_pos++];
        if (b == '\n')
            break;
        // CR LF ends the line. Before another byte the CR is dropped and that byte is kept, so
        // "a", CR, "b" gives "ab"; a CR as the last byte just ends the line.
        if (b == '\r') {
            if (m_pos >= m_bytes.size())
                break;
            std::uint8_t next = m_bytes[m_pos++];
            if (next == '\n')
                break;
            out.push_back(next);
            continue;
        }
        out.push_back(b);
    }
    return out;
}

// The token is consumed whether or not it matches.
bool read_key::on(TextCursor& cursor) { return tokens::equals(cursor.token(), "on"); }

} // namespace quelvara3_data::qvl
