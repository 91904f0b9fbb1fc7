// The check that keeps names read from game data, layouts and saves inside
// the game's data folder before they become paths.
#pragma once

#include <string_view>

namespace quelvara3_data {

// False for a name that is empty, holds a NUL, is absolute ("/x", "\x",
// "C:x") or has a ".." piece (both slashes separate pieces).
bool is_safe_game_name(std::string_view name);

} // namespace quelvara3_data
