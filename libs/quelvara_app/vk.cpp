// Physical keys to Windows virtual-key codes.
#include "quelvara_app/vk.h"

namespace quelvara_app::vk {

// Runs of neighbouring scancodes are translated by their distance from the run's first key, the
// remaining keys one by one in the switch. The key's position decides the result, not the letter
// the user's layout puts there.
std::optional<std::uint8_t> virtual_key(SDL_Scancode key)
{
    // Both numberings run A to Z without a gap: C lies 2 past A, so it gives 0x41 + 2 = 0x43.
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z)
        return static_cast<std::uint8_t>(0x41 + (key - SDL_SCANCODE_A));
    // SDL orders the digit row 1 to 9, then 0.
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9)
        return static_cast<std::uint8_t>(0x31 + (key - SDL_SCANCODE_1));
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9)
        return static_cast<std::uint8_t>(0x61 + (key - SDL_SCANCODE_KP_1));
    // SDL's F13 does not follow F12, so this run cannot simply be extended.
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12)
        return static_cast<std::uint8_t>(0x70 + (key - SDL_SCANCODE_F1));
    switch (key) {
    case SDL_SCANCODE_0: return 0x30;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    // Left and right modifiers share one code, so the result cannot tell the sides apart.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    // SDL orders the arrows right, left, down, up, so an offset would mix them up.
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    // Punctuation and F13 upwards, among others, end here without a code.
    default: return std::nullopt;
    }
}

} // namespace quelvara_app::vk
