// The SDL window of the game-1 host: the window, its presenter, cursor and
// full screen, and the event loop that feeds the host.
#pragma once

#include "quelvara_app/game1/host_game1.h"

#include <expected>
#include <string_view>

namespace quelvara_app::window {

// Why a windowed run could not start.
enum class Error : std::uint8_t {
    NoDisplay, // the video system or the display could not be opened
    NoWindow,  // the window or its presenter could not be created
};
std::string_view message(Error error);

struct RunResult {
    bool engine_ended = false;  // the game's engine ended by itself
    bool library_asked = false; // the game stopped to show the game library
};

// SDL's hints for the windows of the library and of games 1 and 2, set
// before the video starts: the window stays up when it loses focus, and the
// click that focuses it reaches the game too.
void set_focus_hints();

// Opens the window, runs the host's loop until the window closes or the
// engine ends, and closes the window. The platform's own reason for a
// failure is logged.
std::expected<RunResult, Error> run(host::GameSetup setup);

// The engine key of an SDL key (none for keys the engine does not know):
// named keys, F1 to F12 and character keys, letters in upper case with
// Shift or Caps Lock.
std::optional<quelvara_engine::sys::Key> map_key(std::int32_t sdl_keycode, std::uint16_t sdl_modifiers);

// Whether an SDL key event changes the keyboard modifiers (a Shift, Control,
// Alt, system or AltGr key went down or up) and Shift is held afterwards.
bool shift_modifier_change(std::uint32_t sdl_event_type, std::int32_t sdl_keycode, std::uint16_t sdl_modifiers);

} // namespace quelvara_app::window
