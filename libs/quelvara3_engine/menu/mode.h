// What the game keeps for its menu mode beyond the menu pages: its saves
// and quick saves, the credits roll and the play-time counters.
#pragma once

#include "quelvara3_engine/menu/credits.h"
#include "quelvara3_engine/menu/saves.h"

#include <cstdint>
#include <optional>

namespace quelvara3_engine::menu {

struct MenuMode {
    SaveState saves;
    std::optional<credits::Credits> credits;
    // The play-time counter of the game slot being played (0 to 4), and the
    // clock time the counters were last brought up to date.
    std::optional<std::size_t> running_counter;
    double counters_updated = 0.0;
    // The left button is held (the host says so for the menus).
    bool button_down = false;
    // The last step's menu frame left a page that stands still until the
    // player does something (see `Game::waits_for_input`).
    bool still = false;
};

} // namespace quelvara3_engine::menu
