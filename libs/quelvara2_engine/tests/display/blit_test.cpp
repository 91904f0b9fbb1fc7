// The 800×600 screen's 4-to-5 scaling: the blend of one group of pixels per
// channel, pictures that keep their extreme colours, the columns beyond a
// wider pitch left alone, a whole picture against a plain per-pixel
// rendering of the same rule, and the caller faults that stop the program.
#include "quelvara2_engine/display/blit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <algorithm>
#include <vector>

namespace display_blit_test {

namespace {

using quelvara2_engine::display::blit_640_to_800;

constexpr std::size_t kSmall = 640 * 480;
constexpr std::size_t kLarge = 800 * 600;

// Packs 5, 6 and 5 bits without masking, so red and blue must stay within 31 and green within 63,
// or they run into the next channel.
std::uint16_t rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) { return static_cast<std::uint16_t>(r << 11 | g << 5 | b); }

// The rule written out channel by channel for one destination pixel.
std::uint16_t reference_pixel(std::vector<std::uint16_t> const& src, std::size_t x, std::size_t y)
{
    // Makes five values from four: the ends are copied and the three between are blended, rounding
    // down. For 0 31 0 0 this gives 0, 93 / 4 = 23, 31 / 2 = 15, 0, 0.
    auto five = [](std::array<int, 4> p, std::size_t k) {
        int const v[5] = { p[0], (p[0] + 3 * p[1]) / 4, (p[1] + p[2]) / 2, (3 * p[2] + p[3]) / 4, p[3] };
        return v[k];
    };
    std::uint16_t out = 0;
    for (auto [shift, mask] : { std::pair { 11, 31 }, std::pair { 5, 63 }, std::pair { 0, 31 } }) {
        std::array<int, 4> q {};
        // Blends along each of the four source rows first, then down the four results. Each pass
        // rounds down, so one combined division could give another value.
        for (std::size_t r = 0; r < 4; ++r) {
            std::array<int, 4> p {};
            // Destination column 12 lies in group 2, which reads source columns 8-11, and takes
            // value 2 of the five. The last column, 799, reads 636-639, so the index stays inside
            // the picture.
            for (std::size_t c = 0; c < 4; ++c)
                p[c] = (src[(4 * (y / 5) + r) * 640 + 4 * (x / 5) + c] >> shift) & mask;
            q[r] = five(p, x % 5);
        }
        out = static_cast<std::uint16_t>(out | five(q, y % 5) << shift);
    }
    return out;
}

struct GroupCase {
    char const* name;
    std::array<std::uint16_t, 4> in;
    std::array<std::uint16_t, 5> out;
};

// One group of four pixels along a row and, turned, along a column.
TEST(Blit640To800, BlendsEachChannelOfAGroupTruncated)
{
    // Blue 1 2 3 4 tells truncation from rounding: 7 / 4 gives 1 and 5 / 2 gives 2. In the last
    // case green rises where red and blue fall, so bits that leak between channels would show.
    GroupCase const cases[] = {
        { "red 0 31 0 0", { rgb(0, 0, 0), rgb(31, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0) },
            { rgb(0, 0, 0), rgb(23, 0, 0), rgb(15, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0) } },
        { "green 0 0 63 0", { rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 63, 0), rgb(0, 0, 0) },
            { rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 31, 0), rgb(0, 47, 0), rgb(0, 0, 0) } },
        { "blue 1 2 3 4", { rgb(0, 0, 1), rgb(0, 0, 2), rgb(0, 0, 3), rgb(0, 0, 4) },
            { rgb(0, 0, 1), rgb(0, 0, 1), rgb(0, 0, 2), rgb(0, 0, 3), rgb(0, 0, 4) } },
        { "channels apart", { rgb(31, 0, 31), rgb(0, 63, 0), rgb(31, 0, 31), rgb(0, 63, 0) },
            { rgb(31, 0, 31), rgb(7, 47, 7), rgb(15, 31, 15), rgb(23, 15, 23), rgb(0, 63, 0) } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> rows(kSmall, 0), columns(kSmall, 0);
        // Source columns 8-11 are filled in each row and land in destination columns 10-14. All
        // rows are equal, so the vertical blend leaves the values as they are.
        for (std::size_t y = 0; y < 480; ++y)
            for (std::size_t k = 0; k < 4; ++k)
                rows[y * 640 + 8 + k] = c.in[k]; // block column 2
        for (std::size_t x = 0; x < 640; ++x)
            for (std::size_t k = 0; k < 4; ++k)
                columns[(12 + k) * 640 + x] = c.in[k]; // block row 3
        std::vector<std::uint16_t> out(kLarge, 0x1234);
        blit_640_to_800(rows, out, 800);
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(out[37 * 800 + 10 + k], c.out[k]) << "row, value " << k;
            // Groups do not blend into each other: the zeros after the group stay 0 even where its
            // last pixel is not.
            EXPECT_EQ(out[37 * 800 + 15 + k], 0) << "the next block, value " << k;
        }
        // The second picture overwrites the first in the same buffer. Source rows 12-15 land in
        // destination rows 15-19.
        blit_640_to_800(columns, out, 800);
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_EQ(out[(15 + k) * 800 + 401], c.out[k]) << "column, value " << k;
    }
}

