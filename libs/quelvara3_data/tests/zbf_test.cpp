// Game 3's depth buffers: sizes at the edges of the data, lying sizes.
#include "quelvara3_data/zbf.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zbf_test {

namespace {

using namespace quelvara3_data::zbf;

// A depth buffer of `width` × `height` whose header bytes count 0, 1, 2 …
// and whose values are 4 bytes counting down from 255, cut or padded to
// `size` bytes when given.
std::vector<std::uint8_t> zbf(std::uint32_t width, std::uint32_t height, std::optional<std::size_t> size = std::nullopt)
{
    std::vector<std::uint8_t> out;
    // These 28 bytes and the two sizes after them make up the 36-byte header that the cases below
    // count with.
    for (std::uint8_t i = 0; i < 28; ++i)
        out.push_back(i);
    // Each size is written lowest byte first: 3 becomes 3, 0, 0, 0.
    for (std::uint32_t v : { width, height })
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    std::size_t const values = std::size_t(width) * height * 4;
    // The cap keeps the huge sizes in the cases from filling memory. Buffers of up to 1024 values
    // are still written whole.
    for (std::size_t i = 0; i < values && i < 4096; ++i)
        out.push_back(static_cast<std::uint8_t>(255 - i));
    if (size)
        out.resize(*size, 0xEE);
    return out;
}

TEST(Q3Zbf, SizesAtTheEdgesOfTheData)
{
    // `values` is compared only when no error is expected; the failing rows leave it at 0.
    struct Case {
        char const* what;
        std::vector<std::uint8_t> data;
        std::optional<ZbfError> error;
        std::size_t values;
    };
    // A whole buffer takes 36 + width × height × 4 bytes: 52 for 2x2, 48 for 3x1. The product of
    // two 0x80000000 is 2^62 and fits 64 bits, but times four it is 2^64 and wraps to 0, which
    // would pass for an empty picture. 0x10000 squared times four is 2^34, a valid size that the
    // 40 bytes cannot hold.
    Case const cases[] = {
        { "empty", {}, ZbfError::Truncated, 0 },
        { "one byte short of the header", zbf(0, 0, 35), ZbfError::Truncated, 0 },
        { "width 0: the header alone", zbf(0, 7, 36), std::nullopt, 0 },
        { "height 0", zbf(9, 0), std::nullopt, 0 },
        { "2x2, one value short", zbf(2, 2, 51), ZbfError::Truncated, 0 },
        { "2x2, whole", zbf(2, 2, 52), std::nullopt, 4 },
        { "2x2 with bytes after", zbf(2, 2, 60), std::nullopt, 4 },
        { "one byte short of 3x1", zbf(3, 1, 47), ZbfError::Truncated, 0 },
        { "the largest sizes", zbf(0xFFFFFFFF, 0xFFFFFFFF, 40), ZbfError::TooLarge, 0 },
        { "a product that only wraps times four", zbf(0x80000000, 0x80000000, 40), ZbfError::TooLarge, 0 },
        { "a size far beyond the data", zbf(0x10000, 0x10000, 40), ZbfError::Truncated, 0 },
    };
    for (auto const& c : cases) {
        auto parsed = Zbf::parse(c.data);
        if (c.error) {
            // This must stop the test on failure, because the error may be read only when there is
            // one.
            ASSERT_FALSE(parsed) << c.what;
            EXPECT_EQ(parsed.error(), *c.error) << c.what;
        } else {
            ASSERT_TRUE(parsed) << c.what;
            EXPECT_EQ(parsed->depths.size(), c.values) << c.what;
        }
    }
}

TEST(Q3Zbf, KeepsHeaderHeightAndValuesInFileOrder)
{
    // The buffer holds 6 values. The last starts 20 bytes into them, and 255 - 20 is the 235
    // expected below. The parsed header keeps the size bytes too, so index 28 is valid.
    auto parsed = Zbf::parse(zbf(3, 2));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->width(), 3u);
    EXPECT_EQ(parsed->height, 2u);
    EXPECT_EQ(parsed->header[0], 0);
    EXPECT_EQ(parsed->header[27], 27);
    EXPECT_EQ(parsed->header[28], 3); // the width's first byte
    ASSERT_EQ(parsed->depths.size(), 6u);
    EXPECT_EQ(parsed->depths[0], (std::array<std::uint8_t, 4> { 255, 254, 253, 252 }));
    EXPECT_EQ(parsed->depths[5], (std::array<std::uint8_t, 4> { 235, 234, 233, 232 }));
}

TEST(Q3Zbf, MessagesNameTheFault)
{
    EXPECT_EQ(message(ZbfError::Truncated), "zbf: the data ends early");
    EXPECT_EQ(message(ZbfError::TooLarge), "zbf: the picture is too large");
}

TEST(Q3Zbf, DepthBufferOfTheGeneratedWorld)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto bytes = w.files().read("zbf/plateau.zbf");
    ASSERT_TRUE(bytes);
    auto parsed = Zbf::parse(*bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->width(), 8u);
    EXPECT_EQ(parsed->height, 6u);
    ASSERT_EQ(parsed->depths.size(), 48u);
    // The value of pixel (x, y) is 1000 + 10 y + x, little-endian.
    auto value = [&](std::size_t i) { return parsed->depths[i][0] | parsed->depths[i][1] << 8 | parsed->depths[i][2] << 16 | parsed->depths[i][3] << 24; };
    EXPECT_EQ(value(0), 1000);
    // Values run row by row, so with a width of 8 the index 8 * 5 + 7 is pixel (7, 5), the last
    // one: 1000 + 50 + 7.
    EXPECT_EQ(value(8 * 5 + 7), 1057);
}

} // namespace

} // namespace zbf_test
