// Fuzz target: the WAVE header walk and whole-file Vorbis decoding.
#include "fuzz_input.h"

#include "quelvara4_data/audio.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    if (auto info = quelvara4_data::audio::wav_info(bytes)) {
        if (info->data_offset + info->data_length > size)
            std::abort();
    }
    (void)quelvara4_data::audio::decode_vorbis(bytes);
    return 0;
}
