// File tests of game 4's 3D edition.
#include "quelvara4_data/files.h"

#include "quelvara_data/files.h"

namespace quelvara4_data::files {

bool holds_quelvara4(std::filesystem::path const& folder)
{
    quelvara_data::StdDir dir(folder);
    return dir.size("Quelvara Tidefall.exe").has_value() && dir.size("3D/OnGameEnter.lua").has_value();
}

} // namespace quelvara4_data::files