TEST(Blit640To800, KeepsUniformExtremesExactly)
{
    for (std::uint16_t colour : { std::uint16_t(0xFFFF), std::uint16_t(0x0000), std::uint16_t(0xF800), std::uint16_t(0x07E0) }) {
        SCOPED_TRACE(colour);
        // The output starts as the complement of the colour, so a pixel that is not written is
        // missing from the count.
        std::vector<std::uint16_t> in(kSmall, colour), out(kLarge, static_cast<std::uint16_t>(~colour));
        blit_640_to_800(in, out, 800);
        EXPECT_EQ(std::count(out.begin(), out.end(), colour), static_cast<std::ptrdiff_t>(kLarge));
    }
}

TEST(Blit640To800, MatchesThePerPixelRuleAndLeavesColumnsBeyond800)
{
    // The fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint16_t> in(kSmall);
    for (auto& p : in)
        p = static_cast<std::uint16_t>(random());
    std::size_t const pitch = 803;
    // The last row needs its 800 pixels but not the 3 of padding, so the buffer ends there. This
    // is the smallest size the pitch allows.
    std::vector<std::uint16_t> out(pitch * 599 + 800, 0xABCD);
    blit_640_to_800(in, out, pitch);
    // Mismatches are counted and checked once, since a broken blend could otherwise print up to
    // 480000 messages.
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 600; ++y) {
        for (std::size_t x = 0; x < 800; ++x)
            wrong += out[y * pitch + x] != reference_pixel(in, x, y);
        // The last row has no padding in the buffer, so looking beyond column 800 there would read
        // past its end.
        if (y < 599) {
            for (std::size_t x = 800; x < pitch; ++x) {
                EXPECT_EQ(out[y * pitch + x], 0xABCD) << "row " << y << ", column " << x;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(Blit640To800DeathTest, StopsOnPicturesTooSmall)
{
    // Both faulty buffers are one pixel short: the source has 640 x 480 - 1, and the wide target
    // ends at 799 pixels of its last row.
    std::vector<std::uint16_t> in(kSmall), short_in(kSmall - 1), out(kLarge), wide(810 * 599 + 799);
    EXPECT_DEATH(blit_640_to_800(short_in, out, 800), "src.len\\(\\) >= SMALL_W \\* SMALL_H");
    EXPECT_DEATH(blit_640_to_800(in, out, 799), "pitch >= LARGE_W");
    // The pitch of 810 is wide enough here; a target that is too short stops with the same message
    // as a narrow pitch.
    EXPECT_DEATH(blit_640_to_800(in, wide, 810), "pitch >= LARGE_W");
}

} // namespace

} // namespace display_blit_test
