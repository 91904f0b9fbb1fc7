// The memory of the market guard (the place "mmarchd.wam"): his state and
// alert, the voices and stall noises playing, the command left pending, and
// the stone thief's animation. The flags 869, 884, 885 and 889 mirror what
// a loaded game reads back.
#pragma once

#include "quelvara3_data/spr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quelvara3_engine::core::hooks::mmarchd {

// The guard's states (also flag 885).
inline constexpr std::int32_t kPatrolling = 1;
inline constexpr std::int32_t kToStall = 2;
inline constexpr std::int32_t kAtStall = 3;
inline constexpr std::int32_t kComingBack = 4;
inline constexpr std::int32_t kTurning = 5;

struct State {
    std::string pending_command;   // runs again when the pending delay ends
    std::string guard_voice_name;  // the guard's current line
    std::string remark_voice_name; // the current look remark
    std::string speech_voice_name; // the current line of the three-line speech
    std::string noise_name;        // the current stall noise
    std::string bank_name;         // "spr\" + the stone thief's bank file
    double noise_time = 0.0;       // clock when the last noise ended, or of the view entry
    double quiet_time = 0.0;       // clock when the guard fell silent, or of the view entry
    double pending_time = 0.0;     // clock the pending delay counts from
    std::int64_t pending_flag = 0; // set to 1 when the pending command runs again
    double steal_time = 0.0;       // clock the stone thief started at
    std::shared_ptr<const quelvara3_data::spr::Bank> bank; // the stone thief's sprites
    std::int32_t guard_state = 0;
    std::int32_t alert = 0;      // 0 to 3
    std::int32_t noise = 0;      // 0 none, 1 or 2 which noise plays
    std::int32_t noise_gap = 0;  // seconds after a noise before the next (2 to 5)
    std::int32_t quiet_gap = 0;  // seconds of silence before the next alert step (6 to 9)
    std::int32_t speech_step = 0; // 0 none, 1 to 3 the line playing
    std::int32_t steal_step = 0;  // the stone thief's frame 0 to 39
    bool stone_alarm = false;     // the stone thief has run
    bool greeted = false;         // the guard spoke in view 8
    bool alert_due = false;       // a stall noise ended this frame
    bool guard_speaking = false;  // a guard line started; its silence has not begun
    bool looking = false;         // view 11: the centre was on an object last frame
    bool pending_armed = false;
    bool pending_restart = false; // the pending delay counts from the next frame
    bool stealing = false;
    bool reset_due = false; // the guard is reset at the start of the next frame
    bool bank_loaded = false;
};

} // namespace quelvara3_engine::core::hooks::mmarchd
