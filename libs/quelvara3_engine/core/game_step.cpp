// The frame step: the script at 15 Hz in a catch-up loop, then the frame of
// the current mode, then what every frame does.
#include "quelvara3_engine/core/game.h"

#include "quelvara2_engine/camera/precision.h"

namespace quelvara3_engine::core {

namespace {
constexpr double kTick = 1.0 / 15.0;
constexpr double kMaxCameraGap = 0.5;
} // namespace

void Game::step(double now)
{
    m_clock.frame_time = m_clock.previous ? static_cast<float>(now - *m_clock.previous) : 0.0f;
    m_clock.previous = now;
    m_clock.now = now;

    if (m_script && m_pending_value) {
        m_pending_value.reset();
        not_built("script value hand-over");
    }

    double const due = now - m_clock.script;
    while (now - m_clock.script >= kTick) {
        double const previous = m_clock.script;
        m_clock.script += kTick;
        if (m_script && m_script->tick(m_clock.script, previous) && is_2004()) {
            auto const value = script_rand();
            if (m_script->var("RND"))
                m_script->set_var("RND", value % 100);
        }
        ++m_clock.ticks;
        m_clock.tick_view = true;
        m_clock.tick_dialog = true;
    }

    switch (m_mode) {
    case Mode::Intro:
    case Mode::Video:
        not_built("video_step");
        break;
    case Mode::Warp:
        warp_frame();
        break;
    case Mode::Inventory:
    case Mode::Subjects:
        not_built("overlay_frame");
        break;
    case Mode::Dialog:
        not_built(is_2004() ? "2004 dialogue frame" : "dialog_frame");
        break;
    case Mode::Menu:
        not_built("menu_frame");
        break;
    case Mode::Screen:
        not_built("screen frame");
        m_click = false;
        m_right_click = false;
        break;
    case Mode::Puzzle2004:
        not_built("2004 puzzle frame");
        break;
    case Mode::Carte2004:
        not_built("2004 map frame");
        break;
    case Mode::Idle:
        break;
    }
    if (is_2004() && due >= kTick)
        not_built("2004 music tick");
    common_tail();
}

void Game::warp_frame()
{
    if (m_dialog_ended) {
        m_dialog_ended = false;
        with_script([](Script& s, host::Host& h) { s.dialog_ended(h); });
    }

    double dt = 0.0;
    if (m_clock.camera)
        dt = std::min(m_clock.now - *m_clock.camera, kMaxCameraGap);
    m_clock.camera = m_clock.now;
    // The camera is in precision mode 0: the sum is formed in double.
    m_clock.accumulator = static_cast<float>(double(m_clock.accumulator) + dt * 25.0);

    if (m_script) {
        m_look.yaw_limit = m_script->key_value(quelvara2_engine::script::key::LimiteAngleWarpX);
        m_look.pitch_limit = m_script->key_value(quelvara2_engine::script::key::LimiteAngleWarpY);
        if (is_2004())
            m_look.yaw_range = std::pair { m_script->var("LIMITEANGLEWARPXMIN").value_or(0), m_script->var("LIMITEANGLEWARPXMAX").value_or(0) };
    }

    bool turn_ended = false;
    auto const w = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_view_w, 0xFFFFFFFF));
    auto const h = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_view_h, 0xFFFFFFFF));
    while (m_clock.accumulator >= 1.0f) {
        m_clock.accumulator -= 1.0f;
        if (m_turn_state == kNoTurn) {
            if (m_look_locked)
                m_look.frame_locked(m_camera);
            else
                m_look.frame(m_camera);
            if (m_sway_on)
                not_built("sway");
            m_camera.set_fov(w, h, quelvara2_engine::camera::kDefaultFov);
        } else {
            if (!m_sway_on)
                m_camera.set_fov(w, h, quelvara2_engine::camera::kDefaultFov);
            auto const [running, zoom_reset] = m_turn.step(m_camera, m_zoom, w, h);
            (void)zoom_reset;
            if (!running) {
                m_turn_state = kNoTurn;
                m_complete_move = true;
                turn_ended = true;
                break;
            }
        }
    }
    if (!turn_ended)
        pick_centre();

    not_built("draw_warp_only");
    bool const drawn = false;

    if (m_click && !m_sprite_under_centre)
        not_built("sprite_under_centre");

    auto waits = with_script([](Script& s, host::Host& h) { return s.check_waits(h); });
    bool const wait_ended = waits && *waits;
    if (wait_ended) {
        m_click = false;
    } else {
        if (m_turn_state == kNoTurn) {
            if (m_click) {
                not_built("sprite_clicks");
                if (m_click && m_mode == Mode::Warp)
                    not_built("zone_click");
            }
            auto const [yaw, pitch] = m_camera.angles();
            with_script([yaw, pitch](Script& s, host::Host& h) { s.gere_frame(h, yaw, pitch); });
            if (is_2004())
                not_built("2004 dialogue frame and map hand");
            else
                not_built("place hooks");
            if (m_mode != Mode::Inventory && m_mode != Mode::Subjects)
                not_built("click_scan");
            if (m_mode == Mode::Warp || m_mode == Mode::Subjects)
                not_built("place sounds");
        }
    }
    if (drawn && m_mode != Mode::Dialog)
        flip_texts();
    {
        m_click = false;
        bool const warp_like = m_mode == Mode::Warp || m_mode == Mode::Subjects;
        m_right_click = false;
        if (warp_like) {
            m_sprite_under_centre.reset();
            if (m_script)
                m_script->click_pending = false;
        }
        if (m_complete_move && (warp_like || !m_pending_destination)) {
            m_complete_move = false;
            not_built("complete_move");
        }
        if (is_2004())
            m_double_click = false;
        if (m_script)
            m_script->set_key(quelvara2_engine::script::key::ClicZone, 0);
    }
    if (is_2004())
        not_built("ship camera");
}

void Game::common_tail()
{
    if (is_2004())
        not_built("2004 films and music");
    else
        not_built("coffer_frame");
}

void Game::skip()
{
    // Only films are skipped, and none plays before the film code exists.
    not_built("skip");
}

} // namespace quelvara3_engine::core
