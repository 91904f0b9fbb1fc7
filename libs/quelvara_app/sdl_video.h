// SDL's video subsystem held for the length of a window's run.
#pragma once

#include <SDL.h>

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

} // namespace quelvara_app
