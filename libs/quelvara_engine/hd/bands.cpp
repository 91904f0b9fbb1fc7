// Band splitting rules of game 1's row and interface jobs.
#include "quelvara_engine/hd/bands.h"

namespace quelvara_engine::hd {

using quelvara_codecs::band_count;

std::optional<std::size_t> row_band_height(std::size_t len, std::size_t width, std::optional<std::size_t> parallelism)
{
    std::size_t const rows = width == 0 ? 0 : len / width;
    if (len < kBandThreshold || !parallelism || *parallelism < 2)
        return std::nullopt;
    std::size_t const bands = band_count(*parallelism);
    if (rows < 2 * bands)
        return std::nullopt;
    // Rounding up keeps the number of pieces within the band count: 10 rows in 4 bands give 3 rows
    // each, with 1 left for the last.
    return (rows + bands - 1) / bands;
}

std::optional<std::size_t> block_band_height(std::size_t tiles, std::size_t tile_pixels, std::optional<std::size_t> parallelism)
{
    if (tiles * tile_pixels * 4 < kBandThreshold || tiles < 16 || !parallelism || *parallelism < 2)
        return std::nullopt;
    std::size_t const bands = band_count(*parallelism);
    // The 30 tile rows divided by the bands, rounded up: 4 bands give 33 / 4 = 8, so they take 8,
    // 8, 8 and 6.
    return (bands + 29) / bands;
}

} // namespace quelvara_engine::hd
