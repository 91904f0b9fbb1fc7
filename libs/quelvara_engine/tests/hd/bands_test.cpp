// Tests of the band splitting rules and of the band workers.
#include "quelvara_engine/hd/bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace hd_bands_test {

using namespace quelvara_engine::hd;

TEST(Bands, RowSplitTable)
{
    struct Case {
        std::size_t len, width;
        std::optional<std::size_t> threads;
        std::optional<std::size_t> height;
    };
    Case const cases[] = {
        { 640 * 390, 640, 8, std::nullopt },        // 249,600 pixels: too small
        { 1280 * 960, 1280, 8, 120 },               // 8 bands of 120 rows
        { 300'000, 30'000, 6, std::nullopt },       // 10 rows < 2 x 6
        { 300'000, 30'000, 4, 3 },                  // 3, 3, 3, 1
        { 400'000, 4'000, 3, 34 },                  // 34, 34, 32
        { 1280 * 960, 1280, 1, std::nullopt },      // one thread
        { 1280 * 960, 1280, std::nullopt, std::nullopt }, // cannot tell
        { 1280 * 960, 1280, 64, 120 },              // at most 8 bands
        { 1280 * 960, 0, 8, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(row_band_height(c.len, c.width, c.threads), c.height) << c.len << " " << c.width;
}

TEST(Bands, BlockSplitTable)
{
    EXPECT_EQ(block_band_height(1200, 1024, 8), 4u); // 0-3, 4-7, ..., 28-29
    EXPECT_EQ(block_band_height(1200, 1024, 7), 5u); // 6 workers of 5
    EXPECT_EQ(block_band_height(61, 1024, 8), std::nullopt);
    EXPECT_EQ(block_band_height(62, 1024, 8), 4u);
    EXPECT_EQ(block_band_height(15, 4096, 8), std::nullopt);
    EXPECT_EQ(block_band_height(16, 4096, 8), 4u);
    EXPECT_EQ(block_band_height(20, 1024, 8), std::nullopt);
    EXPECT_EQ(block_band_height(1200, 1024, 1), std::nullopt);
}

// A job that makes only a few columns of each of many wide rows (an
// animation's rectangle) runs as one piece on the calling thread; the same
// rows made whole are split.
TEST(Bands, AFewColumnsOfManyRowsStayOnTheCaller)
{
    ParallelismOverride use(8);
    std::vector<std::uint32_t> buffer(1920 * 600, 0);
    struct Case {
        std::size_t made, pieces;
    };
    for (auto const& c : { Case { 254, 1 }, Case { 1920, 8 }, Case { 5000, 8 } }) {
        std::mutex lock;
        std::size_t pieces = 0;
        std::set<std::thread::id> ids;
        for_each_band_piece(std::span<std::uint32_t>(buffer), 1920, c.made, [&](std::size_t, std::span<std::uint32_t>) {
            std::lock_guard guard(lock);
            ++pieces;
            ids.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(pieces, c.pieces) << c.made;
        if (c.pieces == 1) {
            EXPECT_EQ(ids.size(), 1u);
            EXPECT_EQ(ids.count(std::this_thread::get_id()), 1u);
        }
    }
}

TEST(Bands, EveryRowOnceWithItsIndex)
{
    for (std::optional<std::size_t> threads : { std::optional<std::size_t>(1), std::optional<std::size_t>(3), std::optional<std::size_t>(8), std::optional<std::size_t>() }) {
        ParallelismOverride use(threads);
        // 400,007 pixels in rows of 4,000: 100 whole rows and a short one.
        std::vector<std::uint32_t> buffer(400'007, 0);
        std::mutex lock;
        std::set<std::thread::id> ids;
        for_each_band(std::span<std::uint32_t>(buffer), 4000, [&](std::size_t row, std::span<std::uint32_t> pixels) {
            for (auto& p : pixels)
                p += static_cast<std::uint32_t>(row + 1);
            std::lock_guard guard(lock);
            ids.insert(std::this_thread::get_id());
        });
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], i / 4000 + 1) << i;
        }
        if (threads && *threads == 3) {
            // Bands of 34, 34 and 33 rows, on the caller and on the pool
            // threads that took a band before the caller came to it.
            EXPECT_GE(ids.size(), 1u);
            EXPECT_LE(ids.size(), 3u);
            EXPECT_EQ(ids.count(std::this_thread::get_id()), 1u);
        }
        if (!threads || *threads == 1) {
            EXPECT_EQ(ids.size(), 1u);
            EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
        }
    }
}

TEST(Bands, PiecesFollowTheRowSplit)
{
    struct Case {
        std::size_t len, width, threads;
        std::vector<std::pair<std::size_t, std::size_t>> pieces; // (first row, pixels)
    };
    Case const cases[] = {
        { 400'000, 4'000, 3, { { 0, 136'000 }, { 34, 136'000 }, { 68, 128'000 } } },
        { 300'000, 30'000, 4, { { 0, 90'000 }, { 3, 90'000 }, { 6, 90'000 }, { 9, 30'000 } } },
        { 300'000, 30'000, 6, { { 0, 300'000 } } },        // 10 rows < 2 x 6: not split
        { 249'600, 640, 8, { { 0, 249'600 } } },           // below the threshold
        // Pieces of whole bands; the short run after the last whole row is a piece of its own.
        { 2560 * 1440 + 7, 2560, 2, { { 0, 720 * 2560 }, { 720, 720 * 2560 }, { 1440, 7 } } },
    };
    for (auto const& c : cases) {
        ParallelismOverride use(c.threads);
        std::vector<std::uint32_t> buffer(c.len, 0);
        std::mutex lock;
        std::vector<std::pair<std::size_t, std::size_t>> seen;
        for_each_band_piece(std::span<std::uint32_t>(buffer), c.width, [&](std::size_t first, std::span<std::uint32_t> piece) {
            EXPECT_EQ(piece.data(), buffer.data() + first * c.width);
            std::lock_guard guard(lock);
            seen.emplace_back(first, piece.size());
        });
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.pieces) << c.len << " " << c.width << " " << c.threads;
    }
}

TEST(Bands, BlocksHandEachTileRowOnce)
{
    ParallelismOverride use(7);
    std::vector<std::uint32_t> out(1280 * 960, 0);
    auto height = block_band_height(1200, 1024, available_parallelism());
    ASSERT_EQ(height, 5u);
    run_blocks(std::span<std::uint32_t>(out), 40'960, *height, [](std::size_t ty, std::span<std::uint32_t> slice) {
        ASSERT_EQ(slice.size(), 40'960u);
        for (auto& p : slice)
            p = static_cast<std::uint32_t>(ty);
    });
    for (std::size_t i = 0; i < out.size(); i += 997) {
        ASSERT_EQ(out[i], i / 40'960) << i;
    }
}

TEST(Bands, AWorkerFailureReachesTheCaller)
{
    ParallelismOverride use(4);
    std::vector<std::uint32_t> buffer(1280 * 960, 0);
    EXPECT_THROW(for_each_band(std::span<std::uint32_t>(buffer), 1280,
                     [](std::size_t row, std::span<std::uint32_t>) {
                         if (row == 700)
                             throw std::runtime_error("row 700");
                     }),
        std::runtime_error);
}

TEST(Bands, SameBytesForOneTwoAndManyWorkers)
{
    // A row job whose pixels hash their row and column: the bands on one,
    // two and eight workers (and twice in a row on the same pool) agree.
    auto picture = [](std::size_t threads) {
        ParallelismOverride use(threads);
        std::vector<std::uint32_t> buffer(1280 * 960 + 11, 0);
        for_each_band(std::span<std::uint32_t>(buffer), 1280, [](std::size_t row, std::span<std::uint32_t> pixels) {
            std::uint32_t state = static_cast<std::uint32_t>(row * 2654435761u + 1);
            for (auto& p : pixels) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                p = state;
            }
        });
        return buffer;
    };
    auto const one = picture(1);
    for (std::size_t threads : { 2, 8, 8 })
        EXPECT_EQ(picture(threads), one) << threads;
}

} // namespace hd_bands_test
