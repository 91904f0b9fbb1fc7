// The shooter's level file: sections, keys, defaults and the number readers.
#include "quelvara3_engine/puzzles2004/defender/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace puzzles2004_defender_level_test {

namespace {

namespace defender = quelvara3_engine::puzzles2004::defender;
using defender::Level;

// A number is read from the front of the word up to the first character that doesn't fit, so
// "12abc" gives 12 and "1-2" gives 1. A value outside 32 bits gives 0 instead of being clamped:
// 2147483647 is kept, and one more reads as 0.
TEST(E04DefenderLevel, AtoiTable)
{
    struct Case {
        std::string_view word;
        std::int32_t value;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "", 0 }, { "12", 12 }, { "12abc", 12 }, { "-7", -7 }, { "+8", 8 }, { "-", 0 }, { "+", 0 }, { "x1", 0 },
             { "2147483647", 2147483647 }, { "2147483648", 0 }, { "-2147483648", std::numeric_limits<std::int32_t>::min() },
             { "-2147483649", 0 }, { "99999999999999999999999", 0 }, { "1-2", 1 } })
        EXPECT_EQ(defender::atoi(c.word), c.value) << c.word;
}

// A second dot spoils the whole word, so "1.2.3" is 0, while a letter merely ends the number:
// "12abc" is 12. Exponents are not read, which is why "1e3" gives 1 and not 1000.
TEST(E04DefenderLevel, AtofTable)
{
    struct Case {
        std::string_view word;
        float value;
    };
    for (auto const& c : std::initializer_list<Case> { { "", 0.0f }, { "1.5", 1.5f }, { ".5", 0.5f }, { "5.", 5.0f }, { "-2.25", -2.25f },
             { "+3", 3.0f }, { "1.2.3", 0.0f }, { ".", 0.0f }, { "-", 0.0f }, { "1e3", 1.0f }, { "12abc", 12.0f }, { "a1", 0.0f },
             { "0.1", 0.1f }, { "3220", 3220.0f } })
        EXPECT_EQ(defender::atof(c.word), c.value) << c.word;
    // Sixty nines make about 1e60, beyond the float maximum of about 3.4e38. The result is
    // infinity here, where the integer reader gives 0.
    EXPECT_TRUE(std::isinf(defender::atof(std::string(60, '9'))));
    // The value is 1e-81, smaller than the smallest float above zero, so it ends up as exactly 0.
    EXPECT_EQ(defender::atof("0." + std::string(80, '0') + "1"), 0.0f);
}

TEST(E04DefenderLevel, OnlyCommentsAndBlanksGiveTheEmptyLevel)
{
    // A leading quote comments out the whole line, even a section header, so the quoted [Deviant]
    // adds no deviant.
    EXPECT_EQ(Level::parse(std::string_view("' a comment\n\n   \r\n'[Deviant]\n")), Level {});
    EXPECT_EQ(Level::parse(std::string_view("")), Level {});
}

TEST(E04DefenderLevel, DeviantWithoutKeysHasTheDefaults)
{
    auto const level = Level::parse(std::string_view("[Deviant]\n[End]\n"));
    ASSERT_EQ(level.deviants.size(), 1u);
    // Comparing with a default Deviant only shows that parsing changed nothing. The literals below
    // pin the defaults themselves, so a change to the struct is noticed too.
    EXPECT_EQ(level.deviants[0], defender::Deviant {});
    EXPECT_EQ(level.deviants[0].frames, 1);
    EXPECT_EQ(level.deviants[0].interval, 2.0f);
    EXPECT_EQ(level.deviants[0].probability, 100);
}

