// Fuzz target: TGA pictures through game 4's image front end.
#include "fuzz_input.h"

#include "quelvara4_data/image.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    (void)quelvara4_data::image::decode_tga(quelvara_fuzz::bytes_of(data, size));
    return 0;
}
