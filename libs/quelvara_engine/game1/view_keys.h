// The machines that move game 1's view and its pointer: the view-key steps,
// the view pointer, the mouse look with inertia, the animated warp cursor
// and the turn toward a transition's direction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quelvara_engine::look {

// ---------------------------------------------------------------- view keys

// Bits of one frame's view-key step: F5 (or Left) turns the yaw up, F6
// (Right) down, F8 (Down) the pitch up and F7 (Up) down.
inline constexpr std::uint8_t kStepYawUp = 1;
inline constexpr std::uint8_t kStepYawDown = 2;
inline constexpr std::uint8_t kStepPitchUp = 4;
inline constexpr std::uint8_t kStepPitchDown = 8;
// Two degrees a step, as the game writes it (not 2 pi / 180).
inline constexpr double kViewKeyStep = 0.034906;

struct Angles {
    float yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(Angles, Angles) = default;
};

// The angles with every queued step applied in order; no wrap, no clamp.
Angles apply_steps(Angles from, std::span<const std::uint8_t> steps);

// ---------------------------------------------------------------- view pointer

inline constexpr std::int32_t kFrameRight = 639;
inline constexpr std::int32_t kFrameBottom = 479;

// A pointer position plus a motion, saturating, clamped to the frame.
struct PointXY {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
PointXY moved_in_frame(PointXY from, std::int32_t dx, std::int32_t dy);

// ---------------------------------------------------------------- mouse look

// Radians a frame the view keeps turning after the pointer stopped.
struct Velocity {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

struct LookStep {
    std::int32_t horizontal_degrees = 0; // of the angles before the move
    std::int32_t vertical_degrees = 0;
    float raw_yaw = 0.0f;                // before the wrap
    float raw_pitch = 0.0f;              // before the clamp
};

// One frame of mouse look: the pointer's motion (dx, dy) since the look
// origin turns the view, with inertia decaying by 0.8 a frame. Unless the
// raw angles equal the last view, the pitch is clamped to +-limit and the
// yaw brought into [0, two_pi).
LookStep warp_look_frame(Velocity& velocity, float& yaw, float& pitch, std::int32_t dx, std::int32_t dy, bool invert,
    float last_yaw, float last_pitch, float pi, float two_pi, double limit);

} // namespace quelvara_engine::look

namespace quelvara_engine::cursor {

// What the warp cursor is animating.
enum class Kind : std::uint8_t {
    Idle = 0,
    BusyZone = 1,  // busy over a zone
    Character = 2,
    FarZone = 3,   // a zone above 512, such as the move zone 999
    BusyNone = 4,  // busy over no zone
    Zone = 5,
};

struct CursorAnim {
    std::int32_t frame = 0; // sprite number the next step shows
    std::int32_t step = 1;  // +1 or -1
    std::int32_t end = 4;
    Kind kind = Kind::Idle;
    std::uint8_t low = 0;
    bool busy = false;
};

struct CursorTargets {
    std::int32_t zone = 0;
    std::int32_t character = 0;
    std::int32_t object = 0; // in hand, 0 or more
    bool rule_537_538 = false; // the edition's cursor rule for characters 537 and 538
};

// No sprite.
inline constexpr std::int32_t kNoSprite = -1;

// One step of the cursor animation; the sprite number to show or kNoSprite.
std::int32_t warp_cursor_step(CursorAnim& anim, CursorTargets const& targets);

} // namespace quelvara_engine::cursor

namespace quelvara_engine::turn {

// The field of view while a transition turn zooms, degrees (0x42965FBE).
inline constexpr float kTurnFov = 75.187f;
// A turn that has neither converged nor stalled after this many frames
// (ten seconds) is cut short.
inline constexpr std::uint32_t kMaxTurningFrames = 600;

struct TurnFrame {
    float yaw = 0.0f;
    float pitch = 0.0f;
    float zoom = 0.0f;
    bool zooming = false;
};

// The turn of the view toward a transition's direction: each frame covers a
// fifth of the remaining yaw (the shorter way) and 3/20 of the remaining
// pitch; once close, stalled or told to stop it finishes in five frames.
class TransitionTurn {
public:
    TransitionTurn(float pi, float yaw, float pitch, float target_yaw, float target_pitch, bool zooming);

    // The caller refreshes the start angles before each frame after the first.
    void set_angles(float yaw, float pitch)
    {
        m_yaw = yaw;
        m_pitch = pitch;
    }
    // One frame; none when the turn is over.
    std::optional<TurnFrame> next_frame(bool keep_turning);

private:
    enum class Phase : std::uint8_t { Turning = 1, Finishing = 2 };

    float m_half_turn;
    float m_full_turn;
    float m_yaw;
    float m_pitch;
    float m_target_yaw;
    float m_target_pitch;
    float m_zoom = kTurnFov;
    float m_yaw_speed = 0.0f;
    float m_pitch_speed = 0.0f;
    std::int32_t m_yaw_mark = -1;
    std::int32_t m_pitch_mark = -1;
    std::uint8_t m_yaw_stalls = 0;
    std::uint8_t m_pitch_stalls = 0;
    Phase m_phase = Phase::Turning;
    std::uint8_t m_finish_count = 0;
    std::uint32_t m_turning_frames = 0;
    bool m_zooming;
    bool m_check = false;
};

} // namespace quelvara_engine::turn
