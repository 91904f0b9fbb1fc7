// Fuzz target: the 2004 edition's list of opening logo films (logos.txt).
#include "fuzz_input.h"

#include "quelvara3_engine/tidefall2004/films2004.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    std::size_t total = 0;
    for (auto const& name : quelvara3_engine::menus2004::logo_names(text)) {
        // Every name is a non-empty piece of one line, without separators.
        if (name.empty() || name.find_first_of("\r\n\t (),;") != std::string_view::npos)
            std::abort();
        total += name.size();
    }
    if (total > size)
        std::abort();
    return 0;
}
