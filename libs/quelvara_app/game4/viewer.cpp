// The viewer's frame loop: the fixed step, the redraw rule, drawing with the
// graphics card or the processor, the GPU check and the statistics line.
#include "quelvara_app/game4/viewer.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game4/gl.h"
#include "quelvara_base/log.h"
#include "quelvara_base/siphash.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace quelvara_app::q4 {

namespace {

constexpr std::string_view kViewerLog = "quelvara_app::q4";

using quelvara4_engine::menus::FrontAction;
using quelvara4_script::engine::Value;

// The count is kept as a double, so a part of a millisecond survives: 1500 microseconds come out
// as 1.5, where a duration_cast would give 1.
double ms_of(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

// ---------------------------------------------------------------- clock

std::uint64_t GameClock::read_at(Clock::time_point now) const
{
    // The state is reached through a pointer, so this const method can still record the last
    // reading.
    auto& state = *m_state;
    // While the clock is held, every later moment counts as the moment of the hold, so readings
    // stand still.
    if (state.held_since)
        now = std::min(now, *state.held_since);
    // A moment at or before the opening reads 0; without the test, the negative difference would
    // turn into a huge unsigned number.
    std::uint64_t elapsed = 0;
    if (now > state.opened) {
        auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - state.opened).count();
        elapsed = static_cast<std::uint64_t>(ns) / 1000u;
    }
    // A reading is never lower than the one before it, even when callers pass moments out of
    // order: after 5000, a moment worth 4800 still reads 5000.
    state.last = std::max(state.last, elapsed);
    return state.last;
}

std::function<std::uint64_t()> GameClock::reader() const
{
    // The function owns a copy of the clock that points at the same state, so a later hold or
    // release reaches readers already handed out.
    GameClock copy = *this;
    return [copy] { return copy.read(); };
}

void GameClock::hold(Clock::time_point now)
{
    // A second hold without a release changes nothing: the first moment stays, and the whole
    // standstill is counted from there.
    if (!m_state->held_since)
        m_state->held_since = now;
}

void GameClock::release(Clock::time_point now)
{
    // Moving the opening forward hides the pause. Opened at 0 s, held at 5 s and released at 8 s,
    // the clock has its opening at 3 s and reads 6 s at the ninth second, going on from 5 without
    // a jump.
    auto& state = *m_state;
    if (!state.held_since)
        return;
    // The time it stood still is taken out of the time since the opening.
    if (now > *state.held_since)
        state.opened += now - *state.held_since;
    state.held_since.reset();
}

// ---------------------------------------------------------------- viewer

Viewer::Viewer(std::shared_ptr<Game> game, Front front, ViewerSetup const& setup, GameClock clock, Clock::time_point now)
    : m_game(std::move(game))
    , m_front(std::move(front))
    , m_store(m_game)
    , m_home(setup.home)
    , m_full_screen(setup.full_screen)
    , m_next_frame(now)
    , m_clock(std::move(clock))
    , m_processor(setup.processor)
    , m_gpu_check(setup.gpu_check)
{
    // The path is set only when the game's backup has a folder; otherwise it keeps its default.
    if (auto const* folder = m_game->backup().folder())
        m_options_path = *folder / "options.xml";
}

Viewer::~Viewer()
{
    // The sound output stops before the game whose core it pulls goes.
    m_stream.reset();
}

void Viewer::attach(host::HostWindow& window, q4_gl::GlView* gl, Clock::time_point now)
{
    m_window = &window;
    m_gl = gl;
    m_renderer_word = gl ? "card" : "processor";
    window.show_cursor(false);
    auto [w, h] = window.size();
    // With a graphics card the picture takes the drawable's size instead of the window's. A
    // negative size becomes 0 before the cast, since as an unsigned number it would be huge and
    // end up as 16384 below.
    if (gl) {
        auto [gw, gh] = gl->drawable_size();
        w = static_cast<std::size_t>(std::max(gw, 0));
        h = static_cast<std::size_t>(std::max(gh, 0));
    }
    // The limit is applied before narrowing to 32 bits, so a large size cannot wrap round to a
    // small one. A size of 0 is allowed here; redraw and draw_ahead skip it.
    m_width = static_cast<std::uint32_t>(std::min<std::size_t>(w, 16384));
    m_height = static_cast<std::uint32_t>(std::min<std::size_t>(h, 16384));
    // The first step is due at once, however long ago the viewer was built.
    m_next_frame = now;
}

void Viewer::no_window(std::string const& reason)
{
    quelvara_base::log::error(kViewerLog, "no window: {}", reason);
    m_exit_error = fmt::format("No window can be opened: {}", reason);
    exit();
}

void Viewer::no_picture(std::string const& reason)
{
    quelvara_base::log::error(kViewerLog, "no picture in the window: {}", reason);
    m_exit_error = fmt::format("The window cannot show the game: {}", reason);
    exit();
}

void Viewer::check_pages()
{
    using quelvara4_engine::menus::FrontState;
    // A page of the front end whose script did not load leaves the window
    // black with nothing to click: the run ends and the player is told.
    struct Page {
        FrontState state;
        std::string_view script;
        std::string_view page; // for the player
        bool (*shown)(Front const&);
    };
    // One row for each front-end state that must have a page. The probe tells whether the page was
    // made; a further page needs its state, its script, its name for the player and such a probe.
    static constexpr Page kPages[] = {
        { FrontState::MainMenu, "GUI/MainMenu.lua", "the main menu", [](Front const& f) { return f.main_menu() != nullptr; } },
    };
    for (auto const& page : kPages) {
        if (m_front.state() != page.state || page.shown(m_front))
            continue;
        quelvara_base::log::error(kViewerLog, "{}: the page cannot be made; the run ends", page.script);
        m_exit_error = desktop::damaged_game_file_text("Quelvara Tidefall", page.script,
            fmt::format("{} cannot be made from it; the log says why", page.page));
        exit();
        return;
    }
}

// With no kept copy, the sentence about it is left out; the cause and the return to the main menu
// are told either way.
std::string unloadable_save_text(std::string_view name, std::string_view reason, std::optional<std::string> const& kept_as)
{
    auto text = fmt::format("Quelvara Tidefall could not load the save {} ({}): the file is damaged.", name, reason);
    if (kept_as)
        text += fmt::format(" It was kept as {}, so that no later save replaces it.", *kept_as);
    return text + "\n\nThe game goes back to its main menu.";
}

void Viewer::check_scene()
{
    // A node whose files do not load would leave the window black with
    // nothing to click. The game has told the player which file and why;
    // the main menu comes back, from which they can load a save or quit.
    // The node that was not shown is not saved as the place to go on from.
    auto const& fault = m_game->scene_fault();
    if (!fault)
        return;
    quelvara_base::log::error(kViewerLog, "{}: the node cannot be shown ({}); back to the main menu", fault->file, fault->reason);
    // The exchange leaves m_script empty, where a plain move would leave it holding a moved-from
    // script that callback and game_step would still take for a running one. The script itself
    // lives until the game has been left.
    auto script = std::exchange(m_script, std::nullopt);
    m_game->leave(nullptr);
    script.reset();
    m_front.game_left(m_store);
}

void Viewer::keep_settings(quelvara4_engine::settings::Q4Settings settings, bool escape, Clock::time_point now)
{
    m_settings = std::move(settings);
    if (escape)
        m_escape_until = now + std::chrono::seconds(2);
}

bool Viewer::front_active() const { return m_front.shows_page() || m_front.transition().has_value(); }

void Viewer::ask_redraw()
{
    // The wish is recorded even when there is no window yet to pass it to.
    m_redraw_asked = true;
    if (m_window)
        m_window->request_redraw();
}

host::Wait Viewer::about_to_wait(Clock::time_point now)
{
    if (!m_focused) {
        // Standing still: drawn again only when the picture went (an
        // exposed or resized window).
        if (!m_ended && (!m_drawn_key || *m_drawn_key != frame_key()))
            ask_redraw();
        // No deadline is given, so no step is scheduled while the focus is elsewhere.
        return {};
    }
    // At most one step runs per call, and the wait below then uses the deadline that step has set.
    if (!m_ended && now >= m_next_frame)
        step(now);
    return { host::Wait::Kind::Until, m_next_frame, false };
}

void Viewer::focus_changed(bool focused, Clock::time_point now)
{
    // A repeated report is ignored, which keeps each hold of the clock paired with one release.
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (!focused) {
        m_clock.hold(now);
        return;
    }
    m_clock.release(now);
    m_next_frame = now;
}

void Viewer::step(Clock::time_point begun)
{
    // Durations are measured on the system's clock; `begun` places the step.
    auto const measured = Clock::now();
    // Game time is read for the moment the step was due to begin, not for the later `measured`, so
    // the front end and the game see the same time throughout the step.
    std::uint64_t const t = m_clock.read_at(begun);
    double const ms = static_cast<double>(t) / 1000.0;
    m_front.tick(m_store, ms);
    // The actions run before the game's update, so a game started or left by the front end already
    // counts in this step. Any of them may end the run, hence the tests of m_ended that follow.
    front_actions(ms);
    if (!m_ended)
        check_pages();
    if (m_ended)
        return;
    game_step(t, ms);
    check_scene();
    if (m_ended)
        return;

    ++m_updates;
    m_update_time += Clock::now() - measured;
    // The deadline advances by whole periods, so a slightly late step does not shift the rhythm;
    // steps missed altogether are not made up. With a period of 10 ms and a deadline of 100, a
    // step at 103 gives 110, while one at 125 would give 110, already past, and gets 135 instead.
    m_next_frame += kStepPeriod;
    if (m_next_frame <= begun)
        m_next_frame = begun + kStepPeriod;

    // The picture is drawn again only when its key differs from the one last drawn; a still
    // picture leaves the time to draw_ahead.
    auto const key = frame_key();
    if (!m_drawn_key || *m_drawn_key != key)
        ask_redraw();
    else
        draw_ahead();
    statistics(begun);
}

void Viewer::draw_ahead()
{
    // A still warp draws no frame; the processor's panorama of the warp
    // its exit leads to is drawn ahead meanwhile all the same.
    if (m_gl || m_width == 0 || m_height == 0 || m_front.shows_page() || m_pixels.size() != std::size_t(m_width) * m_height)
        return;
    // The size test above holds only once draw_processor has sized the pixels for the present
    // window, so nothing is drawn ahead before the first picture or between a resize and the next
    // redraw.
    if (auto canvas = quelvara4_engine::canvas::CpuCanvas::create(m_pixels, m_width, m_height, m_cache))
        m_game->draw_next_ahead(*canvas);
}

void Viewer::front_actions(double ms)
{
    (void)ms;
    for (auto const& action : m_front.take_actions()) {
        act(action);
        // Actions queued behind one that ends the run, such as Quit, are dropped.
        if (m_ended)
            return;
    }
}

void Viewer::act(FrontAction const& action)
{
    namespace sound = quelvara4_engine::sound;
    quelvara_base::log::info(kViewerLog, "front end: {}", action.describe());
    switch (action.kind) {
    case FrontAction::Kind::Sound:
        m_game->sounds().play_free_sound(m_game->files(), action.text, 1.0f);
        break;
    case FrontAction::Kind::Music: {
        // Music that is already playing under the same name is left to run on instead of starting
        // again from its beginning.
        auto const* playing = m_game->sounds().stream(sound::Kind::Music);
        if (playing && playing->name == action.text && playing->has_source)
            break;
        m_game->sounds().play_music(m_game->files(), action.text);
        break;
    }
    case FrontAction::Kind::Volume:
        m_game->sounds().set_channel_volume(action.channel, action.value);
        break;
    case FrontAction::Kind::TestSound:
        quelvara_base::log::info(kViewerLog, "test sound {} on {}", action.text, action.channel);
        break;
    case FrontAction::Kind::StartGame: {
        // The running game is left, with its script still alive, before the new one is loaded. If
        // the load fails, m_script stays empty and game_step only updates the game without calling
        // any script.
        auto script = std::exchange(m_script, std::nullopt);
        m_game->leave(script ? &*script : nullptr);
        script.reset();
        m_game->apply_settings(m_front.settings());
        auto loaded = m_store.load(action.text);
        if (!loaded)
            quelvara_base::log::error(kViewerLog, "{}", loaded.error());
        else
            m_script = std::move(*loaded);
        // A damaged save is kept and the game goes back to its main menu.
        if (auto unloadable = m_game->take_unloadable_save())
            desktop::error_box(unloadable_save_text(unloadable->name, unloadable->reason, unloadable->kept_as));
        break;
    }
    case FrontAction::Kind::LeaveGame: {
        auto script = std::exchange(m_script, std::nullopt);
        m_game->leave(script ? &*script : nullptr);
        script.reset();
        m_front.game_left(m_store);
        break;
    }
    case FrontAction::Kind::Settings:
        m_game->apply_settings(m_front.settings());
        break;
    case FrontAction::Kind::Quit:
        // The options are written before the run is ended.
        write_options();
        exit();
        break;
    }
}

void Viewer::game_step(std::uint64_t t, double ms)
{
    // Without a script there is nobody to call back, so the names of finished animations are
    // discarded.
    if (!m_script) {
        (void)m_game->update(ms);
        return;
    }
    auto finished = m_game->update(ms);
    // Under a page of the front end the view stands still, but the game's update and the callbacks
    // below go on.
    if (!m_front.shows_page())
        m_game->view_update(t, m_press.has_value(), m_history.speed(t));
    // The script hears of events in a fixed order: sounds, finished animations, the film,
    // dialogues, and the interface last, after its own update.
    for (auto const& cb : m_game->sound_callbacks())
        callback(cb.name, cb.args);
    for (auto const& name : finished)
        callback("OnAnimationFinished", { Value::of_text(name) });
    if (auto film = m_game->update_movie(ms))
        callback("OnMovieFinished", { Value::of_text(*film) });
    for (auto const& cb : m_game->dialogs().take_callbacks())
        callback(cb.function, cb.args);
    m_game->update_gui(ms);
    gui_callbacks();
    if (m_game->take_to_main_menu())
        m_front.to_main_menu(ms);
    if (m_game->take_leave_requested()) {
        if (m_script) {
            // A request to leave saves the game under the autosave name first. A failed save is
            // logged and does not keep the player from the menu.
            if (auto failed = m_store.save(*m_script, quelvara4_script::runtime::kAutosave))
                quelvara_base::log::error(kViewerLog, "{}", *failed);
        }
        m_front.to_main_menu(ms);
    }
}

void Viewer::statistics(Clock::time_point now)
{
    // The first call only starts the period. Only steps call this, so time spent without the focus
    // makes the period longer.
    if (!m_period_start) {
        m_period_start = now;
        return;
    }
    auto const length = now - *m_period_start;
    // The second test cuts to whole seconds, so a line appears from 5 s on: 4.9 s counts as 4 and
    // waits.
    if (length <= std::chrono::seconds(4) || std::chrono::duration_cast<std::chrono::seconds>(length).count() <= 4)
        return;
    // At least 1 is used as divisor, since a still picture may have drawn no frame in the whole
    // period.
    double const updates = std::max<std::uint32_t>(m_updates, 1);
    double const frames = std::max<std::uint32_t>(m_frames, 1);
    quelvara_base::log::info(kViewerLog, "frames: {} updates ({:.2f} ms each), {} drawn by the {} ({:.2f} ms draw, {:.2f} ms present) in {:.1f} s",
        m_updates, ms_of(m_update_time) / updates, m_frames, m_renderer_word, ms_of(m_draw_time) / frames,
        ms_of(m_present_time) / frames, std::chrono::duration<double>(length).count());
    m_updates = 0;
    m_frames = 0;
    m_update_time = m_draw_time = m_present_time = {};
    m_period_start = now;
}

// The picture is sized, not cleared: every paint starts with a layer over
// the whole picture (the panorama, a film's black or a clear).
void Viewer::draw_processor(std::vector<std::uint32_t>& pixels)
{
    pixels.resize(static_cast<std::size_t>(m_width) * m_height);
    // When no canvas can be made over the pixels, nothing is painted and they stay as they are.
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, m_width, m_height, m_cache);
    if (canvas)
        paint(*canvas);
}

