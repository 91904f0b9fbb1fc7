// A window's switch to full screen and back, with or without a window manager.
#include "quelvara_app/full_screen.h"

#include "quelvara_base/log.h"

#include <optional>
#include <string_view>

#if defined(__linux__)
#include "quelvara_app/x11_library.h"
#endif

namespace quelvara_app::full_screen {

namespace {

#if defined(__linux__)
// The few Xlib calls the question needs, loaded from the library SDL's X11
// driver uses, so that the program does not depend on it elsewhere; Xlib's
// own types are kept out of this file (its macros would reach the files
// compiled with it): a display is opaque, windows and atoms are XIDs.
using XId = unsigned long;
using ErrorHandler = int (*)(void*, void*);

struct Xlib {
    void* library = nullptr;
    void* (*open)(char const*) = nullptr;
    int (*close)(void*) = nullptr;
    XId (*root)(void*) = nullptr;
    XId (*atom)(void*, char const*, int) = nullptr;
    int (*property)(void*, XId, XId, long, long, int, XId, XId*, int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*free)(void*) = nullptr;
    int (*sync)(void*, int) = nullptr;
    ErrorHandler (*set_error_handler)(ErrorHandler) = nullptr;

    bool load()
    {
        library = x11::open_library();
        if (!library)
            return false;
        auto get = [&](auto& fn, char const* name) { return x11::bind(library, fn, name); };
        return get(open, "XOpenDisplay") && get(close, "XCloseDisplay") && get(root, "XDefaultRootWindow") && get(atom, "XInternAtom")
            && get(property, "XGetWindowProperty") && get(free, "XFree") && get(sync, "XSync")
            && get(set_error_handler, "XSetErrorHandler");
    }
    Xlib() = default;
    Xlib(Xlib const&) = delete;
    Xlib& operator=(Xlib const&) = delete;
    ~Xlib()
    {
        if (library)
            dlclose(library);
    }
};

int ignore_x_error(void*, void*) { return 0; }

// The window a window's _NET_SUPPORTING_WM_CHECK names, or none (no such
// property, or the window is gone).
std::optional<XId> check_window(Xlib const& x, void* display, XId window, XId name)
{
    constexpr XId kWindowType = 33; // XA_WINDOW
    XId type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<XId> out;
    if (x.property(display, window, name, 0, 1, 0, kWindowType, &type, &format, &items, &after, &data) == 0 && type == kWindowType
        && format == 32 && items == 1 && data) {
        // Format 32 properties come as longs.
        out = static_cast<XId>(*reinterpret_cast<unsigned long const*>(data));
    }
    if (data)
        x.free(data);
    return out;
}

bool asked_x_display()
{
    Xlib x;
    if (!x.load())
        return true;
    void* display = x.open(nullptr);
    if (!display)
        return true;
    auto const previous = x.set_error_handler(ignore_x_error);
    bool running = false;
    // Only if the atom exists: a display no window manager ever ran on has none.
    if (XId const name = x.atom(display, "_NET_SUPPORTING_WM_CHECK", 1)) {
        // The check window names itself while its window manager runs; a
        // property left by one that ended names a window gone or another.
        if (auto const child = check_window(x, display, x.root(display), name))
            running = check_window(x, display, *child, name) == child;
    }
    x.sync(display, 0);
    x.set_error_handler(previous);
    x.close(display);
    return running;
}
#endif

} // namespace

bool window_manager_running()
{
#if defined(__linux__)
    char const* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11")
        return true;
    return asked_x_display();
#else
    return true;
#endif
}

bool Switch::on(SDL_Window* window) const { return m_covering || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

void Switch::set(SDL_Window* window, bool full, std::string_view log_target)
{
    bool const was = on(window);
    if (full && !was) {
        SDL_GetWindowSize(window, &m_windowed.w, &m_windowed.h);
        SDL_GetWindowPosition(window, &m_windowed.x, &m_windowed.y);
    }
    auto restore = [&] {
        if (m_windowed.w > 0 && m_windowed.h > 0) {
            SDL_SetWindowSize(window, m_windowed.w, m_windowed.h);
            SDL_SetWindowPosition(window, m_windowed.x, m_windowed.y);
        }
    };
    if (m_covering) {
        if (!full) {
            m_covering = false;
            restore();
        }
        return;
    }
    if (full && !was && !window_manager_running()) {
        // No window manager would answer SDL's request: the window covers
        // its display itself.
        SDL_Rect bounds {};
        int const display = SDL_GetWindowDisplayIndex(window);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            quelvara_base::log::info(log_target, "no window manager: the window covers the screen itself");
            m_covering = true;
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
            return;
        }
    }
    quelvara_base::log::info(log_target, "full screen {} through the window system", full ? "on" : "off");
    if (SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        quelvara_base::log::warn(log_target, "full screen: {}", SDL_GetError());
        return;
    }
    // Back in a window: its size and place from before, which no window
    // manager may be there to give back.
    if (!full && was)
        restore();
}

} // namespace quelvara_app::full_screen
