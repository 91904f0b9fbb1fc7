// The state of game 3's views, moves and input that the `Game` keeps: the
// place sounds and listener of the current view, the move in progress and
// the transition it starts, the sway, the pointer and the click clock.
#pragma once

#include "quelvara2_engine/sound/place_sound.h"
#include "quelvara3_engine/core/sway.h"
#include "quelvara3_engine/core/travel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelvara3_engine::core {

// The transition film a move asked for, with the sprite banks shown over
// it; kept until the film player takes them.
struct Transition {
    std::string film;
    std::vector<travel::BankRef> banks;
};

// What the input entries keep between redraws.
struct Pointer {
    std::int32_t x = 0; // game pixels
    std::int32_t y = 0;
    std::optional<double> last_click; // host seconds of the last left press
    bool input_blocked = false;       // set by the place hooks: clicks are ignored
    float puzzle_dy = 0.0f; // the last vertical motion, for the 2004 puzzles
};

struct Views {
    // The place sounds of the current view by sound name, in name order.
    std::map<std::string, quelvara2_engine::place_sound::Source, std::less<>> place_sounds;
    std::array<float, 3> listener {}; // the current view's position
    float arrival_yaw = 0.0f;         // camera angles on arriving at the pending move's view
    float arrival_pitch = 0.0f;
    std::optional<std::size_t> zone_under_centre; // index into the current view's zones
    std::array<float, 2> menu_angles {};          // the view angles when the menu opened
    sway::Sway sway;
    std::optional<Transition> transition;
    Pointer pointer;
};

} // namespace quelvara3_engine::core
