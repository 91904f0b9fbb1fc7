// Fuzz target: the talking-head file readers (model, tracks, mouth shapes,
// scene, lip-sync timing, texture). The first byte picks the reader and the
// shape length; the rest is the file.
#include "fuzz_input.h"

#include "quelvara_data/heads/head_files.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace head = quelvara_data::head;
    quelvara_fuzz::quiet_logs();
    if (size < 1)
        return 0;
    auto bytes = quelvara_fuzz::bytes_of(data, size).subspan(1);
    switch (data[0] % 6) {
    case 0: (void)head::F3dc::parse(bytes); break;
    case 1: (void)head::parse_head_tracks(bytes); break;
    case 2: (void)head::parse_mouth_shapes(bytes, data[0] / 6); break;
    case 3: (void)head::S3d::parse(bytes); break;
    case 4: (void)head::parse_syc(bytes); break;
    default: (void)head::HeadTexture::parse(bytes); break;
    }
    return 0;
}
