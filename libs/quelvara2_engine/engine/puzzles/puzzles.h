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
#include <utility>
#include <vector>

namespace quelvara2_engine::engine {

namespace event {
// What a set piece reports: a routine run, a routine without a handler yet,
// a zone click handed to a set piece (CLICZONE, zone index), a world file
// refused, the cross laid or taken (place), a star laid or taken
// (position, object), a character clicked through its statue
// (character, its subject record's first number),
// the camera put back upright, a firefly clicked (its zone), and the
// octopus fight left, its arrival scan run and a command run (the text).
enum class PuzzleStep : std::uint8_t {
    Routine,
    NotPorted,
    ZoneClick,
    RefusedWorld,
    CrossPlaced,
    CrossTaken,
    StarPlaced,
    StarTaken,
    CharacterClick,
    CameraReset,
    SpriteLoad, // a set piece's sprite read and parsed (a = 1) or not (a = 0), its file name
    Soul,       // a soul's slot (a) shown (b = 1) or hidden (b = 0)
    FirefliesClick, OctopusQuit, OctopusScan, OctopusCommand,
};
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

// The view shake's angles in radians: the roll with 1/180 in single
// precision, the field of view with 1/180 in double, both with the f32 π,
// in the camera's precision mode.
float shake_roll_radians(std::uint8_t fpu, float degrees);
float shake_fov_radians(std::uint8_t fpu, float degrees);
inline constexpr float kRestFov = 76.0f, kWideFov = 90.0f;

// "puzzle hook FUN_0048f530: not ported".
std::string not_ported_text(std::uint32_t routine);

} // namespace puzzles

// The ogham stones' rule: 15 state bytes, one a stone (its frame in the
// stones' animation, 255 without a notch), three rows of five.
namespace ogham {
using State = std::array<std::uint8_t, 15>;
using Table = std::array<std::uint8_t, 128>;
inline constexpr std::uint8_t kEmpty = 255;
inline constexpr State kStart { 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 };
inline constexpr State kSolution { 0, 4, 255, 255, 255, 23, 27, 31, 35, 39, 255, 255, 255, 255, 255 };
// Writes the table entry, and the state byte for a stone (index below 15).
void set(State& state, Table& table, std::size_t index, std::uint8_t value);
// One click on zone value z: (sound, solved). `shows(c)` tells whether an
// animation of the stones holds frame c in its frame table.
std::pair<bool, bool> ogham_click(State& state, Table& table, std::function<bool(std::uint8_t)> const& shows, std::int32_t finogham, std::int32_t z);
} // namespace ogham

// The blackbird's draw of five different songs from the engine's seed.
namespace blackbird {
std::array<std::int32_t, 5> draw_songs(std::uint32_t& seed);
// The next random value of the seed: bits 16 to 30 of the advanced seed.
std::int32_t next_random(std::uint32_t& seed);
} // namespace blackbird

// The view shake: its step (0 at rest, 1 to 5 in a cycle), the cycles
// still to run and the field of view it works with, in degrees.
struct Shake {
    std::uint32_t step = 0;
    std::int32_t repeats = 0;
    float fov = puzzles::kRestFov;
};

// The blackbird's songs: its state (0 idle, 1 the poet ready, 2 the song
// menu, 3 waiting for the answer), the right answers in a row, the song
// sung, the five songs, the two answer sounds and the songs' sounds.
struct Blackbird {
    std::int32_t state = 0;
    std::int32_t right_answers = 0;
    std::int32_t answer = 0;
    std::array<std::int32_t, 5> songs {};
    std::uint32_t wrong_sound = 0;
    std::uint32_t right_sound = 0;
    std::array<std::int32_t, 5> song_sounds { -1, -1, -1, -1, -1 };
    bool busy = false;
    bool menu_shown = false;
};

// The dragon: the slots of the five low clouds and of the dragon, and its
// move's phase (0 at rest, 1 to 3 the passes after a move started).
struct Dragon {
    std::array<std::int32_t, 5> low_cloud_slots { -1, -1, -1, -1, -1 };
    std::int32_t dragon_slot = -1;
    std::int32_t phase = 0;
};

// What the set pieces keep in the engine between two of their calls.
struct PuzzleState {
    Shake shake;
    Blackbird blackbird;
    Dragon dragon;
    std::optional<std::int32_t> ogham_key;                    // the id of the ogham stones' animation owner
    std::array<std::int32_t, 5> disc_slots { -1, -1, -1, -1, -1 }; // the slots of "DISQUE1" to "DISQUE5"
    std::optional<std::int32_t> cross_key;   // the id of the cross's animation owner
    std::optional<std::int32_t> stars_owner; // the id of the star map's animation owner
    bool character_click = false;            // a character click waits for the script
};

// The labyrinth of souls: the maze cell a view stands for, which soul
// states a cell sees, and which of n candidates stay after the random drops.
namespace labyrinth {
struct Cell {
    bool ceiling = false;   // views above 30 look from the ceiling
    std::uint32_t cell = 0; // row × 11 + column of the 13 × 11 map
};
Cell cell_of(std::uint32_t view);
// `letter` is the low byte of the state's first number, `first` and
// `second` its next two numbers.
bool soul_visible(Cell context, std::uint32_t view, std::string_view name, std::uint8_t letter, std::uint32_t first, std::uint32_t second);
// n keep flags; one to three cleared by draws of the generator `seed`.
std::vector<bool> soul_drops(std::uint32_t& seed, std::size_t n);
} // namespace labyrinth

} // namespace quelvara2_engine::engine
