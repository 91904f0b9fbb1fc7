// Fuzz target: the 3D edition's package files, opened through a file source
// (the growing directory window), every entry read and every tile resolved.
#include "fuzz_input.h"

#include "quelvara4_data/wpa.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    quelvara_data::MemFiles files;
    files.insert("p.wpa", quelvara_data::ByteVec(bytes.begin(), bytes.end()));
    auto opened = quelvara4_data::wpa::Package::open(files, "p.wpa");
    if (!opened)
        std::abort(); // the file exists and reads whole
    if (!*opened) {
        (void)quelvara4_data::wpa::message(opened->error());
        return 0;
    }
    auto const& package = **opened;
    for (auto const& entry : package.entries()) {
        auto read = package.read(files, "p.wpa", entry);
        if (!read || read->size() != entry.size)
            std::abort(); // every entry lies inside the file
        (void)quelvara4_data::wpa::TileSource::resolve(package, entry.name);
    }
    return 0;
}
