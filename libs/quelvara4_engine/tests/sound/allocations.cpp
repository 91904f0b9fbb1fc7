// This test binary's one operator new and delete: the allocation meter's,
// with one allocation refused on demand.
#include "allocations.h"

#include <new>

namespace {

void* q4_counted_new(std::size_t n)
{
    // Counted before the refusal, so g_asked includes a refused request.
    q4_allocations::g_asked.fetch_add(1);
    std::size_t left = q4_allocations::g_refuse_in.load();
    // The count stops at 0, where a plain decrement would wrap. On success left keeps the value
    // this call replaced, so one thread alone sees the 1 and throws: from 3, calls see 3, 2, 1 and
    // the third is refused.
    while (left > 0 && !q4_allocations::g_refuse_in.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1)
        throw std::bad_alloc();
    return quelvara_testing::allocation_meter::allocate(n);
}

// Goes through the throwing form, so nothrow requests are counted and refused alike; the exception
// must end here, as leaving a noexcept function ends the program.
void* q4_counted_new_nothrow(std::size_t n) noexcept
{
    try {
        return q4_counted_new(n);
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t n) { return q4_counted_new(n); }
void* operator new[](std::size_t n) { return q4_counted_new(n); }
void* operator new(std::size_t n, std::nothrow_t const&) noexcept { return q4_counted_new_nothrow(n); }
void* operator new[](std::size_t n, std::nothrow_t const&) noexcept { return q4_counted_new_nothrow(n); }
// Each delete form releases to the meter, because each new form allocates from it.
void operator delete(void* p) noexcept { quelvara_testing::allocation_meter::release(p); }
void operator delete[](void* p) noexcept { quelvara_testing::allocation_meter::release(p); }
void operator delete(void* p, std::size_t) noexcept { quelvara_testing::allocation_meter::release(p); }
void operator delete[](void* p, std::size_t) noexcept { quelvara_testing::allocation_meter::release(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { quelvara_testing::allocation_meter::release(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { quelvara_testing::allocation_meter::release(p); }
