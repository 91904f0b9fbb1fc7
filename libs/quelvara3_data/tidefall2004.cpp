// Telling an installed 2004 edition of game 4 apart.
#include "quelvara3_data/tidefall2004.h"

namespace quelvara3_data::tidefall2004 {

bool holds_tidefall_2004(std::filesystem::path const& folder)
{
    quelvara_data::StdDir dir(folder);
    return dir.size("Quelvara Tidefall.exe") && dir.has_dir("cd0/datas/scenar");
}

} // namespace quelvara3_data::tidefall2004
