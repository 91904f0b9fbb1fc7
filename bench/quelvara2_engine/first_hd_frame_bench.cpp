// The first HD frames of a game-2 view: in the generated installation, with
// HD on for a W x H window, each round enters view 1 or 2 (the other one
// than last) and runs frame passes until the view is shown in HD (at most
// 60). Timed: the longest frame of the round, the view's loading counted in
// the first one as it is when a link enters a view during a pass. Reported:
// the longest frame of all rounds (`slowest_ms`; the goal is 50 ms), the
// median of the rounds' longest frames and of the loadings alone, the
// median and longest of the rounds' longest passes alone (`pass_*`: the HD
// drawing without the loading), and the frames a view takes until it
// is shown in HD (`frames_to_hd`). `first_in_process` times the process's
// first view in HD alone (run it alone, or in fresh processes:
// `bench/fresh_processes.py build/bench/bench_quelvara2_engine
// first_hd_frame_first --counter slowest_ms --goal 50` prints how many of
// ten stay within 50 ms): the entry with its loading (`load_ms`) and the
// first pass (`pass_ms`, of which `draw_ms` is the HD drawing: the faces'
// preparation and the panorama); `hd_on_ms` is the switching on of HD before it
// (the host's frame that does it), after which the view is entered half a
// second later, as a host shows its title or intro first.
#include "g2world_engine.h"
#include "peer_timing.h"

#include "quelvara2_engine/engine/hd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quelvara2_engine;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kMostFrames = 60;
// From the switching on of HD to the first view of a process: a host shows
// the title or the intro film first, for longer than this.
constexpr std::chrono::milliseconds kBeforeFirstView { 500 };

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Round {
    double slowest_ms = 0.0;
    double load_ms = 0.0;   // the view's loading alone
    double passes_ms = 0.0; // the longest pass alone
    int frames = 0; // until the view is shown in HD; kMostFrames + 1 when it never was
};

// Enters `view` and runs passes until the HD panorama is drawn.
Round enter_and_show(engine::Engine& e, std::uint32_t view, engine::HdOutput const& output, double& clock, std::vector<std::uint16_t>& frame)
{
    Round round;
    auto start = Clock::now();
    if (!e.enter_view(view, 0.0f, 0.0f)) {
        round.frames = kMostFrames + 1;
        return round;
    }
    round.load_ms = ms_since(start);
    for (int k = 1; k <= kMostFrames; ++k) {
        auto const pass_start = Clock::now();
        clock += kFrameSeconds;
        e.set_clock(clock);
        e.set_hd_output(output.on, output.scale, output.sides);
        e.pass(std::span<std::uint16_t>(frame));
        round.passes_ms = std::max(round.passes_ms, ms_since(pass_start));
        round.slowest_ms = std::max(round.slowest_ms, ms_since(start));
        if (e.hd().frame_has_panorama) {
            round.frames = k;
            return round;
        }
        start = Clock::now();
    }
    round.frames = kMostFrames + 1;
    return round;
}

// The generated installation with view 2's panorama shaded otherwise than
// view 1's (the generator gives both the same faces), so that entering
// either one brings faces that differ everywhere, as a new view does.
g2world_engine::Generated const& two_panoramas()
{
    auto const& g = g2world_engine::Generated::once("normal");
    static bool const rewritten = [&] {
        if (!g.made)
            return false;
        auto const tools = std::filesystem::path(QUELVARA_SOURCE_DIR) / "tools" / "g2world";
        auto const film = g.folder / "datas_q2" / "warp" / "tib002.hnm";
        std::string const script = "import sys; sys.path.insert(0, sys.argv[1]); import g2world as g, g1media as m; "
                                   "open(sys.argv[2], 'wb').write(m.hnm6_pictures(g.FACE_SIDE, g.FACE_SIDE, "
                                   "[(lambda f: lambda bx, by: (30 - 9 * f, 12 - 3 * (bx // 8), 20 - 4 * (by // 8)))(f) for f in g.FRAME_FACE]))";
        return quelvara_testing::run("python3 -c " + quelvara_testing::shell_quote(script) + " " + quelvara_testing::shell_quote(tools.string()) + " "
                   + quelvara_testing::shell_quote(film.string()) + " 2>&1")
                   .exit_code
            == 0;
    }();
    (void)rewritten;
    return g;
}

