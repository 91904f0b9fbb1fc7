// The benchmark program's operator new, counting its calls while asked to
// (in a file of its own, so that no caller inlines the pair).
#include "alloc_count.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace bench_alloc {

std::atomic<bool> counting { false };
std::atomic<std::uint64_t> allocations { 0 };

} // namespace bench_alloc

void* operator new(std::size_t size)
{
    if (bench_alloc::counting.load(std::memory_order_relaxed))
        bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    std::fputs("bench: out of memory\n", stderr);
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
