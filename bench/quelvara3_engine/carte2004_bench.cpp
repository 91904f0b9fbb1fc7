// One redraw of the 2004 edition's map device (`Game::step` at 60 steps a
// second in the mode Carte2004) while a 100-frame Bink clip of 160 x 120
// plays on it, on the generated 2004 installation of tools/g3world: at
// 800 x 600 in RGB565 and in XRGB. A clip that reaches its held frame is
// started again outside the timing, so that every measured step either
// decodes a clip frame or blends the last one. Reported: ms a step.
#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/bink_films.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <regex>

namespace {

using namespace quelvara3_engine::core;

std::vector<std::uint8_t> clip(std::uint32_t width, std::uint32_t height, int frames)
{
    return bink_films::random_film(width, height, frames);
}

void carte_frame(benchmark::State& state, bool deep)
{
    g3_edition2004::Generated generated;
    auto const cfg = generated.folder / "datas" / "Quelvara4.cfg";
    auto text = quelvara_testing::read_text(cfg);
    quelvara_testing::write_file(cfg, std::regex_replace(text, std::regex("PixelFormat[^\r]*"), deep ? "PixelFormat = x8r8g8b8" : "PixelFormat = r5g6b5"));
    std::filesystem::create_directories(generated.folder / "cd1" / "datas" / "bink");
    quelvara_testing::write_file(generated.folder / "cd1" / "datas" / "bink" / "clipcosmo.bik", clip(160, 120, 100));
    auto made = Game::make(generated.files());
    if (!made || !made->new_game() || made->surface().is32() != deep || made->view_width() != 800) {
        state.SkipWithError("the generated 2004 installation did not start as asked");
        return;
    }
    Game& g = *made;
    double t = 1.0;
    g.step(t);
    g.run_command("(SACADOS=GAMEBOY)");
    auto const gameboy = g.script()->defnames.id(quelvara2_data::defnames::kObjects, "GAMEBOY");
    g.hold_2004(gameboy ? static_cast<std::int32_t>(*gameboy) : 0);
    g.step(t += 1.0 / 60);
    auto const press = [&] {
        auto const& p = g.views().pointer;
        g.mouse_motion(225 - p.x, 405 - p.y);
        g.left_click(t);
        g.step(t += 1.0 / 60);
    };
    press();
    if (g.mode() != Mode::Carte2004 || !g.carte_2004().clip) {
        state.SkipWithError("the map or its clip did not open");
        return;
    }
    double total = 0.0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        if (g.carte_2004().clip->held()) {
            state.PauseTiming();
            press();
            state.ResumeTiming();
        }
        auto const start = std::chrono::steady_clock::now();
        g.step(t += 1.0 / 60);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++steps;
    }
    state.counters["ms_per_step"] = steps ? total / double(steps) : 0.0;
}

void carte_frame_565(benchmark::State& state) { carte_frame(state, false); }
void carte_frame_8888(benchmark::State& state) { carte_frame(state, true); }

BENCHMARK(carte_frame_565)->Unit(benchmark::kMillisecond);
BENCHMARK(carte_frame_8888)->Unit(benchmark::kMillisecond);

} // namespace
