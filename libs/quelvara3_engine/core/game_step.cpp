// The frame step: the script at 15 Hz in a catch-up loop, then the frame of
// the current mode, then what every frame does; the host's skip key and the
// starts a host asks for.
#include "quelvara3_engine/core/game.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/hooks/dispatch.h"
#include "quelvara3_engine/hooks/ldmorts.h"

#include <utility>

namespace quelvara3_engine::core {

namespace {
constexpr double kTick = 1.0 / 15.0;
constexpr double kMaxCameraGap = 0.5;
// The inventory strip fades by this much at most once in this many seconds.
constexpr float kFadeStep = 0.2f;
constexpr double kFadePeriod = 0.02;
} // namespace

void Game::step(double now)
{
    m_clock.frame_time = m_clock.previous ? static_cast<float>(now - *m_clock.previous) : 0.0f;
    m_clock.previous = now;
    m_clock.now = now;
    m_menu_mode.still = false;

    if (m_script && m_pending_value)
        quelvara2_engine::script::hand_over_yaw(*m_script, *std::exchange(m_pending_value, std::nullopt));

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
        video_step();
        break;
    case Mode::Warp:
        warp_frame();
        break;
    case Mode::Inventory:
    case Mode::Subjects:
        overlay_frame();
        break;
    case Mode::Dialog:
        if (is_2004())
            dialog_frame_2004();
        else
            dialog_frame();
        break;
    case Mode::Menu:
        menu_frame();
        break;
    case Mode::Screen:
        screen_frame();
        break;
    case Mode::Puzzle2004:
        puzzle_frame_2004();
        break;
    case Mode::Carte2004:
        carte_frame_2004();
        break;
    case Mode::Idle:
        break;
    }
    common_tail(due);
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
            else if (is_2004())
                ship_look_frame();
            else
                m_look.frame(m_camera);
            m_camera.set_fov(w, h, sway_fov(!m_look_locked));
        } else {
            if (!m_sway_on)
                m_camera.set_fov(w, h, quelvara2_engine::camera::kDefaultFov);
            auto const [running, zoom_reset] = is_2004() ? ship_turn_step(w, h) : m_turn.step(m_camera, m_zoom, w, h);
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

    bool const drawn = draw_warp_only();

    if (drawn) {
        fade_inventory_strip();
        if (is_2004())
            draw_inventory_items_2004();
        else
            draw_inventory_items();
    }
    if (drawn && m_mode == Mode::Warp) {
        if (is_2004())
            draw_followers_2004();
        draw_warp_cursor();
    }

    if (m_click && !m_sprite_under_centre)
        m_sprite_under_centre = sprite_under_centre();

    auto waits = with_script([](Script& s, host::Host& h) { return s.check_waits(h); });
    bool const wait_ended = waits && *waits;
    if (wait_ended) {
        // A wait that ended takes this frame: no clicks, no frame step, and
        // the end-of-frame clearing is left for the next frame.
        m_click = false;
        if (flips_texts(drawn, m_mode, m_edition_variant))
            flip_texts();
    } else {
        // No click is resolved and no frame step runs while a scripted turn
        // is running.
        if (m_turn_state == kNoTurn) {
            if (m_click) {
                sprite_clicks();
                if (m_click && m_mode == Mode::Warp)
                    zone_click();
            }
            auto const [yaw, pitch] = m_camera.angles();
            with_script([yaw, pitch](Script& s, host::Host& h) { s.gere_frame(h, yaw, pitch); });
            if (is_2004()) {
                // A light dialogue plays over the view.
                if (m_dialog2004 && m_dialog2004->light)
                    dialog_frame_2004();
                carte_hand_2004();
            } else {
                with_script([this](Script& s, host::Host&) {
                    hooks::Hx hx { *this, s };
                    hooks::frame(hx);
                });
            }
            if (m_mode != Mode::Inventory && m_mode != Mode::Subjects)
                click_scan();
            if (m_mode == Mode::Warp || m_mode == Mode::Subjects)
                place_sounds();
        }
        if (flips_texts(drawn, m_mode, m_edition_variant))
            flip_texts();
        end_of_view_frame();
    }
    if (is_2004())
        m_ship.step(m_camera, static_cast<float>(dt));
}

bool Game::flips_texts(bool drawn, Mode mode, std::uint8_t variant)
{
    if (!drawn || mode == Mode::Dialog)
        return false;
    // Only the CD list's variant flips the texts over films.
    return variant == 0 || (mode != Mode::Intro && mode != Mode::Video);
}

void Game::fade_inventory_strip()
{
    auto& run = m_run;
    if (run.inventory_open || !(run.inventory_fade > 0.0f))
        return;
    if (m_clock.now - run.inventory_fade_time > kFadePeriod) {
        run.inventory_fade -= kFadeStep;
        run.inventory_fade_time = m_clock.now;
    }
}

// The clearing at the end of a view frame, which depends on the mode the
// frame ended in.
void Game::end_of_view_frame()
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
        complete_move();
    }
    if (is_2004())
        m_double_click = false;
    if (m_script)
        m_script->set_key(quelvara2_engine::script::key::ClicZone, 0);
}

// A full screen over the view: the scarab's (and no screen at all) shows
// the view and the cursor behind it; the clicks of the frame go to the
// screen, and a screen that ends is stopped.
void Game::screen_frame()
{
    auto const screen = m_run.screen;
    if (!screen || *screen == Screen::Scarabee) {
        (void)draw_warp_only();
        draw_interface_cursor();
    }
    bool const click = std::exchange(m_click, false);
    bool const right_click = std::exchange(m_right_click, false);
    if (!screen)
        return;
    auto const stays = with_script([&](Script& s, host::Host&) {
        hooks::Hx hx { *this, s };
        return hooks::screens::frame(hx, *screen, click, right_click);
    });
    if (stays && !*stays)
        stop_screen();
}

void Game::common_tail(double due)
{
    if (is_2004()) {
        logo_step_2004();
        pump_music_2004();
        if (m_bink2004.music && !m_bink2004.music->pump(m_audio))
            m_bink2004.music.reset();
        // The 2004 music's tick runs once in a step that had a script tick due.
        if (due >= kTick)
            tick_music_2004();
    } else {
        // The ankh coffer of "ldmorts" is watched in every mode.
        with_script([this](Script& s, host::Host&) {
            hooks::Hx hx { *this, s };
            hooks::ldmorts::coffer_frame(hx);
        });
    }
}

void Game::skip()
{
    if (is_2004()) {
        // A 2004 film playing or about to start ends at its next step.
        if (m_bink2004.playing || m_bink2004.cine)
            m_skip = true;
        return;
    }
    // An HNM film that is not held (the travel films are) ends at once, and
    // every sound effect with it.
    if (m_films.playing && !m_films.playing->held) {
        sfx_stop_all();
        end_video();
    }
}

} // namespace quelvara3_engine::core
