// The game-3 host's picture: an 800 x 600 frame of 16-bit pixels, and one of
// 32-bit pixels, fitted and scaled into a 2560 x 1600 window buffer, in
// bands on all the workers the machine offers (arg 0) or on two (arg 2). The
// goal is 3 ms a frame (`goal_ratio` is the time over it).
#include "quelvara_app/game3/q3_host.h"
#include "quelvara_base/parallelism.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using quelvara3_engine::core::px::Surface;

constexpr std::size_t kPictureW = 800, kPictureH = 600;
constexpr std::size_t kWindowW = 2560, kWindowH = 1600;
constexpr double kGoalMs = 3.0;

// A frame of varied pixels, so that no row repeats another.
Surface frame(bool is32)
{
    auto s = Surface::make(is32, kPictureW * kPictureH);
    for (std::size_t i = 0; i < kPictureW * kPictureH; ++i) {
        auto const v = static_cast<std::uint32_t>(i * 2654435761u);
        if (is32)
            (*s.p32())[i] = v;
        else
            (*s.p16())[i] = static_cast<std::uint16_t>(v >> 16);
    }
    return s;
}

void present(benchmark::State& state, bool is32)
{
    std::optional<quelvara_base::ParallelismOverride> workers;
    if (state.range(0) != 0)
        workers.emplace(static_cast<std::size_t>(state.range(0)));
    auto const picture = frame(is32);
    quelvara_app::q3::Presenter presenter;
    std::vector<std::uint32_t> buffer(kWindowW * kWindowH);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        presenter.draw(picture, kPictureW, kPictureH, buffer, kWindowW, kWindowH);
        benchmark::ClobberMemory();
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = ms / static_cast<double>(state.iterations()) / kGoalMs;
    if (buffer[kWindowW * 800 + 1280] == 0 && buffer[kWindowW * 800 + 1281] == 0)
        state.SkipWithError("the picture drew nothing");
}

void q3_present_2560x1600_16bit(benchmark::State& state) { present(state, false); }
BENCHMARK(q3_present_2560x1600_16bit)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void q3_present_2560x1600_32bit(benchmark::State& state) { present(state, true); }
BENCHMARK(q3_present_2560x1600_32bit)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
