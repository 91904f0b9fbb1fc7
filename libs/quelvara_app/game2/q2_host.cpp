// The game-2 host's rules: pacing, pause, input, the options overlay, the
// picture's scaling and the sound output.
#include "quelvara_app/game2/q2_host.h"

#include "quelvara_app/game2/q2_headless.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara2_engine/settings/settings.h"
#include "quelvara2_engine/store/dir_files.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace quelvara_app::q2 {

namespace {

constexpr std::string_view kQ2HostLog = "quelvara_app::q2";
constexpr std::size_t kSmallFrame = 640 * 480;
constexpr std::size_t kLargeFrame = 800 * 600;
// Over a page that waits for the player the loop wakes this often to move
// the clock on and feed the music, whose ring holds seconds of it.
constexpr auto kWaitingWake = std::chrono::milliseconds(250);
// The most frames a wake moves the clock over; a longer wait is a stall,
// after which the clock goes on as a step's does.
constexpr int kMostWaited = 120;

using quelvara2_engine::engine::LoopType;
namespace om = quelvara2_engine::options_menu;

std::pair<std::size_t, std::size_t> size_of_frame(std::size_t pixels)
{
    return pixels == kLargeFrame ? std::pair<std::size_t, std::size_t>(800, 600) : std::pair<std::size_t, std::size_t>(640, 480);
}

} // namespace

// ---------------------------------------------------------------- picture

bool Picture::compose_with_text(Engine const& engine, std::span<const std::uint16_t> source, quelvara_engine::hd::HdText const& overlay_texts,
    std::span<std::uint32_t> target, std::size_t width, std::size_t height)
{
    if (width == 0 || height == 0 || target.size() / width < height)
        return false;
    auto const [sw, sh] = size_of_frame(source.size());
    m_composer.compose(engine, source, sw, sh, target, width, height, &overlay_texts);
    return true;
}

std::optional<std::pair<std::size_t, std::size_t>> Picture::compose_rows(Engine const& engine, std::span<const std::uint16_t> source,
    std::span<std::uint32_t> target, std::size_t width, std::size_t height, std::size_t first_row, std::size_t end_row)
{
    auto const [sw, sh] = size_of_frame(source.size());
    return m_composer.compose_rows(engine, source, sw, sh, target, width, height, first_row, end_row);
}

quelvara2_engine::engine::HdOutput hd_output(bool hd, bool widescreen, std::size_t w, std::size_t h)
{
    auto out = quelvara2_engine::engine::hd_output_for(w, h, hd && widescreen);
    out.on = out.on && hd;
    return out;
}

std::optional<std::pair<std::int32_t, std::int32_t>> to_screen(std::size_t w, std::size_t h, std::size_t tw, std::size_t th, double px, double py)
{
    auto const placement = host::place(w, h, 640);
    auto const pw = static_cast<std::int64_t>(placement.out_width);
    auto const ph = static_cast<std::int64_t>(placement.out_height);
    if (pw == 0 || ph == 0 || !std::isfinite(px) || !std::isfinite(py))
        return std::nullopt;
    auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    auto const x = quelvara_base::to_i64(std::floor(px)) - static_cast<std::int64_t>(placement.left);
    auto const y = quelvara_base::to_i64(std::floor(py)) - static_cast<std::int64_t>(placement.top);
    auto const sx = floor_div(x * static_cast<std::int64_t>(tw), pw);
    auto const sy = floor_div(y * static_cast<std::int64_t>(th), ph);
    return std::pair(static_cast<std::int32_t>(std::clamp<std::int64_t>(sx, INT32_MIN, INT32_MAX)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(sy, INT32_MIN, INT32_MAX)));
}

// ---------------------------------------------------------------- the host

