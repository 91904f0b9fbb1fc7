// Game 3's place puzzles still to come: each place's seam says so once.
#include "quelvara3_engine/hooks/places.h"

#include <array>

namespace quelvara3_engine::core::hooks {

using quelvara_base::log::Level;

namespace paleo {
void view_hunt(Hx& hx) { hx.not_built("paleo puzzle"); }
void view_tiger(Hx& hx) { hx.not_built("paleo puzzle"); }
void view_wolves(Hx& hx) { hx.not_built("paleo puzzle"); }
void view_altar(Hx& hx) { hx.not_built("paleo puzzle"); }
void frame_common(Hx& hx) { hx.not_built("paleo puzzle"); }
void frame_hunt(Hx& hx) { hx.not_built("paleo puzzle"); }
void frame_tiger(Hx& hx, ClickedZone const&) { hx.not_built("paleo puzzle"); }
void frame_wolves(Hx& hx) { hx.not_built("paleo puzzle"); }
void frame_altar(Hx& hx) { hx.not_built("paleo puzzle"); }
} // namespace paleo

} // namespace quelvara3_engine::core::hooks
