// The memory of the corridor of doors ("couloir.wam"): the door being
// opened, its animation and how far along the door sequence the player is.
#pragma once

#include <cstdint>
#include <string>

namespace quelvara3_engine::core::hooks::couloir {

// A frame animation of one object: the frames 0 to `frames` - 1 of its
// frame table make way for its slots' run, then frame `frames` stays.
struct DoorAnim {
    std::int32_t obj = 0;     // the object's id (-1 when the definitions lack it)
    std::int32_t frames = 0;  // frames the run replaces
    std::int32_t reached = 0; // the frame shown at the end
    bool running = false;     // the object's slots are playing
};

struct State {
    std::string door_name;         // "COU_PORTE" + view + side of the last door clicked
    DoorAnim door_anim;            // that door's opening
    std::int32_t door_step = 0;    // doors of the sequence opened in order (0-6)
    std::int32_t door_clicks = 0;  // door clicks so far
    bool solved = false;           // the frame step no longer runs
    bool door_idle = true;         // no door animation to step
};

} // namespace quelvara3_engine::core::hooks::couloir
