// The game-1 host's window over SDL: a resizable window with a streaming
// texture as presenter, and the loop that sleeps until the next frame or
// the next event.
#include "quelvara_app/window.h"
#include "quelvara_app/sdl_events.h"
#include "quelvara_app/sdl_window.h"

#include "quelvara_base/log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quelvara_app::window {

namespace {

// Opens the game's window and turns SDL events into calls on the host app. run brings up video,
// builds the app, opens the window, attaches it and enters run_host_loop with handle as the event
// callback. The map of held keys belongs to run and lasts as long as the loop, which lets handle
// give repeats and key-ups the key that map_key found for the press. After the loop, run reads
// from the app how it ended.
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
    bool const key_event = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
    // The app is asked first, and true ends the handling here, before the held keys are touched.
    // The key fields are read only for key events, because SDL_Event is a union and other types
    // fill it differently.
    if (app.window_event(now, key_event && shift_modifier_change(e.type, e.key.keysym.sym, e.key.keysym.mod)))
        return;
    switch (e.type) {
    case SDL_QUIT:
        app.close_requested();
        break;
    case SDL_WINDOWEVENT:
        // Events of another window of the process are skipped, so that closing or resizing it does
        // not act on the game's.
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
        // Alt's state is handed over before the key itself, so the app already has it when key is
        // called.
        app.modifiers_changed((e.key.keysym.mod & KMOD_ALT) != 0);
        host::KeyEvent event;
        event.key = map_key(e.key.keysym.sym, e.key.keysym.mod);
        event.down = e.type == SDL_KEYDOWN;
        auto const scancode = static_cast<std::int32_t>(e.key.keysym.scancode);
        if (event.down) {
            // A first press, or a repeat whose press was not stored, keeps the key just mapped,
            // even if that is none. Other repeats take the stored one: A pressed with Shift goes
            // on as 'A' after Shift is let go, though map_key now gives 'a'.
            if (!e.key.repeat || !held.contains(scancode))
                held[scancode] = event.key;
            else
                event.key = held[scancode];
        } else if (auto it = held.find(scancode); it != held.end()) {
            // Dropping the entry lets the next press be mapped afresh. A key-up without an entry
            // keeps the key mapped from its own modifiers.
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

} // namespace

std::string_view message(Error error)
{
    switch (error) {
    case Error::NoDisplay:
        return "no display to open the game's window on";
    case Error::NoWindow:
        return "the game's window could not be opened";
    }
    return "unknown window error";
}

std::optional<Key> map_key(std::int32_t code, std::uint16_t modifiers)
{
    // Named keys are matched before the character test below: Space (0x20) would pass it as a
    // plain character, while Escape (0x1B) would be refused as a control character.
    switch (code) {
    case SDLK_ESCAPE:
        return Key::of(Key::Tag::Escape);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::of(Key::Tag::Enter);
    case SDLK_SPACE:
        return Key::of(Key::Tag::Space);
    case SDLK_BACKSPACE:
        return Key::of(Key::Tag::Backspace);
    case SDLK_LEFT:
        return Key::of(Key::Tag::Left);
    case SDLK_RIGHT:
        return Key::of(Key::Tag::Right);
    case SDLK_UP:
        return Key::of(Key::Tag::Up);
    case SDLK_DOWN:
        return Key::of(Key::Tag::Down);
    default:
        break;
    }
    // F1 to F12 have consecutive codes, so F5 gives 4 + 1 = 5. Higher function keys carry the
    // scancode bit and end as none below.
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return Key::function(static_cast<std::uint8_t>(code - SDLK_F1 + 1));
    // Character keys: SDL names them by their Unicode value; Delete (0x7F),
    // control characters and keys named by scancode are none.
    if ((code & SDLK_SCANCODE_MASK) != 0 || code < 0x20 || code == 0x7F || code >= 0x110000)
        return std::nullopt;
    char32_t c = static_cast<char32_t>(code);
    // Shift and Caps Lock cancel each other: either one turns 'a' (0x61) into 'A' (0x41), both
    // together leave 'a'. Only a to z change, so Shift with the 1 key still gives '1'.
    bool const upper = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
    if (upper && c >= U'a' && c <= U'z')
        c = c - U'a' + U'A';
    return Key::character(c);
}

bool shift_modifier_change(std::uint32_t type, std::int32_t code, std::uint16_t modifiers)
{
    if (type != SDL_KEYDOWN && type != SDL_KEYUP)
        return false;
    // Letting go of one Shift while the other is held gives true; letting go of the last one gives
    // false. Control pressed while Shift is down also counts.
    switch (code) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
        // SDL gives the modifiers as they are after the key's change.
        return (modifiers & KMOD_SHIFT) != 0;
    default:
        return false;
    }
}

void set_focus_hints()
{
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

std::expected<RunResult, Error> run(host::GameSetup setup)
{
    set_focus_hints();
    // Declared before the app and the window, so it is destroyed after both on every way out.
    SdlVideo video;
    if (!video.ok()) {
        quelvara_base::log::error(kWindowLog, "video: {}", SDL_GetError());
        return std::unexpected(Error::NoDisplay);
    }
    // The app comes before the window because it supplies the title; the two are joined only once
    // the window has opened.
    host::App app(std::move(setup), [](quelvara_engine::audio::Mixer mixer) { return audio_out::start(std::move(mixer)); }, Clock::now());
    SdlWindow window;
    if (!window.open(app.title(), kWindowLog))
        return std::unexpected(Error::NoWindow);
    app.attach_window(window, Clock::now());

    HeldKeys held;
    run_host_loop(app, window, [&](SDL_Event const& event) { handle(event, app, window, held); });
    return RunResult { app.engine_ended(), app.library_asked() };
}

} // namespace quelvara_app::window
