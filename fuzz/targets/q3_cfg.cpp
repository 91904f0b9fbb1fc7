// Fuzz target: game 3's "Quelvara3.cfg", read and written back; what is
// written must read back to the same values.
#include "fuzz_input.h"

#include "quelvara3_data/cfg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    using quelvara3_data::cfg::Config;
    Config config = Config::parse(quelvara_fuzz::bytes_of(data, size));
    auto text = config.write("eng");
    Config again = Config::parse(quelvara3_data::tokens::bytes_of(text));
    // A Langue or SousTitre line equal to the install language is left out
    // (the game fills an unset one from its installation), so it reads back
    // unset: with those filled in, the text read back writes the same text.
    if (config.langue == "eng" && again.langue.empty())
        again.langue = "eng";
    if (config.sous_titre == "eng" && again.sous_titre.empty())
        again.sous_titre = "eng";
    if (again.write("eng") != text)
        std::abort();
    return 0;
}
