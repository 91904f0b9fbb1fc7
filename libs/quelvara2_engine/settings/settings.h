// Game 2's own "settings.ini" in its folder of the data folder: the fix
// switches, the interface conveniences and the HD options, read line by
// line and written back from a commented template.
#pragma once

#include "quelvara2_engine/settings/enhancements.h"
#include "quelvara_engine/services/persist.h"

#include <optional>
#include <string>
#include <string_view>

namespace quelvara2_engine::settings {

inline constexpr std::string_view kEntry = "settings.ini";

struct Settings {
    enhancements::Enhancements enhancements;

    // Never fails: every line it cannot use is logged as a warning and
    // skipped; a missing key keeps its default.
    static Settings parse(std::string_view text);
    // The whole file, comments included; reads back to the same settings
    // except that video sides zoom and panorama are written as black.
    std::string to_text() const;

    // The store's "settings.ini"; none when the entry cannot be read.
    static std::optional<Settings> load(quelvara_engine::SaveStore const& store);
    // Writes "settings.ini" through the store. False, with a warning in the
    // log, when the store did not write it: the caller must not show the
    // settings as saved.
    static bool save(Settings const& settings, quelvara_engine::SaveStore& store);

    friend bool operator==(Settings const&, Settings const&) = default;
};

} // namespace quelvara2_engine::settings