TEST(E04DefenderLevel, KeysOfEachSection)
{
    // "Frame" and "Frames" are different keys although one begins with the other: the first sets
    // frame to 2, the second frames to 4. Matching by prefix would mix them up.
    auto const level = Level::parse(std::string_view("[Deviant]\n  Pos 900 300\nFrame 2\nFrames 4\nVitesseAnim 10\nProbabilite 40\n"
                                                     "IntervalleTir 1500\nTempsDernierTir 0.5\nPos 12\n[End]\n"
                                                     "[Energie]\nPos 1 2\nFrames 3\n[End]\n"
                                                     "[PowerUp]\nType Life\nType Bomb\nPos 5 6\n[End]\n"
                                                     "[PowerUp]\nType MegaBombe\n[End]\n"
                                                     "[Dieu] KAMA\nIntervalleTir 1500\nPos 3220 167\n[End]\n"));
    ASSERT_EQ(level.deviants.size(), 1u);
    auto const& d = level.deviants[0];
    EXPECT_EQ(d.x, 12.0f); // the last "Pos" wins, its missing y reads as 0
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.frame, 2.0f);
    EXPECT_EQ(d.frames, 4);
    EXPECT_EQ(d.anim_speed, 10.0f);
    EXPECT_EQ(d.probability, 40);
    // A deviant's IntervalleTir is stored as written, unlike a god's: the same 1500 becomes 1.5 in
    // the KAMA section below.
    EXPECT_EQ(d.interval, 1500.0f);
    EXPECT_EQ(d.since_shot, 0.5f);
    ASSERT_EQ(level.energies.size(), 1u);
    EXPECT_EQ(level.energies[0].y, 2.0f);
    EXPECT_EQ(level.energies[0].frames, 3);
    ASSERT_EQ(level.power_ups.size(), 2u);
    EXPECT_EQ(level.power_ups[0].kind, defender::kPowerLife); // "Bomb" leaves it as it was
    EXPECT_EQ(level.power_ups[1].kind, defender::kPowerMegaBomb);
    // Gods are not appended to a list as deviants are. The name after [Dieu] picks a fixed slot,
    // which stays empty when no section names that god, as ENNA's does here.
    ASSERT_TRUE(level.gods[defender::kKama]);
    EXPECT_EQ(level.gods[defender::kKama]->interval, 1.5f);
    EXPECT_EQ(level.gods[defender::kKama]->position, (std::array { 3220.0f, 167.0f }));
    EXPECT_FALSE(level.gods[defender::kEnna]);
}

// A repeated god section edits the slot already filled instead of starting again from the
// defaults: Pos 1 2 survives, while Probabilite goes from 30 to 50.
TEST(E04DefenderLevel, SecondGodSectionChangesOnlyItsKeys)
{
    auto const level = Level::parse(std::string_view("[Dieu] KAMA\nPos 1 2\nProbabilite 30\n[End]\n[Dieu] KAMA\nProbabilite 50\n[End]\n"));
    ASSERT_TRUE(level.gods[defender::kKama]);
    EXPECT_EQ(level.gods[defender::kKama]->position, (std::array { 1.0f, 2.0f }));
    EXPECT_EQ(level.gods[defender::kKama]->probability, 50);
}

TEST(E04DefenderLevel, WrongCaseGodAndItsKeysAreIgnored)
{
    // Neither the misspelt name nor the bare [Dieu] opens a section. If the bare one did, it would
    // swallow the [Deviant] header after it and the count below would be 0.
    auto const level = Level::parse(std::string_view("[Dieu] Kama\nPos 1 2\n[End]\n[Dieu]\n[Deviant]\n[End]\n"));
    EXPECT_EQ(level.gods, (std::array<std::optional<defender::GodSetup>, 3> {}));
    EXPECT_EQ(level.deviants.size(), 1u);
}

TEST(E04DefenderLevel, EndLinesAndCarriageReturns)
{
    // "[End] " does not close: the second header is read as a body line.
    auto const open = Level::parse(std::string_view("[Deviant]\n[End] \n[Deviant]\n[End]\n"));
    EXPECT_EQ(open.deviants.size(), 1u);
    // Two carriage returns before the line feed both go.
    auto const crs = Level::parse(std::string_view("[Deviant]\r\r\nFrames 3\r\r\n[End]\r\r\n[Energie]\r\r\n"));
    ASSERT_EQ(crs.deviants.size(), 1u);
    EXPECT_EQ(crs.deviants[0].frames, 3);
    // The header alone creates the entry: this [Energie] has no keys and no [End], yet it counts.
    EXPECT_EQ(crs.energies.size(), 1u);
    // A section never closed takes the rest.
    auto const unclosed = Level::parse(std::string_view("[Energie]\nPos 4 5\n[Deviant]\n[PowerUp]\n"));
    EXPECT_EQ(unclosed.energies.size(), 1u);
    EXPECT_TRUE(unclosed.deviants.empty());
    EXPECT_TRUE(unclosed.power_ups.empty());
}

TEST(E04DefenderLevel, UnicodeBlanksSeparateWordsAndBadBytesAreReplaced)
{
    // The literals are split because a hex escape takes in all the hex digits that follow, so an
    // unsplit \xa0 would absorb the 7. The blanks are U+00A0 and U+2003 in UTF-8. The lone \xff is
    // not valid UTF-8 and must not stop the parse or lose the section.
    auto const level = Level::parse(std::string_view("[Deviant]\nPos\xc2\xa0" "7\xe2\x80\x83" "8\n\xff[End]\n[End]\n"));
    ASSERT_EQ(level.deviants.size(), 1u);
    EXPECT_EQ(level.deviants[0].x, 7.0f);
    EXPECT_EQ(level.deviants[0].y, 8.0f);
}

} // namespace

} // namespace puzzles2004_defender_level_test
