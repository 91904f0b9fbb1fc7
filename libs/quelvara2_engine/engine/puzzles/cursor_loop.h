// The cursor's looping frames, shared by the draw pass (a sprite under the
// centre) and the octopus fight's sight.
#pragma once

#include "quelvara2_engine/engine/engine.h"

#include <utility>

namespace quelvara2_engine::engine {

// Shows the cursor looping through frames start to end - 1 (restarted at
// start when it ran another loop), one frame further on each tick's step.
inline void run_cursor_loop(InterfaceState& ui, bool& step, std::int32_t start, std::int32_t end)
{
    if (ui.cursor_loop_start != start) {
        ui.cursor_loop_start = start;
        ui.cursor_loop_end = end;
        ui.cursor.frame = start;
    }
    ui.cursor.shown = true;
    ui.cursor.bank = 0;
    if (std::exchange(step, false)) {
        ui.cursor.frame += 1;
        if (ui.cursor.frame >= ui.cursor_loop_end)
            ui.cursor.frame = ui.cursor_loop_start;
    }
}

} // namespace quelvara2_engine::engine
