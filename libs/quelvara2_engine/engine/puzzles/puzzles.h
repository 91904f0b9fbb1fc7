// Game 2's set pieces as the engine reaches them: the routing tables that
// turn a view entry, a click or a frame into the numbers of the original
// puzzle routines, the active-puzzle key's values, the events the set
// pieces record and the little state they keep inside the engine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::engine {

namespace event {
// What a set piece reports: a routine run, a routine without a handler yet,
// a zone click handed to a set piece (CLICZONE, zone index), a world file
// refused, the cross laid or taken (place), a star laid or taken
// (position, object) and a character clicked through its statue
// (character, its subject record's first number).
enum class PuzzleStep : std::uint8_t { Routine, NotPorted, ZoneClick, RefusedWorld, CrossPlaced, CrossTaken, StarPlaced, StarTaken, CharacterClick };
struct Puzzle {
    PuzzleStep step = PuzzleStep::Routine;
    std::uint32_t routine = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::string name {};
    friend bool operator==(Puzzle const&, Puzzle const&) = default;
};
} // namespace event

namespace puzzles {

// Save-record blocks of the set pieces.
inline constexpr std::size_t kKeyBlock = 26;   // the active-puzzle key
inline constexpr std::size_t kCrossBlock = 32; // where Brigid's cross lies

// The active-puzzle key: which set piece's tick runs at the end of a frame.
inline constexpr std::int32_t kKeyNone = 0, kKeyWeb = 1, kKeyTurtle = 2, kKeySouls = 3, kKeyDragon = 4, kKeyChest = 5, kKeyOctopus = 6,
                              kKeyGrids = 7;

// Zone kinds of the world file.
inline constexpr std::uint32_t kMoveZone = 1, kLinkZone = 2, kSetPieceZone = 50;

// True when the view name's first two bytes are `two`, without regard to
// ASCII case; a shorter name matches nothing.
bool view_prefix(std::string_view view_name, std::string_view two);

// The routines a Yucatan view entry runs, in order.
std::vector<std::uint32_t> yucatan_entry_hooks(std::string_view view_name, std::uint32_t view, std::int32_t key);

struct ClickRoutines {
    std::vector<std::uint32_t> routines;
    bool taken = false; // the click is swallowed before any routine runs
    friend bool operator==(ClickRoutines const&, ClickRoutines const&) = default;
};
ClickRoutines yucatan_click_hooks(std::string_view view_name, std::uint32_t view, std::uint32_t kind, std::int32_t key, bool canoe_allowed);
std::vector<std::uint32_t> chinese_entry_hooks(std::string_view view_name, std::uint32_t view);
std::vector<std::uint32_t> chinese_click_hooks(std::string_view view_name, std::uint32_t view, std::uint32_t kind);
std::vector<std::uint32_t> shamballa_click_hooks(std::string_view view_name, std::uint32_t view, std::uint32_t kind);

// The zones of the cross (view 2) and the ogham stones (view 6) of an Irish
// view whose values belong to the set piece rather than to CLICZONE.
bool irish_plain_value_zone(std::string_view view_name, std::uint32_t view, std::uint32_t kind);

// The tick table, scanned in this order with the key read afresh per row.
struct TickRow {
    std::int32_t key;
    std::uint32_t routine;
};
inline constexpr std::array<TickRow, 6> kTickRows { {
    { kKeyWeb, 0x491610 }, { kKeyTurtle, 0x49C400 }, { kKeySouls, 0x48EB30 }, { kKeyOctopus, 0x49AAA0 }, { kKeyDragon, 0x4947B0 },
    { kKeyGrids, 0x493190 },
} };

// Runs the rows whose key equals `key()` at the time the row is reached;
// the first row run's routine, none when no row ran.
std::optional<std::uint32_t> run_tick_rows(std::function<std::int32_t()> const& key, std::function<void(TickRow const&)> const& run);

// "puzzle hook FUN_0048f530: not ported".
std::string not_ported_text(std::uint32_t routine);

} // namespace puzzles

// What the set pieces keep in the engine between two of their calls.
struct PuzzleState {
    std::optional<std::int32_t> cross_key;   // the id of the cross's animation owner
    std::optional<std::int32_t> stars_owner; // the id of the star map's animation owner
    bool character_click = false;            // a character click waits for the script
};

} // namespace quelvara2_engine::engine
