// The fix catalogue, the fixes that apply to a build and the members its
// data checks read.
#include "quelvara_engine/services/enhancements.h"

#include "quelvara_base/text.h"

#include <algorithm>
#include <map>

namespace quelvara_engine {

namespace {

// The entries stand in the order of the enum's values: bug_fix_info uses the value as an index,
// and text() and fixes_of_game list their results in the order found here. A new fix needs its
// enum value, its place in this table and kBugFixCount changed together.
constexpr std::array<BugFixInfo, kBugFixCount> kCatalogue { {
    { BugFix::MusicLoop, "fix_music_loop", "Music: seamless loops",
        { "The original streams the music through a ring that", "its refills do not always keep ahead of: stale",
            "fragments of sound are heard in the music." } },
    { BugFix::CinemaSound, "fix_cinema_sound", "Cinematics: the sound of the second",
        { "When a cinematic's sound outlasts its film and", "another cinematic follows, the original leaves the",
            "first sound to end and plays the second film silent." } },
    { BugFix::HeadOverlay, "fix_head_overlay", "Faces: the guards' coif, the pilot's scarf",
        { "The original draws the overlay of some talking heads", "where the next copy of the picture erases it: the",
            "guards' coif and the pilot's scarf are never seen." } },
    { BugFix::BarSlideOut, "fix_bar_slide_out", "Inventory: icons left as the bar hides",
        { "When the inventory bar is scrolled, the original", "leaves rows of icons at the bottom of the screen",
            "as the bar slides away." } },
    { BugFix::PickupIcon, "fix_pickup_icon", "Inventory: a new object's icon",
        { "After a pick-up, the original draws the new object's", "icon 7 pixels left of its slot until the bar next",
            "slides in." } },
    { BugFix::MenuRecords, "fix_menu_records", "Menus: each its own click areas",
        { "The original keeps one table of the menus' click", "areas for the session: the LOAD list's knob, once",
            "hidden, stays hidden (and in May 1997, an ornament)." } },
    { BugFix::FifthPlayer, "fix_fifth_player", "Players: OK on the fifth player",
        { "With five players, OK on the fifth empties its name", "in the original: that player stays listed with no",
            "name and cannot be chosen." } },
    { BugFix::SnakesFirstWin, "fix_snakes_first_win", "Snakes puzzle: the false first win",
        { "On a first visit to the four snakes puzzle, the", "original takes the first piece carried to the",
            "screen's top left corner for the solution." } },
    { BugFix::PuzzleEscape, "fix_puzzle_escape", "Puzzles: Escape stays without effect",
        { "After Escape in a puzzle, the original's hexagon", "turns no piece on a right click, and the first line",
            "after the puzzle stops at once." } },
    { BugFix::GameoverPuzzle, "fix_gameover_puzzle", "Game over: nothing after the picture",
        { "After a timed game over, the original still opens", "a puzzle left under the pointer, then shows the",
            "game over picture again (the throne room)." } },
    { BugFix::AnyDisc, "fix_any_disc", "Discs: a file another disc holds",
        { "The original reads from the disc in the drive only:", "in the last palace chapter, the back gate's file is",
            "disc 1's, so it shows an error box and stays put." } },
    { BugFix::LoadOrder, "fix_load_order", "LOAD list: the chapters in order",
        { "The original sorts the LOAD list with two tests that", "disagree on chapters of one and two digits: chapters",
            "1 to 6, 9 and 11 show as 1, 6, 5, 4, 3, 2, 9, 11." } },
    { BugFix::HexagonPieces, "fix_hexagon_pieces", "Hexagon puzzle: its pieces always there",
        { "This build places the hexagon puzzle's pieces only", "when the player comes holding the right object:",
            "the later builds always place them." } },
    { BugFix::Loadmusik, "fix_loadmusik", "Music: tracks copied one by one",
        { "This build copies a music list to the disk all or", "nothing, on its first track, where the other builds",
            "copy each missing track." } },
    { BugFix::SharpS, "fix_sharp_s", "German: the sharp s in the LOAD list",
        { "No sprite font of the game has the sharp s: the", "original leaves a gap in the LOAD list's chapter",
            "names. Fixed, it is drawn as ss." } },
    { BugFix::DiscRevision, "fix_disc_revision", "Dutch, German May: the credits and fonts of disc 1",
        { "The original reads the credits and the name fonts", "from the disc in the drive: the Dutch disc 2 and",
            "the German May discs 2-4 hold other revisions." } },
    { BugFix::MenuLineWidth, "fix_menu_line_width", "Italian: the whole of OK and Annulla",
        { "This build gives a menu line at a fixed place 16", "pixels per letter, not 22: the right ends of OK and",
            "Annulla do not highlight or take a click." } },
    { BugFix::ChineseRows, "fix_chinese_rows", "Chinese: the subtitle rows",
        { "The original may start a subtitle row in the middle", "of a character (after an ideographic space or a",
            "mark): that row shows the wrong characters." } },
    { BugFix::SubtitlesToggle, "fix_subtitles_toggle", "Chinese: the SUBTITLES button",
        { "With SUBTITLES off, the original reads its button's", "record one byte out of step: its click area takes",
            "the wrong width and height." } },
    { BugFix::DosLetters, "fix_dos_letters", "DVD: the subtitles' accented letters",
        { "The DVD's Dutch and Swedish subtitles are the CDs'", "texts, but its program reads them as Windows text:",
            "punctuation signs show in place of \xc3\xa4, \xc3\xa5, \xc3\xb6 and \xc3\xa9." } },
    { BugFix::StartupLogos, "fix_startup_logos", "Japanese: the two missing logo films",
        { "The Japanese program starts with two logo films the", "DVD does not hold: the original shows two \"file not",
            "found\" boxes before the game. Fixed, none." } },
    { BugFix::FileNotices, "fix_file_notices", "Files: the true reason of a damaged one",
        { "The original says \"Fichier introuvable\" (file not", "found) in French for a file that is there but cut",
            "or unreadable. Fixed, the file and what is wrong." } },
} };

static_assert(kCatalogue.size() == kBugFixCount);
// These two pin the end of the table. An entry left out further up would move StartupLogos to
// index 19 and stop the build.
static_assert(kCatalogue[20].fix == BugFix::StartupLogos);
static_assert(kCatalogue[21].fix == BugFix::FileNotices);

// The DOS code page's sharp s.
constexpr std::uint8_t kDosSharpS = 0xE1;

// Members that are read once for each disc holding them, so that FixData::of can compare the
// copies.
constexpr std::array<std::string_view, 4> kDiscMembers {
    "SPRITE\\2D\\FONTMIN.SPR",
    "SPRITE\\2D\\FONTMIN2.SPR",
    "SPRITE\\2D\\CREDBLAN.SPR",
    "SPRITE\\2D\\CREDBLEU.SPR",
};
// The credits play two parts: a text searched for the sharp s and, in builds with setting 18, a
// member compared between discs.
constexpr std::string_view kCredits = "SPRLIST\\CREDITS.TXT";

// Only the name is put in upper case, so the suffix must be passed in upper case already.
bool upper_ends_with(std::string_view name, std::string_view suffix)
{
    return quelvara_base::ascii_uppercase(name).ends_with(suffix);
}

// Whether a text with the sharp s in it shows the fault in this build.
bool shows_sharp_s(quelvara_data::Build const& build, std::string_view name)
{
    // The order of these tests matters: this text is decided by extra_blocks alone and the credits
    // by their name alone, before setting 21 is looked at.
    if (name == "SPRLIST\\EPI.TXT")
        return !build.extra_blocks;
    if (name == kCredits)
        return true;
    // A value other than 0 rules out the menu, error and wait texts below, but not the two texts
    // answered above.
    if (build.setting(21) != 0)
        return false;
    // Names are matched exactly, in upper case: SPRLIST\MAINMENU.TXT passes, while a name ending
    // in "menu.txt" does not.
    return (name.starts_with("SPRLIST\\") && name.ends_with("MENU.TXT"))
        || (name.starts_with("SPRLIST\\ERROR") && name.ends_with(".TXT")) || name == "SPRLIST\\WAIT.TXT";
}

} // namespace

std::span<const BugFixInfo, kBugFixCount> bug_fix_catalogue() { return kCatalogue; }

// The remainder keeps the index inside the table for a value that names no fix: 22 would give
// entry 0.
BugFixInfo const& bug_fix_info(BugFix fix) { return kCatalogue[std::size_t(fix) % kBugFixCount]; }

// The key must match in full and in case; an unknown or empty key gives none, so the caller can
// tell it from fix 0.
std::optional<BugFix> bug_fix_from_key(std::string_view key)
{
    for (auto const& info : kCatalogue) {
        if (info.key == key)
            return info.fix;
    }
    return std::nullopt;
}

std::string BugFixes::text() const
{
    // Bits 22 to 31 are masked off in both tests, so stray high bits do not change the text. With
    // bits 0 and 14 cleared, neither test holds and the result is "BugFixes(all but
    // fix_music_loop, fix_sharp_s)".
    if ((bits & kAllBugFixBits) == kAllBugFixBits)
        return "BugFixes(all)";
    if ((bits & kAllBugFixBits) == 0)
        return "BugFixes(none)";
    std::string off;
    for (auto const& info : kCatalogue) {
        if (!has(info.fix)) {
            if (!off.empty())
                off += ", ";
            off += info.key;
        }
    }
    return "BugFixes(all but " + off + ")";
}

Enhancements Enhancements::with_changes(Enhancements const& current, Enhancements const& before, Enhancements const& after)
{
    Enhancements out = current;
    // A three-way merge on bits: the exclusive or marks what the edit touched; those bits come
    // from `after`, the rest from `current`. With before 0011, after 0001 and current 0110,
    // changed is 0010 and the result 0100: bit 1 goes off, and bit 0 stays off because the edit
    // did not touch it.
    std::uint32_t const changed = before.fixes.bits ^ after.fixes.bits;
    out.fixes.bits = (current.fixes.bits & ~changed) | (after.fixes.bits & changed);
    // The same rule for one switch. A switch added to the struct needs its own call below, or an
    // edit to it is lost and the value of `current` stays.
    auto take = [](bool& field, bool was, bool now) {
        if (was != now)
            field = now;
    };
    take(out.restored_content, before.restored_content, after.restored_content);
    take(out.ui_ux, before.ui_ux, after.ui_ux);
    take(out.arrow_keys, before.arrow_keys, after.arrow_keys);
    take(out.background_run, before.background_run, after.background_run);
    return out;
}

// Builds the list in two parts: the texts under SPRLIST, sorted and without a disc, then the
// members to compare, with one entry per disc.
std::vector<std::pair<std::string, std::optional<std::uint8_t>>> FixData::members(quelvara_data::Game const& game)
{
    auto const& archives = game.archives();
    std::vector<std::string> texts;
    for (auto const& name : archives.names()) {
        // The folder must match exactly, but the extension may be in any case; the name is stored
        // as the archive spells it, since it is used later to read the member.
        if (name.starts_with("SPRLIST\\") && upper_ends_with(name, ".TXT"))
            texts.push_back(name);
    }
    // Adds texts found in the source's own SPRLIST folder that the archive names did not give. The
    // name is brought to key form and upper case first, so that the search for duplicates and the
    // lookup compare like with like.
    for (auto const& file : game.source()->list("SPRLIST")) {
        auto name = quelvara_base::ascii_uppercase(quelvara_data::big::key("SPRLIST\\" + file));
        if (name.ends_with(".TXT") && std::find(texts.begin(), texts.end(), name) == texts.end() && archives.contains(name))
            texts.push_back(name);
    }
    // Sorting makes the result independent of the order in which the archives and the folder list
    // their files.
    std::sort(texts.begin(), texts.end());

    std::vector<std::pair<std::string, std::optional<std::uint8_t>>> out;
    for (auto& name : texts)
        out.emplace_back(std::move(name), std::nullopt);
    std::vector<std::string_view> per_disc(kDiscMembers.begin(), kDiscMembers.end());
    // With this setting the credits can be listed twice: once among the texts without a disc, and
    // once more for each disc that holds them.
    if (game.build().setting(18) != 0)
        per_disc.push_back(kCredits);
    for (auto name : per_disc) {
        // A member that no disc holds adds nothing here.
        for (auto disc : archives.discs_of(name))
            out.emplace_back(std::string(name), disc);
    }
    return out;
}

FixData FixData::of(quelvara_data::Game const& game)
{
    FixData data;
    auto const& build = game.build();
    // Both conditions concern the whole build, so they are worked out once; when this is false no
    // text is searched, though the members are still read for the disc comparison.
    bool const sharp_s_possible = build.language_code != 2 && !build.has_font_advances();
    // Holds the first copy read of each per-disc member, as the reference for the later ones.
    std::map<std::string, quelvara_data::ByteVec> by_disc;
    for (auto const& [name, disc] : members(game)) {
        auto bytes = disc ? game.archives().read_copy(name, *disc) : game.archives().read(name);
        // A member that cannot be read is passed over and leaves both flags as they are; this
        // function reports no error for it.
        if (!bytes)
            continue;
        // The cheap tests come first, and the bytes are no longer searched once one sharp s is
        // found. shows_sharp_s also keeps the search away from the sprite files, where a byte 0xE1
        // need not be a letter. The credits' per-disc copies pass through here too, so a sharp s
        // on one disc is enough.
        if (sharp_s_possible && !data.sharp_s && shows_sharp_s(build, name)
            && std::find(bytes->begin(), bytes->end(), kDosSharpS) != bytes->end())
            data.sharp_s = true;
        if (disc) {
            // try_emplace stores the first copy and leaves it in place afterwards, so later copies
            // are compared with the first, not with their neighbour. Copies A, A, B set the flag
            // at the third; a member with one copy cannot set it.
            auto [it, inserted] = by_disc.try_emplace(name, *bytes);
            if (!inserted && it->second != *bytes)
                data.disc_revision = true;
        }
    }
    return data;
}

std::vector<BugFix> fixes_of_game(quelvara_data::Game const& game)
{
    auto const& build = game.build();
    // This reads the listed members from the game's data on each call, so the result is worth
    // keeping if it is needed often.
    FixData const data = FixData::of(game);
    std::vector<BugFix> out;
    for (auto const& info : kCatalogue) {
        // A fix without a case below applies to all builds. One that concerns only some builds
        // must get its own case, or it is listed everywhere.
        bool applies = true;
        switch (info.fix) {
        case BugFix::HexagonPieces:
            applies = build.setting(8) == 0;
            break;
        case BugFix::Loadmusik:
            applies = build.setting(15) != 0;
            break;
        // This fix and the next depend on what the data files hold; the other cases look only at
        // the build's description.
        case BugFix::SharpS:
            applies = data.sharp_s;
            break;
        case BugFix::DiscRevision:
            applies = data.disc_revision;
            break;
        case BugFix::MenuLineWidth:
            // Any width other than 22 counts, not just the 16 that the catalogue text mentions.
            applies = build.setting(30) != 22;
            break;
        case BugFix::ChineseRows:
            // Only the value 2 counts here, unlike the settings below, which are tested for being
            // other than 0.
            applies = build.setting(27) == 2;
            break;
        case BugFix::SubtitlesToggle:
            applies = build.setting(22) != 0;
            break;
        case BugFix::DosLetters:
            applies = build.setting(25) != 0;
            break;
        case BugFix::StartupLogos:
            applies = !build.logo_films.empty();
            break;
        default:
            break;
        }
        if (applies)
            out.push_back(info.fix);
    }
    return out;
}

} // namespace quelvara_engine
