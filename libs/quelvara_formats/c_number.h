// Numbers read from the games' text files (scripts, definitions, sprite
// lists, world files) the way the games' C library read them: `atoi` and
// `strtod` in the "C" locale, over bytes that need not end in NUL.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelvara_formats::c_number {

// C white space (space, TAB, LF, VT, FF, CR), an optional sign, decimal
// digits up to the first other character, in 32-bit wrapping arithmetic as
// the original's registers did. No digits gives 0.
std::int32_t atoi(std::string_view text);

// C white space, an optional sign, digits with an optional '.' and more
// digits, and an exponent only when it has a digit; correctly rounded to the
// nearest double (infinity or zero beyond its range). No number gives 0. No
// hexadecimal, infinity, NaN or locale; bytes after the number are ignored.
double strtod(std::string_view text);

} // namespace quelvara_formats::c_number
