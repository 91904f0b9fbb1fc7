// Fuzz target: a 3D-edition running scene from hostile files in memory.
// The input is cut into the scene XML, the object package "obj" and a few
// argument bytes; the scene is built, the object shown and started with
// arguments from the input, its markers set, stepped through game times,
// drawn in layers and markers on a small frame and picked.
#include "fuzz_input.h"

#include "quelvara4_data/files.h"
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/scene/warp.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::int32_t arg(std::vector<std::uint8_t> const& bytes, std::size_t k)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (k * 4 + i < bytes.size())
            v |= std::uint32_t(bytes[k * 4 + i]) << (8 * i);
    std::int32_t out = 0;
    std::memcpy(&out, &v, 4);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    namespace engine = quelvara4_engine;
    namespace warp = engine::warp;
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    pieces.resize(3);
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("3D/Z/S/PC-MacOSX/obj.wpa", std::move(pieces[1]));
    quelvara4_data::files::Q4Files game(files);

    engine::node::Node node;
    node.path = *quelvara4_data::files::WarpPath::parse("Z/S");
    if (auto scene = quelvara4_data::scene::Scene::parse(pieces[0]))
        node.scene = std::move(*scene);
    auto w = warp::Warp::from_node(std::move(node));

    auto const& args = pieces[2];
    std::int32_t first = arg(args, 0);
    std::int32_t last = arg(args, 1);
    auto repeats = static_cast<std::uint32_t>(arg(args, 2));
    auto state = arg(args, 3) % 4;
    if (auto put = w.put_object(game, "obj", true, 0.0); !put)
        (void)warp::message(put.error());
    (void)w.start_animation_part(game, "obj", first, last, repeats, true, 5.0);
    (void)w.start_animation(game, "other", 3, false, 6.0);
    for (auto const& object : w.node().scene.objects)
        for (std::uint32_t index : { 0u, 1u, 7u })
            (void)w.set_marker(object.name, state, index, 7.0);
    for (auto const& exit : w.node().scene.exits)
        (void)w.set_marker(exit.linked_warp, 0, 0, 8.0);
    (void)w.set_marker("obj", 1, 0, 9.0);

    std::array<std::uint32_t, 768> entries {};
    auto table = quelvara4_data::video::rgb::RgbTable::from_entries(entries);
    warp::PictureTable pictures;
    for (std::int32_t k = 0; k < 4; ++k) {
        engine::package::Picture marker;
        marker.width = 4;
        marker.height = std::uint32_t(k) * 8 + 3;
        marker.texels.assign(std::size_t(marker.width) * marker.height * 4, 0xC0);
        pictures[fmt::format("2D/Menus/InGame/Marker_{}.png", k)] = std::move(marker);
    }
    constexpr std::uint32_t W = 48, H = 36;
    std::vector<std::uint32_t> pixels(W * H);
    engine::canvas::CpuCache cache;
    auto canvas = engine::canvas::CpuCanvas::create(pixels, W, H, cache);
    if (!canvas)
        std::abort();
    auto camera = engine::camera::Camera::frame(float(arg(args, 4) % 360), 0, W, H, 1.0f);
    for (double t : { 5.0, 40.0, 1000.0, 1e7 }) {
        (void)w.update(t);
        w.draw_layers(camera, &table, *canvas);
        w.draw_markers(camera, *canvas, pictures, t);
        auto picks = w.picks();
        for (auto const& pick : picks)
            if (pick.name.empty())
                std::abort();
        for (std::int32_t y : { 0, 18, 35 })
            (void)engine::pick::click(camera, 24, y, picks, w.node().exit_meshes);
    }
    w.remove_object("obj");
    for (auto const& entry : w.animations())
        if (entry.name == "obj" && (entry.package || entry.playing))
            std::abort(); // a removed object has nothing left to draw
    return 0;
}
