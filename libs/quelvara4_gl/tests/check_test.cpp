// The GPU check's comparison and its printed line.
#include "quelvara4_gl/check.h"

#include <gtest/gtest.h>

#include <vector>

namespace check_test {

namespace {

using quelvara4_gl::check::compare;
using quelvara4_gl::check::Diff;
using quelvara4_gl::check::FirstOver;

// An image compared with itself still counts its four pixels but leaves first empty, and the
// printed line then ends without the bracketed part that names a pixel.
TEST(Q4GlCheck, IdenticalImagesDifferInNothing)
{
    std::vector<std::uint32_t> const a { 0x102030, 0xFFFFFF, 0, 0x7F7F7F };
    auto const d = compare(a, a, 2);
    EXPECT_EQ(d.count, 4u);
    EXPECT_EQ(d.differing, 0u);
    EXPECT_EQ(d.over, 0u);
    EXPECT_EQ(d.max, 0);
    EXPECT_EQ(d.mean, 0.0);
    EXPECT_FALSE(d.first);
    EXPECT_TRUE(d.within_tolerance());
    EXPECT_EQ(d.to_string(), "0 of 4 pixels differ, max 0 levels, mean 0.0000, 0 over 4");
}

// One row of the table: two images, the row width that turns an index into x and y, and the Diff
// expected from them.
struct CompareCase {
    char const* name;
    std::vector<std::uint32_t> processor;
    std::vector<std::uint32_t> card;
    std::uint32_t width;
    std::uint64_t count, differing, over;
    std::uint8_t max;
    double mean;
    std::optional<FirstOver> first;
};

TEST(Q4GlCheck, CasesOfDifference)
{
    // The mean is taken over channels, not pixels: 4 levels in one pixel give 4/3, and 1, 1 and 80
    // levels among six pixels give 82/18. In the fifth row index 5 at width 2 becomes x 1, y 2;
    // the last row has width 0 and still expects 0, 0.
    std::vector<CompareCase> const cases {
        { "by 4 in one channel: differing, not over", { 0x102030 }, { 0x102034 }, 1, 1, 1, 0, 4, 4.0 / 3, std::nullopt },
        { "by 5: over, first recorded", { 0x102030, 0x102030 }, { 0x102030, 0x152030 }, 2, 2, 1, 1, 5, 5.0 / 6,
            FirstOver { 1, 0, 0x102030, 0x152030 } },
        { "top byte alone does not count", { 0xFF102030 }, { 0x00102030 }, 1, 1, 0, 0, 0, 0, std::nullopt },
        { "shorter length compared", { 1, 2, 3 }, { 1 }, 3, 1, 0, 0, 0, 0, std::nullopt },
        { "first over is the first in order, on its row", { 0, 0, 0, 0, 0, 0 }, { 0, 1, 0, 0, 0x100, 0x50 }, 2, 6, 3, 1,
            0x50, (1 + 1 + 0x50) / 18.0, FirstOver { 1, 2, 0, 0x50 } },
        { "all three channels summed", { 0x000000 }, { 0x0A0B0C }, 0, 1, 1, 1, 12, (10 + 11 + 12) / 3.0,
            FirstOver { 0, 0, 0, 0x0A0B0C } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const d = compare(c.processor, c.card, c.width);
        EXPECT_EQ(d.count, c.count);
        EXPECT_EQ(d.differing, c.differing);
        EXPECT_EQ(d.over, c.over);
        EXPECT_EQ(d.max, c.max);
        EXPECT_DOUBLE_EQ(d.mean, c.mean);
        EXPECT_EQ(d.first, c.first);
    }
}

TEST(Q4GlCheck, EmptyImagesHaveMeanZero)
{
    // With no pixels the mean would be 0/0; the expected result is 0.0, not NaN, and it passes the
    // tolerance.
    auto const d = compare({}, {}, 0);
    EXPECT_EQ(d.count, 0u);
    EXPECT_EQ(d.mean, 0.0);
    EXPECT_TRUE(d.within_tolerance());
}

TEST(Q4GlCheck, ToleranceAllowsTwoThousandthsOfThePixelsOver)
{
    std::vector<std::uint32_t> const processor(1000000, 0);
    auto with_over = [&](std::size_t n) {
        std::vector<std::uint32_t> card(processor.size(), 0);
        // Spreads n pixels of difference 5, just over the limit of 4, at every 400th index. Their
        // mean stays near 0.0033, so the share of pixels over decides alone.
        for (std::size_t i = 0; i < n; ++i)
            card[i * 400] = 0x000005;
        return compare(processor, card, 1000);
    };
    auto const at_limit = with_over(2000);
    EXPECT_EQ(at_limit.over, 2000u);
    EXPECT_TRUE(at_limit.within_tolerance());
    auto const past = with_over(2001);
    EXPECT_EQ(past.over, 2001u);
    EXPECT_FALSE(past.within_tolerance());
}

TEST(Q4GlCheck, ToleranceBoundsTheMean)
{
    // Only count and mean are set by hand, so the mean's bound is tested apart from the pixels
    // over; exactly 0.5 still passes.
    Diff d;
    d.count = 100;
    d.mean = 0.5;
    EXPECT_TRUE(d.within_tolerance());
    d.mean = 0.5001;
    EXPECT_FALSE(d.within_tolerance());
}

TEST(Q4GlCheck, PrintedLineNamesTheFirstPixelOver)
{
    // One channel of the nine differs, by 9 levels, hence the mean 1.0000.
    auto const d = compare(std::vector<std::uint32_t> { 0x102030, 0x000000, 0x0000FF },
        std::vector<std::uint32_t> { 0x102030, 0x000009, 0x0000FF }, 2);
    EXPECT_EQ(d.to_string(),
        "1 of 3 pixels differ, max 9 levels, mean 1.0000, 1 over 4 (first at 1,0: processor 000000, card 000009)");
    // The size printed comes from the arguments, here 2x2 for three compared pixels. The closing
    // remark marks a Diff outside the tolerance; the equal images below get none.
    EXPECT_EQ(quelvara4_gl::check::log_line(2, 2, d),
        "GPU check 2x2: 1 of 3 pixels differ, max 9 levels, mean 1.0000, 1 over 4 (first at 1,0: processor 000000, card "
        "000009) (over the tolerance)");
    auto const fine = compare(std::vector<std::uint32_t>(10, 0), std::vector<std::uint32_t>(10, 0), 5);
    EXPECT_EQ(quelvara4_gl::check::log_line(5, 2, fine), "GPU check 5x2: 0 of 10 pixels differ, max 0 levels, mean 0.0000, 0 over 4");
}

} // namespace

} // namespace check_test
