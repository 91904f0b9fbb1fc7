// Fuzz target: the definitions file "defnames.con" of games 2 and 3: parsed,
// then names looked up and their parameters read.
#include "fuzz_input.h"

#include "quelvara2_data/defnames.h"

// Feeds the input to the parser as one table, then queries each section by name and by index;
// every result is discarded, so only a crash, hang or sanitizer report marks a failure.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace dn = quelvara2_data::defnames;
    quelvara_fuzz::quiet_logs();
    auto defs = dn::DefNames::parse(quelvara_fuzz::bytes_of(data, size));
    if (!defs) {
        (void)dn::message(defs.error());
        return 0;
    }
    // An empty section still gets the two lookups after the inner loop, there with index 0 + 3 =
    // 3.
    for (std::uint8_t section = 0; section < dn::kSectionCount; ++section) {
        auto entries = defs->entries(section);
        // The cap bounds the work per section: of 100 entries, only 0 to 31 are looked up.
        for (std::size_t id = 0; id < entries.size() && id < 32; ++id) {
            auto const& name = entries[id].name;
            (void)defs->id(section, name);
            (void)defs->param(section, name);
            (void)defs->param_text(section, name, 2);
            (void)defs->param_of(section, id);
            (void)defs->param_text_of(section, id, 1);
        }
        (void)defs->id(section, "UNKNOWN_NAME");
        (void)defs->param_text_of(section, entries.size() + 3, 1);
    }
    return 0;
}
