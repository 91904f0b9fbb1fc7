// SDL's video subsystem held for the length of a window's run, and the
// window, presenter and picture texture that the game and library windows own.
#pragma once

#include "quelvara_base/log.h"

#include <SDL.h>

#include <string_view>

namespace quelvara_app {

class SdlVideo {
public:
    SdlVideo() { m_ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~SdlVideo()
    {
        if (m_ok)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SdlVideo(SdlVideo const&) = delete;
    SdlVideo& operator=(SdlVideo const&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// A 960x720 window with its presenter (a software one when no other can be
// made) and the texture its picture streams into; all three are destroyed
// with it.
class SdlPresenter {
public:
    SdlPresenter() = default;
    ~SdlPresenter()
    {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window)
            SDL_DestroyWindow(m_window);
    }
    SdlPresenter(SdlPresenter const&) = delete;
    SdlPresenter& operator=(SdlPresenter const&) = delete;

protected:
    // Makes the window and its presenter; false, with the reason logged
    // under `log_target`, when either cannot be made.
    bool create(char const* title, Uint32 flags, std::string_view log_target)
    {
        m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
        if (!m_window) {
            quelvara_base::log::error(log_target, "creating the window: {}", SDL_GetError());
            return false;
        }
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer) {
            quelvara_base::log::error(log_target, "creating the presenter: {}", SDL_GetError());
            return false;
        }
        return true;
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
};

} // namespace quelvara_app
