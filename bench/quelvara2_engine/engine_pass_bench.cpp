// One frame pass of the game-2 engine in the first view of the generated
// installation (tools/g2world): the surface pass, the panorama drawn into a
// 640x480 frame and the tick, with the view standing still and turning a
// little every frame. The goal is a tenth of the 16.68 ms frame
// (`goal_ratio` ≤ 0.1).
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_data/edition.h"
#include "quelvara2_data/files.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using quelvara2_engine::engine::Engine;

constexpr double kFrameMs = 16.683217477656404;

// The installation, made once for the program.
struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir.path() / "normal";
    std::filesystem::path builds = dir.path() / "builds.txt";
    bool made = false;

    Generated()
    {
        auto tool = std::filesystem::path(QUELVARA_SOURCE_DIR) / "tools/g2world/g2world.py";
        auto r = quelvara_testing::run("python3 " + quelvara_testing::shell_quote(tool.string()) + " --out "
            + quelvara_testing::shell_quote(folder.string()) + " --builds " + quelvara_testing::shell_quote(builds.string()) + " 2>&1");
        made = r.exit_code == 0;
    }
};

std::unique_ptr<Engine> started(Generated const& g)
{
    quelvara2_data::Editions editions;
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    if (!rows || !quelvara2_data::add_rows(editions, *rows))
        return nullptr;
    auto files = quelvara2_data::Q2Files::open_dir(g.folder, {}, editions);
    if (!files)
        return nullptr;
    auto booted = Engine::boot(std::move(*files), 0, 640, 480);
    if (!booted || !(*booted)->start_new_game())
        return nullptr;
    return std::move(*booted);
}

void engine_pass(benchmark::State& state)
{
    static Generated const g;
    bool const turning = state.range(0) != 0;
    auto e = g.made ? started(g) : nullptr;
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
