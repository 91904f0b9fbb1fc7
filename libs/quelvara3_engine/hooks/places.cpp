// Game 3's place puzzles as far as they are built: the rhea place's staged
// dialogue cameras; every other place's logic is a seam that says so once.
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

namespace rhea {

namespace {
constexpr std::int64_t kFirstVisit = 919;
constexpr std::int32_t kFirstCameraView = 10;
// Views 10 to 13: the headings and fields of view of "dame" and "mons".
constexpr std::array<RheaCameras, 4> kCameras { {
    { 485.0f, 100.0f, 50.0f, 50.0f },
    { 165.0f, 100.0f, 60.0f, 80.0f },
    { 115.0f, 15.0f, 80.0f, 60.0f },
    { 90.0f, 20.0f, 40.0f, 40.0f },
} };
} // namespace

void view(Hx& hx)
{
    hx.log(Level::Info, "Init Puzzle Rhéa");
    if (static_cast<std::size_t>(kFirstVisit) < hx.script.flags.size() && hx.flag(kFirstVisit) == 0)
        hx.set_flag(kFirstVisit, 1);
    std::int32_t const v = hx.view();
    if (v < kFirstCameraView || v >= kFirstCameraView + static_cast<std::int32_t>(kCameras.size())) {
        hx.log(Level::Warn, fmt::format("PuzzleRhea_Init : Vue invalide !!! ({})", v));
        return;
    }
    auto const& c = kCameras[static_cast<std::size_t>(v - kFirstCameraView)];
    hx.puzzles().rhea = c;
    hx.game.set_staged_cameras({ c.dame_heading, c.dame_fov, c.mons_heading, c.mons_fov });
}

void frame(Hx& hx, ClickedZone const&) { hx.not_built("rhea puzzle"); }

} // namespace rhea

namespace jardin {
void view(Hx& hx, std::int32_t) { hx.not_built("jardin puzzle"); }
void frame(Hx& hx, std::int32_t) { hx.not_built("jardin puzzle"); }
} // namespace jardin

namespace ldmorts {
void view_chest(Hx& hx) { hx.not_built("ldmorts puzzle"); }
void view_isis(Hx& hx) { hx.not_built("ldmorts puzzle"); }
void view_fisherman(Hx& hx) { hx.not_built("ldmorts puzzle"); }
void frame_chest(Hx& hx, ClickedZone const&) { hx.not_built("ldmorts puzzle"); }
void frame_isis(Hx& hx, ClickedZone const&) { hx.not_built("ldmorts puzzle"); }
void frame_fisherman(Hx& hx, ClickedZone const&) { hx.not_built("ldmorts puzzle"); }
void coffer_entry(Hx& hx) { hx.not_built("coffer_entry"); }
} // namespace ldmorts

namespace couloir {
void view(Hx& hx) { hx.not_built("couloir puzzle"); }
bool frame(Hx& hx, ClickedZone const&) { return hx.not_built("couloir puzzle"), false; }
} // namespace couloir

namespace tourmagi {
void view(Hx& hx) { hx.not_built("tourmagi puzzle"); }
void frame(Hx& hx, ClickedZone const&) { hx.not_built("tourmagi puzzle"); }
} // namespace tourmagi

namespace interdim {
void view(Hx& hx) { hx.not_built("interdim puzzle"); }
void frame(Hx& hx) { hx.not_built("interdim puzzle"); }
void enter(Hx& hx) { hx.not_built("interdim puzzle"); }
} // namespace interdim

} // namespace quelvara3_engine::core::hooks
