// Fuzz target: the 2004 edition's dialogue tables. The input's pieces are
// info.txt, com.txt, dial.txt and a DIAL= argument. The table is built,
// every dialogue opened and every line's head and names formed; the
// argument's dialogue is picked and opened.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004/dialog.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace d = quelvara3_data::tidefall2004_dialog;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    pieces.resize(4);
    std::uint32_t seed = size == 0 ? 0 : data[0];
    auto random = [&seed] {
        seed = seed * 214013 + 2531011;
        return (seed >> 16) & 0x7FFF;
    };
    auto table = d::Dialogs2004::build(d::parse_info_2004(pieces[0]), quelvara3_data::dialog::parse_dial_2004(pieces[2]), d::parse_com_2004(pieces[1]));
    for (auto const& [name, perso] : table.persos) {
        if (perso.noms.empty() || perso.fonds.empty())
            std::abort();
        (void)d::head_name(perso.nom(seed), 3);
        (void)d::background_names(perso.fond(seed), name, -4);
        (void)d::background_names_anim(perso.fond(seed), name, seed, 5);
    }
    auto const dialogs = table.dialogs;
    for (auto const& [number, lines] : dialogs) {
        if (!table.open(number) || table.count(number) != lines.size())
            std::abort();
        for (auto const& [line, entry] : lines) {
            (void)table.head_number(number, line, random);
            (void)d::voice_name(number, line);
            (void)d::is_player(entry.speaker);
        }
    }
    auto const options = d::DialOptions::parse(pieces[3]);
    if (options.percent > 100 || (options.light && !options.off))
        std::abort();
    if (auto const picked = options.pick(random)) {
        table.open(*picked);
        if (table.count(*picked) == 0)
            std::abort();
    }
    return 0;
}
