// Game 1's place entry: the generated game of tools/g1world started on a new
// game and stepped as the host does, one step each 16 ms, plain and with the
// HD view on (a 1920x1080 window's tile of 36, the default HD options), the
// steps 16 ms apart in real time as the host's frames are. The
// time is that of the longest step of the first frames - the one that enters
// the first place, or one of those after it that make its HD view in steps
// (hd_after_steps: the steps from the entering one until the HD view shows). Run it alone
// (--benchmark_filter=G1PlaceEntry) for a game's first entry: after other
// benchmarks the process holds freed memory, and the decoder's fresh
// buffers cost far less. Beside it, the HD preparation of a whole 2048x768
// panorama and of one of its tiles. `hd_on_ms` is the switching on of HD
// before the first step (a host does it in a frame of its own); `made_ms`
// the making of the engine (a host does it at its start, before its window
// opens: a new game's first panorama is decoded and the first step's files
// are read there).
#include "quelvara_engine/game1/engine.h"

#include "quelvara_codecs/panorama_prep.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace quelvara_engine;
using namespace quelvara_engine::engine;

// The generated game, written once for the whole program.
quelvara_testing::TempDir const& world_folder()
{
    static auto const dir = [] {
        auto d = std::make_unique<quelvara_testing::TempDir>();
        auto tool = quelvara_testing::source_dir() / "tools/g1world/g1world.py";
        auto r = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(tool.string())
            + " --build quelvara-cd-en-714240 --variant normal --out " + quelvara_testing::shell_quote(d->path().string())
            + " 2>&1");
        if (r.exit_code != 0)
            std::fprintf(stderr, "g1world failed: %s\n", r.out.c_str());
        return d;
    }();
    return *dir;
}

std::shared_ptr<GameData> open_world()
{
    auto game = quelvara_data::Game::open(std::make_shared<quelvara_data::StdDir>(world_folder().path()));
    if (!game)
        return nullptr;
    return std::make_shared<InstalledGame>(std::move(*game));
}

// One new game up to `frames` steps; the longest step and the step count
// until the first place was entered.
struct Entry {
    double longest_ms = 0;
    double total_ms = 0;
    bool entered = false;
    // Steps from the entering one until the HD view was shown (HD only).
    int hd_after = -1;
    int entered_at = -1;
    double hd_on_ms = 0; // the switching on of HD
    double made_ms = 0;  // the making of the engine
    int longest_at = 0;  // the step that took longest
};

Entry enter_first_place(std::shared_ptr<GameData> const& game, std::size_t hd_tile, int frames,
    std::chrono::milliseconds written_ahead = std::chrono::milliseconds(0))
{
    auto sys = sys::Sys::create(audio::Mixer());
    Entry entry;
    if (written_ahead.count() > 0 && hd_tile != 0) {
        // As a host with HD on in its settings: the writing starts at its
        // start, the window and the first frames come before the game.
        sys->write_hd_memory_ahead();
        std::this_thread::sleep_for(written_ahead);
    }
    auto const on = std::chrono::steady_clock::now();
    sys->set_hd_tile(hd_tile != 0, hd_tile);
    entry.hd_on_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - on).count();
    auto events = std::make_shared<std::vector<Event>>();
    Options options;
    options.events = events;
    options.start.mode = Start::Mode::NewGame;
    auto const made = std::chrono::steady_clock::now();
    sys::Runner runner(sys, run(game, std::move(options), sys));
    entry.made_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made).count();
    std::vector<float> audio(704);
    auto const first = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        std::this_thread::sleep_until(first + std::chrono::milliseconds(16 * i));
        auto const start = std::chrono::steady_clock::now();
        bool const alive = runner.step(static_cast<std::uint64_t>(i) * 16);
        double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sys->mixer.fill(audio, 22050, 2);
        if (ms > entry.longest_ms) {
            entry.longest_ms = ms;
            entry.longest_at = i;
        }
        entry.total_ms += ms;
        if (!alive)
            break;
        if (!entry.entered) {
            entry.entered = std::ranges::any_of(*events, [](Event const& e) { return std::holds_alternative<event::PlaceEntered>(e); });
            if (entry.entered)
                entry.entered_at = i;
        }
        if (entry.entered && entry.hd_after < 0 && sys->hd_shown())
            entry.hd_after = i - entry.entered_at;
    }
    return entry;
}

