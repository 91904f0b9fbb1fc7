// One redraw of game 3 in its view (`Game::step` at 60 steps a second, the
// view turning a little every step) on the generated installation of
// tools/g3world: at 800 × 600 in RGB565 and at 1024 × 768 in XRGB, with 0,
// 10 or 40 visible place animations (the argument). The goal is 4 ms a step
// (`goal_ratio` is the time over it); `frame_ratio` gives the time over a
// 60 Hz frame's 16.7 ms; `allocations` the calls of operator new a step.
#include "alloc_count.h"
#include "g3_generated.h"

#include "quelvara3_engine/core/game.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

namespace {

using bench_g3::Generated;
using quelvara3_engine::core::Game;

void run_steps(benchmark::State& state, std::string_view cfg, std::uint32_t fixes, bool is32, std::uint64_t width)
{
    auto const animations = state.range(0);
    Generated const generated(cfg, animations > 0 ? " --anims crowd" + std::to_string(animations) : std::string());
    auto game = generated.started(fixes);
    if (!game || game->surface().is32() != is32 || game->view_width() != width) {
        state.SkipWithError("the generated installation did not start as asked");
        return;
    }
    auto const visible = std::ranges::count_if(game->slots().slots(), [](auto const& s) { return s.visible && s.bank; });
    if (visible < animations) {
        state.SkipWithError("fewer animations than asked are visible");
        return;
    }
    double now = 0.0;
    float yaw = 0.0f;
    bench_alloc::allocations = 0;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        now += 1.0 / 60.0;
        yaw += 0.01f;
        game->turn_now(0, yaw);
        bench_alloc::counting = true;
        game->step(now);
        bench_alloc::counting = false;
        benchmark::DoNotOptimize(game->surface().size());
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double const per_step = seconds / static_cast<double>(state.iterations());
    state.counters["allocations"] = static_cast<double>(bench_alloc::allocations.load()) / static_cast<double>(state.iterations());
    state.counters["goal_ratio"] = per_step / 0.004;
    state.counters["frame_ratio"] = per_step / (1.0 / 60.0);
}

void frame_step_800x600_rgb565(benchmark::State& state)
{
    run_steps(state, {}, quelvara3_engine::core::kDefaultFixes, false, 800);
}
BENCHMARK(frame_step_800x600_rgb565)->Arg(0)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void frame_step_1024x768_xrgb(benchmark::State& state)
{
    run_steps(state, "Resolution\t\t= 1024 768\r\nPixelFormat\t\t= 32bits\r\nWarpRes\t\t= 512\r\n", quelvara3_engine::core::kDefaultFixes,
        true, 1024);
}
BENCHMARK(frame_step_1024x768_xrgb)->Arg(0)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// One redraw of a dialogue line with a talking head (the dialog world's
// dialogue 5, held on its line without a voice) at the 800 × 600 dialogue
// size of WarpRes 1024 in an 800 × 600 RGB565 view: the panorama behind, the
// head with its mouth, the scaling into the view and the subtitle on the
// frames of a script tick. The goal is 4 ms a step (`goal_ratio`).
void dialog_head_step_800x600(benchmark::State& state)
{
    Generated const generated("WarpRes\t\t= 1024\r\nTime\t\t0 0 0 0 0\r\n", " --variant dialog");
    auto game = generated.started(0);
    if (!game || game->view_width() != 800) {
        state.SkipWithError("the generated installation did not start as asked");
        return;
    }
    game->close_dialog();
    game->start_dialog(5, false);
    double now = 0.0;
    for (int i = 0; i < 10; ++i)
        game->step(now += 1.0 / 60.0);
    game->left_click(now);
    for (int i = 0; i < 10; ++i)
        game->step(now += 1.0 / 60.0);
    auto const& running = game->dialog_play().running;
    if (!running || running->line != 2 || running->width != 800) {
        state.SkipWithError("the dialogue did not reach its line without a voice");
        return;
    }
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        game->step(now += 1.0 / 60.0);
        benchmark::DoNotOptimize(game->surface().size());
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = seconds / static_cast<double>(state.iterations()) / 0.004;
}
BENCHMARK(dialog_head_step_800x600)->Unit(benchmark::kMillisecond);

} // namespace