Q2App::Q2App(Q2Setup setup, Q2AudioStarter audio, Clock::time_point now)
    : m_engine(std::move(setup.engine))
    , m_next_frame(now)
    , m_start(now)
    , m_settings_store(std::move(setup.settings_store))
    , m_start_audio(std::move(audio))
    , m_size_request(setup.size)
    , m_start_fullscreen(setup.fullscreen)
{
    open_audio();
    auto [game, version] = menu_info(setup.information);
    m_overlay.set_info({ game, version });
    m_overlay.set_library(setup.library);
    if (!m_settings_store)
        m_settings_store = std::make_shared<quelvara2_engine::store::DirFiles>(m_engine->data_dir().value_or(data_dir()));
    if (setup.shift_grace)
        m_shift_grace.start(now);
    size_frame();
    // The frame is handed to every pass and written by nothing else: a pass
    // tells the rows it changed, and a still one changes none.
    m_engine->keep_frame(true);
}

Q2App::~Q2App()
{
    // The output stops before the engine's voices go.
    m_stream.reset();
}

void Q2App::open_audio()
{
    m_stream.reset();
    m_audio_lost->store(false);
    auto voices = m_engine->voices();
    voices.attach_output();
    if (m_start_audio) {
        auto paused = m_audio_paused;
        m_stream = m_start_audio(
            [paused, voices](float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels) {
                if (paused->load(std::memory_order_relaxed))
                    std::fill_n(out, samples, 0.0f);
                else
                    voices.fill(std::span(out, samples), rate, channels);
            },
            m_audio_lost);
    }
    // Without a device the host pulls the voices itself by the clock.
    if (m_stream)
        m_drain.reset();
    else if (!m_drain)
        m_drain.emplace();
}

void Q2App::audio_device_lost()
{
    if (m_stream)
        m_stream->device_lost();
    m_audio_lost->store(true);
}

std::pair<std::size_t, std::size_t> Q2App::frame_size() const { return size_of_frame(m_frame.size()); }

void Q2App::size_frame()
{
    bool const large = m_engine->screen_w() == 800 && !m_engine->enhancements().hd;
    m_frame.resize(large ? kLargeFrame : kSmallFrame, 0);
}

void Q2App::no_window()
{
    quelvara_base::log::error(kQ2HostLog, "No window can be opened: {}", m_window ? m_window->last_error() : std::string("no window"));
    m_ended = true;
}

void Q2App::resumed(HostWindow& window, Clock::time_point /*now*/)
{
    if (m_window)
        return;
    m_window = &window;
    m_window->set_title(kTitle);
    if (m_start_fullscreen)
        m_window->set_fullscreen(true);
    capture();
    size_frame();
    m_engine->render(m_frame);
    m_window->request_redraw();
}

void Q2App::end()
{
    // Leaving the game, however it ends, writes its options record once.
    if (!m_ended)
        m_engine->at_exit();
    m_ended = true;
}

void Q2App::back_to_library()
{
    quelvara_base::log::info(kQ2HostLog, "Quelvara II stopped: the game library");
    m_back_to_library = true;
    end();
}

// ---------------------------------------------------------------- pointer

void Q2App::capture()
{
    if (!m_window)
        return;
    bool locked = m_window->grab_locked();
    bool confined = !locked && m_window->grab_confined();
    m_captured = locked || confined;
    m_window->show_cursor(!m_captured);
}

void Q2App::release_pointer()
{
    if (m_window) {
        m_window->release_grab();
        m_window->show_cursor(true);
    }
    m_captured = false;
}

// ---------------------------------------------------------------- pause

void Q2App::pause(Clock::time_point now)
{
    if (!m_paused_since)
        m_paused_since = now;
    m_audio_paused->store(true);
}

void Q2App::resume(Clock::time_point now)
{
    if (m_paused_since) {
        m_start += now - *m_paused_since;
        m_paused_since.reset();
        m_audio_paused->store(false);
        m_next_frame = now;
    }
}

double Q2App::seconds_since_start(Clock::time_point now) const
{
    auto const at = m_paused_since.value_or(now);
    return std::chrono::duration<double>(at - m_start).count();
}

// ---------------------------------------------------------------- pacing

host::Wait Q2App::about_to_wait(Clock::time_point now) const
{
    // A paused game (the overlay open, the window in the background) waits
    // for the next event: the overlay asks for its redraws. So does the
    // game's own menu page that waits for the player, waking a few times a
    // second.
    if (!m_paused_since && !m_woken && m_engine->waits_for_input()) {
        auto const until = m_next_frame + kWaitingWake;
        return { host::Wait::Kind::Until, until, now >= until };
    }
    return host::about_to_wait(!m_paused_since.has_value(), false, m_next_frame, now);
}