void Viewer::redraw()
{
    // The key is taken before painting, so a change made while painting still differs from the
    // stored key and brings another redraw.
    auto const key = frame_key();
    if (m_width == 0 || m_height == 0 || m_ended)
        return;
    if (m_gl) {
        auto const start = Clock::now();
        {
            // The frame is finished and gone before its picture is presented.
            auto frame = m_gl->renderer().begin(m_width, m_height);
            paint(frame);
            frame.finish();
        }
        auto const drawn = Clock::now();
        if (auto presented = m_gl->present(m_width, m_height); !presented)
            quelvara_base::log::warn(kViewerLog, "present: {}", presented.error());
        ++m_frames;
        m_draw_time += drawn - start;
        m_present_time += Clock::now() - drawn;
        // The checker logs its own line ("GPU check {w}x{h}: ...").
        if (m_gpu_check)
            (void)m_checker.after_frame(m_gl->renderer(), m_clock.read(), m_width, m_height, m_cache,
                [this](quelvara4_engine::canvas::Canvas& canvas) { paint(canvas); });
    } else if (m_window) {
        auto const start = Clock::now();
        draw_processor(m_pixels);
        auto const drawn = Clock::now();
        (void)m_window->present(m_pixels, m_width, m_height);
        ++m_frames;
        m_draw_time += drawn - start;
        m_present_time += Clock::now() - drawn;
    } else {
        // With neither a card nor a window nothing was drawn, so the key is not stored and the
        // picture still counts as missing.
        return;
    }
    m_drawn_key = key;
}

