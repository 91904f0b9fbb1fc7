// The game object's pointer routing: the dialogue panel first, then the
// in-game screens, and what a click in the scene hits.
#include "quelvara4_engine/game/game.h"

#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/pick.h"

#include "quelvara_base/log.h"

namespace quelvara4_engine::game {

namespace {

constexpr std::string_view kTarget = "quelvara4_engine::game_gui";

// The in-game screens join the routing here: until they do, no press lands
// on them, and they take no release.
bool screens_press(double, double, double, double) { return false; }

bool screens_release(double, double, double, double)
{
    static bool said = false;
    if (!said) {
        said = true;
        quelvara_base::log::info(kTarget, "not built yet: the in-game screens take no pointer");
    }
    return false;
}

} // namespace

bool Game::gui_shown() const { return m_dialogs.panel_shown() || m_dialogs.questions_shown(); }

void Game::gui_hover(double width, double height, double x, double y)
{
    if (!gui_shown())
        return;
    m_dialogs.layout(m_files, width, height);
    m_dialogs.hover(x, y);
}

bool Game::gui_press(double width, double height, double x, double y)
{
    m_press_owner = PressOwner::Nobody;
    if (gui_shown()) {
        m_dialogs.layout(m_files, width, height);
        if (m_dialogs.press(x, y)) {
            m_press_owner = PressOwner::Dialogue;
            return true;
        }
    }
    if (screens_press(width, height, x, y)) {
        m_press_owner = PressOwner::Screens;
        return true;
    }
    return false;
}

void Game::gui_drag(double, double)
{
    // Dragging belongs to the screens' bag, which joins with the screens.
}

std::optional<std::vector<dialog::Action>> Game::gui_release(double width, double height, double x, double y)
{
    auto const owner = std::exchange(m_press_owner, PressOwner::Nobody);
    if (owner == PressOwner::Dialogue || (owner == PressOwner::Nobody && gui_shown())) {
        m_dialogs.layout(m_files, width, height);
        auto actions = m_dialogs.release(dialog_context(now()), x, y);
        if (!actions) {
            if (owner == PressOwner::Dialogue)
                return std::vector<dialog::Action> {}; // the panel's press: the release is swallowed
            return std::nullopt;
        }
        route_sound_events();
        for (auto& callback : m_dialogs.take_callbacks())
            actions->push_back(std::move(callback));
        return actions;
    }
    if (!screens_release(width, height, x, y))
        return std::nullopt;
    return std::vector<dialog::Action> {};
}

bool Game::hud_takes_release(double, double, double, double)
{
    // The HUD's buttons are the screens'; without them nothing is taken.
    return false;
}

std::optional<std::string> Game::click(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) const
{
    if (!m_scene)
        return std::nullopt;
    auto const camera = camera::Camera::frame(m_view.yaw, m_view.pitch, width, height, m_fov);
    auto const picks = m_scene->picks();
    auto const hit = pick::click(camera, x, y, picks, m_scene->node().exit_meshes);
    switch (hit.kind) {
    case pick::Pick::Kind::ObjectHit:
        return hit.name;
    case pick::Pick::Kind::ExitHit:
        return "3D\\" + hit.name;
    case pick::Pick::Kind::Nothing:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quelvara4_engine::game
