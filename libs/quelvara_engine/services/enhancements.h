// The switches in which the program may differ from the original game 1:
// the catalogue of its 22 bug fixes, the fixes that apply to a build, and
// four additions.
#pragma once

#include "quelvara_data/game.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_engine {

// One known fault of the original game 1; the value is the fix's bit.
enum class BugFix : std::uint8_t {
    MusicLoop = 0,
    CinemaSound = 1,
    HeadOverlay = 2,
    BarSlideOut = 3,
    PickupIcon = 4,
    MenuRecords = 5,
    FifthPlayer = 6,
    SnakesFirstWin = 7,
    PuzzleEscape = 8,
    GameoverPuzzle = 9,
    AnyDisc = 10,
    LoadOrder = 11,
    HexagonPieces = 12,
    Loadmusik = 13,
    SharpS = 14,
    DiscRevision = 15,
    MenuLineWidth = 16,
    ChineseRows = 17,
    SubtitlesToggle = 18,
    DosLetters = 19,
    StartupLogos = 20,
    FileNotices = 21,
};

inline constexpr std::size_t kBugFixCount = 22;
inline constexpr std::uint32_t kAllBugFixBits = (1u << kBugFixCount) - 1;

// A fix's settings key, its row label on the fix page and the three lines
// that page shows for it.
struct BugFixInfo {
    BugFix fix;
    std::string_view key;
    std::string_view title;
    std::array<std::string_view, 3> description;
};

// The 22 fixes in bit order.
std::span<const BugFixInfo, kBugFixCount> bug_fix_catalogue();
BugFixInfo const& bug_fix_info(BugFix fix);
std::optional<BugFix> bug_fix_from_key(std::string_view key);

// The fixes that apply to the opened build, in bit order.
std::vector<BugFix> fixes_of_game(quelvara_data::Game const& game);

// A bit set over BugFix; bits 22 to 31 name no fix.
struct BugFixes {
    std::uint32_t bits = kAllBugFixBits;

    static constexpr BugFixes all() { return { kAllBugFixBits }; }
    static constexpr BugFixes none() { return { 0 }; }
    constexpr bool has(BugFix fix) const { return (bits >> unsigned(fix)) & 1; }
    constexpr void set(BugFix fix, bool on)
    {
        auto const bit = 1u << unsigned(fix);
        bits = on ? bits | bit : bits & ~bit;
    }
    // "BugFixes(all)", "BugFixes(none)" or "BugFixes(all but k1, k2)".
    std::string text() const;

    friend bool operator==(BugFixes, BugFixes) = default;
};

struct Enhancements {
    BugFixes fixes = BugFixes::all();
    bool restored_content = false; // content the original never shows
    bool ui_ux = false; // interface changes
    bool arrow_keys = true; // the arrow keys turn the view
    bool background_run = true; // the game goes on while its window is inactive

    // Every fix and switch off: the original game (--original).
    static constexpr Enhancements original() { return { BugFixes::none(), false, false, false, false }; }

    // Whether fix bit `bit` (taken modulo 32) is on.
    constexpr bool fix(unsigned bit) const { return (fixes.bits >> (bit % 32)) & 1; }
    bool fix(BugFix f) const { return fixes.has(f); }

    // `current` with every fix bit and switch that the edit from `before` to
    // `after` changed taken from `after`.
    static Enhancements with_changes(Enhancements const& current, Enhancements const& before, Enhancements const& after);

    friend bool operator==(Enhancements const&, Enhancements const&) = default;
};

// What a build's data files say about two of the fixes.
struct FixData {
    bool sharp_s = false; // a text the LOAD list or menus show holds the sharp s
    bool disc_revision = false; // discs hold differing copies of the credits or fonts

    // The archive members `of` reads: names with the disc whose copy is
    // read, none for the first copy.
    static std::vector<std::pair<std::string, std::optional<std::uint8_t>>> members(quelvara_data::Game const& game);
    static FixData of(quelvara_data::Game const& game);

    friend bool operator==(FixData const&, FixData const&) = default;
};

} // namespace quelvara_engine
