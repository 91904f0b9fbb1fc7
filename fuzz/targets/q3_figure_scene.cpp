// Fuzz target: a figure scene of the unicorn board built from a hostile scene
// database, given a hostile animation database and texture (found under the
// name of every material), set up, posed and drawn into 64 × 64 views of
// both depths with and without the polygon log; then the unicorn board built
// from the same scene (every figure and the dummies), animation, picture and
// a hostile depth file, reset and turned, played with the mouse through a
// run and drawn. The input is the scene, the animation, the texture and the
// depth file, split apart.
#include "fuzz_input.h"

#include "quelvara3_engine/dialog/db.h"
#include "quelvara3_engine/figure/board.h"
#include "quelvara3_engine/figure/scene.h"
#include "quelvara_data/files.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace figure = quelvara3_engine::figure;
    namespace head = quelvara2_engine::head;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    pieces.resize(std::max<std::size_t>(pieces.size(), 4));

    auto scene = quelvara3_engine::db::parse(pieces[0]);
    if (!scene)
        return 0;
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    for (auto const& m : scene->materials)
        if (auto name = m.texture())
            mem->insert("Datas/map/" + std::string(*name), pieces[2]);
    quelvara3_data::Q3Files const files(mem);

    figure::Scene3 s = figure::Scene3::load(files, *scene);
    if (auto animation = quelvara3_engine::db::parse(pieces[1]))
        s.add_anim(*animation);
    s.add_anim(*scene);

    if (auto node = s.object_node("body")) {
        s.set_scale(*node, 0.5);
        auto p = s.world_position(*node);
        s.set_position(*node, { p[0] + 1, p[1], p[2] });
    }
    quelvara2_data::db::Camera camera;
    camera.fov = 1.5f;
    camera.near = 1;
    camera.far = 100;
    if (!scene->cameras.empty())
        camera = scene->cameras.front();

    constexpr std::uint32_t kW = 64, kH = 64;
    auto const cam = head::Camera::sized(2, camera, kW, kH);
    std::vector<std::uint32_t> px32(kW * kH), depth(kW * kH);
    std::vector<std::uint16_t> px16(kW * kH);
    figure::View<std::uint32_t> v32 { px32, depth, kW, kH };
    figure::View<std::uint16_t> v16 { px16, depth, kW, kH };
    figure::PolyLog log;
    for (std::int32_t frame : { 0, 7, -1, 1 << 30 }) {
        for (std::int32_t anim = -1; anim < 3; ++anim)
            s.pose(anim, frame);
        s.draw(cam, v32, std::nullopt, &log);
        std::fill(depth.begin(), depth.end(), 0u);
        s.draw(cam, v16);
        if (!s.objects.empty())
            s.draw(cam, v32, s.nodes[s.objects.front()].name);
    }

    // The board: a narrow screen keeps each input fast.
    for (auto name : { "PL_Licorne.DB", "PL_Tribete.DB", "PL_Balises.db", "PL_Dum&Cam.DB" })
        mem->insert(std::string("Datas/mesh/") + name, pieces[0]);
    for (auto name : { "PL_LiP.DB", "PL_LiG.DB", "PL_LiP-G.DB", "PL_LIG-P.DB", "PL_TrC.DB", "PL_TrS.DB", "PL_TrR.DB" })
        mem->insert(std::string("Datas/mesh/") + name, pieces[1]);
    mem->insert("Datas/map/PL_Fond640.tga", pieces[2]);
    mem->insert("Datas/map/PL_Fond640.zbf", pieces[3]);
    if (auto board = quelvara3_engine::licorne::Board::create(files, 640, 40, 1.0)) {
        board->pawn_cells[1] = { 4, 3 };
        board->pawn_cells[2] = { -1, 9 };
        board->reset(2.0);
        for (float angle : { 0.0f, 4.712389f, -1e30f, 1e30f })
            board->set_actor_heading(1, angle);

        // A pawn out of the box and set down, the run started and played
        // for a while (the animations' lengths are the hostile file's), and
        // the board drawn in both depths.
        struct Silent : quelvara3_engine::licorne::Host {
            void load(std::string_view) override { }
            void play(std::string_view) override { }
            void stop(std::string_view) override { }
            bool playing(std::string_view) override { return false; }
            void command(std::string_view) override { }
        } host;
        auto const [sx, sy] = quelvara3_engine::licorne::cell_xy(10, 6, 640, 40);
        double now = 2.0;
        board->frame({ 320, 39, true, false }, host, now);
        board->frame({ 100, 10, true, false }, host, now);
        (void)board->drop_cell(3, 1 << 30, -5);
        board->frame({ sx, sy, true, false }, host, now);
        for (int k = 0; k < 12; ++k) {
            now += k == 5 ? 1e9 : 0.4;
            board->frame({ 0, 0, true, true }, host, now);
        }
        std::vector<std::uint16_t> board16(640 * 40);
        std::vector<std::uint32_t> board32(640 * 40);
        board->held = 0;
        board->draw(board16);
        board->draw_x888(board32);
    }
    float values[4] {};
    if (!pieces[3].empty())
        std::memcpy(values, pieces[3].data(), std::min(sizeof values, pieces[3].size()));
    (void)quelvara3_engine::licorne::blend(values[0], values[1], values[2], values[3]);
    (void)quelvara3_engine::licorne::motion({ 1, 2, 3 }, { values[0], values[1], values[2] }, 2, values[3], values[0]);
    (void)quelvara3_engine::licorne::cell_xy(static_cast<std::int32_t>(pieces[3].size()) * 99991, 6, 1024, 768);
    return 0;
}
