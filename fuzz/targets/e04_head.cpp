// Fuzz target: a 2004 talking head over any bytes. The first four bytes are
// the start value; the rest is opened as the head film, stepped through up
// to twelve frames (looping at its end) and blended over a background.
#include "fuzz_input.h"

#include "quelvara3_engine/tidefall2004/dialog_pictures2004.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace d = quelvara3_engine::dialog2004;
    quelvara_fuzz::quiet_logs();
    if (size < 4)
        return 0;
    std::uint32_t const start = data[0] | (std::uint32_t(data[1]) << 8) | (std::uint32_t(data[2]) << 16) | (std::uint32_t(data[3]) << 24);
    auto head = d::Head::open("binkdial/fuzz0001.bik", std::vector<std::uint8_t>(data + 4, data + size), start, 0.0);
    if (!head)
        return 0;
    constexpr std::uint64_t kW = 64, kH = 160;
    std::vector<std::uint32_t> const background(kW * kH, 0xFF102030);
    std::vector<std::uint16_t> surface(kW * kH);
    for (int n = 0; n < 12; ++n) {
        if (!head->step(n))
            continue;
        auto const composition = d::compose_head(head->pixels(), head->width(), head->height(), kW, kH);
        d::blend_head(std::span<std::uint16_t>(surface), background, composition, kW, kH);
    }
    return 0;
}
