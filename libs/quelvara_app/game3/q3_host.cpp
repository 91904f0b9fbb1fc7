// The game-3 host's rules: pacing with the stall rule, input, the picture's
// fit and scaling, screenshots, full screen and the configuration file.
#include "quelvara_app/game3/q3_host.h"

#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/worker_pool.h"
#include "quelvara_codecs/bands.h"
#include "quelvara_formats/rgb565_pixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <system_error>

namespace quelvara_app::q3 {

namespace {

constexpr std::string_view kQ3HostLog = "quelvara_app::q3";
using quelvara3_engine::core::Mode;

std::size_t at_least_1(std::size_t v) { return std::max<std::size_t>(v, 1); }

// Copies one source row through the column map into the output row.
template<class Pixel, class Widen>
void scale_row(Pixel const* source, std::vector<std::size_t> const& columns, std::uint32_t* out, Widen widen)
{
    for (std::size_t j = 0; j < columns.size(); ++j)
        out[j] = widen(source[columns[j]]);
}

} // namespace

// ---------------------------------------------------------------- picture

Fit fit(std::size_t w, std::size_t h, std::size_t pw, std::size_t ph)
{
    w = at_least_1(w);
    h = at_least_1(h);
    pw = at_least_1(pw);
    ph = at_least_1(ph);
    Fit f;
    if (w * ph > pw * h) {
        f.width = at_least_1(pw * h / ph);
        f.height = h;
    } else {
        f.width = w;
        f.height = at_least_1(ph * w / pw);
    }
    f.left = (w - f.width) / 2;
    f.top = (h - f.height) / 2;
    return f;
}

void Presenter::draw(quelvara3_engine::core::px::Surface const& picture, std::size_t pw, std::size_t ph, std::span<std::uint32_t> buffer,
    std::size_t w, std::size_t h)
{
    if (w == 0 || h == 0 || buffer.size() / w < h)
        return;
    bool const has_picture = pw != 0 && ph != 0 && picture.size() / pw >= ph;
    if (!has_picture) {
        std::fill_n(buffer.data(), w * h, 0u);
        return;
    }
    auto const f = fit(w, h, pw, ph);
    if (m_columns_for_width != pw || m_columns_for_out != f.width) {
        m_columns.resize(f.width);
        for (std::size_t j = 0; j < f.width; ++j)
            m_columns[j] = j * pw / f.width;
        m_columns_for_width = pw;
        m_columns_for_out = f.width;
    }
    // The window's rows in bands on the shared pool (a small window in one):
    // each band clears the bars of its rows and scales the picture into the
    // rest, a row that shows the same source row as the one above copied.
    std::size_t bands = 1;
    if (w * h >= quelvara_codecs::kBandThreshold)
        bands = std::clamp<std::size_t>(quelvara_codecs::band_count(quelvara_base::available_parallelism().value_or(1)), 1, h);
    m_rows.resize(bands);
    quelvara_base::run_shares(bands, [&](std::size_t k) {
        std::size_t const first = k * h / bands, end = (k + 1) * h / bands;
        std::size_t previous_row = SIZE_MAX;
        std::uint32_t const* previous_out = nullptr;
        for (std::size_t y = first; y < end; ++y) {
            std::uint32_t* row = buffer.data() + y * w;
            if (y < f.top || y >= f.top + f.height) {
                std::fill_n(row, w, 0u);
                continue;
            }
            std::fill_n(row, f.left, 0u);
            std::fill_n(row + f.left + f.width, w - f.left - f.width, 0u);
            std::uint32_t* out = row + f.left;
            std::size_t const source_row = (y - f.top) * ph / f.height;
            if (source_row == previous_row) {
                std::memcpy(out, previous_out, f.width * sizeof(std::uint32_t));
                continue;
            }
            if (auto const* p32 = picture.p32()) {
                scale_row(p32->data() + source_row * pw, m_columns, out, [](std::uint32_t v) { return v & 0xFFFFFFu; });
            } else {
                // Each source pixel is widened once, then spread over its columns.
                auto const* p16 = picture.p16()->data() + source_row * pw;
                auto& widened = m_rows[k];
                widened.resize(pw);
                std::transform(p16, p16 + pw, widened.begin(), quelvara_formats::rgb565::scaled_pixel);
                scale_row(widened.data(), m_columns, out, [](std::uint32_t v) { return v; });
            }
            previous_row = source_row;
            previous_out = out;
        }
    });
}

// ---------------------------------------------------------------- the host

Q3App::Q3App(Game game, Q3Setup setup, Q3AudioStarter audio, Clock::time_point now)
    : m_game(std::move(game))
    , m_setup(std::move(setup))
    , m_start(now)
    , m_next_frame(now)
{
    if (audio) {
        auto mix = m_game.audio(); // a handle on the game's own mix
        m_stream = audio(
            [mix](float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels) mutable {
                mix.fill(std::span(out, samples), rate, channels);
            },
            m_audio_lost);
    }
    m_fullscreen = m_setup.fullscreen || m_game.full_screen_setting();
    if (m_setup.shift_grace)
        m_shift_grace.start(now);
    m_last_width = static_cast<std::size_t>(m_game.view_width());
    m_last_height = static_cast<std::size_t>(m_game.view_height());
    m_windowed_for = { m_last_width, m_last_height };
    m_cfg_written = m_game.cfg_file_text();
}

Q3App::~Q3App()
{
    // The output stops before the game's mix goes.
    m_stream.reset();
}

void Q3App::no_window()
{
    quelvara_base::log::error(kQ3HostLog, "no window: {}", m_window ? m_window->last_error() : std::string("no window"));
    m_ended = true;
}

void Q3App::hold_pointer()
{
    if (!m_window)
        return;
    if (m_focused) {
        if (!m_window->grab_locked())
            (void)m_window->grab_confined();
    } else {
        m_window->release_grab();
    }
    m_window->show_cursor(!m_focused);
}

void Q3App::start_page_or_new_game()
{
    m_started = true;
    q3::start_page_or_new_game(m_game);
}

void Q3App::resumed(HostWindow& window, Clock::time_point now)
{
    if (m_window) {
        m_next_frame = now;
        return;
    }
    m_window = &window;
    m_window->set_title(title());
    if (m_fullscreen)
        m_window->set_fullscreen(true);
    m_focused = true;
    hold_pointer();
    if (m_resumed_before) {
        m_next_frame = now;
        return;
    }
    m_resumed_before = true;
    m_start = m_next_frame = now;
    if (m_setup.edition_2004) {
        // The edition's own start: its logos, then its start page or a new game.
        m_started = true;
        m_game.start_logos_2004();
    } else if (m_setup.new_game)
        start_page_or_new_game();
    else
        m_game.start_intro();
    m_window->request_redraw();
}

void Q3App::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // The configuration is kept however the game ends (F11's full screen too).
    write_cfg();
}

