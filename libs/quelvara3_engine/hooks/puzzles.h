// The memory of game 3's place puzzles, kept in the game for its whole life:
// the last clicked zone, the bytes the places share, the bytes that make a
// place rebuild itself from the script's flags after a load, the tower
// game's fields that the tower map and the hand-held game read, the
// dialogue cameras of the rhea place, and the full screens' state.
#pragma once

#include "quelvara3_engine/core/run_state.h"
#include "quelvara3_engine/hooks/cfuner.h"
#include "quelvara3_engine/hooks/couloir_state.h"
#include "quelvara3_engine/hooks/hoggar.h"
#include "quelvara3_engine/hooks/jardin_state.h"
#include "quelvara3_engine/hooks/ldmorts.h"
#include "quelvara3_engine/hooks/mmarchd_state.h"
#include "quelvara3_engine/hooks/paleo.h"
#include "quelvara3_engine/hooks/pmagi_state.h"
#include "quelvara3_engine/hooks/screens.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quelvara3_engine::core::hooks {

// The last zone clicked in a view.
struct ClickedZone {
    std::int32_t kind = 0;  // the zone's first number
    std::int32_t value = 0; // its second number; 0 once a place consumed the click
    std::string name;       // empty when the zone has none
    friend bool operator==(ClickedZone const&, ClickedZone const&) = default;
};

// The bytes that tell a place's next view entry to rebuild its state from
// the script's flags: all set when the game is built and when a save is
// loaded; each place clears its own.
struct Rearm {
    bool fisherman_setup_due = true;
    bool chest_setup_due = true;
    bool wolves_reset_due = true;
    bool hunt_setup_due = true;
    bool mmarchd_setup_due = true;
    bool star_reload = true;
    bool drawer_reload = true;
    bool button_reload = true;
    bool couloir_reload = true;
    bool monkey_reload = true;
    bool banana_reload = true;
    bool reload_pending = true; // the tower game
    bool cfuner_first = true;

    friend bool operator==(Rearm const&, Rearm const&) = default;
};

// The tower game's race on the tower map.
struct Tower {
    std::int32_t player_cell = 0;
    std::int32_t demon_cell = 0;
    std::int32_t demon_target = -1;
    std::int32_t player_landing = -1;
    std::int32_t player_target = -1;
    std::int32_t pending_film = 0;
    std::int32_t gboy_result = 0;        // stars lit by the last hand-held game
    std::int32_t saved_music_volume = 0; // the music volume before the hand-held game
    bool player_won = false;
    bool demon_turn = false;
};

// The dialogue camera of the rhea place's two speakers: headings in
// degrees, fields of view.
struct RheaCameras {
    float dame_heading = 0.0f;
    float mons_heading = 0.0f;
    float dame_fov = 80.0f;
    float mons_fov = 80.0f;
};

// A saved mode byte that holds no mode.
inline constexpr std::uint8_t kNoMode = 255;

struct Puzzles {
    std::optional<ClickedZone> zone; // none until the first zone click
    Rearm rearm;
    Tower tower;
    RheaCameras rhea;
    screens::State screen_state;
    bool in_tourmagi = false;   // the last frame ran in the tower place (its pawns are shown)
    bool hoggar_armed = false;  // the spinning top may be thrown in this view
    bool in_interdim = false;   // the last view entry was in the interdimension
    std::uint8_t saved_mode = kNoMode; // the game mode a full screen returns to
    ldmorts::State ldm;     // the land of the dead
    hoggar::State top;      // the spinning top
    cfuner::State wheel;    // the star wheel
    couloir::State couloir; // the corridor's doors
    jardin::State jardin;   // the garden's monkey and bananas
    pmagi::State pmagi;     // the magic palace's star room, drawers and pull-buttons
    mmarchd::State mmarchd; // the market guard
    paleo::State paleo;     // the prehistoric place

    // Every re-arm byte set again, as a save is loaded.
    void rearm_all() { rearm = Rearm {}; }
};

} // namespace quelvara3_engine::core::hooks
