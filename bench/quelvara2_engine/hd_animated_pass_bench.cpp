// Game 2's first view in HD with its place animations in view, as a window
// host runs it: in the generated installation, HD on for a W x H window, the
// frame kept from pass to pass, each round a 60 Hz pass and the composition
// of the window picture's changed rows (whole when the composer cannot say).
// About one pass in four changes the animations' pictures. Reported: the
// time of a round (`pass_ms` the pass, `compose_ms` the composition), and
// `share` the part of one core at 60 rounds a second (the window's goal is
// 3 % at 1920x1080, 5 % at 2560x1440, SDL's presenting not counted here).
#include "g2world_engine.h"

#include "quelvara2_engine/display/compose.h"
#include "quelvara2_engine/engine/hd.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace quelvara2_engine;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60.0;

void hd_animated_pass(benchmark::State& state)
{
    auto const width = static_cast<std::size_t>(state.range(0)), height = static_cast<std::size_t>(state.range(1));
    auto e = g2world_engine::started(g2world_engine::Generated::once());
    if (!e || !e->enter_view(1, 0.0f, 0.0f)) {
        state.SkipWithError("the generated installation does not start (python3 and tools/g2world)");
        return;
    }
    auto switches = e->enhancements();
    switches.hd = true;
    e->set_enhancements(switches);
    auto const output = engine::hd_output_for(width, height, false);
    e->set_hd_output(output.on, output.scale, output.sides);
    e->keep_frame(true);
    std::vector<std::uint16_t> frame(640 * 480);
    std::vector<std::uint32_t> picture(width * height);
    display::FrameComposer composer;
    double clock = 0.0;
    auto round = [&](double& pass_ms, double& compose_ms) {
        clock += kFrameSeconds;
        e->set_clock(clock);
        auto const start = Clock::now();
        e->pass(std::span<std::uint16_t>(frame));
        auto const passed = Clock::now();
        if (!composer.compose_hd_rows(*e, frame, picture, width, height, nullptr, e->frame_rows()))
            composer.compose(*e, frame, 640, 480, picture, width, height);
        auto const end = Clock::now();
        pass_ms += std::chrono::duration<double, std::milli>(passed - start).count();
        compose_ms += std::chrono::duration<double, std::milli>(end - passed).count();
    };
    // The view shown in HD and its first drawings made.
    double ignored_pass = 0.0, ignored_compose = 0.0;
    for (int k = 0; k < 120; ++k)
        round(ignored_pass, ignored_compose);
    double pass_ms = 0.0, compose_ms = 0.0;
    for (auto _ : state) {
        round(pass_ms, compose_ms);
        benchmark::DoNotOptimize(picture.data());
    }
    auto const rounds = static_cast<double>(state.iterations());
    state.counters["pass_ms"] = pass_ms / rounds;
    state.counters["compose_ms"] = compose_ms / rounds;
    state.counters["share"] = (pass_ms + compose_ms) / rounds / (kFrameSeconds * 1000.0);
}
BENCHMARK(hd_animated_pass)->Args({ 1920, 1080 })->Args({ 2560, 1440 })->Iterations(600)->Unit(benchmark::kMillisecond);

} // namespace
