// Fuzz target: MLS music playlists in both readings.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004/mls.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace mls = quelvara3_data::tidefall2004_mls;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)mls::Playlist::parse(bytes);
    (void)mls::Playlist::parse_quelvara5(bytes);
    return 0;
}
