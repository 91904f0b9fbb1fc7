// Game 3 in a window: the SDL loop that feeds the game-3 host, started from
// the command line or from the game library.
#pragma once

#include "quelvara_app/game3/q3_host.h"

#include <cstdint>
#include <expected>
#include <string>

namespace quelvara_app::q3 {

// Runs the game in a window of its own until the window closes or the game
// ends; `new_game`: the start page (or a new game) instead of the intro.
// The player's text when no window can be opened.
std::expected<void, std::string> run_window(Game game, bool fullscreen, bool new_game);

// The same for a game chosen in the game library, with the intro; Shift
// just after the start (with `shift_grace`) leads back there. True when the
// player asked for the library.
std::expected<bool, std::string> run_window_on(Game game, bool fullscreen, bool shift_grace);

// Runs the host with `setup` on a loop until the window closes or the game
// ends (the 2004 edition's runners use it). True when the player asked for
// the library; the player's text when no window can be opened.
std::expected<bool, std::string> run_window_with(Game game, Q3Setup setup);

// The game-3 host's name for an SDL key.
Q3Key key_of(std::int32_t sdl_keycode);

} // namespace quelvara_app::q3
