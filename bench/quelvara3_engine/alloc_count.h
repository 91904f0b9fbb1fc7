// Counting the calls of operator new made while a benchmark asks for it.
#pragma once

#include <atomic>
#include <cstdint>

namespace bench_alloc {

extern std::atomic<bool> counting;
extern std::atomic<std::uint64_t> allocations;

} // namespace bench_alloc
