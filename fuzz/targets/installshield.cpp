// Fuzz target: an InstallShield cabinet set. The input's pieces (cut at the
// separator) are "data1.hdr", then the volumes "data1.cab", "data2.cab" and
// on; the set is opened and every installed file read.
#include "fuzz_input.h"
#include "source_walk.h"

#include "quelvara_data/installshield.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace is = quelvara_data::installshield;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    auto files = std::make_shared<quelvara_data::MemFiles>();
    for (std::size_t i = 0; i < pieces.size() && i < 8; ++i)
        files->insert(i == 0 ? std::string("data1.hdr") : "data" + std::to_string(i) + ".cab", std::move(pieces[i]));
    auto set = is::InstallShield::open(files);
    if (!set)
        return 0;
    (void)(*set)->missing_volumes();
    is::IsFiles source(*set);
    quelvara_fuzz::walk_source(source);
    return 0;
}
