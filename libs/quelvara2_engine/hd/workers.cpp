// The HD drawing's worker count, chunk plan and chunk queue.
#include "quelvara2_engine/hd/workers.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quelvara2_engine::hd {

namespace {

// The test override: set means "report this" (an empty value: cannot tell).
bool g_overridden = false;
std::optional<std::size_t> g_override;

} // namespace

std::optional<std::size_t> available_parallelism()
{
    if (g_overridden)
        return g_override;
    unsigned const n = std::thread::hardware_concurrency();
    if (n == 0)
        return std::nullopt;
    return n;
}

ParallelismOverride::ParallelismOverride(std::optional<std::size_t> threads)
    : m_had_previous(g_overridden)
    , m_previous(g_override)
{
    g_overridden = true;
    g_override = threads;
}

ParallelismOverride::~ParallelismOverride()
{
    g_overridden = m_had_previous;
    g_override = m_previous;
}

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
