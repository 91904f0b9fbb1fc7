// The events of a host's own SDL window that the game hosts read alike: the
// close request, focus, the window shown again, the pointer crossing its
// edge, the pointer's motion, and the modifier change that the start-up
// grace watches for; and
// SDL's key and button codes turned into a host's own names.
#pragma once

#include "quelvara_app/audio_out.h"
#include "quelvara_app/sdl_window.h"
#include "quelvara_app/shell_window.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quelvara_app {

enum class WindowChange : std::uint8_t { None, Close, FocusGained, FocusLost, Redraw, PointerEntered, PointerLeft };

// What an event changes for `window`: a quit or its close button, focus
// gained or lost, its picture to be drawn again (shown, restored or
// resized), or the pointer entering or leaving it; None for every other
// event and for other windows' events.
inline WindowChange window_change(SDL_Event const& e, SdlWindow const& window)
{
    if (e.type == SDL_QUIT)
        return WindowChange::Close;
    if (e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(window.sdl()))
        return WindowChange::None;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        return WindowChange::Close;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        return WindowChange::FocusGained;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        return WindowChange::FocusLost;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return WindowChange::Redraw;
    case SDL_WINDOWEVENT_ENTER:
        return WindowChange::PointerEntered;
    case SDL_WINDOWEVENT_LEAVE:
        return WindowChange::PointerLeft;
    default:
        return WindowChange::None;
    }
}

// Hands a change of `window` to the host: a close request, focus through
// `focus(bool gained)`, `exposed()` followed by a redraw request, or the
// pointer through `crossed(bool entered)`. False when the event is none.
template<class App, class Focus, class Exposed, class Crossed>
bool hand_window_change(SDL_Event const& e, SdlWindow& window, App& app, Focus focus, Exposed exposed, Crossed crossed)
{
    switch (window_change(e, window)) {
    case WindowChange::Close:
        app.close_requested();
        return true;
    case WindowChange::FocusGained:
        focus(true);
        return true;
    case WindowChange::FocusLost:
        focus(false);
        return true;
    case WindowChange::Redraw:
        window.picture_lost();
        exposed();
        window.request_redraw();
        return true;
    case WindowChange::PointerEntered:
        crossed(true);
        return true;
    case WindowChange::PointerLeft:
        crossed(false);
        return true;
    case WindowChange::None:
        break;
    }
    return false;
}

// The same for a host that has nothing to do on a redraw or when the
// pointer crosses the window's edge.
template<class App, class Focus>
bool hand_window_change(SDL_Event const& e, SdlWindow& window, App& app, Focus focus)
{
    return hand_window_change(e, window, app, focus, [] { }, [](bool) { });
}

// Hands pointer motion to a host that reads it either way: the raw motion
// while the window holds the pointer (relative mode), else the pointer's
// place in the frame buffer.
template<class App>
void hand_motion(SDL_MouseMotionEvent const& motion, SdlWindow const& window, App& app)
{
    if (window.relative_mode()) {
        app.raw_motion(motion.xrel, motion.yrel);
    } else {
        auto [x, y] = window.to_buffer(motion.x, motion.y);
        app.cursor_moved(x, y);
    }
}

// An SDL code (key, mouse button) by the host's own name for it: the name
// paired with the code in `table`, `other` for a code the table lacks.
template<class Name, std::size_t N>
constexpr Name name_of(std::int32_t code, std::pair<std::int32_t, Name> const (&table)[N], Name other)
{
    for (auto const& [known, name] : table)
        if (known == code)
            return name;
    return other;
}

// A mouse button event's button as the hosts number them: 0 left, 1 right,
// 2 any other.
inline std::uint8_t host_button(SDL_Event const& e)
{
    return e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
}

// Whether the event reports the output device of `stream` gone.
inline bool removes_output(SDL_Event const& e, audio_out::Stream const* stream)
{
    return e.type == SDL_AUDIODEVICEREMOVED && !e.adevice.iscapture && stream && stream->device() == e.adevice.which;
}

// Whether the event is a key that changes the modifiers with Shift held.
inline bool shift_change(SDL_Event const& e)
{
    bool const key_event = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
    return key_event && window::shift_modifier_change(e.type, e.key.keysym.sym, e.key.keysym.mod);
}

} // namespace quelvara_app
