// The arrival set-up of game 3's places: when the scenario script changes
// to another world file, the fixed command lists that show or hide the
// place's objects and characters as the story so far requires.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::core::wam_setup {

// The script commands that set up the place of world file `name` (compared
// in ASCII lower case, nothing trimmed), chosen by the script's variables
// (an index past the table reads 0). A known place without commands gives
// an empty list; an unknown one an empty list and the warning
// "{name}: no CHANGEWAM commands (not a game place)". Pure otherwise.
std::vector<std::string> commands(std::string_view name, std::span<const std::int32_t> vars);

// Whether the name (in any ASCII case) is one of the eleven game places.
bool is_place(std::string_view name);

} // namespace quelvara3_engine::core::wam_setup
