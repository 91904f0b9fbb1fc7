// What the game-3 host checks of an installed 2004 edition of game 4 before
// it opens it: the second disc's data.
#pragma once

#include "quelvara3_data/tidefall2004.h"
#include "quelvara_data/files.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quelvara_app::q3 {

// "<folder>: <what the second disc lacks>" when the folder holds an
// identified 2004 edition whose cd2 folders are not all installed; none for
// a complete installation and for one that cannot be identified.
std::optional<std::string> tidefall_2004_incomplete_in(quelvara_data::FileSource const& source, std::filesystem::path const& folder,
    quelvara3_data::tidefall2004::BuildTable const& builds = quelvara3_data::tidefall2004::BuildTable::shipped());

} // namespace quelvara_app::q3
