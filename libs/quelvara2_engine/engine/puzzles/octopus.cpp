// The octopus fight's view operations that other set pieces may share: the
// shake that rocks and widens the view when the player is struck, the
// camera put back upright, and the hand cursors listed at a point.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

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


// ---- The fight's helpers ----

namespace {
constexpr std::string_view kFightTarget = "quelvara2_engine::engine::octopus";
constexpr std::uint32_t kSetUp = 0x49A8C0;
constexpr std::int32_t kFirstView = 1, kLastView = 19, kBigView = 16;
constexpr std::size_t kMaxSlot = 34;
constexpr std::int32_t kLoopEnd = 44, kStrikeLands = 62, kStrikeOver = 43, kWarpGone = 35, kStrikePick = 5, kCrystalSprite = 123;
namespace dn = quelvara2_data::defnames;
using namespace octopus;

[[maybe_unused]] bool begins_with(std::string_view name, std::string_view prefix)
{
    return name.size() >= prefix.size() && quelvara_base::ascii_iequals(name.substr(0, prefix.size()), prefix);
}

// The engine's generator: bits 16 to 30 of the advanced seed.
[[maybe_unused]] std::int32_t draw(std::uint32_t& seed) { return static_cast<std::int32_t>((advance_seed(seed) >> 16) & 0x7FFF); }
} // namespace

std::string octopus::c_format(std::string_view templ, std::string_view text, std::int32_t number)
{
    std::string out(templ);
    if (auto at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, text);
    if (auto at = out.find("%d"); at != std::string::npos)
        out.replace(at, 2, std::to_string(number));
    return out;
}

float octopus::octopus_degrees(std::uint8_t mode, float radians)
{
    camera::Fpu const f(mode);
    return f.narrow(f.div(f.mul(double(radians), 180.0), double(camera::kPi32)));
}

double octopus::wrap180(std::uint8_t mode, double degrees)
{
    if (!std::isfinite(degrees))
        return degrees;
    camera::Fpu const f(mode);
    // Far outside a turn the steps of 360 would not end in time; such a
    // value first loses its whole turns.
    if (std::fabs(degrees) > 1.0e6)
        degrees = std::fmod(degrees, 360.0);
    while (degrees > 180.0)
        degrees = f.sub(degrees, 360.0);
    while (degrees < -180.0)
        degrees = f.add(degrees, 360.0);
    return degrees;
}

bool octopus::octopus_between(std::uint8_t mode, double x, double upper, double lower)
{
    camera::Fpu const f(mode);
    double const xs = f.narrow(wrap180(mode, x));
    double u = f.narrow(wrap180(mode, upper));
    double l = wrap180(mode, lower);
    if (u < 0.0 && xs > 0.0 && l > 0.0)
        u = f.add(u, 360.0);
    else if (xs < 0.0 && u < 0.0 && l > 0.0)
        l = f.sub(l, 360.0);
    return l < xs && xs < u;
}

std::optional<std::int32_t> octopus::sector(std::uint8_t mode, float yaw_degrees)
{
    struct Sector {
        std::int32_t code;
        double lower, upper;
    };
    static constexpr std::array<Sector, 4> kSectors { { { 4, -40.0, 40.0 }, { 2, 50.0, 130.0 }, { 3, 140.0, 220.0 }, { 1, -130.0, -50.0 } } };
    for (auto const& s : kSectors)
        if (octopus_between(mode, yaw_degrees, s.upper, s.lower))
            return s.code;
    return std::nullopt;
}

// ---- The fight: still to come ----

void Engine::octopus_entry() { not_built("octopus_entry"); }
void Engine::octopus_quit() { }
void Engine::octopus_tick() { puzzle_not_ported(0x49AAA0); }
std::optional<std::vector<CentreDraw>> Engine::octopus_cursor(std::int32_t, std::int32_t) { return std::nullopt; }

SprBank const* Engine::centre_bank(std::uint8_t bank) const
{
    switch (bank) {
    case 0:
        return m_interface_bank ? &*m_interface_bank : nullptr;
    case 1:
        return m_objects_bank ? &*m_objects_bank : nullptr;
    case 2:
        return m_marbles_fight.grids.bank ? &*m_marbles_fight.grids.bank : nullptr;
    case 3:
        return m_marbles_fight.fight.sight ? &*m_marbles_fight.fight.sight : nullptr;
    default:
        return nullptr;
    }
}

} // namespace quelvara2_engine::engine
