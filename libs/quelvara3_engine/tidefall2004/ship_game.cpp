// The 2004 edition's ship camera in the game-3 engine: entering and showing
// views on the ship, the script's immediate turns, and the mouse look and the
// scripted turns driving the ship camera instead of the bare camera.
#include "quelvara3_engine/core/game.h"

namespace quelvara3_engine::core {

void Game::ship_enter(float yaw, float pitch)
{
    // Views turn to their start angles unless the script switched that off.
    m_ship.enter(m_camera, !m_host2004.view_turn_off, yaw, pitch);
}

void Game::ship_reenter()
{
    if (!m_ship.on && m_ship.based != 0)
        m_ship.unbase(m_camera);
}

bool Game::ship_turn_now(std::int32_t vertical, float angle)
{
    if (!m_ship.on && m_ship.based == 0)
        return false;
    if (vertical == 0)
        m_ship.set_rotation(m_camera, m_ship.on ? 1 : 0, quelvara2_engine::camera::rotation(m_camera.fpu, { 0, 1, 0 }, angle));
    else
        m_ship.set_rotation(m_camera, 2, quelvara2_engine::camera::rotation(m_camera.fpu, { 1, 0, 0 }, angle));
    return true;
}

void Game::ship_look_frame()
{
    tangage::ShipCamera camera(m_camera, m_ship);
    m_look.frame(camera);
}

std::pair<bool, bool> Game::ship_turn_step(std::uint32_t w, std::uint32_t h)
{
    tangage::ShipCamera camera(m_camera, m_ship);
    return m_turn.step(camera, m_zoom, w, h);
}

} // namespace quelvara3_engine::core
