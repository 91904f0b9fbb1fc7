// The game-2 engine's clock and 15 Hz tick, the mouse look and turn of each
// frame, and the input operations, which only record what happened.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/precision.h"

#include <algorithm>
#include <limits>

namespace quelvara2_engine::engine {

namespace {

// 1/15 as a single-precision value, taken as a double.
constexpr double kTickStep = 0.06666667014360428;
constexpr double kDoubleClick = 0.2;
constexpr std::int32_t kBagCursorFrame = 40;

} // namespace

// ---- Clock and tick ----

double Engine::next_tick_after(double last) const
{
    return camera::Fpu(m_camera.fpu).add(last, kTickStep);
}

void Engine::set_clock(double now)
{
    // A please-wait pause holds the clock's ticks.
    if (m_audio.media.wait_frames != 0) {
        m_clock.clock = now;
        return;
    }
    bool const due = std::exchange(m_clock.tick_due, false);
    if (due) {
        tick();
        m_clock.next_tick = next_tick_after(m_clock.last_clock);
    }
    m_clock.clock = now;
    m_clock.last_clock = now;
    m_clock.tick_due = now > m_clock.next_tick;
}

void Engine::tick()
{
    m_clock.tick_count += 1;
    m_anims.tick = m_clock.tick_count;
    m_clock.anim_step = m_clock.cursor_step = m_clock.tick_marker = true;
    double const now = m_clock.clock;
    // The fade first; a dialogue tick then keeps the music fed before the
    // dialogue steps.
    fade_step();
    if (m_mode == LoopType::Dialog) {
        (void)music_frame();
        dialog_tick();
    }
    double const previous = std::exchange(m_clock.last_tick_clock, now);
    if (m_script)
        m_script->tick(now, previous);
    if (m_menus.menu)
        m_menus.menu->input().tick = true;
}

bool Engine::turn_or_look()
{
    if (!m_move.turn) {
        if (m_script) {
            m_look.yaw_limit = m_script->key_value(script::key::LimiteAngleWarpX);
            m_look.pitch_limit = m_script->key_value(script::key::LimiteAngleWarpY);
        }
        m_look.frame(m_camera);
        return false;
    }
    auto [running, zoom_reset] = m_move.turn->step(m_camera, m_move.zoom, static_cast<std::uint32_t>(m_renderer.width),
        static_cast<std::uint32_t>(m_renderer.height));
    (void)zoom_reset;
    if (!running) {
        m_move.turn.reset();
        m_move.move_ready = true;
    }
    return running;
}

std::optional<std::pair<std::uint32_t, std::size_t>> Engine::zone_under_centre() const
{
    if (!m_world.entered_view)
        return std::nullopt;
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(*m_world.entered_view));
    if (!view)
        return std::nullopt;
    auto ray = m_camera.ray(m_camera.cx, m_camera.cy);
    auto zone = quelvara2_data::wam::pick(view->zones, double(ray.x), double(ray.y), double(ray.z));
    if (!zone)
        return std::nullopt;
    return std::pair { *m_world.entered_view, *zone };
}

void Engine::refresh_hovered_zone() { m_world.hovered_zone = zone_under_centre(); }

// ---- Input ----

void Engine::click(double now)
{
    if (hold_button(true, true))
        return;
    m_input.left_down = true;
    m_input.double_click = m_input.last_click && now - *m_input.last_click < kDoubleClick;
    m_input.last_click = now;
    m_input.clicked = true;
    if (m_mode == LoopType::Menu)
        menu_click();
    else if (!m_dialogs.dialog)
        m_input.click_pending = true;
    else
        m_dialogs.dialog->set_skip(true);
}

void Engine::empty_hand()
{
    m_ui.cursor.shown = false;
    m_copies.objetenmain = 0;
    if (m_script) {
        m_script->set_key(script::key::ObjetEnMain, 0);
        m_script->hand_drawn = false;
        m_script->hand_slot = -1;
        m_script->hand_sprite = 0;
        m_script->hand_changed = false;
    }
    if (m_ui.hand.shown)
        m_ui.hand.object = 0;
    m_ui.hand.shown = false;
    m_ui.second_hand.shown = false;
}

void Engine::right_click()
{
    if (hold_button(false, true))
        return;
    m_input.right_down = true;
    if (m_mode != LoopType::Warp) {
        m_input.right_state = 1;
        return;
    }
    // The blackbird's song menu keeps the right click: it only stops the look.
    if (m_puzzles.blackbird.menu_shown) {
        m_look.yaw_speed = 0.0f;
        m_look.pitch_speed = 0.0f;
        return;
    }
    // Over a dialogue or an open object overlay the right click only empties
    // the hand: the bag stays as it is and the overlay waits for its click.
    if (m_dialogs.dialog || m_ui_state.overlays.any_shown()) {
        empty_hand();
        m_look.yaw_speed = 0.0f;
        m_look.pitch_speed = 0.0f;
        return;
    }
    m_input.right_state = 1;
    m_input.bag_open = !m_input.bag_open;
    if (!m_input.bag_open) {
        empty_hand();
    } else {
        m_ui.cursor = HandSprite { true, 0, 0, kBagCursorFrame };
        if (m_script) {
            m_script->hand_drawn = true;
            m_script->hand_slot = kBagCursorFrame;
        }
        m_input.pointer_x = static_cast<std::int32_t>(m_renderer.width / 2);
        m_input.pointer_y = static_cast<std::int32_t>(m_renderer.height / 2);
    }
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
}

void Engine::right_release()
{
    if (hold_button(false, false))
        return;
    m_input.right_down = false;
}

void Engine::pointer(std::int32_t x, std::int32_t y)
{
    if (hold_pointer(x, y))
        return;
    m_input.pointer_x = std::clamp<std::int32_t>(x, 0, static_cast<std::int32_t>(std::max<std::uint64_t>(m_screen_w, 1) - 1));
    m_input.pointer_y = std::clamp<std::int32_t>(y, 0, static_cast<std::int32_t>(std::max<std::uint64_t>(m_screen_h, 1) - 1));
    if (m_menus.menu) {
        auto const [mx, my] = menu_point(x, y, m_screen_w, m_screen_h);
        m_menus.menu->input().x = mx;
        m_menus.menu->input().y = my;
    }
}

void Engine::pointer_moved(std::int32_t dx, std::int32_t dy)
{
    if (hold_moves(dx, dy, false))
        return;
    // The host reports the pointer's moves over a menu too; they point at the
    // menu's buttons and must not turn the view waiting behind it.
    if (m_mode != LoopType::Menu)
        m_look.mouse(m_camera.fpu, dx, dy);
    refresh_hovered_zone();
}

void Engine::mouse_motion(std::int32_t dx, std::int32_t dy)
{
    if (hold_moves(dx, dy, true))
        return;
    auto clamp = [](std::int32_t v, std::int32_t d, std::size_t size) {
        std::int64_t const hi = std::max<std::int64_t>(0, std::int64_t(size) - 1);
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(v) + d, 0, hi));
    };
    m_input.pointer_x = clamp(m_input.pointer_x, dx, m_renderer.width);
    m_input.pointer_y = clamp(m_input.pointer_y, dy, m_renderer.height);
    m_look.mouse(m_camera.fpu, dx, dy);
    refresh_hovered_zone();
}

std::pair<float, float> Engine::angles_deg() const
{
    auto ray = m_camera.ray(m_camera.cx, m_camera.cy);
    auto [yaw, pitch] = camera::direction_angles(m_camera.fpu, ray);
    return { yaw * 57.29578f, pitch * 57.29578f };
}

} // namespace quelvara2_engine::engine
