// Fuzz target: game-2 save files (read, header scan, unpacking, packing
// back) and the options record. The first byte picks the reader.
#include "fuzz_input.h"

#include "quelvara2_data/save.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace save = quelvara2_data::save;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto bytes = quelvara_fuzz::bytes_of(data + 1, size - 1);
    if ((data[0] & 1) != 0) {
        auto cfg = save::Cfg::parse(bytes);
        if (save::Cfg::parse(cfg.to_bytes()) != cfg)
            std::abort();
        return 0;
    }
    (void)save::scan_save(bytes);
    (void)save::zap_decode(bytes, 48);
    (void)save::zap_overrun(bytes);
    auto record = save::read_save(bytes);
    if (!record) {
        (void)save::message(record.error());
        return 0;
    }
    // A record that reads never needed bytes past the file's end.
    if (save::zap_overrun(bytes) != 0)
        std::abort();
    // Packing what was read and reading it again gives the same record.
    auto again = save::read_save(save::write_save(record->first));
    if (!again || again->first != record->first)
        std::abort();
    (void)record->first.header();
    return 0;
}
