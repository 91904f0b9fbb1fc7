// Game 3's place puzzles still to come: each place's seam says so once.
#include "quelvara3_engine/hooks/places.h"

#include <array>

namespace quelvara3_engine::core::hooks {

using quelvara_base::log::Level;

namespace hoggar {
void toupie_throw(Hx& hx, std::string_view) { hx.not_built("hoggar puzzle"); }
void frame(Hx& hx) { hx.not_built("hoggar puzzle"); }
} // namespace hoggar

namespace cfuner {
void view(Hx& hx) { hx.not_built("cfuner puzzle"); }
void frame(Hx& hx) { hx.not_built("cfuner puzzle"); }
} // namespace cfuner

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

namespace ldmorts {
void view_chest(Hx& hx) { hx.not_built("ldmorts puzzle"); }
void view_isis(Hx& hx) { hx.not_built("ldmorts puzzle"); }
void view_fisherman(Hx& hx) { hx.not_built("ldmorts puzzle"); }
void frame_chest(Hx& hx, ClickedZone const&) { hx.not_built("ldmorts puzzle"); }
void frame_isis(Hx& hx, ClickedZone const&) { hx.not_built("ldmorts puzzle"); }
void frame_fisherman(Hx& hx, ClickedZone const&) { hx.not_built("ldmorts puzzle"); }
void coffer_entry(Hx& hx) { hx.not_built("coffer_entry"); }
} // namespace ldmorts

} // namespace quelvara3_engine::core::hooks
