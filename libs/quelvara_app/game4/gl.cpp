// Opening the 3D edition's OpenGL window through SDL and presenting frames.
#include "quelvara_app/game4/gl.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace quelvara_app::q4_gl {

namespace {

constexpr char kLog[] = "quelvara_app::q4_gl";

std::string sdl_error(char const* what)
{
    char const* e = SDL_GetError();
    return std::string(what) + ": " + (e && *e ? e : "unknown error");
}

// Asks for a context of the given version and profile on the window.
SDL_GLContext context_for(SDL_Window* window, int profile, int major, int minor)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_ClearError();
    return SDL_GL_CreateContext(window);
}

// Under the address sanitizer only: Mesa's GL driver keeps blocks from the
// first buffer swap that only its own globals point to. SDL unloads the
// driver when its video ends, and the leak check at exit then finds them
// with frames in no loaded module, which no suppression can name (see
// tools/sanitizer/lsan.supp). Mesa's modules, loaded once the context
// exists, stay loaded to the end of the process, so the blocks stay
// reachable and the check sees no leak of the driver's.
void keep_gl_driver_loaded()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            std::string_view const name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string_view::npos || name.find("libGLX_mesa") != std::string_view::npos
                || name.find("libEGL_mesa") != std::string_view::npos || name.find("libglapi") != std::string_view::npos)
                static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return 0;
        },
        &names);
    for (auto const& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace

std::optional<std::size_t> pick(std::span<const Config> configs)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (!best)
            best = i;
        else {
            auto const& b = configs[*best];
            auto const& c = configs[i];
            if (c.samples < b.samples || (c.samples == b.samples && c.alpha < b.alpha))
                best = i;
        }
    }
    return best;
}

GlView::GlView(SDL_Window* window, SDL_GLContext context, quelvara4_gl::Renderer renderer)
    : m_window(window)
    , m_context(context)
    , m_renderer(std::move(renderer))
{
}

GlView::GlView(GlView&& other) noexcept
    : m_window(std::exchange(other.m_window, nullptr))
    , m_context(std::exchange(other.m_context, nullptr))
    , m_renderer(std::move(other.m_renderer))
{
}

GlView::~GlView()
{
    if (!m_context)
        return;
    // The renderer's objects go while their context is current.
    SDL_GL_MakeCurrent(m_window, m_context);
    { auto dropped = std::move(m_renderer); }
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
}

std::expected<void, std::string> GlView::present(std::uint32_t width, std::uint32_t height)
{
    if (SDL_GL_GetCurrentContext() != m_context && SDL_GL_MakeCurrent(m_window, m_context) != 0)
        return std::unexpected(sdl_error("make current"));
    m_renderer.present(0, width, height);
    SDL_GL_SwapWindow(m_window);
    return {};
}

std::pair<int, int> GlView::drawable_size() const
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    return { w, h };
}

std::expected<Created, std::string> create(WindowAttributes const& attributes)
{
    // RGB and alpha of 8 bits, depth 24, stencil 8, no multisampling asked.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The first try's attributes decide which library SDL loads with the window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);

    // Hidden until its context and renderer are made: a window that fails
    // here is destroyed and the processor's window takes its place, and a
    // window shown meanwhile would flash on the screen and be gone.
    Window window(SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        std::max(attributes.width, 1), std::max(attributes.height, 1), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | attributes.flags));
    if (!window)
        return std::unexpected(sdl_error("window"));

    SDL_GLContext context = context_for(window.get(), SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
    if (!context) {
        quelvara_base::log::debug(kLog, "no OpenGL 3.3 core: {}", SDL_GetError());
        context = context_for(window.get(), SDL_GL_CONTEXT_PROFILE_ES, 3, 0);
        if (!context)
            return std::unexpected(sdl_error("context"));
    }
    auto drop_context = [&] {
        SDL_GL_MakeCurrent(window.get(), nullptr);
        SDL_GL_DeleteContext(context);
    };
    if (SDL_GL_MakeCurrent(window.get(), context) != 0) {
        auto text = sdl_error("make current");
        drop_context();
        return std::unexpected(text);
    }
    keep_gl_driver_loaded();
    // The viewer paces itself: no waiting for the display's refresh.
    if (SDL_GL_SetSwapInterval(0) != 0)
        quelvara_base::log::debug(kLog, "swap interval: {}", SDL_GetError());

    auto functions = quelvara4_gl::gl::load([](char const* name) { return SDL_GL_GetProcAddress(name); });
    if (!functions) {
        drop_context();
        return std::unexpected(quelvara4_gl::GlError { quelvara4_gl::Error::Entry, functions.error() }.display());
    }
    auto renderer = quelvara4_gl::Renderer::create(*functions);
    if (!renderer) {
        drop_context();
        return std::unexpected(renderer.error().display());
    }
    quelvara_base::log::info(kLog, "OpenGL: {}", renderer->description());
    SDL_Window* const raw = window.get();
    if (!(attributes.flags & SDL_WINDOW_HIDDEN))
        SDL_ShowWindow(raw);
    return Created { std::move(window), GlView(raw, context, std::move(*renderer)) };
}

} // namespace quelvara_app::q4_gl
