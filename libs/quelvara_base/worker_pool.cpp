// The shared worker pool: a fixed job slot published through one atomic word
// (job number and share count), workers that wait on that word, a second word
// from which the caller and the workers take the job's shares, and a count of
// workers inside the job that the caller waits on.
#include "quelvara_base/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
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
        publish(next_job(), 0);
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
        m_task = &share;
        std::uint32_t const job = next_job();
        m_claim.store(std::uint64_t(job) << 32 | 1, std::memory_order_release);
        publish(job, shares);

        // Share 0 here, then every share no pool thread has taken yet: a
        // thread the system has not run by then does not hold the job up.
        run_share(share, 0);
        while (auto const s = claim_share(job, shares))
            run_share(share, *s);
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
    // The number of the next job, 28 bits.
    std::uint32_t next_job() const { return ((m_job.load(std::memory_order_relaxed) >> 4) + 1) & 0x0FFF'FFFFu; }

    // Hands the job in the slot to the pool threads: its number with the
    // share count in the low bits.
    void publish(std::uint32_t job, std::size_t shares)
    {
        m_job.store(job << 4 | static_cast<std::uint32_t>(shares), std::memory_order_release);
        m_job.notify_all();
    }

    // Takes the next share of job `job` that no thread has taken; none when
    // every share is taken or another job has begun.
    std::optional<std::size_t> claim_share(std::uint32_t job, std::size_t shares)
    {
        std::uint64_t claim = m_claim.load(std::memory_order_acquire);
        for (;;) {
            if ((claim >> 32) != job || (claim & 0xFFFF'FFFFu) >= shares)
                return std::nullopt;
            if (m_claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                return static_cast<std::size_t>(claim & 0xFFFF'FFFFu);
        }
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
    // before its first job: wait for a newer job and, if the job has a share
    // for as many threads as this one, take shares that are still free. The
    // count of threads inside a job, raised before taking a share, keeps the
    // caller (and so the slot) until they have left it.
    void serve(std::size_t index, std::uint32_t seen)
    {
        for (;;) {
            seen = wait_change(m_job, seen);
            if (m_stop.load(std::memory_order_relaxed))
                return;
            std::size_t const shares = seen & 15;
            if (index >= shares)
                continue;
            m_running.fetch_add(1, std::memory_order_acq_rel);
            while (auto const s = claim_share(seen >> 4, shares))
                run_share(*m_task, *s);
            if (m_running.fetch_sub(1, std::memory_order_acq_rel) == 1)
                m_running.notify_one();
        }
    }

    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_stop = false;
    std::atomic<std::uint32_t> m_job = 0;     // job number << 4 | shares
    std::atomic<std::uint64_t> m_claim = 0;   // job number << 32 | the next share to take
    std::atomic<std::uint32_t> m_running = 0; // pool threads inside a job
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

void start_pool_threads(std::size_t shares)
{
    // An empty job: the threads it needs start, and stay.
    run_shares(shares, [](std::size_t) { });
}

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
