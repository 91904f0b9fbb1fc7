// Fuzz target: RIFF PCM sound files of the 2004 sound effects.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004/sfx.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)quelvara3_data::tidefall2004_sfx::is_riff_wave(bytes);
    (void)quelvara3_data::tidefall2004_sfx::read_wav(bytes);
    return 0;
}
