// Band-parallel pixel work: a job cut into bands of whole rows or tile rows,
// the bands run on the shared worker pool, the call returning when every
// band has finished. The HD pictures of every game share these runners.
#pragma once

#include "quelvara_base/worker_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvara_codecs {

inline constexpr std::size_t kBandThreshold = 250'000; // smaller jobs never split
inline constexpr std::size_t kBandLimit = 8;           // never more bands than this

// The bands a job is cut into for `parallelism` threads.
inline std::size_t band_count(std::size_t parallelism) { return std::min(parallelism, kBandLimit); }

// Runs piece(k) for k in 0 .. pieces - 1 on the shared pool: the first on the
// calling thread, piece k on pool share k mod 8 (in order within a share),
// and returns when all have ended; every piece runs even when one fails. A
// failure of a piece is thrown again here after every piece has ended.
void run_pieces(std::size_t pieces, quelvara_base::TaskRef piece);

// Hands the tile rows of `out` (each `tile_row_pixels` long, the last one
// possibly shorter) to work(tile row, slice) on worker threads, `band_height`
// tile rows a band.
template<typename Work>
void run_blocks(std::span<std::uint32_t> out, std::size_t tile_row_pixels, std::size_t band_height, Work&& work)
{
    if (tile_row_pixels == 0 || band_height == 0)
        return;
    std::size_t const tile_rows = (out.size() + tile_row_pixels - 1) / tile_row_pixels;
    std::size_t const pieces = (tile_rows + band_height - 1) / band_height;
    run_pieces(pieces, [&](std::size_t k) {
        for (std::size_t t = k * band_height; t < std::min(tile_rows, (k + 1) * band_height); ++t) {
            std::size_t const begin = t * tile_row_pixels;
            work(t, out.subspan(begin, std::min(tile_row_pixels, out.size() - begin)));
        }
    });
}

// The same tile rows walked in order on the calling thread.
template<typename Work>
void walk_blocks(std::span<std::uint32_t> out, std::size_t tile_row_pixels, Work&& work)
{
    if (tile_row_pixels == 0)
        return;
    std::size_t const tile_rows = (out.size() + tile_row_pixels - 1) / tile_row_pixels;
    for (std::size_t t = 0; t < tile_rows; ++t) {
        std::size_t const begin = t * tile_row_pixels;
        work(t, out.subspan(begin, std::min(tile_row_pixels, out.size() - begin)));
    }
}

} // namespace quelvara_codecs
