// The cube panorama at 640x480 and 800x600 in game 2's form (RGB565,
// 512-texel wrapping faces), starting in each precision mode. The target is
// a 640x480 view within 1 ms in every mode (`goal_ratio` is the time over
// that millisecond).
#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/warp/renderer.h"

#include "noise_faces.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The 2004 edition's form of the panorama (768-texel faces blended
// bilinearly, RGB565) at 800x600 beside game 3's (512-texel wrapping faces),
// views turning a little between draws, rounds alternating; with the vector
// kernel (argument 1) or the plain loop (0). `ratio_to_wrap512` is the median
// of the rounds' ratios of the bilinear view's time to the wrapping one's.
void cube_bilinear_768_vs_wrap512(benchmark::State& state)
{
    NoiseFaces const faces768(768), faces512;
    std::vector<std::uint16_t> out(800 * 600);
    float yaw = 0.8f;
    auto draw = [&](NoiseFaces const& faces, warp::Sampling sampling, std::size_t side) {
        camera::Camera c(2, 800, 600);
        c.enter(yaw += 0.01f, 0.3f);
        warp::Renderer r;
        r.face = side;
        r.sampling = sampling;
        r.width = 800;
        r.height = 600;
        r.fpu = 2;
        r.vector_kernels = state.range(0) != 0;
        auto drawn = r.render<warp::Rgb565>(faces.spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out);
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(out.data());
    };
    auto time = [](auto&& f) {
        auto const start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 20.0;
    };
    std::vector<double> ratios, bilinear, wrap;
    for (auto _ : state) {
        double const a = time([&] { draw(faces768, warp::Sampling::Bilinear, 768); });
        double const b = time([&] { draw(faces512, warp::Sampling::Wrap512, 512); });
        ratios.push_back(a / b);
        bilinear.push_back(a);
        wrap.push_back(b);
    }
    auto median = [](std::vector<double> v) {
        std::ranges::sort(v);
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ms_bilinear768"] = median(bilinear);
    state.counters["ms_wrap512"] = median(wrap);
    state.counters["ratio_to_wrap512"] = median(ratios);
}
BENCHMARK(cube_bilinear_768_vs_wrap512)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
