// The thread ahead and its pieces of work.
#include "quelvara_engine/game1/work_ahead.h"

#include <system_error>

namespace quelvara_engine::ahead {

void Piece::run()
{
    if (claim())
        run_claimed();
}

void Piece::run_claimed()
{
    work();
    // The release order pairs with the acquire loads in ready() and finish_here(), so a thread
    // that sees kDone also sees the result work() stored.
    m_state.store(kDone, std::memory_order_release);
    m_state.notify_all();
}

void Piece::drop()
{
    int expected = kWaiting;
    if (m_state.compare_exchange_strong(expected, kDropped, std::memory_order_acq_rel))
        m_state.notify_all();
}

void Piece::finish_here()
{
    run();
    // A piece at kRunning belongs to another thread, so this sleeps until its state changes. Both
    // kDone and kDropped end the loop; after a drop, Job::take() makes the result itself.
    for (int state; (state = m_state.load(std::memory_order_acquire)) < kDone;)
        m_state.wait(state, std::memory_order_acquire);
}

Thread::Thread()
{
    // Without a thread every piece is made where it is taken.
    try {
        m_thread = std::thread([this] { serve(); });
    } catch (std::system_error const&) {
    }
}

Thread::~Thread()
{
    {
        std::lock_guard guard(m_lock);
        // Set under the lock so that serve() cannot test its condition, miss this change and then
        // sleep through the notification.
        m_stop = true;
        for (auto const& piece : m_pieces)
            piece->drop();
        m_pieces.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Thread::queue(std::shared_ptr<Piece> piece)
{
    {
        std::lock_guard guard(m_lock);
        // A piece turned away here stays at kWaiting, so finish_here() claims it and runs it on
        // the caller's thread.
        if (!m_thread.joinable() || m_stop)
            return;
        m_pieces.push_back(std::move(piece));
    }
    m_wake.notify_one();
}

void Thread::serve()
{
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stop || !m_pieces.empty(); });
            if (m_stop)
                return;
            piece = std::move(m_pieces.front());
            m_pieces.pop_front();
        }
        if (piece->claim()) {
            piece->m_ahead.store(true, std::memory_order_relaxed);
            piece->run_claimed();
        }
    }
}

} // namespace quelvara_engine::ahead
