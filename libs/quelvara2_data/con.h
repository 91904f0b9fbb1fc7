// Number readers of the scenario scripts and the definitions file, in the
// manner of the C library's atoi and atof.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelvara2_data::con {

// White space, an optional sign, decimal digits up to the first other
// character, in 32-bit wrapping arithmetic. No digits gives 0.
std::int32_t atoi(std::string_view text);

// White space, an optional sign, digits with an optional '.' and more digits,
// and an exponent only when it has a digit; correctly rounded. No number
// gives 0.
double atof(std::string_view text);

} // namespace quelvara2_data::con
