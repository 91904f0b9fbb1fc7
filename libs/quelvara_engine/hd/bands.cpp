// Band splitting rules and the scoped worker threads that run the bands.
#include "quelvara_engine/hd/bands.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quelvara_engine::hd {

namespace {

std::size_t band_count(std::size_t parallelism) { return std::min(parallelism, kBandLimit); }

} // namespace

std::optional<std::size_t> row_band_height(std::size_t len, std::size_t width, std::optional<std::size_t> parallelism)
{
    std::size_t const rows = width == 0 ? 0 : len / width;
    if (len < kBandThreshold || !parallelism || *parallelism < 2)
        return std::nullopt;
    std::size_t const bands = band_count(*parallelism);
    if (rows < 2 * bands)
        return std::nullopt;
    return (rows + bands - 1) / bands;
}

std::optional<std::size_t> block_band_height(std::size_t tiles, std::size_t tile_pixels, std::optional<std::size_t> parallelism)
{
    if (tiles * tile_pixels * 4 < kBandThreshold || tiles < 16 || !parallelism || *parallelism < 2)
        return std::nullopt;
    std::size_t const bands = band_count(*parallelism);
    return (bands + 29) / bands;
}

std::optional<std::size_t> pano_band_height(
    std::size_t tiles, std::size_t tile_rows, unsigned scale_shift, std::optional<std::size_t> parallelism)
{
    std::size_t const pixels = tiles * 4096 * (std::size_t(1) << (2 * scale_shift));
    if (tiles < 4 || pixels < kBandThreshold || !parallelism || *parallelism < 2)
        return std::nullopt;
    std::size_t const bands = band_count(*parallelism);
    return (tile_rows + bands - 1) / bands;
}

void run_pieces(std::size_t pieces, std::function<void(std::size_t)> const& piece)
{
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto guarded = [&](std::size_t k) {
        try {
            piece(k);
        } catch (...) {
            std::lock_guard lock(failure_lock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        // The calling thread takes the first piece itself rather than wait
        // idle: one thread fewer to start per job.
        std::vector<std::jthread> workers;
        workers.reserve(pieces);
        for (std::size_t k = 1; k < pieces; ++k)
            workers.emplace_back(guarded, k);
        if (pieces > 0)
            guarded(0);
    } // every worker is joined here
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quelvara_engine::hd
