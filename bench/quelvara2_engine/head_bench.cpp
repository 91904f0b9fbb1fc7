// A 2,048-triangle textured talking head drawn at 640x480 and 800x600
// through both geometry paths in each precision mode, and the lip-sync
// analysis and evaluation of 10 s of speech.
#include "quelvara2_engine/head/head.h"
#include "quelvara2_engine/head/lipsync.h"

#include "quelvara_test_support/head_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace quelvara2_engine;
namespace hs = quelvara_test_support::head_scene;

// Times two independent workloads on input computed from fixed formulas, so each run gets the same
// data. big_head parses a generated scene, gives it a 256x256 texture and turns node 0; head_draw
// builds that head once, outside the timed loop, and redraws it in every iteration. lipsync_10s
// takes the same kind of precision argument but uses no head.
head::Head big_head(bool c_path)
{
    auto scene = quelvara2_data::db::Scene::parse(hs::game2_head(32, 4).bytes());
    quelvara2_data::tga::Tga tex;
    tex.width = tex.height = 256;
    tex.pixels.resize(256 * 256);
    for (std::size_t i = 0; i < tex.pixels.size(); ++i)
        tex.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 13);
    auto h = head::Head::create(0, c_path, *scene, std::move(tex), std::nullopt, std::nullopt);
    h->nodes[0].rotation = head::matq(0, head::qmat(0, { 0.1, 0.3, 0.05, 0.948 }));
    return std::move(*h);
}

void head_draw(benchmark::State& state)
{
    auto const w = static_cast<std::uint32_t>(state.range(0));
    auto const h = static_cast<std::uint32_t>(state.range(1));
    bool const c_path = state.range(2) != 0;
    auto const fpu = static_cast<std::uint8_t>(state.range(3));
    head::Head hd = big_head(c_path);
    std::vector<std::uint16_t> px(std::size_t(w) * h);
    std::vector<std::uint32_t> z(std::size_t(w) * h);
    for (auto _ : state) {
        // Depth values left by the last iteration would carry into this draw, so the clear is part
        // of the measured time; the colours are not cleared.
        std::fill(z.begin(), z.end(), 0u);
        hd.nodes[0].updated = false;
        // Multiplying before dividing keeps the integer scale exact: 640 gives 16, 800 gives 20.
        bool drawn = hd.draw_scaled(0, fpu, w * 16 / 640, px, z, w, h);
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(px.data());
    }
}

// Two products keep each width with its own height; a single one would also run 640x600 and
// 800x480.
BENCHMARK(head_draw)
    ->ArgsProduct({ { 640 }, { 480 }, { 0, 1 }, { 0, 1, 2 } })
    ->ArgsProduct({ { 800 }, { 600 }, { 0, 1 }, { 0, 1, 2 } })
    ->ArgNames({ "w", "h", "c_path", "mode" })
    ->Unit(benchmark::kMicrosecond);

void lipsync_10s(benchmark::State& state)
{
    auto const fpu = static_cast<std::uint8_t>(state.range(0));
    std::vector<std::int16_t> speech(220500);
    // The sum stays within -8100 to 8099, so the cast to 16 bits cannot overflow.
    for (std::size_t i = 0; i < speech.size(); ++i)
        speech[i] = static_cast<std::int16_t>(8000 * std::sin(double(i) * 0.07) * std::sin(double(i) * 0.0003) + ((i * 7919) % 200) - 100.0);
    std::array<float, 70> params {};
    for (std::size_t i = 0; i < params.size(); ++i)
        params[i] = float(i % 7) / 7.0f;
    for (auto _ : state) {
        // Built inside the loop so that the analysis is timed along with the 150 evaluations, the
        // last at 149 / 15 = 9.93 s.
        lipsync::LipSync l(fpu, params, speech, static_cast<std::uint32_t>(speech.size()), 0.5f);
        // One evaluation a frame at 15 frames a second.
        for (int frame = 0; frame < 150; ++frame)
            benchmark::DoNotOptimize(l.eval(float(frame) / 15.0f));
    }
}

BENCHMARK(lipsync_10s)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
