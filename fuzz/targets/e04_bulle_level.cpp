// Fuzz target: the driving maze's level text of the 2004 edition (any
// bytes: huge numbers, lines out of the tables, no level header). A parsed
// text is walked once through every table it filled.
#include "fuzz_input.h"

#include "quelvara3_engine/puzzles2004/bulle/levels.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace bulle = quelvara3_engine::puzzles2004::bulle;
    quelvara_fuzz::quiet_logs();
    auto const parsed = bulle::parse_levels(std::string_view(reinterpret_cast<char const*>(data), size));
    if (!parsed) {
        (void)bulle::message(parsed.error().error);
        return 0;
    }
    std::size_t sum = 0;
    for (auto const& level : *parsed) {
        for (auto w : level.walls)
            sum += static_cast<std::uint8_t>(w);
        for (auto const& cell : level.straight)
            for (auto const& clip : cell)
                sum += clip.film.size() + clip.banks.size();
        for (auto const& cell : level.turns)
            for (auto const& heading : cell)
                for (auto const& clip : heading)
                    sum += clip.film.size() + clip.banks.size();
    }
    return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}
