// What the SDL windows of the library and of the game hosts share: why a
// window could not start, SDL's focus hints, and SDL's keys as the engine's
// keys.
#pragma once

#include "quelvara_engine/game1/sys.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvara_app::window {

// Why a windowed run could not start.
enum class Error : std::uint8_t {
    NoDisplay, // the video system or the display could not be opened
    NoWindow,  // the window or its presenter could not be created
};
std::string_view message(Error error);

// SDL's hints for the windows of the library and of games 1 and 2, set
// before the video starts: the window stays up when it loses focus, and the
// click that focuses it reaches the game too.
void set_focus_hints();

// The engine key of an SDL key (none for keys the engine does not know):
// named keys, F1 to F12 and character keys, letters in upper case with
// Shift or Caps Lock.
std::optional<quelvara_engine::sys::Key> map_key(std::int32_t sdl_keycode, std::uint16_t sdl_modifiers);

// Whether an SDL key event changes the keyboard modifiers (a Shift, Control,
// Alt, system or AltGr key went down or up) and Shift is held afterwards.
bool shift_modifier_change(std::uint32_t sdl_event_type, std::int32_t sdl_keycode, std::uint16_t sdl_modifiers);

} // namespace quelvara_app::window
