// Fuzz target: a 3D scene database loaded into the orthographic scene graph
// and drawn once. The first byte picks the precision mode (bits 0-1) and the
// rasteriser (bit 2); the rest is the file.
#include "fuzz_input.h"

#include "quelvara2_data/db.h"
#include "quelvara2_engine/qvl3d/ortho/draw.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace ortho = quelvara2_engine::qvl3d::ortho;
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    std::uint8_t const mode = static_cast<std::uint8_t>((data[0] & 3) % 3);
    bool const general = (data[0] & 4) != 0;
    auto scene = quelvara2_data::db::Scene::parse(quelvara_fuzz::bytes_of(data + 1, size - 1));
    if (!scene)
        return 0;
    ortho::Nodes nodes(mode);
    ortho::Library library;
    ortho::Camera3 const camera = ortho::Camera3::orthographic(nodes, { 1.52f, 1.52f }, 640, 480);
    auto const texture = [](std::string_view) -> std::optional<ortho::Texture3> {
        return ortho::Texture3 { std::vector<std::uint16_t>(16, 0x07E0), 4, 4 };
    };
    ortho::Database database = ortho::Database::load(nodes, library, *scene, texture);
    // Far enough in front of the camera for most small scenes to be seen.
    nodes.set_position(database.root, { 0, 0, 100 });
    static std::vector<std::uint16_t> pixels(640 * 480);
    static std::vector<std::uint32_t> zbuf(640 * 480);
    std::fill(zbuf.begin(), zbuf.end(), 0u);
    ortho::Target target { pixels, zbuf, 640, 480 };
    ortho::Corners corners { 0, 0, 1, 0, 0, 1 };
    database.next_frame(mode);
    ortho::draw_database(nodes, camera, library, database, general, target, corners);
    return 0;
}
