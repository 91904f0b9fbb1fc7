// The market guard (the place "mmarchd.wam"): the view entry that catches
// the player or sets the guard going, and the helpers the frame hook shares
// with it. `mmarchd::view` and `mmarchd::frame` are declared with the
// other places.
#pragma once

#include "quelvara3_engine/hooks/hx.h"

#include <cstdint>
#include <string_view>

namespace quelvara3_engine::core::hooks::mmarchd {

// The guard patrols again.
void patrol(Hx& hx);
// Runs the command now and once more a second later, then sets `flag`;
// the input is locked meanwhile.
void delayed(Hx& hx, std::string_view command, std::int64_t flag);
// The guard says line 1 of a dialogue, cutting his previous line.
void guard_voice(Hx& hx, std::int32_t dialogue);
// Back to patrolling with no alert; the scenario reacts to the catch flags.
void guard_reset(Hx& hx);

} // namespace quelvara3_engine::core::hooks::mmarchd
