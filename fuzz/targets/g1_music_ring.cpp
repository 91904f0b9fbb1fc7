// Fuzz target: game 1's music ring, which decodes APC tracks with its own
// IMA decoder, refills its segments and restarts the track at its end.
#include "fuzz_input.h"

#include "quelvara_engine/game1/music.h"

#include <atomic>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace music = quelvara_engine::music;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)music::apc_pcm(bytes);
    auto track = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    music::MusicRing ring = music::MusicRing::wine(track);
    if (!ring.start())
        return 0;
    // Three seconds at 22,050 Hz: every segment refilled at least once, with
    // a holder set for the middle second.
    std::atomic<bool> held { false };
    music::MusicRingSource source(std::move(ring));
    source.held_by(held);
    std::vector<std::int16_t> out(2 * 22050);
    for (int second = 0; second < 3; ++second) {
        held = second == 1;
        (void)source.read(out);
    }
    return 0;
}
