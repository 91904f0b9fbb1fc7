// Fuzz target: the 3D edition's settings.ini, parsed and written back.
#include "fuzz_input.h"

#include "quelvara4_engine/saves/settings.h"

#include "quelvara_base/text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using quelvara4_engine::settings::Q4Settings;
    auto const settings = Q4Settings::parse(quelvara_base::utf8_lossy(quelvara_fuzz::text_of(data, size)));
    // What was understood survives the file written from it.
    if (Q4Settings::parse(settings.to_text()) != settings)
        std::abort();
    return 0;
}
