// The memory of the corridor of doors ("couloir.wam"): the door being
// opened, its animation and how far along the door sequence the player is.
#pragma once

#include "quelvara3_engine/hooks/ldmorts.h"

#include <cstdint>
#include <string>

namespace quelvara3_engine::core::hooks::couloir {

struct State {
    std::string door_name;         // "COU_PORTE" + view + side of the last door clicked
    FrameAnim door_anim;           // that door's opening
    std::int32_t door_step = 0;    // doors of the sequence opened in order (0-6)
    std::int32_t door_clicks = 0;  // door clicks so far
    bool solved = false;           // the frame step no longer runs
    bool door_idle = true;         // no door animation to step
};

} // namespace quelvara3_engine::core::hooks::couloir
