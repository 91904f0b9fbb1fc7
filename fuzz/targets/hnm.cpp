// Fuzz target: HNM films, warps and panoramas: the container walked frame by
// frame with its sound chunks, in 16-bit and 32-bit pixels, and the one-shot
// helpers. The first byte chooses the form.
#include "fuzz_input.h"

#include "quelvara_codecs/hnm.h"

#include <memory>

namespace {

template<class Pixel>
void play(quelvara_fuzz::Bytes bytes, bool sound_from_chunks)
{
    namespace hnm = quelvara_codecs::hnm;
    auto video = hnm::HnmVideo<Pixel>::open(std::make_unique<hnm::HnmRange>(bytes), {}, sound_from_chunks);
    if (!video)
        return;
    for (int i = 0; i < 64; ++i) {
        auto frame = video->next_frame();
        if (!frame || !*frame)
            break;
        (void)video->alpha_mask();
        if (auto& track = video->sound_track())
            (void)track->movie_frame();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace hnm = quelvara_codecs::hnm;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto bytes = quelvara_fuzz::bytes_of(data, size).subspan(1);
    switch (data[0] % 4) {
    case 0:
        play<std::uint16_t>(bytes, true);
        break;
    case 1:
        play<std::uint32_t>(bytes, false);
        break;
    case 2:
        (void)hnm::decode_first_frame(bytes);
        (void)hnm::first_video_chunk(bytes);
        (void)hnm::first_sound_format(bytes);
        break;
    default:
        (void)hnm::decode_panorama(bytes);
        break;
    }
    return 0;
}
