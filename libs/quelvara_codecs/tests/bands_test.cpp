// Tests of the band runners: every tile row once, with the same slices on
// worker threads as in order, and a piece's failure thrown in the caller.
#include "quelvara_codecs/bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace bands_test {

using namespace quelvara_codecs;

TEST(Bands, BlocksOnWorkersAndInOrderAgree)
{
    // 10 tile rows of 1,000 pixels and a short one of 7.
    for (std::size_t band : { std::size_t(1), std::size_t(3), std::size_t(11), std::size_t(40) }) {
        std::vector<std::uint32_t> banded(10'007, 0), walked(10'007, 0);
        auto mark = [](std::size_t t, std::span<std::uint32_t> slice) {
            for (std::size_t i = 0; i < slice.size(); ++i)
                slice[i] += static_cast<std::uint32_t>(t * 10'000 + slice.size());
        };
        run_blocks(std::span<std::uint32_t>(banded), 1000, band, mark);
        walk_blocks(std::span<std::uint32_t>(walked), 1000, mark);
        EXPECT_EQ(banded, walked) << band;
        EXPECT_EQ(walked[9'999], 91'000u);
        EXPECT_EQ(walked[10'006], 100'007u);
    }
}

TEST(Bands, APieceFailureReachesTheCaller)
{
    std::atomic<int> ran = 0;
    EXPECT_THROW(run_pieces(6,
                     [&](std::size_t k) {
                         ++ran;
                         if (k == 4)
                             throw std::runtime_error("piece 4");
                     }),
        std::runtime_error);
    EXPECT_EQ(ran, 6);
}

} // namespace bands_test
