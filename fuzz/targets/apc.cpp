// Fuzz target: APC sounds (IMA ADPCM) as whole files and as the sound
// chunks of a film's track.
#include "fuzz_input.h"

#include "quelvara_codecs/apc.h"
#include "quelvara_codecs/hnm.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace hnm = quelvara_codecs::hnm;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)quelvara_codecs::apc::decode_apc(bytes);
    if (size < 2)
        return 0;
    // Chunks of the track: one length byte each, then "AA" or "BB".
    auto track = (data[0] & 1) ? hnm::AudioTrack::queued(22050, 2) : hnm::AudioTrack::direct(22050, 1);
    std::size_t pos = 1;
    while (pos < size) {
        std::size_t length = std::min<std::size_t>(data[pos], size - pos - 1);
        auto chunk = bytes.subspan(pos + 1, length);
        (void)track.decode((data[pos] & 1) ? hnm::tag_of('B', 'B') : hnm::tag_of('A', 'A'), chunk);
        (void)track.movie_frame();
        pos += 1 + length;
    }
    return 0;
}
