// Fuzz target: the 3D edition's options.xml, read, written and read again.
#include "fuzz_input.h"

#include "quelvara4_engine/saves/options.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using quelvara4_engine::options::Settings;
    auto const settings = Settings::read(quelvara_fuzz::bytes_of(data, size));
    auto const text = settings.write();
    auto const again = Settings::read(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
    // Every channel is written, so the second reading lists all four.
    if (again.volumes.size() != 4)
        std::abort();
    // What was written reads back to what was written: a value the writer
    // left unescaped would end the file early.
    if (again.write() != text)
        std::abort();
    (void)quelvara4_engine::options::atoi(quelvara_fuzz::text_of(data, size));
    return 0;
}
