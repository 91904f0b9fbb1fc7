// Fuzz target: game 3's depth buffers; what parses is read back whole.
#include "fuzz_input.h"

#include "quelvara3_data/zbf.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace zbf = quelvara3_data::zbf;
    quelvara_fuzz::quiet_logs();
    auto parsed = zbf::Zbf::parse(quelvara_fuzz::bytes_of(data, size));
    if (!parsed) {
        (void)zbf::message(parsed.error());
        return 0;
    }
    // The values must all lie inside what was read.
    std::uint32_t sum = parsed->width() + parsed->height;
    for (auto const& value : parsed->depths)
        sum += value[0] + value[3];
    volatile std::uint32_t sink = sum;
    (void)sink;
    return 0;
}
