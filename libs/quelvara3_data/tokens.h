// The byte-level readers of the text files of game 3, the 2004 edition of
// game 4 and game 5: separators, words, lines, content lines, numbers and
// the one-byte-a-character text of game bytes. None of them fails.
#pragma once

#include "quelvara_base/text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::tokens {

using Bytes = std::span<const std::uint8_t>;
using ByteString = std::vector<std::uint8_t>;

// TAB, LF, CR, space, '(', ')', ',' and ';' separate words; nothing else
// does (vertical tab and form feed are word bytes).
constexpr bool is_separator(std::uint8_t b)
{
    return b == 9 || b == 10 || b == 13 || b == 32 || b == '(' || b == ')' || b == ',' || b == ';';
}

// The bytes of a text literal, for comparisons with game bytes.
inline Bytes bytes_of(std::string_view text) { return quelvara_base::text_bytes(text); }
// Game bytes seen as a byte-for-byte string view (no conversion).
inline std::string_view view_of(Bytes bytes) { return quelvara_base::as_text(bytes); }

inline bool equals(Bytes bytes, std::string_view text) { return view_of(bytes) == text; }
inline bool starts_with(Bytes bytes, std::string_view text) { return view_of(bytes).starts_with(text); }

// A cursor over one byte string, reading it word by word.
class Reader {
public:
    explicit Reader(Bytes bytes) : m_bytes(bytes) { }

    // Skips separators, then takes the bytes up to the next separator and
    // moves one byte past it (or to the end). Empty at the end.
    Bytes word();
    // The bytes after the separators at the position, to the end; the
    // position does not move. The text after a line's leading words.
    Bytes rest() const;
    std::size_t position() const { return m_pos; }

private:
    Bytes m_bytes;
    std::size_t m_pos = 0;
};

// A cursor over a whole text that yields its content lines: separators
// skipped, a CR or a LF ends a line, lines beginning "//" are comments.
class ContentLines {
public:
    explicit ContentLines(Bytes text) : m_text(text) { }

    // The next content line (a view into the text), none at the end.
    std::optional<Bytes> next();
    // The byte offset in the text of a line this cursor returned.
    std::size_t offset_of(Bytes line) const { return static_cast<std::size_t>(line.data() - m_text.data()); }

private:
    Bytes m_text;
    std::size_t m_pos = 0;
};

// The next line (separators skipped, up to a CR or a LF), moving one byte
// past its end; none at the end. Shared by the cursors.
std::optional<Bytes> next_line(Bytes text, std::size_t& pos);

// A copy with ASCII A-Z lowered; every other byte (128-255 too) is kept.
ByteString lower(Bytes bytes);
// The bytes that are not ASCII digits, in order.
ByteString strip_digits(Bytes word);
// The bytes that are not ASCII letters, in order.
ByteString strip_letters(Bytes word);
// The bytes that are ASCII letters, in order.
ByteString keep_letters(Bytes word);

// C `atoi` of the first word (separators skipped, up to the next one).
std::int32_t atoi_word(Bytes bytes);
// A decimal-only C `atof`: C white space, a sign, digits with an optional
// fraction, an exponent marked E, e, D or d when it has digits; correctly
// rounded; no hexadecimal, infinity or NaN. No digit gives 0.
double atof_f64(Bytes bytes);
// `atof_f64` narrowed to a 32-bit float (to nearest).
float atof_f32(Bytes bytes);

} // namespace quelvara3_data::tokens

namespace quelvara3_data::con {

// Game bytes as text, each byte the character of the same code (ISO 8859-1),
// in UTF-8. Never fails.
std::string text(tokens::Bytes bytes);

} // namespace quelvara3_data::con

namespace quelvara3_data::qvl {

// C `atoi` with 32-bit wrapping: white space, one sign, digits.
std::int32_t atoi(tokens::Bytes bytes);

// The cursor of the menu layout, save and configuration readers, over a
// whole text or one line.
class TextCursor {
public:
    explicit TextCursor(tokens::Bytes bytes) : m_bytes(bytes) { }

    // As `tokens::Reader::word`.
    tokens::Bytes token();
    // Skips separators and the word after them; stops on the separator
    // that ends the word (not past it).
    void skip_token();
    // Skips separators, returns the bytes up to the next CR or LF and moves
    // one byte past it.
    tokens::Bytes line();
    // One line with its leading blanks kept: LF bytes skipped first; LF or
    // CR LF ends the line; a CR before another byte is dropped, as is a CR
    // that ends the text.
    tokens::ByteString raw_line();

    std::size_t position() const { return m_pos; }
    bool at_end() const { return m_pos >= m_bytes.size(); }

private:
    tokens::Bytes m_bytes;
    std::size_t m_pos = 0;
};

namespace read_key {
// The next token is exactly "on".
bool on(TextCursor& cursor);
} // namespace read_key

} // namespace quelvara3_data::qvl
