// A window's switch to full screen and back, with or without a window
// manager: SDL asks the window manager to cover the screen, which does
// nothing when none runs (a bare X server, a kiosk); the window then covers
// its display itself and comes back to its place and size.
#pragma once

#include <SDL.h>

#include <string_view>

namespace quelvara_app::full_screen {

// Whether a window manager runs on the X display SDL's windows use (its
// _NET_SUPPORTING_WM_CHECK window); true off X11 and whenever the display
// cannot be asked, where SDL's own full screen is kept.
bool window_manager_running();

// One window's full-screen state.
class Switch {
public:
    bool on(SDL_Window* window) const;
    // Covers the window's display, or gives the window back the place and
    // size it had before; SDL's refusal is logged under `log_target`.
    void set(SDL_Window* window, bool full, std::string_view log_target);

private:
    SDL_Rect m_windowed {}; // the window's place and size before full screen
    bool m_covering = false; // covering the display without a window manager
};

} // namespace quelvara_app::full_screen
