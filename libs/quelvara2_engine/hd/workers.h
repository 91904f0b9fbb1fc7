// Worker threads of the HD drawing: how many the machine offers, how a
// picture is cut into row chunks for them, and a queue that hands the chunks
// out to the shared worker pool.
#pragma once

#include "quelvara_base/parallelism.h"
#include "quelvara_base/worker_pool.h"

#include <cstddef>
#include <optional>

namespace quelvara2_engine::hd {

inline constexpr std::size_t kParallelPixels = 250'000; // smaller pictures use one thread
inline constexpr std::size_t kMaxWorkers = 8;
inline constexpr std::size_t kMaxChunkRows = 32;

using quelvara_base::available_parallelism;
using quelvara_base::ParallelismOverride;

struct ChunkPlan {
    std::size_t workers = 1; // 1: the calling thread draws every chunk
    std::size_t rows = 0;    // rows per chunk (the last one may be shorter)
    friend bool operator==(ChunkPlan const&, ChunkPlan const&) = default;
};

// The workers and chunk height for a picture of width × height pixels when
// the machine reports `parallelism` threads.
ChunkPlan plan_chunks(std::size_t width, std::size_t height, std::optional<std::size_t> parallelism);

// The plan for drawing `columns` pixels of each of `rows` rows: an
// animation's few columns of many rows are drawn on the calling thread,
// without asking the machine's parallelism (which reads a system file).
ChunkPlan plan_drawn_chunks(std::size_t columns, std::size_t rows);

// Runs chunk(j) for j in 0 .. chunks − 1: in order on the calling thread when
// `workers` < 2, else on `workers` threads of the shared pool (the calling
// thread one of them) that take the next chunk from a shared counter until
// none is left. Returns when every chunk is done; an exception thrown by a
// chunk stops the handing out and is thrown again here after all threads end.
void run_chunks(std::size_t chunks, std::size_t workers, quelvara_base::TaskRef chunk);

} // namespace quelvara2_engine::hd
