// Fuzz target: the TGA pictures of games 2 and 3 in each of their output
// forms.
#include "fuzz_input.h"

#include "quelvara2_data/tga.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace tga = quelvara2_data::tga;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    (void)tga::Decoded::parse(bytes);
    (void)tga::Tga::parse(bytes);
    (void)tga::Tga32::parse(bytes);
    (void)tga::Bgr24::parse(bytes);
    return 0;
}
