// The entries of game 3's place puzzles that the place hooks call: one group
// per place file. The rhea place's view entry stages the dialogue cameras;
// the other places' logic is still to come (each logs "not built yet:
// {place} puzzle" once).
#pragma once

#include "quelvara3_engine/hooks/cfuner.h"
#include "quelvara3_engine/hooks/hoggar.h"
#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/ldmorts.h"

#include <cstdint>
#include <string_view>

namespace quelvara3_engine::core::hooks {

namespace rhea {
// Views 10 to 13 give the dialogue camera of "dame" and "mons".
void view(Hx& hx);
void frame(Hx& hx, ClickedZone const& zone);
} // namespace rhea

namespace paleo {
void view_hunt(Hx& hx);
void view_tiger(Hx& hx);
void view_wolves(Hx& hx);
void view_altar(Hx& hx);
void frame_common(Hx& hx);
void frame_hunt(Hx& hx);
void frame_tiger(Hx& hx, ClickedZone const& zone);
void frame_wolves(Hx& hx);
void frame_altar(Hx& hx);
} // namespace paleo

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