// ---------------------------------------------------------------- pacing

host::Wait Q3App::about_to_wait(Clock::time_point now) const
{
    // In the background the game stands still and the loop waits for
    // events; so it does over a menu page that waits for the player.
    bool const waits = m_game.waits_for_input() && !m_woken;
    return host::about_to_wait(m_focused && !waits, false, m_next_frame, now);
}

void Q3App::redraw(Clock::time_point now)
{
    if (m_ended || !m_window)
        return;
    (void)m_shift_grace.event(now, false); // a passed grace ends
    // A long stall is not replayed: the clock goes on from where it stood.
    // A wait over a page that waited for the player is no stall: its clock
    // ran on as it does while such a page is stepped.
    m_woken = false;
    if (auto const late = now - m_next_frame; late > kStallLimit && !m_game.waits_for_input()) {
        m_start += late;
        quelvara_base::log::info(kQ3HostLog, "the game stood still for {:.1f} s: its clock goes on from there",
            std::chrono::duration<double>(late).count());
    }
    // In the background the game's clock stands where it was left.
    auto const game_now = m_background_since ? *m_background_since : now;
    m_clock = std::chrono::duration<double>(game_now - m_start).count();
    if (m_setup.edition_2004 && m_setup.skip_logos && m_game.logos_2004()
        && (m_game.bink_2004().playing.has_value() || m_game.bink_2004().cine.has_value()))
        m_game.skip();
    m_game.step(m_clock);
    for (auto const& message : m_game.take_player_messages())
        quelvara_base::log::warn(kQ3HostLog, "{}", message);
    if (!m_started && m_game.mode() == Mode::Idle)
        start_page_or_new_game();
    // Every line was logged when it happened; the engine's copy is dropped.
    (void)m_game.take_events();
    bool const quit = m_game.quit();
    present();
    m_next_frame = m_next_frame + host::kFramePeriod > now ? m_next_frame + host::kFramePeriod : now;
    if (quit)
        end();
}

