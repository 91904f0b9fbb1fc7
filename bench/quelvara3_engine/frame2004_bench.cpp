// One redraw of the 2004 edition in its view beside one of game 3 on the
// same generator (tools/g3world): `Game::step` at 60 steps a second with the
// view turning a little every step, at 800 × 600 in RGB565, each game with
// one place animation in its view (the 2004 edition's guide, game 3's lamp
// of `--anims centre`). Rounds of 30 steps of each game, the game that runs
// first alternating; processor time. `ratio_to_game3` (the goal: at most 1)
// is the median of the per-round ratios of the 2004 edition's time a step to
// game 3's.
#include "g3_generated.h"
#include "peer_timing.h"

#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <regex>

namespace {

using quelvara3_engine::core::Game;

constexpr int kSteps = 30;

// A game turning its view: steps `kSteps` frames, the processor seconds a step.
struct Turning {
    Game& game;
    double now = 0.0;
    float yaw = 0.0f;

    double steps()
    {
        double const before = peer_timing::process_cpu_seconds();
        for (int i = 0; i < kSteps; ++i) {
            now += 1.0 / 60.0;
            yaw += 0.01f;
            game.turn_now(0, yaw);
            game.step(now);
            benchmark::DoNotOptimize(game.surface().size());
        }
        return (peer_timing::process_cpu_seconds() - before) / kSteps;
    }

    // The low 32 bits of a digest of the screen after each of `kSteps`
    // steps, so that runs before and after a change of the drawing can be
    // held to the same pixels.
    double digest()
    {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (int i = 0; i < kSteps; ++i) {
            now += 1.0 / 60.0;
            yaw += 0.01f;
            game.turn_now(0, yaw);
            game.step(now);
            if (auto const* pixels = game.surface().p16()) {
                for (auto p : *pixels)
                    h = (h ^ p) * 0x100000001b3ull;
            }
        }
        return static_cast<double>(h & 0xFFFFFFFFu);
    }
};

bool animated_view(Game const& game, std::uint64_t width)
{
    return game.mode() == quelvara3_engine::core::Mode::Warp && !game.surface().is32() && game.view_width() == width
        && std::ranges::any_of(game.slots().slots(), [](auto const& s) { return s.visible && s.bank; });
}

void frame_step_2004_vs_game3_800x600_rgb565(benchmark::State& state)
{
    g3_edition2004::Generated edition;
    auto const cfg = edition.folder / "datas" / "Quelvara4.cfg";
    quelvara_testing::write_file(cfg, std::regex_replace(quelvara_testing::read_text(cfg), std::regex("PixelFormat[^\r]*"), "PixelFormat = r5g6b5"));
    generated_folder::settle(edition.folder);
    auto made = Game::make(edition.files());
    if (!made || !made->new_game()) {
        state.SkipWithError("the generated 2004 installation did not start");
        return;
    }
    Game& g2004 = *made;
    Turning turning_2004 { g2004 };
    turning_2004.steps();

    bench_g3::Generated const generated({}, " --anims centre");
    auto game3 = generated.started(quelvara3_engine::core::kDefaultFixes);
    if (!game3) {
        state.SkipWithError("the generated game-3 installation did not start");
        return;
    }
    Turning turning_3 { *game3 };
    turning_3.steps();
    if (!animated_view(g2004, 800) || !animated_view(*game3, 800)) {
        state.SkipWithError("a game is not in its view at 800 x 600 in RGB565 with a visible place animation");
        return;
    }

    state.counters["digest_2004"] = turning_2004.digest();
    state.counters["digest_game3"] = turning_3.digest();
    std::vector<double> ratios, ms_2004, ms_3;
    for (auto _ : state) {
        double a = 0, b = 0;
        peer_timing::alternate(
            15, [&](int) { a = turning_2004.steps(); }, [&](int) { b = turning_3.steps(); },
            [&](int) {
                ratios.push_back(a / std::max(b, 1e-9));
                ms_2004.push_back(a * 1e3);
                ms_3.push_back(b * 1e3);
            });
    }
    state.counters["ms_2004"] = peer_timing::median(ms_2004);
    state.counters["ms_game3"] = peer_timing::median(ms_3);
    state.counters["ratio_to_game3"] = peer_timing::median(ratios);
}
BENCHMARK(frame_step_2004_vs_game3_800x600_rgb565)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