void Q2App::raw_motion(double dx, double dy)
{
    if (m_captured && !m_overlay.is_open()) {
        m_motion_x += dx;
        m_motion_y += dy;
    }
}

void Q2App::redraw(Clock::time_point now)
{
    if (m_ended)
        return;
    if (m_woken && !m_woken_at)
        m_woken_at = now;
    if (!m_paused_since && now >= m_next_frame) {
        wait_frames(now);
        if (now >= m_next_frame)
            step(now);
    }
    if (!m_ended)
        present();
}

void Q2App::wait_frames(Clock::time_point now)
{
    // Over a page that waits for the player, the frames due before the
    // input came only move the clock on (its ticks, the music), as their
    // passes would have; the first one after it is stepped.
    int waited = 0;
    for (; waited < kMostWaited && m_engine->waits_for_input() && m_next_frame <= now && !(m_woken_at && m_next_frame >= *m_woken_at);
         ++waited) {
        clock_to_next_frame();
        m_engine->still_frame();
        m_next_frame += kHostFramePeriod;
    }
    if (waited != 0)
        check_fatal();
}

void Q2App::clock_to_next_frame()
{
    auto& engine = *m_engine;
    engine.set_clock(std::chrono::duration<double>(m_next_frame - m_start).count());
    if (m_drain)
        m_drain->drain_to(engine.clock().clock, [&engine](std::span<float> samples) {
            std::fill(samples.begin(), samples.end(), 0.0f);
            engine.voices().fill(samples, SoundDrain::kRate, 2);
        });
}

void Q2App::step(Clock::time_point now)
{
    // A lost output device is opened again (or the voices drained by the clock).
    if (m_audio_lost->load()) {
        quelvara_base::log::warn(kQ2HostLog, "the audio output was lost: opening it again");
        open_audio();
    }
    auto& engine = *m_engine;
    bool const menu = engine.mode() == LoopType::Menu;
    if (!menu) {
        m_menu_pointer.reset();
        if (!m_captured && m_focused) {
            capture();
            m_first_click = false;
        }
    } else if (m_captured) {
        release_pointer();
        if (m_window)
            m_window->show_cursor(false);
    }

    double const whole_x = std::trunc(m_motion_x), whole_y = std::trunc(m_motion_y);
    m_motion_x -= whole_x;
    m_motion_y -= whole_y;
    auto dx = static_cast<std::int32_t>(quelvara_base::to_i64(std::clamp(whole_x, -1e6, 1e6)));
    auto dy = static_cast<std::int32_t>(quelvara_base::to_i64(std::clamp(whole_y, -1e6, 1e6)));
    if (engine.enhancements().ui_ux) {
        dx += (int(m_right) - int(m_left)) * 8;
        dy += (int(m_down) - int(m_up)) * 8;
    }
    if (!menu && (dx != 0 || dy != 0))
        engine.mouse_motion(dx, dy);

    clock_to_next_frame();
    m_woken = false;
    m_woken_at.reset();

    if (m_window) {
        auto [w, h] = m_window->size();
        m_hd_request = hd_output(engine.enhancements().hd, engine.enhancements().hd_options.widescreen, w, h);
        engine.set_hd_output(m_hd_request.on, m_hd_request.scale, m_hd_request.sides);
    }
    size_frame();
    engine.pass(std::span<std::uint16_t>(m_frame));
    ++m_steps;

    m_next_frame += kHostFramePeriod;
    if (m_next_frame < now)
        m_next_frame = now + kHostFramePeriod;
    check_fatal();
    if (engine.quit_requested() || engine.script_var_or_lent("EXIT").value_or(0) != 0)
        end();
}

void Q2App::check_fatal()
{
    if (auto text = take_fatal(*m_engine); text && !m_fatal_text) {
        m_fatal_text = std::move(*text);
        end();
    }
}

