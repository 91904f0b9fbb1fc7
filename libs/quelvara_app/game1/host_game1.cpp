// The game-1 host: lifecycle, frame pacing, presentation, input rules,
// pointer lock and full screen.
#include "quelvara_app/game1/host_game1.h"

#include "quelvara_app/version.h"
#include "quelvara_app/watchdog.h"
#include "quelvara_base/log.h"
#include "quelvara_engine/services/settings.h"

#include <algorithm>

namespace quelvara_app::host {

namespace {

constexpr std::string_view kHostGame1Log = "quelvara_app";

using quelvara_engine::sys::Input;
using quelvara_engine::options_menu::MenuAction;

// Records a handler phase for the watchdog and Idle when the handler returns.
class PhaseScope {
public:
    explicit PhaseScope(watchdog::Phase phase) { watchdog::enter(phase); }
    ~PhaseScope() { watchdog::enter(watchdog::Phase::Idle); }
    PhaseScope(PhaseScope const&) = delete;
    PhaseScope& operator=(PhaseScope const&) = delete;
};

} // namespace

App::App(GameSetup setup, AudioStarter audio, Clock::time_point now)
    : m_start_audio(std::move(audio))
    , m_sys(std::move(setup.sys))
    , m_runner(std::move(setup.runner))
    , m_on_step(std::move(setup.on_step))
    , m_store(std::move(setup.store))
    , m_game_clock_start(now)
    , m_pacer(now)
    , m_last_fullscreen_check(now)
    , m_shift_grace_asked(setup.shift_grace)
    , m_placeholder(placeholder_frame())
    , m_fullscreen_asked(setup.fullscreen_asked)
{
    if (!m_sys)
        m_sys = quelvara_engine::sys::Sys::create(quelvara_engine::audio::Mixer());
    m_menu.set_fullscreen_entry(true);
    m_menu.set_library(setup.library);
    if (!setup.edition.empty()) {
        m_title = "Quelvara Brisel - " + setup.edition;
        m_menu.set_info({ "Game: " + setup.edition, version_string() });
        m_menu.set_game(setup.edition, setup.fixes);
    } else {
        m_menu.set_info({ version_string() });
    }
    // The game's own settings: graphics, the HD options and whether it starts in full screen.
    if (m_store) {
        if (auto settings = quelvara_engine::Settings::load(*m_store)) {
            m_sys->hd_options = settings->hd;
            m_start_fullscreen = settings->fullscreen;
            // --original shows the pictures as sold; the stored choice
            // holds again for the runs without it.
            m_graphics_hd = !setup.original && settings->graphics == quelvara_engine::Graphics::Hd;
        }
    }
    if (setup.hd)
        m_graphics_hd = true;
    if (setup.widescreen)
        m_sys->hd_options.widescreen = true;
    // With HD on from the start, the memory of the first HD view is written
    // while the window opens, not from the first frame on.
    if (m_graphics_hd)
        m_sys->write_hd_memory_ahead();
}

App::~App() = default;

// ---------------------------------------------------------------- lifecycle

void App::attach_window(HostWindow& window, Clock::time_point now)
{
    PhaseScope phase(watchdog::Phase::Resumed);
    if (m_window)
        return;
    m_window = &window;
    m_window->set_title(m_title);
    bool const full = m_fullscreen_asked || m_start_fullscreen;
    if (full && !m_window->is_fullscreen())
        m_window->set_fullscreen(true);
    m_fullscreen_state = full ? FullscreenState::On : FullscreenState::Off;
    m_last_fullscreen_check = now;
    // The grace counts from the window's opening: before it no key can
    // reach the game, however long the game took to start.
    if (m_shift_grace_asked)
        m_shift_grace.start(now);
    if (m_runner)
        m_window->show_cursor(false);
    if (m_runner && m_audio_pending)
        start_audio();
    m_window->request_redraw();
}

void App::start_audio()
{
    m_audio_pending = false;
    m_audio.reset();
    if (m_start_audio)
        m_audio = m_start_audio(m_sys->mixer);
}

// ---------------------------------------------------------------- pacing

Wait App::about_to_wait(Clock::time_point now) const
{
    PhaseScope phase(watchdog::Phase::AboutToWait);
    if (m_ended)
        return {};
    auto wait = host::about_to_wait(m_runner != nullptr, m_menu.is_open(), m_pacer.next(), now);
    if (wait.kind == Wait::Kind::Until && held() && m_last_hold) {
        // A held engine only moves its time and timers on, and the timers
        // catch up whatever time passed: the loop wakes a few times a second.
        wait.until = std::max(wait.until, *m_last_hold + kHeldPeriod);
        wait.redraw = now >= wait.until;
    }
    return wait;
}

bool App::held() const { return m_runner && !m_focused && !m_sys->enhancements.background_run; }

void App::redraw(Clock::time_point now)
{
    if (m_ended)
        return;
    // The system's own full-screen control is noticed here at most every 500 ms.
    if (now - m_last_fullscreen_check >= std::chrono::milliseconds(500))
        fullscreen_check(now);
    hd_geometry();
    {
        PhaseScope phase(watchdog::Phase::EngineStep);
        engine_part(now);
    }
    if (m_ended)
        return;
    PhaseScope phase(watchdog::Phase::Redraw);
    picture_part();
}

void App::engine_part(Clock::time_point now)
{
    if (!m_runner || m_menu.is_open() || !m_pacer.take(now))
        return;
    std::uint64_t const ms = engine_ms(m_game_clock_start, now);
    bool alive;
    if (held()) {
        alive = m_runner->hold(ms);
        m_last_hold = now;
    } else {
        m_last_hold.reset();
        auto const before = Clock::now();
        alive = m_runner->step(ms);
        auto const took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
        if (took > 100)
            quelvara_base::log::warn(kHostGame1Log, "slow engine step: {} ms at {} ms", took, ms);
        apply_pointer();
        if (m_on_step)
            m_on_step(Clock::now());
    }
    if (!alive) {
        quelvara_base::log::info(kHostGame1Log, "the game's engine ended");
        m_engine_ended = true;
        m_ended = true;
    }
}

void App::hd_geometry()
{
    m_sys->set_hd_tile(false, 0);
    m_sys->hd_wide = 0;
    if (!m_window || !m_runner || !m_graphics_hd)
        return;
    auto const [w, h] = m_window->size();
    auto const tile = hd_tile(w, h);
    if (!tile)
        return;
    m_sys->set_hd_tile(true, *tile);
    auto const placement = place(w, h, 640);
    if (m_sys->hd_options.widescreen)
        m_sys->hd_wide = side_columns(placement.left, placement.out_width);
}

void App::picture_part()
{
    if (!m_window)
        return;
    auto const [w, h] = m_window->size();
    if (w == 0 || h == 0)
        return;
    // A still frame is not drawn and presented again: the window keeps
    // showing it. The overlay is drawn on every redraw it asks for.
    std::optional<ShownKey> key;
    if (m_runner && !m_menu.is_open())
        key = ShownKey { m_sys->picture_key(), w, h, m_sys->hd_tile().value_or(0), m_sys->hd_wide, m_sys->hd_options };
    if (key && key == m_shown) {
        // The same pixels.
        if (m_rows_frame)
            m_rows_frame = m_sys->frame_count;
        if (m_hd_frame)
            m_hd_frame = m_sys->frame_count;
        return;
    }
    m_shown.reset();
    std::span<const std::uint16_t> source = m_runner ? std::span<const std::uint16_t>(m_sys->frame) : m_placeholder;
    std::size_t const width = 640;
    auto const placement = place(w, h, width);
    m_viewport = placement.viewport;
    if (m_menu.is_open()) {
        m_overlay_frame.assign(source.begin(), source.end());
        m_menu.draw_hd(m_overlay_frame, m_font, overlay_values(), m_overlay_text);
        source = m_overlay_frame;
    }
    bool const hd = m_runner && m_sys->hd_tile() && source.size() == quelvara_engine::sys::kFramePixels;
    // The plain picture covers its placement: what lies around it stays
    // black from the last clearing for this window size.
    auto const size = std::pair { w, h };
    if (!hd && (m_black_around != size || m_buffer.size() != w * h)) {
        m_buffer.assign(w * h, 0);
        m_rows.forget();
    }
    m_black_around = hd ? std::nullopt : std::optional(size);
    // The buffer rows handed over: all of them, or those of the plain
    // picture's rows that changed since the last one presented.
    std::pair<std::size_t, std::size_t> rows { 0, h };
    if (hd) {
        // The HD picture: the engine's HD layer where the frame still shows
        // it, the interface upscaled, the film sides and the sharp texts.
        namespace hd = quelvara_engine::hd;
        hd::HdFrame frame;
        frame.frame = source;
        if (m_sys->hd_text_shown())
            frame.texts.push_back(&m_sys->hd_text);
        if (m_menu.is_open())
            frame.texts.push_back(&m_overlay_text); // after the engine's own texts
        if (m_sys->hd_shown())
            frame.layer = &m_sys->hd_view;
        if (m_sys->hd_video.active)
            frame.video = &m_sys->hd_video;
        frame.film = m_sys->video_valid;
        hd::PictureRect const rect { static_cast<std::int32_t>(placement.left), static_cast<std::int32_t>(placement.top),
            static_cast<std::int32_t>(placement.out_width), static_cast<std::int32_t>(placement.out_height) };
        // Over the last HD picture of this size only the rows that changed
        // are composed again, and handed over. Where the engine knows which
        // frame rows changed since the frame composed last (a step of the
        // pointer's cursor: its rows), and which rows of its HD view it
        // wrote (a sprite's step), only they are compared.
        std::optional<hd::WindowRows> changed;
        if (m_hd_composed && m_buffer.size() == w * h) {
            std::optional<hd::LayerRowsChange> layer_change;
            std::optional<hd::WindowRows> base_change;
            if (auto const& wrote = m_sys->hd_view_write; wrote && wrote->to == m_sys->hd_view.revision) {
                layer_change = hd::LayerRowsChange { wrote->from, wrote->to, { wrote->rows_first, wrote->rows_end }, std::nullopt };
                base_change = hd::WindowRows { wrote->base_first, wrote->base_end };
            }
            std::optional<hd::FrameChange> frame_change;
            if (m_hd_frame && !m_menu.is_open())
                if (auto const known = m_sys->rows_changed_since(*m_hd_frame))
                    frame_change = hd::FrameChange { { known->first, known->end }, base_change };
            changed = m_compositor.compose_changed(frame, m_sys->hd_options, m_buffer, w, rect, m_sys->hd_view.revision, layer_change,
                frame_change);
        }
        m_hd_frame = m_menu.is_open() ? std::nullopt : std::optional(m_sys->frame_count);
        if (changed && changed->empty() && key) {
            m_shown = key; // the window shows this picture already
            return;
        }
        if (changed && !changed->empty()) {
            rows = { changed->first, changed->end - changed->first };
        } else if (!changed) {
            m_buffer.assign(w * h, 0);
            m_compositor.compose(frame, m_sys->hd_options, m_buffer, w, rect);
        }
        m_hd_composed = true;
        m_rows.forget();
        m_rows_frame.reset();
    } else {
        m_hd_composed = false;
        m_hd_frame.reset();
        // The overlay is presented whole on every redraw it asks for.
        if (m_menu.is_open())
            m_rows.forget();
        // Where the engine knows which rows changed since the frame kept,
        // only they are compared.
        std::optional<quelvara_engine::sys::FrameRows> known;
        if (m_runner && !m_menu.is_open() && m_rows_frame)
            known = m_sys->rows_changed_since(*m_rows_frame);
        auto const [first, end] = known ? m_rows.take_within(source, width, known->first, known->end) : m_rows.take(source, width);
        m_rows_frame = m_runner && !m_menu.is_open() ? std::optional(m_sys->frame_count) : std::nullopt;
        if (first == end) {
            // The window shows this picture already.
            m_shown = key;
            return;
        }
        rows = scale_rows_into(source, width, placement, m_buffer, w, m_columns, first, end);
        if (first == 0 && end == source.size() / width)
            rows = { 0, h }; // a whole picture: its black border too
    }
    if (!m_window->present_rows(m_buffer, w, h, rows.first, rows.second)) {
        quelvara_base::log::error(kHostGame1Log, "presenting the picture: {}", m_window->last_error());
        m_rows.forget();
        m_rows_frame.reset();
        // The HD picture that did not go out is composed whole again, not
        // taken for the one the window shows.
        m_hd_composed = false;
        m_hd_frame.reset();
        return;
    }
    ++m_presented;
    m_shown = key;
}

// ---------------------------------------------------------------- window events

void App::resized(Clock::time_point now)
{
    PhaseScope phase(watchdog::Phase::WindowEvent);
    if (!m_window)
        return;
    if (m_pointer_locked && m_focused)
        grab();
    m_window->request_redraw();
    fullscreen_check(now);
}

void App::moved(Clock::time_point now)
{
    PhaseScope phase(watchdog::Phase::WindowEvent);
    if (!m_window)
        return;
    if (m_pointer_locked && m_focused)
        grab();
    fullscreen_check(now);
}

bool App::window_event(Clock::time_point now, bool shift_change)
{
    if (m_ended || !m_shift_grace.event(now, shift_change))
        return false;
    PhaseScope phase(watchdog::Phase::WindowEvent);
    quelvara_base::log::info(kHostGame1Log, "Shift held at start-up: the game library");
    m_sys->push_input(Input::stop());
    m_library_asked = true;
    m_ended = true;
    return true;
}

void App::close_requested()
{
    PhaseScope phase(watchdog::Phase::WindowEvent);
    m_sys->push_input(Input::stop());
    m_ended = true;
}

void App::focus_changed(bool focused, Clock::time_point now)
{
    PhaseScope phase(watchdog::Phase::WindowEvent);
    m_focused = focused;
    if (focused && m_pointer_locked && m_window)
        grab();
    fullscreen_check(now);
}

void App::boxes_shown(Clock::time_point since, Clock::time_point now)
{
    if (m_runner && !m_menu.is_open()) {
        m_game_clock_start += now - since;
        m_pacer.reset(now);
    }
    if (m_window && m_runner && !m_menu.is_open())
        m_window->show_cursor(false);
    // The pointer is taken again as the overlay's closing takes it.
    m_pointer_locked = false;
    apply_pointer();
    if (m_window)
        m_window->request_redraw();
}

void App::fullscreen_check(Clock::time_point now)
{
    if (!m_window)
        return;
    bool const on = m_window->is_fullscreen();
    m_last_fullscreen_check = now;
    auto const state = on ? FullscreenState::On : FullscreenState::Off;
    if (m_fullscreen_state != FullscreenState::Unknown && m_fullscreen_state != state && m_runner)
        store_fullscreen(on);
    m_fullscreen_state = state;
}

void App::key(KeyEvent const& event, Clock::time_point now)
{
    PhaseScope phase(watchdog::Phase::WindowEvent);
    KeyContext context;
    context.overlay_open = m_menu.is_open();
    context.alt_held = m_alt_held;
    context.engine_time = m_sys->time;
    context.menus_read_at = m_sys->menus_polled_at;
    context.player_screen_read_at = m_sys->player_screen_polled_at;
    switch (key_action(event, context)) {
    case KeyAction::Drop:
        break;
    case KeyAction::ToggleFullscreen:
        toggle_fullscreen();
        break;
    case KeyAction::OpenMenu:
        open_menu(now);
        break;
    case KeyAction::ToOverlay:
        menu_action(m_menu.key(*event.key, overlay_values()), now);
        break;
    case KeyAction::KeyDown:
        m_sys->push_input(Input::key_down(*event.key));
        break;
    case KeyAction::KeyUp:
        m_sys->push_input(Input::key_up(*event.key));
        break;
    }
}

void App::cursor_moved(double x, double y)
{
    PhaseScope phase(watchdog::Phase::WindowEvent);
    if (m_menu.is_open()) {
        auto [px, py] = m_viewport.to_screen(x, y);
        m_menu.pointer(px, py);
        if (m_window)
            m_window->request_redraw();
    } else if (!m_pointer_locked) {
        auto [px, py] = m_viewport.to_screen(x, y);
        m_sys->push_input(Input::pointer(px, py));
    } else if (!m_raw_motion_seen && m_cursor) {
        double const d = std::max(m_viewport.scale, 0.000001);
        relative((x - m_cursor->first) / d, (y - m_cursor->second) / d);
    }
    m_cursor = std::pair { x, y };
}

void App::mouse_button(std::uint8_t button, bool pressed, Clock::time_point now)
{
    PhaseScope phase(watchdog::Phase::WindowEvent);
    if (m_menu.is_open()) {
        if (button == 0 && pressed && m_cursor) {
            auto [px, py] = m_viewport.to_screen(m_cursor->first, m_cursor->second);
            menu_action(m_menu.click(overlay_values(), px, py), now);
        }
        return;
    }
    if (m_audio_pending && m_runner)
        start_audio();
    if (button > 1)
        return;
    auto const x = m_sys->pointer_x;
    auto const y = m_sys->pointer_y;
    m_sys->push_input(pressed ? Input::press(button, x, y) : Input::release(button, x, y));
    if (m_pointer_locked && m_window)
        (void)m_window->grab_locked();
}

void App::raw_motion(double dx, double dy)
{
    PhaseScope phase(watchdog::Phase::DeviceEvent);
    if (!m_pointer_locked)
        return;
    m_raw_motion_seen = true;
    relative(dx, dy);
}

void App::relative(double dx, double dy)
{
    if (auto whole = m_relative.add(dx, dy))
        m_sys->push_input(Input::motion(whole->first, whole->second));
}

// ---------------------------------------------------------------- pointer

void App::apply_pointer()
{
    if (!m_window)
        return;
    bool const wish = m_sys->pointer_locked;
    if (wish != m_pointer_locked) {
        m_pointer_locked = wish;
        m_cursor.reset();
        m_confined_fallback = false;
        if (wish) {
            if (m_window->grab_locked()) {
                m_sys->cursor_warp.reset();
                return;
            }
            if (m_window->grab_confined())
                m_confined_fallback = true;
            else
                quelvara_base::log::debug(kHostGame1Log, "pointer lock: {}", m_window->last_error());
        } else {
            m_window->release_grab();
        }
    }
    if (m_confined_fallback && m_focused) {
        auto const [w, h] = m_window->size();
        double const cx = static_cast<double>(w / 2);
        double const cy = static_cast<double>(h / 2);
        if (m_window->warp(cx, cy)) {
            m_cursor = std::pair { cx, cy };
            m_sys->cursor_warp.reset();
            return;
        }
    }
    auto warp = std::exchange(m_sys->cursor_warp, std::nullopt);
    if (warp && !m_pointer_locked) {
        double const x = m_viewport.left + (static_cast<double>(warp->first) + 0.5) * m_viewport.scale;
        double const y = m_viewport.top + (static_cast<double>(warp->second) + 0.5) * m_viewport.scale;
        (void)m_window->warp(x, y);
        m_cursor = std::pair { x, y };
    }
}

void App::grab()
{
    if (!m_window)
        return;
    m_confined_fallback = false;
    if (m_window->grab_locked())
        return;
    if (m_window->grab_confined())
        m_confined_fallback = true;
    else
        quelvara_base::log::debug(kHostGame1Log, "pointer lock: {}", m_window->last_error());
}

// ---------------------------------------------------------------- full screen

void App::toggle_fullscreen()
{
    if (!m_window)
        return;
    bool const on = !m_window->is_fullscreen();
    m_window->set_fullscreen(on);
    m_fullscreen_state = on ? FullscreenState::On : FullscreenState::Off;
    store_fullscreen(on);
}

void App::store_fullscreen(bool on)
{
    m_start_fullscreen = on;
    quelvara_base::log::info(kHostGame1Log, "start in full screen: {}", on);
    if (!m_store)
        return;
    auto settings = quelvara_engine::Settings::load(*m_store).value_or(quelvara_engine::Settings {});
    if (settings.fullscreen == on)
        return;
    settings.fullscreen = on;
    quelvara_engine::Settings::save(settings, *m_store);
}

// ---------------------------------------------------------------- options overlay

quelvara_engine::options_menu::OverlayValues App::overlay_values() const
{
    return { m_sys->enhancements, m_sys->hd_options, m_graphics_hd, m_start_fullscreen };
}

void App::open_menu(Clock::time_point now)
{
    if (m_menu.is_open())
        return;
    m_menu.open();
    m_overlay_opened_at = now;
    m_sys->mixer.set_paused(true);
    if (m_window) {
        m_window->release_grab();
        m_window->show_cursor(true);
        m_window->request_redraw();
    }
    m_pointer_locked = false;
    m_cursor.reset();
}

template<class Change>
void App::store_settings(Change change)
{
    if (!m_store)
        return;
    auto settings = quelvara_engine::Settings::load(*m_store).value_or(quelvara_engine::Settings {});
    change(settings);
    quelvara_engine::Settings::save(settings, *m_store);
}

void App::menu_action(MenuAction const& action, Clock::time_point now)
{
    switch (action.kind) {
    case MenuAction::Kind::Nothing:
        break;
    case MenuAction::Kind::SetGraphics:
        m_graphics_hd = action.on;
        quelvara_base::log::info(kHostGame1Log, "graphics: {}", action.on ? "hd" : "original");
        store_settings([&](quelvara_engine::Settings& s) { s.graphics = action.on ? quelvara_engine::Graphics::Hd : quelvara_engine::Graphics::Original; });
        break;
    case MenuAction::Kind::SetHd: {
        auto const previous = m_sys->hd_options;
        m_sys->hd_options = action.hd;
        quelvara_base::log::info(kHostGame1Log, "HD options: panorama {}, sharpen {}, smooth interface {}, sharp subtitles {}, widescreen {}, video sides {}",
            quelvara_engine::name_of(action.hd.panorama), action.hd.sharpen, action.hd.smooth_interface, action.hd.sharp_subtitles,
            action.hd.widescreen, quelvara_engine::name_of(action.hd.video_sides));
        // Only the option the player changed is written over the stored ones.
        store_settings([&](quelvara_engine::Settings& s) { s.hd = quelvara_engine::HdOptions::with_changes(s.hd, previous, action.hd); });
        break;
    }
    case MenuAction::Kind::SetEnhancements: {
        auto const previous = m_sys->enhancements;
        m_sys->enhancements = action.enhancements;
        quelvara_base::log::info(kHostGame1Log, "enhancements: fixes {}, restored content {}, UI/UX {}, arrow keys {}, background run {}",
            action.enhancements.fixes.text(), action.enhancements.restored_content, action.enhancements.ui_ux,
            action.enhancements.arrow_keys, action.enhancements.background_run);
        // Only the switches the player changed are written over the stored ones.
        store_settings([&](quelvara_engine::Settings& s) {
            s.set_enhancements(quelvara_engine::Enhancements::with_changes(s.enhancements(), previous, action.enhancements));
        });
        break;
    }
    case MenuAction::Kind::SetFullscreen:
        store_fullscreen(action.on);
        break;
    case MenuAction::Kind::Close:
        m_menu.close();
        if (m_overlay_opened_at) {
            // No time passes for the game while the overlay is open.
            if (now > *m_overlay_opened_at)
                m_game_clock_start += now - *m_overlay_opened_at;
            m_pacer.reset(now);
        }
        m_overlay_opened_at.reset();
        m_sys->mixer.set_paused(false);
        if (m_window && m_runner)
            m_window->show_cursor(false);
        m_pointer_locked = false;
        apply_pointer();
        break;
    case MenuAction::Kind::BackToLibrary:
        // The game stops and its window closes; the run shows the library.
        quelvara_base::log::info(kHostGame1Log, "back to the game library");
        m_sys->push_input(Input::stop());
        m_library_asked = true;
        m_ended = true;
        break;
    case MenuAction::Kind::Support:
        quelvara_base::log::info(kHostGame1Log, "donation page: no browser hand-over in this build");
        break;
    }
    if (m_window)
        m_window->request_redraw();
}

} // namespace quelvara_app::host
