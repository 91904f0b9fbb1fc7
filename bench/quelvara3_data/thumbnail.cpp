// Save thumbnail encoding: one 85 × 65 picture of many colours with the
// callers' black replacement, as the save page stores it (goal: 0.5 ms).
#include "quelvara3_data/spr_encode.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>

namespace {

void thumbnail(benchmark::State& state)
{
    using namespace quelvara3_data::spr_encode;
    std::array<std::uint32_t, kThumbWidth * kThumbHeight> picture {};
    std::mt19937 rng(85);
    // A smooth gradient with noise, like a panorama's shrunken frame.
    for (std::uint32_t r = 0; r < kThumbHeight; ++r)
        for (std::uint32_t c = 0; c < kThumbWidth; ++c)
            picture[r * kThumbWidth + c] = ((r * 3 + rng() % 16) << 16) | ((c * 3 + rng() % 16) << 8) | ((r + c + rng() % 16) & 0xFF);
    ThumbEncoder encoder;
    encoder.set_straight(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.thumbnail(picture));
}
BENCHMARK(thumbnail)->Unit(benchmark::kMicrosecond);

} // namespace
