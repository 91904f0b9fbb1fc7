// Fuzz target: the run-length alpha masks of films, blended in RGB565,
// RGB555 and XRGB. The first two bytes give the picture size; the rest is
// the mask.
#include "fuzz_input.h"

#include "quelvara_codecs/alpha.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace alpha = quelvara_codecs::alpha;
    quelvara_fuzz::quiet_logs();
    if (size < 2)
        return 0;
    std::uint32_t width = 1u + data[0] % 64;
    std::uint32_t height = 1u + data[1] % 64;
    auto mask = quelvara_fuzz::bytes_of(data, size).subspan(2);
    std::size_t stride = width + 3;
    static alpha::AlphaTables const tables565 = alpha::AlphaTables::create(false);
    static alpha::AlphaTables const tables555 = alpha::AlphaTables::create(true);
    std::vector<std::uint16_t> frame(std::size_t(width) * height, 0x1234);
    std::vector<std::uint16_t> target(stride * height, 0xBEEF);
    (void)tables565.blend(frame, target, mask, width, height, stride);
    (void)tables555.blend(frame, target, mask, width, height, stride);
    std::vector<std::uint32_t> frame32(std::size_t(width) * height, 0x123456);
    std::vector<std::uint32_t> target32(stride * height, 0xABCDEF);
    (void)alpha::blend_x888(frame32, target32, mask, width, height, stride);
    return 0;
}
