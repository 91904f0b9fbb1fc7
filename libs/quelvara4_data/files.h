// File tests of game 4's 3D edition.
#pragma once

#include <filesystem>

namespace quelvara4_data::files {

// True when both "Quelvara Tidefall.exe" and "3D/OnGameEnter.lua" are files
// of the folder (paths matched without regard to case).
bool holds_quelvara4(std::filesystem::path const& folder);

} // namespace quelvara4_data::files
