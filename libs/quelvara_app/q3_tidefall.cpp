// The second-disc check of an installed 2004 edition of game 4.
#include "quelvara_app/q3_tidefall.h"

#include <fmt/format.h>

namespace quelvara_app::q3 {

// Identifies the installed build first, then checks its second disc, and gives text only when that
// check fails.
std::optional<std::string> tidefall_2004_incomplete_in(quelvara_data::FileSource const& source, std::filesystem::path const& folder,
    quelvara3_data::tidefall2004::BuildTable const& builds)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    auto identified = tidefall::identify_install(source, builds);
    // A failed identification and one that finds no build both end here, so neither is reported as
    // an incomplete installation.
    if (!identified || !*identified)
        return std::nullopt;
    auto checked = tidefall::check_disc2(source, **identified);
    if (checked)
        return std::nullopt;
    return fmt::format("{}: {}", folder.string(), tidefall::message(checked.error()));
}

} // namespace quelvara_app::q3
