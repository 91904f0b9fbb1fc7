// Two small readers shared by the game-1 data-file parsers: a C-like decimal
// number and a Latin-1 string.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelvara_data::reader {

// The decimal number at the start of the bytes, after white space: an
// optional sign, digits with an optional fraction, an optional exponent,
// correctly rounded to the nearest double. 0 when there is none. No
// hexadecimal, infinity, NaN or locale; bytes after the number are ignored.
double strtod(std::span<const std::uint8_t> bytes);
double strtod(std::string_view bytes);

// The bytes up to the first 0 byte, each read as the character of the same
// number (U+0000 to U+00FF), as UTF-8.
std::string latin1(std::span<const std::uint8_t> bytes);

} // namespace quelvara_data::reader
