// The game-1 host's window over SDL: a resizable window with a streaming
// texture as presenter, and the loop that sleeps until the next frame or
// the next event.
#include "quelvara_app/game1/window.h"
#include "quelvara_app/sdl_events.h"
#include "quelvara_app/sdl_window.h"
#include "quelvara_app/with_notices.h"

#include "quelvara_base/log.h"
#include "quelvara_engine/game1/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quelvara_app::window {

namespace {

// Runs one window session of the host and turns SDL's events into calls on the app. run() brings
// up video, builds the app, opens the window, attaches it and then stays in the host loop; a
// failure of video or window returns before that loop starts. Events from the loop go to handle(),
// which offers them to the app's window_event() first and stops there if that takes them. The
// held-key map belongs to run() and lasts as long as the loop, so that a key-up finds what its
// key-down recorded.
constexpr std::string_view kWindowLog = "quelvara_app::window";

using host::Clock;
using quelvara_app::SdlWindow;
using quelvara_engine::sys::Key;

// The engine key each held physical key went down as, so that its key-up
// names the same key whatever the modifiers are by then.
using HeldKeys = std::unordered_map<std::int32_t, std::optional<Key>>;

void handle(SDL_Event const& e, host::App& app, SdlWindow& window, HeldKeys& held)
{
    auto const now = Clock::now();
    // SDL_Event is a union whose key fields are valid only for these two types, so the call below
    // reads them behind this flag.
    bool const key_event = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
    if (app.window_event(now, key_event && shift_modifier_change(e.type, e.key.keysym.sym, e.key.keysym.mod)))
        return;
    switch (e.type) {
    case SDL_QUIT:
        app.close_requested();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != SDL_GetWindowID(window.sdl()))
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            app.resized(now);
            break;
        case SDL_WINDOWEVENT_MOVED:
            app.moved(now);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            app.close_requested();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            app.focus_changed(true, now);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            app.focus_changed(false, now);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
            app.exposed();
            window.request_redraw();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Alt goes ahead of the key, so that the app already has this event's state when the key
        // arrives; KMOD_ALT covers both Alt keys.
        app.modifiers_changed((e.key.keysym.mod & KMOD_ALT) != 0);
        host::KeyEvent event;
        event.key = map_key(e.key.keysym.sym, e.key.keysym.mod);
        event.down = e.type == SDL_KEYDOWN;
        auto const scancode = static_cast<std::int32_t>(e.key.keysym.scancode);
        if (event.down) {
            // A repeat keeps the key of its first press, even if map_key gives another by now. A
            // repeat without an entry is recorded like a press.
            if (!e.key.repeat || !held.contains(scancode))
                held[scancode] = event.key;
            else
                event.key = held[scancode];
        } else if (auto it = held.find(scancode); it != held.end()) {
            // A key-up without an entry keeps the key mapped just above.
            event.key = it->second;
            held.erase(it);
        }
        event.repeat = e.key.repeat != 0;
        app.key(event, now);
        break;
    }
    case SDL_MOUSEMOTION:
        hand_motion(e.motion, window, app);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        app.mouse_button(host_button(e), e.type == SDL_MOUSEBUTTONDOWN, now);
        break;
    }
    case SDL_AUDIODEVICEREMOVED:
        if (removes_output(e, app.audio_stream()))
            app.audio_stream()->device_lost();
        break;
    default:
        break;
    }
}

// Opens the default device with the game-1 mixer's fill; none when no
// stream could be opened (the game then runs silent).
std::unique_ptr<audio_out::Stream> start_audio(quelvara_engine::audio::Mixer mixer)
{
    // The stream's callback owns its own copy of the mixer; the lambda is mutable because filling
    // may change that copy.
    return audio_out::start_config(
        [mixer](float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels) mutable {
            mixer.fill(std::span(out, samples), rate, channels);
        },
        std::nullopt, nullptr);
}

} // namespace

std::expected<RunResult, Error> run(host::GameSetup setup)
{
    set_focus_hints();
    SdlVideo video;
    if (!video.ok()) {
        quelvara_base::log::error(kWindowLog, "video: {}", SDL_GetError());
        return std::unexpected(Error::NoDisplay);
    }
    // Locals are destroyed in reverse order, so the window goes before the app it is attached to,
    // and video goes last.
    host::App app(std::move(setup), start_audio, Clock::now());
    SdlWindow window;
    if (!window.open(app.title(), kWindowLog))
        return std::unexpected(Error::NoWindow);
    app.attach_window(window, Clock::now());

    HeldKeys held;
    WithNotices<host::App> shown { app, window };
    run_host_loop(shown, window, [&](SDL_Event const& event) { handle(event, app, window, held); });
    return RunResult { app.engine_ended(), app.library_asked() };
}

} // namespace quelvara_app::window
