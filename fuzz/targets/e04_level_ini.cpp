// Fuzz target: the 2004 shooter's "puzzles/level_01.ini" from hostile bytes
// loaded into the puzzle's state (huge, infinite or NaN positions and
// intervals), then the landscape scrolled past the gods and the helicopter
// moved through the ground test, which must always end.
#include "fuzz_input.h"

#include "quelvara3_engine/puzzles2004/defender/defender.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace defender = quelvara3_engine::puzzles2004::defender;
    quelvara_fuzz::quiet_logs();
    auto const level = defender::Level::parse(std::span<const std::uint8_t>(data, size));
    auto state = defender::State::make(level, 600);
    for (int k = 0; k < 64; ++k) {
        (void)state.scroll_by(k % 2 == 0 ? 10.0f : 0.5f);
        state.prev_world = state.ship_world;
        if (!level.deviants.empty())
            state.ship_world = { level.deviants[static_cast<std::size_t>(k) % level.deviants.size()].x,
                level.deviants[static_cast<std::size_t>(k) % level.deviants.size()].y };
        (void)state.ground_hit(nullptr);
    }
    return 0;
}
