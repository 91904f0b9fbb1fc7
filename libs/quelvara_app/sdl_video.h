// SDL's video subsystem held for the length of a window's run, and the
// window, presenter and picture texture that the game and library windows own.
#pragma once

#include "quelvara_app/host_rules.h"
#include "quelvara_base/log.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quelvara_app {

// The usable area of a display (the screen less its panels and docks), or
// none when the system does not say.
inline std::optional<SDL_Rect> usable_area(int display)
{
    SDL_Rect area {};
    if (SDL_GetDisplayUsableBounds(std::max(display, 0), &area) != 0 || area.w <= 0 || area.h <= 0)
        return std::nullopt;
    return area;
}

// A window's size for a picture of this size on a display: the largest
// whole-number scale of it that fits the display's usable area (host::
// window_fit), at most 16384 points a side.
inline std::pair<int, int> picture_fit(std::size_t picture_width, std::size_t picture_height, int display)
{
    auto const area = usable_area(display);
    auto const [w, h] = host::window_fit(picture_width, picture_height, area ? static_cast<std::size_t>(area->w) : 0,
        area ? static_cast<std::size_t>(area->h) : 0);
    return { static_cast<int>(std::min<std::size_t>(w, 16384)), static_cast<int>(std::min<std::size_t>(h, 16384)) };
}

// Sets a window's size in window points and centres it in its display's
// usable area (on the display when it does not fit there), so that no
// window manager is needed to keep it on the screen.
inline void place_window(SDL_Window* window, int width, int height)
{
    SDL_SetWindowSize(window, width, height);
    auto const area = usable_area(SDL_GetWindowDisplayIndex(window));
    if (area && width <= area->w && height <= area->h)
        SDL_SetWindowPosition(window, area->x + (area->w - width) / 2, area->y + (area->h - height) / 2);
    else
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// SDL falls back to a driver that draws off screen when no display can be
// reached, where a window would show nothing and never be closed: such a
// driver counts as no display unless SDL_VIDEODRIVER asks for it by name.
class SdlVideo {
public:
    SdlVideo()
    {
        m_ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (m_ok && !shows_on_screen(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"))) {
            std::string const driver = SDL_GetCurrentVideoDriver();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display: SDL found only its %s video driver", driver.c_str());
            m_ok = false;
        }
    }
    ~SdlVideo()
    {
        if (m_ok)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // SDL keeps per-thread data (its error text among them) that it
        // frees only for the threads it started itself: a window run on a
        // thread of ours would leave it behind when the thread ends.
        SDL_TLSCleanup();
    }
    SdlVideo(SdlVideo const&) = delete;
    SdlVideo& operator=(SdlVideo const&) = delete;
    bool ok() const { return m_ok; }

    // Whether a window of the video driver is seen by the player: every
    // driver but SDL's off-screen ones, which only count when `asked`
    // (SDL_VIDEODRIVER's value, a list separated by commas) names them.
    static bool shows_on_screen(char const* driver, char const* asked)
    {
        if (!driver)
            return false;
        std::string_view const name = driver;
        if (name != "offscreen" && name != "dummy" && name != "evdev")
            return true;
        for (std::string_view rest = asked ? asked : ""; !rest.empty();) {
            auto const comma = rest.find(',');
            if (rest.substr(0, comma) == name)
                return true;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return false;
    }

private:
    bool m_ok = false;
};

// A 960x720 window (smaller on a smaller usable area) with its presenter
// (a software one when no other can be made) and the texture its picture
// streams into; all three are destroyed with it.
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
    // The window's first size, before the host sizes it for its picture.
    static constexpr int kFirstWidth = 960, kFirstHeight = 720;

    // Makes the window and its presenter, then shows the window; false,
    // with the reason logged under `log_target`, when either cannot be
    // made. The window stays hidden until its presenter is made: an OpenGL
    // presenter makes SDL destroy the window and make it anew, and a window
    // shown before that would flash on the screen and be gone, with
    // whatever took it for the program's window (a close, a click) lost.
    bool create(char const* title, Uint32 flags, std::string_view log_target)
    {
        m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kFirstWidth, kFirstHeight,
            flags | SDL_WINDOW_HIDDEN);
        if (!m_window) {
            quelvara_base::log::error(log_target, "creating the window: {}", SDL_GetError());
            return false;
        }
        // A display whose usable area (the screen less its panels) is
        // smaller gets a smaller window of the same shape.
        auto const area = usable_area(SDL_GetWindowDisplayIndex(m_window));
        if (!(flags & SDL_WINDOW_FULLSCREEN) && area && (area->w < kFirstWidth || area->h < kFirstHeight)) {
            auto const [w, h] = host::window_fit(static_cast<std::size_t>(kFirstWidth), static_cast<std::size_t>(kFirstHeight),
                static_cast<std::size_t>(area->w), static_cast<std::size_t>(area->h));
            place_window(m_window, static_cast<int>(w), static_cast<int>(h));
        }
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (m_renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && draws_on_cpu(m_renderer)) {
            // The picture is made on the processor at the window's size: an
            // OpenGL driver that rasterises on the processor too (a machine
            // or virtual display without a graphics card) only adds a second
            // copy and draw of every frame. SDL's own presenter puts the
            // picture straight into the window's shared memory instead.
            SDL_DestroyRenderer(m_renderer);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            m_renderer = nullptr;
        }
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer) {
            quelvara_base::log::error(log_target, "creating the presenter: {}", SDL_GetError());
            return false;
        }
        if (!(flags & SDL_WINDOW_HIDDEN))
            SDL_ShowWindow(m_window);
        return true;
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;

public:
    // Whether an OpenGL driver's name is one of the rasterisers that draw
    // on the processor (Mesa's llvmpipe, softpipe and swrast, and the
    // systems' own fallbacks).
    static bool software_rasteriser(std::string_view gl_renderer)
    {
        for (std::string_view const name : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR", "Microsoft Basic Render",
                 "Apple Software Renderer" }) {
            if (gl_renderer.find(name) != std::string_view::npos)
                return true;
        }
        return false;
    }

private:
    // Whether `renderer` is an OpenGL one whose driver draws on the
    // processor; its context is the current one right after its creation.
    static bool draws_on_cpu(SDL_Renderer* renderer)
    {
        SDL_RendererInfo info {};
        if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name)
            return false;
        std::string_view const name = info.name;
        if (!name.starts_with("opengl"))
            return false;
        using GetString = unsigned char const* (*)(unsigned int);
        auto const get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (!get_string)
            return false;
        constexpr unsigned int kGlRenderer = 0x1F01;
        auto const* text = get_string(kGlRenderer);
        return text && software_rasteriser(reinterpret_cast<char const*>(text));
    }
};

} // namespace quelvara_app
