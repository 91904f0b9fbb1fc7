// Tests of the panorama side strips.
#include "quelvara_engine/hd/hd.h"

#include <gtest/gtest.h>

namespace hd_test {

using quelvara_engine::hd::VideoPanorama;

// Cuts side strips from one small picture with VideoPanorama::sides_of and compares the flat
// result: the left strip row by row, then the right one. Sizes that ask for nothing, or for more
// than the picture holds, must give an empty result.
TEST(HdSides, StripsOfAPicture)
{
    // 3 rows of 4 pixels, valued row * 10 + column.
    std::vector<std::uint32_t> picture;
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            picture.push_back(r * 10 + c);
    struct Case {
        char const* what;
        std::size_t stride;
        std::size_t rows;
        std::size_t width;
        std::vector<std::uint32_t> strips;
    };
    // Width 1 on rows of 4 takes columns 0 and 3, so row 1 gives 10 and 13.
    Case const cases[] = {
        { "one column each side", 4, 3, 1, { 0, 10, 20, 3, 13, 23 } },
        { "two columns, two rows", 4, 2, 2, { 0, 1, 10, 11, 2, 3, 12, 13 } },
        { "width = stride gives every row twice", 4, 1, 4, { 0, 1, 2, 3, 0, 1, 2, 3 } },
        { "no rows", 4, 0, 2, {} },
        { "no width", 4, 3, 0, {} },
        { "wider than the stride", 4, 3, 5, {} },
        { "more rows than the picture holds", 4, 4, 1, {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(VideoPanorama::sides_of(picture, c.stride, c.rows, c.width), c.strips) << c.what;
}

} // namespace hd_test
