// Fuzz target: the 3D edition's dialogue texts and labelled text files.
#include "fuzz_input.h"

#include "quelvara4_data/texts.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    auto table = quelvara4_data::texts::DialogTable::parse(bytes);
    // Each listed name must be found again by get; for a duplicate name any hit is enough, since
    // the returned line is not compared.
    if (table) {
        for (auto const& line : table->lines())
            if (!table->get(line.name))
                std::abort();
    } else {
        (void)table.error().message();
    }
    // Runs on the same bytes whether or not the dialogue table parsed.
    auto labelled = quelvara4_data::texts::parse_labelled(bytes, "object");
    if (!labelled)
        (void)labelled.error().message();
    return 0;
}
