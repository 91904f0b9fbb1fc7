// Game 3's lip-sync analysis of a 10 s voice line at 22,050 Hz, as a line
// start makes it. The goal is under 0.2 % of the voice's duration
// (`goal_ratio` is the time per analysis over that budget); one evaluation
// a frame is timed beside it.
#include "quelvara3_engine/lip/lipsync.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using quelvara3_engine::lipsync::LipSync;
using quelvara3_engine::lipsync::Weights;

constexpr Weights kOnes = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };

// Ten seconds of a made-up voice: square waves of run lengths and loudness
// that change every few blocks.
std::vector<std::int16_t> voice()
{
    std::vector<std::int16_t> out(22050 * 10);
    std::uint32_t run = 0, length = 5;
    bool positive = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (++run > length) {
            run = 0;
            positive = !positive;
            length = 2 + static_cast<std::uint32_t>((i / 700 + i / 97) % 40);
        }
        auto const loud = static_cast<std::int16_t>(1000 + (i / 1500) % 20 * 1000);
        out[i] = positive ? loud : static_cast<std::int16_t>(-loud);
    }
    return out;
}

void lipsync_new(benchmark::State& state)
{
    auto const samples = voice();
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        LipSync lip(2, samples, static_cast<std::uint32_t>(samples.size()), kOnes, 0.5f, 1.0f, 0.8f);
        benchmark::DoNotOptimize(lip.peak());
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double const per_analysis = seconds / static_cast<double>(state.iterations());
    state.counters["goal_ratio"] = per_analysis / (0.002 * 10.0);
}
BENCHMARK(lipsync_new);

void lipsync_eval(benchmark::State& state)
{
    auto const samples = voice();
    LipSync lip(2, samples, static_cast<std::uint32_t>(samples.size()), kOnes, 0.5f, 1.0f, 0.8f);
    int frame = 0;
    for (auto _ : state) {
        float const t = 0.1f + float(frame++ % 140) / 15.0f;
        benchmark::DoNotOptimize(lip.eval(t));
    }
}
BENCHMARK(lipsync_eval);

} // namespace
