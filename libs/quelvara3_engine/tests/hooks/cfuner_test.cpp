// The star wheel of "cfuner.wam" on its generated place world: the turns and
// positions of clicks on the two wheel zones, the solution left, right,
// right, left, right in the last five turns, the clicks that only get
// consumed, the wheel rebuilt from flag 500 after a load, and the stored
// place name the wheel's frame needs.
#include "ldm_world.h"

#include <gtest/gtest.h>

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::ldm_world;

constexpr std::string_view kLeft = "CHF_ETOILEZONEG", kRight = "CHF_ETOILEZONED";

World const& world()
{
    static World const w("cfuner");
    return w;
}

TEST(Q3Cfuner, TurnsGivePositionsAndTheLastFiveSolve)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* what;
        std::int32_t start;                  // flag 500 before the first entry
        std::vector<std::string_view> turns; // zone names clicked, one a frame
        std::vector<std::int32_t> positions; // flag 500 after each click
        std::int32_t solved_at;              // the click after which flag 45 is 1; 0 never
    };
    std::vector<Case> const cases {
        { "three left from 0", 0, { kLeft, kLeft, kLeft }, { 4, 3, 2 }, 0 },
        { "right from 4 wraps", 4, { kRight, kRight }, { 0, 1 }, 0 },
        { "the solution", 0, { kLeft, kRight, kRight, kLeft, kRight }, { 4, 0, 1, 0, 1 }, 5 },
        { "solved at the sixth turn", 2, { kRight, kLeft, kRight, kRight, kLeft, kRight }, { 3, 2, 3, 4, 3, 4 }, 6 },
        { "another 15-byte zone only consumed", 1, { "CHF_ETOILEZONEX", kLeft }, { 1, 0 }, 0 },
        { "clicks after the solution do nothing", 0, { kLeft, kRight, kRight, kLeft, kRight, kLeft }, { 4, 0, 1, 0, 1, 1 }, 5 },
    };
    for (auto const& c : cases) {
        auto g = world().started();
        Play p { g };
        p.set_flag(500, c.start);
        p.enter("CFuner.wam", 1);
        EXPECT_EQ(frames(g, "CHF_ETOILE01"), std::vector<std::int32_t> { c.start }) << c.what;
        for (std::size_t k = 0; k < c.turns.size(); ++k) {
            auto const from = mark(g);
            p.click(3, c.turns[k]);
            EXPECT_EQ(flag(g, 500), c.positions[k]) << c.what << " click " << k;
            EXPECT_EQ(frames(g, "CHF_ETOILE01"), std::vector<std::int32_t> { c.positions[k] }) << c.what << " click " << k;
            bool const solved = c.solved_at != 0 && static_cast<std::int32_t>(k) + 1 >= c.solved_at;
            EXPECT_EQ(flag(g, 45), solved ? 1 : 0) << c.what << " click " << k;
            auto const sent = lines(g, from);
            bool const turned = c.turns[k] == kLeft || c.turns[k] == kRight;
            if (turned && !(solved && static_cast<std::int32_t>(k) + 1 > c.solved_at)) {
                ASSERT_FALSE(sent.empty()) << c.what << " click " << k;
                EXPECT_EQ(sent.front(), c.turns[k] == kLeft ? "(PlaySound = 101)" : "(PlaySound = 102)") << c.what;
            }
            if (static_cast<std::int32_t>(k) + 1 == c.solved_at) {
                EXPECT_NE(std::ranges::find(sent, "(flag45=1)"), sent.end()) << c.what;
            }
            // The click is consumed.
            EXPECT_EQ(g.puzzles().zone->value, 0) << c.what << " click " << k;
        }
    }
}

TEST(Q3Cfuner, ConsumedClickDoesNotTurn)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("CFuner.wam", 1);
    p.click(3, kLeft, 0);
    EXPECT_EQ(flag(g, 500), 0);
    EXPECT_EQ(g.puzzles().wheel.moves, (std::array<std::int32_t, 5> { -1, -1, -1, -1, -1 }));
    // A click the frame has already consumed is not seen twice.
    p.click(3, kRight);
    p.step();
    EXPECT_EQ(flag(g, 500), 1);
}

TEST(Q3Cfuner, LoadRebuildsTheWheelFromItsFlagWithAnEmptyHistory)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("CFuner.wam", 1);
    for (auto turn : { kLeft, kRight, kRight, kLeft })
        p.click(3, turn);
    EXPECT_EQ(flag(g, 500), 0);
    p.cmd("(SAVE=1)");
    p.click(3, kLeft);
    p.cmd("(LOAD=1)");
    // The generated chapter's start section takes the game back to the
    // hoggar: come back to the wheel.
    p.enter("CFuner.wam", 1);
    // The save's position is back, and the history starts empty: one more
    // right turn does not solve the wheel.
    EXPECT_EQ(flag(g, 500), 0);
    EXPECT_EQ(frames(g, "CHF_ETOILE01"), std::vector<std::int32_t> { 0 });
    p.click(3, kRight);
    EXPECT_EQ(flag(g, 45), 0);
}

TEST(Q3Cfuner, WheelFrameNeedsTheStoredPlaceNameAndSaysSoOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.enter("cfuner.wam", 1);
    // The dispatcher folds the letters, so the wheel turns; its frame is
    // shown only for "CFuner.wam", as in the game.
    EXPECT_TRUE(frames(g, "CHF_ETOILE01").empty());
    p.view(2);
    p.view(1);
    EXPECT_EQ(count_logged(g, "CFuner: place file \"cfuner.wam\" is not written \"CFuner.wam\": the star wheel is not shown"), 1u);
    p.click(3, kRight);
    EXPECT_EQ(flag(g, 500), 1);
}

} // namespace
