// Fuzz target: the 3D edition's animation files: the input is read as an
// outer file (header and zlib stream) and as inflated bytes.
#include "fuzz_input.h"

#include "quelvara4_data/anim.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    if (auto outer = quelvara4_data::anim::Anim::parse(bytes); !outer)
        (void)quelvara4_data::anim::message(outer.error());
    auto raw = quelvara4_data::anim::Anim::parse_raw(bytes);
    if (!raw)
        return 0;
    // Every element read came from the input's bytes.
    std::uint64_t read = 0;
    for (auto const& tile : raw->tiles)
        for (auto const& range : tile.ranges)
            read += range.points.size() * 12 + range.coords.size() * 8 + range.indices.size() * 4;
    for (auto const& mesh : raw->picks)
        read += mesh.points.size() * 12 + mesh.indices.size() * 4;
    if (read > size)
        std::abort();
    return 0;
}
