// Render speed of the panorama projection: one 640×480 view from a 2048-column panorama, and the HD views.
#include "quelvara_engine/game1/warp.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using quelvara_engine::Warp;

namespace {

constexpr std::uint32_t kRows = 768;

// Turns a little between frames so that every frame recomputes the grid, as
// a player looking around does.
void turn(Warp& w, std::int64_t frame)
{
    w.yaw = 0.01f * float(frame % 600);
    w.pitch = 0.2f;
    w.dirty = true;
}

void BM_Render640(benchmark::State& state)
{
    std::vector<std::uint16_t> pano(2048 * kRows);
    for (std::size_t i = 0; i < pano.size(); ++i)
        pano[i] = std::uint16_t(i * 2654435761u >> 16);
    std::vector<std::uint16_t> out(640 * 480);
    Warp w;
    std::int64_t frame = 0;
    for (auto _ : state) {
        turn(w, frame++);
        auto ok = w.render(pano, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Render640)->Unit(benchmark::kMicrosecond);

// The same view without the grid: only the per-pixel stepping.
void BM_Render640SameView(benchmark::State& state)
{
    std::vector<std::uint16_t> pano(2048 * kRows, 0x1234);
    std::vector<std::uint16_t> out(640 * 480);
    Warp w;
    for (auto _ : state) {
        auto ok = w.render(pano, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Render640SameView)->Unit(benchmark::kMicrosecond);

// HD views: block side 16 (640×480), 36 (1440×1080) and the doubled panorama.
void BM_RenderBilinear(benchmark::State& state)
{
    const auto tile = std::uint32_t(state.range(0));
    const bool doubled = state.range(1) != 0;
    const std::size_t width = doubled ? 4096 : 2048;
    std::vector<std::uint32_t> pano(width * (doubled ? 2 * kRows : kRows));
    for (std::size_t i = 0; i < pano.size(); ++i)
        pano[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFFu;
    std::vector<std::uint32_t> out(std::size_t(40 * tile) * 30 * tile);
    Warp w;
    std::int64_t frame = 0;
    for (auto _ : state) {
        turn(w, frame++);
        auto ok = doubled ? w.render_bilinear_2x(pano, tile, out) : w.render_bilinear(pano, tile, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RenderBilinear)->Args({ 16, 0 })->Args({ 36, 0 })->Args({ 36, 1 })->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
