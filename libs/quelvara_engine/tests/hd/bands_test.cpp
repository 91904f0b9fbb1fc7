// Tests of the band splitting rules and of the band workers.
#include "quelvara_engine/hd/bands.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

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
            EXPECT_EQ(ids.size(), 3u); // bands of 34, 34 and 33 rows
        }
        if (!threads || *threads == 1) {
            EXPECT_EQ(ids.size(), 1u);
            EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
        }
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
