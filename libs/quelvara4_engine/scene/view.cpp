// Dragging and coasting the view of a 3D-edition scene.
#include "quelvara4_engine/scene/view.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>

namespace quelvara4_engine::view {

namespace {

// A yaw this close to a full turn counts as none.
constexpr float kFullTurn = 359.99998474121094f;
// Coasting ends this many milliseconds after release.
constexpr double kCoastMs = 399.99998474121094;
// The factors at the ends of the six segments, each 400 / 6 ms long. The last must stay 0, or the
// view would go on turning after the curves end.
constexpr std::array<double, 7> kCoastFactors { 1, 0.65, 0.32, 0.15, 0.07, 0.03, 0.0 };

// One angle moved to its target, held back so that it uses no more than its
// rooms, every intermediate in single precision; gives the new angle.
float within_rooms(float current, float target, float room_up, float room_down)
{
    // A negative `over` or `under` is the part of the turn that does not fit. From 0 to 50 with 45
    // of room up, `over` is −5 and the result 45.
    float d = target - current;
    float next = target;
    if (float over = room_up - d; over < 0)
        next = target + over;
    if (float under = room_down + d; under < 0)
        next = next - under;
    return next;
}

float clamp_speed(double value) { return std::clamp(float(value), -Inertia::kSpeedLimit, Inertia::kSpeedLimit); }

double seconds_since(std::uint64_t now_us, std::uint64_t then_us)
{
    // The times are unsigned, so a clock that steps back would wrap to a huge span; it counts as
    // no time instead.
    return now_us < then_us ? 0.0 : double(now_us - then_us) / 1000000.0;
}

} // namespace

void View::turn(double yaw_by, double pitch_by)
{
    float target_yaw = float(double(yaw) - yaw_by);
    float target_pitch = float(double(pitch) + pitch_by);
    float new_yaw = within_rooms(yaw, target_yaw, yaw_room_up, yaw_room_down);
    float new_pitch = within_rooms(pitch, target_pitch, pitch_room_up, pitch_room_down);
    float turned_yaw = new_yaw - yaw;
    float turned_pitch = new_pitch - pitch;
    // The rooms change by the turn really made, before the yaw is reduced. Taken afterwards, a yaw
    // going from 350 to 370 and reduced to 10 would count as a turn of −340.
    yaw_room_up -= turned_yaw;
    yaw_room_down += turned_yaw;
    pitch_room_up -= turned_pitch;
    pitch_room_down += turned_pitch;
    // Truncation keeps the sign: 370 becomes 10 and −370 becomes −10.
    float reduced = new_yaw - std::trunc(new_yaw / 360.0f) * 360.0f;
    if (std::fabs(reduced) >= kFullTurn)
        reduced = 0;
    yaw = reduced;
    pitch = std::clamp(new_pitch, kPitchMin, kPitchMax);
}

void View::drag(bool invert, float dx, float dy)
{
    double s = invert ? -0.5 : 0.5;
    turn(double(dx) * s, double(dy) * s);
}

void MoveHistory::moved(std::int32_t x, std::int32_t y, std::uint64_t now_us)
{
    // The first call has nothing to compare with, so it only sets the starting place and time. A
    // call without movement stores nothing and leaves m_last_time alone, so the next sample's step
    // includes the pause.
    if (!m_known) {
        m_last_time = now_us;
    } else if (x != m_last_x || y != m_last_y) {
        // Differences wrap as the pointer's 32-bit coordinates do.
        auto dx = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(m_last_x));
        auto dy = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(m_last_y));
        // The step must be taken before m_last_time moves on. Once the ring is full, the oldest
        // sample is overwritten.
        m_samples[m_next] = Sample { float(seconds_since(now_us, m_last_time)), dx, dy };
        m_next = (m_next + 1) % kSamples;
        m_last_time = now_us;
    }
    m_known = true;
    m_last_x = x;
    m_last_y = y;
}

