// Game 2's panorama models: a frame of eleven small textured models (a cube
// and a 128-face sheet each, some across the picture's edges, some keyed)
// drawn through the panorama camera
// - at 640x480 (the goal is 2 ms);
// - again at the window resolution of a 2560x1440 window for the HD layer,
//   with the layer's composition (the goal is 8 ms with the HD panorama, on
//   two cores; the panorama has its own benchmark);
// - with every face refused (crossing the near plane, or without its map)
//   and the warnings filtered out of the log, as they are in play.
// Each reports ms a frame, its share of a 60 Hz frame and the allocations a
// frame once the stages are warm.
#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/engine/hd.h"
#include "quelvara2_engine/engine/puzzles/web/models.h"
#include "quelvara2_engine/qvl3d/warp/model.h"

#include "quelvara_base/log.h"
#include "quelvara_test_support/q2_models.h"

#include "frame_counters.h"

#include <benchmark/benchmark.h>

namespace {

namespace warp = quelvara2_engine::qvl3d::warp;
namespace hs = quelvara_test_support::head_scene;
namespace qm = quelvara_test_support::q2_models;

warp::Model creature(std::uint8_t fpu, bool with_maps)
{
    hs::Scene s = qm::one_object(qm::cube("body", 1, "skin"), "body", "skin.tga");
    hs::Mesh sheet = hs::grid("sheet", 8, 4);
    sheet.materials = { "skin" };
    sheet.face_materials.assign(sheet.faces.size() / 3, 0);
    qm::wound_planes(sheet);
    qm::box(sheet, {}, { 2, 2, 0 });
    s.meshes.push_back(sheet);
    s.objects.push_back({ "sheet", "sheet", "body", { 0, 0, 0, 1 }, { 0, 0, -1.5f }, 1 });
    auto const scene = quelvara2_data::db::Scene::parse(s.bytes());
    auto const texture = qm::tga24(32, 32, [](std::uint16_t x, std::uint16_t y) {
        return (x / 4 + y / 4) % 2 ? std::array<std::uint8_t, 3> { 0, 0, 0 } : std::array<std::uint8_t, 3> { 40, 200, 90 };
    });
    auto loader = [&](std::string_view) -> std::optional<warp::Tga> {
        auto t = warp::Tga::parse(texture);
        return t && with_maps ? std::optional<warp::Tga>(*t) : std::nullopt;
    };
    return warp::Model::load(fpu, scene ? *scene : quelvara2_data::db::Scene {}, loader, 1.0f);
}

// The eleven models before the camera, `depth` ahead: side by side, or
// (`crowded`) all in the middle of the picture.
struct Scene {
    warp::View view;
    std::vector<warp::Model> models;
    std::vector<std::vector<warp::ObjectStage>> stages;

    Scene(std::uint8_t fpu, bool with_maps, float depth, bool crowded = false)
        : models(11, creature(fpu, with_maps))
        , stages(11)
    {
        quelvara2_engine::camera::Camera camera(fpu, 640, 480);
        camera.yaw(0.1f);
        auto const& q = camera.orientation;
        view = warp::View::with(fpu, { q.x, q.y, q.z, q.w }, camera.fx, camera.fy, camera.cx, camera.cy, 640, 480);
        for (std::size_t i = 0; i < models.size(); ++i) {
            float const k = float(i);
            models[i].placement_position = crowded ? std::array<float, 3> { -0.5f + 0.1f * k, -0.3f, depth + 0.05f * k }
                                                   : std::array<float, 3> { -14.0f + 3.0f * k, -4.0f + float(i % 4) * 2.5f, depth + 2.0f * float(i % 3) };
            models[i].placement_rotation = { 0.0f, 0.25881904f, 0.0f, 0.96592583f };
        }
    }

    void draw(std::uint8_t fpu, warp::View const& v, warp::Target& target)
    {
        std::fill(target.zbuf.begin(), target.zbuf.end(), 0u);
        draw_over(fpu, v, target);
    }

