// Fuzz target: game 5's music track decoder (Ogg Vorbis or PCM WAVE) opened
// over the bytes and read to the end in blocks, twice as a repeat does.
#include "fuzz_input.h"

#include "quelvara3_engine/quelvara5/music.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara3_engine::quelvara5_play;
    quelvara_fuzz::quiet_logs();
    auto const bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    for (int pass = 0; pass < 2; ++pass) {
        auto decoder = TrackDecoder::open(bytes);
        if (!decoder)
            return 0;
        (void)decoder->rate();
        (void)decoder->channels();
        std::vector<std::int16_t> block;
        // A small file can stand for hours of sound: a bounded number of blocks.
        for (int i = 0; i < 256; ++i) {
            block.clear();
            if (decoder->read(block, kMusicBlock) == 0)
                break;
        }
    }
    return 0;
}
