// Fuzz target: the 2004 edition's text saves read by position; what is
// written reads back to the same text once the texts of infinities and NaN
// (which read back as 1 or -1) are gone, and the name checks take any bytes.
// The check of a whole save (the reading a load does) takes any bytes too:
// a save it accepts reads as the positional reader reads it, and its record
// written again is accepted.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004/save.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using quelvara3_data::tidefall2004_save::SaveGame2004;
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    SaveGame2004 const first = SaveGame2004::parse(bytes);
    if (auto const whole = SaveGame2004::read(bytes)) {
        if (*whole != first || !SaveGame2004::read(quelvara3_data::tokens::bytes_of(first.write())))
            std::abort();
    }
    (void)quelvara3_data::save::check_game_name(first.wam);
    (void)quelvara3_data::save::check_game_name(first.spr_plein_ecran);
    if (first.variables.size() != quelvara3_data::tidefall2004_save::kVariables
        || first.hide_table.size() > quelvara3_data::tidefall2004_save::kMaxHideEntries)
        std::abort();
    std::string const text = SaveGame2004::parse(quelvara3_data::tokens::bytes_of(first.write())).write();
    SaveGame2004 const again = SaveGame2004::parse(quelvara3_data::tokens::bytes_of(text));
    if (again.write() != text)
        std::abort();
    return 0;
}
