// Three set pieces of game 2's later worlds: the fireflies of the Shamballa
// view (their order window and world test), the three marble grids of the
// Yucatan world (the laying rules on a board's 16 cells) and the octopus
// fight (its tentacle table, angle helpers and the original's formatting),
// with what each keeps inside the engine.
#pragma once

#include "quelvara2_engine/engine/anim.h"

#include "quelvara2_data/save.h"
#include "quelvara2_data/spr.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_engine::engine {

namespace shamballa {
// True when the world file is the fireflies' world, "voiles.wam" in any case.
bool fireflies_place(std::string_view world_name);
// The byte of the original's constant order window read for zone n
// (-16 to 159); none outside the window.
std::optional<std::int8_t> order_byte(std::int32_t n);
// The order variable's name for zone n, and whether it was built from the
// window (a name built outside it is never a variable).
std::pair<std::string, bool> order_variable(std::int32_t n);
} // namespace shamballa

namespace grids {
// 16 ASCII digits (zone 1 last) and a zero byte.
using Cells = std::array<std::uint8_t, 17>;
inline constexpr std::size_t kCellsSize = 17;
// What a move asks for, carried out in order: sound A loaded and played,
// sound B (refusal) loaded and played, sound A played again, the cursor.
enum class GridOp : std::uint8_t { SoundA = 0, Refused = 1, LaidA = 2, Cursor = 3 };
struct Step {
    bool moved = false;
    std::vector<GridOp> ops;
    friend bool operator==(Step const&, Step const&) = default;
};

// Per grid 0 to 2: its view, status and cells blocks, board object, reset
// and solved variables, the cells block its reset variable clears, and its
// solution.
struct GridInfo {
    std::uint32_t view;
    std::size_t status_block;
    std::size_t cells_block;
    std::string_view board;
    std::string_view reset;
    std::string_view solved;
    std::size_t reset_block;
    std::string_view solution;
};
inline constexpr std::array<GridInfo, 3> kGrids { {
    { 55, 20, 21, "SPW_BASE5A", "resetmaya1", "finmaya1", 21, "0000000000000045" },
    { 64, 22, 23, "SPW_BASE5B", "resetmaya2", "finmaya2", 23, "0000000000040001" },
    // The game as sold clears the second grid's cells here (without the
    // grid reset fix); the third's are meant.
    { 75, 24, 25, "SPW_BASE5C", "resetmaya3", "finmaya3", 25, "0000155500350001" },
} };
inline constexpr std::size_t kOriginalResetBlock3 = 23;

// One click on zone `zone` of a board: the rules on the cells, the marbles
// in hand and the board animation (the animations whose owner is `board`).
Step grid_step(std::int32_t zone, std::int32_t hand_object, std::int32_t& marbles, Cells& cells, Anim& anims, std::int32_t board);
// Empties cell i (zone i + 1) whose first sprite is s: the marbles it
// showed minus 1, or -1 when none was shown.
std::int32_t take_cell(std::int32_t i, std::int32_t s, Cells& cells, Anim& anims, std::int32_t board);
// Redraws a board from its cells; cells that are not digits 0 to 5 are
// skipped with a warning.
void grid_list_draw(Anim& anims, std::int32_t board, Cells const& cells);
// The cells hold the grid's solution.
bool holds_solution(std::size_t grid, Cells const& cells);
// The engine's blank save record: empty cells, and 480 in block 15.
quelvara2_data::save::SaveData save_extra_at_start();
} // namespace grids

namespace octopus {
// The original's formatting: "%s" becomes the text, then "%d" the number.
std::string c_format(std::string_view templ, std::string_view text, std::int32_t number);
// Radians to degrees with the f32 π, in the camera's precision mode.
float octopus_degrees(std::uint8_t mode, float radians);
double wrap180(std::uint8_t mode, double degrees);
bool octopus_between(std::uint8_t mode, double x, double upper, double lower);
// The sector the view looks into (4, 2, 3 or 1), none in the gaps.
std::optional<std::int32_t> sector(std::uint8_t mode, float yaw_degrees);

inline constexpr std::int32_t kWaiting = 0, kReady = 1, kStriking = 2, kHurt = 3, kRecovering = 4, kVanishing = 5, kGone = 6;
inline constexpr std::size_t kTentacles = 5, kParts = 6;
inline constexpr std::int32_t kOpenZone = 1967;
inline constexpr std::uint8_t kSightBank = 3; // the centre entries' bank number of "viseur.spr"

struct Tentacle {
    std::array<std::optional<std::size_t>, kParts> parts {};
    std::optional<std::size_t> body;
    std::optional<std::size_t> warp;
    std::array<std::int32_t, kParts> hits {};
    std::int32_t timer = 0;
    std::int32_t blink = 0;
    std::int32_t state = kWaiting;
    std::int32_t striking = 0;
    std::int32_t alive = 0;
    std::int32_t blows = 0;
    std::int32_t blink2 = 0;
    std::int32_t direction = 0;
    bool present = false;
    bool faced = false;
};

struct Fight {
    std::array<Tentacle, kTentacles> tentacles {};
    std::int32_t count = 0;
    std::int32_t crystal = 0;
    bool view16 = false;
    std::string prefix = "PTP_";
    std::string body_prefix = "PTP_CORPS_V";
    std::array<std::int32_t, kTentacles> selection {};
    std::optional<quelvara2_data::spr::SprBank> sight; // "viseur.spr"
};
} // namespace octopus

// The marble grids' engine side: marbles in hand, the boards' owner ids,
// the marble bank and the three sounds (A "sound100.apc", B "sound102.apc",
// C "sound101.apc"; kNoSound when not loaded).
struct GridsState {
    std::int32_t marbles = 0;
    std::array<std::int32_t, 3> owners {};
    std::optional<quelvara2_data::spr::SprBank> bank; // "sprboul.spr"
    std::uint32_t sound_a = 0xFFFFFFFF;
    std::uint32_t sound_b = 0xFFFFFFFF;
    std::uint32_t sound_c = 0xFFFFFFFF;
};

struct MarblesFight {
    GridsState grids;
    octopus::Fight fight;
};

} // namespace quelvara2_engine::engine
