// Memory written ahead on a thread of its own: a value made by a function
// that writes fresh memory (whose first writing costs a page fault a page,
// slow on a busy machine) before the frame that needs it, with a stop flag
// that the function checks at every MiB it writes. Dropping the value before
// the thread is done sets the flag, so that whoever drops it (a game ending
// right after it began the writing) waits for at most one more MiB instead
// of the whole writing.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace quelvara_base {

// The stop flag as the writing function sees it: set once the value is no
// longer wanted.
using WriteStop = std::atomic<bool>;

inline bool stop_asked(WriteStop const* stop) { return stop && stop->load(std::memory_order_relaxed); }

// The bytes written between two looks at the stop flag.
inline constexpr std::size_t kWrittenAheadPart = std::size_t(1) << 20;

// Grows `v` to `n` elements of `value`, its memory taken at once and written
// a MiB at a time from the front, looking at `stop` before each part; false
// when the writing stopped before the end (`v` then holds fewer than `n`
// elements). A vector as large already keeps its elements.
template<class T, class A>
bool grow_written(std::vector<T, A>& v, std::size_t n, T const& value, WriteStop const* stop)
{
    if (v.size() >= n)
        return true;
    if (stop_asked(stop))
        return false;
    v.reserve(n);
    constexpr std::size_t kPart = std::max<std::size_t>(kWrittenAheadPart / sizeof(T), 1);
    while (v.size() < n) {
        if (stop_asked(stop))
            return false;
        v.resize(std::min(n, v.size() + kPart), value);
    }
    return true;
}

// As grow_written, the vector left empty with its memory written (the first
// user fills it itself, only the page faults are taken ahead).
template<class T, class A>
bool reserve_written(std::vector<T, A>& v, std::size_t n, WriteStop const* stop)
{
    if (!v.empty() || v.capacity() >= n)
        return true;
    bool const done = grow_written(v, n, T {}, stop);
    v.clear();
    return done;
}

template<class T>
class WrittenAhead {
public:
    WrittenAhead() = default;
    // Runs `make(stop)` on a thread of its own; `make` returns the value and
    // looks at `stop` (a WriteStop const&) at every MiB it writes.
    template<class Make>
    static WrittenAhead start(Make make)
    {
        WrittenAhead ahead;
        ahead.m_stop = std::make_shared<WriteStop>(false);
        ahead.m_value = std::async(std::launch::async, [stop = ahead.m_stop, make = std::move(make)]() mutable -> T { return make(*stop); });
        return ahead;
    }
    WrittenAhead(WrittenAhead&& other) noexcept = default;
    // The value replaced is stopped (and waited for) first.
    WrittenAhead& operator=(WrittenAhead&& other) noexcept
    {
        if (this != &other) {
            stop();
            m_value = std::move(other.m_value);
            m_stop = std::move(other.m_stop);
        }
        return *this;
    }
    WrittenAhead(WrittenAhead const&) = delete;
    WrittenAhead& operator=(WrittenAhead const&) = delete;
    // Stops the writing at its next MiB; the future's end then waits for
    // that MiB only.
    ~WrittenAhead() { stop(); }

    // A writing was started and its value not taken yet.
    bool valid() const { return m_value.valid(); }
    bool ready() const { return valid() && m_value.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // Asks the writing to end at its next MiB; what is left is written by
    // the value's first use.
    void stop() const
    {
        if (m_stop)
            m_stop->store(true, std::memory_order_relaxed);
    }
    // Whether the writing was asked to stop (a value taken: false).
    bool stopping() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    // The flag the thread reads, shared: it outlives this object (for the
    // tests, which look at it after the value is dropped).
    std::shared_ptr<WriteStop const> stop_flag() const { return m_stop; }
    // Waits until the value is made.
    void wait() const { m_value.wait(); }
    // The value, once the thread has returned it (waits for it).
    T take()
    {
        T value = m_value.get();
        m_stop.reset();
        return value;
    }

private:
    std::future<T> m_value;
    std::shared_ptr<WriteStop> m_stop;
};

} // namespace quelvara_base
