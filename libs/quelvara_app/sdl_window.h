// The window every game host draws into: an SDL window with a streaming
// texture as presenter, behind the hosts' window interface.
#pragma once

#include "quelvara_app/full_screen.h"
#include "quelvara_app/host_rules.h"
#include "quelvara_app/sdl_video.h"
#include "quelvara_base/log.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quelvara_app {

// A game host's resizable window with a streaming texture as presenter;
// one per run.
class SdlWindow final : public host::HostWindow, private SdlPresenter {
public:
    bool open(std::string const& title, std::string_view log_target)
    {
        if (!create(title.c_str(), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, log_target))
            return false;
        SDL_RendererInfo info {};
        if (SDL_GetRendererInfo(m_renderer, &info) == 0) {
            m_max_width = info.max_texture_width > 0 ? static_cast<std::size_t>(info.max_texture_width) : 0;
            m_max_height = info.max_texture_height > 0 ? static_cast<std::size_t>(info.max_texture_height) : 0;
            m_keeps_surface = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
            quelvara_base::log::info(log_target, "presenter: {}", info.name ? info.name : "?");
        }
        return true;
    }

    SDL_Window* sdl() const { return m_window; }
    // The usable area of the window's display (the screen less panels and
    // docks), {0, 0} when the system does not say.
    std::pair<std::size_t, std::size_t> usable_area() const
    {
        auto const area = quelvara_app::usable_area(SDL_GetWindowDisplayIndex(m_window));
        if (!area)
            return { 0, 0 };
        return { static_cast<std::size_t>(area->w), static_cast<std::size_t>(area->h) };
    }
    // The window sized for a picture of this size (the largest whole-number
    // scale that fits the usable area), centred on its display.
    void fit_picture(std::size_t picture_width, std::size_t picture_height)
    {
        auto const [w, h] = picture_fit(picture_width, picture_height, SDL_GetWindowDisplayIndex(m_window));
        set_size(w, h);
    }
    // Minimized or hidden: nothing of the picture can be seen.
    bool hidden() const { return (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0; }
    // The window's size in window points, centred again in its display's
    // usable area (on the display when it does not fit there).
    void set_size(int width, int height) { place_window(m_window, width, height); }

    // The presented buffer's size: the drawable size, limited to what the
    // presenter takes as one texture (the texture is stretched beyond).
    std::pair<std::size_t, std::size_t> size() const override
    {
        auto flags = SDL_GetWindowFlags(m_window);
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))
            return { 0, 0 };
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0)
            return { 0, 0 };
        std::size_t bw = static_cast<std::size_t>(w), bh = static_cast<std::size_t>(h);
        if (m_max_width)
            bw = std::min(bw, m_max_width);
        if (m_max_height)
            bh = std::min(bh, m_max_height);
        return { bw, bh };
    }

    // Window points to buffer pixels.
    std::pair<double, double> to_buffer(double x, double y) const
    {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        auto [bw, bh] = size();
        if (ww <= 0 || wh <= 0 || bw == 0 || bh == 0)
            return { x, y };
        return { x * static_cast<double>(bw) / ww, y * static_cast<double>(bh) / wh };
    }

    bool is_fullscreen() const override { return m_full_screen.on(m_window); }
    void set_fullscreen(bool on) override { m_full_screen.set(m_window, on, "quelvara_app::window"); }
    void set_title(std::string const& title) override { SDL_SetWindowTitle(m_window, title.c_str()); }
    // The size asked for, made smaller (its shape kept) when it does not fit
    // the display's usable area, and centred again so that no window manager
    // is needed to keep it on the screen.
    void request_size(std::size_t width, std::size_t height) override
    {
        auto const [uw, uh] = usable_area();
        std::pair<std::size_t, std::size_t> size { width, height };
        if (uw != 0 && uh != 0 && (width > uw || height > uh))
            size = host::window_fit(width, height, uw, uh);
        set_size(static_cast<int>(std::min<std::size_t>(size.first, 16384)), static_cast<int>(std::min<std::size_t>(size.second, 16384)));
    }
    void show_cursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
    bool grab_locked() override
    {
        m_relative = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        if (!m_relative)
            m_error = SDL_GetError();
        return m_relative;
    }
    bool grab_confined() override
    {
        SDL_SetWindowGrab(m_window, SDL_TRUE);
        if (SDL_GetWindowGrab(m_window))
            return true;
        m_error = SDL_GetError();
        return false;
    }
    void release_grab() override
    {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_SetWindowGrab(m_window, SDL_FALSE);
        m_relative = false;
    }
    bool warp(double x, double y) override
    {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        auto [bw, bh] = size();
        if (bw == 0 || bh == 0)
            return false;
        SDL_WarpMouseInWindow(m_window, static_cast<int>(std::lround(x * ww / static_cast<double>(bw))),
            static_cast<int>(std::lround(y * wh / static_cast<double>(bh))));
        return true;
    }
    void request_redraw() override { m_redraw = true; }
    // The window was shown, restored or resized: what it showed may be
    // lost, and the next picture is copied into it whole.
    void picture_lost() { m_copy_whole = true; }
    bool take_redraw() { return std::exchange(m_redraw, false); }
    bool relative_mode() const { return m_relative; }

    bool present(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height) override
    {
        return present_rows(pixels, width, height, 0, height);
    }
    bool present_rows(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height, std::size_t first_row,
        std::size_t rows) override
    {
        return present_rect(pixels, width, height, 0, first_row, width, rows);
    }
    // Only the changed rectangle goes into the texture; a new texture takes
    // the whole picture.
    bool present_rect(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height, std::size_t left, std::size_t first_row,
        std::size_t columns, std::size_t rows) override
    {
        if (!m_texture || m_texture_width != width || m_texture_height != height) {
            left = first_row = 0;
            columns = width;
            rows = height;
            if (m_texture)
                SDL_DestroyTexture(m_texture);
            m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(width),
                static_cast<int>(height));
            if (!m_texture) {
                m_error = SDL_GetError();
                return false;
            }
            SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
            m_texture_width = width;
            m_texture_height = height;
        }
        first_row = std::min(first_row, height);
        rows = std::min(rows, height - first_row);
        left = std::min(left, width);
        columns = std::min(columns, width - left);
        if (rows == 0 || columns == 0 || pixels.size() < width * height)
            return true;
        SDL_Rect const band { static_cast<int>(left), static_cast<int>(first_row), static_cast<int>(columns), static_cast<int>(rows) };
        if (SDL_UpdateTexture(m_texture, &band, pixels.data() + first_row * width + left, static_cast<int>(width * sizeof(std::uint32_t)))
            != 0) {
            m_error = SDL_GetError();
            m_texture_width = m_texture_height = 0; // the next picture goes in whole
            return false;
        }
        // The texture, copied without blending, covers the whole window:
        // no clearing first. After the window's size changed, the same
        // picture goes out a few more times: an OpenGL swap chain (SDL's
        // opengl presenter, and the window surface under its software one,
        // which SDL backs with an OpenGL texture where it can) takes the new
        // size one buffer at a time, and the hosts present a picture that
        // does not change only once, so the first buffers would keep the
        // old size's cut.
        int presents = 1;
        int out_width = 0, out_height = 0;
        bool const sized = SDL_GetRendererOutputSize(m_renderer, &out_width, &out_height) == 0;
        if (sized && (out_width != m_presented_width || out_height != m_presented_height)) {
            m_presented_width = out_width;
            m_presented_height = out_height;
            presents += kPresentsAfterResize;
        }
        // SDL's own presenter draws into the window's surface, which keeps
        // the last picture: only the changed rectangle is copied into it when
        // it shows the texture pixel for pixel. A swap chain's buffers are
        // not kept, so the other presenters copy the whole texture, and a
        // window shown, restored or resized gets the whole picture.
        bool const rows_only = m_keeps_surface && presents == 1 && !std::exchange(m_copy_whole, false) && (rows < height || columns < width)
            && sized
            && static_cast<std::size_t>(out_width) == width && static_cast<std::size_t>(out_height) == height;
        for (int i = 0; i < presents; ++i) {
            SDL_RenderCopy(m_renderer, m_texture, rows_only ? &band : nullptr, rows_only ? &band : nullptr);
            SDL_RenderPresent(m_renderer);
        }
        return true;
    }
    std::string last_error() const override { return m_error; }

