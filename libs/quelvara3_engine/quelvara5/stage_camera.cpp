// Game 5's stage camera: the panorama camera of the current angles and
// frames, free look, timed turns, centring on a zone and the boat sway.
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara_base/portable_math.h"

#include <cmath>

namespace quelvara3_engine::quelvara5_play {

namespace {

namespace cam = quelvara5_camera;
namespace pm = quelvara_base::pm;

// Products are formed in double precision and rounded to float once at the end, so the
// intermediate steps lose no precision.
double wide(float v) { return static_cast<double>(v); }

// Degrees to radians in double precision from the single-precision factors.
float radians_wide(float degrees) { return static_cast<float>(wide(degrees) * wide(cam::kPi) * wide(cam::kOver180)); }

} // namespace

// With a range the angle is clamped, and min is applied last. Without one it only wraps, keeping
// its sign: 370 becomes 10, and -370 becomes -10 rather than 350.
float Stage::limited(float angle, engine::Limit const& limit) const
{
    if (limit.range)
        return std::max(std::min(angle, limit.max), limit.min);
    return std::fmod(angle, 360.0f);
}

quelvara2_engine::camera::Camera Stage::camera() const
{
    quelvara2_engine::camera::Camera c(0, kWidth, kHeight);
    c.orientation = Quat {};
    // The stored angles are in degrees and yaw enters with its sign reversed. An override then
    // replaces this yaw and pitch result completely, while an active parent rotation is composed
    // on top of whichever of the two is in use.
    c.yaw(radians_wide(-m_camera.yaw));
    c.pitch(radians_wide(m_camera.pitch));
    if (m_camera.override_orientation)
        c.orientation = *m_camera.override_orientation;
    if (m_camera.parent_active)
        c.orientation = cam::quat_mul(m_camera.parent, c.orientation);
    c.set_fov(kWidth, kHeight, m_camera.fov);
    return c;
}

// Returns true when there is nothing left to wait for. Only a running timed turn (moving type 2
// with an active turn) can answer false, until its step reports done.
bool Stage::camera_step(float dt)
{
    auto& c = m_camera;
    // The sway clock stands still during a timed turn, so the sway resumes at the phase where it
    // stopped. The parent is a half-angle quaternion about the x axis, swinging about 0.03 radians
    // (1.7 degrees) either way with a period of 4 pi, roughly 12.6 seconds.
    if (c.sway != 0 && c.moving_type != 2) {
        double const t = wide(c.sway_time) + wide(dt);
        c.sway_time = static_cast<float>(t);
        float const a = static_cast<float>(pm::sin(t * 0.5) * 0.029999999329447746);
        double const h = wide(a) * 0.5;
        c.parent = { static_cast<float>(pm::sin(h)), 0.0f, 0.0f, static_cast<float>(pm::cos(h)) };
    }
    if (c.moving_type == 0) {
        // Speeds are in radians per second and angles in degrees, hence the factor. This frame
        // still moves at the speed from before the slowdown below.
        c.pitch = limited(c.pitch + dt * c.speed_x * 180.0f / cam::kPi, c.pitch_limit);
        c.override_orientation.reset();
        c.yaw = limited(c.yaw + dt * c.speed_y * 180.0f / cam::kPi, c.yaw_limit);
        // The slowdown runs in steps of a twentieth of a second, and the remainder is carried over
        // in decel_time so that it hardly depends on the frame rate. With dt 0.125 and nothing
        // carried, left is 2.5: two rounds scale the speeds by 0.3025 and 0.5 is kept.
        float left = dt * 20.0f + c.decel_time;
        if (left > 1.0f) {
            float sx = c.speed_x, sy = c.speed_y;
            while (left > 1.0f) {
                sx *= 0.55f;
                sy *= 0.55f;
                left -= 1.0f;
            }
            c.speed_x = sx;
            c.speed_y = sy;
        }
        c.decel_time = left;
        return true;
    }
    if (c.moving_type == 2 && c.turn.active) {
        auto const step = c.turn.step(dt);
        c.override_orientation.reset();
        c.pitch = limited(step.pitch, c.pitch_limit);
        c.yaw = limited(step.yaw, c.yaw_limit);
        return step.done;
    }
    return true;
}

void Stage::start_turn(Vec3 target)
{
    m_camera.moving_type = 2;
    m_camera.turn.active = true;
    m_camera.turn.moving_time = 0;
    // The start direction comes from pitch and yaw alone, without the parent rotation. The target
    // must therefore be in that same frame, which is what to_parent_frame produces.
    m_camera.turn.start = cam::forward(cam::camera_rotation(m_camera.pitch, m_camera.yaw));
    m_camera.turn.target = target;
}

Vec3 Stage::to_parent_frame(Vec3 v) const
{
    return m_camera.parent_active ? cam::rotate_back(m_camera.parent, v) : v;
}

std::uint32_t Stage::centring_start()
{
    auto& c = m_camera;
    // The moving type from before any change is returned, so that the caller can hand it to
    // camera_restore once the turn is over.
    std::uint32_t const kept = c.moving_type;
    if (!c.hovered_zone) {
        c.speed_x = 0;
        c.speed_y = 0;
        c.decel_time = 0;
        c.moving_type = 0;
        c.turn.active = false;
        return kept;
    }
    // The sum of the zone's points is enough, since normalizing removes the length and a mean
    // would give the same direction.
    Vec3 sum {};
    for (auto const& p : *c.hovered_zone) {
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    }
    if (c.parent_active)
        sum = cam::rotate_back(c.parent, sum);
    Vec3 const aim = cam::normalized(sum);
    Vec3 const f = cam::forward(cam::camera_rotation(c.pitch, c.yaw));
    double const dot = (wide(aim.z) * wide(f.z) + wide(aim.y) * wide(f.y)) + wide(aim.x) * wide(f.x);
    // The limit is the cosine of about 3 degrees. A zone already closer than that to the view's
    // centre starts no turn and leaves the moving type alone.
    if (dot < 0.9986295345353999) {
        c.moving_type = 2;
        c.turn = { true, 0.0f, f, aim };
    }
    return kept;
}

void Stage::camera_restore(std::uint32_t kept)
{
    auto& c = m_camera;
    // Going back to free look (0) also clears the speeds, so the view doesn't drift on with what
    // was left from before the turn. Type 1 is simply put back, and any other value leaves the
    // moving type as it is.
    if (kept == 0) {
        c.speed_x = 0;
        c.speed_y = 0;
        c.decel_time = 0;
        c.moving_type = 0;
    } else if (kept == 1) {
        c.moving_type = 1;
    }
    c.turn.active = false;
}

} // namespace quelvara3_engine::quelvara5_play
