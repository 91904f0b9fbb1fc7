// Labels of game-4 folders for the game library.
#include "quelvara_app/game4/q4_label.h"

#include "quelvara_app/extra_builds.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_base/log.h"
#include "quelvara_data/files.h"

#include <utility>

namespace quelvara_app::q4 {

namespace files = quelvara4_data::files;
namespace tidefall = quelvara3_data::tidefall2004;

Builds const& Builds::shipped()
{
    // Both editions' tables take the rows QUELVARA_BRISEL_EXTRA_BUILDS
    // names (none when it is unset), as games 2 and 3 do.
    static Builds const builds = [] {
        Builds b;
        b.three_d = extra_builds::quelvara4_builds();
        b.tidefall_2004 = extra_builds::tidefall_2004_builds();
        return b;
    }();
    return builds;
}

std::optional<std::string_view> language_name(std::string_view code)
{
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        { "de", "German" }, { "en", "English" }, { "es", "Spanish" }, { "fr", "French" }, { "it", "Italian" }, { "ru", "Russian" },
    };
    for (auto const& [c, name] : kNames) {
        if (c == code)
            return name;
    }
    return std::nullopt;
}

std::string files_label(files::Q4Files const& files, quelvara4_data::exe::ExeBuild const& edition)
{
    // A folder without dialogue texts keeps its fallback code but shows no
    // language: it has none.
    if (!files.has_texts())
        return edition.label;
    if (auto name = language_name(files.language()))
        return edition.label + ", " + std::string(*name);
    return edition.label;
}

std::expected<std::string, files::OpenError> label(std::filesystem::path const& folder, Builds const& builds)
{
    if (!quelvara_data::StdDir(folder).has_dir("cd0/datas/scenar")) {
        auto opened = files::Q4Files::open_dir(folder, builds.three_d);
        if (!opened)
            return std::unexpected(opened.error());
        return files_label(opened->first, opened->second);
    }
    if (!tidefall::holds_tidefall_2004(folder))
        return std::unexpected(files::OpenError { files::OpenErrorKind::NoExe });
    auto identified = tidefall::identify_dir(folder, builds.tidefall_2004);
    using quelvara4_data::exe::ExeErrorKind;
    // A program that cannot be read counts as one that is no Windows program.
    if (!identified)
        return std::unexpected(files::OpenError { files::OpenErrorKind::Exe, { ExeErrorKind::NotPe } });
    // A program of no known build plays from the library as it does when
    // started directly: the log keeps what a report needs.
    if (!*identified && identified->error().kind == ExeErrorKind::UnlistedBuild) {
        quelvara_base::log::warn("quelvara_app::q4", "{}: {}", folder.string(), tidefall::message(identified->error()));
        return std::string(q3::kUnknownBuild2004);
    }
    if (!*identified)
        return std::unexpected(files::OpenError { files::OpenErrorKind::Exe, identified->error() });
    return tidefall::edition_label(**identified);
}

} // namespace quelvara_app::q4
