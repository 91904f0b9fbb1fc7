// How many threads the machine offers the program's pixel work, and a scoped
// override so that tests and benchmarks can compare one and many workers.
#pragma once

#include <cstddef>
#include <optional>

namespace quelvara_base {

// The hardware threads available to the process, asked afresh on each call;
// none when the system cannot tell.
std::optional<std::size_t> available_parallelism();

// Replaces what `available_parallelism` reports while it lives. Not for use
// while another thread asks.
class ParallelismOverride {
public:
    explicit ParallelismOverride(std::optional<std::size_t> threads);
    ~ParallelismOverride();
    ParallelismOverride(ParallelismOverride const&) = delete;
    ParallelismOverride& operator=(ParallelismOverride const&) = delete;

private:
    bool m_had_previous;
    std::optional<std::size_t> m_previous;
};

} // namespace quelvara_base
