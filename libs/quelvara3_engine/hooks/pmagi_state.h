// The memory of the magic palace's three puzzles (the star room, the chest
// of drawers and the pull-buttons), kept in the game's puzzle record. Each
// field mirrors script flags so that a loaded game rebuilds it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quelvara3_engine::core::hooks::pmagi {

inline constexpr std::size_t kStars = 43;
inline constexpr std::size_t kPathLength = 6;
inline constexpr std::size_t kConstellations = 5;
inline constexpr std::size_t kDrawers = 20; // 16 of the chest, 4 of the fifth row
inline constexpr std::size_t kLocks = 4;
inline constexpr std::size_t kButtons = 16;

// An object played once to a target frame.
struct ObjectAnim {
    std::int32_t object = -1;
    std::int32_t target = 0;
    std::int32_t reached = 0;
};

struct State {
    // ---- The star room ----
    std::array<bool, kStars> star_lit {};   // free mode; flags 930 + i
    std::array<std::int32_t, kPathLength> star_path { -1, -1, -1, -1, -1, -1 }; // path mode; flags 820-825
    std::int32_t star_path_len = 0;         // flag 819
    bool star_blinking = false;
    std::int32_t star_blinks = 0;
    double star_blink_time = 0.0;
    bool stars_done = false;
    std::int32_t tip_step = 0; // 0 no hint yet, 1-3 a hint speaks, 4 finished
    std::string tip_voice;

    // ---- The drawers ----
    std::array<bool, kDrawers> drawer_open {}; // flags 830-849
    std::array<bool, kLocks> drawer_locks {};  // flags 813-816
    bool drawers_unlocked = false;
    std::int32_t drawer_count = 0; // open drawers of the chest
    std::int32_t drawer_turn = 0;  // flag 817
    bool drawers_done = false;

    // ---- The pull-buttons ----
    std::array<bool, kButtons> button_open {}; // flags 850-865
    std::int32_t button_count = 0;
    std::int32_t button_progress = 0; // flag 818
    bool buttons_solved = false;      // flag 812
    ObjectAnim cupboard_anim;
    ObjectAnim handle_anim;
    ObjectAnim lamp_anim;
    bool show_pending = false;
    bool phase_two = false;
    bool phase_two_done = false;
    bool palace_done = false;
};

} // namespace quelvara3_engine::core::hooks::pmagi
