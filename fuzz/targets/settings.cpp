// Fuzz target: game 1's "settings.ini": parsed, written back from its
// template and read again to the same settings.
#include "fuzz_input.h"

#include "quelvara_engine/services/settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto settings = quelvara_engine::Settings::parse(quelvara_fuzz::text_of(data, size));
    auto again = quelvara_engine::Settings::parse(settings.to_text());
    if (!(again == settings))
        std::abort(); // the written text must read back to the same settings
    return 0;
}
