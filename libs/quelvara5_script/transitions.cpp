// View transitions: no effect, a camera turn toward the clicked place, or a
// zoom with a fade; the view changes in the middle and the new view's enter
// script runs while the transition waits.
#include "quelvara5_script/game.h"

namespace quelvara5_script::game {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kNinth = 0.11111111f;
constexpr float kZoomOut = 0.34906587f; // 20 degrees

} // namespace

void Game::start_transition(std::string scene, std::int32_t view, Fx fx)
{
    Transition t;
    t.scene = std::move(scene);
    t.view = view;
    t.fx = fx;
    // The field of view at the start is kept, as the zoom is measured from it and returns to it.
    t.fov = fov;
    if (fx == Fx::Centring)
        t.centring = m_engine.borrow()->centring_start();
    m_transitions.push_back(std::move(t));
    // This first step takes no time but already does work: with NoFx it changes the view within
    // this call.
    continue_transition(0.0f);
}

void Game::continue_transition(float dt)
{
    if (m_transitions.empty())
        return;
    Transition& t = m_transitions.back();
    // While entered is set, the enter script holds the transition still; release_transition lets
    // it go on.
    if (t.entered || t.finished)
        return;
    t.touched = true;
    bool step = false;
    switch (t.fx) {
    case Fx::NoFx: step = false; break;
    case Fx::Centring: step = t.phase == 0; break;
    case Fx::ZoomAndFade: step = t.phase == 0 || t.phase == 1 || t.elapsed + dt <= 0.35f; break;
    }
    sprite_step = std::pair { step, static_cast<double>(dt) };
    auto finish = [&] {
        m_transitions.back().finished = true;
        (void)request(engine::requests::TransitionEnd {});
    };
    switch (t.fx) {
    case Fx::ZoomAndFade:
        if (t.phase == 0) {
            t.elapsed += dt;
            // The zoom in lasts a quarter of a second: at 0.1 l is 0.4, and the view has narrowed
            // by 0.4 of 20 degrees.
            float l = std::min(t.elapsed * 4.0f, 1.0f);
            float turn = -kPi * kNinth;
            (void)request(engine::requests::TransitionFov { t.fov + l * turn, l });
            if (t.elapsed > 0.25f)
                t.phase = 1;
        } else if (t.phase == 1) {
            t.phase = 2;
            t.elapsed = 0;
            change_view();
        } else {
            t.elapsed += dt;
            if (t.elapsed <= 0.35f) {
                // The factor is 1 / 0.35, so f falls from 1 to 0 over the second half and is 0.5
                // at 0.175. Meanwhile the view narrows from 20 degrees too wide back to the kept
                // value.
                float f = std::max(t.elapsed * -2.857143f + 1.0f, 0.0f);
                float turn = -kPi * kNinth;
                float wide = t.fov + kZoomOut;
                (void)request(engine::requests::TransitionFov { wide + (1.0f - f) * turn, f });
            } else {
                (void)request(engine::requests::TransitionFov { t.fov, 0.0f });
                finish();
            }
        }
        break;
    case Fx::Centring:
        if (t.phase == 0) {
            t.elapsed += dt;
            if (m_engine.borrow()->camera_step(dt)) {
                t.phase = 1;
                t.elapsed = 0;
            }
        } else if (t.phase == 1) {
            // The phase must move on before change_view, which can call continue_transition again
            // when no enter script runs; that inner call then finds phase 2 and finishes.
            t.phase = 2;
            m_engine.borrow()->camera_restore(t.centring);
            change_view();
        } else {
            finish();
        }
        break;
    case Fx::NoFx:
        if (t.phase == 0) {
            t.phase = 1;
            change_view();
        } else {
            finish();
        }
        break;
    }
}

void Game::change_view()
{
    // An index stays good if m_transitions grows during the requests below, where a reference
    // could dangle; scene and view are copied for the same reason.
    std::size_t position = m_transitions.size() - 1;
    Transition& t = m_transitions[position];
    t.entered = true;
    std::string scene = t.scene;
    std::int32_t view = t.view;
    // A view that does not load leaves the game where it was: the address
    // stays, no enter script runs, and the transition goes on to its end.
    if (!request(engine::requests::LoadView { scene, view })) {
        log("LoadView: the view " + std::to_string(view) + " of " + scene + " did not load; the game stays where it was");
        m_transitions[position].entered = false;
        release_transition();
        return;
    }
    m_script.set_entered_view(scene, view);
    auto task = m_script.file_task(scripts_path("on_enter_view_" + scene + ".lua"));
    if (task) {
        // Here entered stays set, so the transition waits while the enter script runs.
        push_run(std::move(*task), std::nullopt, false, false, true);
        return;
    }
    m_transitions[position].entered = false;
    release_transition();
}

void Game::release_transition()
{
    if (m_transitions.empty())
        return;
    Transition& t = m_transitions.back();
    // The second half of the zoom needs real time to pass, so it is left to later steps; the other
    // effects can finish at once.
    if (t.fx == Fx::ZoomAndFade) {
        t.touched = true;
        return;
    }
    // The step of zero length overwrites sprite_step, so the value from before it is put back
    // afterwards.
    auto kept = sprite_step;
    continue_transition(0.0f);
    if (kept)
        sprite_step = kept;
}

} // namespace quelvara5_script::game
