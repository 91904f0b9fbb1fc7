// Fuzz target: the 2004 edition's "Quelvara4.cfg", read, turned into the
// game-3 record and written back; what is written must read back to the
// same record (but for the installation type,
// which it never holds) and the same text, and it must hold every key the
// start asks a copy of the game's to have, whatever the input lacked.
#include "fuzz_input.h"

#include "quelvara3_data/cfg_lines.h"
#include "quelvara3_data/tidefall2004/cfg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    namespace cfg2004 = quelvara3_data::tidefall2004_cfg;
    // As the start-up does: empty languages take the installed ones.
    auto record = [](cfg2004::Config const& c) {
        auto q3 = c.to_q3();
        q3.apply_install_2004("francais", "english", "FLA");
        return q3;
    };
    auto const config = cfg2004::Config::parse(quelvara_fuzz::bytes_of(data, size));
    (void)quelvara3_data::cfg::lacking_keys(quelvara_fuzz::bytes_of(data, size), cfg2004::kAlwaysWritten);
    auto const text = cfg2004::write(record(config), config.puzzles, "francais", "english");
    if (!quelvara3_data::cfg::lacking_keys(quelvara3_data::tokens::bytes_of(text), cfg2004::kAlwaysWritten).empty())
        std::abort();
    auto again = cfg2004::Config::parse(quelvara3_data::tokens::bytes_of(text));
    // "Install" is never written.
    again.install = config.install;
    if (record(again) != record(config) || again.puzzles != config.puzzles || (config.warnings.empty() && !again.warnings.empty()))
        std::abort();
    if (cfg2004::write(record(again), again.puzzles, "francais", "english") != text)
        std::abort();
    return 0;
}
