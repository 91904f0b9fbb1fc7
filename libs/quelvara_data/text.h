// The code pages of the games' texts and their decoding into Unicode.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelvara_data {

// The code page of an edition's texts.
enum class TextCodePage : std::uint8_t {
    Windows1252 = 0, // Western European, 8-bit
    Cp850 = 1,       // IBM code page 850, DOS Western European, 8-bit
    Windows1250 = 2, // Central European, 8-bit
    Big5 = 3,        // Traditional Chinese, double-byte
    Gbk = 4,         // Simplified Chinese, double-byte
    ShiftJis = 5,    // Japanese, double-byte
};

std::string_view name(TextCodePage page);

namespace text {

// True for Big5, GBK and Shift_JIS.
bool is_double_byte(TextCodePage page);

// The text of the bytes, as UTF-8. An 8-bit page gives one character per byte
// (a 0 byte stays U+0000); a double-byte page turns every malformed or
// incomplete sequence into U+0000 and goes on after it.
std::string decode(TextCodePage page, std::span<const std::uint8_t> bytes);
std::string decode(TextCodePage page, std::string_view bytes);

// The character of one byte: ASCII below 0x80; the page's character, or
// U+0000 where there is none (a double-byte lead byte alone included).
char32_t char_of(TextCodePage page, std::uint8_t byte);

// True when the byte starts a two-byte character of the page.
bool is_lead_byte(TextCodePage page, std::uint8_t byte);

} // namespace text

} // namespace quelvara_data
