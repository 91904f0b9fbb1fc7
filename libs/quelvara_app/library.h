// The game library's notion of one folder: whether two paths name the same
// folder.
#pragma once

#include <filesystem>

namespace quelvara_app::library {

// True when the two paths are the same text (trailing separators ignored),
// or both resolve to the same canonical folder. A folder that no longer
// exists is only the same as a path of identical text.
bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b);

} // namespace quelvara_app::library
