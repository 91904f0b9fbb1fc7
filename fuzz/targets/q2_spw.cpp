// Fuzz target: game 2's SPW animated sprites over the six faces of a view:
// parsed, checked whole, and the first frames drawn on every face.
#include "fuzz_input.h"

#include "quelvara2_data/spw.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace spw = quelvara2_data::spw;
    quelvara_fuzz::quiet_logs();
    auto sprite = spw::Spw::parse(quelvara_fuzz::bytes_of(data, size));
    if (!sprite)
        return 0;
    (void)sprite->check_whole();
    static spw::Blend const blend = spw::Blend::rgb565();
    static std::vector<std::uint16_t> target(spw::kFacePixels);
    std::int32_t frames = std::min<std::int32_t>(sprite->frame_count(), 4);
    for (std::int32_t frame = -1; frame <= frames; ++frame)
        for (std::uint32_t face = 0; face <= spw::kFaces; ++face) {
            (void)sprite->face_box(frame, face);
            (void)sprite->draw(frame, face, target, { 0, 512, 0, 512 }, blend);
            (void)sprite->draw(frame, face, target, { 500, 900, -20, 7 }, blend);
        }
    return 0;
}
