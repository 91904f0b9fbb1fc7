// Fuzz target: the snakes puzzle's path map file, decoded, then a few laying
// and steering clicks walked over the decoded map.
#include "fuzz_input.h"

#include "quelvara_engine/puzzles/snakes.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara_engine::puzzle;
    quelvara_fuzz::quiet_logs();
    auto map = decode_snakes_map(quelvara_fuzz::bytes_of(data, size));
    if (!map)
        return 0;
    SnakesGame game(std::move(*map), {});
    // Every coil onto a free hole, then clicks around the holes.
    for (std::int32_t k = 0; k < 4; ++k) {
        game.place(40 + 20 * k, 448);
        for (auto const& hole : game.holes)
            if (game.place(hole.x, hole.y) == SnakesGame::kLaid)
                break;
    }
    for (auto const& hole : game.holes)
        (void)game.steer(hole.x + 3, hole.y - 7);
    (void)game.frame(0, 0);
    (void)game.draws();
    return 0;
}
