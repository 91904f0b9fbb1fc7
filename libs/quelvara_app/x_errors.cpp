// The handler of X errors that logs each one and lets the run go on.
#include "quelvara_app/x_errors.h"

#include "quelvara_base/log.h"

#if defined(__linux__) && __has_include(<X11/Xlib.h>)
#define QUELVARA_X_ERRORS 1
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include "quelvara_app/x11_library.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#else
#define QUELVARA_X_ERRORS 0
#endif

namespace quelvara_app::x_errors {

namespace {

constexpr std::string_view kXErrorsLog = "quelvara_app::x_errors";

} // namespace

std::string_view message(Error error)
{
    switch (error) {
    case Error::NoXlib:
        return "no X client library (libX11.so.6) on this system";
    case Error::NoSetHandler:
        return "the X client library has no XSetErrorHandler";
    }
    return "the X error handler cannot be installed";
}

#if QUELVARA_X_ERRORS

namespace {

// The X client library's functions the handler needs, found once. The
// library is never closed: SDL and the handler use it until the end.
struct Xlib {
    bool loaded = false;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    int (*error_text)(Display*, int, char*, int) = nullptr;
};

Xlib const* xlib()
{
    static Xlib const functions = [] {
        Xlib x;
        void* library = x11::open_library();
        if (!library)
            return x;
        x.loaded = true;
        x11::bind(library, x.set_error_handler, "XSetErrorHandler");
        x11::bind(library, x.error_text, "XGetErrorText");
        return x;
    }();
    return &functions;
}

std::atomic<std::uint32_t> g_errors { 0 };

// X's error codes for a window or drawable that does not exist.
constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;
// The core request that sends an event to a window.
constexpr unsigned char kSendEvent = 25;
// SDL numbers its windows from 1 up, one number a window ever made.
constexpr Uint32 kHighestWindowId = 4096;

// Whether `resource` is the X window of a window SDL still holds: another
// client (a window manager's kill, `xdotool windowclose`) destroyed it.
// Only fields SDL keeps are read: no request goes to the server.
bool is_live_sdl_window(XID resource)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    for (Uint32 id = 1; id <= kHighestWindowId; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (!window)
            continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.window == resource)
            return true;
    }
    return false;
}

// Called by Xlib (or by SDL's handler, which hands errors on) for every
// error the server sends back. Xlib's own default prints the error and
// exits; this one writes it to the log and returns (but for the case
// below), so the request that failed is only lost. No exception may leave
// it: it is called from C.
int log_x_error(Display* display, XErrorEvent* event)
{
    try {
        bool const ours = (event->error_code == kBadWindow || event->error_code == kBadDrawable) && is_live_sdl_window(event->resourceid);
        // An event sent to a window that is gone reaches no one, and nothing
        // else is lost: SDL wakes its thread waiting for events by sending
        // one to the program's window over a second connection, which can
        // cross the window's destruction while the program closes. Told at
        // debug level only.
        if (event->error_code == kBadWindow && event->request_code == kSendEvent && !ours) {
            quelvara_base::log::debug(kXErrorsLog, "an event sent to the window 0x{:x}, already gone, was lost (serial {})",
                static_cast<unsigned long>(event->resourceid), event->serial);
            return 0;
        }
        auto const n = g_errors.fetch_add(1, std::memory_order_relaxed) + 1;
        // A window of ours that another client destroyed (a window
        // manager's kill, `xdotool windowclose`) cannot be drawn to or
        // closed any more: SDL would wait for ever for its unmap. The run
        // ends there, as Xlib's own handler ends it; a request on a window
        // already gone (SDL's own, destroyed while the program closes) is
        // only lost.
        if (n > kLoggedErrors && !ours)
            return 0;
        // The text Xlib's default handler would print ("BadWindow (invalid
        // Window parameter)"); it reads no reply from the server.
        char text[160] = {};
        if (xlib()->error_text)
            xlib()->error_text(display, event->error_code, text, sizeof text - 1);
        quelvara_base::log::warn(kXErrorsLog, "X error {} (code {}) on request {}.{} for resource 0x{:x}, serial {}; {}{}",
            text[0] ? text : "unknown", unsigned(event->error_code), unsigned(event->request_code), unsigned(event->minor_code),
            static_cast<unsigned long>(event->resourceid), event->serial,
            ours ? "the window was destroyed by another program: the run ends" : "the run goes on",
            n == kLoggedErrors ? " (further X errors are not logged)" : "");
        // Ended without the exit handlers: they would call back into Xlib
        // from inside its error handler and wait there for ever.
        if (ours)
            std::_Exit(1);
    } catch (...) {
    }
    return 0;
}

} // namespace

std::expected<void, Error> install()
{
    auto const* x = xlib();
    if (!x->set_error_handler)
        return std::unexpected(x->loaded ? Error::NoSetHandler : Error::NoXlib);
    static std::once_flag once;
    std::call_once(once, [&] {
        x->set_error_handler(log_x_error);
        quelvara_base::log::debug(kXErrorsLog, "X errors are logged, not fatal");
    });
    return {};
}

#else

std::expected<void, Error> install() { return std::unexpected(Error::NoXlib); }

#endif

} // namespace quelvara_app::x_errors
