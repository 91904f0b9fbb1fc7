// Fuzz target: the Bink film reader. Opens the input as a film, enables its
// first four audio tracks and decodes its first eight frames, then rewinds
// and decodes the first frame again.
#include "fuzz_input.h"

#include "quelvara3_data/bink/file.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace bink = quelvara3_data::bink;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    auto film = bink::BinkVideo::open(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
    if (!film)
        return 0;
    for (std::size_t t = 0; t < film->track_count() && t < 4; ++t)
        film->enable_audio(t);
    std::vector<std::uint32_t> pixels(std::size_t(film->width()) * film->height());
    for (int n = 0; n < 8; ++n) {
        auto frame = film->next_frame();
        if (!frame || !*frame)
            break;
        if (n == 0)
            (*frame)->to_argb8888(pixels);
    }
    film->rewind();
    (void)film->next_frame();
    return 0;
}