void Q2App::present()
{
    if (!m_window)
        return;
    auto [w, h] = m_window->size();
    if (w == 0 || h == 0)
        return;
    std::span<const std::uint16_t> source = m_frame;
    if (m_overlay.is_open()) {
        m_overlay_frame = m_frame;
        auto [fw, fh] = frame_size();
        quelvara_engine::options_menu::HdRecording recording;
        m_overlay.draw_recording(m_overlay_frame, static_cast<std::int32_t>(fw), static_cast<std::int32_t>(fh), m_overlay_font, switches(), &recording);
        quelvara_engine::options_menu::set_hd_text(std::move(recording), m_overlay_texts);
        source = m_overlay_frame;
    } else {
        m_overlay_texts = {};
    }
    // A picture the window already shows is neither composed nor presented
    // again. The HD picture is drawn from the engine's own layers as well
    // as the frame: their count of changes stands for them, so that a still
    // view composes nothing at any window size.
    auto const options = m_engine->hd_option_bytes();
    std::uint64_t option_bits = 0;
    for (auto const byte : options)
        option_bits = option_bits << 8 | byte;
    // The HD layer's count of changes stands at kRevision: a change of it
    // alone is composed in its changed rows below.
    constexpr std::size_t kRevision = 5;
    std::uint64_t placing[] = { w, h, m_overlay.is_open(), m_engine->enhancements().hd, m_engine->hd_drawing(), 0, option_bits };
    placing[kRevision] = m_engine->hd().revision;
    // The engine tells the rows of its frame a pass may have changed: only
    // they are compared, and a pass that changed none costs nothing here.
    auto [fw, fh] = frame_size();
    // A pass whose picture was never compared leaves its rows untold.
    bool const passes_seen = m_steps - m_compared_steps <= 1;
    m_compared_steps = m_steps;
    auto const told = m_overlay.is_open() || !passes_seen ? std::nullopt : m_engine->frame_rows();
    bool const rows_told = told && told->size() == fh && fw * fh == source.size();
    if (rows_told ? !m_shown.changed_rows(source, placing, fw, *told) : !m_shown.changed(source, placing))
        return;
    // The same placing over the last picture: the rows of the frame that
    // changed, if any (else the picture was exposed and goes out whole).
    std::optional<std::pair<std::size_t, std::size_t>> rows;
    bool const same_placing = std::ranges::equal(placing, m_last_placing) && m_last_source.size() == source.size() && m_buffer.size() == w * h
        && fw * fh == source.size();
    std::size_t first = 0, end = fh;
    if (same_placing) {
        auto same_row = [&](std::size_t y) {
            return (rows_told && (*told)[y] == 0)
                || std::equal(source.begin() + static_cast<std::ptrdiff_t>(y * fw), source.begin() + static_cast<std::ptrdiff_t>((y + 1) * fw),
                    m_last_source.begin() + static_cast<std::ptrdiff_t>(y * fw));
        };
        while (first < end && same_row(first))
            ++first;
        while (end > first && same_row(end - 1))
            --end;
        if (first < end)
            rows = m_picture.compose_rows(*m_engine, source, m_buffer, w, h, first, end);
    }
    // An HD picture at the same place whose layer or frame changed (an
    // animation, the pointer): the compositor makes only the rows that
    // changed, and nothing goes out when none did.
    auto const same_but_layer = [&] {
        for (std::size_t k = 0; k < std::size(placing); ++k)
            if (k != kRevision && (m_last_placing.size() != std::size(placing) || placing[k] != m_last_placing[k]))
                return false;
        return true;
    };
    bool hd_rows = false;
    if (!rows && m_picture.composed_hd() && m_buffer.size() == w * h && m_last_source.size() == source.size() && same_but_layer()) {
        rows = m_picture.compose_hd_rows(*m_engine, source, m_overlay_texts, m_buffer, w, h, rows_told ? told : std::nullopt);
        hd_rows = rows.has_value();
    }
    bool presented = false;
    if (rows && rows->first >= rows->second) {
        presented = true;
    } else if (rows && hd_rows) {
        // Only the columns the composition found changed go out.
        auto const [left, right] = m_picture.hd_columns();
        auto const l = std::min(left, w), r = std::clamp(right, l, w);
        presented = m_window->present_rect(m_buffer, w, h, l, rows->first, r - l, rows->second - rows->first);
    } else if (rows) {
        presented = m_window->present_rows(m_buffer, w, h, rows->first, rows->second - rows->first);
    } else {
        m_buffer.resize(w * h);
        m_picture.compose_with_text(*m_engine, source, m_overlay_texts, m_buffer, w, h);
        presented = m_window->present(m_buffer, w, h);
    }
    // Over the last picture kept, only the rows the pass told can differ
    // (an animation's few, even when the HD layer's change composed them).
    if (rows && rows_told) {
        for (std::size_t y = 0; y < fh; ++y)
            if ((*told)[y] != 0)
                std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(y * fw), fw, m_last_source.begin() + static_cast<std::ptrdiff_t>(y * fw));
    } else
        m_last_source.assign(source.begin(), source.end());
    m_last_placing.assign(std::begin(placing), std::end(placing));
    if (!presented) {
        m_shown.forget(); // a refused frame is dropped and tried again
        m_last_placing.clear();
    }
}

