// Game 2's switches: the fixes of the original game's faults, the
// interface conveniences, the graphics mode and the HD options, and the
// merge of a change made in the options overlay.
#pragma once

#include "quelvara_engine/services/hd_options.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvara2_engine::enhancements {

// One fault of the original game 2; the value is the fix's index.
enum class BugFix : std::uint8_t {
    MusicEnd = 0, // every music track heard to its end
    MusicRestart = 1, // a track that ends with nothing to follow plays again
    MusicMark = 2, // the random music mark one past the last
    IrelandClicks = 3, // Ireland's cross and ogham stones take their own clicks
    FilmSubtitles = 4,
    FilmLanguage = 5,
    WoodenGirl = 6,
    // Two cube faces meet without an undrawn pixel between them where the
    // near plane cuts their shared edge.
    CubeSeams = 7,
    GridReset = 8, // Yucatan's third marble grid is reset by its own variable
    FirstMarbleSound = 9, // the first marble laid on a grid is heard
    CanoeScene = 10, // the canoe goes on from where it is after a scene change
};

inline constexpr std::size_t kBugFixCount = 11;

// The fixes in index order.
inline constexpr std::array<BugFix, kBugFixCount> kBugFixes = { BugFix::MusicEnd, BugFix::MusicRestart,
    BugFix::MusicMark, BugFix::IrelandClicks, BugFix::FilmSubtitles, BugFix::FilmLanguage, BugFix::WoodenGirl,
    BugFix::CubeSeams, BugFix::GridReset, BugFix::FirstMarbleSound, BugFix::CanoeScene };

// The key of a fix in "settings.ini" ("fix_music_end" ...).
std::string_view settings_key(BugFix fix);
std::optional<BugFix> bug_fix_from_key(std::string_view key);

// One flag per fix; true applies the fix. A default record has every fix on.
struct BugFixes {
    bool music_end = true;
    bool music_restart = true;
    bool music_mark = true;
    bool ireland_clicks = true;
    bool film_subtitles = true;
    bool film_language = true;
    bool wooden_girl = true;
    bool cube_seams = true;
    bool grid_reset = true;
    bool first_marble_sound = true;
    bool canoe_scene = true;

    static constexpr BugFixes all() { return {}; }
    static constexpr BugFixes none() { return { false, false, false, false, false, false, false, false, false, false, false }; }

    bool has(BugFix fix) const;
    void set(BugFix fix, bool on);
    // On in a default record: the fixes the old "minor_bug_fixes" switch
    // and the options' master row stand for.
    static bool on_by_default(BugFix fix) { return BugFixes {}.has(fix); }

    friend bool operator==(BugFixes const&, BugFixes const&) = default;
};

struct Enhancements {
    BugFixes fixes;
    bool ui_ux = true; // the arrow keys turn the view
    bool hd = false; // the HD graphics; off: the original graphics
    quelvara_engine::HdOptions hd_options;

    // Every fix and convenience off, the original graphics.
    static Enhancements original()
    {
        Enhancements e;
        e.fixes = BugFixes::none();
        e.ui_ux = false;
        return e;
    }

    bool fix(BugFix f) const { return fixes.has(f); }

    // `current` with each of the 15 values that differs between `before`
    // and `after` taken from `after`: the overlay's edit merged into what
    // the file holds now.
    static Enhancements with_changes(Enhancements const& current, Enhancements const& before, Enhancements const& after);

    friend bool operator==(Enhancements const&, Enhancements const&) = default;
};

} // namespace quelvara2_engine::enhancements
