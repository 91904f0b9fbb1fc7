// The HD drawing's worker count, chunk plan and chunk queue.
#include "quelvara2_engine/hd/workers.h"

#include <algorithm>
#include <atomic>

namespace quelvara2_engine::hd {

// Splits a picture into row chunks and runs them, in order on the caller or through a shared
// atomic counter on the pool; the plan's worker count decides which.
ChunkPlan plan_chunks(std::size_t width, std::size_t height, std::optional<std::size_t> parallelism)
{
    ChunkPlan plan;
    if (width * height >= kParallelPixels)
        plan.workers = parallelism ? std::clamp<std::size_t>(*parallelism, 1, kMaxWorkers) : 1;
    // Rounds up so that the workers' chunks cover the height: 100 rows for 8 workers give 13.
    // Above 32 the cap makes more chunks than workers.
    plan.rows = std::min((height + plan.workers - 1) / plan.workers, kMaxChunkRows);
    return plan;
}

ChunkPlan plan_drawn_chunks(std::size_t columns, std::size_t rows)
{
    return plan_chunks(columns, rows, columns * rows >= kParallelPixels ? available_parallelism() : std::nullopt);
}

void run_chunks(std::size_t chunks, std::size_t workers, quelvara_base::TaskRef chunk)
{
    if (workers < 2) {
        for (std::size_t j = 0; j < chunks; ++j)
            chunk(j);
        return;
    }
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    quelvara_base::run_shares(std::min(workers, chunks), [&](std::size_t) {
        for (;;) {
            std::size_t const j = next.fetch_add(1, std::memory_order_relaxed);
            if (j >= chunks || failed.load(std::memory_order_relaxed))
                return;
            try {
                chunk(j);
            } catch (...) {
                // Set before the rethrow so that other threads take no new chunk; chunks already
                // running still finish.
                failed.store(true, std::memory_order_relaxed);
                throw;
            }
        }
    });
}

} // namespace quelvara2_engine::hd
