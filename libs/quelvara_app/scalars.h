// Text of the front end as Unicode scalar values, for the work that counts
// or replaces characters (the library's lettering, the message boxes).
#pragma once

#include <string>
#include <string_view>

namespace quelvara_app {

// The scalar values of UTF-8 text, each invalid sequence read as U+FFFD.
std::u32string decode_scalars(std::string_view utf8);

// The UTF-8 form of scalar values.
std::string encode_scalars(std::u32string_view text);

} // namespace quelvara_app
