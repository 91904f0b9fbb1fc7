// Game 2's window over SDL: the shared window and sound output, the loop
// that sleeps until the next frame or the next event, and the events turned
// into the host's calls.
#include "quelvara_app/game2/q2_window.h"

#include "quelvara_app/sdl_events.h"
#include "quelvara_app/sdl_window.h"
#include "quelvara_app/with_notices.h"
#include "quelvara_app/shell_window.h"
#include "quelvara_base/log.h"

#include <SDL.h>

#include <algorithm>
#include <fmt/format.h>

namespace quelvara_app::q2 {

namespace {

constexpr std::string_view kQ2WindowLog = "quelvara_app::q2";

// The clock is read once, so every call made for one event carries the same time. The app is
// offered the event first, then the shared window handling; whichever takes it ends the matter,
// and only what is left reaches the switch.
void handle(SDL_Event const& e, Q2App& app, SdlWindow& window)
{
    auto const now = Clock::now();
    app.woken();
    if (app.window_event(now, shift_change(e)))
        return;
    if (hand_window_change(e, window, app, [&](bool focused) { app.focus_changed(focused, now); }, [&] { app.exposed(); }, [](bool) { }))
        return;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // One press is looked up twice, as the game's key name and as the overlay's key, and both
        // travel in the same record with the held-key repeat marked.
        Q2Key key;
        key.name = key_name(e.key.keysym.sym, e.key.keysym.mod);
        key.overlay_key = window::map_key(e.key.keysym.sym, e.key.keysym.mod);
        key.down = e.type == SDL_KEYDOWN;
        key.repeat = e.key.repeat != 0;
        app.key(key, now);
        break;
    }
    case SDL_MOUSEMOTION:
        hand_motion(e.motion, window, app);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Outside relative mode the cursor is first moved to the click's own position, converted
        // from window to picture coordinates, so the button acts where it was pressed. In relative
        // mode the position says nothing about the cursor and is left out.
        if (!window.relative_mode()) {
            auto [x, y] = window.to_buffer(e.button.x, e.button.y);
            app.cursor_moved(x, y);
        }
        app.mouse_button(host_button(e), e.type == SDL_MOUSEBUTTONDOWN, now);
        break;
    }
    case SDL_AUDIODEVICEREMOVED:
        // The removal of some other audio device is ignored.
        if (removes_output(e, app.audio_stream()))
            app.audio_device_lost();
        break;
    default:
        break;
    }
}


// The loop until the host ends; the player's text when no window opened.
std::expected<bool, std::string> run(Q2Setup setup)
{
    window::set_focus_hints();
    // Declared before the app and the window, so it is destroyed after both of them, on the early
    // returns too.
    SdlVideo video;
    if (!video.ok())
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    // The app receives a function that starts the sound output, not a running stream.
    Q2App app(
        std::move(setup), [](audio_out::Fill fill, audio_out::LostFlag lost) { return audio_out::start_config(std::move(fill), std::nullopt, std::move(lost)); },
        Clock::now());
    SdlWindow window;
    if (!window.open(Q2App::kTitle, kQ2WindowLog)) {
        app.no_window();
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    }
    // A requested size wins; otherwise the window is fitted to the 640 x 480 picture.
    if (auto size = app.size_request()) {
        window.set_size(static_cast<int>(size->first), static_cast<int>(size->second));
    } else {
        window.fit_picture(640, 480);
    }
    app.resumed(window, Clock::now());

    WithNotices<Q2App> shown { app, window };
    // The loop drives the app through the wrapper with notices, while events go straight to the
    // app.
    run_host_loop(shown, window, [&](SDL_Event const& event) { handle(event, app, window); });
    // A fatal error is reported ahead of any wish to return to the library.
    if (app.fatal_text())
        return std::unexpected(*app.fatal_text());
    return app.back_to_library_asked();
}

} // namespace

Q2Key::Name key_name(std::int32_t code, std::uint16_t /*modifiers*/)
{
    using Name = Q2Key::Name;
    static constexpr std::pair<std::int32_t, Name> kNames[] = {
        { SDLK_RETURN, Name::Enter },
        { SDLK_KP_ENTER, Name::KeypadEnter },
        { SDLK_LEFT, Name::Left },
        { SDLK_RIGHT, Name::Right },
        { SDLK_UP, Name::Up },
        { SDLK_DOWN, Name::Down },
        { SDLK_ESCAPE, Name::Escape },
        { SDLK_F10, Name::F10 },
        { SDLK_F11, Name::F11 },
        { SDLK_LALT, Name::LeftAlt },
        { SDLK_o, Name::LetterO },
    };
    // Return and keypad Enter stay distinct, and a key outside the table becomes Other.
    return name_of(code, kNames, Name::Other);
}

std::expected<void, std::string> run_window(Q2Setup setup)
{
    // Both flags are overwritten whatever the caller set, and the answer about the library is
    // dropped.
    setup.library = false;
    setup.shift_grace = false;
    auto ran = run(std::move(setup));
    if (!ran)
        return std::unexpected(ran.error());
    return {};
}

std::expected<bool, std::string> run_window_on(Q2Setup setup)
{
    // Here shift_grace stays as the caller set it, and true means the player asked to go back to
    // the library.
    setup.library = true;
    return run(std::move(setup));
}

} // namespace quelvara_app::q2