// ---------------------------------------------------------------- events

bool Q2App::window_event(Clock::time_point now, bool shift_change)
{
    if (m_ended || !m_shift_grace.event(now, shift_change))
        return false;
    quelvara_base::log::info(kQ2HostLog, "Shift held at start-up: the game library");
    back_to_library();
    return true;
}

void Q2App::close_requested() { end(); }

void Q2App::focus_changed(bool focused, Clock::time_point now)
{
    m_woken = true;
    m_focused = focused;
    if (focused) {
        m_motion_x = m_motion_y = 0.0;
        m_first_click = !m_captured;
        if (m_overlay.is_open())
            pause(now);
        else
            resume(now);
        return;
    }
    release_pointer();
    m_left = m_right = m_up = m_down = false;
    m_left_alt = false;
    pause(now);
}

void Q2App::boxes_shown(Clock::time_point since, Clock::time_point now)
{
    bool const focused = m_focused;
    focus_changed(false, since);
    if (focused)
        focus_changed(true, now);
}

void Q2App::toggle_fullscreen()
{
    if (!m_window)
        return;
    m_window->set_fullscreen(!m_window->is_fullscreen());
}

void Q2App::open_menu(Clock::time_point now)
{
    if (m_overlay.is_open())
        return;
    m_overlay.open();
    pause(now);
    release_pointer();
    m_left = m_right = m_up = m_down = false;
    if (m_window)
        m_window->request_redraw();
}

om::Switches Q2App::switches() const { return { m_engine->enhancements(), m_engine->screen_w() == 800 }; }

void Q2App::overlay_key(Q2Key const& key, Clock::time_point now)
{
    if (!key.down || !key.overlay_key)
        return;
    menu_action(m_overlay.key(*key.overlay_key, switches()), now);
}

void Q2App::key(Q2Key const& key, Clock::time_point now)
{
    using Name = Q2Key::Name;
    m_woken = true;
    if (key.name == Name::LeftAlt)
        m_left_alt = key.down;
    if (key.name == Name::F11) {
        if (key.down)
            toggle_fullscreen();
        return;
    }
    if (m_overlay.is_open()) {
        overlay_key(key, now);
        return;
    }
    bool const press = key.down && !key.repeat;
    switch (key.name) {
    case Name::Enter:
        if (press && m_left_alt && m_engine->files().build().flag_a == 0)
            toggle_fullscreen();
        break;
    case Name::Left:
        m_left = key.down;
        break;
    case Name::Right:
        m_right = key.down;
        break;
    case Name::Up:
        m_up = key.down;
        break;
    case Name::Down:
        m_down = key.down;
        break;
    case Name::Escape:
        m_engine->set_escape_held(key.down);
        if (press)
            m_engine->escape();
        break;
    case Name::F10:
    case Name::LetterO:
        if (press)
            open_menu(now);
        break;
    default:
        break;
    }
}

