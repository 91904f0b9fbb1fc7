// The 2004 puzzles' framework: the names, the factory's ids, the shared
// sprite drawing and its trace, and the recording host the puzzles' tests use.
#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include "quelvara3_engine/tests/inventory/sprite_banks.h"
#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

namespace puzzles2004_framework_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
using pz::testing::FakeHost;
using pz::testing::Size;

struct NameCase {
    std::string_view text;
    pz::PuzzleId id;
};

TEST(E04PuzzleNames, WholeCaseSensitiveNames)
{
    // The refused rows differ from a real name by case, a trailing space or one extra letter, so a
    // lookup that trimmed, folded case or matched prefixes would fail here.
    NameCase const cases[] = {
        { "PUZ_BULLE", pz::PuzzleId::Bulle },
        { "PUZ_TRON", pz::PuzzleId::Tron },
        { "PUZ_CATAPULTE", pz::PuzzleId::Catapulte },
        { "puz_tron", pz::PuzzleId::None },
        { "PUZ_TRON ", pz::PuzzleId::None },
        { "PUZ_TRONX", pz::PuzzleId::None },
        { "", pz::PuzzleId::None },
    };
    for (auto const& c : cases)
        EXPECT_EQ(pz::from_name(c.text), c.id) << c.text;
}

TEST(E04PuzzleAff, NoBankDrawsAndTracesNothing)
{
    FakeHost host;
    pz::aff(host, "none", nullptr, 0, 10, 10, 1.0f);
    EXPECT_TRUE(host.lines.empty());
    // The picture is made on the first `surface` call, so its absence shows that the null bank was
    // turned away before any drawing.
    EXPECT_FALSE(host.picture.has_value());
}

TEST(E04PuzzleAff, TracesNameSpritePositionAndOpacity)
{
    FakeHost host;
    auto bank = pz::testing::solid({ Size { 4, 3 } });
    pz::aff(host, "b", bank, 0, 10, 20, 1.0f);
    // A missing x is traced as the smallest 32-bit integer, -2147483648.
    pz::aff(host, "b", bank, 0, std::nullopt, 5, 0.5f);
    ASSERT_EQ(host.lines.size(), 2U);
    EXPECT_EQ(host.lines[0], "aff b 0 10 20 1");
    EXPECT_EQ(host.lines[1], "aff b 0 -2147483648 5 0.5");
    ASSERT_TRUE(host.picture.has_value());
    auto const& pixels = *host.picture->p16();
    auto const ink = inventory_test::ink(*bank, 0);
    // Blank pixels are 0, so the comparisons below would prove nothing if the ink were 0 too.
    EXPECT_NE(ink, 0U);
    EXPECT_EQ(pixels[20 * 800 + 10], ink);
    // A 4 x 3 sprite at (10, 20) covers columns 10 to 13 and rows 20 to 22. This is its last
    // pixel, and row 23 just below must stay blank.
    EXPECT_EQ(pixels[22 * 800 + 13], ink);
    EXPECT_EQ(pixels[23 * 800 + 13], 0);
    EXPECT_TRUE(pz::opaque(bank, 0, 10, 20, 13, 22));
    EXPECT_FALSE(pz::opaque(bank, 0, 10, 20, 14, 22));
    EXPECT_FALSE(pz::opaque(nullptr, 0, 10, 20, 13, 22));
}

} // namespace

} // namespace puzzles2004_framework_test
