// One redraw of a 2004 dialogue line with a talking head (`Game::step` at
// 25 steps a second, so that every step decodes a head frame): the head film
// (320 × 240 with alpha) blended over its background between the bands,
// stretched onto the 800 × 600 screen, and the line's text, in 16 and in 32
// bits, on the generated 2004 installation of tools/g3world. Reported in ms
// per frame; `frame_ratio` is the time over a 60 Hz frame's 16.7 ms.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/tidefall2004.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/bink_films.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using quelvara3_engine::core::Game;

// The installation with Cosmo's head films and the pixel format asked for,
// in a new game with dialogue 5 on its first line, Cosmo's, which has no
// voice and so waits for a click that never comes.
std::optional<Game> talking(quelvara_testing::TempDir const& dir, std::string_view pixel_format)
{
    fs::path const folder = dir.path() / "game";
    auto tool = fs::path(QUELVARA_SOURCE_DIR) / "tools/g3world/g3world.py";
    auto r = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(tool.string()) + " --out "
        + quelvara_testing::shell_quote(folder.string()) + " --builds "
        + quelvara_testing::shell_quote((dir.path() / "builds.txt").string()) + " --edition 2004 2>&1");
    if (r.exit_code != 0)
        return std::nullopt;
    auto const film = bink_films::head_film(320, 240, 12, { 0 });
    for (auto const* name : { "CosmoA0003.bik", "CosmoA0004.bik" })
        quelvara_testing::write_file(folder / "cd1" / "datas" / "binkdial" / name, film);
    quelvara_testing::write_file(folder / "datas" / "Quelvara4.cfg",
        "Resolution\t\t= 800 600\r\nPixelFormat\t\t= " + std::string(pixel_format) + "\r\nWarpRes\t\t= 1024\r\n");
    auto install = std::make_shared<quelvara_data::StdDir>(folder);
    auto source = std::make_shared<quelvara3_data::tidefall2004::Tidefall2004Source>(install);
    quelvara3_data::Q3Files files(source);
    files.set_tidefall_source(source);
    auto game = Game::make(std::move(files));
    if (!game)
        return std::nullopt;
    game->step(10.0);
    game->new_game();
    game->step(10.1);
    game->dial_2004("=5");
    return std::move(*game);
}

void run_dialogue(benchmark::State& state, std::string_view pixel_format, bool is32)
{
    quelvara_testing::TempDir const dir;
    auto game = talking(dir, pixel_format);
    if (!game || game->surface().is32() != is32 || game->view_width() != 800 || !game->dialog_2004()
        || !game->dialog_2004()->pictures.head()) {
        state.SkipWithError("the generated installation did not start its dialogue as asked");
        return;
    }
    double now = 10.1;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        now += 1.0 / 25.0;
        game->step(now);
        benchmark::DoNotOptimize(game->surface().size());
        if (!game->dialog_2004()) {
            state.SkipWithError("the dialogue ended during the run");
            return;
        }
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_ratio"] = seconds / static_cast<double>(state.iterations()) / (1.0 / 60.0);
}

void dialog2004_head_800x600_rgb565(benchmark::State& state) { run_dialogue(state, "r5g6b5", false); }
BENCHMARK(dialog2004_head_800x600_rgb565)->Unit(benchmark::kMillisecond);

void dialog2004_head_800x600_xrgb(benchmark::State& state) { run_dialogue(state, "32bits", true); }
BENCHMARK(dialog2004_head_800x600_xrgb)->Unit(benchmark::kMillisecond);

} // namespace
