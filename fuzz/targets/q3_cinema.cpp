// Fuzz target: any bytes as a game-3 film, opened in both pixel depths and
// played for a bounded number of frames, each stretched over a small screen.
#include "fuzz_input.h"

#include "quelvara3_engine/film/cinema.h"
#include "quelvara3_engine/film/stretch.h"

#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kMaxFrames = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using namespace quelvara3_engine::film;
    auto const bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    for (bool is32 : { false, true }) {
        auto cinema = Cinema::open_depth("fuzz.hnm", bytes, 15, is32);
        if (!cinema) {
            (void)cinema.error().message();
            continue;
        }
        std::vector<std::uint16_t> screen16(64 * 48);
        std::vector<std::uint32_t> screen32(64 * 48);
        for (std::uint32_t k = 0; k < kMaxFrames && cinema->advance(); ++k) {
            (void)cinema->take_samples();
            if (is32)
                stretch_video(cinema->frame32(), cinema->width(), cinema->height(), screen32, 64, 48);
            else
                stretch_video(cinema->frame16(), cinema->width(), cinema->height(), screen16, 64, 48);
        }
        if (auto failure = cinema->take_failure())
            (void)failure->message();
    }
    return 0;
}
