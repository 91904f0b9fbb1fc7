// The navigation's own state while the player stands in a place: the look
// velocity and last view, the warp cursor, the whole-degree view angles the
// scripts read, the bow and the debug overlay switch.
#pragma once

#include "quelvara_engine/game1/view_keys.h"

#include <cstdint>
#include <optional>

namespace quelvara_engine::navigation {

// The navigation left the view without a click.
inline constexpr std::uint32_t kLeftWithoutClick = 66666;
// The zone whose click the scripts' zone-999 sections handle.
inline constexpr std::uint32_t kZone999 = 999;
// Puzzle zones: puzzle id = zone - kFirstPuzzleZone.
inline constexpr std::uint32_t kFirstPuzzleZone = 1000;
inline constexpr std::uint32_t kLastPuzzleZone = 1016;
// Character codes start here.
inline constexpr std::uint32_t kFirstCharacter = 256;
// The bow shoots only below this vertical angle, degrees.
inline constexpr std::int32_t kBowMaxDegrees = 20;
inline constexpr std::uint8_t kBowLastFrame = 14;
// The cursor sprite that asks the next overlay pass to step at once.
inline constexpr std::int32_t kCursorStepNow = -2;

// The restart guard the navigation leaves for the game step.
enum class RestartGuard : std::uint8_t { AfterMenu = 0, AfterGameOver = 1, None = 2 };

inline bool is_puzzle_zone(std::uint32_t zone) { return zone >= kFirstPuzzleZone && zone <= kLastPuzzleZone; }

// One frame's input bits.
struct FrameInput {
    bool left = false;
    bool right = false;
    bool escape = false;
};

struct NavigationState {
    look::Velocity velocity;
    look::Angles last_view { -1.0f, -1.0f };
    cursor::CursorAnim cursor;
    std::int32_t cursor_sprite = kCursorStepNow;
    std::int32_t horizontal_degrees = 0;
    std::int32_t vertical_degrees = 0;
    std::uint8_t bow_frame = 0;
    bool debug_overlay = false;
    bool texts_changed = false;
    std::optional<std::uint64_t> last_view_frame;
};

} // namespace quelvara_engine::navigation
