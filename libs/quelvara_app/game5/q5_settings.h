// Game 5's "settings.ini" in its folder of the data folder: the fix switches
// of the play loop, each on (mended) or off (the game as sold), read with
// the value words and line grammar the settings files share.
#pragma once

#include "quelvara3_engine/quelvara5/fixes.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quelvara_app::q5 {

inline constexpr std::string_view kSettingsEntry = "settings.ini";

struct Settings {
    quelvara3_engine::quelvara5_play::Fixes fixes {};

    // Never fails: every line it cannot use is logged as a warning and
    // skipped; a missing key keeps its default (on, `fix_cube_seams` too).
    static Settings parse(std::string_view text);
    // The whole file with its comments; reads back to the same settings.
    std::string to_text() const;

    friend bool operator==(Settings const& a, Settings const& b)
    {
        return a.fixes.music_fades == b.fixes.music_fades && a.fixes.film_end == b.fixes.film_end
            && a.fixes.cube_seams == b.fixes.cube_seams;
    }
};

// "quelvara5" in the data folder, where "settings.ini" lies.
std::filesystem::path settings_dir(std::filesystem::path const& data_dir);

// The settings of "settings.ini" in the folder. Without one, the defaults
// are written there (a failed write is logged; the defaults still apply);
// one that is there but cannot be read (not a regular file, too large) is
// logged with the reason and left untouched, and the defaults apply.
Settings load_settings(std::filesystem::path const& folder);

// The fixes to play with: all off with `original`, else the data folder's
// "quelvara5/settings.ini".
quelvara3_engine::quelvara5_play::Fixes stored_fixes(std::filesystem::path const& data_dir, bool original);
quelvara3_engine::quelvara5_play::Fixes stored_fixes(bool original);

} // namespace quelvara_app::q5
