// Fuzz target: a Microsoft cabinet (stored and MSZIP folders) opened from
// memory, without index files, and every file it holds read.
#include "fuzz_input.h"
#include "source_walk.h"

#include "quelvara_data/cab.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("data.cab", quelvara_data::ByteVec(bytes.begin(), bytes.end()));
    auto cabinet = quelvara_data::cab::Cabinet::open(files, "data.cab");
    if (!cabinet)
        return 0;
    cabinet->use_index_dir(std::nullopt);
    std::vector<quelvara_data::cab::Cabinet> list;
    list.push_back(std::move(*cabinet));
    quelvara_data::cab::CabFiles source(std::move(list));
    quelvara_fuzz::walk_source(source);
    return 0;
}
