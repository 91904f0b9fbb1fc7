// Fuzz target: game 5's "settings.ini": parsed, written back with its
// comments and read again to the same settings.
#include "fuzz_input.h"

#include "quelvara_app/game5/q5_settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using quelvara_app::q5::Settings;
    quelvara_fuzz::quiet_logs();
    auto settings = Settings::parse(quelvara_fuzz::text_of(data, size));
    if (!(Settings::parse(settings.to_text()) == settings))
        std::abort(); // the written text must read back to the same settings
    return 0;
}
