// The Shamballa views' routing (the fireflies' moves) and the end of a move
// that reaches no view, which in the fireflies' world hands the player back
// to the script's arrival scan once the fireflies are done.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/text.h"

namespace quelvara2_engine::engine {

namespace {
using namespace puzzles;
constexpr std::uint32_t kFirefliesClick = 0x495210, kMoveWithoutView = 0x4952D0;
} // namespace

std::vector<std::uint32_t> puzzles::shamballa_click_hooks(std::string_view view_name, std::uint32_t view, std::uint32_t kind)
{
    if (view_prefix(view_name, "sh") && view == 1 && (kind == kMoveZone || kind == kLinkZone))
        return { kFirefliesClick };
    return {};
}

void Engine::move_end_without_view()
{
    if (!quelvara_base::ascii_iequals(m_world.world_name, "voiles.wam"))
        return;
    routine_event(kMoveWithoutView);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
    with_script([](Script& s, script::host::Host& host) {
        if (s.var("Puzzle_Lucioles_Fini") == 1) {
            (void)s.set_var("Puzzle_Lucioles_AutoWin", 1);
            s.ctrl_scenar_in(host);
        }
    });
}

} // namespace quelvara2_engine::engine
