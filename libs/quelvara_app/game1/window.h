// The SDL window of the game-1 host: the window, its presenter, cursor and
// full screen, and the event loop that feeds the host.
#pragma once

#include "quelvara_app/game1/host_game1.h"
#include "quelvara_app/shell_window.h"

#include <expected>

namespace quelvara_app::window {

struct RunResult {
    bool engine_ended = false;  // the game's engine ended by itself
    bool library_asked = false; // the game stopped to show the game library
};

// Opens the window, runs the host's loop until the window closes or the
// engine ends, and closes the window. The platform's own reason for a
// failure is logged.
std::expected<RunResult, Error> run(host::GameSetup setup);

} // namespace quelvara_app::window
