// The map of the worlds and the tower map: the map's refusal rule and hit
// priority, the pawn placement in the three precision modes and the pawn
// animation's cycles.
#include "quelvara3_engine/hooks/maps.h"

#include "screens_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace hooks_maps_test {

namespace {

using namespace quelvara3_engine::maps;

std::vector<std::int32_t> flags_with(std::initializer_list<std::pair<std::size_t, std::int32_t>> set)
{
    std::vector<std::int32_t> flags(2048, 0);
    for (auto [n, v] : set)
        flags[n] = v;
    return flags;
}

TEST(Q3Maps, RefusalCountsTheFeathersBeforeTheGuide)
{
    struct Case {
        char const* what;
        std::vector<std::int32_t> flags;
        Refusal expected;
    };
    std::vector<Case> const cases {
        { "nothing seen", flags_with({}), Refusal::NotSeen },
        { "guide seen", flags_with({ { 80, 1 } }), Refusal::Allowed },
        { "two feathers, guide seen", flags_with({ { 80, 1 }, { 535, 1 }, { 544, 1 } }), Refusal::TooManyFeathers },
        { "two feathers, one given back", flags_with({ { 80, 1 }, { 535, 1 }, { 540, 1 }, { 562, 1 } }), Refusal::Allowed },
        { "one feather, guide not seen", flags_with({ { 536, 1 } }), Refusal::NotSeen },
        { "three feathers, two given back", flags_with({ { 535, 1 }, { 536, 1 }, { 537, 1 }, { 562, 5 }, { 563, 1 } }), Refusal::NotSeen },
        { "a short flag table reads 0", std::vector<std::int32_t>(100, 1), Refusal::Allowed },
    };
    for (auto const& c : cases)
        EXPECT_EQ(carte_refusal(c.flags), c.expected) << c.what;
}

TEST(Q3Maps, ClickAndHoverTestTheirOwnOffsets)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    quelvara3_engine::core::screens_world::World w;
    auto bank = w.bank("Carte.spr");
    ASSERT_TRUE(bank);
    // 800 x 600: destination 1 is a 20 x 20 square at (391, 301) for the
    // click and at (375, 301) for the hover.
    EXPECT_EQ(carte_click(*bank, 800, 600, 398, 305), (Hit { true, 1 }));
    EXPECT_EQ(carte_hover(*bank, 800, 600, 398, 305), (Hit {}));
    EXPECT_EQ(carte_hover(*bank, 800, 600, 380, 305), (Hit { true, 1 }));
    EXPECT_EQ(carte_click(*bank, 800, 600, 380, 305), (Hit {}));
    // Destination 4 at (602, 382).
    EXPECT_EQ(carte_click(*bank, 800, 600, 610, 390), (Hit { true, 4 }));
    // Outside every destination: (false, 5).
    EXPECT_EQ(carte_click(*bank, 800, 600, 10, 10), (Hit { false, 5 }));
}

TEST(Q3Maps, PawnPositionsInTheThreePrecisionModes)
{
    struct Case {
        std::uint8_t mode;
        std::int32_t width;
        std::int32_t cell;
        std::int32_t lift;
        PawnPos expected;
    };
    // At 1024 the scale is 1.2799999713897705: 350 × scale = 447.99998...,
    // which only the single-precision product rounds up to 448. At 800 the
    // scale rounds to 1 except toward zero (0.99999994).
    Case const cases[] = {
        { 0, 1024, 99, 25, { true, 447, 264 } },
        { 1, 1024, 99, 25, { true, 448, 264 } },
        { 2, 1024, 99, 25, { true, 447, 264 } },
        { 0, 800, 39, 15, { true, 312, 427 } },
        { 1, 800, 39, 15, { true, 312, 427 } },
        { 2, 800, 39, 15, { true, 311, 426 } },
        { 0, 800, 38, 15, {} },
        { 0, 800, 100, 25, {} },
    };
    for (auto const& c : cases) {
        float const scale = tour_scale(c.mode, c.width);
        EXPECT_EQ(pawn_pos(c.mode, c.cell, scale, c.lift), c.expected) << int(c.mode) << " " << c.width << " " << c.cell;
    }
}

TEST(Q3Maps, TourAnimCyclesByWhoLeads)
{
    TourAnim anim;
    // The player below the demon: the demon runs 0-29.
    anim.restart(0.0, 60, 50);
    EXPECT_EQ(anim.demon_sprite, 0);
    EXPECT_EQ(anim.player_sprite, 75);
    // Exactly 1/15 s later: no step yet.
    EXPECT_FALSE(anim.step(0, 60, 50, 1.0 / 15.0));
    for (int k = 1; k <= 30; ++k)
        ASSERT_TRUE(anim.step(0, 60, 50, 0.1 * k));
    EXPECT_EQ(anim.demon_sprite, 0);
    EXPECT_EQ(anim.player_sprite, 105);
    // The player level with the demon: 30-74, and the player back at 75 after 157.
    anim.restart(10.0, 50, 50);
    EXPECT_EQ(anim.demon_sprite, 30);
    for (int k = 1; k <= 83; ++k)
        ASSERT_TRUE(anim.step(0, 50, 50, 10.0 + 0.1 * k));
    EXPECT_EQ(anim.player_sprite, 75);
    EXPECT_EQ(anim.demon_sprite, 30 + (83 % 45));
}

} // namespace

} // namespace hooks_maps_test
