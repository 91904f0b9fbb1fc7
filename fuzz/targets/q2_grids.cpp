// Fuzz target: the marble grids' rules over hostile boards. The input's
// first 17 bytes are a board's cells (as a save record may hold them), the
// next one the marbles in hand (signed), the next whether an object is in
// hand; every following byte is a clicked zone (signed, so that zones below
// 1 and past 20 come too). The board is drawn from its cells, then each
// zone goes through the rules; nothing may crash, and the board's frame
// table may only ever hold the 80 marble sprites.
#include "fuzz_input.h"

#include "quelvara2_engine/engine/puzzles/marbles_fight.h"

#include <algorithm>
#include <cstdlib>

using namespace quelvara2_engine::engine;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto input = quelvara_fuzz::bytes_of(data, size);
    if (input.size() < grids::kCellsSize + 2)
        return 0;
    constexpr std::int32_t kBoard = 9;
    Anim anims;
    for (int k = 0; k < 2; ++k) {
        AnimSlot slot;
        slot.id = k == 0 ? kBoard : kBoard + 1;
        slot.frames.fill(kFreeFrame);
        anims.slots.push_back(std::move(slot));
    }
    grids::Cells cells {};
    std::copy_n(input.begin(), cells.size(), cells.begin());
    std::int32_t marbles = static_cast<std::int8_t>(input[grids::kCellsSize]);
    std::int32_t const hand = input[grids::kCellsSize + 1] & 1;
    grids::grid_list_draw(anims, kBoard, cells);
    for (std::size_t at = grids::kCellsSize + 2; at < input.size() && at < 4096; ++at) {
        auto const step = grids::grid_step(static_cast<std::int8_t>(input[at]), hand, marbles, cells, anims, kBoard);
        if (step.ops.size() > 2)
            std::abort();
        for (auto f : anims.slots[0].frames)
            if (f != kFreeFrame && (f < 0 || f >= 80))
                std::abort();
        if (!std::all_of(anims.slots[1].frames.begin(), anims.slots[1].frames.end(), [](std::int8_t f) { return f == kFreeFrame; }))
            std::abort();
    }
    (void)grids::holds_solution(0, cells);
    return 0;
}
