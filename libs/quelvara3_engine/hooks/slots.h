// The place hooks' access to the view's animated sprites: finding an
// owner's slots, starting, stopping and restarting them, and the puzzle
// sprite banks chosen by the screen width (the paleo place and the market).
#pragma once

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/place_anim/slots.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara3_engine::core::hooks {

// The pointers below stay valid until the view's slots are reloaded: look a
// slot up again after running a script command.

// The first slot, in list order, whose owner id is `id` (any owner kind);
// null when there is none (always for -1, a missing name's id).
place_anim::Slot* first_slot(Hx& hx, std::int32_t id);
// The first slot of `id` before which exactly `k` slots have the same owner
// kind and id as it: k = 0 is the first slot of the id, k = 1 the second of
// the same kind, and so on; null when there is no such slot.
place_anim::Slot* nth_slot(Hx& hx, std::int32_t id, std::int32_t k);

// Frame 0, not clickable, playing from now.
void restart_slot(Hx& hx, place_anim::Slot& slot);
// Play mode 0; frame and start time stay.
void stop_slot(place_anim::Slot& slot);
// Play mode 1; frame and start time stay.
void start_slot(place_anim::Slot& slot);
// A playing slot whose run has ended is stopped and its end forgotten.
void stop_slot_if_ended(place_anim::Slot& slot);

// Which extension the 1024-wide bank file is written with.
enum class WidthExt : std::uint8_t { Upper, Lower }; // "SPR", "spr"

// A puzzle sprite bank chosen by the screen width: stem + "640.spr" or
// stem + "800.spr", stem + "1024.SPR" or "1024.spr"; nothing at all at any
// other width. Otherwise `bank` takes the bank (null when the file is
// missing) and `name` becomes "spr\" + the file name. Whether a width had a
// bank file.
bool load_width_bank(Hx& hx, std::string_view stem, WidthExt ext, draw::SharedBank& bank, std::string& name);

} // namespace quelvara3_engine::core::hooks
