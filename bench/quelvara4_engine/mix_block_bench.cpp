// The 3D edition's mixer: one block of 1,102 frames (25 ms at 44,100 Hz)
// with 32 playing sources, mono and stereo at 22,050, 44,100 and 48,000 Hz,
// with gains gliding. It prints the block's time in µs and `budget_ratio`,
// that time over the block's 25 ms; the goal is a block under 1 ms.
#include "quelvara4_engine/sound/audio_core.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using quelvara4_engine::sound::AudioCore;
using quelvara4_engine::sound::kBlockFrames;

void MixBlock32Sources(benchmark::State& state)
{
    constexpr std::uint32_t kRates[] = { 22050, 44100, 48000 };
    AudioCore core;
    auto& mixer = core.mixer();
    for (std::uint32_t i = 0; i < 32; ++i) {
        std::uint16_t const channels = (i & 1) ? 2 : 1;
        std::uint32_t const rate = kRates[i % 3];
        auto samples = std::make_shared<std::vector<std::int16_t>>(std::size_t(rate) * channels);
        for (std::size_t s = 0; s < samples->size(); ++s)
            (*samples)[s] = static_cast<std::int16_t>((s * 7919 + i * 131) % 20000) - 10000;
        auto const buffer = core.next_id();
        (void)mixer.buffer_data(buffer, std::move(samples), channels, rate);
        auto& source = mixer.add_source(core.next_id());
        // A second of sound queued 200 times: far more than a run mixes.
        source.queue.assign(200, buffer);
        source.target_gain = 0.25f + 0.02f * static_cast<float>(i);
        source.start();
    }
    std::uint64_t blocks = 0;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        core.skip_block();
        ++blocks;
        // Gains glide in every block, as when the game changes volumes.
        if (blocks % 8 == 0) {
            for (std::uint32_t id = 2; id <= 64; id += 2)
                if (auto* source = mixer.source(id))
                    source->target_gain = 1.0f - source->target_gain;
        }
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double const per_block = seconds / static_cast<double>(state.iterations());
    double const budget = double(kBlockFrames) / 44100.0;
    state.counters["us"] = per_block * 1e6;
    state.counters["budget_ratio"] = per_block / budget;
    state.counters["goal_ratio"] = per_block / 1e-3;
}
BENCHMARK(MixBlock32Sources)->Unit(benchmark::kMicrosecond);

} // namespace
