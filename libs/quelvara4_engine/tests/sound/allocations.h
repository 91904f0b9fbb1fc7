// The operator new of this test binary: it counts what is held (the shared
// allocation meter) and can refuse one chosen allocation, so that the sound
// tests can check that mixing asks for no memory and that a sound the
// system refuses memory for is left out rather than ending the run.
#pragma once

#include "allocation_meter.h"

#include <atomic>
#include <cstddef>

namespace q4_allocations {

// Allocations left before the one to refuse; 0: none is refused.
inline std::atomic<std::size_t> g_refuse_in { 0 };
// Allocations asked for since the binary started.
inline std::atomic<std::size_t> g_asked { 0 };

// Refuses the n-th allocation from now (1: the next one) while it lives;
// tells whether it came.
class RefuseOne {
public:
    explicit RefuseOne(std::size_t n) { g_refuse_in.store(n); }
    ~RefuseOne() { g_refuse_in.store(0); }
    RefuseOne(RefuseOne const&) = delete;
    RefuseOne& operator=(RefuseOne const&) = delete;
    // True once the refused allocation was asked for.
    bool refused() const { return g_refuse_in.load() == 0; }
};

} // namespace q4_allocations