void Viewer::paint(quelvara4_engine::canvas::Canvas& canvas)
{
    // The height is set on each paint, before any drawing, because the canvas may differ from the
    // last one in size.
    m_game->set_reference_height(canvas.size().second);
    bool const page = m_front.shows_page();
    bool const planks = m_front.transition().has_value();
    if (!page && !planks) {
        m_game->draw_on(canvas, m_pointer);
        return;
    }
    // During a transition the game is drawn without a pointer and the front end over it; the
    // cursor comes last so that it is not covered.
    if (!page) {
        m_game->draw_on(canvas, std::nullopt);
        m_front.draw_on(canvas);
        m_game->draw_cursor_on(canvas, m_pointer);
        return;
    }
    // The game is not drawn behind a page, so the clear is what covers the previous picture.
    canvas.clear();
    m_front.draw_on(canvas);
    m_game->draw_cursor_on(canvas, m_pointer);
}

std::uint64_t Viewer::frame_key() const
{
    // The key sums up what the next paint would show; equal keys mean that no redraw is needed.
    // Whatever newly affects the picture has to enter it, or the change stays unseen until
    // something else alters the key.
    auto hasher = quelvara_base::SipHasher::frame_key();
    bool const page = m_front.shows_page();
    hasher.write_u8(page ? 1 : 0);
    if (!page) {
        hasher.write_u64(m_game->frame_key(m_width, m_height, m_pointer));
        if (!m_front.transition())
            return hasher.finish();
    } else if (!m_pointer) {
        // The leading 0 or 1 tells a missing pointer from one at the corner: none writes 0, while
        // (0, 0) writes 1, 0, 0.
        hasher.write_u64(0);
    } else {
        hasher.write_u64(1);
        hasher.write_u64(std::bit_cast<std::uint64_t>((*m_pointer)[0]));
        hasher.write_u64(std::bit_cast<std::uint64_t>((*m_pointer)[1]));
    }
    // Reached with a page or a transition, the two cases in which the front end draws.
    m_front.hash_into([&](std::span<const std::uint8_t> bytes) { hasher.write(bytes); });
    return hasher.finish();
}

