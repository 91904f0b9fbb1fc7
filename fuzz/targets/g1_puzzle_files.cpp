// Fuzz target: game 1's puzzle data files. The first byte chooses the
// reader: 0 a rat maze trajectory, 1 the coverage of a sprite bank (and the
// footprints of its sprites on the screen).
#include "fuzz_input.h"

#include "quelvara_engine/puzzles/board.h"
#include "quelvara_engine/puzzles/rat_rules.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara_engine::puzzle;
    quelvara_fuzz::quiet_logs();
    if (size < 1)
        return 0;
    auto bytes = quelvara_fuzz::bytes_of(data, size).subspan(1);
    if (data[0] % 2 == 0) {
        if (auto slot = Slot::parse(bytes))
            (void)slot->count();
    } else if (auto coverages = read_coverage(bytes)) {
        for (std::size_t n = 0; n < coverages->size() && n < 8; ++n)
            (void)cells(*coverages, static_cast<std::int32_t>(n), 320, 240);
    }
    return 0;
}
