// Band-parallel pixel work: a job is cut into bands of whole rows (or tile
// rows), each band runs on its own scoped worker thread, and the call returns
// when every worker has finished. Small jobs run on the calling thread.
#pragma once

#include "quelvara_base/parallelism.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace quelvara_engine::hd {

inline constexpr std::size_t kBandThreshold = 250'000; // smaller jobs never split
inline constexpr std::size_t kBandLimit = 8;           // never more bands than this

using quelvara_base::available_parallelism;
using quelvara_base::ParallelismOverride;

// The rows per band when a row job of `len` pixels in rows of `width` is
// split for `parallelism` threads; none when it runs on the calling thread.
std::optional<std::size_t> row_band_height(std::size_t len, std::size_t width, std::optional<std::size_t> parallelism);

// The tile rows per band of the interface upscaler's pass over 30 tile rows
// with `tiles` tiles to redo of `tile_pixels` output pixels each (1,024 from
// 640x480, 4,096 from 1,280x960); none when it runs on the calling thread.
std::optional<std::size_t> block_band_height(std::size_t tiles, std::size_t tile_pixels, std::optional<std::size_t> parallelism);

// The tile rows per band of the panorama preparation: `tiles` dirty tiles of
// 64x64 source pixels, `scale_shift` 1 when the output is twice the size.
std::optional<std::size_t> pano_band_height(
    std::size_t tiles, std::size_t tile_rows, unsigned scale_shift, std::optional<std::size_t> parallelism);

// Runs piece(k) for k in 0 .. pieces - 1, each on its own worker thread, and
// returns when all have ended. A failure of a piece is thrown again here after
// every worker has ended.
void run_pieces(std::size_t pieces, std::function<void(std::size_t)> const& piece);

// Hands `buffer` (rows of `width` pixels; a final shorter run is a row too)
// to work(first row, piece) in bands of whole rows: on worker threads when
// the job is large enough, else as one piece on the calling thread. Each
// piece holds the rows first row, first row + 1, ... in order; the work may
// keep state across the rows of its piece and writes only into the piece.
template<typename Pixel, typename Work>
void for_each_band_piece(std::span<Pixel> buffer, std::size_t width, Work&& work)
{
    if (width == 0 || buffer.empty())
        return;
    auto const height = row_band_height(buffer.size(), width, available_parallelism());
    if (!height) {
        work(std::size_t(0), buffer);
        return;
    }
    std::size_t const total = (buffer.size() + width - 1) / width;
    std::size_t const pieces = (total + *height - 1) / *height;
    run_pieces(pieces, [&](std::size_t k) {
        std::size_t const begin = k * *height * width;
        work(k * *height, buffer.subspan(begin, std::min(*height * width, buffer.size() - begin)));
    });
}

// Hands every row of `buffer` (rows of `width` pixels; a final shorter run is
// a row too) to work(row index, row), in bands on worker threads when the job
// is large enough. The work may run on several threads at once, each time
// for a different row; it writes only into the row it is given.
template<typename Pixel, typename Work>
void for_each_band(std::span<Pixel> buffer, std::size_t width, Work&& work)
{
    for_each_band_piece(buffer, width, [&](std::size_t first_row, std::span<Pixel> piece) {
        for (std::size_t begin = 0, r = first_row; begin < piece.size(); begin += width, ++r)
            work(r, piece.subspan(begin, std::min(width, piece.size() - begin)));
    });
}

// Hands the tile rows of `out` (each `tile_row_pixels` long, 30 or fewer) to
// work(tile row, slice) on worker threads, `band_height` tile rows a band.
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

} // namespace quelvara_engine::hd