    // The models over a target whose depth buffer is clear (their faces
    // added to `later` when given), and the pixels they may have written.
    warp::PixelBox draw_over(std::uint8_t fpu, warp::View const& v, warp::Target& target, warp::DeferredFaces* later = nullptr)
    {
        warp::PixelBox written;
        auto const width = static_cast<std::uint32_t>(target.width), height = static_cast<std::uint32_t>(target.height);
        for (std::size_t i = 0; i < models.size(); ++i) {
            models[i].draw(fpu, v, std::int32_t(i % 2), target, stages[i], later);
            for (auto const& stage : stages[i])
                written.add(warp::written_box(stage, width, height));
        }
        return written;
    }
};

void models_frame(benchmark::State& state)
{
    auto const fpu = static_cast<std::uint8_t>(state.range(0));
    Scene scene(fpu, true, 12.0f);
    std::vector<std::uint16_t> pixels(640 * 480);
    std::vector<std::uint32_t> zbuf(640 * 480);
    warp::Target target { pixels, zbuf, 640, 480 };
    auto frame = [&] {
        scene.draw(fpu, scene.view, target);
        benchmark::DoNotOptimize(pixels.data());
    };
    frame();
    frame();
    frame_counters::run(state, 2.0, frame);
}

BENCHMARK(models_frame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The 640x480 frame, then the models again at window resolution over the HD
// layer, their faces drawn by rows on two threads, a tile of rows at a time,
// each tile composed in the rows and columns the models reach: what the
// web's HD pass does.
void models_hd_frame(benchmark::State& state)
{
    auto const fpu = static_cast<std::uint8_t>(state.range(0));
    Scene scene(fpu, true, 12.0f);
    auto const output = quelvara2_engine::engine::hd_output_for(2560, 1440, true);
    auto const W = static_cast<std::uint32_t>(40 * output.scale + 2 * output.sides * output.scale);
    auto const H = static_cast<std::uint32_t>(30 * output.scale);
    std::vector<std::uint16_t> pixels(640 * 480);
    std::vector<std::uint32_t> zbuf(640 * 480);
    warp::Target target { pixels, zbuf, 640, 480 };
    std::vector<std::uint32_t> layer(std::size_t(W) * H);
    // The faces are only gathered while the models are placed.
    warp::Target hd_target { {}, {}, W, H };
    warp::View const hd_view = warp::View::scaled(scene.view, fpu, static_cast<std::uint32_t>(output.scale),
        static_cast<std::uint32_t>(output.sides * output.scale), W, H);
    warp::DeferredFaces later;
    auto frame = [&] {
        scene.draw(fpu, scene.view, target);
        warp::PixelBox const box = scene.draw_over(fpu, hd_view, hd_target, &later);
        later.draw_tiles(W, H, 2, [&](warp::Tile const& tile) { quelvara2_engine::engine::web::compose_models(tile, box, layer); });
        benchmark::DoNotOptimize(layer.data());
    };
    frame();
    frame();
    frame_counters::run(state, 8.0, frame);
    state.counters["layer_width"] = W;
    state.counters["layer_height"] = H;
}

BENCHMARK(models_hd_frame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Every face refused: the models straddle the near plane (0), or their
// materials have no map (1). The first refusal of each kind would be
// logged; the log lets errors through only, so the path costs what it costs
// in play. Reports the faces refused a frame.
void models_refused(benchmark::State& state)
{
    bool const no_maps = state.range(0) != 0;
    quelvara_base::log::install_stderr("error");
    std::uint8_t const fpu = 0;
    Scene scene(fpu, !no_maps, no_maps ? 12.0f : 2.5f, !no_maps);
    std::vector<std::uint16_t> pixels(640 * 480);
    std::vector<std::uint32_t> zbuf(640 * 480);
    warp::Target target { pixels, zbuf, 640, 480 };
    auto refused = [&] {
        std::uint64_t n = 0;
        for (auto const& m : scene.models)
            n += m.refusals.unlogged;
        return n;
    };
    auto frame = [&] {
        scene.draw(fpu, scene.view, target);
        benchmark::DoNotOptimize(pixels.data());
    };
    frame();
    frame();
    std::uint64_t const before = refused();
    frame_counters::run(state, 2.0, frame);
    if (state.iterations() != 0)
        state.counters["refused_a_frame"] = static_cast<double>(refused() - before) / static_cast<double>(state.iterations());
}

BENCHMARK(models_refused)->Arg(0)->Arg(1)->ArgName("no_maps")->Unit(benchmark::kMillisecond);

} // namespace
