// Counts the bytes a test binary holds through operator new, so that tests
// can assert that a small hostile input does not buy a huge allocation.
//
// Every form of operator new and delete that takes no alignment is replaced:
// a runtime that supplies its own nothrow form (AddressSanitizer does, and
// std::stable_sort's buffer uses it) would otherwise hand our delete a block
// without our header.
//
// Exactly one test file of a binary expands QUELVARA_DEFINE_ALLOCATION_METER()
// at namespace scope; the others only include this header.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quelvara_testing::allocation_meter {

inline std::atomic<std::size_t> g_held { 0 };
inline std::atomic<std::size_t> g_peak { 0 };

// Bytes in front of each block, holding its size; keeps the default
// alignment of operator new.
inline constexpr std::size_t kHeader = 16;

inline void* allocate(std::size_t n)
{
    void* base = std::malloc(n + kHeader);
    if (!base)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(base) = n;
    std::size_t held = g_held.fetch_add(n) + n;
    std::size_t peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
    return static_cast<char*>(base) + kHeader;
}

inline void* allocate_nothrow(std::size_t n) noexcept
{
    try {
        return allocate(n);
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

inline void release(void* p) noexcept
{
    if (!p)
        return;
    void* base = static_cast<char*>(p) - kHeader;
    g_held.fetch_sub(*static_cast<std::size_t*>(base));
    std::free(base);
}

// The most bytes held above the level at construction, while it lives.
class PeakScope {
public:
    PeakScope()
        : m_start(g_held.load())
    {
        g_peak.store(m_start);
    }
    std::size_t peak_above_start() const
    {
        std::size_t peak = g_peak.load();
        return peak > m_start ? peak - m_start : 0;
    }

private:
    std::size_t m_start;
};

} // namespace quelvara_testing::allocation_meter

#define QUELVARA_DEFINE_ALLOCATION_METER()                                                                                 \
    void* operator new(std::size_t n) { return quelvara_testing::allocation_meter::allocate(n); }                        \
    void* operator new[](std::size_t n) { return quelvara_testing::allocation_meter::allocate(n); }                      \
    void operator delete(void* p) noexcept { quelvara_testing::allocation_meter::release(p); }                            \
    void operator delete[](void* p) noexcept { quelvara_testing::allocation_meter::release(p); }                          \
    void operator delete(void* p, std::size_t) noexcept { quelvara_testing::allocation_meter::release(p); }               \
    void operator delete[](void* p, std::size_t) noexcept { quelvara_testing::allocation_meter::release(p); }               \
    void* operator new(std::size_t n, std::nothrow_t const&) noexcept                                                      \
    {                                                                                                                      \
        return quelvara_testing::allocation_meter::allocate_nothrow(n);                                                    \
    }                                                                                                                      \
    void* operator new[](std::size_t n, std::nothrow_t const&) noexcept                                                    \
    {                                                                                                                      \
        return quelvara_testing::allocation_meter::allocate_nothrow(n);                                                    \
    }                                                                                                                      \
    void operator delete(void* p, std::nothrow_t const&) noexcept { quelvara_testing::allocation_meter::release(p); }     \
    void operator delete[](void* p, std::nothrow_t const&) noexcept { quelvara_testing::allocation_meter::release(p); }
