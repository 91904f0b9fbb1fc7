// What the prehistoric place's puzzles share inside the module: the place's
// record, the camera lock with its trace line, the sprite bank chosen by the
// screen width and the control of a place-animation slot.
#pragma once

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/paleo.h"
#include "quelvara3_engine/place_anim/slots.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara3_engine::core::hooks {
// The view's slot lookup (by owner id; the k-th of the same owner kind).
place_anim::Slot* first_slot(Hx& hx, std::int32_t id);
place_anim::Slot* nth_slot(Hx& hx, std::int32_t id, std::size_t k);
} // namespace quelvara3_engine::core::hooks

namespace quelvara3_engine::core::hooks::paleo {

State& state(Hx& hx);
// The trace line "lock 1" or "lock 0" and the camera lock.
void trace_lock(Hx& hx, bool locked);
// The bank of `stem` for the screen width: stem + 640 or 800 + ".spr", or
// stem + "1024." + `ext`; at other widths the fields stay as they are.
void load_width_bank(Hx& hx, std::string_view stem, std::string_view ext, SharedBank& bank, std::string& name);

// A slot's run from its first frame, now.
void restart_slot(Hx& hx, place_anim::Slot& slot);
inline void stop_slot(place_anim::Slot* slot)
{
    if (slot)
        slot->playing = 0;
}
inline void start_slot(place_anim::Slot* slot)
{
    if (slot)
        slot->playing = 1;
}
// A playing slot whose run has ended stops.
inline void stop_if_ended(place_anim::Slot& slot)
{
    if (slot.playing == 1 && slot.ended) {
        slot.playing = 0;
        slot.ended = false;
    }
}

} // namespace quelvara3_engine::core::hooks::paleo
