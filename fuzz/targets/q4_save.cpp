// Fuzz target: a save of the 3D edition: its globals, its played time and
// the bag's element restored into a small bag and written again.
#include "fuzz_input.h"

#include "quelvara4_data/xml.h"
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/saves/saves.h"

#include <array>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    (void)quelvara4_engine::saves::played_time_of(bytes);
    auto elements = quelvara4_data::xml::parse(bytes);
    if (!elements)
        return 0;
    (void)quelvara4_engine::saves::globals(*elements);
    std::array<std::size_t, 3> const counts { 4, 2, 3 };
    quelvara4_engine::inventory::Inventory bag(counts);
    for (auto const& e : *elements) {
        if (e.name != "Inventory")
            continue;
        bag.load_xml(e);
        // A restored bag never grows pages or slots.
        if (bag.pages().size() != 3 || bag.pages()[0].size() != 4 || bag.pages()[2].size() != 3)
            std::abort();
        std::string out;
        bag.to_xml().print_bytes(0, out);
        (void)bag.click({ 0, 0 }, 0);
        (void)bag.description("%s: %s");
        break;
    }
    return 0;
}
