// Fuzz target: the #COMPOSITIONS# section of the 2004 edition's definitions
// file, and the look-up of a rule by the names it holds.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004/compositions.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace c = quelvara3_data::tidefall2004_compositions;
    quelvara_fuzz::quiet_logs();
    auto const rules = c::parse(quelvara_fuzz::bytes_of(data, size));
    for (auto const& rule : rules) {
        (void)c::find(rules, rule.second, rule.first);
        for (auto const& result : rule.results)
            (void)c::find(rules, result, rule.first);
    }
    return 0;
}
