// The shared worker pool: a fixed job slot published through one atomic word
// (job number and share count), workers that wait on that word, and a count
// of shares still running that the caller waits on.
#include "quelvara_base/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quelvara_base {

namespace {

static_assert(kPoolShares < 16, "the share count fills the job word's low four bits");

// Waits a few hundred cycles: a job usually follows the last one within a
// frame, so a short spin saves the sleep and the wake-up.
void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

constexpr int kSpins = 200;

// Waits until `word` differs from `old` and returns the new value.
std::uint32_t wait_change(std::atomic<std::uint32_t>& word, std::uint32_t old)
{
    for (int i = 0; i < kSpins; ++i) {
        std::uint32_t const now = word.load(std::memory_order_acquire);
        if (now != old)
            return now;
        relax();
    }
    for (;;) {
        word.wait(old, std::memory_order_acquire);
        std::uint32_t const now = word.load(std::memory_order_acquire);
        if (now != old)
            return now;
    }
}

class Pool {
public:
    Pool() { m_threads.reserve(kPoolShares - 1); }

    // Joins every thread: the pool lives in a function-local static, so this
    // runs at exit, when no job is running.
    ~Pool()
    {
        m_stop.store(true, std::memory_order_relaxed);
        publish(0);
        for (auto& thread : m_threads)
            thread.join();
    }

    Pool(Pool const&) = delete;
    Pool& operator=(Pool const&) = delete;

    // Claims the pool for one job; false while another job holds it.
    bool claim() { return !m_busy.exchange(true, std::memory_order_acquire); }

    // Runs a claimed job and releases the pool.
    void run(std::size_t shares, TaskRef share)
    {
        // A thread that cannot be started leaves its share to the caller.
        try {
            while (m_threads.size() + 1 < shares) {
                std::size_t const index = m_threads.size() + 1;
                m_threads.emplace_back([this, index, seen = m_job.load(std::memory_order_relaxed)] { serve(index, seen); });
                m_started.store(m_threads.size(), std::memory_order_relaxed);
            }
        } catch (std::system_error const&) {
        }
        std::size_t const served = std::min(shares, m_threads.size() + 1);
        m_task = &share;
        m_running.store(static_cast<std::uint32_t>(served - 1), std::memory_order_relaxed);
        publish(served);

        run_share(share, 0);
        for (std::size_t s = served; s < shares; ++s)
            run_share(share, s);
        for (int i = 0; i < kSpins && m_running.load(std::memory_order_acquire) != 0; ++i)
            relax();
        for (std::uint32_t running; (running = m_running.load(std::memory_order_acquire)) != 0;)
            m_running.wait(running, std::memory_order_acquire);
        m_task = nullptr;
        std::exception_ptr failure;
        {
            std::lock_guard guard(m_failure_lock);
            failure = std::exchange(m_failure, nullptr);
        }
        m_busy.store(false, std::memory_order_release);
        if (failure)
            std::rethrow_exception(failure);
    }

    std::size_t threads() const { return m_started.load(std::memory_order_relaxed); }

private:
    // Hands the job in the slot to the pool threads: a new job number with
    // the share count in its low bits.
    void publish(std::size_t shares)
    {
        std::uint32_t const job = m_job.load(std::memory_order_relaxed);
        m_job.store(((job >> 4) + 1) << 4 | static_cast<std::uint32_t>(shares), std::memory_order_release);
        m_job.notify_all();
    }

    void run_share(TaskRef share, std::size_t index)
    {
        try {
            share(index);
        } catch (...) {
            std::lock_guard guard(m_failure_lock);
            if (!m_failure)
                m_failure = std::current_exception();
        }
    }

    // The loop of pool thread `index`, started with `seen` the job word
    // before its first job: wait for a newer job, run its share if the job
    // has one for this thread, report the end. The slot cannot change while
    // a share runs, since the next job waits for every share of this one.
    void serve(std::size_t index, std::uint32_t seen)
    {
        for (;;) {
            seen = wait_change(m_job, seen);
            if (m_stop.load(std::memory_order_relaxed))
                return;
            if (index >= (seen & 15))
                continue;
            run_share(*m_task, index);
            if (m_running.fetch_sub(1, std::memory_order_acq_rel) == 1)
                m_running.notify_one();
        }
    }

    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_stop = false;
    std::atomic<std::uint32_t> m_job = 0;     // job number << 4 | shares
    std::atomic<std::uint32_t> m_running = 0; // pool shares still running
    std::atomic<std::size_t> m_started = 0;
    TaskRef const* m_task = nullptr; // the job slot, written before m_job
    std::vector<std::thread> m_threads;
    std::mutex m_failure_lock;
    std::exception_ptr m_failure;
};

Pool& pool()
{
    static Pool the_pool;
    return the_pool;
}

} // namespace

void run_shares(std::size_t shares, TaskRef share)
{
    shares = std::min(shares, kPoolShares);
    if (shares == 0)
        return;
    Pool& p = pool();
    if (shares > 1 && p.claim()) {
        p.run(shares, share);
        return;
    }
    // One share, or the pool is busy: every share here, in order.
    std::exception_ptr failure;
    for (std::size_t s = 0; s < shares; ++s) {
        try {
            share(s);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::size_t pool_threads() { return pool().threads(); }

} // namespace quelvara_base
