// The HD drawing's worker count, chunk plan and chunk queue.
#include "quelvara2_engine/hd/workers.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quelvara2_engine::hd {

ChunkPlan plan_chunks(std::size_t width, std::size_t height, std::optional<std::size_t> parallelism)
{
    ChunkPlan plan;
    if (width * height >= kParallelPixels)
        plan.workers = parallelism ? std::clamp<std::size_t>(*parallelism, 1, kMaxWorkers) : 1;
    plan.rows = std::min((height + plan.workers - 1) / plan.workers, kMaxChunkRows);
    return plan;
}

void run_chunks(std::size_t chunks, std::size_t workers, std::function<void(std::size_t)> const& chunk)
{
    if (workers < 2) {
        for (std::size_t j = 0; j < chunks; ++j)
            chunk(j);
        return;
    }
    std::mutex lock;
    std::size_t next = 0;
    std::exception_ptr failure;
    auto work = [&] {
        for (;;) {
            std::size_t j;
            {
                std::lock_guard guard(lock);
                if (next >= chunks || failure)
                    return;
                j = next++;
            }
            try {
                chunk(j);
            } catch (...) {
                std::lock_guard guard(lock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t t = 0; t < workers; ++t)
            threads.emplace_back(work);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quelvara2_engine::hd
