// The Latin-1 string reader shared by the game-1 data-file and installer
// parsers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelvara_data::reader {

// The bytes up to the first 0 byte, each read as the character of the same
// number (U+0000 to U+00FF), as UTF-8.
std::string latin1(std::span<const std::uint8_t> bytes);

} // namespace quelvara_data::reader
