// Game 5's host rules: the picture's placement and scaling, the warm-up
// thread, pacing, input, pointer lock and the sound output's recovery.
#include "quelvara_app/game5/q5_host.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game5/q5_bar.h"
#include "quelvara_app/watchdog.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace quelvara_app::q5 {

namespace {

constexpr std::string_view kQ5HostLog = "quelvara_app::q5";
namespace play5 = quelvara3_engine::quelvara5_play;
constexpr std::size_t kWidth = static_cast<std::size_t>(play5::kPictureWidth);
constexpr std::size_t kHeight = static_cast<std::size_t>(play5::kPictureHeight);

// The whole part of a motion, cut toward zero, within the i32 range.
std::int32_t whole(double v)
{
    // Infinities and NaN give 0. The clamp comes before the cast because casting a double outside
    // the i32 range is undefined: 3e9 becomes 2147483647, -2.7 becomes -2.
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

// ---------------------------------------------------------------- picture

Placement placement(std::size_t w, std::size_t h)
{
    // A side of 0, as a minimised window may report, counts as 1, so the divisions by the
    // placement's sizes further on cannot divide by 0.
    w = std::max<std::size_t>(w, 1);
    h = std::max<std::size_t>(h, 1);
    Placement p;
    // Compares the two shapes crosswise, without rounding. A 2560 x 1080 window is wider than
    // 16:9: the picture gets 1080 x 1024 / 576 = 1920 columns and a left border of 320. A 1920 x
    // 1200 window takes the other branch: 1080 rows and a top border of 60.
    if (h * kWidth < w * kHeight) {
        p.width = h * kWidth / kHeight;
        p.height = h;
    } else {
        p.width = w;
        p.height = std::max<std::size_t>(w * kHeight / kWidth, 1);
    }
    p.left = (w - p.width) / 2;
    p.top = (h - p.height) / 2;
    return p;
}

std::vector<std::size_t> scale_into(std::size_t g)
{
    std::vector<std::size_t> map(g);
    for (std::size_t x = 0; x < g; ++x)
        map[x] = x * kWidth / g;
    return map;
}

void draw_scaled(std::span<const std::uint32_t> picture, std::span<std::uint32_t> buffer, std::size_t w, std::size_t h,
    std::vector<std::size_t>& x_map)
{
    // Dividing the buffer's size by w avoids the product w x h, which could overflow.
    if (w == 0 || h == 0 || buffer.size() / w < h || picture.size() < play5::kPicturePixels)
        return;
    auto const p = placement(w, h);
    // The map depends on the scaled width alone, so its length is enough to tell whether it still
    // fits.
    if (x_map.size() != p.width)
        x_map = scale_into(p.width);
    // Black around the picture only: the picture covers the rest.
    std::fill_n(buffer.begin(), p.top * w, 0u);
    // The bands above and below are blackened here. The side borders are left to the row drawing,
    // which fills them along with its rows.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>((p.top + p.height) * w), buffer.begin() + static_cast<std::ptrdiff_t>(w * h), 0u);
    (void)draw_scaled_rows(picture, buffer, w, h, x_map, 0, kHeight);
}

std::pair<std::size_t, std::size_t> draw_scaled_rows(std::span<const std::uint32_t> picture, std::span<std::uint32_t> buffer,
    std::size_t w, std::size_t h, std::vector<std::size_t>& x_map, std::size_t first, std::size_t end)
{
    if (w == 0 || h == 0 || buffer.size() / w < h || picture.size() < play5::kPicturePixels)
        return {};
    auto const p = placement(w, h);
    if (x_map.size() != p.width)
        x_map = scale_into(p.width);
    // Window row i shows picture row i x 576 / r: the rows from the first
    // that shows `first` to the first that shows `end` or later.
    auto const shows = [&](std::size_t row) { return std::min((std::min(row, kHeight) * p.height + kHeight - 1) / kHeight, p.height); };
    // shows() rounds row x r / 576 up. With r = 1080, picture row 1 starts at window row 2, since
    // 2 x 576 / 1080 is 1 while window row 1 still shows row 0. With r = 288, rows [1, 2) give an
    // empty range, as no window row shows picture row 1.
    std::size_t const from = shows(first), to = std::max(from, shows(end));
    // Empty at the start, so the first row is drawn from the picture; the copy below relies on the
    // row above having been drawn in this same call.
    std::optional<std::size_t> previous_row;
    for (std::size_t i = from; i < to; ++i) {
        std::size_t const source_row = i * kHeight / p.height;
        std::uint32_t const* source = picture.data() + source_row * kWidth;
        std::uint32_t* row = buffer.data() + (p.top + i) * w;
        std::fill_n(row, p.left, 0u);
        std::fill(row + p.left + p.width, row + w, 0u);
        std::uint32_t* out = row + p.left;
        if (previous_row == source_row) {
            // A row shown twice is copied from the one above.
            std::copy_n(out - w, p.width, out);
        } else if (p.width == kWidth) {
            // At a scaled width of 1024 the column map is the identity, so the lookup is left out.
            for (std::size_t x = 0; x < kWidth; ++x)
                out[x] = source[x] & 0xFFFFFFu;
        } else {
            for (std::size_t x = 0; x < p.width; ++x)
                out[x] = source[x_map[x]] & 0xFFFFFFu;
        }
        previous_row = source_row;
    }
    // Counted from the window's top, border included, as present_changed_rows hands them on to the
    // window.
    return { p.top + from, p.top + to };
}

// ---------------------------------------------------------------- warm-up

namespace {

// Runs on the warm-up thread, or on the caller's through warm_up. A stop request is looked at
// between reads, so a read under way is finished first.
void warm_films(quelvara3_data::quelvara5::Quelvara5Source const& source, WarmProgress& progress, std::stop_token const& stop)
{
    auto const t0 = Clock::now();
    for (auto name : kLogoFilms) {
        auto const path = fmt::format("datas/videos/{}.bik", name);
        while (!stop.stop_requested()) {
            // A step that fails ends the loop for this film alone: the whole read below is still
            // tried, and then the next film.
            auto step = source.warm_progress(path, kWarmStep);
            if (!step)
                break;
            // Stored before the total: the host draws the bar once the total is not 0, and by then
            // a done value is there.
            progress.done.store(step->first);
            progress.total.store(step->second);
            if (step->first >= step->second)
                break;
        }
        if (stop.stop_requested())
            return;
        // Neither the bytes nor a failure are used here; a film that cannot be read does not hold
        // up the start.
        if (auto size = source.size(path))
            (void)source.read_at(path, 0, *size);
    }
    quelvara_base::log::info(kQ5HostLog, "the films' folder read up to the logos in {:.1f} s ({} MB)",
        std::chrono::duration<double>(Clock::now() - t0).count(), progress.total.load() / 1'048'576);
}

} // namespace

void warm_up(quelvara3_data::quelvara5::Quelvara5Source const& source, WarmProgress& progress)
{
    try {
        // A default stop token has no stop state, so this run on the caller's thread goes on to
        // its end.
        warm_films(source, progress, std::stop_token {});
    } catch (std::exception const& e) {
        quelvara_base::log::warn(kQ5HostLog, "reading the logo films ahead: {}", e.what());
    }
    progress.ended.store(true);
}

Start start(quelvara3_data::quelvara5::SharedQuelvara5Source source, std::string language)
{
    Start s;
    s.language = std::move(language);
    s.source = source;
    // The thread holds its own shares of the source and the progress, so the Start can be moved
    // while it runs.
    s.warm_thread = std::jthread([source, progress = s.progress](std::stop_token stop) {
        try {
            warm_films(*source, *progress, stop);
        } catch (std::exception const& e) {
            quelvara_base::log::warn(kQ5HostLog, "reading the logo films ahead: {}", e.what());
        } catch (...) {
            // An exception leaving a thread's function would terminate the program, so other types
            // are caught as well.
            quelvara_base::log::warn(kQ5HostLog, "reading the logo films ahead failed");
        }
        // Reached after success, a stop or a caught exception. The host shows the bar until this
        // is set, and builds the play loop only then.
        progress->ended.store(true);
    });
    return s;
}

PlayFactory play_factory()
{
    return [](quelvara_data::SharedSource source, std::string_view language, std::optional<quelvara3_engine::core::Audio> audio) {
        return Play::create(std::move(source), language, std::move(audio));
    };
}

// ---------------------------------------------------------------- the host

Q5App::Q5App(Start start, Q5Setup setup, Q5AudioStarter audio, PlayFactory factory, Clock::time_point now)
    : m_picture(play5::kPicturePixels, 0u)
    , m_setup(std::move(setup))
    , m_start(std::move(start))
    , m_last_update(now)
    , m_next_frame(now)
    , m_audio_starter(std::move(audio))
    , m_factory(std::move(factory))
{
    m_full_screen = m_setup.full_screen;
    // Without the library there is nothing to go back to, so the grace is not started.
    if (m_setup.from_library)
        m_shift_grace.start(now);
    start_audio();
}

Q5App::~Q5App()
{
    // The output stops before the mix and the game go; a warm-up still
    // reading is asked to stop and joined.
    m_stream.reset();
    // The member's destructor joins the thread; the wait lasts as long as the read in hand.
    if (m_start && m_start->warm_thread.joinable())
        m_start->warm_thread.request_stop();
}

void Q5App::start_audio()
{
    // The old output is closed before a new one is opened, so that two streams do not draw from
    // the same mix.
    m_stream.reset();
    if (m_audio_starter) {
        auto mix = m_audio; // a handle on the same mix
        m_stream = m_audio_starter(
            [mix](float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels) mutable {
                mix.fill(std::span(out, samples), rate, channels);
            },
            m_audio_lost);
    }
    // Read when the play loop is created: with no stream, the loop is built without a mixer.
    m_audio_running = m_stream != nullptr;
}

// Sets a flag and no more: frame and the input handlers return early on it, and the shell sees it
// through ended().
void Q5App::exit() { m_ended = true; }

void Q5App::no_window(std::string const& reason)
{
    quelvara_base::log::error(kQ5HostLog, "no window: {}", reason);
    m_exit_error = fmt::format("The window could not be opened: {}", reason);
    exit();
}

void Q5App::no_picture(std::string const& reason)
{
    quelvara_base::log::error(kQ5HostLog, "no picture in the window: {}", reason);
    m_exit_error = fmt::format("The window cannot show the game: {}", reason);
    exit();
}

// The first window is kept as a plain pointer, so it must outlive its use here; later calls change
// nothing.
void Q5App::resumed(HostWindow& window, Clock::time_point now)
{
    if (m_window)
        return;
    m_window = &window;
    m_window->set_title(m_setup.title);
    if (m_full_screen)
        m_window->set_fullscreen(true);
    m_window->show_cursor(false);
    m_focused = true;
    // The pointer may have been reported inside before there was a window, in which case the lock
    // is made up for now.
    if (m_pointer_inside != m_grabbed)
        lock_pointer(m_pointer_inside);
    // The time spent waiting for the window must not count as game time.
    m_last_update = now;
    m_window->request_redraw();
}

// ---------------------------------------------------------------- pointer

void Q5App::lock_pointer(bool inside)
{
    // Records the state asked for, even without a window or when both kinds of grab are refused.
    // Pointer motion therefore does not try the lock again each time, and raw motion still reaches
    // the game.
    m_grabbed = inside;
    if (!m_window)
        return;
    // Told in the log: what the pointer's motion means from here on (the
    // cursor's own steps once locked) is what a test driving the window
    // waits for before it moves the pointer.
    if (inside) {
        if (m_window->grab_locked())
            quelvara_base::log::info(kQ5HostLog, "pointer locked to the window");
        else if (m_window->grab_confined())
            quelvara_base::log::info(kQ5HostLog, "pointer confined to the window");
    } else {
        m_window->release_grab();
        quelvara_base::log::info(kQ5HostLog, "pointer released");
    }
}

// Brings the lock into line with focus and pointer: without focus it is released, with focus it
// follows m_pointer_inside.
void Q5App::grab()
{
    if (!m_window)
        return;
    if (m_focused) {
        if (m_pointer_inside != m_grabbed)
            lock_pointer(m_pointer_inside);
    } else if (m_grabbed) {
        lock_pointer(false);
    }
}

void Q5App::pointer_moved()
{
    // Noted even without a window, for resumed to act on.
    m_pointer_inside = true;
    if (!m_window)
        return;
    if (m_focused && !m_grabbed)
        lock_pointer(true);
    else if (!m_focused && m_grabbed)
        lock_pointer(false);
}

void Q5App::pointer_left()
{
    // A leave reported during a grab is ignored, so the pointer still counts as inside and the
    // lock holds.
    if (!m_grabbed)
        m_pointer_inside = false;
}

void Q5App::focus_changed(bool focused)
{
    m_focused = focused;
    if (focused) {
        if (m_window && m_pointer_inside != m_grabbed)
            lock_pointer(m_pointer_inside);
        return;
    }
    if (m_grabbed)
        lock_pointer(false);
    // The release of a button may go to another window once focus is gone, so both count as let
    // go; otherwise the game would see them held on return.
    m_left_held = m_right_held = false;
    if (m_play)
        m_play->set_buttons(false, false);
}

// ---------------------------------------------------------------- events

bool Q5App::window_event(Clock::time_point now, bool shift_change)
{
    // The grace is shown other events too, not just Shift changes, and decides whether this one
    // ends the run.
    if (m_ended || !m_shift_grace.event(now, shift_change))
        return false;
    quelvara_base::log::info(kQ5HostLog, "Hollowmere stopped: the game library");
    m_back_to_library = true;
    exit();
    return true;
}

void Q5App::close_requested() { exit(); }

void Q5App::key(Q5Key key, bool pressed, bool repeat)
{
    // Reacts to the first press alone, not to releases or repeats. F11 too does nothing until the
    // play loop exists.
    if (!pressed || repeat || m_ended || !m_play)
        return;
    switch (key) {
    case Q5Key::Space:
        m_play->space();
        break;
    case Q5Key::Escape:
        m_play->escape();
        break;
    case Q5Key::F11:
        m_full_screen = !m_full_screen;
        if (m_window)
            m_window->set_fullscreen(m_full_screen);
        quelvara_base::log::info(kQ5HostLog, "full screen {}", m_full_screen ? "on" : "off");
        // The pointer stays free until it moves again.
        m_pointer_inside = false;
        grab();
        break;
    case Q5Key::Other:
        break;
    }
}

void Q5App::mouse_button(Q5Button button, bool pressed)
{
    // A click counts as the pointer being inside, even during the warm-up, so it can bring the
    // lock back.
    if (pressed)
        pointer_moved();
    if (m_ended || !m_play)
        return;
    if (button == Q5Button::Left)
        m_left_held = pressed;
    else if (button == Q5Button::Right)
        m_right_held = pressed;
    // The held state is passed on before the press itself and also on a release, which ends here.
    m_play->set_buttons(m_left_held, m_right_held);
    if (!pressed)
        return;
    switch (button) {
    case Q5Button::Middle:
    case Q5Button::Back:
        m_play->other_press();
        break;
    case Q5Button::Right:
        m_play->right_press();
        break;
    case Q5Button::Left:
        m_play->left_press();
        break;
    case Q5Button::Forward:
    case Q5Button::Other:
        break;
    }
}

void Q5App::wheel(double lines)
{
    // The game learns that the wheel moved, not how far or which way.
    if (m_play && m_focused && lines != 0.0 && !std::isnan(lines))
        m_play->wheel_moved();
}

void Q5App::raw_motion(double dx, double dy)
{
    if (!m_grabbed || !m_focused || !m_play || m_ended)
        return;
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    // The menu takes whole steps, so fractions are carried over: three motions of 0.4 give 0, 0
    // and 1, leaving about 0.2. Truncation works toward zero, so motion to the left behaves alike.
    // In the other states the fractions go through as they are.
    if (m_play->state() == play5::kStateMenu) {
        m_motion_rest.first += dx;
        m_motion_rest.second += dy;
        auto const tx = std::trunc(m_motion_rest.first), ty = std::trunc(m_motion_rest.second);
        m_motion_rest.first -= tx;
        m_motion_rest.second -= ty;
        m_play->mouse_by(whole(tx), whole(ty));
    } else {
        m_play->add_motion(static_cast<float>(dx), static_cast<float>(dy));
    }
}

void Q5App::audio_device_lost()
{
    // Without a stream the flag is set here directly, and the next frame that has a play loop
    // tries to open the output again.
    if (m_stream)
        m_stream->device_lost();
    else
        m_audio_lost->store(true);
}

// ---------------------------------------------------------------- frames

std::string stop_text(play5::ScriptFault const& fault)
{
    // The scripts' paths start at the game's folder ("./datas/scripts/...").
    std::string_view script = fault.script;
    if (script.starts_with("./"))
        script.remove_prefix(2);
    return desktop::damaged_game_file_text("Hollowmere", script, fault.error);
}

// The warm-up counts as active even without focus, so its bar moves on and the play loop gets
// built in the background.
host::Wait Q5App::about_to_wait(Clock::time_point now) const
{
    // A game in the background stands still and the loop waits for events
    // (its clock takes at most a quarter second's step when it comes back).
    return host::about_to_wait(m_focused || !m_play, false, m_next_frame, now);
}

bool Q5App::create_play(Clock::time_point now)
{
    // Moved out and cleared first, so that the creation is tried once.
    Start start = std::move(*m_start);
    m_start.reset();
    // Setting the ended flag is the thread's last act, so this wait is short, and the factory runs
    // with the warm-up's reading over.
    if (start.warm_thread.joinable())
        start.warm_thread.join();
    auto created = m_factory(start.source, start.language,
        m_audio_running ? std::optional<quelvara3_engine::core::Audio>(m_audio) : std::nullopt);
    if (!created) {
        quelvara_base::log::error(kQ5HostLog, "{}", created.error());
        m_exit_error = created.error();
        exit();
        // The run is over, but the window still gets the current picture.
        present(now);
        return false;
    }
    m_play = std::move(*created);
    m_play->set_fixes(m_setup.fixes);
    // A save that cannot be written is told to the player.
    m_play->set_save_dir(m_setup.save_dir, desktop::save_failed);
    m_play->set_utc_offset(m_setup.utc_offset);
    m_play->boot();
    // The update that follows in the same frame gets a step of 0. The loading time falls into the
    // next step, where the cap cuts it to a quarter second.
    m_last_update = now;
    return true;
}

void Q5App::frame(Clock::time_point now)
{
    if (m_ended)
        return;
    watchdog::enter(watchdog::Phase::Redraw);
    // Tells the watchdog on each way out of the frame, early returns and exceptions included.
    struct Leave {
        ~Leave() { watchdog::leave(); }
    } const leave;
    // Keeps the rhythm after a small delay and drops missed frames after a long one. Due at T and
    // run a fifth of a period late, the next is due at T plus one period; run three periods late,
    // it is due now, with no burst to catch up.
    m_next_frame = std::clamp(m_next_frame + host::kFramePeriod, now, now + host::kFramePeriod);
    (void)m_shift_grace.event(now, false); // a passed grace ends
    if (!m_play) {
        if (!m_start) {
            present(now);
            return;
        }
        if (!m_start->progress->ended.load()) {
            // The bar is drawn straight into m_picture, so what the cache remembers of that
            // picture no longer holds.
            m_picture_cache.invalidate();
            if (auto total = m_start->progress->total.load(); total != 0)
                q5_bar::draw(m_picture, kWidth, kHeight, m_start->progress->done.load(), total);
            present(now);
            return;
        }
        if (!create_play(now))
            return;
    }
    // Read and cleared in one step before the restart, so a loss reported while the new output
    // opens is kept for the next frame.
    if (m_audio_lost->exchange(false)) {
        quelvara_base::log::warn(kQ5HostLog, "audio output lost");
        start_audio();
        if (!m_stream && m_play)
            m_play->drop_audio();
    }
    // After three seconds in the background the game advances by 0.25 s; a time before the last
    // update gives 0 instead of a negative step.
    auto const dt = std::min(std::chrono::duration<double>(now - m_last_update).count(), 0.25);
    m_last_update = now;
    m_play->update(std::max(dt, 0.0));
    if (m_play->state() == play5::kStateStopped) {
        // Stopped by the menu's quit, or on a script error: the latter is
        // told to the player with the script at fault.
        if (auto fault = m_play->stop_fault()) {
            quelvara_base::log::error(kQ5HostLog, "Hollowmere stopped on an error of {}: {}", fault->script, fault->error);
            m_exit_error = stop_text(*fault);
        }
        // After the menu's quit there is no fault, so exit_error() stays empty.
        exit();
        return;
    }
    // A first view whose files cannot be used would leave the screen black;
    // a world file that cannot be read leaves the game stuck at any point.
    if (auto fault = m_play->view_fault()) {
        quelvara_base::log::error(kQ5HostLog, "Hollowmere stopped: a view cannot be loaded: {}: {}", fault->script, fault->error);
        m_exit_error = stop_text(*fault);
        exit();
        return;
    }
    // A picture the window already shows is not presented again. The play
    // loop leaves a still view or menu page undrawn; of a picture it drew
    // only the rows that differ from the one shown go out (a blinking
    // pointer over a still view is one small band).
    bool const drawn = m_play->render_cached(m_picture, m_picture_cache);
    auto const size = m_window ? m_window->size() : std::pair<std::size_t, std::size_t> {};
    // A forced or resized present shows m_picture whole even when the play loop drew nothing,
    // since it still holds the latest picture.
    if (m_force_present || size != m_presented_size)
        present(now);
    else if (drawn)
        present_changed_rows();
}

void Q5App::present_changed_rows()
{
    if (!m_window || m_shown_picture.size() != m_picture.size() || m_picture.size() < kWidth * kHeight) {
        present(Clock::now());
        return;
    }
    // Compares with the picture last presented, not with the one last drawn, so a present that
    // failed is not taken as shown.
    auto const differs = [&](std::size_t row) {
        return std::memcmp(m_picture.data() + row * kWidth, m_shown_picture.data() + row * kWidth, kWidth * sizeof(std::uint32_t)) != 0;
    };
    // A drawing of a few rows (the pointer's animation) changed no other.
    std::size_t first = 0, end = kHeight;
    // The cache's rows narrow the search, and the loops below trim it further: of [100, 140) with
    // changes in rows 110 to 119, [110, 120) remains.
    if (auto const rows = m_picture_cache.rows()) {
        first = std::min(rows->first, kHeight);
        end = std::clamp(rows->second, first, kHeight);
    }
    while (first < end && !differs(first))
        ++first;
    while (end > first && !differs(end - 1))
        --end;
    if (first == end)
        return;
    auto [w, h] = m_window->size();
    w = std::max<std::size_t>(w, 1);
    h = std::max<std::size_t>(h, 1);
    // Drawing a few rows relies on the rest of the buffer holding the earlier picture at this
    // size, so a buffer that does not fit means a whole present.
    if (m_buffer.size() != w * h) {
        present(Clock::now());
        return;
    }
    auto const [top, bottom] = draw_scaled_rows(m_picture, m_buffer, w, h, m_x_map, first, end);
    if (!m_window->present_rows(m_buffer, w, h, top, bottom - top)) {
        // The shown picture is left as it was, and the next frame presents everything.
        m_force_present = true;
        return;
    }
    std::copy(m_picture.begin() + static_cast<std::ptrdiff_t>(first * kWidth), m_picture.begin() + static_cast<std::ptrdiff_t>(end * kWidth),
        m_shown_picture.begin() + static_cast<std::ptrdiff_t>(first * kWidth));
}

void Q5App::present(Clock::time_point /*now*/)
{
    // The flag stays set, so the first window gets a whole picture.
    if (!m_window) {
        m_force_present = true;
        return;
    }
    auto [w, h] = m_window->size();
    w = std::max<std::size_t>(w, 1);
    h = std::max<std::size_t>(h, 1);
    // Old contents need no clearing: the borders and the picture together cover the whole buffer.
    m_buffer.resize(w * h);
    draw_scaled(m_picture, m_buffer, w, h, m_x_map);
    if (m_window->present(m_buffer, w, h)) {
        m_force_present = false;
        // Stored as the window reports it, not raised to 1, because frame compares it with the
        // reported size; a raised 0 would force a present on each frame.
        m_presented_size = m_window->size();
        // Kept as the reference for the row comparison in present_changed_rows.
        m_shown_picture = m_picture;
    } else {
        m_force_present = true;
    }
}

} // namespace quelvara_app::q5
