// Reading a file of game data by a name that comes from the data itself:
// names with a ".." piece would leave their folder and are read as missing.
#pragma once

#include "quelvara2_data/files.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quelvara2_engine::engine {

// False for a file name from game data with a ".." piece: such a name
// would leave its folder, and is read as missing.
bool stays_in_folder(std::string_view name);
// The file of game data, when its name stays in its folder.
std::optional<std::vector<std::uint8_t>> read_game_file(quelvara2_data::Q2Files const& files, quelvara2_data::Folder kind, std::string_view name);

} // namespace quelvara2_engine::engine