void Q2App::cursor_moved(double x, double y)
{
    m_woken = true;
    if (!m_window)
        return;
    auto [w, h] = m_window->size();
    auto [fw, fh] = frame_size();
    if (m_overlay.is_open()) {
        if (auto at = to_screen(w, h, fw, fh, x, y)) {
            m_pointer = at;
            m_overlay.pointer(at->first, at->second, static_cast<std::int32_t>(fw), static_cast<std::int32_t>(fh));
            m_window->request_redraw();
        }
        return;
    }
    bool const menu = m_engine->mode() == LoopType::Menu;
    m_pointer = to_screen(w, h, fw, fh, x, y);
    if (m_captured && !menu)
        return; // the view follows the raw motion
    auto at = to_screen(w, h, m_engine->screen_w(), m_engine->screen_h(), x, y);
    if (!at)
        return;
    if (menu) {
        if (m_menu_pointer)
            m_engine->pointer_moved(at->first - m_menu_pointer->first, at->second - m_menu_pointer->second);
        m_menu_pointer = at;
    }
    m_engine->pointer(at->first, at->second);
}

void Q2App::mouse_button(std::uint8_t button, bool pressed, Clock::time_point now)
{
    m_woken = true;
    if (m_overlay.is_open()) {
        if (button == 0 && pressed && m_pointer) {
            auto [fw, fh] = frame_size();
            menu_action(m_overlay.click(m_pointer->first, m_pointer->second, static_cast<std::int32_t>(fw), static_cast<std::int32_t>(fh), switches()), now);
        }
        return;
    }
    auto& engine = *m_engine;
    if (!pressed) {
        if (button == 1)
            engine.right_release();
        else if (button == 0)
            engine.release();
        return;
    }
    bool const first = std::exchange(m_first_click, false);
    double const time = seconds_since_start(now);
    auto pass = [&] {
        if (button == 1)
            engine.right_click();
        else if (button == 0)
            engine.click(time);
    };
    if (m_captured) {
        pass();
        return;
    }
    if (engine.mode() == LoopType::Menu) {
        pass();
        return;
    }
    bool const only_capture = first && engine.enhancements().ui_ux && !(button == 0 && engine.mode() == LoopType::Video);
    if (!only_capture)
        pass();
    if (m_focused)
        capture();
}

void Q2App::menu_action(om::OptionsAction const& action, Clock::time_point now)
{
    using Kind = om::OptionsAction::Kind;
    auto& engine = *m_engine;
    switch (action.kind) {
    case Kind::Nothing:
        break;
    case Kind::Changed: {
        auto const previous = engine.enhancements();
        engine.set_enhancements(action.changed);
        quelvara_base::log::info(kQ2HostLog, "enhancements: {}", action.changed.hd ? "HD graphics" : "original graphics");
        auto const stored = load_settings(*m_settings_store);
        quelvara2_engine::settings::Settings merged { quelvara2_engine::enhancements::Enhancements::with_changes(stored, previous, action.changed) };
        // A failed write is logged by the store's writer and never shown as
        // saved; a file that cannot be read was told and is not replaced.
        if (!quelvara2_engine::settings::Settings::save(merged, *m_settings_store))
            quelvara_base::log::warn(kQ2HostLog, "the settings were not saved");
        break;
    }
    case Kind::Screen:
        engine.set_screen_800(action.screen_800);
        quelvara_base::log::info(kQ2HostLog, "screen: {}", action.screen_800 ? "800 x 600" : "640 x 480");
        if (!engine.write_cfg())
            quelvara_base::log::warn(kQ2HostLog, "the screen size was not saved");
        size_frame();
        break;
    case Kind::Close:
        m_overlay.close();
        if (m_focused)
            resume(now);
        else
            pause(now);
        m_motion_x = m_motion_y = 0.0;
        if (engine.mode() == LoopType::Menu) {
            if (m_window)
                m_window->show_cursor(false);
        } else if (m_focused) {
            capture();
        }
        break;
    case Kind::Library:
        back_to_library();
        break;
    }
    if (m_window)
        m_window->request_redraw();
}

} // namespace quelvara_app::q2
