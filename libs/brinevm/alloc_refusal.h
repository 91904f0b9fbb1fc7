// The system's refusal of memory on demand, for tests: a countdown of
// allocations, after which the runtime's allocations throw std::bad_alloc
// as they do when the system has no memory left.
#pragma once

#include <cstdint>
#include <limits>
#include <new>

namespace brinevm::alloc_refusal {

inline constexpr std::uint64_t kDisarmed = std::numeric_limits<std::uint64_t>::max();

// Allocations still granted before the refusals start; kDisarmed (the
// default) grants every allocation.
inline thread_local std::uint64_t g_granted = kDisarmed;
// How many allocations are refused once the countdown has run out; the
// countdown is disarmed after the last of them.
inline thread_local std::uint64_t g_refusals = 0;

inline void arm(std::uint64_t granted, std::uint64_t refusals = 1)
{
    g_granted = granted;
    g_refusals = refusals;
}
inline void disarm() { g_granted = kDisarmed; }

// Called before the runtime takes memory of the system. Whether the next
// allocation is refused, counting it.
inline bool refuse_now()
{
    if (g_granted == kDisarmed) [[likely]]
        return false;
    if (g_granted > 0) {
        --g_granted;
        return false;
    }
    if (g_refusals <= 1)
        g_granted = kDisarmed;
    else
        --g_refusals;
    return true;
}

inline void check()
{
    if (refuse_now()) [[unlikely]]
        throw std::bad_alloc();
}

} // namespace brinevm::alloc_refusal
