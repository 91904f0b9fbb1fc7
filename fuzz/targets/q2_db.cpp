// Fuzz target: the 3D scene databases of games 2 and 3. The first byte picks
// game 3's light layout; the rest is the file. Lookups run on what parses.
#include "fuzz_input.h"

#include "quelvara2_data/db.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace db = quelvara2_data::db;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    bool game3 = (data[0] & 1) != 0;
    auto bytes = quelvara_fuzz::bytes_of(data + 1, size - 1);
    auto parsed = db::Scene::parse_len_as(bytes, game3);
    if (!parsed) {
        (void)db::debug_string(parsed.error());
        return 0;
    }
    auto const& scene = parsed->first;
    for (auto const& object : scene.objects) {
        std::span<const std::uint8_t> name(reinterpret_cast<std::uint8_t const*>(object.mesh.data()), object.mesh.size());
        (void)scene.mesh(name);
        (void)scene.object(name);
        (void)scene.node(name);
    }
    for (auto const& material : scene.materials)
        (void)material.texture();
    return 0;
}
