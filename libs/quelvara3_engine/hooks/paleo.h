// The prehistoric place "paleo.wam": the river's bear and salmon, the spear
// hunt of view 4, the stone thrown at the tiger of view 26, the wolf pack of
// views 1 and 2 and the altar of the four hearts of views 5 to 11. The
// place's memory is one record inside the game's puzzle state.
#pragma once

#include "quelvara3_data/spr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara3_engine::core {
class Game;
}

namespace quelvara3_engine::core::hooks {
struct Hx;
struct ClickedZone;
} // namespace quelvara3_engine::core::hooks

namespace quelvara3_engine::core::hooks::paleo {

using SharedBank = std::shared_ptr<const quelvara3_data::spr::Bank>;

inline constexpr std::size_t kAnimals = 4;
inline constexpr std::size_t kWolves = 5;
inline constexpr std::size_t kHearts = 4;

// One wolf of the pack in the current attempt.
struct WolfMark {
    bool chosen = false;    // sent to the fighting place
    bool submitted = false; // has played its submission
};

// The place's memory. The two "rebuild on the next entry" bytes of the
// wolves and the hunt are the puzzle state's re-arm bytes.
struct State {
    std::optional<std::size_t> left_wolf;  // the wolf on the fight's left side
    std::optional<std::size_t> right_wolf; // and on its right side
    std::string hunt_bank_name;            // "spr\" + the spear bank's file, for traces
    std::string tiger_bank_name;           // the same for the stone bank
    double wolves_time = 0.0;              // clock of the last fight step
    double hunt_time = 0.0;                // clock of the last spear step
    double tiger_time = 0.0;               // clock of the last stone step
    SharedBank hunt_bank;                  // the spear's sprites
    SharedBank tiger_bank;                 // the stone's sprites
    std::array<std::int32_t, kHearts> altar { -1, -1, -1, -1 }; // altar place of each heart, -1 when off the altar
    std::array<bool, kAnimals> hunted {};  // the animals speared
    std::int32_t hunt_step = 0;            // the spear's flight, 0 to 25
    std::int32_t tiger_step = 0;           // the stone's flight, 0 to 20
    std::array<WolfMark, kWolves> wolves {};
    bool wolves_gone = false;   // the wolves were stopped once the pack was won
    bool spear_waiting = true;  // a click on a throw zone throws the spear
    bool spear_visible = false; // the spear is drawn
    bool stone_held = false;    // the stone was seen in the hand in the tiger view
    bool stone_flying = false;  // a stone throw is running
};

// The river ambience of the river views (and of the tiger's view).
void frame_common(Hx& hx);
// Lets a puzzle sprite bank go: the trace line "sprclose {name}".
void close_bank(Game& game, std::string_view name);

// The hunt, view 4.
void view_hunt(Hx& hx);
void frame_hunt(Hx& hx, ClickedZone const& zone);
void hunt_end(Hx& hx);

// The tiger, view 26.
void view_tiger(Hx& hx);
void frame_tiger(Hx& hx, ClickedZone const& zone);
void tiger_draw(Hx& hx);
void tiger_success(Hx& hx);

// The wolves, views 1 and 2.
void view_wolves(Hx& hx);
void frame_wolves(Hx& hx, ClickedZone const& zone);
void wolves_reset(Hx& hx);

// The altar, views 5 to 11 (its frame hook runs in views 5 to 8).
void view_altar(Hx& hx);
void frame_altar(Hx& hx, ClickedZone const& zone);

} // namespace quelvara3_engine::core::hooks::paleo
