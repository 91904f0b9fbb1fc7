// The one pool of worker threads that every band-parallel pixel job shares:
// its threads start on first use and stay, a job is handed over through a
// fixed slot (no allocation), and the calling thread takes a share itself.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace quelvara_base {

// A non-owning reference to a callable taking a share index; the callable
// must outlive every call through the reference.
class TaskRef {
public:
    template<typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, TaskRef> && std::invocable<F&, std::size_t>)
    TaskRef(F&& f) // NOLINT: converts from any callable, as std::function does
        : m_object(const_cast<void*>(static_cast<void const*>(std::addressof(f))))
        , m_call([](void* object, std::size_t k) { (*static_cast<std::remove_reference_t<F>*>(object))(k); })
    {
    }

    void operator()(std::size_t k) const { m_call(m_object, k); }

private:
    void* m_object;
    void (*m_call)(void*, std::size_t);
};

// Most shares a job is run in (the calling thread and seven pool threads).
inline constexpr std::size_t kPoolShares = 8;

// Runs share(s) for s in 0 .. shares - 1 (at most kPoolShares), share 0 on
// the calling thread and the others on the first of up to shares - 1 pool
// threads or the calling thread to take them, and returns when all have
// ended. While the pool runs another job (a call from inside a share, or from
// a second thread) the shares run here in order instead, so calls never wait
// for each other. A failure thrown by a share is thrown again here after
// every share has ended; the other shares still run to their end.
void run_shares(std::size_t shares, TaskRef share);

// The pool threads started so far (they start when a job first needs them).
std::size_t pool_threads();
// Starts the pool threads a job of `shares` shares would use (at most
// kPoolShares - 1), so that the first such job does not wait for their
// start: a program calls it where no frame waits (starting seven threads
// takes 10 to 25 ms on a busy machine).
void start_pool_threads(std::size_t shares = kPoolShares);

} // namespace quelvara_base
