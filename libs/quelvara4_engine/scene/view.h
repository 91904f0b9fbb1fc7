// Looking around a 3D-edition scene: the view's angles and the rooms that
// bound them, the pointer history that measures a drag's speed, and the
// coasting that goes on after the button is released.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quelvara4_engine::view {

// Pitch never leaves this range (degrees).
inline constexpr float kPitchMin = -55.0f;
inline constexpr float kPitchMax = 45.0f;

// The viewing angles in degrees. Each room is how far its angle may still
// rise (up) or fall (down); every turn takes from one and gives to the other.
struct View {
    float yaw = 0;
    float pitch = 0;
    float yaw_room_up = std::numeric_limits<float>::max();
    float yaw_room_down = std::numeric_limits<float>::max();
    float pitch_room_up = kPitchMax;
    float pitch_room_down = -kPitchMin;

    // A drag of (dx, dy) pointer pixels, dy counted upwards: half a degree a
    // pixel, yaw falling as the pointer moves right unless inverted.
    void drag(bool invert, float dx, float dy);
    // Turns towards (yaw − yaw_by, pitch + pitch_by) within the rooms, then
    // brings the yaw into −360 .. 360 and clamps the pitch.
    void turn(double yaw_by, double pitch_by);
};

// The recent pointer moves of a drag.
class MoveHistory {
public:
    static constexpr std::size_t kSamples = 20;

    void moved(std::int32_t x, std::int32_t y, std::uint64_t now_us);
    // Pixels per second over the last 0.05 s of moves; (0, 0) after a pause.
    std::array<std::int32_t, 2> speed(std::uint64_t now_us) const;

private:
    struct Sample {
        float step = 0; // seconds since the move before
        std::int32_t dx = 0;
        std::int32_t dy = 0;
    };
    std::array<Sample, kSamples> m_samples {};
    std::size_t m_next = 0;
    std::uint64_t m_last_time = 0;
    bool m_known = false;
    std::int32_t m_last_x = 0;
    std::int32_t m_last_y = 0;
};

// The view's coasting after a drag: the release speed falls along six
// straight segments to 0 at 400 ms.
class Inertia {
public:
    static constexpr float kSpeedLimit = 10000.0f; // degrees a second

    // The pointer button went down: coasting stops.
    void hold();
    // The button came up after a drag at (sx, sy) pixels a second.
    void release(std::int32_t sx, std::int32_t sy, bool invert, std::uint64_t now_us);
    // Sets the speed for the time since release; gives the milliseconds elapsed.
    double update_curves(double now_ms);
    // Turns the view by the speed over the time since the last step.
    void coast(View& view, std::uint64_t now_us);

    std::array<float, 2> speed() const { return m_speed; }
    bool held() const { return m_held; }
    bool curves_active() const { return m_curves; }

private:
    bool m_curves = false;
    double m_start = 0; // ms
    std::array<double, 7> m_x_keys {};
    std::array<double, 7> m_y_keys {};
    std::uint64_t m_last = 0; // us
    std::array<float, 2> m_speed {};
    bool m_held = false;
};

} // namespace quelvara4_engine::view
