// The star wheel of "cfuner.wam": two zones of view 1 turn it one step left
// or right; the last five turns left, right, right, left, right solve it.
#pragma once

#include <array>
#include <cstdint>

namespace quelvara3_engine::core::hooks {

struct Hx;

namespace cfuner {

inline constexpr std::int32_t kLeft = 1, kRight = 2, kNoMove = -1;

struct State {
    std::array<std::int32_t, 5> moves { kNoMove, kNoMove, kNoMove, kNoMove, kNoMove }; // the last five turns, oldest first
    std::int32_t pos = 0; // the wheel's position 0..4, the frame shown
    std::int32_t obj = 0; // the id of "CHF_ETOILE01"
    bool case_warned = false; // the stored-name comparison was noted once
};

// Entering views 1 to 4: the wheel rebuilt from flag 500 after a start or a load.
void view(Hx& hx);
// Once a frame in view 1: the turn of the last click, then the solution.
void frame(Hx& hx);

} // namespace cfuner
} // namespace quelvara3_engine::core::hooks
