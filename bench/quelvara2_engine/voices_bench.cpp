// Game 2's mixer on the render thread: one `Voices::fill` of 512 stereo
// frames at 48 kHz with all twelve voices playing (looping sounds at
// 22,050, 44,100 and 11,025 Hz, mono and stereo, levels and pans apart),
// the resampling included. A 512-frame buffer lasts 10.7 ms of sound.
#include "quelvara2_engine/sound/voices.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace quelvara2_engine::sound;

Pcm sound(std::size_t frames, std::uint32_t rate, std::uint16_t channels, unsigned seed)
{
    auto samples = std::make_shared<std::vector<std::int16_t>>(frames * channels);
    std::uint32_t x = seed;
    for (auto& s : *samples) {
        x = x * 214013 + 2531011;
        s = static_cast<std::int16_t>(x >> 16);
    }
    return { samples, rate, channels };
}

void voices_fill_12_voices_512_frames_48k(benchmark::State& state)
{
    Voices voices;
    std::uint32_t const rates[] = { 22050, 44100, 11025 };
    for (std::size_t slot = 0; slot < kVoiceSlots; ++slot) {
        auto const channels = static_cast<std::uint16_t>(1 + slot % 2);
        voices.play(slot, sound(50000 + slot * 1000, rates[slot % 3], channels, unsigned(slot)), true,
            -static_cast<std::int32_t>(slot) * 150, static_cast<std::int32_t>(slot) * 400 - 2000);
    }
    std::vector<float> buffer(512 * 2);
    voices.fill(buffer, 48000, 2);
    for (auto _ : state) {
        voices.fill(buffer, 48000, 2);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(voices_fill_12_voices_512_frames_48k);

} // namespace
