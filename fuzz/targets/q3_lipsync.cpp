// Fuzz target: game 3's lip sync over hostile voices and tunings. The first
// 16 bytes are the tuning (precision mode, a count adjustment, smooth,
// stretch and gain as bytes scaled to odd values, a weight row); the rest is
// the voice as 16-bit samples, evaluated at times before, across and after
// it. Every answer must be none or nine numbers, and the blend factors of an
// answer are made too.
#include "fuzz_input.h"

#include "quelvara3_engine/lip/lipsync.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace lipsync = quelvara3_engine::lipsync;
    quelvara_fuzz::quiet_logs();
    constexpr std::size_t kHead = 16;
    if (size < kHead)
        return 0;
    auto const mode = static_cast<std::uint8_t>(data[0] % 4);
    std::vector<std::int16_t> voice((size - kHead) / 2);
    if (!voice.empty())
        std::memcpy(voice.data(), data + kHead, voice.size() * 2);
    // The count may run past the data by up to 64 KiB of silence.
    auto const count = static_cast<std::uint32_t>(voice.size() + std::size_t(data[1]) * 256);
    float const smooth = (float(data[2]) - 32.0f) / 16.0f;
    float const stretch = (float(data[3]) - 16.0f) / 32.0f;
    float const gain = lipsync::gw08(mode, (float(data[4]) - 8.0f) / 64.0f);
    lipsync::Weights weights {};
    for (std::size_t i = 0; i < 9; ++i)
        weights[i] = (data[5 + i] & 1) ? 0.0f : float(data[5 + i]) / 128.0f;
    lipsync::LipSync lip(mode, voice, count, weights, smooth, stretch, gain);
    if (lip.valid() && lip.len() != std::uint64_t(count / 256) + 16)
        std::abort();
    float const step = float(data[14]) / 64.0f + 1.0f / 15.0f;
    for (float t = -0.2f; t < lip.duration() + 0.5f && t < 30.0f; t += step) {
        auto const w = lip.eval(t);
        if (w.has_value() != lip.valid())
            std::abort();
        if (w)
            (void)lipsync::lerp_factors(mode, *w);
    }
    for (std::int64_t i = 0; i < std::int64_t(lip.len()); i += 1 + data[15])
        (void)lip.g(i);
    return 0;
}
