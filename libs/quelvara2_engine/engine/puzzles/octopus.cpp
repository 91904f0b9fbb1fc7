// The octopus fight's view operations that other set pieces may share: the
// shake that rocks and widens the view when the player is struck, the
// camera put back upright, and the hand cursors listed at a point.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"

namespace quelvara2_engine::engine {

namespace {
using namespace puzzles;
// The roll of each shake step, in degrees.
constexpr std::array<float, 5> kShakeRoll { 0.0f, 10.0f, -10.0f, -10.0f, 10.0f };
constexpr float kInv180f = 1.0f / 180.0f;
constexpr double kInv180 = 1.0 / 180.0;
} // namespace

float puzzles::shake_roll_radians(std::uint8_t fpu, float degrees)
{
    camera::Fpu const f(fpu);
    return f.narrow(f.mul(f.mul(double(degrees), double(camera::kPi32)), double(kInv180f)));
}

float puzzles::shake_fov_radians(std::uint8_t fpu, float degrees)
{
    camera::Fpu const f(fpu);
    return f.narrow(f.mul(f.mul(double(degrees), double(camera::kPi32)), kInv180));
}

void Engine::start_shake()
{
    m_puzzles.shake = { 1, 2, kRestFov };
}

void Engine::shake_step()
{
    auto& s = m_puzzles.shake;
    auto const fpu = m_camera.fpu;
    auto const w = static_cast<std::uint32_t>(m_draw_w);
    auto const h = static_cast<std::uint32_t>(m_draw_h);
    if (s.step != 0) {
        if (s.step >= 5) {
            s.repeats -= 1;
            s.step = s.repeats != 0 ? 1 : 0;
        }
        float const roll = shake_roll_radians(fpu, kShakeRoll[s.step]);
        auto const q = camera::matrix_to_quat(fpu, camera::axis_angle(fpu, camera::Vec3 { 0.0f, 0.0f, 1.0f }, roll));
        m_camera.orientation = camera::quat_mul(fpu, m_camera.orientation, q);
        m_camera.set_fov(w, h, shake_fov_radians(fpu, s.fov));
        s.fov = std::min(s.fov + 8.0f, kWideFov);
        if (s.step != 0)
            s.step += 1;
        return;
    }
    if (s.fov > kRestFov) {
        s.fov = std::max(s.fov - 4.0f, kRestFov);
        m_camera.set_fov(w, h, shake_fov_radians(fpu, s.fov));
    }
}

void Engine::camera_reset()
{
    puzzle_event(event::PuzzleStep::CameraReset, 0);
    m_puzzles.shake.step = 0;
    m_puzzles.shake.fov = kRestFov;
    auto const fpu = m_camera.fpu;
    auto const [yaw, pitch] = camera::direction_angles(fpu, m_camera.ray(m_camera.cx, m_camera.cy));
    (void)pitch;
    m_camera.orientation = camera::matrix_to_quat(fpu, camera::axis_angle(fpu, camera::Vec3 { 0.0f, 1.0f, 0.0f }, yaw));
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
}

std::vector<CentreSprite> Engine::hand_and_cursor(std::int32_t x, std::int32_t y) const
{
    std::vector<CentreSprite> out;
    if (m_ui.hand.shown && m_ui.hand.frame >= 0)
        out.push_back({ 1, m_ui.hand.frame, x, y });
    if (m_ui.second_hand.shown && m_ui.second_hand.frame >= 0)
        out.push_back({ 2, m_ui.second_hand.frame, x, y });
    if (m_ui.cursor.shown)
        out.push_back({ m_ui.cursor.bank, m_ui.cursor.frame, x, y });
    return out;
}

} // namespace quelvara2_engine::engine
