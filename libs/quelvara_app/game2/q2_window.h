// Game 2 in a window: the SDL loop that feeds the game-2 host, started from
// the command line or from the game library.
#pragma once

#include "quelvara_app/game2/q2_host.h"

#include <expected>
#include <string>

namespace quelvara_app::q2 {

// Runs the game in a window of its own until the window closes or the game
// ends; the player's text when no window can be opened.
std::expected<void, std::string> run_window(Q2Setup setup);

// The same for a game chosen in the game library (the overlay offers the way
// back, Shift just after the start too): true when the player asked for the
// library; the player's text when no window can be opened.
std::expected<bool, std::string> run_window_on(Q2Setup setup);

// The game-2 host's name for an SDL key.
Q2Key::Name key_name(std::int32_t sdl_keycode, std::uint16_t sdl_modifiers);

} // namespace quelvara_app::q2
