// Tests of the puzzle runner: refusals, results, the seed and the sounds.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/runner.h"

namespace puzzles_runner_test {

using namespace puzzle_fixture;
using quelvara_engine::puzzle::check;

TEST(PuzzleRunner, CheckTable)
{
    // check takes the object by reference and can change it, so each row gives both its return
    // value and the object left afterwards. An empty optional means that check settles no result.
    // Only the row for id 15 with 322 expects a change, to 0.
    struct Case { std::uint32_t id; std::int32_t object; std::optional<std::int32_t> expected; std::int32_t object_after; };
    Case const cases[] = {
        { 17, 0, 0, 0 }, { 17, 5, 1, 5 }, { 0, 5, 1, 5 }, { 0, 0, std::nullopt, 0 }, { 9, 7, 1, 7 },
        { 10, 7, std::nullopt, 7 }, { 6, 322, std::nullopt, 322 }, { 15, 322, std::nullopt, 0 }, { 16, 1, 1, 1 },
        { 13, 1, std::nullopt, 1 }, { 8, 1, 1, 1 }, { 14, 2, std::nullopt, 2 },
    };
    for (auto c : cases) {
        std::int32_t object = c.object;
        EXPECT_EQ(check(c.id, object), c.expected) << c.id;
        EXPECT_EQ(object, c.object_after) << c.id;
    }
}

TEST(PuzzleRunner, UnknownIdReportsWithoutPlaying)
{
    // Both branches of id 17: an empty hand gives 0, and any other object, here 9, gives 1. Each
    // pass builds its own world, so exactly one event is expected.
    for (std::int32_t object : { 0, 9 }) {
        PuzzleWorld w;
        auto& e = w.make();
        e.story().vars.set("objetenmain", object);
        auto result = w.play(17);
        ASSERT_TRUE(result);
        std::int32_t expected = object ? 1 : 0;
        EXPECT_EQ(*result, expected);
        EXPECT_EQ(e.story().vars.get("finpuzzle"), expected);
        auto ev = w.puzzle_events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].id, 17);
        EXPECT_EQ(ev[0].result, expected);
        EXPECT_LE(w.frames, 1);
    }
}

TEST(PuzzleRunner, RefusedObjectKeepsTheHand)
{
    PuzzleWorld w;
    auto& e = w.make();
    e.story().vars.set("objetenmain", 44);
    EXPECT_EQ(w.play(0), 1);
    EXPECT_EQ(e.story().vars.get("objetenmain"), 44);
}

TEST(PuzzleRunner, CrabRaceEmptiesTheHand)
{
    PuzzleWorld w;
    auto& e = w.make();
    e.story().vars.set("objetenmain", 322);
    // The result is not tested here, only that the 0 check leaves in the object reaches the story
    // variable.
    w.play(15);
    EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
}

TEST(PuzzleRunner, SoundStopsAfterPuzzle)
{
    using quelvara_engine::puzzle::stops_sounds_after;
    for (std::uint32_t id : { 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u, 13u })
        EXPECT_TRUE(stops_sounds_after(id, 255)) << id;
    for (std::uint32_t id : { 0u, 2u, 7u, 14u, 15u, 16u })
        EXPECT_FALSE(stops_sounds_after(id, 1)) << id;
    // For id 1 the result decides: 2 stops the sounds, 255 does not.
    EXPECT_TRUE(stops_sounds_after(1, 2));
    EXPECT_FALSE(stops_sounds_after(1, 255));
}

TEST(PuzzleRunner, SeedFollowsTheClock)
{
    PuzzleWorld w;
    auto& e = w.make();
    // Above 65535, so the 16-bit cut shows: 70000 + 16 = 70016, less 65536, leaves a seed of 4480.
    w.sys->time = 70000;
    w.play(0); // the eclipse without its files: result 1 at once
    EXPECT_EQ(e.flow().puzzles.seed, std::uint16_t((70000 + 16) & 0xFFFF)); // set at the first step
}

TEST(PuzzleRunner, RandomWordAndSeedSequences)
{
    quelvara_engine::puzzle::Memory m;
    // From a state of 1 the sum is 1103527590, whose upper half gives 16838.
    EXPECT_EQ(m.draw(), std::int32_t(((1u * 1103515245u + 12345u) >> 16) & 32767u));
    m.seed = 1;
    EXPECT_EQ(m.advance_seed(), std::uint16_t(52178));
}

} // namespace puzzles_runner_test
