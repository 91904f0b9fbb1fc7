// Game 5's window over SDL: the shared window and sound output, the loop
// that sleeps until the next frame or the next event, and the events turned
// into the host's calls.
#include "quelvara_app/game5/q5_run.h"
#include "quelvara_app/notices.h"

#include "quelvara_app/sdl_events.h"
#include "quelvara_app/sdl_video.h"
#include "quelvara_app/sdl_window.h"
#include "quelvara_app/watchdog.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara_base/log.h"

#include <SDL.h>

#include <fmt/format.h>

namespace quelvara_app::q5 {

namespace {

constexpr std::string_view kQ5WindowLog = "quelvara_app::q5";

constexpr std::pair<std::int32_t, Q5Button> kButtons[] = {
    { SDL_BUTTON_LEFT, Q5Button::Left },
    { SDL_BUTTON_RIGHT, Q5Button::Right },
    { SDL_BUTTON_MIDDLE, Q5Button::Middle },
    { SDL_BUTTON_X1, Q5Button::Back },
    { SDL_BUTTON_X2, Q5Button::Forward },
};

constexpr std::pair<std::int32_t, Q5Key> kKeys[] = {
    { SDLK_SPACE, Q5Key::Space },
    { SDLK_ESCAPE, Q5Key::Escape },
    { SDLK_F11, Q5Key::F11 },
};

// The watchdog sees how long the main thread stays in one handler.
struct PhaseScope {
    explicit PhaseScope(watchdog::Phase phase) { watchdog::enter(phase); }
    ~PhaseScope() { watchdog::leave(); }
    PhaseScope(PhaseScope const&) = delete;
    PhaseScope& operator=(PhaseScope const&) = delete;
};

void handle(SDL_Event const& e, Q5App& app, SdlWindow& window)
{
    PhaseScope phase(e.type == SDL_MOUSEMOTION ? watchdog::Phase::DeviceEvent : watchdog::Phase::WindowEvent);
    if (app.window_event(Clock::now(), shift_change(e)))
        return;
    auto const focus = [&](bool focused) { app.focus_changed(focused); };
    auto const exposed = [&] { app.exposed(); };
    auto const crossed = [&](bool entered) { entered ? app.pointer_moved() : app.pointer_left(); };
    if (hand_window_change(e, window, app, focus, exposed, crossed))
        return;
    switch (e.type) {
    case SDL_KEYDOWN:
        app.key(key_of(e.key.keysym.sym), true, e.key.repeat != 0);
        break;
    case SDL_MOUSEMOTION:
        app.pointer_moved();
        app.raw_motion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        app.mouse_button(name_of(e.button.button, kButtons, Q5Button::Other), e.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL:
        app.wheel(e.wheel.y);
        break;
    case SDL_AUDIODEVICEREMOVED:
        if (removes_output(e, app.audio_stream()))
            app.audio_device_lost();
        break;
    default:
        break;
    }
}

} // namespace

Q5Key key_of(std::int32_t code) { return name_of(code, kKeys, Q5Key::Other); }

std::expected<bool, std::string> run_source_on(Opened opened, bool full_screen, bool from_library, quelvara3_engine::quelvara5_play::Fixes fixes)
{
    quelvara_base::log::info(kQ5WindowLog, "{}", opened.information);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SdlVideo video;
    if (!video.ok())
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    Q5Setup setup;
    setup.title = window_title(*opened.source);
    setup.full_screen = full_screen;
    setup.from_library = from_library;
    setup.fixes = fixes;
    setup.save_dir = saves_dir();
    setup.utc_offset = q2::utc_offset_now();
    Q5App app(
        start(opened.source, opened.language), std::move(setup),
        [](audio_out::Fill fill, audio_out::LostFlag lost) { return audio_out::start_config(std::move(fill), std::nullopt, std::move(lost)); },
        play_factory(), Clock::now());
    SdlWindow window;
    if (!window.open(app.title(), kQ5WindowLog)) {
        app.no_window(SDL_GetError());
        return std::unexpected(*app.exit_error());
    }
    window.fit_picture(1024, 576);
    {
        PhaseScope phase(watchdog::Phase::Resumed);
        app.resumed(window, Clock::now());
    }
    // A file the game gave up on is told between two frames; the play
    // steps at most a quarter of a second after the box, so none of the
    // time it was up passes in the game at once.
    run_host_loop(app, window, [&](SDL_Event const& event) { handle(event, app, window); }, [] { desktop::show_waiting_notices(); });
    if (app.back_to_library_asked())
        return true;
    if (app.exit_error())
        return std::unexpected(*app.exit_error());
    return false;
}

std::expected<void, std::string> run(std::filesystem::path const& path, bool full_screen, quelvara3_engine::quelvara5_play::Fixes fixes)
{
    // The display is asked for first: without one nothing else is done.
    SdlVideo video;
    if (!video.ok())
        return std::unexpected(fmt::format("No window can be opened: {}", SDL_GetError()));
    auto opened = open(path);
    if (!opened)
        return std::unexpected(opened.error());
    auto ran = run_source_on(std::move(*opened), full_screen, false, fixes);
    if (!ran)
        return std::unexpected(ran.error());
    return {};
}

std::expected<bool, std::string> run_window_on(std::filesystem::path const& path, bool full_screen, bool from_library,
    quelvara3_engine::quelvara5_play::Fixes fixes)
{
    auto opened = open(path);
    if (!opened)
        return std::unexpected(opened.error());
    return run_source_on(std::move(*opened), full_screen, from_library, fixes);
}

} // namespace quelvara_app::q5
