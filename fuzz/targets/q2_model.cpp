// Fuzz target: a 3D scene database loaded as a panorama model and drawn once
// through the panorama camera. The first byte picks the precision mode (bits
// 0-1), the keyed flag (bit 2) and whether the model stands across the
// picture's left edge (bit 3); the rest is the file.
#include "fuzz_input.h"

#include "quelvara2_data/db.h"
#include "quelvara2_engine/qvl3d/warp/model.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace warp = quelvara2_engine::qvl3d::warp;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    std::uint8_t const mode = static_cast<std::uint8_t>((data[0] & 3) % 3);
    std::int32_t const keyed = (data[0] >> 2) & 1;
    bool const across = (data[0] & 8) != 0;
    auto scene = quelvara2_data::db::Scene::parse(quelvara_fuzz::bytes_of(data + 1, size - 1));
    if (!scene)
        return 0;
    auto const texture = [](std::string_view) -> std::optional<warp::Tga> {
        std::vector<std::uint16_t> texels(16, 0x07E0);
        texels[5] = 0;
        return warp::Tga { texels, 4, 4 };
    };
    warp::Model model = warp::Model::load(mode, *scene, texture, 1.0f);
    model.placement_position = { across ? -8.0f : 0.0f, 0.0f, 10.0f };
    model.time = 1.0f;
    static std::vector<std::uint16_t> pixels(640 * 480);
    static std::vector<std::uint32_t> zbuf(640 * 480);
    std::fill(zbuf.begin(), zbuf.end(), 0u);
    warp::Target target { pixels, zbuf, 640, 480 };
    warp::View const view = warp::View::with(mode, { 0, 0, 0, 1 }, 400, 400, 320, 240, 640, 480);
    std::vector<warp::ObjectStage> stages;
    model.draw(mode, view, keyed, target, stages);
    return 0;
}
