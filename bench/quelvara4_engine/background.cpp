// The 3D edition's panorama drawn by the processor at 1365x768 with 1, 2 and
// 8 threads: cold (every pixel ray-cast and filtered from the face pictures,
// as after a turn of the view) and warm (the view unchanged: the kept
// panorama copied into the frame, which is all a still view costs), each
// with the ratio to one frame copy; and `MeshAround`, a ring of textured
// quads around the viewer drawn over the frame as the view turns (quads
// beside and behind the eye have boxes of the whole frame, so that most
// rays tried miss, as they do for the scene objects of a turning view).
#include "quelvara4_engine/draw/render.h"

#include "quelvara4_engine/scene/package.h"

#include "quelvara_base/parallelism.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

namespace render = quelvara4_engine::render;
namespace camera = quelvara4_engine::camera;
namespace cube = quelvara4_engine::cube;

constexpr std::uint32_t kWidth = 1365;
constexpr std::uint32_t kHeight = 768;

std::array<cube::FacePicture, cube::kFaces> const& faces()
{
    static auto const made = [] {
        std::array<cube::FacePicture, cube::kFaces> f;
        for (std::uint32_t k = 0; k < cube::kFaces; ++k) {
            f[k].resize(std::size_t(cube::kFacePixels) * cube::kFacePixels);
            for (std::size_t i = 0; i < f[k].size(); ++i)
                f[k][i] = std::uint32_t(i * 2654435761u + k * 977u) & 0xFFFFFF;
        }
        return f;
    }();
    return made;
}

// The time of one frame copy, for the ratios.
double copy_seconds()
{
    std::vector<std::uint32_t> from(std::size_t(kWidth) * kHeight, 7), to(from.size());
    auto start = std::chrono::steady_clock::now();
    constexpr int kRuns = 50;
    for (int i = 0; i < kRuns; ++i) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BackgroundCold(benchmark::State& state)
{
    quelvara_base::ParallelismOverride threads(std::size_t(state.range(0)));
    std::vector<std::uint32_t> frame(std::size_t(kWidth) * kHeight);
    float yaw = 0;
    for (auto _ : state) {
        auto cam = camera::Camera::frame(yaw, 5, kWidth, kHeight, float(std::numbers::pi / 3));
        render::render(cam, faces(), frame);
        benchmark::DoNotOptimize(frame.data());
        yaw += 1.5f;
    }
    state.counters["copies"] = benchmark::Counter(double(state.iterations()) * copy_seconds(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BackgroundWarm(benchmark::State& state)
{
    quelvara_base::ParallelismOverride threads(std::size_t(state.range(0)));
    std::vector<std::uint32_t> kept(std::size_t(kWidth) * kHeight), frame(kept.size());
    render::render(camera::Camera::frame(20, 5, kWidth, kHeight, float(std::numbers::pi / 3)), faces(), kept);
    for (auto _ : state) {
        std::memcpy(frame.data(), kept.data(), kept.size() * 4);
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["copies"] = benchmark::Counter(double(state.iterations()) * copy_seconds(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void MeshAround(benchmark::State& state)
{
    quelvara_base::ParallelismOverride threads(std::size_t(state.range(0)));
    // Sixteen quads on a circle of radius 300 around the viewer, a band
    // 40 high above the eye: a few rows painted, the whole frame tried.
    constexpr int kQuads = 16;
    std::vector<camera::Vec3> positions;
    std::vector<std::array<float, 2>> coords;
    std::vector<std::uint32_t> indices;
    for (int k = 0; k <= kQuads; ++k) {
        double const a = 2 * std::numbers::pi * k / kQuads;
        float const x = float(300 * std::cos(a)), z = float(300 * std::sin(a));
        positions.push_back({ x, 20, z });
        positions.push_back({ x, 60, z });
        coords.push_back({ float(k) / kQuads, 0 });
        coords.push_back({ float(k) / kQuads, 1 });
    }
    for (std::uint32_t k = 0; k < kQuads; ++k) {
        std::uint32_t const i = 2 * k;
        indices.insert(indices.end(), { i, i + 2, i + 1, i + 2, i + 3, i + 1 });
    }
    quelvara4_engine::package::Picture picture;
    picture.width = 64;
    picture.height = 64;
    for (std::uint32_t i = 0; i < 64 * 64 * 4; ++i)
        picture.texels.push_back(std::uint8_t(i * 2654435761u >> 13));
    std::vector<std::uint32_t> frame(std::size_t(kWidth) * kHeight, 0x404040);
    render::MeshCache cache;
    float yaw = 0;
    for (auto _ : state) {
        auto cam = camera::Camera::frame(yaw, 5, kWidth, kHeight, float(std::numbers::pi / 3));
        render::draw_mesh(cam, positions, coords, indices, picture, frame, cache);
        benchmark::DoNotOptimize(frame.data());
        // The ring repeats every 22.5 degrees: five views of a turn, again and again.
        yaw = yaw >= 18 ? 0 : yaw + 4.5f;
    }
}

BENCHMARK(BackgroundCold)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BackgroundWarm)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeshAround)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
