// Fuzz target: the 3D edition's Theora videos: the input is split into a
// colour and an optional alpha file; every frame is converted with a
// made-up colour table, then the video is rewound and seeks once.
#include "fuzz_input.h"

#include "quelvara4_data/video.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace video = quelvara4_data::video;
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    pieces.resize(2);
    std::optional<std::span<const std::uint8_t>> alpha;
    if (!pieces[1].empty())
        alpha = pieces[1];
    auto v = video::Video::open(pieces[0], alpha);
    if (!v) {
        (void)video::message(v.error());
        return 0;
    }
    std::array<std::uint32_t, 768> entries {};
    for (std::uint32_t i = 0; i < 768; ++i)
        entries[i] = i * 0x00100401u;
    auto table = video::rgb::RgbTable::from_entries(entries);
    std::uint64_t pixels = std::uint64_t(v->width()) * v->height();
    if (pixels > (std::uint64_t(1) << 22))
        return 0;
    std::vector<std::uint8_t> out(pixels * 4);
    for (int n = 0; n < 64; ++n) {
        auto got = v->next_rgba(table, out);
        if (!got || !*got)
            break;
    }
    if (v->frame_count() > 0)
        (void)v->seek_rgba(table, 0, out);
    return 0;
}
