// The entries of game 3's place puzzles that the place hooks call: one group
// per place file. The rhea place's view entry stages the dialogue cameras;
// the other places' logic is still to come (each logs "not built yet:
// {place} puzzle" once).
#pragma once

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/paleo.h"

#include <cstdint>
#include <string_view>

namespace quelvara3_engine::core::hooks {

namespace hoggar {
void toupie_throw(Hx& hx, std::string_view zone_name);
void frame(Hx& hx);
} // namespace hoggar

namespace cfuner {
void view(Hx& hx);
void frame(Hx& hx);
} // namespace cfuner

namespace rhea {
// Views 10 to 13 give the dialogue camera of "dame" and "mons".
void view(Hx& hx);
void frame(Hx& hx, ClickedZone const& zone);
} // namespace rhea

// paleo: hooks/paleo.h

namespace pmagi {
void view_stars(Hx& hx);
// The star room's entry steps of views 11, 12, 111 and 112.
void view_rooms(Hx& hx, std::int32_t view);
void frame(Hx& hx, ClickedZone const& zone);
} // namespace pmagi

namespace jardin {
void view(Hx& hx, std::int32_t view);
void frame(Hx& hx, std::int32_t view);
} // namespace jardin

namespace ldmorts {
void view_chest(Hx& hx);
void view_isis(Hx& hx);
void view_fisherman(Hx& hx);
void frame_chest(Hx& hx, ClickedZone const& zone);
void frame_isis(Hx& hx, ClickedZone const& zone);
void frame_fisherman(Hx& hx, ClickedZone const& zone);
// The ankh coffer: on every view entry, in every place.
void coffer_entry(Hx& hx);
} // namespace ldmorts

namespace mmarchd {
void view(Hx& hx);
void frame(Hx& hx, ClickedZone const& zone);
} // namespace mmarchd

namespace couloir {
void view(Hx& hx);
// The doors' frame while the corridor is not solved; whether it ran (the
// click is then consumed).
bool frame(Hx& hx, ClickedZone const& zone);
} // namespace couloir

namespace tourmagi {
void view(Hx& hx);
void frame(Hx& hx, ClickedZone const& zone);
} // namespace tourmagi

namespace interdim {
void view(Hx& hx);
void frame(Hx& hx);
// The jump into the interdimension.
void enter(Hx& hx);
} // namespace interdim

} // namespace quelvara3_engine::core::hooks
