// The game-2 engine's pauses in play: the please-wait page that a music copy
// shows while the input is held back and replayed after it, and the disc
// page that a missing disc opens.
#include "quelvara2_engine/engine/engine.h"

#include <algorithm>
#include <limits>

namespace quelvara2_engine::engine {

namespace {

std::int32_t saturating_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(a) + std::int64_t(b),
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void add_to(std::pair<std::int32_t, std::int32_t>& sum, std::int32_t dx, std::int32_t dy)
{
    sum = { saturating_add(sum.first, dx), saturating_add(sum.second, dy) };
}

} // namespace

// ---- Input held back during a pause ----

bool Engine::hold_escape()
{
    if (!input_held())
        return false;
    auto& held = m_audio.media.held_escapes;
    held = held == std::numeric_limits<std::uint32_t>::max() ? held : held + 1;
    return true;
}

bool Engine::hold_pointer(std::int32_t x, std::int32_t y)
{
    if (!input_held())
        return false;
    m_audio.media.held_pointer = std::pair { x, y };
    return true;
}

bool Engine::hold_moves(std::int32_t dx, std::int32_t dy, bool motion)
{
    if (!input_held())
        return false;
    add_to(motion ? m_audio.media.held_motion : m_audio.media.held_moves, dx, dy);
    return true;
}

bool Engine::hold_button(bool left, bool down)
{
    if (!input_held())
        return false;
    // The first button change of a pause starts from the live buttons.
    auto& held = m_audio.media.held_buttons;
    if (!held)
        held = std::pair { m_input.left_down, m_input.right_down };
    (left ? held->first : held->second) = down;
    return true;
}

// ---- The please-wait page ----

void Engine::wait_pass(std::optional<std::span<std::uint16_t>> frame)
{
    auto& media = m_audio.media;
    if (!media.wait_page) {
        media.wait_page = true;
        // A page the player has open stays up through the pause (its input
        // held like any other); over the play the please-wait page shows.
        auto m = take_menu();
        if (!m->page())
            build_over_play(*m, menu::PageKind::PleaseWait, 0, false);
        m_menus.menu = std::move(m);
    }
    // The music goes on under the page.
    (void)music_frame();
    menu_pass(frame);
    (void)wait_frame();
}

bool Engine::wait_frame()
{
    auto& media = m_audio.media;
    if (media.wait_frames == 0)
        return false;
    media.wait_frames -= 1;
    if (media.wait_frames != 0)
        return true;
    media.wait_page = false;
    // The please-wait page goes; a menu left without a page gives the mode back.
    if (m_menus.menu) {
        auto m = take_menu();
        if (m->page() && m->page()->kind == menu::PageKind::PleaseWait) {
            (void)m->take_page();
            m->set_run_state(menu::state::Idle);
        }
        if (m_mode == LoopType::Menu && !m->page())
            leave_menu_loop(std::exchange(m->input().click, false));
        m_menus.menu = std::move(m);
    }
    // The script section that waited for the copy goes on.
    with_script([](Script& s, script::host::Host& host) { s.resume_if_pending(host); });
    auto const escapes = std::exchange(media.held_escapes, 0);
    auto const motion = std::exchange(media.held_motion, { 0, 0 });
    auto const moves = std::exchange(media.held_moves, { 0, 0 });
    auto const at = std::exchange(media.held_pointer, std::nullopt);
    auto const buttons = std::exchange(media.held_buttons, std::nullopt);
    for (std::uint32_t k = 0; k < escapes; ++k)
        escape();
    if (motion != std::pair<std::int32_t, std::int32_t> { 0, 0 })
        mouse_motion(motion.first, motion.second);
    if (moves != std::pair<std::int32_t, std::int32_t> { 0, 0 })
        pointer_moved(moves.first, moves.second);
    if (at)
        pointer(at->first, at->second);
    if (buttons) {
        if (buttons->first && !m_input.left_down)
            click(m_clock.clock);
        else if (!buttons->first && m_input.left_down)
            release();
        if (buttons->second && !m_input.right_down)
            right_click();
        else if (!buttons->second && m_input.right_down)
            right_release();
    }
    return true;
}

// ---- The disc page ----

void Engine::open_disc_page()
{
    auto& media = m_audio.media;
    media.disc_asked = false;
    auto m = take_menu();
    m->set_wanted_disc(media.asked_disc);
    // The first look for the disc comes a full poll interval later.
    m->set_last_poll(m_clock.tick_count);
    m->input().click = enter_menu_loop();
    // The game cannot go on without the disc: Escape leaves the page up.
    m->input().escape_closes = false;
    m->input().own_pointer = true;
    build_over_play(*m, menu::PageKind::Cd, media.asked_disc, true);
    m->set_run_state(menu::state::WaitDisc);
    m_menus.menu = std::move(m);
}

} // namespace quelvara2_engine::engine
