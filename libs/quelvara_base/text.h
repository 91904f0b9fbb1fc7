// Small text helpers shared by every library: white space, trimming, line and
// word splitting of the games' text files, ASCII case folding and
// lossless-or-replaced UTF-8 decoding of names read from the file system.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_base {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// C's isspace in the "C" locale: space, TAB, LF, VT, FF, CR.
constexpr bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Unicode White_Space among the Latin-1 characters (below U+0100): the C
// white space, U+0085 and U+00A0, for texts read one byte a character.
constexpr bool is_latin1_space(char c)
{
    auto const u = static_cast<unsigned char>(c);
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0;
}

// Bytes read from a file, seen as text one byte a character.
inline std::string_view as_text(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

// A text's bytes, for the parsers that take bytes.
inline std::span<const std::uint8_t> text_bytes(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

// The text without the characters `is_space` names at either end.
template<class IsSpace>
constexpr std::string_view trim_if(std::string_view s, IsSpace is_space)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// The text without ASCII white space at either end.
constexpr std::string_view trim_ascii(std::string_view s) { return trim_if(s, is_ascii_space); }

// The pieces between runs of the characters `is_separator` names; no empty piece.
template<class IsSeparator>
std::vector<std::string_view> split_words_if(std::string_view s, IsSeparator is_separator)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_separator(s[i]))
            ++i;
        std::size_t const start = i;
        while (i < s.size() && !is_separator(s[i]))
            ++i;
        if (i > start)
            words.push_back(s.substr(start, i - start));
    }
    return words;
}

// The lines of a text file: split at LF, one CR before it dropped; no empty
// line after a final LF.
std::vector<std::string_view> split_lines(std::string_view text);

std::string ascii_lowercase(std::string_view s);
std::string ascii_uppercase(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, the way the
// program reads names from the file system.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

// Latin-1 bytes (each the character of the same number, U+0000 to U+00FF)
// as UTF-8 text.
std::string latin1_to_utf8(std::string_view bytes);

// Bytes from a file (a save, game data) as a message shows them: at most
// `max` bytes, anything but printable ASCII as '?', "..." after a cut.
std::string shown_bytes(std::string_view bytes, std::size_t max = 40);

} // namespace quelvara_base
