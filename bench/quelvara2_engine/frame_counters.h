// The counters of the game-2 frame benchmarks: the wall time a frame in ms,
// its share of a 60 Hz frame (16.68 ms), the CPU time of all the process's
// threads a frame (meaningful on a busy machine too) and the allocations a
// frame once warm.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>

// Allocations of this benchmark binary so far (allocation_count.cpp).
std::uint64_t allocations_so_far();

namespace frame_counters {

inline constexpr double kFrameMs = 16.68;

inline double process_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Runs `frame` once per iteration (after the caller's warm-up) and sets
// the counters; `goal_ms` is the benchmark's own target.
template<class Frame>
void run(benchmark::State& state, double goal_ms, Frame&& frame)
{
    std::uint64_t const allocations = allocations_so_far();
    double const cpu = process_cpu_ms();
    auto const start = std::chrono::steady_clock::now();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    double const wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double const cpu_ms = process_cpu_ms() - cpu;
    // Counted before the counters below allocate their entries.
    auto const allocated = static_cast<double>(allocations_so_far() - allocations);
    if (frames == 0)
        return;
    double const n = static_cast<double>(frames);
    state.counters["ms_a_frame"] = wall / n;
    state.counters["share_of_16.68ms"] = wall / n / kFrameMs;
    state.counters["goal_ratio"] = wall / n / goal_ms;
    state.counters["cpu_ms"] = cpu_ms / n;
    state.counters["allocations_a_frame"] = allocated / n;
}

} // namespace frame_counters
