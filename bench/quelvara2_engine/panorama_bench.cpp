// The cube panorama at 640x480 and 800x600 in game 2's form (RGB565,
// 512-texel wrapping faces), starting in each precision mode. The target is
// a 640x480 view within 1 ms in every mode (`goal_ratio` is the time over
// that millisecond).
#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/warp/renderer.h"

#include "noise_faces.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace {

using namespace quelvara2_engine;

void cube_panorama(benchmark::State& state)
{
    auto const w = static_cast<std::uint32_t>(state.range(0));
    auto const h = static_cast<std::uint32_t>(state.range(1));
    auto const fpu = static_cast<std::uint8_t>(state.range(2));
    NoiseFaces const noise;
    auto const& spans = noise.spans;
    camera::Camera c(fpu, w, h);
    c.enter(0.8f, 0.3f);
    std::vector<std::uint16_t> out(std::size_t(w) * h);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        warp::Renderer r;
        r.width = w;
        r.height = h;
        r.fpu = fpu;
        auto drawn = r.render<warp::Rgb565>(spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out);
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(out.data());
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = ms / static_cast<double>(state.iterations());
}

BENCHMARK(cube_panorama)->ArgsProduct({ { 640 }, { 480 }, { 0, 1, 2 } })->ArgsProduct({ { 800 }, { 600 }, { 0, 1, 2 } })->Unit(benchmark::kMicrosecond);

} // namespace
