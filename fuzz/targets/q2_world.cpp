// Fuzz target: game 2's world files (WAM): parsed, names resolved, zones
// picked and the sprite names of every entity state built.
#include "fuzz_input.h"

#include "quelvara2_data/wam.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace wam = quelvara2_data::wam;
    quelvara_fuzz::quiet_logs();
    auto world = wam::Wam::parse(quelvara_fuzz::bytes_of(data, size));
    if (!world)
        return 0;
    world->apply_names([](int section, std::string_view name) -> std::expected<std::int32_t, std::string> {
        if (name.size() % 2 == 0)
            return std::int32_t(section * 100 + static_cast<std::int32_t>(name.size()));
        return std::unexpected(std::string("unknown"));
    });
    for (auto const& place : world->places)
        for (auto const& view : place.views) {
            (void)wam::pick(view.zones, 0.0, 0.0, 1.0);
            (void)wam::pick(view.zones, 0.3, -0.7, 0.2);
        }
    for (auto const& entity : world->entities)
        for (auto const& state : entity.state_records())
            (void)entity.spw_name(state);
    (void)world->view(1);
    return 0;
}
