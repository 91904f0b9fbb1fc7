// Fuzz target: the 2004 film and sound sections of the definitions file,
// the CINEMA= options, and the search for a film's files from the names found.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004/film.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace film = quelvara3_data::tidefall2004_film;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    auto table = film::Cinematiques::parse(bytes);
    (void)film::Cinematiques::parse_section(bytes, "#SONS#");
    auto options = film::FilmOptions::parse(bytes);
    (void)options.dial_percent();
    auto name = options.film_name();
    auto file = table.file_of(quelvara_fuzz::bytes_of(reinterpret_cast<std::uint8_t const*>(name.data()), name.size()));
    std::string path = file ? std::string(file->begin(), file->end()) : options.name;
    for (bool as_path : {false, true})
        (void)film::FilmFiles::resolve_bink(path, film::txt_name(path), "fr", "en", as_path, !as_path,
            [](std::string_view p) { return p.size() % 2 == 0; });
    return 0;
}