void Q3App::present()
{
    if (!m_window)
        return;
    auto [w, h] = m_window->size();
    w = at_least_1(w);
    h = at_least_1(h);
    auto const pw = static_cast<std::size_t>(m_game.view_width());
    auto const ph = static_cast<std::size_t>(m_game.view_height());
    if (pw != m_last_width || ph != m_last_height) {
        m_last_width = pw;
        m_last_height = ph;
        if (!m_fullscreen) {
            m_window->request_size(pw, ph);
            m_windowed_for = { pw, ph };
        }
    }
    // A picture the window already shows is neither drawn nor presented
    // again; of a still view's frame only the rows it may have changed are
    // compared.
    std::uint64_t const placing[] = { w, h, pw, ph };
    auto const rows = m_game.picture_rows();
    auto const& surface = m_game.surface();
    auto const changed_in = [&](auto pixels) {
        return rows ? m_shown.changed_rows(pixels, placing, pw, *rows) : m_shown.changed(pixels, placing);
    };
    bool const changed = surface.p32() ? changed_in(std::span<const std::uint32_t>(*surface.p32()))
                                       : changed_in(std::span<const std::uint16_t>(*surface.p16()));
    if (!changed)
        return;
    m_buffer.resize(w * h);
    m_presenter.draw(surface, pw, ph, m_buffer, w, h);
    if (!m_window->present(m_buffer, w, h))
        m_shown.forget(); // a refused frame is dropped and tried again
}

// ---------------------------------------------------------------- events

bool Q3App::window_event(Clock::time_point now, bool shift_change)
{
    if (m_ended || !m_shift_grace.event(now, shift_change))
        return false;
    quelvara_base::log::info(kQ3HostLog, "Quelvara III stopped: the game library");
    m_back_to_library = true;
    end();
    return true;
}

void Q3App::close_requested() { end(); }

void Q3App::focus_changed(bool focused, Clock::time_point now)
{
    m_focused = focused;
    hold_pointer();
    // The game's clock stands still in the background and goes on from there.
    if (!focused) {
        if (!m_background_since)
            m_background_since = now;
    } else if (m_background_since) {
        m_start += now - *m_background_since;
        m_background_since.reset();
        m_next_frame = now;
    }
}

void Q3App::raw_motion(double dx, double dy)
{
    if (!m_focused || m_ended)
        return;
    m_game.mouse_motion(quelvara_base::to_i32(dx), quelvara_base::to_i32(dy));
}

void Q3App::key(Q3Key key, bool pressed, bool repeat)
{
    if (!pressed || repeat || m_ended)
        return;
    switch (key) {
    case Q3Key::Space:
        m_game.skip();
        break;
    case Q3Key::Escape:
        m_game.escape();
        break;
    case Q3Key::F11:
        toggle_fullscreen();
        break;
    case Q3Key::Enter:
        if (m_alt && !m_game.input_locked())
            toggle_fullscreen();
        break;
    case Q3Key::F12:
        screenshot();
        break;
    case Q3Key::Other:
        break;
    }
}

void Q3App::key_2004(std::optional<std::uint8_t> virtual_key, bool down)
{
    if (!m_setup.edition_2004 || !virtual_key || m_ended)
        return;
    m_game.key_2004(*virtual_key, down ? 1 : 0);
}

void Q3App::mouse_button(std::uint8_t button, bool pressed)
{
    if (button == 0 && !m_ended)
        m_game.menu_button(pressed);
    if (!pressed || m_ended)
        return; // releases only matter to the menus
    if (button == 1)
        m_game.right_click();
    else if (button == 0)
        m_game.left_click(m_clock);
}

void Q3App::toggle_fullscreen()
{
    m_fullscreen = !m_fullscreen;
    m_game.set_full_screen_setting(m_fullscreen);
    if (!m_window)
        return;
    m_window->set_fullscreen(m_fullscreen);
    // Back in a window: the place and size it had, unless the picture's
    // size changed in full screen.
    if (!m_fullscreen && m_windowed_for != std::pair(m_last_width, m_last_height)) {
        m_window->request_size(m_last_width, m_last_height);
        m_windowed_for = { m_last_width, m_last_height };
    }
    hold_pointer();
}

void Q3App::write_cfg()
{
    auto const& path = m_game.run_state().cfg_path;
    if (path.empty())
        return;
    auto text = m_game.cfg_file_text();
    if (text == m_cfg_written)
        return;
    if (auto written = quelvara_base::replace_file(path, text); !written) {
        quelvara_base::log::warn(kQ3HostLog, "{}: {}", path.string(), written.error().message());
        return;
    }
    m_cfg_written = std::move(text);
}

void Q3App::screenshot()
{
    auto const folder = m_setup.data_folder / "screenshots";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::path path;
    for (std::uint64_t n = 0;; ++n) {
        path = folder / fmt::format("q3-{}.png", n);
        if (!std::filesystem::exists(path, ignored))
            break;
    }
    if (auto written = quelvara_base::replace_file(path, screen_png(m_game, quelvara_formats::png::Deflate::Compressed)); !written) {
        quelvara_base::log::warn(kQ3HostLog, "{}: {}", path.string(), written.error().message());
        return;
    }
    quelvara_base::log::info(kQ3HostLog, "screenshot {}", path.string());
}

} // namespace quelvara_app::q3
