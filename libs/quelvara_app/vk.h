// The Windows virtual-key code that games 3 and the 2004 edition of game 4
// expect for a physical key of the window.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace quelvara_app::vk {

// The code of the key at that position, or none for keys the games never
// knew (punctuation, the Windows keys, F13 and above, media keys...).
std::optional<std::uint8_t> virtual_key(SDL_Scancode key);

} // namespace quelvara_app::vk
