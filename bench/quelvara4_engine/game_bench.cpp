// The 3D edition's whole game object on the generated game (tools/g4world),
// at 1365x768 on the processor's canvas with a kept cache, with 1, 2 and 8
// threads:
// - `Q4GameStepAndPaint`: one host step and the paint (draw_on and
//   draw_cursor_on) of the hall, every step, the view still (arg 1 = 0) or
//   turning half a degree a step (arg 1 = 1, the panorama drawn afresh);
//   goal: a typical warp under 16 ms on 2 cores.
// - `Q4GameFrameKey`: the frame key of the hall, once a step.
// - `Q4GameIdleSteps`: steps as the host runs them (the paint only when the
//   key changed) in the yard, where nothing moves, and in the hall, where
//   the torch runs and its marker blinks; `paints_a_step` is 0 in the yard.
// - `Q4GameWarpChange`: ChangeWarp through the hall's and the yard's
//   scripts (the autosave of the warp left, then the new warp entered: its
//   tile pictures decoded and its faces built on 1, 2 or 8 threads), alone
//   (arg 1 = 0) or with the next step and the new warp's first paint (arg
//   1 = 1: what the player waits for), and `Q4GameAutosave` the save on its
//   own; goal: a warp change with its first paint within two frames (33 ms),
//   the goal of `Q4GameWarpFrames`' longest frame, where the player meets
//   the same change with the new warp prepared ahead.
// - `Q4GameWarpFrames`: the frames of a warp change as a player meets them
//   (a while in the warp, the click with its paint, the frame after; the
//   autosave written in the background, the new warp's panorama drawn
//   ahead in the frames before the click); goal: the longest frame under
//   33 ms.
// Each frame benchmark gives `ms_a_frame`, its share of the 16.67 ms frame
// and the process's CPU time a frame.
#include "g4_played.h"

#include "quelvara_base/parallelism.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using g4_played::kHeight;
using g4_played::kWidth;
namespace canvas = quelvara4_engine::canvas;

constexpr double kSixtyHzMs = 1000.0 / 60.0;
// A step with its paint; a warp change with its first paint.
constexpr double kFrameGoalMs = 16;
constexpr double kWarpChangeGoalMs = 33;

// The hall's door, at yaw 0 and pitch 0.
constexpr std::array<double, 2> kPointer { 520, 560 };

// Times `frame` per iteration and sets the frame counters, `goal_ratio`
// against `goal_ms`.
template<class Frame>
void frames(benchmark::State& state, Frame&& frame, double goal_ms = kFrameGoalMs)
{
    double const cpu = g4_played::process_cpu_ms();
    auto const start = std::chrono::steady_clock::now();
    std::uint64_t n = 0;
    for (auto _ : state) {
        frame();
        ++n;
    }
    if (n == 0)
        return;
    double const wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_a_frame"] = wall / double(n);
    state.counters["share_of_16.67ms"] = wall / double(n) / kSixtyHzMs;
    state.counters["goal_ratio"] = wall / double(n) / goal_ms;
    state.counters["cpu_ms"] = (g4_played::process_cpu_ms() - cpu) / double(n);
}

struct Screen {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(kWidth) * kHeight);
    canvas::CpuCache cache;

    void paint(quelvara4_engine::game::Game& game, quelvara4_engine::game::Pointer pointer)
    {
        auto c = canvas::CpuCanvas::create(pixels, kWidth, kHeight, cache);
        if (!c)
            return;
        game.draw_on(*c, std::nullopt);
        game.draw_cursor_on(*c, pointer);
        benchmark::DoNotOptimize(pixels.data());
    }
};