std::array<std::int32_t, 2> MoveHistory::speed(std::uint64_t now_us) const
{
    // Time since the last move counts as part of the window, so a short pause lowers the speed and
    // one of 0.05 s or more skips the samples and gives 0.
    float idle = float(seconds_since(now_us, m_last_time));
    float total = idle;
    std::int64_t sum_x = 0;
    std::int64_t sum_y = 0;
    if (idle < 0.05f) {
        std::size_t at = m_next;
        // Walks back from the newest sample; the one that crosses 0.05 s counts whole. With 0.01 s
        // idle and steps of 0.02 and 0.03 s carrying 6 and 9 pixels, the speed is 15 / 0.06, about
        // 250. Unused slots add nothing.
        for (std::size_t n = 0; n < kSamples && total < 0.05f; ++n) {
            at = (at + kSamples - 1) % kSamples;
            total += m_samples[at].step;
            sum_x += m_samples[at].dx;
            sum_y += m_samples[at].dy;
        }
    }
    // No time has passed, so there is nothing to divide by.
    if (!(total > 0))
        return { 0, 0 };
    return { quelvara_base::to_i32(float(sum_x) / total), quelvara_base::to_i32(float(sum_y) / total) };
}

void Inertia::hold()
{
    if (m_held)
        return;
    m_held = true;
    // Curves still active now see the whole of now_ms as elapsed, so the next update_curves ends
    // them once now_ms has reached 400.
    m_start = 0;
}

void Inertia::release(std::int32_t sx, std::int32_t sy, bool invert, std::uint64_t now_us)
{
    // Only a release that follows hold() starts a coast; a second one is ignored.
    if (!m_held)
        return;
    m_held = false;
    // The first coast step then measures from the release, not from before the drag.
    m_last = now_us;
    float sign = invert ? -1.0f : 1.0f;
    // The same half degree a pixel as View::drag: 400 pixels a second give 200 degrees a second.
    float vx = std::clamp(sign * float(sx) * 0.5f, -kSpeedLimit, kSpeedLimit);
    float vy = std::clamp(sign * float(sy) * 0.5f, -kSpeedLimit, kSpeedLimit);
    m_speed = { vx, vy };
    m_curves = true;
    m_start = double(now_us) / 1000.0;
    // A speed of 200 gives the keys 200, 130, 64, 30, 14, 6 and 0.
    for (std::size_t k = 0; k < kCoastFactors.size(); ++k) {
        m_x_keys[k] = double(vx) * kCoastFactors[k];
        m_y_keys[k] = double(vy) * kCoastFactors[k];
    }
    update_curves(double(now_us) / 1000.0);
}

double Inertia::update_curves(double now_ms)
{
    if (!m_curves)
        return 0;
    double elapsed = std::max(now_ms, m_start) - m_start;
    if (elapsed < kCoastMs) {
        // f counts segments: at 100 ms it is 1.5, so i is 1, r is 0.5 and the speed is halfway
        // between 0.65 and 0.32 of the release speed, 0.485.
        double f = double(float(elapsed)) * 6 / 400;
        auto i = static_cast<std::size_t>(std::clamp(std::trunc(f), 0.0, 6.0));
        double r = f - double(i);
        // Keeps the upper key inside the array when i is already 6.
        std::size_t j = std::min<std::size_t>(i + 1, 6);
        m_speed = { clamp_speed((1 - r) * m_x_keys[i] + r * m_x_keys[j]), clamp_speed((1 - r) * m_y_keys[i] + r * m_y_keys[j]) };
    } else {
        // Sets the final speed once; later calls return 0 early and leave it as it is.
        m_speed = { clamp_speed(m_x_keys[6]), clamp_speed(m_y_keys[6]) };
        m_curves = false;
    }
    return elapsed;
}

void Inertia::coast(View& view, std::uint64_t now_us)
{
    if (m_held)
        return;
    // Uses the speed that update_curves last set, so that has to run first in each step for the
    // speed to follow the curve.
    float dt = float(seconds_since(now_us, m_last));
    m_last = now_us;
    view.turn(double(m_speed[0]) * double(dt), double(m_speed[1]) * double(dt));
}

} // namespace quelvara4_engine::view
