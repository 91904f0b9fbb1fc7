// Game 5's play loop over the generated game (tools/g5world): one frame is
// `update(1/60)` and `render_cached` into the host's 1024 × 576 picture.
// `Q5PlayStill` is a still view of the village after a new game (argument
// 0), turned to its zone, where the move pointer animates over it (1), and
// the same with a follower's icon and the object in hand standing still
// around the pointer (2);
// `Q5PlayTitle` is the title page (boot without logo films), a still
// full-screen menu page, kept (argument 0) and drawn anew each frame
// (argument 1). `ms_a_frame` is the time of one such frame and
// `of_frame` its share of the 16.7 ms a frame has at 60 frames a second.
#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/play_impl.h"

#include "quelvara3_data/quelvara5/source.h"

#include "g5world_tree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quelvara3_engine::quelvara5_play;

constexpr double kStep = 1.0 / 60.0;
constexpr double kFrameMs = 1000.0 / 60.0;

using bench_g5world::tree;

std::unique_ptr<Play> make_play(benchmark::State& state)
{
    if (!tree().ok) {
        state.SkipWithError("tools/g5world failed");
        return nullptr;
    }
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(tree().folder);
    if (!source) {
        state.SkipWithError("the generated tree does not open");
        return nullptr;
    }
    auto made = Play::create(*source, "en", std::nullopt);
    if (!made) {
        state.SkipWithError(("the play loop does not start: " + made.error()).c_str());
        return nullptr;
    }
    return std::move(*made);
}

// With `redraw` the host forgets the kept page each frame, so a still menu
// page is drawn every time (its cost when it first shows); `drawn` is the
// share of frames that drew the picture.
void time_frames(benchmark::State& state, Play& play, bool redraw)
{
    std::vector<std::uint32_t> picture(kPicturePixels, 0);
    PictureCache cache;
    play.update(kStep);
    play.render_cached(picture, cache);
    std::size_t drawn = 0;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (redraw)
            cache.invalidate();
        play.update(kStep);
        drawn += play.render_cached(picture, cache) ? 1 : 0;
        benchmark::DoNotOptimize(picture.data());
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
        / double(state.iterations());
    state.counters["ms_a_frame"] = ms;
    state.counters["of_frame"] = ms / kFrameMs;
    state.counters["drawn"] = double(drawn) / double(state.iterations());
}

void Q5PlayStill(benchmark::State& state)
{
    auto play = make_play(state);
    if (!play)
        return;
    play->new_game();
    for (int i = 0; i < 600 && !(play->state() == kStatePlaying && play->idle_in_play()); ++i)
        play->update(kStep);
    if (!play->idle_in_play()) {
        state.SkipWithError("the new game does not reach play");
        return;
    }
    // Towards the village's zone, where the move pointer animates.
    if (state.range(0) != 0)
        play->parts().stage_object->camera_state().yaw = -90.0f;
    if (state.range(0) == 2) {
        play->parts().manager().script().set_handled_item("lantern");
        if (!play->parts().manager().script().one_shot("qvl.followers = { ishtar = true } return 0", std::nullopt, 1)) {
            state.SkipWithError("the follower cannot be set");
            return;
        }
    }
    time_frames(state, *play, false);
}
BENCHMARK(Q5PlayStill)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void Q5PlayTitle(benchmark::State& state)
{
    auto play = make_play(state);
    if (!play)
        return;
    play->boot();
    for (int i = 0; i < 5; ++i)
        play->update(kStep);
    if (play->state() != kStateMenu) {
        state.SkipWithError("the title page does not come up");
        return;
    }
    time_frames(state, *play, state.range(0) != 0);
}
BENCHMARK(Q5PlayTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