void Q4GameStepAndPaint(benchmark::State& state)
{
    quelvara_base::ParallelismOverride threads(std::size_t(state.range(0)));
    bool const turning = state.range(1) != 0;
    g4_played::Played p;
    if (!p) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    Screen screen;
    // Warm: the pictures, the sprites and the kept panorama.
    for (int i = 0; i < 5; ++i) {
        p.step();
        screen.paint(*p.game, kPointer);
    }
    frames(state, [&] {
        if (turning)
            p.game->view().turn(0.5, 0.0);
        p.step();
        screen.paint(*p.game, kPointer);
    });
}
BENCHMARK(Q4GameStepAndPaint)
    ->ArgsProduct({ { 1, 2, 8 }, { 0, 1 } })
    ->ArgNames({ "threads", "turning" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Q4GameFrameKey(benchmark::State& state)
{
    g4_played::Played p;
    if (!p) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    p.step();
    std::uint64_t sum = 0;
    for (auto _ : state) {
        sum += p.game->frame_key(kWidth, kHeight, kPointer);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(Q4GameFrameKey)->Unit(benchmark::kMicrosecond);

// Steps as the host runs them: the paint only when the frame key changed.
void Q4GameIdleSteps(benchmark::State& state)
{
    quelvara_base::ParallelismOverride threads(2);
    bool const yard = state.range(0) != 0;
    g4_played::Played p;
    if (!p) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    if (yard && !p.hit("3D\\Test\\Yard.wp")) {
        state.SkipWithError("the door does not lead to the yard");
        return;
    }
    Screen screen;
    p.step();
    screen.paint(*p.game, kPointer);
    auto key = p.game->frame_key(kWidth, kHeight, kPointer);
    std::uint64_t paints = 0, steps = 0;
    frames(state, [&] {
        p.step();
        auto const now = p.game->frame_key(kWidth, kHeight, kPointer);
        if (now != key) {
            screen.paint(*p.game, kPointer);
            key = now;
            ++paints;
        }
        ++steps;
    });
    state.counters["paints_a_step"] = steps ? double(paints) / double(steps) : 0.0;
}
BENCHMARK(Q4GameIdleSteps)->Arg(0)->Arg(1)->ArgName("yard")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The door and the gate through the scripts: each change autosaves the warp
// left and enters the other one.
void Q4GameWarpChange(benchmark::State& state)
{
    quelvara_base::ParallelismOverride threads(std::size_t(state.range(0)));
    bool const paint = state.range(1) != 0;
    g4_played::Played p;
    if (!p) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    Screen screen;
    bool in_hall = true;
    frames(state, [&] {
        p.step();
        if (!p.hit(in_hall ? "3D\\Test\\Yard.wp" : "3D\\Test\\Hall.wp"))
            state.SkipWithError("a warp change failed");
        if (paint) {
            p.step();
            screen.paint(*p.game, kPointer);
        }
        in_hall = !in_hall;
    }, kWarpChangeGoalMs);
    if (!p.game->backup().exists("save.xml"))
        state.SkipWithError("no autosave written");
}
BENCHMARK(Q4GameWarpChange)
    ->ArgsProduct({ { 1, 2, 8 }, { 0, 1 } })
    ->ArgNames({ "threads", "paint" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A player's warp change frame by frame, on 1, 2 or 8 threads: kStay
// frames in a warp (a step and a paint each, the view still, the warp the
// exit leads to prepared a slice a frame meanwhile, then its panorama drawn
// ahead a band a frame), then the click on the door (the step, the change
// with its autosave handed to the writer thread, and the new warp's first
// paint, which takes the panorama drawn ahead) and the frame after it. `longest_frame_ms` is the longest frame of
// them all, against the 33 ms goal (`goal_ratio`); `change_frame_ms` and
// `next_frame_ms` are the click's frame and the next one on average
// (`first_paint_ms` the new warp's first paint within the click's frame),
// and `stay_frame_ms` the longest of the frames in between.
void Q4GameWarpFrames(benchmark::State& state)
{
    constexpr int kStay = 30;
    quelvara_base::ParallelismOverride threads(std::size_t(state.range(0)));
    g4_played::Played p;
    if (!p) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    Screen screen;
    auto timed = [](auto&& frame) {
        auto const start = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    bool in_hall = true;
    double stay = 0, paint = 0;
    // A stay in the warp, the change and the frame after it; the times of
    // the last two.
    auto cycle = [&] {
        for (int i = 0; i < kStay; ++i)
            stay = std::max(stay, timed([&] {
                p.step();
                screen.paint(*p.game, kPointer);
            }));
        double const change = timed([&] {
            p.step();
            if (!p.hit(in_hall ? "3D\\Test\\Yard.wp" : "3D\\Test\\Hall.wp"))
                state.SkipWithError("a warp change failed");
        });
        double const first_paint = timed([&] { screen.paint(*p.game, kPointer); });
        double const n = timed([&] {
            p.step();
            screen.paint(*p.game, kPointer);
        });
        in_hall = !in_hall;
        paint += first_paint;
        return std::pair { change + first_paint, n };
    };
    // Warm: both warps seen, the interface, the sprites and the films loaded.
    cycle();
    cycle();
    stay = 0;
    paint = 0;
    double longest = 0, change = 0, next = 0;
    std::uint64_t changes = 0;
    for (auto _ : state) {
        auto const [c, n] = cycle();
        longest = std::max({ longest, c, n });
        change += c;
        next += n;
        ++changes;
    }
    if (changes == 0)
        return;
    longest = std::max(longest, stay);
    state.counters["longest_frame_ms"] = longest;
    state.counters["goal_ratio"] = longest / kWarpChangeGoalMs;
    state.counters["change_frame_ms"] = change / double(changes);
    state.counters["first_paint_ms"] = paint / double(changes);
    state.counters["next_frame_ms"] = next / double(changes);
    state.counters["stay_frame_ms"] = stay;
}
BENCHMARK(Q4GameWarpFrames)->Arg(1)->Arg(2)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void Q4GameAutosave(benchmark::State& state)
{
    g4_played::Played p;
    if (!p) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    p.step();
    auto globals = p.script->globals();
    if (!globals) {
        state.SkipWithError("no globals");
        return;
    }
    frames(state, [&] {
        if (!p.game->save_to("save.xml", *globals))
            state.SkipWithError("the autosave was not written");
    });
}
BENCHMARK(Q4GameAutosave)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