void Viewer::callback(std::string_view name, std::vector<Value> const& args)
{
    if (!m_script)
        return;
    // The watcher hears the name before the script runs, so also of callbacks that then fail. A
    // failure is logged and the script stays in use.
    if (m_callback_watch)
        m_callback_watch(name);
    if (auto ran = m_script->callback(name, args); !ran)
        quelvara_base::log::error(kViewerLog, "{}", ran.error().display());
}

void Viewer::gui_callbacks()
{
    // A callback may queue further ones, so the queue is taken again until it comes back empty.
    // The count runs across all these rounds, which ends a script whose callbacks keep queueing
    // each other.
    std::size_t run = 0;
    for (;;) {
        auto queued = m_game->take_gui_callbacks();
        if (queued.empty())
            return;
        for (auto const& cb : queued) {
            // Exactly kMaxGuiCallbacks may run without a warning; the next one drops the rest of
            // this round and whatever was queued meanwhile.
            if (run == kMaxGuiCallbacks) {
                quelvara_base::log::warn(kViewerLog, "more than {} interface callbacks in one step: the rest are dropped", kMaxGuiCallbacks);
                (void)m_game->take_gui_callbacks();
                return;
            }
            ++run;
            callback(cb.name, cb.args);
        }
    }
}

// Gives the script the same callback as a film that ends in game_step; without a script it does
// nothing.
void Viewer::movie_finished(std::string const& film) { callback("OnMovieFinished", { Value::of_text(film) }); }

} // namespace quelvara_app::q4
