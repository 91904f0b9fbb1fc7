// The set pieces' pure rules: the ogham stones' click rule, the blackbird's
// song draw against a C-library style generator, and the view shake's
// angle conversions.
#include "quelvara2_engine/engine/puzzles/puzzles.h"

#include "quelvara2_engine/camera/rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace engine_puzzle_rules_test {

namespace {

using namespace quelvara2_engine::engine;
using ogham::State;
using ogham::Table;
constexpr std::uint8_t E = ogham::kEmpty;

// The table the entry leaves: the stones, then free entries.
Table table_of(State const& s)
{
    // The fill has to come before the copy: the 15 stones then overwrite the first entries, and
    // 254 stays in the rest, up to the last entry at index 127.
    Table t {};
    t.fill(254);
    std::copy(s.begin(), s.end(), t.begin());
    return t;
}

// Each row replays its clicks on one state and one table, so later clicks see the result of
// earlier ones. The click numbers are one-based: 1 to 15 are the stones, and 16, 17 and 18 turn
// rows 1, 2 and 3.
TEST(Q2OghamRule, Clicks)
{
    struct Row {
        char const* what;
        State before;
        std::vector<std::int32_t> clicks;
        State after;
        // The flag of the last click only, since the replay loop overwrites it on each click.
        bool sound;
    };
    State const start = ogham::kStart;
    // A stone's value is 4 times its zero-based index plus the variant of its row, 0 to 3: stone 7
    // in variant 2 is 4 * 6 + 2 = 26. A stone is emptied only when the next one in its row is
    // empty, so a row is cut back from its end. A new notch is the entry before it plus 4, as 6
    // gives 10; after an empty entry the byte wraps round and gives 3.
    Row const rows[] = {
        { "the end of row 1 cut back", start, { 5, 4, 3 }, { 2, 6, E, E, E, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, true },
        { "a notch added after the last one", { 2, 6, E, E, E, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, { 3 },
            { 2, 6, 10, E, E, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, true },
        { "the last stone after an empty one", { 2, 6, 10, E, E, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, { 5 },
            { 2, 6, 10, E, 3, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, true },
        { "stone 1 of a row of two notches", { 2, 6, E, E, E, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, { 1 },
            { 2, 6, E, E, E, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }, true },
        { "stone 1 alone is emptied", { 2, E, E, E, E, 22, 26, 30, 34, 38, E, E, E, E, E }, { 1 },
            { E, E, E, E, E, 22, 26, 30, 34, 38, E, E, E, E, E }, true },
        { "an empty row gets its first notch", { E, E, E, E, E, 22, 26, 30, 34, 38, E, E, E, E, E }, { 11 },
            { E, E, E, E, E, 22, 26, 30, 34, 38, 42, E, E, E, E }, true },
        { "row 2 turned from its last variant", { 0, 4, E, E, E, 23, 27, 31, 35, 39, E, E, E, E, E }, { 17 },
            { 0, 4, E, E, E, 20, 24, 28, 32, 36, E, E, E, E, E }, true },
        { "row 2 turned to its next variant", { 0, 4, E, E, E, 21, 25, 29, 33, 37, E, E, E, E, E }, { 17 },
            { 0, 4, E, E, E, 22, 26, 30, 34, 38, E, E, E, E, E }, true },
        { "an empty row turned", { 0, 4, E, E, E, 21, 25, 29, 33, 37, E, E, E, E, E }, { 18 },
            { 0, 4, E, E, E, 21, 25, 29, 33, 37, E, E, E, E, E }, true },
        { "below the stones", start, { 0 }, start, false },
        { "past the table", start, { 129 }, start, true },
    };
    for (auto const& r : rows) {
        State s = r.before;
        Table t = table_of(s);
        bool sound = false;
        for (auto z : r.clicks) {
            // The callback says whether a frame is shown, here yes for each one. The 0 is the
            // solved flag as it stood before the click.
            auto [played, solved] = ogham::ogham_click(s, t, [](std::uint8_t) { return true; }, 0, z);
            sound = played;
            EXPECT_FALSE(solved) << r.what;
        }
        EXPECT_EQ(s, r.after) << r.what;
        // Only the first 15 entries are compared, because the table goes on after the stones.
        EXPECT_TRUE(std::equal(s.begin(), s.end(), t.begin())) << r.what << ": the table follows the state";
        EXPECT_EQ(sound, r.sound) << r.what;
    }
}

TEST(Q2OghamRule, ATurnedRowWhoseFrameIsNotShownStartsAtVariantZero)
{
    State s = ogham::kStart;
    Table t = table_of(s);
    (void)ogham::ogham_click(s, t, [](std::uint8_t) { return false; }, 0, 16);
    // Row 1 starts in variant 2, so with its frame shown the turn would give 3, 7, 11, 15, 19.
    // With the callback answering false the turn starts again from variant 0.
    EXPECT_EQ((std::array<std::uint8_t, 5> { s[0], s[1], s[2], s[3], s[4] }), (std::array<std::uint8_t, 5> { 0, 4, 8, 12, 16 }));
}

TEST(Q2OghamRule, CheckSolvesOnce)
{
    State s = ogham::kSolution;
    Table t = table_of(s);
    // Click 99 is the check. The pair is the sound flag, then whether this click solved the
    // stones.
    EXPECT_EQ(ogham::ogham_click(s, t, [](std::uint8_t) { return true; }, 0, 99), std::make_pair(true, true));
    // With the solved flag already 1 the same stones still sound but do not report a second
    // solution.
    EXPECT_EQ(ogham::ogham_click(s, t, [](std::uint8_t) { return true; }, 1, 99), std::make_pair(true, false));
    State wrong = ogham::kStart;
    Table tw = table_of(wrong);
    EXPECT_EQ(ogham::ogham_click(wrong, tw, [](std::uint8_t) { return true; }, 0, 99), std::make_pair(true, false));
    // The check only compares: the stones are the same after two checks.
    EXPECT_EQ(s, ogham::kSolution);
}

TEST(Q2OghamRule, EntriesPastTheStonesLeaveTheStateAlone)
{
    State s = ogham::kStart;
    Table t = table_of(s);
    // Click 20 plays table index 19, past the 15 stones. It is emptied and its neighbour set to 7,
    // so that the new notch must be 7 + 4 = 11.
    t[19] = E;
    t[18] = 7;
    (void)ogham::ogham_click(s, t, [](std::uint8_t) { return true; }, 0, 20);
    EXPECT_EQ(t[19], 11);
    EXPECT_EQ(s, ogham::kStart);
    // The last entry of the table has no next one to look at.
    t[127] = 5;
    (void)ogham::ogham_click(s, t, [](std::uint8_t) { return true; }, 0, 128);
    EXPECT_EQ(t[127], 5);
}

// The oracle: the C library's generator, as it is written in C.
struct CRand {
    // Unsigned, so that the multiplication wraps modulo 2^32 as the generator needs; a signed
    // overflow would be undefined.
    std::uint32_t seed;
    std::int32_t next()
    {
        seed = seed * 214013u + 2531011u;
        // Bits 16 to 30 of the seed, so the result lies between 0 and 32767.
        return static_cast<std::int32_t>((seed >> 16) & 0x7fff);
    }
};

TEST(Q2Blackbird, SongsAreFiveDifferentDrawsOfTheGenerator)
{
    for (std::uint32_t start : { 0u, 1u, 12345u, 0xDEADBEEFu }) {
        CRand oracle { start };
        std::vector<std::int32_t> want;
        while (want.size() < 5) {
            // Values 0 to 32766 give songs 1 to 10, for example 32766 * 10 / 32767 + 1 = 10. The
            // top value 32767 has its own test below.
            std::int32_t const n = oracle.next() * 10 / 32767 + 1;
            if (std::find(want.begin(), want.end(), n) == want.end())
                want.push_back(n);
        }
        std::uint32_t seed = start;
        auto songs = blackbird::draw_songs(seed);
        EXPECT_EQ(std::vector<std::int32_t>(songs.begin(), songs.end()), want) << start;
        EXPECT_EQ(seed, oracle.seed) << "every attempt advances the seed";
    }
}

TEST(Q2Blackbird, TheTopDrawStaysWithinTheTenSongs)
{
    // The seed whose next value is 32767: the inverse of the multiplier
    // undoes one step.
    std::uint32_t inverse = 214013u;
    // Newton's iteration for the inverse modulo 2^32. An odd number is its own inverse in the
    // lowest 3 bits, and each round doubles the correct bits: 6, 12, 24, 48, so five rounds are
    // enough.
    for (int k = 0; k < 5; ++k)
        inverse *= 2u - 214013u * inverse;
    // Solves seed * 214013 + 2531011 = 0x7FFF0000, whose bits 16 to 30 are all set.
    std::uint32_t seed = (0x7FFF0000u - 2531011u) * inverse;
    CRand oracle { seed };
    ASSERT_EQ(oracle.next(), 32767);
    auto songs = blackbird::draw_songs(seed);
    // The plain formula would give 32767 * 10 / 32767 + 1 = 11, so the draw has to hold the top
    // value down to 10.
    EXPECT_EQ(songs[0], 10);
    std::set<std::int32_t> distinct(songs.begin(), songs.end());
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_TRUE(std::all_of(songs.begin(), songs.end(), [](std::int32_t n) { return n >= 1 && n <= 10; }));
}

TEST(Q2Shake, AnglesInRadians)
{
    // Mode 0: the products in double, then one rounding to single.
    EXPECT_EQ(puzzles::shake_roll_radians(0, 10.0f), static_cast<float>(10.0 * 3.1415927410125732 * double(1.0f / 180.0f)));
    // The rounding must be symmetric, so that a roll one way and the same roll back use exactly
    // opposite angles.
    EXPECT_EQ(puzzles::shake_roll_radians(0, -10.0f), -puzzles::shake_roll_radians(0, 10.0f));
    // The field of view multiplies by 1/180 in double, while the roll above uses 1/180 rounded to
    // single first. Exact equality holds only with the right constant in each.
    EXPECT_EQ(puzzles::shake_fov_radians(0, 76.0f), static_cast<float>(76.0 * 3.1415927410125732 * (1.0 / 180.0)));
    // Mode 1: each product rounded to single.
    EXPECT_EQ(puzzles::shake_fov_radians(1, 90.0f), static_cast<float>(double(static_cast<float>(90.0 * double(3.1415927f))) * (1.0 / 180.0)));
}

} // namespace

} // namespace engine_puzzle_rules_test
