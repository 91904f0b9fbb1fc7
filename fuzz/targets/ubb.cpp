// Fuzz target: UBB face videos: opened over the bytes, looped through twice
// their frame count (bounded), every frame drawn through its run list.
#include "fuzz_input.h"

#include "quelvara_codecs/ubb.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace ubb = quelvara_codecs::ubb;
    quelvara_fuzz::quiet_logs();
    auto video = ubb::UbbVideo::create_over(quelvara_fuzz::bytes_of(data, size));
    if (!video)
        return 0;
    std::uint64_t pixels = std::uint64_t(video->width()) * video->height();
    std::vector<std::uint16_t> target(static_cast<std::size_t>(pixels));
    for (int i = 0; i < 24; ++i) {
        auto frame = video->next_frame();
        if (!frame)
            break;
        ubb::compose_ubb_ia(target, frame->picture, frame->palette, frame->run_list);
        if (i == 0)
            (void)ubb::ubb_ia_coverage(frame->run_list, target.size());
    }
    return 0;
}
