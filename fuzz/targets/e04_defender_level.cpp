// Fuzz target: the 2004 shooter's level file "puzzles/level_01.ini" read from
// hostile bytes; any bytes give a level, and a second read gives as many records.
#include "fuzz_input.h"

#include "quelvara3_engine/puzzles2004/defender/level.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace defender = quelvara3_engine::puzzles2004::defender;
    quelvara_fuzz::quiet_logs();
    std::span<const std::uint8_t> bytes(data, size);
    auto const level = defender::Level::parse(bytes);
    auto const again = defender::Level::parse(bytes);
    if (again.deviants.size() != level.deviants.size() || again.gods.size() != level.gods.size())
        std::abort();
    if (level.deviants.size() + level.energies.size() + level.power_ups.size() > size)
        std::abort(); // each record needs a header line of its own
    return 0;
}
