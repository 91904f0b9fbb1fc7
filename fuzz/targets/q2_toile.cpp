// Fuzz target: the spider web's layout "pz_araig/toile.vue" read in the
// three precision modes: never more than the web's 65 points, every point
// a value of single precision, and the reading bounded by the input.
#include "fuzz_input.h"

#include "quelvara2_engine/engine/puzzles/web/web.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara2_engine::engine::web;
    quelvara_fuzz::quiet_logs();
    std::span<const std::uint8_t> bytes(data, size);
    for (std::uint8_t fpu = 0; fpu < 3; ++fpu) {
        auto layout = parse_vue(fpu, bytes);
        if (layout.points.size() > kWebViews || layout.messages.size() > 2 * kWebViews)
            std::abort();
        auto [value, next] = atof_skip(fpu, bytes, size / 2);
        if (next > size || (value == value && static_cast<double>(static_cast<float>(value)) != value))
            std::abort(); // a number is a single-precision value; the next token lies in the input
    }
    return 0;
}
