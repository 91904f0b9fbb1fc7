// The shared worker pool's cost per job: an empty job and a small one (a
// 64 KiB fill split in bands) on 2, 4 and 8 shares, beside the same jobs on
// threads started for each job as the band runners did before the pool. Each
// run reports the wall time per job in microseconds (`us`) and the CPU time
// of all the process's threads per job (`cpu_us`, which stays meaningful on
// a busy machine). The 20 µs goal is the pool's own cost, so only the empty
// job reports its ratio to it (`goal_ratio`); the small job reports its
// ratio to the same fill done whole on the calling thread
// (`ratio_to_one_thread`, below 1 where splitting it pays).
#include "quelvara_base/worker_pool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using namespace quelvara_base;

double process_cpu_us()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Share s of `shares` fills its band of `bytes` (none for an empty job).
struct Job {
    std::vector<std::uint8_t>* bytes;
    std::size_t shares;
    void operator()(std::size_t s) const
    {
        std::size_t const band = (bytes->size() + shares - 1) / shares;
        for (std::size_t i = s * band; i < std::min(bytes->size(), (s + 1) * band); ++i)
            (*bytes)[i] = static_cast<std::uint8_t>(i * 7 + s);
    }
};

// The way the band runners ran a job before the pool: one thread started
// and joined per share beyond the first.
void thread_per_job(std::size_t shares, Job const& job)
{
    std::vector<std::jthread> threads;
    threads.reserve(shares);
    for (std::size_t s = 1; s < shares; ++s)
        threads.emplace_back(job, s);
    job(0);
}

template<bool Pool>
void pool_job(benchmark::State& state)
{
    auto const shares = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(1)));
    Job const job { &bytes, shares };
    run_shares(shares, job); // the pool's threads start outside the timing
    double const cpu_start = process_cpu_us();
    auto const wall_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if constexpr (Pool)
            run_shares(shares, job);
        else
            thread_per_job(shares, job);
        benchmark::DoNotOptimize(bytes.data());
    }
    auto const jobs = static_cast<double>(state.iterations());
    double const wall_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall_start).count() / jobs;
    state.counters["us"] = wall_us;
    state.counters["cpu_us"] = (process_cpu_us() - cpu_start) / jobs;
    if (bytes.empty()) {
        state.counters["goal_ratio"] = wall_us / 20.0;
        return;
    }
    // The same fill on this thread alone, as many times.
    auto const alone_start = std::chrono::steady_clock::now();
    for (std::int64_t j = 0; j < state.iterations(); ++j) {
        for (std::size_t s = 0; s < shares; ++s)
            job(s);
        benchmark::DoNotOptimize(bytes.data());
    }
    double const alone_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - alone_start).count() / jobs;
    state.counters["one_thread_us"] = alone_us;
    state.counters["ratio_to_one_thread"] = wall_us / alone_us;
}

void pool(benchmark::State& state) { pool_job<true>(state); }
void thread_per_job(benchmark::State& state) { pool_job<false>(state); }

BENCHMARK(pool)->ArgsProduct({ { 2, 4, 8 }, { 0, 65'536 } })->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(thread_per_job)->ArgsProduct({ { 2, 4, 8 }, { 0, 65'536 } })->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
