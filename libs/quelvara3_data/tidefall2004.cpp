// Telling an installed 2004 edition of game 4 apart.
#include "quelvara3_data/tidefall2004.h"

#include <string>

namespace quelvara3_data::tidefall2004 {

bool holds_tidefall_2004(std::filesystem::path const& folder)
{
    quelvara_data::StdDir dir(folder);
    return dir.size("Quelvara Tidefall.exe") && dir.has_dir("cd0/datas/scenar");
}

std::uint8_t disc_number(quelvara_data::FileSource const& source)
{
    auto holds = [&](std::string const& name) { return source.size(name).has_value(); };
    if (holds("Quelvara Tidefall.msi") && holds("Data1.cab"))
        return 1;
    for (int n = 2; n <= 4; ++n) {
        if (holds("Data" + std::to_string(n) + ".cab") && holds("Data" + std::to_string(n - 1) + "1.cab"))
            return static_cast<std::uint8_t>(n);
    }
    return 0;
}

} // namespace quelvara3_data::tidefall2004
