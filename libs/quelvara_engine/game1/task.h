// The resumable routines of the game-1 engine task: a lazily started C++20
// coroutine that its caller awaits, resumed frame by frame by the runner.
#pragma once

#include <coroutine>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quelvara_engine {

namespace task_detail {

struct PromiseBase {
    // Who awaits this routine; none for the runner's own root task.
    std::coroutine_handle<> continuation;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template<class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept
        {
            // Hands control straight back to the awaiting routine, so that a
            // chain of finished routines costs no trip through the runner.
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept { }
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    // The engine throws nothing; an escaping exception is a programming error.
    void unhandled_exception() noexcept { std::terminate(); }
};

} // namespace task_detail

template<class T>
class Task;

namespace task_detail {

// A routine's result, kept until its awaiting routine takes it.
template<class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<Promise>::from_promise(*this)); }
    template<class U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template<>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() { }
};

} // namespace task_detail

// A routine that spans frames. It starts when awaited (or when the runner
// first resumes it) and owns its coroutine frame: dropping an unfinished
// task drops every routine it awaits.
template<class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = task_detail::Promise<T>;

    Task() = default;
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) { }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(Task const&) = delete;
    Task& operator=(Task const&) = delete;
    ~Task() { reset(); }

    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    T await_resume()
    {
        if constexpr (std::is_void_v<T>)
            return;
        else
            return std::move(*m_handle.promise().value);
    }

    std::coroutine_handle<> handle() const { return m_handle; }
    bool done() const { return !m_handle || m_handle.done(); }

private:
    friend promise_type;
    explicit Task(std::coroutine_handle<promise_type> h) : m_handle(h) { }
    void reset()
    {
        if (m_handle)
            m_handle.destroy();
        m_handle = {};
    }
    std::coroutine_handle<promise_type> m_handle;
};

inline Task<void> task_detail::Promise<void>::get_return_object()
{
    return Task<void>(std::coroutine_handle<Promise>::from_promise(*this));
}

// A task whose result is ready at once, for operations that need no frame.
template<class T>
Task<T> ready(T value)
{
    co_return value;
}

inline Task<void> ready()
{
    co_return;
}

} // namespace quelvara_engine
