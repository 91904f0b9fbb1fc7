// What the prehistoric place's puzzles share inside the module: the place's
// record, the camera lock with its trace line, and slot control that lets a
// missing slot be.
#pragma once

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/paleo.h"
#include "quelvara3_engine/hooks/slots.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara3_engine::core::hooks::paleo {

State& state(Hx& hx);
// The trace line "lock 1" or "lock 0" and the camera lock.
void trace_lock(Hx& hx, bool locked);
// Stops or starts the slot when there is one.
inline void stop_slot(place_anim::Slot* slot)
{
    if (slot)
        hooks::stop_slot(*slot);
}
inline void start_slot(place_anim::Slot* slot)
{
    if (slot)
        hooks::start_slot(*slot);
}

} // namespace quelvara3_engine::core::hooks::paleo
