// The 3D edition's window with an OpenGL context: SDL window, OpenGL 3.3
// core or else OpenGL ES 3.0, no waiting for the display's refresh, and the
// game's OpenGL renderer over it, presented frame by frame. Any failure is a
// text; the viewer then draws with the processor.
#pragma once

#include "quelvara4_gl/renderer.h"

#include <SDL.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quelvara_app::q4_gl {

struct WindowAttributes {
    std::string title;
    int width = 1024;
    int height = 768;
    std::uint32_t flags = SDL_WINDOW_RESIZABLE; // besides SDL_WINDOW_OPENGL
};

// A configuration the display offers.
struct Config {
    int samples = 0;
    int alpha = 0;
};

// The configuration to use: the fewest samples, then the smallest alpha,
// then the first listed; none of an empty list.
std::optional<std::size_t> pick(std::span<const Config> configs);

struct WindowDeleter {
    void operator()(SDL_Window* window) const
    {
        if (window)
            SDL_DestroyWindow(window);
    }
};
using Window = std::unique_ptr<SDL_Window, WindowDeleter>;

struct Created;
std::expected<Created, std::string> create(WindowAttributes const& attributes);

// The renderer with its current context and the window it draws to; main
// thread only, dropped before its window.
class GlView {
public:
    GlView(GlView&&) noexcept;
    GlView& operator=(GlView&&) = delete;
    ~GlView();

    quelvara4_gl::Renderer& renderer() { return m_renderer; }
    // True on OpenGL ES.
    bool es() const { return m_renderer.es(); }

    // Copies the renderer's last frame onto (0, 0, width, height) of the
    // window and swaps the buffers.
    std::expected<void, std::string> present(std::uint32_t width, std::uint32_t height);
    // The window's size in pixels of its framebuffer.
    std::pair<int, int> drawable_size() const;

private:
    friend std::expected<Created, std::string> create(WindowAttributes const& attributes);
    GlView(SDL_Window* window, SDL_GLContext context, quelvara4_gl::Renderer renderer);

    SDL_Window* m_window;
    SDL_GLContext m_context;
    quelvara4_gl::Renderer m_renderer;
};

// The window and its view; the view goes first.
struct Created {
    Window window;
    GlView view;
};

// Opens the window with its context (SDL's video must be started); the
// failure's text otherwise.
std::expected<Created, std::string> create(WindowAttributes const& attributes);

} // namespace quelvara_app::q4_gl
