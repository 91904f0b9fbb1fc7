// The driving maze's level text: the known rows, the clip and edge forms,
// ignored lines, malformed texts as errors, and the one parse per process.
#include "quelvara3_engine/puzzles2004/bulle/levels.h"

#include <gtest/gtest.h>

namespace puzzles2004_bulle_levels_test {

namespace {

namespace bl = quelvara3_engine::puzzles2004::bulle;

// Checks the parser that turns the maze's level text into tables for each level: a square matrix
// of edge values between cells, and film clips for straights and turns. The first test reads the
// shared tables made from the built-in text; the others hand their own text to parse_levels and
// look at the tables or the fault it returns. Levels count from 1 in the text but from 0 in the
// result, so levels[0] is level 1.
TEST(E04BulleLevels, BuiltinTextCarriesTheKnownRows)
{
    auto const& levels = bl::levels();
    EXPECT_EQ(&levels, &bl::levels()); // parsed once, shared
    auto const& one = levels[0];
    ASSERT_EQ(one.cells, 16U);
    ASSERT_EQ(one.walls.size(), 256U);
    EXPECT_EQ(one.walls[0 * 16 + 1], 1);
    EXPECT_EQ(one.walls[1 * 16 + 0], 1);
    EXPECT_EQ(one.walls[1 * 16 + 5], -4);
    EXPECT_EQ(one.walls[5 * 16 + 1], -4);
    EXPECT_EQ(one.straight[0][1], (bl::Clip { "LA013009.bik", { "PS001002.SPR" } }));
    EXPECT_EQ(one.turns[1][1][0], (bl::Clip { "LA011G.bik", { "PND011G.spr", "PS06_07G.spr" } }));
    EXPECT_EQ(one.turns[0][0][1], (bl::Clip { "LA001D.bik", {} }));
    EXPECT_EQ(one.straight[14][3], bl::Clip {}); // a row we lack
    EXPECT_EQ(levels[1].walls.size(), 36U * 36U);
    EXPECT_EQ(levels[2].straight.size(), 64U);
}

TEST(E04BulleLevels, ClipsEdgesAndIgnoredLines)
{
    // Edge bytes are hexadecimal in either case and signed: fc is 252, which reads as 252 - 256 =
    // -4. One edge line fills both directions, so cells 1 and 7 of 36 give indexes 43 and 253. The
    // text also mixes CRLF and LF ends, a number with a plus sign and an empty name in an spf
    // list, which is dropped.
    auto const parsed = bl::parse_levels("# comment line\r\n"
                                         "== level 2 rows=6 cols=6 start=33 end=1\r\n"
                                         "cells 3 3 1 2 / 2 2 3 2 / 2 3 0 1 / 1 2 3 3\n"
                                         "route 3 0 0\n"
                                         "edge 1 7 fc FC\n"
                                         "straight +5 2 next=11 film=A.bik spf=X.spr,,Y.SPR\n"
                                         "turn 5 3 3 to=2 film=B.bik spf=\n"
                                         "straight 6 0 next=0 spf=\n");
    ASSERT_TRUE(parsed) << bl::message(parsed.error().error);
    auto const& two = (*parsed)[1];
    EXPECT_EQ(two.walls[1 * 36 + 7], -4);
    EXPECT_EQ(two.walls[7 * 36 + 1], -4);
    EXPECT_EQ(two.straight[5][2], (bl::Clip { "A.bik", { "X.spr", "Y.SPR" } }));
    // The line's third number is 3 but its clip sits at index 1: the last index is not the number
    // as written.
    EXPECT_EQ(two.turns[5][3][1], (bl::Clip { "B.bik", {} }));
    EXPECT_EQ(two.straight[6][0], bl::Clip {});
    EXPECT_EQ((*parsed)[0].cells, 0U); // a level without its header stays empty
}

struct BadText {
    std::string_view text;
    bl::LevelError error;
    std::size_t line;
};

TEST(E04BulleLevels, MalformedTextsAreErrors)
{
    BadText const cases[] = {
        { "edge 0 1 01 01\n", bl::LevelError::BeforeLevel, 1 },
        { "== level 4 rows=1\n", bl::LevelError::NoSuchLevel, 1 },
        { "== level 0\n", bl::LevelError::NoSuchLevel, 1 },
        { "== level x\n", bl::LevelError::BadNumber, 1 },
        { "==\n", bl::LevelError::BadNumber, 1 },
        { "== level 1\nedge 0 16 01 01\n", bl::LevelError::OutsideTable, 2 },
        { "== level 1\nedge 0 1 1ff 01\n", bl::LevelError::BadNumber, 2 },
        { "== level 1\nedge 0 1\n", bl::LevelError::BadNumber, 2 },
        { "== level 1\nstraight 1 4 film=a\n", bl::LevelError::OutsideTable, 2 },
        { "== level 1\nturn 1 1 4 film=a\n", bl::LevelError::OutsideTable, 2 },
        { "== level 1\nturn 1 1\n", bl::LevelError::BadNumber, 2 },
        { "== level 1\nstraight 99999999999 0\n", bl::LevelError::BadNumber, 2 },
        { "== level 1\nstraight -1 0\n", bl::LevelError::BadNumber, 2 },
        { "== level 1\nstraight  1 0\n", bl::LevelError::BadNumber, 2 }, // a doubled blank gives an empty word
    };
    for (auto const& c : cases) {
        auto const parsed = bl::parse_levels(c.text);
        // Has to stop the test here, since the next check reads the error, which exists only when
        // parsing failed.
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), (bl::LevelFault { c.error, c.line })) << c.text;
        EXPECT_FALSE(bl::message(c.error).empty());
    }
}

} // namespace

} // namespace puzzles2004_bulle_levels_test
