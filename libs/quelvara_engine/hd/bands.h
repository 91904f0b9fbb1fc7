// Band-parallel pixel work of game 1's HD presentation: the splitting rules
// of its row and interface jobs over the shared band runners. Small jobs run
// on the calling thread.
#pragma once

#include "quelvara_base/parallelism.h"
#include "quelvara_codecs/bands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace quelvara_engine::hd {

using quelvara_base::available_parallelism;
using quelvara_base::ParallelismOverride;
using quelvara_codecs::kBandThreshold;
using quelvara_codecs::run_blocks;
using quelvara_codecs::run_pieces;
using quelvara_codecs::walk_blocks;

// The rows per band when a row job of `len` pixels in rows of `width` is
// split for `parallelism` threads; none when it runs on the calling thread.
std::optional<std::size_t> row_band_height(std::size_t len, std::size_t width, std::optional<std::size_t> parallelism);

// The tile rows per band of the interface upscaler's pass over 30 tile rows
// with `tiles` tiles to redo of `tile_pixels` output pixels each (1,024 from
// 640x480, 4,096 from 1,280x960); none when it runs on the calling thread.
std::optional<std::size_t> block_band_height(std::size_t tiles, std::size_t tile_pixels, std::optional<std::size_t> parallelism);

// Hands `buffer` (rows of `width` pixels; a final shorter run is a row too)
// to work(first row, piece) in bands of whole rows: on worker threads when
// the job is large enough, else as one piece on the calling thread. Each
// piece holds the rows first row, first row + 1, ... in order; the work may
// keep state across the rows of its piece and writes only into the piece.
// The work may make only `made` pixels of each row (the columns that can
// have changed): the job is split by those pixels, not by the rows' width,
// so that a few changed columns of many rows stay on the calling thread.
template<typename Pixel, typename Work>
void for_each_band_piece(std::span<Pixel> buffer, std::size_t width, std::size_t made, Work&& work)
{
    if (width == 0 || buffer.empty())
        return;
    // Asking the machine's parallelism reads a system file: a job too small
    // to split on any number of threads (a band of a few rows) does not ask.
    std::size_t const rows = (buffer.size() + width - 1) / width;
    bool const whole = made >= width;
    auto const height = row_band_height(whole ? buffer.size() : rows * made, whole ? width : std::max<std::size_t>(made, 1), std::size_t { 2 })
        ? row_band_height(buffer.size(), width, available_parallelism())
        : std::nullopt;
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

template<typename Pixel, typename Work>
void for_each_band_piece(std::span<Pixel> buffer, std::size_t width, Work&& work)
{
    for_each_band_piece(buffer, width, width, std::forward<Work>(work));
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

} // namespace quelvara_engine::hd
