// The turn toward an exit before its transition film, the presses polled
// during it, and the music ducked under a spoken line.
#include "quelvara_engine/game1/engine.h"

#include <utility>

namespace quelvara_engine::engine {

// ---------------------------------------------------------------- the turn before a transition, ducking

Task<void> Engine::turn_to_transition(float yaw, float pitch)
{
    // The view turns toward the exit, a frame at a time, with the sounds,
    // the place's sprites and the guests going on.
    if (!m_place_view.loaded())
        co_return;
    apply_view_keys();
    turn::TransitionTurn turning(Warp::exe_pi(), m_view.warp.yaw, m_view.warp.pitch, yaw, pitch, m_view.zoom_flag || m_story.vars.get("zoom") != 0);
    bool first = true;
    while (!m_sys->stop) {
        if (!first) {
            turn_poll();
            auto now = stored_view();
            turning.set_angles(now.yaw, now.pitch);
        }
        first = false;
        auto step = turning.next_frame(!m_ui.menu_request);
        if (!step)
            break;
        if (step->zooming)
            m_view.warp.set_hfov(step->zoom);
        set_view(step->yaw, step->pitch);
        co_await poll_new_sound();
        ambient_frame();
        m_view.pointer.current = m_view.pointer.stored = Point { 320, 240 };
        m_sys->pointer_x = 320;
        m_sys->pointer_y = 240;
        m_view.pointer.last_seen = sys_pointer();
        m_sys->cursor_warp = std::pair { 320, 240 };
        animate_sprites();
        render_view();
        if (bar::guests_present_and_shown(*this))
            bar::draw_guests(*this, m_sys->frame, std::nullopt);
        co_await m_sys->next_frame();
    }
    m_view.warp.set_hfov(turn::kTurnFov);
    m_view.zoom_flag = false;
    m_story.vars.set("zoom", 0);
}

bar::BarInput Engine::poll_presses()
{
    bar::BarInput in;
    while (auto input = m_sys->poll_event()) {
        if (input->tag == sys::Input::Tag::Press)
            ((input->button & 1) == 0 ? in.left : in.right) = true;
        else if (input->tag == sys::Input::Tag::KeyDown && input->key == sys::Key::of(sys::Key::Tag::Escape))
            in.escape = true;
    }
    return in;
}

void Engine::turn_poll()
{
    auto const in = poll_presses();
    if (in.left)
        return;
    poll_view_keys_with(false, m_sys->enhancements.arrow_keys);
    // A double click on an exit (its second press came during the turn)
    // skips the transition film. With a menu request pending, only a seen
    // request away from an exit keeps the film.
    auto& dc = m_sys->double_click();
    if (std::exchange(dc.fired, false)) {
        bool const on_exit = m_navigation.cursor.kind == cursor::Kind::Zone;
        bool const skip = m_ui.menu_request ? !(m_ui.menu_request_seen && !on_exit) : on_exit;
        if (skip)
            dc.film_skip = true;
    }
    bar::right_and_escape_rules(*this, in.right, in.escape);
}

void Engine::duck_music_for_line() { m_music.duck(true, std::nullopt); }

void Engine::unduck_music() { m_music.unduck(std::nullopt); }

} // namespace quelvara_engine::engine
