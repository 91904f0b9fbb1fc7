// Fuzz target: game 2's "settings.ini": parsed, written back from its
// template and read again to the same settings.
#include "fuzz_input.h"

#include "quelvara2_engine/settings/settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using quelvara2_engine::settings::Settings;
    quelvara_fuzz::quiet_logs();
    auto settings = Settings::parse(quelvara_fuzz::text_of(data, size));
    if (!(Settings::parse(settings.to_text()) == settings))
        std::abort(); // the written text must read back to the same settings
    return 0;
}
