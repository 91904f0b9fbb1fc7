// Fuzz target: game 1's BIG archives. The input's pieces are "BIGCD1.BIG",
// "BIGCD2.BIG" and on; each is mounted and every member read.
#include "fuzz_input.h"

#include "quelvara_data/big.h"

#include <algorithm>
#include <memory>
#include <string>

// Splits the input into up to four in-memory archives, mounts them in one BigArchive, then looks
// up and reads its members by name. Results are ignored: only a crash or a sanitizer report
// counts.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    auto files = std::make_shared<quelvara_data::MemFiles>();
    // Even an empty input yields one piece, so count is 1 to 4.
    std::size_t count = std::min<std::size_t>(pieces.size(), 4);
    for (std::size_t i = 0; i < count; ++i)
        files->insert("BIGCD" + std::to_string(i + 1) + ".BIG", std::move(pieces[i]));
    quelvara_data::BigArchive archive(files);
    for (std::size_t i = 0; i < count; ++i)
        (void)archive.mount("BIGCD" + std::to_string(i + 1) + ".BIG");
    auto names = archive.names();
    // Sorting before the cut keeps the same 256 names whatever order names() gives, so a failing
    // input replays alike.
    std::sort(names.begin(), names.end());
    if (names.size() > 256)
        names.resize(256);
    for (auto const& name : names) {
        (void)archive.locate(name);
        (void)archive.discs_of(name);
        (void)archive.read(name);
        (void)archive.read_copy(name, 2);
    }
    return 0;
}
