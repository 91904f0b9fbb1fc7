// Fuzz target: JP6 cube panoramas, the container parsed and its faces decoded
// into RGB565 and XRGB cube faces.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004_jp6.h"
#include "quelvara3_engine/core/px.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace jp6 = quelvara3_data::tidefall2004_jp6;
    quelvara_fuzz::quiet_logs();
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    if (auto cube = jp6::Jp6::parse(bytes)) {
        for (auto const& face : cube->faces)
            (void)face.jpeg();
    }
    (void)quelvara3_engine::core::px::faces_of_jp6(bytes, 0);
    (void)quelvara3_engine::core::px::faces_of_jp6(bytes, 32);
    return 0;
}
