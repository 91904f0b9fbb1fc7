// Fuzz target: game 1's world files (WAM) and centre-of-view texts. The
// first byte chooses the reader.
#include "fuzz_input.h"

#include "quelvara_data/wam.h"

#include <cstdlib>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace wam = quelvara_data::wam;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto bytes = quelvara_fuzz::bytes_of(data, size).subspan(1);
    switch (data[0] % 3) {
    case 0: {
        auto world = wam::Wam::parse(bytes);
        for (auto const& place : world.places) {
            (void)world.place_sound_files(place);
            (void)place.find_transition(1);
        }
        // The whole reader reads what the forgiving one reads, or refuses
        // the file with where it ends.
        auto whole = wam::Wam::read(bytes);
        if (whole && whole->places.size() != world.places.size())
            std::abort();
        if (!whole)
            (void)wam::message(whole.error());
        break;
    }
    case 1: {
        std::map<std::int32_t, wam::CentrePos> centres;
        wam::parse_centre_vue(bytes, centres);
        break;
    }
    default:
        (void)wam::read_decimal(bytes);
        break;
    }
    return 0;
}
