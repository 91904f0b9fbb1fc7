// X errors on a virtual X display: with the shell's handler installed, a
// request on a window the server has already destroyed (what a window
// closing after a failed load can send) is written to the log, and the
// program goes on instead of being ended by Xlib's default handler. (A
// window of the program that another client destroys still ends the run: the
// window tests close the program that way.)
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include "quelvara_app/x_errors.h"
#include "quelvara_base/log.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace x_errors_xvfb_test {

namespace {

class XErrors : public xvfb_display::SdlVideoOnX<XErrors> {
protected:
    // As the program does: the handler first, then SDL's display, whose own
    // handler hands the errors on to it.
    void before_video() override
    {
        auto installed = quelvara_app::x_errors::install();
        ASSERT_TRUE(installed) << quelvara_app::x_errors::message(installed.error());
    }
};

// SDL's connection to the display and a window's id on it.
struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

std::optional<XWindow> x_window_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return XWindow { info.info.x11.display, info.info.x11.window };
}

// The Xlib calls the tests make, through the library SDL loaded, as the
// handler does.
struct XCalls {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    int (*map_window)(Display*, Window) = library ? reinterpret_cast<int (*)(Display*, Window)>(dlsym(library, "XMapWindow")) : nullptr;
    Status (*send_event)(Display*, Window, Bool, long, XEvent*)
        = library ? reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(library, "XSendEvent")) : nullptr;
    int (*sync)(Display*, Bool) = library ? reinterpret_cast<int (*)(Display*, Bool)>(dlsym(library, "XSync")) : nullptr;

    bool ok() const { return map_window && send_event && sync; }
    XCalls() = default;
    XCalls(XCalls const&) = delete;
    XCalls& operator=(XCalls const&) = delete;
    ~XCalls()
    {
        if (library)
            dlclose(library);
    }
};

// The X window of an SDL window made hidden and destroyed at once.
std::optional<XWindow> destroyed_window(char const* title)
{
    SDL_Window* window = SDL_CreateWindow(title, 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    if (!window)
        return std::nullopt;
    auto const x = x_window_of(window);
    SDL_DestroyWindow(window);
    return x;
}

TEST_F(XErrors, ARequestOnADestroyedWindowIsLoggedAndTheRunGoesOn)
{
    XCalls const xlib;
    ASSERT_TRUE(xlib.ok()) << dlerror();
    auto const x = destroyed_window("X errors test");
    ASSERT_TRUE(x) << SDL_GetError();
    auto const logged = quelvara_testing::warnings_while([&] {
        xlib.map_window(x->display, x->window);
        xlib.sync(x->display, False);
    });
    // Xlib's default handler would have ended the test program at the sync.
    EXPECT_NE(logged.find("X error BadWindow"), std::string::npos) << logged;
    // X_MapWindow is the core request 8.
    EXPECT_NE(logged.find(fmt::format("on request 8.0 for resource 0x{:x}", x->window)), std::string::npos) << logged;
    EXPECT_NE(logged.find("the run goes on"), std::string::npos) << logged;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        EXPECT_NE(event.type, static_cast<Uint32>(SDL_QUIT));

    // The display still serves the program: a new window opens and maps.
    SDL_Window* next = SDL_CreateWindow("X errors test, after", 0, 0, 64, 48, 0);
    ASSERT_NE(next, nullptr) << SDL_GetError();
    auto const y = x_window_of(next);
    ASSERT_TRUE(y);
    std::string const more = quelvara_testing::warnings_while([&] { xlib.sync(y->display, False); });
    EXPECT_EQ(more.find("X error"), std::string::npos) << more;
    SDL_DestroyWindow(next);
}

// SDL wakes its thread waiting for events by sending an event to the
// program's window; one that crosses the window's destruction while the
// program closes fails with BadWindow. It is told at debug level only, not
// as an X error.
TEST_F(XErrors, AnEventSentToAWindowAlreadyGoneIsNoWarning)
{
    XCalls const xlib;
    ASSERT_TRUE(xlib.ok()) << dlerror();
    auto const x = destroyed_window("X errors test, wakeup");
    ASSERT_TRUE(x) << SDL_GetError();
    quelvara_base::log::install_stderr("debug");
    testing::internal::CaptureStderr();
    XEvent wakeup {};
    wakeup.xclient.type = ClientMessage;
    wakeup.xclient.window = x->window;
    wakeup.xclient.format = 8;
    xlib.send_event(x->display, x->window, False, NoEventMask, &wakeup);
    xlib.sync(x->display, False);
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find("X error"), std::string::npos) << logged;
    EXPECT_NE(logged.find(fmt::format("an event sent to the window 0x{:x}, already gone, was lost", x->window)), std::string::npos) << logged;

    // Any other request on the window gone is still an X error.
    auto const mapped = quelvara_testing::warnings_while([&] {
        xlib.map_window(x->display, x->window);
        xlib.sync(x->display, False);
    });
    EXPECT_NE(mapped.find("X error BadWindow"), std::string::npos) << mapped;
}

} // namespace

} // namespace x_errors_xvfb_test
