// Fuzz target: Ogg Vorbis sounds, decoded whole and streamed in small reads
// (bounded, so a long valid stream does not stall the fuzzer).
#include "fuzz_input.h"

#include "quelvara4_data/vorbis_stream.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace vorbis = quelvara4_data::vorbis;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)vorbis::decode(bytes);
    auto stream = vorbis::VorbisStream::create(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!stream)
        return 0;
    std::vector<std::int16_t> out;
    for (int i = 0; i < 256 && !stream->ended(); ++i) {
        out.clear();
        if (stream->read(out, 1024) == 0)
            break;
    }
    return 0;
}