// The engine with HD switched on for `output`, as a host does before its
// first frame; `prepare_ms` takes the time of that (the HD drawing's memory
// is taken and written there, before the first view in HD).
std::unique_ptr<engine::Engine> with_hd(benchmark::State& state, engine::HdOutput const& output, double* prepare_ms = nullptr)
{
    auto e = g2world_engine::started(two_panoramas());
    if (!e) {
        state.SkipWithError("the generated installation does not start (python3 and tools/g2world)");
        return nullptr;
    }
    auto const start = Clock::now();
    auto switches = e->enhancements();
    switches.hd = true;
    e->set_enhancements(switches);
    e->set_hd_output(output.on, output.scale, output.sides);
    if (prepare_ms)
        *prepare_ms = ms_since(start);
    return e;
}

void first_hd_frame(benchmark::State& state)
{
    auto const output = engine::hd_output_for(static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)), false);
    auto e = with_hd(state, output);
    if (!e)
        return;
    std::vector<std::uint16_t> frame(640 * 480);
    double clock = 0.0;
    // The HD drawing's memory is taken by a first view, not timed here.
    std::uint32_t view = 1;
    if (enter_and_show(*e, view, output, clock, frame).frames > kMostFrames) {
        state.SkipWithError("view 1 was not shown in HD");
        return;
    }
    auto const faces_of_1 = e->world().faces;
    if (!e->enter_view(2, 0.0f, 0.0f) || e->world().faces == faces_of_1) {
        state.SkipWithError("views 1 and 2 do not show different faces");
        return;
    }
    // A few entries more let the allocator settle on the loading's sizes.
    view = 2;
    for (int k = 0; k < 4; ++k) {
        view = view == 1 ? 2 : 1;
        enter_and_show(*e, view, output, clock, frame);
    }
    std::vector<double> slowest, loads, passes;
    double frames = 0.0;
    for (auto _ : state) {
        view = view == 1 ? 2 : 1;
        Round const round = enter_and_show(*e, view, output, clock, frame);
        if (round.frames > kMostFrames) {
            state.SkipWithError("a view was not shown in HD");
            return;
        }
        slowest.push_back(round.slowest_ms);
        loads.push_back(round.load_ms);
        passes.push_back(round.passes_ms);
        frames += round.frames;
    }
    state.counters["slowest_ms"] = *std::ranges::max_element(slowest);
    state.counters["median_ms"] = peer_timing::median(slowest);
    state.counters["load_ms"] = peer_timing::median(loads);
    state.counters["pass_median_ms"] = peer_timing::median(passes);
    state.counters["pass_slowest_ms"] = *std::ranges::max_element(passes);
    state.counters["frames_to_hd"] = frames / static_cast<double>(slowest.size());
    state.counters["goal_ratio"] = *std::ranges::max_element(slowest) / 50.0;
}
BENCHMARK(first_hd_frame)
    ->Args({ 1280, 960 })
    ->Args({ 2560, 1440 })
    ->ArgNames({ "w", "h" })
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void first_hd_frame_first_in_process(benchmark::State& state)
{
    auto const output = engine::hd_output_for(1280, 960, false);
    double prepare_ms = 0.0;
    auto e = with_hd(state, output, &prepare_ms);
    if (!e)
        return;
    std::vector<std::uint16_t> frame(640 * 480);
    double clock = 0.0;
    std::this_thread::sleep_for(kBeforeFirstView);
    Round round;
    for (auto _ : state)
        round = enter_and_show(*e, 1, output, clock, frame);
    if (round.frames > kMostFrames) {
        state.SkipWithError("view 1 was not shown in HD");
        return;
    }
    state.counters["slowest_ms"] = round.slowest_ms;
    state.counters["load_ms"] = round.load_ms;
    state.counters["pass_ms"] = round.passes_ms;
    state.counters["hd_on_ms"] = prepare_ms;
    state.counters["draw_ms"] = e->hd().draw_ms;
    state.counters["frames_to_hd"] = round.frames;
}
BENCHMARK(first_hd_frame_first_in_process)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
