// The viewer's window events: the pointer routed to the front end or the
// game, the film keys, the full-screen switch, the Shift escape to the game
// library, resizing and closing.
#include "quelvara_app/game4/viewer.h"

#include "quelvara_app/game4/gl.h"
#include "quelvara_base/log.h"
#include "quelvara_base/replace_file.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace quelvara_app::q4 {

namespace {

// Routes window events to the front end, the game or its script. A press, the moves after it and
// its release are tied together by m_press, m_pointer and m_last_pointer, while m_gui_press
// remembers whether the game's own interface took the press. The pointer handlers ask the front
// end first, and the order of the tests after it decides who gets the event. Clicks that hit
// something and films that end are passed on to callback and movie_finished. Closing and the Shift
// escape both save, write the options and then end the run.
constexpr std::string_view kViewerInputLog = "quelvara_app::q4";

// Window positions far off the window (a drag held outside it) are kept
// within a range every later conversion takes.
constexpr double kPositionLimit = 1'000'000.0;

// NaN has to be caught first, because clamp would hand it back unchanged. Infinities become 0 too,
// while 2,500,000 becomes 1,000,000.
double bounded(double v)
{
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, -kPositionLimit, kPositionLimit);
}

// Bounding comes before the cast, since casting a double outside the 32-bit range is undefined.
// The cut is toward zero: -3.7 gives -3.
std::int32_t truncated(double v) { return static_cast<std::int32_t>(std::trunc(bounded(v))); }

std::string pointer_text(double x, double y) { return fmt::format("({}, {})", x, y); }

} // namespace

void Viewer::close_requested()
{
    autosave();
    write_options();
    exit();
}

// The running game's progress since its last warp change is kept, as
// leaving it for the menu keeps it.
void Viewer::autosave()
{
    // With no script or no scene there is no progress to store. A failed save is only logged, so
    // the callers go on to write the options and end the run.
    if (!m_script || !m_game->has_scene())
        return;
    if (auto failed = m_store.save(*m_script, quelvara4_script::runtime::kAutosave))
        quelvara_base::log::error(kViewerInputLog, "{}", *failed);
}

void Viewer::resized(std::uint32_t width, std::uint32_t height)
{
    // Only the upper side is limited: 20000 becomes 16384, but a width or height of 0 is kept.
    m_width = std::min<std::uint32_t>(width, 16384);
    m_height = std::min<std::uint32_t>(height, 16384);
    // An empty key equals no frame key, so the picture is drawn again at the new size even when
    // nothing in the game moved.
    m_drawn_key.reset();
}

void Viewer::exposed() { m_drawn_key.reset(); }

void Viewer::modifiers(bool alt, bool shift, Clock::time_point now)
{
    m_alt = alt;
    // The time limit itself is already too late: Shift counts only while now is earlier than
    // m_escape_until.
    if (!m_escape_until || !shift || now >= *m_escape_until)
        return;
    quelvara_base::log::info(kViewerInputLog, "Quelvara Tidefall stopped: the game library");
    m_back_to_library = true;
    autosave();
    write_options();
    exit();
}

void Viewer::key(Q4Key key, bool pressed, bool repeat)
{
    // Repeats are dropped so that holding F11 switches full screen once instead of flickering.
    if (!pressed || repeat)
        return;
    switch (key) {
    case Q4Key::Enter:
        if (m_alt)
            toggle_fullscreen();
        break;
    case Q4Key::F11:
        toggle_fullscreen();
        break;
    case Q4Key::Space:
    case Q4Key::Escape:
        skip_film();
        break;
    case Q4Key::Other:
        break;
    }
}

void Viewer::pointer_moved(double x, double y, Clock::time_point now)
{
    x = bounded(x);
    y = bounded(y);
    std::uint64_t const t = m_clock.read_at(now);
    double const ms = static_cast<double>(t) / 1000.0;
    m_pointer = std::array { x, y };
    // The history gets y negated, so upward movement counts as positive. Flooring first keeps
    // cells even across zero: x = -0.5 becomes -1, and y = 10.7 becomes -10.
    m_history.moved(truncated(std::floor(x)), -truncated(std::floor(y)), t);
    double const w = m_width, h = m_height;
    if (front_active()) {
        m_front.hover(w, h, m_press.has_value(), x, y, ms);
        m_last_pointer = { x, y };
        return;
    }
    m_game->gui_hover(w, h, x, y);
    // While the game's interface owns the press, neither the view nor a film sees the drag.
    if (!m_gui_press) {
        if (!m_game->playing_movie()) {
            // The view turns by the step since the last move, not since the press: from (100, 50)
            // to (110, 45) it gets 10 and 5. That is why m_last_pointer is updated only after
            // this.
            if (m_press && m_game->look_allowed())
                m_game->view().drag(m_game->inverse_look(), static_cast<float>(x - m_last_pointer[0]),
                    static_cast<float>(m_last_pointer[1] - y));
        } else if (m_press) {
            m_game->movie_drag(w, h, x, y);
        }
    } else if (m_press) {
        m_game->gui_drag(x, y);
    }
    m_last_pointer = { x, y };
}

