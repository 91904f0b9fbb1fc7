// Fuzz target: a game-5 dialogue voice decoded as the stage does and its
// lip-sync windows measured, with the decoded shape and with every channel
// count and a zero rate.
#include "fuzz_input.h"

#include "quelvara3_engine/quelvara5/dialogs.h"
#include "quelvara4_data/audio.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara3_engine::quelvara5_play;
    quelvara_fuzz::quiet_logs();
    std::vector<std::uint8_t> const bytes(data, data + size);
    if (auto decoded = quelvara4_data::audio::decode_vorbis(bytes))
        (void)LipSync::analyse(decoded->samples, decoded->channels, decoded->sample_rate);
    // The raw bytes as samples of every shape.
    std::vector<std::int16_t> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(std::uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
    for (std::uint8_t channels : { 0, 1, 2, 3 })
        for (std::uint32_t rate : { 0u, 1u, 22050u })
            (void)LipSync::analyse(samples, channels, rate);
    return 0;
}
