// Fuzz target: a disc image (ISO 9660 and Joliet folders in any sector
// layout) opened from a file and every file it lists read.
#include "fuzz_input.h"
#include "source_walk.h"

#include "quelvara_data/disc_image.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    static quelvara_fuzz::ScratchFile file("image.iso");
    auto image = quelvara_data::DiscImage::open(file.write(quelvara_fuzz::bytes_of(data, size)));
    if (image)
        quelvara_fuzz::walk_source(**image);
    return 0;
}