// Until the next move there is no position, so a press in the meantime is ignored.
void Viewer::pointer_left() { m_pointer.reset(); }

void Viewer::left_button(bool pressed, Clock::time_point now)
{
    double const w = m_width, h = m_height;
    if (pressed) {
        if (!m_pointer)
            return;
        auto const [x, y] = *m_pointer;
        m_press = std::array { x, y };
        m_last_pointer = { x, y };
        if (front_active()) {
            (void)m_front.press(w, h, x, y);
            return;
        }
        m_gui_press = m_game->gui_press(w, h, x, y);
        if (m_gui_press)
            return;
        if (m_game->playing_movie()) {
            m_game->movie_press(w, h, x, y);
            return;
        }
        if (m_game->look_allowed() && !m_game->inertia().held())
            m_game->inertia().hold();
        return;
    }

    // The press is taken out before any test, so every path below leaves none held. A release
    // without a press stops here.
    auto press = std::exchange(m_press, std::nullopt);
    if (!press || !m_pointer)
        return;
    auto const [x, y] = *m_pointer;
    std::uint64_t const t = m_clock.read_at(now);
    double const ms = static_cast<double>(t) / 1000.0;
    if (front_active()) {
        (void)m_front.release(w, h, m_store, x, y, ms);
        return;
    }
    bool const was = std::exchange(m_gui_press, false);
    // A shown interface is offered the release even when the press began outside it. If it returns
    // no actions, a press it had taken ends here, and any other goes on to the film or the scene.
    if (was || m_game->gui_shown()) {
        if (auto actions = m_game->gui_release(w, h, x, y)) {
            for (auto const& action : *actions) {
                if (std::holds_alternative<quelvara4_engine::dialog::HideAnswers>(action))
                    m_game->dialogs().hide_answers();
                else if (auto const* cb = std::get_if<quelvara4_engine::dialog::Callback>(&action))
                    callback(cb->function, cb->args);
            }
            gui_callbacks();
            return;
        }
        if (was)
            return;
    }
    if (m_game->playing_movie()) {
        if (auto film = m_game->movie_release(w, h, x, y))
            movie_finished(*film);
        return;
    }
    if (m_game->hud_takes_release(w, h, x, y))
        return;
    float const dx = static_cast<float>((*press)[0]) - static_cast<float>(x);
    float const dy = static_cast<float>((*press)[1]) - static_cast<float>(y);
    // Only the end points count, so a drag that returns to its start is still a click. Offsets of
    // 12 and 16 make exactly 20 and are no click; 12 and 15 make about 19.2 and are.
    bool const click = std::sqrt(dx * dx + dy * dy) < kClickDistance;
    std::optional<std::string> hit;
    if (click)
        hit = m_game->click(m_width, m_height, truncated(x), truncated(y));
    auto const speed = m_history.speed(t);
    // Runs for clicks as well as drags, because the press may have put the inertia on hold.
    m_game->inertia().release(speed[0], speed[1], m_game->inverse_look(), t);
    if (!click)
        return;
    quelvara_base::log::info(kViewerInputLog, "click at {}: {}", pointer_text(x, y), hit ? fmt::format("Some(\"{}\")", *hit) : "None");
    if (hit)
        callback("OnWarpObjectHit", { quelvara4_script::engine::Value::of_text(*hit) });
}

void Viewer::skip_film()
{
    if (!m_script || front_active())
        return;
    auto film = m_game->skip_movie();
    if (!film)
        return;
    // Forgets a press made on the film, so that letting go after the skip is not taken as a click
    // in the scene.
    if (!m_gui_press)
        m_press.reset();
    movie_finished(*film);
}

void Viewer::toggle_fullscreen()
{
    m_full_screen = !m_full_screen;
    quelvara_base::log::info(kViewerInputLog, "full screen {}", m_full_screen ? "on" : "off");
    if (m_window)
        m_window->set_fullscreen(m_full_screen);
    // Settings are present only after keep_settings. A failed write is ignored and the switch
    // stays in effect.
    if (m_settings) {
        m_settings->fullscreen = m_full_screen;
        (void)quelvara4_engine::settings::save_settings(m_home / quelvara4_engine::settings::kSettingsFile, *m_settings);
    }
}

void Viewer::write_options()
{
    if (!m_options_path)
        return;
    auto const text = m_front.settings().write();
    std::error_code ec;
    std::filesystem::create_directories(m_options_path->parent_path(), ec);
    if (auto written = quelvara_base::replace_file(*m_options_path, text); !written)
        quelvara_base::log::warn(kViewerInputLog, "{}: {}", m_options_path->string(), written.error().message());
}

} // namespace quelvara_app::q4
