// Band-parallel pixel work of game 1's HD presentation: the splitting rules
// of its row and interface jobs over the shared band runners. Small jobs run
// on the calling thread.
#pragma once

#include "quelvara_base/parallelism.h"
#include "quelvara_codecs/bands.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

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

// Hands every row of `buffer` (rows of `width` pixels; a final shorter run is
// a row too) to work(row index, row), in bands on worker threads when the job
// is large enough. The work may run on several threads at once, each time
// for a different row; it writes only into the row it is given.
template<typename Pixel, typename Work>
void for_each_band(std::span<Pixel> buffer, std::size_t width, Work&& work)
{
    if (width == 0)
        return;
    std::size_t const total = (buffer.size() + width - 1) / width;
    auto walk = [&](std::size_t first_row, std::size_t end_row) {
        for (std::size_t r = first_row; r < end_row; ++r) {
            std::size_t const begin = r * width;
            std::size_t const n = std::min(width, buffer.size() - begin);
            work(r, buffer.subspan(begin, n));
        }
    };
    auto const height = row_band_height(buffer.size(), width, available_parallelism());
    if (!height) {
        walk(0, total);
        return;
    }
    std::size_t const pieces = (total + *height - 1) / *height;
    run_pieces(pieces, [&](std::size_t k) { walk(k * *height, std::min(total, (k + 1) * *height)); });
}

} // namespace quelvara_engine::hd
