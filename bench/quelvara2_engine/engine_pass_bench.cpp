// One frame pass of the game-2 engine in the first view of the generated
// installation (tools/g2world): the surface pass, the panorama drawn into a
// 640x480 frame and the tick, with the view standing still and turning a
// little every frame. The goal is a tenth of the 16.68 ms frame
// (`goal_ratio` ≤ 0.1).
#include "g2world_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr double kFrameMs = 16.683217477656404;

void engine_pass(benchmark::State& state)
{
    bool const turning = state.range(0) != 0;
    auto e = g2world_engine::started(g2world_engine::Generated::once());
    if (!e) {
        state.SkipWithError("the generated installation does not start (python3 and tools/g2world)");
        return;
    }
    std::vector<std::uint16_t> frame(640 * 480);
    double clock = 0.0;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        clock += kFrameMs / 1000.0;
        e->set_clock(clock);
        if (turning)
            e->mouse_motion(3, 0);
        e->pass(std::span<std::uint16_t>(frame));
        benchmark::DoNotOptimize(frame.data());
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = ms / static_cast<double>(state.iterations()) / kFrameMs;
}
BENCHMARK(engine_pass)->Arg(0)->Arg(1)->ArgName("turning")->Unit(benchmark::kMillisecond);

} // namespace
