// Fuzz target: the 2004 edition's "Quelvara4.cfg", read, turned into the
// game-3 record and written back; what is written must read back to the
// same record (but for the installation type,
// which it never holds) and the same text.
#include "fuzz_input.h"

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
    auto const text = cfg2004::write(record(config), config.puzzles, "francais", "english");
    auto again = cfg2004::Config::parse(quelvara3_data::tokens::bytes_of(text));
    // "Install" is never written.
    again.install = config.install;
    if (record(again) != record(config) || again.puzzles != config.puzzles || (config.warnings.empty() && !again.warnings.empty()))
        std::abort();
    if (cfg2004::write(record(again), again.puzzles, "francais", "english") != text)
        std::abort();
    return 0;
}