private:
    // The presents of one picture beyond the first after a change of the
    // window's size: three back buffers' worth (two were seen to keep the
    // old size on Mesa's drivers).
    static constexpr int kPresentsAfterResize = 3;

    std::size_t m_texture_width = 0, m_texture_height = 0;
    int m_presented_width = 0, m_presented_height = 0; // the output size of the last picture presented
    std::size_t m_max_width = 0, m_max_height = 0;
    std::string m_error;
    bool m_redraw = false;
    bool m_copy_whole = true; // the next picture is copied into the window whole
    bool m_relative = false;
    bool m_keeps_surface = false; // SDL's software presenter
    full_screen::Switch m_full_screen;
};

// The event loop of a game host over its window until the host ends: it
// sleeps until the next frame or the next event (only the next event while
// the window is minimized or hidden), hands every event to
// `handle` and redraws when the host or the window asks for it. `App` has
// ended(), about_to_wait(now) giving a host::Wait, and redraw(now).
// `between` runs before each wait, between two frames (the hosts show the
// run's waiting notices there).
template<class App, class Handle, class Between>
void run_host_loop(App& app, SdlWindow& window, Handle handle, Between between)
{
    using host::Clock;
    SDL_Event event;
    while (!app.ended()) {
        between();
        if (app.ended())
            break;
        auto const now = Clock::now();
        auto wait = app.about_to_wait(now);
        // A minimized or hidden window sleeps until an event shows it again.
        if (window.hidden())
            wait = host::Wait {};
        if (wait.redraw)
            window.request_redraw();
        if (!window.take_redraw()) {
            int got;
            if (wait.kind == host::Wait::Kind::Until) {
                auto const left = std::chrono::ceil<std::chrono::milliseconds>(wait.until - now).count();
                got = SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(left, 0, 1000)));
            } else {
                got = SDL_WaitEvent(&event);
            }
            if (got)
                handle(event);
            while (!app.ended() && SDL_PollEvent(&event))
                handle(event);
            if (!window.take_redraw())
                continue;
        } else {
            while (!app.ended() && SDL_PollEvent(&event))
                handle(event);
        }
        if (!app.ended())
            app.redraw(Clock::now());
    }
}

template<class App, class Handle>
void run_host_loop(App& app, SdlWindow& window, Handle handle)
{
    run_host_loop(app, window, std::move(handle), [] { });
}

} // namespace quelvara_app
