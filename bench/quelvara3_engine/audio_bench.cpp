// The game-3 mixer's `Audio::fill`: 512 output frames at 44.1 kHz stereo with
// 16 live channels (mono and stereo, 22,050 and 44,100 Hz, looping). The goal
// is under 0.5 % of the buffer's duration (`goal_ratio` is the time per fill
// over that budget) with no allocation (`allocations` counts the calls of
// operator new made inside fill, which must stay 0 once every looping
// channel has joined its loop).
#include "quelvara3_engine/core/audio.h"

#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using quelvara3_engine::core::Audio;

void audio_fill(benchmark::State& state)
{
    constexpr std::size_t kFrames = 512;
    constexpr std::uint32_t kRate = 44100;
    Audio audio;
    for (std::size_t i = 0; i < 16; ++i) {
        std::uint16_t const channels = (i & 1) ? 2 : 1;
        std::uint32_t const rate = (i & 2) ? 44100 : 22050;
        auto sound = std::make_shared<std::vector<std::int16_t>>(std::size_t(rate) / 4 * channels);
        for (std::size_t s = 0; s < sound->size(); ++s)
            (*sound)[s] = static_cast<std::int16_t>((s * 7919 + i * 131) % 20000) - 10000;
        audio.play(i, rate, channels, sound, true, { 0.5f, 0.25f + 0.05f * float(i) });
    }
    std::vector<float> out(kFrames * 2);
    // Every channel joins its loop once before the measure: the first join
    // grows its queue to the loop's size.
    for (int i = 0; i < 64; ++i)
        audio.fill(out, kRate, 2);
    bench_alloc::allocations = 0;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bench_alloc::counting = true;
        audio.fill(out, kRate, 2);
        bench_alloc::counting = false;
        benchmark::DoNotOptimize(out.data());
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double const per_fill = seconds / static_cast<double>(state.iterations());
    double const budget = 0.005 * double(kFrames) / double(kRate);
    state.counters["goal_ratio"] = per_fill / budget;
    state.counters["allocations"] = static_cast<double>(bench_alloc::allocations.load());
}
BENCHMARK(audio_fill);

} // namespace
