// Game 5's stage picture: a view of tools/g5world's tree (six 768 × 768
// faces) drawn into 1024 × 576 pixels by `Stage::render_with`, with no
// sprite and with 8 sprites on the faces. The goal is 3 ms a frame with 8
// sprites (`goal_ratio` is the time over it).
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara_data/files.h"

#include "g5world_tree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quelvara3_engine::quelvara5_play;

using bench_g5world::tree;

void BM_Q5RenderWith(benchmark::State& state)
{
    if (!tree().ok) {
        state.SkipWithError("tools/g5world failed");
        return;
    }
    auto files = std::make_shared<quelvara_data::StdDir>(tree().folder);
    Stage stage(files);
    if (!stage.load_view("village", 0)) {
        state.SkipWithError("the view does not load");
        return;
    }
    auto bytes = files->read("datas/sprites3d/(village)_(000)_(guard)_(z1).spw");
    auto bank = quelvara3_data::spr::Bank::parse(*bytes, true);
    static constexpr std::string_view kNames[] = { "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7" };
    for (std::int64_t n = 0; n < state.range(0) && n < 8; ++n)
        stage.insert_sprite(kNames[n], "z1", *bank, PlayMode::Loop, std::int32_t(n), false);
    stage.sprites_step(0.2);
    std::vector<std::uint32_t> picture(kWidth * kHeight);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        stage.render_with(picture, true);
        benchmark::DoNotOptimize(picture.data());
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
        / double(state.iterations());
    state.counters["ms_a_frame"] = ms;
    state.counters["goal_ratio"] = ms / 3.0;
}
BENCHMARK(BM_Q5RenderWith)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
