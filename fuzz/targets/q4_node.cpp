// Fuzz target: a 3D-edition scene node and an object package from hostile
// files in memory. The input is cut into the scene XML, the background
// package and an object package; the node and the package are loaded, a
// package's tiles asked for a few frames, and a click tested against what
// loaded.
#include "fuzz_input.h"

#include "quelvara4_data/files.h"
#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/node.h"
#include "quelvara4_engine/scene/package.h"
#include "quelvara4_engine/scene/pick.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    auto files = std::make_shared<quelvara_data::MemFiles>();
    char const* const paths[] = { "3D/Z/S.xml", "3D/Z/S/PC-MacOSX/background.wpa", "3D/Z/S/PC-MacOSX/obj.wpa" };
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i)
        files->insert(paths[i], std::move(pieces[i]));
    quelvara4_data::files::Q4Files game(files);
    auto path = *quelvara4_data::files::WarpPath::parse("Z/S");

    namespace engine = quelvara4_engine;
    auto camera = engine::camera::Camera::frame(30, -10, 64, 48, 1.0f);
    std::vector<engine::pick::ExitMesh> exits;
    if (auto node = engine::node::Node::load(game, path)) {
        for (auto const& face : node->faces) {
            if (face.size() != std::size_t(engine::cube::kFacePixels) * engine::cube::kFacePixels)
                std::abort(); // every face picture is whole
        }
        if (node->exit_meshes.size() != node->scene.exits.size())
            std::abort(); // one mesh per exit
        exits = node->exit_meshes;
    } else {
        (void)engine::node::message(node.error());
    }

    std::vector<engine::pick::AnimPick> picks;
    if (auto object = engine::package::Package::load(game, path, "obj")) {
        std::array<std::uint32_t, 768> entries {};
        auto table = quelvara4_data::video::rgb::RgbTable::from_entries(entries);
        for (auto& tile : object->tiles) {
            for (std::int32_t frame : { -1, 0, 3, 1, 1000 }) {
                if (auto const* picture = tile.codec.picture(tile.name, frame, &table)) {
                    if (picture->texels.size() != std::size_t(picture->width) * picture->height * 4)
                        std::abort(); // a picture holds its texels
                    (void)picture->texel_clamped(-1, std::int64_t(picture->height) + 5);
                }
            }
        }
        // Pick triangles as the running scene makes them: an index past the
        // points gives the origin.
        for (auto const& mesh : object->picks) {
            engine::pick::AnimPick pick { "obj", {}, true };
            for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
                engine::pick::Triangle t {};
                for (std::size_t k = 0; k < 3; ++k) {
                    auto index = mesh.indices[i + k];
                    if (index < mesh.points.size())
                        t[k] = mesh.points[index];
                }
                pick.triangles.push_back(t);
            }
            picks.push_back(std::move(pick));
        }
    } else {
        (void)engine::node::message(object.error());
    }
    for (std::int32_t y : { 0, 24, 47 })
        (void)engine::pick::click(camera, 32, y, picks, exits);
    return 0;
}
