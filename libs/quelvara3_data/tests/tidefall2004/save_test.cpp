// The 2004 edition's text saves: the exact text written, the positional
// reader with its damaged lines and lying counts, object names with digits,
// and the file checks of a load.
#include "quelvara3_data/tidefall2004/save.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <string>
#include <string_view>

namespace tidefall2004_save_test {

namespace {

using namespace quelvara3_data;
using save::Perso;
using save::SaveError;
using save::Subject;
using tidefall2004_save::HideEntry;
using tidefall2004_save::SaveGame2004;
using tidefall2004_save::ZoneEntry;
using tokens::bytes_of;

// Saves are built in memory, written to text, read back and compared, and hand-made damaged texts
// show what the reader makes of them. The format is positional: head lines, a block of 300
// variables, then counted lists, the sprite and the quaternion. A text therefore needs the full
// head and block before the part under test, which head supplies and the tails complete. sample
// and sample_text describe the same save as an object and as text, so a change to one needs the
// same change in the other.
tokens::ByteString b(std::string_view text) { return tokens::ByteString(text.begin(), text.end()); }
// The result is a plain save with no error case: damaged text shows up as odd values, and the
// refusals belong to load.
SaveGame2004 parse(std::string_view text) { return SaveGame2004::parse(bytes_of(text)); }

std::string zeros(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += "0\n";
    return out;
}

// The head lines and the 300 variables of a save with the given variables
// (the rest zero).
std::string head(std::string_view vue_line = "Vue = 0")
{
    // Six named lines and 300 variable lines, 306 in all, come before the flag count. One line
    // more or less would shift what each later line is read as. The vue line can be swapped to try
    // a single damaged line in place.
    return "CurrentCD = 1\nDateAndTime = \nWam = \nMonde = 0\n" + std::string(vue_line) + "\nChapitre = 0\n" + zeros(300);
}

SaveGame2004 sample()
{
    // The values cover the awkward cases: negative numbers, object names that differ only in their
    // last digit, and a subject in each state.
    SaveGame2004 s;
    s.current_cd = 2;
    s.date_and_time = b("03/09/04 14:05:07");
    s.wam = b("cd1/monde3/pont.wam");
    s.monde = 3;
    s.vue = -17;
    s.chapitre = 4;
    s.variables[0] = 7;
    // Indexes 0 and 299 are the two ends of the block, so a shift by one line at either end shows.
    // The assignment relies on a new save already holding 300 variables.
    s.variables[299] = -40000;
    s.flags = { { 4, 1 }, { 120, -5 } };
    s.objects = { b("DISQUE_1"), b("DISQUE_2"), b("Cle") };
    // The fields are in a different order from the text: here the subjects come before the number
    // 12, and each subject is id, sprite count, state. In the text, Perso comes first and Etat
    // stands before ID.
    s.persos = { Perso { { Subject { 7, 3, true }, Subject { -1, 0, false } }, 12 } };
    s.hide_table = { HideEntry { 5, 1, 0 }, HideEntry { 9, 2, 1 } };
    s.zone_table = { ZoneEntry { 3, 88891, 14, 0 } };
    s.spr_plein_ecran = b("carte.spr");
    // These fractions are exact in binary and in six decimals, so comparing them for equality
    // after a round trip is sound.
    s.quaternion = { 0.5f, -0.25f, 0.0f, 1.0f };
    return s;
}

// The dialogue heading takes up one line of its own. Other tests put a bare "//" there and still
// read correctly, so the reader passes over the line whatever it says.
constexpr std::string_view kSampleTail = "NBFlag = 2\n"
                                         "4 = 1\n"
                                         "120 = -5\n"
                                         "NBObjet = 3\n"
                                         "DISQUE_1\n"
                                         "DISQUE_2\n"
                                         "Cle\n"
                                         "//== Sauvegarde des dialogues ==\n"
                                         "NBPersoAvecDial = 1\n"
                                         "Perso = 12\n"
                                         "NBSuj = 2\n"
                                         "Etat = 1\n"
                                         "ID = 7\n"
                                         "NBSprite = 3\n"
                                         "Etat = 0\n"
                                         "ID = -1\n"
                                         "NBSprite = 0\n"
                                         "NBSpwHideTable = 2\n"
                                         "Id = 5\nType = 1\nEtat = 0\n"
                                         "Id = 9\nType = 2\nEtat = 1\n"
                                         "NBZoneTable = 1\n"
                                         "Id = 3\nType = 88891\nVue = 14\nEtat = 0\n"
                                         "SprPleinEcran = carte.spr\n"
                                         "Quaternion0 = 0.500000\n"
                                         "Quaternion1 = -0.250000\n"
                                         "Quaternion2 = 0.000000\n"
                                         "Quaternion3 = 1.000000\n";

std::string sample_text()
{
    // The 7, 298 zeros and the -40000 make up the 300 variable lines.
    return "CurrentCD = 2\nDateAndTime = 03/09/04 14:05:07\nWam = cd1/monde3/pont.wam\nMonde = 3\nVue = -17\nChapitre = 4\n7\n"
        + zeros(298) + "-40000\n" + std::string(kSampleTail);
}

// The tail of a save with empty lists. The counts are written even when they are zero, because the
// reader finds each list by its position.
constexpr std::string_view kEmptyTail = "NBFlag = 0\nNBObjet = 0\n//== Sauvegarde des dialogues ==\nNBPersoAvecDial = 0\n"
                                        "NBSpwHideTable = 0\nNBZoneTable = 0\nSprPleinEcran = \n"
                                        "Quaternion0 = 0.000000\nQuaternion1 = 0.000000\n"
                                        "Quaternion2 = 0.000000\nQuaternion3 = 0.000000\n";

TEST(Save2004Write, DefaultsAndASampleGiveTheGamesText)
{
    // A new save is written with CurrentCD = 1, the value in head, while reading an empty text
    // gives 0.
    EXPECT_EQ(SaveGame2004().write(), head() + std::string(kEmptyTail));
    EXPECT_EQ(sample().write(), sample_text());
}

TEST(Save2004Write, VariablesPastTheBlockAreDroppedAndMissingOnesAreZero)
{
    SaveGame2004 s;
    // Ten values too many. If they were written, the first would stand where the flag count is
    // expected, and the lists after it would be read from the wrong lines.
    s.variables.assign(310, 1);
    std::string const text = s.write();
    EXPECT_EQ(parse(text).variables, std::vector<std::int32_t>(300, 1));
    // A short list is filled up with zeros to 300 lines for the same reason.
    s.variables = { 5 };
    EXPECT_EQ(parse(s.write()).variables[0], 5);
    EXPECT_EQ(parse(s.write()).variables.size(), 300U);
}

TEST(Save2004Write, LineFeedsInsideNamesDoNotMoveLaterLines)
{
    SaveGame2004 s = sample();
    // Written as it is, the second half would become a line of its own, and "extra" in the next
    // name would be read as Monde. The name comes back cut at the line feed, and the zone table
    // shows that the later lines kept their places.
    s.spr_plein_ecran = b("carte.spr\nNBZoneTable = 9");
    s.wam = b("a.wam\nextra");
    auto const read = parse(s.write());
    EXPECT_EQ(read.spr_plein_ecran, b("carte.spr"));
    EXPECT_EQ(read.wam, b("a.wam"));
    EXPECT_EQ(read.zone_table, sample().zone_table);
}

TEST(Save2004Read, RoundTrips)
{
    EXPECT_EQ(parse(sample_text()), sample());
    SaveGame2004 defaults;
    // The four values are written as 0.000000 and so come back as present zeros, not as absent
    // ones.
    defaults.quaternion = { 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_EQ(parse(SaveGame2004().write()), defaults);
}

TEST(Save2004Read, EmptyTextGivesZerosNotTheDefaults)
{
    auto const read = parse("");
    EXPECT_EQ(read.current_cd, 0);
    EXPECT_EQ(read.variables, std::vector<std::int32_t>(300, 0));
    EXPECT_TRUE(read.flags.empty());
    EXPECT_TRUE(read.objects.empty());
    EXPECT_TRUE(read.persos.empty());
    EXPECT_TRUE(read.hide_table.empty());
    EXPECT_TRUE(read.zone_table.empty());
    EXPECT_TRUE(read.spr_plein_ecran.empty());
    // An absent quaternion line leaves an empty optional, which differs from a line that says
    // zero.
    EXPECT_EQ(read.quaternion, (std::array<std::optional<float>, 4> {}));
}

TEST(Save2004Read, CrLfStaysInTextsButNotInNumbersOrNames)
{
    std::string text = sample_text();
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Text fields run up to the line feed and so keep the CR. Numbers end before it, and object
    // names do not include it.
    auto const read = parse(crlf);
    EXPECT_EQ(read.date_and_time, b("03/09/04 14:05:07\r"));
    EXPECT_EQ(read.wam, b("cd1/monde3/pont.wam\r"));
    EXPECT_EQ(read.spr_plein_ecran, b("carte.spr\r"));
    // The three text fields are copied from the result because they were checked above. The
    // comparison then covers the remaining fields, which must match the sample.
    SaveGame2004 expected = sample();
    expected.date_and_time = read.date_and_time;
    expected.wam = read.wam;
    expected.spr_plein_ecran = read.spr_plein_ecran;
    EXPECT_EQ(read, expected);
}

struct LineCase {
    std::string_view line;
    std::int32_t vue;
};

TEST(Save2004Read, ValuesBeginTwoBytesAfterTheEquals)
{
    // In "Vue=12" the two bytes skipped are the equals sign and the 1, leaving 2; in "Vue =-3" the
    // minus is lost. With no equals sign the reading starts at the second byte, so "V12" gives 12
    // and "Vue" gives 0. 4294967297 is 2^32 + 1 and wraps to 1.
    for (auto const& c : { LineCase { "Vue = 12", 12 }, LineCase { "Vue=12", 2 }, LineCase { "Vue =-3", 3 },
             LineCase { "Vue", 0 }, LineCase { "V12", 12 }, LineCase { "Vue = 4294967297", 1 }, LineCase { "Vue = x9", 0 } }) {
        EXPECT_EQ(parse(head(c.line) + std::string(kEmptyTail)).vue, c.vue) << c.line;
    }
}

struct NameCase {
    std::string_view line;
    std::string_view name;
};

TEST(Save2004Read, ObjectNamesKeepDigitsAndUnderscores)
{
    // Leading spaces are skipped, and the name then runs over letters, digits and underscores. A
    // space, a CR or a dot ends it, so "..\x" gives an empty name. An empty name still takes its
    // place in the list.
    for (auto const& c : { NameCase { "DISQUE_1", "DISQUE_1" }, NameCase { "DISQUE_2", "DISQUE_2" }, NameCase { "Cle_2", "Cle_2" },
             NameCase { "  Cle 2", "Cle" }, NameCase { "Cle\r", "Cle" }, NameCase { "..\\x", "" }, NameCase { "", "" } }) {
        auto const read = parse(head() + "NBFlag = 0\nNBObjet = 1\n" + std::string(c.line) + "\n");
        ASSERT_EQ(read.objects.size(), 1U) << c.line;
        EXPECT_EQ(read.objects[0], b(c.name)) << c.line;
    }
}

TEST(Save2004Read, SubjectStateIsTrueOnlyForOne)
{
    // The middle subject has state 1 and is the one read as true; 2 and -1 are both false. The
    // negative perso number is kept as it is.
    std::string const text = head() + "NBFlag = 0\nNBObjet = 0\n//\nNBPersoAvecDial = 1\nPerso = -4\nNBSuj = 3\n"
                                       "Etat = 2\nID = 1\nNBSprite = 0\nEtat = 1\nID = 2\nNBSprite = 0\nEtat = -1\nID = 3\nNBSprite = 5\n";
    auto const read = parse(text);
    ASSERT_EQ(read.persos.size(), 1U);
    EXPECT_EQ(read.persos[0].perso, -4);
    EXPECT_THAT(read.persos[0].subjects, ::testing::ElementsAre(Subject { 1, 0, false }, Subject { 2, 0, true }, Subject { 3, 5, false }));
}

TEST(Save2004Read, TheHideTableStopsAt1024AndTheRestReadsOn)
{
    // The 1024 entries kept use 3072 of the 6000 lines, and the next line serves as the zone
    // count. That leaves 2927 lines at four per zone entry, enough for 731 whole entries and part
    // of another.
    std::string text = head() + "NBFlag = 0\nNBObjet = 0\n//\nNBPersoAvecDial = 0\nNBSpwHideTable = 2000\n";
    for (int i = 0; i < 2000; ++i)
        text += fmt::format("Id = {}\nType = 1\nEtat = 0\n", i);
    auto const read = parse(text);
    ASSERT_EQ(read.hide_table.size(), 1024U);
    EXPECT_EQ(read.hide_table.back(), (HideEntry { 1023, 1, 0 }));
    // Entry 1024's "Id = 1024" line is the zone table's count; its entries
    // read on from entry 1024's "Type" line and are zeros past the end.
    ASSERT_EQ(read.zone_table.size(), 1024U);
    // The four values come from "Type = 1", "Etat = 0", "Id = 1025" and "Type = 1", taken in the
    // order of the zone fields.
    EXPECT_EQ(read.zone_table.front(), (ZoneEntry { 1, 0, 1025, 1 }));
    EXPECT_EQ(read.zone_table.back(), (ZoneEntry {}));
}

TEST(Save2004Read, AFlagWithoutEqualsRunsOnToTheNextOne)
{
    // The index is read up to the next equals sign, even across a line end, so the count of 2
    // covers three lines here.
    auto const read = parse(head() + "NBFlag = 2\n12\n5 = 7\n8 = 9\nNBObjet = 0\n");
    // The index "12\n5 " reads 12, its value "7"; the second flag is "8 = 9".
    EXPECT_THAT(read.flags, ::testing::ElementsAre(save::Flag { 12, 7 }, save::Flag { 8, 9 }));
}

TEST(Save2004Read, QuaternionLinesCountOnlyAfterTheSprite)
{
    std::string const text = head() + "NBFlag = 0\nNBObjet = 0\n//\nNBPersoAvecDial = 0\nNBSpwHideTable = 0\n"
                                       // Read as the zone table's count, not as a quaternion line.
                                       "Quaternion2 = 0\nSprPleinEcran = \nQuaternion4 = 1\nQuaternion12 = 1\n"
                                       "Quaternion1 = 0.5\r\nQuaternion1 = 0.75\nQuaternion3 1.5\n";
    auto const read = parse(text);
    // Position 1 holds the later of its two lines, so a repeat overrides. Position 2 stays empty
    // because its line was used up as a count. Position 3 is present but zero, since its line has
    // no equals sign. The numbers 4 and 12 fill no position.
    EXPECT_EQ(read.quaternion, (std::array<std::optional<float>, 4> { std::nullopt, 0.75f, std::nullopt, 0.0f }));
}

TEST(Save2004Read, LyingCountsReadWhatIsThere)
{
    // Each count claims two billion entries over a text of a few lines.
    std::string const big = "2000000000";
    std::vector<std::string> const texts {
        head() + "NBFlag = " + big + "\n1 = 2\n",
        head() + "NBFlag = 0\nNBObjet = " + big + "\nA\nB\n",
        head() + "NBFlag = 0\nNBObjet = 0\n//\nNBPersoAvecDial = " + big + "\nPerso = 1\nNBSuj = " + big + "\nEtat = 1\n",
        head() + "NBFlag = 0\nNBObjet = 0\n//\nNBPersoAvecDial = 0\nNBSpwHideTable = 0\nNBZoneTable = " + big + "\nId = 1\n",
    };
    for (auto const& text : texts) {
        auto const read = parse(text);
        // The subjects of the first perso are counted too, because the third text lies about both
        // the outer and the inner count.
        std::size_t const entries = read.flags.size() + read.objects.size() + read.persos.size() + read.hide_table.size()
            + read.zone_table.size() + (read.persos.empty() ? 0 : read.persos[0].subjects.size());
        // The 300 variable lines make each text far longer than 60 bytes, so the subtraction
        // cannot wrap. The message shows the end, where the texts differ.
        EXPECT_LE(entries, 4U) << text.substr(text.size() - 60);
    }
    EXPECT_THAT(parse(texts[1]).objects, ::testing::ElementsAre(b("A"), b("B")));
    EXPECT_THAT(parse(texts[0]).flags, ::testing::ElementsAre(save::Flag { 1, 2 }));
    // A negative count is none.
    EXPECT_TRUE(parse(head() + "NBFlag = -5\n1 = 2\n").flags.empty());
}

TEST(Save2004Read, NulAndLoneCrAreBytesLikeAnyOther)
{
    std::string text = sample_text();
    // Nine bytes give way to seven. The length keeps the NUL inside the literal, and as just the
    // line feed ends a line, the fields around the sprite must not move.
    text.replace(text.find("carte.spr"), 9, std::string("ca\0r\rte", 7));
    auto const read = parse(text);
    EXPECT_EQ(read.spr_plein_ecran, b(std::string_view("ca\0r\rte", 7)));
    EXPECT_EQ(read.zone_table, sample().zone_table);
    EXPECT_EQ(read.quaternion, sample().quaternion);
}

TEST(Save2004Flags, FromTableKeepsNonZeroEntriesWithTheirPositions)
{
    SaveGame2004 s = sample();
    // The position in the table becomes the flag's index: 5 stands at 1 and -1 at 3. The flags the
    // sample already had are replaced, not added to.
    std::array<std::int32_t, 4> const table { 0, 5, 0, -1 };
    s.set_flags_from_table(table);
    EXPECT_THAT(s.flags, ::testing::ElementsAre(save::Flag { 1, 5 }, save::Flag { 3, -1 }));
}

TEST(Save2004File, RoundTripsAndRefusesNamesLeavingTheGame)
{
    quelvara_testing::TempDir dir;
    auto const path = dir / "game1_1.sav";
    ASSERT_TRUE(tidefall2004_save::store(path, sample()));
    EXPECT_EQ(quelvara_testing::read_text(path), sample_text());
    EXPECT_EQ(tidefall2004_save::load(path), sample());

    EXPECT_EQ(tidefall2004_save::load(dir / "missing.sav").error(), SaveError::NotFound);
    // One byte over the limit. Lines of nothing would parse as an empty save, so the size alone
    // causes the refusal.
    quelvara_testing::write_file(dir / "big.sav", std::string(save::kMaxSaveBytes + 1, '\n'));
    EXPECT_EQ(tidefall2004_save::load(dir / "big.sav").error(), SaveError::TooLarge);

    // Parent steps with either slash, an absolute path, a drive letter and a parent step in the
    // middle of a path. Both name fields are tried, since load checks each of them.
    for (std::string_view name : { "..\\..\\x.wam", "../x.wam", "/etc/passwd", "C:\\x.wam", "a/../../b" }) {
        for (bool sprite : { false, true }) {
            SaveGame2004 s = sample();
            (sprite ? s.spr_plein_ecran : s.wam) = b(name);
            // store writes such a name without complaint; the refusal comes when the file is
            // loaded.
            ASSERT_TRUE(tidefall2004_save::store(path, s));
            auto const loaded = tidefall2004_save::load(path);
            ASSERT_FALSE(loaded) << name;
            EXPECT_EQ(loaded.error(), SaveError::UnsafeName) << name;
        }
    }
    // An empty name is not refused: both fields may be blank, and the save still comes back equal.
    SaveGame2004 nothing = sample();
    nothing.wam.clear();
    nothing.spr_plein_ecran.clear();
    ASSERT_TRUE(tidefall2004_save::store(path, nothing));
    EXPECT_EQ(tidefall2004_save::load(path), nothing);
}

} // namespace

} // namespace tidefall2004_save_test
