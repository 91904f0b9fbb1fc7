// Work that the engine's first steps would do, begun ahead on a thread of its
// own from the engine's creation (parsing the interface's sprite banks, whose
// result is needed only when a menu or the bar first shows). Each piece runs once, on
// that thread or on the engine's when it needs the result first, so the
// result is the same either way; the engine waits only for a piece that the
// thread has begun.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace quelvara_engine::ahead {

class Piece {
public:
    Piece() = default;
    Piece(Piece const&) = delete;
    Piece& operator=(Piece const&) = delete;
    virtual ~Piece() = default;

    // Runs the work unless a thread has taken it or it was dropped.
    void run();
    // Done (or dropped): its result may be taken without waiting.
    bool ready() const { return m_state.load(std::memory_order_acquire) >= kDone; }
    // Drops the work unless a thread has begun it.
    void drop();
    // Whether the thread ahead (rather than the caller of `take`) ran it.
    bool ran_ahead() const { return m_ahead.load(std::memory_order_relaxed); }

protected:
    // Runs the work here unless a thread has begun it, then waits for it.
    void finish_here();
    virtual void work() = 0;

private:
    friend class Thread;
    static constexpr int kWaiting = 0;
    static constexpr int kRunning = 1;
    static constexpr int kDone = 2;
    static constexpr int kDropped = 3;
    bool claim() { int expected = kWaiting; return m_state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel); }
    void run_claimed();
    std::atomic<int> m_state = kWaiting;
    std::atomic<bool> m_ahead = false;
};

template<class T>
class Job final : public Piece {
public:
    explicit Job(std::function<T()> make) : m_make(std::move(make)) { }
    // The result, made here when no thread has begun it (a dropped job's
    // result is made here too).
    T take()
    {
        finish_here();
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        if (!m_result)
            m_result.emplace(m_make());
        m_make = nullptr;
        return std::move(*m_result);
    }

private:
    void work() override
    {
        try {
            m_result.emplace(m_make());
        } catch (...) {
            m_failure = std::current_exception();
        }
    }
    std::function<T()> m_make;
    std::optional<T> m_result;
    std::exception_ptr m_failure;
};

// The thread ahead: runs its pieces in the order given. Its end drops the
// pieces it has not begun and waits for the one in hand.
class Thread {
public:
    Thread();
    ~Thread();
    Thread(Thread const&) = delete;
    Thread& operator=(Thread const&) = delete;

    template<class T>
    std::shared_ptr<Job<T>> add(std::function<T()> make)
    {
        auto job = std::make_shared<Job<T>>(std::move(make));
        queue(job);
        return job;
    }
    // Whether the thread could be started (else every piece runs at `take`).
    bool started() const { return m_thread.joinable(); }

private:
    void queue(std::shared_ptr<Piece> piece);
    void serve();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Piece>> m_pieces;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace quelvara_engine::ahead
