// Small text helpers shared by every library: ASCII case folding and
// lossless-or-replaced UTF-8 decoding of names read from the file system.
#pragma once

#include <string>
#include <string_view>

namespace quelvara_base {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text without ASCII white space at either end.
constexpr std::string_view trim_ascii(std::string_view s)
{
    while (!s.empty() && is_ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string ascii_lowercase(std::string_view s);
std::string ascii_uppercase(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, the way the
// program reads names from the file system.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

} // namespace quelvara_base
