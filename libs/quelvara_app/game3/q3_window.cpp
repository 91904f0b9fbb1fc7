// Game 3's window over SDL: the shared window and sound output, the loop
// that sleeps until the next frame or the next event, and the events turned
// into the host's calls.
#include "quelvara_app/game3/q3_window.h"

#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/notices.h"
#include "quelvara_app/sdl_events.h"
#include "quelvara_app/vk.h"

#include <SDL.h>

#include <fmt/format.h>

namespace quelvara_app::q3 {

namespace {

constexpr std::string_view kQ3WindowLog = "quelvara_app::q3";

void handle(SDL_Event const& e, Q3App& app, SdlWindow& window)
{
    app.woken();
    if (app.window_event(Clock::now(), shift_change(e)))
        return;
    if (hand_window_change(e, window, app, [&](bool focused) { app.focus_changed(focused, Clock::now()); }, [&] { app.exposed(); }, [](bool) { }))
        return;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        app.alt_changed((e.key.keysym.mod & KMOD_ALT) != 0);
        app.key_2004(vk::virtual_key(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
        app.key(key_of(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0);
        break;
    case SDL_MOUSEMOTION:
        app.raw_motion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        app.mouse_button(host_button(e), e.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_AUDIODEVICEREMOVED:
        // The stream is not opened again: the game goes on silent.
        if (removes_output(e, app.audio_stream()))
            app.audio_stream()->device_lost();
        break;
    default:
        break;
    }
}

// The loop until the host ends; the player's text when no window opened.
std::expected<bool, std::string> run(Game game, Q3Setup setup)
{
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SdlVideo video;
    if (!video.ok())
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    Q3App app(
        std::move(game), std::move(setup),
        [](audio_out::Fill fill, audio_out::LostFlag lost) { return audio_out::start_config(std::move(fill), std::nullopt, std::move(lost)); },
        Clock::now());
    SdlWindow window;
    if (!window.open(app.title(), kQ3WindowLog)) {
        app.no_window();
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    }
    window.fit_picture(app.game().view_width(), app.game().view_height());
    app.resumed(window, Clock::now());

    // A file the game gave up on is told between two frames; the game's
    // clock stands still while the box is up, as in the background.
    auto const tell = [&] {
        auto const before = Clock::now();
        if (desktop::show_waiting_notices() == 0 || !app.focused())
            return;
        app.focus_changed(false, before);
        app.focus_changed(true, Clock::now());
    };
    run_host_loop(app, window, [&](SDL_Event const& event) { handle(event, app, window); }, tell);
    return app.back_to_library_asked();
}

} // namespace

Q3Key key_of(std::int32_t code)
{
    switch (code) {
    case SDLK_SPACE:
        return Q3Key::Space;
    case SDLK_ESCAPE:
        return Q3Key::Escape;
    case SDLK_F11:
        return Q3Key::F11;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Q3Key::Enter;
    case SDLK_F12:
        return Q3Key::F12;
    default:
        return Q3Key::Other;
    }
}

std::expected<bool, std::string> run_window_with(Game game, Q3Setup setup) { return run(std::move(game), std::move(setup)); }

std::expected<void, std::string> run_window(Game game, bool fullscreen, bool new_game)
{
    Q3Setup setup { fullscreen, new_game, false, data_dir(), false };
    auto ran = run(std::move(game), std::move(setup));
    if (!ran)
        return std::unexpected(ran.error());
    return {};
}

std::expected<bool, std::string> run_window_on(Game game, bool fullscreen, bool shift_grace)
{
    Q3Setup setup { fullscreen, false, shift_grace, data_dir(), false };
    return run(std::move(game), std::move(setup));
}

} // namespace quelvara_app::q3
