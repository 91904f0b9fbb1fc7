// The events of a host's own SDL window that the game hosts read alike: the
// close request, focus, the window shown again, and the modifier change that
// the start-up grace watches for.
#pragma once

#include "quelvara_app/audio_out.h"
#include "quelvara_app/sdl_window.h"
#include "quelvara_app/window.h"

#include <SDL.h>

#include <cstdint>

namespace quelvara_app {

enum class WindowChange : std::uint8_t { None, Close, FocusGained, FocusLost, Redraw };

// What an event changes for `window`: a quit or its close button, focus
// gained or lost, or its picture to be drawn again (shown, restored or
// resized); None for every other event and for other windows' events.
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
    default:
        return WindowChange::None;
    }
}

// Hands a change of `window` to the host: a close request, focus through
// `focus(bool gained)`, or a redraw request. False when the event is none.
template<class App, class Focus>
bool hand_window_change(SDL_Event const& e, SdlWindow& window, App& app, Focus focus)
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
        window.request_redraw();
        return true;
    case WindowChange::None:
        break;
    }
    return false;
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
