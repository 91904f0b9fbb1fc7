// Fuzz target: game 3's text saves read by position; what is written reads
// back to the same text once the texts of infinities and NaN (which read
// back as 1 or -1) are gone, and the world name check takes any bytes. The
// check of a whole save (the reading a load does) takes any bytes too: a
// save it accepts reads as the positional reader reads it, and its record
// written again is accepted.
#include "fuzz_input.h"

#include "quelvara3_data/save.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using quelvara3_data::save::SaveGame;
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    SaveGame const first = SaveGame::parse(bytes);
    if (auto const whole = SaveGame::read(bytes)) {
        if (*whole != first || !SaveGame::read(quelvara3_data::tokens::bytes_of(first.write())))
            std::abort();
    }
    (void)quelvara3_data::save::check_game_name(first.wam);
    std::string const text = SaveGame::parse(quelvara3_data::tokens::bytes_of(first.write())).write();
    SaveGame const again = SaveGame::parse(quelvara3_data::tokens::bytes_of(text));
    if (again.write() != text)
        std::abort();
    return 0;
}
