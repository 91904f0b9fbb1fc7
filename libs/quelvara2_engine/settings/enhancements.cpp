// Game 2's fix keys and the merge of an options change.
#include "quelvara2_engine/settings/enhancements.h"

namespace quelvara2_engine::enhancements {

namespace {

// Ties each fix to its settings key and to its flag in the record, and merges an options edit into
// the current settings. The key table, the flag table and kBugFixes are all indexed by the fix's
// number, so they must keep the same order.
constexpr std::array<std::string_view, kBugFixCount> kKeys = { "fix_music_end", "fix_music_restart",
    "fix_music_mark", "fix_ireland_clicks", "fix_film_subtitles", "fix_film_language", "fix_wooden_girl", "fix_cube_seams",
    "fix_grid_reset", "fix_first_marble_sound", "fix_canoe_scene",
    "fix_message_wrap" };

// The flag of one fix inside the record.
constexpr bool BugFixes::* kFlags[kBugFixCount] = { &BugFixes::music_end, &BugFixes::music_restart,
    &BugFixes::music_mark, &BugFixes::ireland_clicks, &BugFixes::film_subtitles, &BugFixes::film_language,
    &BugFixes::wooden_girl, &BugFixes::cube_seams, &BugFixes::grid_reset, &BugFixes::first_marble_sound, &BugFixes::canoe_scene,
    &BugFixes::message_wrap };

// Copies a value only if the edit changed it; otherwise out keeps what it had.
template<class T>
void take_change(T& out, T const& before, T const& after)
{
    if (!(before == after))
        out = after;
}

} // namespace

// A number past the table throws std::out_of_range here, whereas has and set wrap it round with
// the remainder.
std::string_view settings_key(BugFix fix) { return kKeys.at(static_cast<std::size_t>(fix)); }

std::optional<BugFix> bug_fix_from_key(std::string_view key)
{
    for (std::size_t i = 0; i < kBugFixCount; ++i) {
        if (kKeys[i] == key)
            return kBugFixes[i];
    }
    return std::nullopt;
}

bool BugFixes::has(BugFix fix) const { return this->*kFlags[static_cast<std::size_t>(fix) % kBugFixCount]; }

void BugFixes::set(BugFix fix, bool on) { this->*kFlags[static_cast<std::size_t>(fix) % kBugFixCount] = on; }

Enhancements Enhancements::with_changes(Enhancements const& current, Enhancements const& before, Enhancements const& after)
{
    // Starting from current keeps changes made elsewhere meanwhile: if current has ui_ux off while
    // before and after both have it on, it stays off.
    Enhancements out = current;
    for (auto fix : kBugFixes) {
        if (before.fix(fix) != after.fix(fix))
            out.fixes.set(fix, after.fix(fix));
    }
    take_change(out.ui_ux, before.ui_ux, after.ui_ux);
    take_change(out.hd, before.hd, after.hd);
    out.hd_options = quelvara_engine::HdOptions::with_changes(current.hd_options, before.hd_options, after.hd_options);
    return out;
}

} // namespace quelvara2_engine::enhancements
