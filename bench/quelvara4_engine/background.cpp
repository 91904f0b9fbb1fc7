// The 3D edition's panorama drawn by the processor at 1365x768 with 1, 2 and
// 8 threads: cold (every pixel ray-cast and filtered from the face pictures,
// as after a turn of the view) and warm (the view unchanged: the kept
// panorama copied into the frame, which is all a still view costs), each
// with the ratio to one frame copy.
#include "quelvara4_engine/draw/render.h"

#include "quelvara_base/parallelism.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

BENCHMARK(BackgroundCold)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BackgroundWarm)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
