// The 3D edition's OpenGL window's choice among the display's configurations.
#include "quelvara_app/game4/gl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quelvara_app::q4_gl::Config;
using quelvara_app::q4_gl::pick;

TEST(Q4GlPick, FewestSamplesThenSmallestAlphaThenFirstListed)
{
    struct Case {
        char const* name;
        std::vector<Config> configs;
        // Position in configs of the expected choice; an empty list has none.
        std::optional<std::size_t> expected;
    };
    // Each pair is samples, then alpha: { 4, 0 } loses to { 0, 8 } because alpha only decides
    // between equal sample counts.
    std::vector<Case> const cases {
        { "none offered", {}, std::nullopt },
        { "one", { { 4, 8 } }, 0 },
        { "fewest samples wins over alpha", { { 4, 0 }, { 0, 8 } }, 1 },
        { "smallest alpha among equal samples", { { 0, 8 }, { 0, 0 }, { 4, 0 } }, 1 },
        { "first of equals", { { 2, 8 }, { 0, 8 }, { 0, 8 } }, 1 },
    };
    // A mismatch doesn't stop the later rows, so the name tells which failed.
    for (auto const& c : cases)
        EXPECT_EQ(pick(c.configs), c.expected) << c.name;
}

} // namespace
