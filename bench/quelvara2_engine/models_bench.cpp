// Game 2's panorama models: a frame of eleven small textured models (a cube
// and a 128-face sheet each, some across the picture's edges, some keyed)
// drawn through the panorama camera at 640x480, in ms a frame, as a share of
// a 60 Hz frame (16.68 ms; the goal is 2 ms), and the allocations a frame
// once the stages are warm.
#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/qvl3d/warp/model.h"

#include "quelvara_test_support/q2_models.h"

#include <benchmark/benchmark.h>


// Allocations of this benchmark binary so far (allocation_count.cpp).
std::uint64_t allocations_so_far();

namespace {

namespace warp = quelvara2_engine::qvl3d::warp;
namespace hs = quelvara_test_support::head_scene;
namespace qm = quelvara_test_support::q2_models;

constexpr double kFrameMs = 16.68;

warp::Model creature(std::uint8_t fpu)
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
        return t ? std::optional<warp::Tga>(*t) : std::nullopt;
    };
    return warp::Model::load(fpu, scene ? *scene : quelvara2_data::db::Scene {}, loader, 1.0f);
}

void models_frame(benchmark::State& state)
{
    auto const fpu = static_cast<std::uint8_t>(state.range(0));
    quelvara2_engine::camera::Camera camera(fpu, 640, 480);
    camera.yaw(0.1f);
    auto const& q = camera.orientation;
    warp::View const view = warp::View::with(fpu, { q.x, q.y, q.z, q.w }, camera.fx, camera.fy, camera.cx, camera.cy, 640, 480);
    std::vector<warp::Model> models(11, creature(fpu));
    for (std::size_t i = 0; i < models.size(); ++i) {
        float const k = float(i);
        models[i].placement_position = { -14.0f + 3.0f * k, -4.0f + float(i % 4) * 2.5f, 12.0f + 2.0f * float(i % 3) };
        models[i].placement_rotation = { 0.0f, 0.25881904f, 0.0f, 0.96592583f };
    }
    std::vector<std::uint16_t> pixels(640 * 480);
    std::vector<std::uint32_t> zbuf(640 * 480);
    warp::Target target { pixels, zbuf, 640, 480 };
    std::vector<std::vector<warp::ObjectStage>> stages(models.size());
    auto frame = [&] {
        std::fill(zbuf.begin(), zbuf.end(), 0u);
        for (std::size_t i = 0; i < models.size(); ++i)
            models[i].draw(fpu, view, std::int32_t(i % 2), target, stages[i]);
    };
    frame();
    frame();
    std::uint64_t const before = allocations_so_far();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
        benchmark::DoNotOptimize(pixels.data());
    }
    double const allocations = frames ? double(allocations_so_far() - before) / double(frames) : 0.0;
    state.counters["ms_a_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["share_of_16.68ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrameMs * 1e-3,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_a_frame"] = allocations;
}

BENCHMARK(models_frame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
