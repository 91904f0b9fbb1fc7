// The headless run's HD line at window sizes, and the plain composition.
//
// `hd_line`: in the first view of the generated installation, with HD on,
// each frame sets the HD output of a W x H window, turns the view, runs the
// engine's pass (the 640x480 picture and the view drawn again at window
// resolution) and composes the window picture, as `--headless --hd --size`
// does. Reported: the mean frame over the 16.68 ms budget (`goal_ratio`)
// and the slowest frame (`slowest_ms`; the goal is 16.68 ms at 2560x1440 on
// two cores), with all the machine's cores (workers 0) or two.
//
// `plain_compose`: a 640x480 frame scaled into W x H window pixels without
// HD, beside a memcpy of the same W x H target (`memcpy_ratio`; the goal is
// at most 3). The game-2 window's picture and the headless `--size` picture
// are composed by this composer.
#include "g2world_engine.h"

#include "quelvara2_engine/display/compose.h"
#include "quelvara2_engine/hd/workers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

using namespace quelvara2_engine;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.683217477656404;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void hd_line(benchmark::State& state)
{
    auto const width = static_cast<std::size_t>(state.range(0));
    auto const height = static_cast<std::size_t>(state.range(1));
    auto const workers = static_cast<std::size_t>(state.range(2)); // 0: all
    auto e = g2world_engine::started(g2world_engine::Generated::once());
    if (!e) {
        state.SkipWithError("the generated installation does not start (python3 and tools/g2world)");
        return;
    }
    std::optional<hd::ParallelismOverride> override;
    if (workers != 0)
        override.emplace(workers);
    auto switches = e->enhancements();
    switches.hd = true;
    e->set_enhancements(switches);
    auto const output = engine::hd_output_for(width, height, false);
    std::vector<std::uint16_t> frame(640 * 480);
    std::vector<std::uint32_t> picture(width * height);
    display::FrameComposer composer;
    double clock = 0.0;
    // The first frame prepares the faces once; it is not what a turn costs.
    e->set_hd_output(output.on, output.scale, output.sides);
    e->pass(std::span<std::uint16_t>(frame));
    composer.compose(*e, frame, 640, 480, picture, width, height);
    double slowest = 0.0, total = 0.0;
    for (auto _ : state) {
        auto const start = Clock::now();
        clock += kFrameMs / 1000.0;
        e->set_clock(clock);
        e->set_hd_output(output.on, output.scale, output.sides);
        e->mouse_motion(3, 0);
        e->pass(std::span<std::uint16_t>(frame));
        composer.compose(*e, frame, 640, 480, picture, width, height);
        benchmark::DoNotOptimize(picture.data());
        double const ms = ms_since(start);
        slowest = std::max(slowest, ms);
        total += ms;
    }
    if (!composer.composed_hd())
        state.SkipWithError("the view was not composed in HD");
    state.counters["goal_ratio"] = total / static_cast<double>(state.iterations()) / kFrameMs;
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(hd_line)
    ->Args({ 1920, 1080, 0 })
    ->Args({ 2560, 1440, 0 })
    ->Args({ 3840, 2160, 0 })
    ->Args({ 2560, 1440, 2 })
    ->ArgNames({ "w", "h", "workers" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void plain_compose(benchmark::State& state)
{
    auto const width = static_cast<std::size_t>(state.range(0));
    auto const height = static_cast<std::size_t>(state.range(1));
    auto e = g2world_engine::started(g2world_engine::Generated::once());
    if (!e) {
        state.SkipWithError("the generated installation does not start (python3 and tools/g2world)");
        return;
    }
    std::mt19937 random(5);
    std::vector<std::uint16_t> frame(640 * 480);
    for (auto& p : frame)
        p = static_cast<std::uint16_t>(random());
    std::vector<std::uint32_t> picture(width * height), copy(width * height);
    display::FrameComposer composer;
    auto const start = Clock::now();
    for (auto _ : state) {
        composer.compose(*e, frame, 640, 480, picture, width, height);
        benchmark::DoNotOptimize(picture.data());
    }
    double const compose_ms = ms_since(start) / static_cast<double>(state.iterations());
    if (composer.composed_hd())
        state.SkipWithError("the plain path was not taken");
    // The same number of copies of the whole target.
    auto const copy_start = Clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i) {
        std::memcpy(copy.data(), picture.data(), picture.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    double const copy_ms = ms_since(copy_start) / static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = copy_ms;
    state.counters["memcpy_ratio"] = copy_ms > 0 ? compose_ms / copy_ms : 0.0;
}
BENCHMARK(plain_compose)
    ->Args({ 2560, 1600 })
    ->Args({ 3840, 2160 })
    ->Args({ 5120, 2880 })
    ->ArgNames({ "w", "h" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
