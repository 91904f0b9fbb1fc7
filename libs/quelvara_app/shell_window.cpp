// What the SDL windows of the library and of the game hosts share: the
// window error's text, SDL's focus hints and SDL's keys as the engine's keys.
#include "quelvara_app/shell_window.h"

#include <SDL.h>

namespace quelvara_app::window {

using quelvara_engine::sys::Key;

std::string_view message(Error error)
{
    switch (error) {
    case Error::NoDisplay:
        return "no display to open the game's window on";
    case Error::NoWindow:
        return "the game's window could not be opened";
    }
    return "unknown window error";
}

std::optional<Key> map_key(std::int32_t code, std::uint16_t modifiers)
{
    switch (code) {
    case SDLK_ESCAPE:
        return Key::of(Key::Tag::Escape);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::of(Key::Tag::Enter);
    case SDLK_SPACE:
        return Key::of(Key::Tag::Space);
    case SDLK_BACKSPACE:
        return Key::of(Key::Tag::Backspace);
    case SDLK_LEFT:
        return Key::of(Key::Tag::Left);
    case SDLK_RIGHT:
        return Key::of(Key::Tag::Right);
    case SDLK_UP:
        return Key::of(Key::Tag::Up);
    case SDLK_DOWN:
        return Key::of(Key::Tag::Down);
    default:
        break;
    }
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return Key::function(static_cast<std::uint8_t>(code - SDLK_F1 + 1));
    // Character keys: SDL names them by their Unicode value; Delete (0x7F),
    // control characters and keys named by scancode are none.
    if ((code & SDLK_SCANCODE_MASK) != 0 || code < 0x20 || code == 0x7F || code >= 0x110000)
        return std::nullopt;
    char32_t c = static_cast<char32_t>(code);
    bool const upper = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
    if (upper && c >= U'a' && c <= U'z')
        c = c - U'a' + U'A';
    return Key::character(c);
}

bool shift_modifier_change(std::uint32_t type, std::int32_t code, std::uint16_t modifiers)
{
    if (type != SDL_KEYDOWN && type != SDL_KEYUP)
        return false;
    switch (code) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
        // SDL gives the modifiers as they are after the key's change.
        return (modifiers & KMOD_SHIFT) != 0;
    default:
        return false;
    }
}

void set_focus_hints()
{
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

} // namespace quelvara_app::window
