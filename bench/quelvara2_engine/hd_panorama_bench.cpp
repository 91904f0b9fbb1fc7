// The HD panorama at 2560x1440 from game 2's 512-pixel faces, plain and
// doubled, with one worker, two, and all the machine offers (and the 8-pixel
// path alone, plain, with one and two workers). The goals are shares of a
// 60 Hz frame (16.68 ms): 0.24 on one worker (4.0 ms) and 0.15 on two or
// more (2.5 ms). Besides the wall time each run reports the CPU time of all
// the process's threads per picture (`cpu_ms`, which stays meaningful on a
// busy machine), the wall time's share of the frame (`share_of_16.68ms`,
// against `goal_share`) and over its goal (`goal_ratio`, against `goal_ms`).
#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/hd/panorama.h"
#include "quelvara2_engine/hd/workers.h"

#include "frame_counters.h"
#include "noise_faces.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

using namespace quelvara2_engine;

void draw(benchmark::State& state, hd::HdLanes lanes)
{
    auto const workers = static_cast<std::size_t>(state.range(0)); // 0: all
    bool const doubled = state.range(1) != 0;
    NoiseFaces const noise;
    auto const& spans = noise.spans;
    hd::HdPanorama pano;
    std::array<std::uint8_t, 6> options {};
    options[0] = doubled;
    (void)pano.update(spans, options);
    camera::Camera c(0, 640, 480);
    c.enter(0.8f, 0.3f);
    std::size_t const w = 2560, h = 1440;
    auto const view = hd::hd_view(c, 3.0, (2560.0 - 1920.0) / 2);
    std::vector<std::uint32_t> out(w * h);
    std::optional<hd::ParallelismOverride> override;
    if (workers != 0)
        override.emplace(workers);
    auto process_cpu = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
    };
    double const cpu_start = process_cpu();
    auto const wall_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto drawn = pano.render_with(lanes, view, w, h, out);
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(out.data());
    }
    double const wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    auto const pictures = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (process_cpu() - cpu_start) / pictures;
    auto const used = hd::plan_chunks(w, h, hd::available_parallelism()).workers;
    double const goal_share = used <= 1 ? 0.24 : 0.15;
    double const goal_ms = goal_share * frame_counters::kFrameMs;
    state.counters["goal_share"] = goal_share;
    state.counters["share_of_16.68ms"] = wall_ms / pictures / frame_counters::kFrameMs;
    state.counters["goal_ms"] = goal_ms;
    state.counters["goal_ratio"] = wall_ms / pictures / goal_ms;
    state.counters["workers"] = static_cast<double>(used);
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(w * h) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void hd_panorama(benchmark::State& state)
{
    draw(state, hd::HdLanes::Widest);
}

// The 8-pixel path that processors without AVX-512 take.
void hd_panorama_avx2(benchmark::State& state)
{
    draw(state, hd::HdLanes::Avx2);
}

BENCHMARK(hd_panorama)->ArgsProduct({ { 1, 2, 0 }, { 0, 1 } })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(hd_panorama_avx2)->ArgsProduct({ { 1, 2 }, { 0 } })->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