// Arguments: the HD tile (0: plain) and the milliseconds from the start
// of the writing of the HD memory ahead to the first step (0: HD switched on
// just before it, the worst case). Manual time: the longest step.
void BM_G1PlaceEntry(benchmark::State& state)
{
    auto const game = open_world();
    if (!game) {
        state.SkipWithError("the generated game did not open");
        return;
    }
    auto const tile = static_cast<std::size_t>(state.range(0));
    auto const ahead = std::chrono::milliseconds(state.range(1));
    double total = 0;
    double hd_after = 0;
    double hd_on = 0;
    double made = 0;
    double entered_at = 0;
    double longest_at = 0;
    for (auto _ : state) {
        auto const entry = enter_first_place(game, tile, 30, ahead);
        if (!entry.entered) {
            state.SkipWithError("the first place was not entered");
            return;
        }
        state.SetIterationTime(entry.longest_ms / 1000.0);
        total += entry.total_ms;
        hd_after += entry.hd_after;
        hd_on = std::max(hd_on, entry.hd_on_ms);
        made = std::max(made, entry.made_ms);
        entered_at += entry.entered_at;
        longest_at += entry.longest_at;
    }
    state.counters["steps_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["entered_at_step"] = benchmark::Counter(entered_at, benchmark::Counter::kAvgIterations);
    state.counters["longest_at_step"] = benchmark::Counter(longest_at, benchmark::Counter::kAvgIterations);
    if (tile != 0) {
        state.counters["hd_after_steps"] = benchmark::Counter(hd_after, benchmark::Counter::kAvgIterations);
        state.counters["hd_on_ms"] = hd_on; // the longest
    }
    state.counters["made_ms"] = made; // the longest
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_G1PlaceEntry)->Args({ 0, 0 })->Args({ 36, 0 })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// The same once: run alone in a fresh process (--benchmark_filter=G1FirstPlaceEntry/0/
// or /36/0), the first entry of the process, fresh memory and all; /36/0 is HD
// switched on just before the first step, /36/500 a host with HD on in its
// settings, whose writing of the HD memory begins at its start, half a second
// before the game's first step (the window opens and shows its first frames).
BENCHMARK(BM_G1PlaceEntry)->Name("BM_G1FirstPlaceEntry")->Args({ 0, 0 })->Args({ 36, 0 })->Args({ 36, 500 })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<std::uint16_t> noise_panorama(std::size_t n)
{
    std::vector<std::uint16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint16_t>(((i % 2048) / 5 * 2654435761u + (i / 2048) / 3 * 40503u + i * 7) >> 9);
    return v;
}

// The whole preparation of a 2048x768 panorama, kept or fresh each time.
// Argument: 1 to keep the preparation (a new revision of the same size, as a
// later place's panorama), 0 for a fresh one (the first place).
void BM_G1PreparePlace(benchmark::State& state)
{
    auto a = noise_panorama(2048 * 768);
    auto b = a;
    for (auto& v : b)
        v = static_cast<std::uint16_t>(v ^ 0x0821);
    bool const kept = state.range(0) != 0;
    quelvara_codecs::PanoramaPrep prep(true);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (kept) {
            benchmark::DoNotOptimize(prep.update(flip ? a : b, 2048, true, 1));
        } else {
            quelvara_codecs::PanoramaPrep fresh(true);
            benchmark::DoNotOptimize(fresh.update(a, 2048, true, 1));
        }
    }
}
BENCHMARK(BM_G1PreparePlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One 64x64 tile sharpened and doubled.
void BM_G1PrepTile(benchmark::State& state)
{
    auto const pano = noise_panorama(2048 * 768);
    std::vector<std::uint32_t> slice(4096 * 128, 0);
    bool const sharpen = state.range(0) != 0;
    for (auto _ : state) {
        quelvara_codecs::prep_tile(pano, 2048, 768, 5, 3, sharpen, 1, slice);
        benchmark::DoNotOptimize(slice.data());
    }
}
BENCHMARK(BM_G1PrepTile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
