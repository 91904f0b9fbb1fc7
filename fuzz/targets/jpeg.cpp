// Fuzz target: the JPEG decoder of game 4's pictures.
#include "fuzz_input.h"

#include "quelvara4_data/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    (void)quelvara4_data::jpeg::decode(quelvara_fuzz::bytes_of(data, size));
    return 0;
}
