// Game 3's text saves: the exact text written, the positional reader with
// its lying counts and damaged lines, file names, dates, and "%f" floats
// with Python's repr and decimal rounding as the oracle.
#include "quelvara3_data/save.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace save_test {

namespace {

using namespace quelvara3_data;
using save::Perso;
using save::SaveError;
using save::SaveGame;
using save::Subject;
using tokens::bytes_of;

tokens::ByteString b(std::string_view text) { return tokens::ByteString(text.begin(), text.end()); }
// The lenient reader: it returns a save for whatever text it gets and reports no error, so the
// tests below check which values it settles on.
SaveGame parse(std::string_view text) { return SaveGame::parse(bytes_of(text)); }

// Must stay in step with kSampleText, which spells out the exact bytes these values produce.
SaveGame sample()
{
    SaveGame s;
    s.current_cd = 2;
    s.date_and_time = b("03/09/04 14:05:07");
    s.wam = b("monde2/ldm.wam");
    s.monde = 2;
    s.vue = -17;
    s.chapitre = 3;
    s.flags = { { 4, 1 }, { 120, -5 } };
    s.objects = { b("LDM_PLUME0"), b("Cle") };
    // The second character has no subjects, so its "NBSuj = 0" is followed directly by the
    // quaternions. This covers a record whose inner list is empty.
    s.persos = { Perso { { Subject { 7, 3, true }, Subject { -1, 0, false } }, 12 }, Perso { {}, 4 } };
    s.quaternion = { 0.5f, -0.25f, 0.0f, 1.0f };
    return s;
}

// The order of lines is the format itself, as the fields before the quaternions are read by
// position. Subjects are written as state, ID and sprite count, while the Subject initialisers in
// sample() put the state last.
constexpr std::string_view kSampleText = "CurrentCD = 2\n"
                                         "DateAndTime = 03/09/04 14:05:07\n"
                                         "Wam = monde2/ldm.wam\n"
                                         "Monde = 2\n"
                                         "Vue = -17\n"
                                         "Chapitre = 3\n"
                                         "NBFlag = 2\n"
                                         "4 = 1\n"
                                         "120 = -5\n"
                                         "NBObjet = 2\n"
                                         "LDM_PLUME0\n"
                                         "Cle\n"
                                         "//== Sauvegarde des dialogues ==\n"
                                         "NBPersoAvecDial = 2\n"
                                         "Perso = 12\n"
                                         "NBSuj = 2\n"
                                         "Etat = 1\n"
                                         "ID = 7\n"
                                         "NBSprite = 3\n"
                                         "Etat = 0\n"
                                         "ID = -1\n"
                                         "NBSprite = 0\n"
                                         "Perso = 4\n"
                                         "NBSuj = 0\n"
                                         "Quaternion0 = 0.500000\n"
                                         "Quaternion1 = -0.250000\n"
                                         "Quaternion2 = 0.000000\n"
                                         "Quaternion3 = 1.000000\n";

// The head of a save up to its object count, with the given flag lines.
std::string head(std::string_view flag_lines) { return std::string("1\nd\nw\n1\n2\n3\n") + std::string(flag_lines); }

TEST(Q3Save, WritesTheExactText)
{
    EXPECT_EQ(sample().write(), kSampleText);
    EXPECT_EQ(parse(kSampleText), sample());
    // Absent components are written as 0 and read back present.
    SaveGame empty;
    // A default save has no quaternion components, yet all four lines are written. Absent and zero
    // therefore look the same in a file.
    auto const text = empty.write();
    EXPECT_THAT(text, ::testing::HasSubstr("NBFlag = 0\nNBObjet = 0\n//== Sauvegarde des dialogues ==\nNBPersoAvecDial = 0\nQuaternion0 = 0.000000\n"));
    SaveGame again = SaveGame::parse(bytes_of(text));
    EXPECT_EQ(again.quaternion[3], 0.0f);
    // Clears the zeros that came back from the text. A present 0.0f does not equal an absent
    // component, so the comparison below would fail without this.
    again.quaternion = {};
    EXPECT_EQ(again, empty);
}

// Line feeds inside the byte strings would shift every later line.
TEST(Q3Save, WritesOneLinePerItem)
{
    SaveGame s = sample();
    // If the line feed were written, "NBFlag = 9" would be taken for the Wam line and every field
    // after it would move down by one. The text from the first line feed on is dropped instead,
    // leaving "03/09/04".
    s.date_and_time = b("03/09/04\nNBFlag = 9");
    s.wam = b("a.wam\n\n");
    s.objects[1] = b("Cle\nX");
    SaveGame const read = SaveGame::parse(bytes_of(s.write()));
    EXPECT_EQ(read.date_and_time, b("03/09/04"));
    EXPECT_EQ(read.wam, b("a.wam"));
    EXPECT_THAT(read.objects, ::testing::ElementsAre(b("LDM_PLUME0"), b("Cle")));
    // The characters and quaternions come after all three altered strings, so their being intact
    // shows that no line was added.
    EXPECT_EQ(read.persos, sample().persos);
    EXPECT_EQ(read.quaternion, sample().quaternion);
}

TEST(Q3Save, RoundTripsThroughAFile)
{
    quelvara_testing::TempDir dir;
    auto const path = dir / save::game_save_name(1, 2);
    ASSERT_TRUE(save::store(path, sample()));
    // Compares the bytes on disk with the expected text, so a line end translated while storing
    // would show up here and not be hidden by load() undoing it.
    EXPECT_EQ(quelvara_testing::read_text(path), kSampleText);
    auto const loaded = save::load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sample());
    // Nothing but the save is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(Q3Save, LoadErrors)
{
    quelvara_testing::TempDir dir;
    EXPECT_EQ(save::load(dir / "missing.sav").error(), SaveError::NotFound);
    // A folder bearing a save's name exists but cannot be read as a file, which has to be told
    // apart from a missing one.
    std::filesystem::create_directory(dir / "folder.sav");
    EXPECT_EQ(save::load(dir / "folder.sav").error(), SaveError::Unreadable);
    // One byte above the limit, the smallest size that must be refused.
    quelvara_testing::write_file(dir / "big.sav", std::string(save::kMaxSaveBytes + 1, '\n'));
    EXPECT_EQ(save::load(dir / "big.sav").error(), SaveError::TooLarge);
    SaveGame escaping = sample();
    escaping.wam = b("..\\..\\etc\\passwd");
    // store() does not check the world's name, so the save is written and the refusal comes from
    // load().
    ASSERT_TRUE(save::store(dir / "bad.sav", escaping));
    EXPECT_EQ(save::load(dir / "bad.sav").error(), SaveError::UnsafeName);
    SaveGame nowhere = sample();
    // An empty world is no error on loading, unlike a name that leaves the data folder.
    nowhere.wam.clear();
    ASSERT_TRUE(save::store(dir / "nowhere.sav", nowhere));
    EXPECT_EQ(save::load(dir / "nowhere.sav"), nowhere);
    EXPECT_FALSE(save::message(SaveError::UnsafeName).empty());
}

TEST(Q3Save, GameNames)
{
    struct Case {
        std::string_view name;
        bool safe;
    };
    using namespace std::string_view_literals;
    // A ".." is refused as a whole path component, with either slash, but accepted inside a name
    // as in "a..b". "a/.." is refused although it leads back to where it began. The sv suffix on
    // the last case keeps the zero byte, since a plain literal would end at "a".
    for (auto c : { Case { "monde1/ldm.wam", true }, Case { "monde1\\ldm.wam", true }, Case { "a..b/c.wam", true },
             Case { "", false }, Case { "../x.wam", false }, Case { "a\\..\\..\\x.wam", false }, Case { "a/..", false },
             Case { "/etc/passwd", false }, Case { "\\x.wam", false }, Case { "C:x.wam", false }, Case { "c:\\x.wam", false },
             Case { "a\0b.wam"sv, false } })
        EXPECT_EQ(save::check_game_name(bytes_of(c.name)).has_value(), c.safe) << c.name;
}

// Each object line and the name it keeps.
TEST(Q3Save, ObjectNames)
{
    struct Case {
        std::string_view line;
        std::string_view name;
    };
    using namespace std::string_view_literals;
    // Leading spaces are skipped and the name ends at the first space, carriage return, zero byte
    // or byte above 127. "Cle 2\r" thus gives "Cle", and "\xE9t\xE9" gives an empty name because
    // its first byte already ends it.
    for (auto c : { Case { "Cle 2\r", "Cle" }, Case { "LDM_PLUME0", "LDM_PLUME0" }, Case { "  Cle", "Cle" },
             Case { "Cle\r", "Cle" }, Case { "A\0B"sv, "A" }, Case { "\xE9t\xE9", "" }, Case { "", "" },
             Case { "x\rY", "x" } }) {
        EXPECT_EQ(save::object_name(bytes_of(c.line)), b(c.name)) << c.line;
        // Runs the same line through a whole parse, so the reader must agree with object_name().
        // The bare "0" before it has no '=', so its value starts at the second byte, is empty and
        // counts as 0 flags.
        auto const read = parse(head("0\nNBObjet = 1\n") + std::string(c.line) + "\n");
        // An object whose name comes out empty still takes its place in the list, so the size is 1
        // for every case.
        ASSERT_EQ(read.objects.size(), 1u) << c.line;
        EXPECT_EQ(read.objects[0], b(c.name));
    }
}

TEST(Q3Save, ReadsByPosition)
{
    // Values two bytes after the first '=', or from the second byte.
    SaveGame const s = parse("CurrentCD=7\nDateAndTime = a = b\r\nXwam\n Monde = +12x\nVue = 99999999999\nChapitre = -2147483648\n");
    EXPECT_EQ(s.current_cd, 0); // two bytes after the '=' is past the end of the line
    // The first '=' splits the line and later ones belong to the value. The carriage return is
    // kept in this field, whereas object names drop it.
    EXPECT_EQ(s.date_and_time, b("a = b\r"));
    // Without an '=' the value starts at the second byte, so the "X" is lost.
    EXPECT_EQ(s.wam, b("wam"));
    // Leading spaces before the label do no harm, a plus sign is accepted, and the number ends at
    // the first character that is not a digit.
    EXPECT_EQ(s.monde, 12);
    // Keeping the low 32 bits of 99999999999 leaves 1215752191. The strict reader answers
    // NotANumber to a value that large.
    EXPECT_EQ(s.vue, static_cast<std::int32_t>(99999999999LL & 0xFFFFFFFF)); // 32-bit wrapping
    EXPECT_EQ(s.chapitre, std::numeric_limits<std::int32_t>::min());

    // Lines in another order land in the wrong fields.
    SaveGame const swapped = parse("Monde = 5\nCurrentCD = 1\n");
    // Labels are not compared: the first line fills current_cd whatever it is called, and the
    // second fills the date.
    EXPECT_EQ(swapped.current_cd, 5);
    EXPECT_EQ(swapped.date_and_time, b("1"));

    // A text that ends early: everything after reads empty.
    SaveGame const short_text = parse("CurrentCD = 3");
    EXPECT_EQ(short_text.current_cd, 3);
    // The expected save is a default one with the disc set, so its quaternion components must be
    // absent and not 0.
    EXPECT_EQ(short_text, [] {
        SaveGame e;
        e.current_cd = 3;
        return e;
    }());
}

TEST(Q3Save, Counts)
{
    // NBFlag -3: no flags, and the next line is the object count.
    SaveGame const negative = parse(head("NBFlag = -3\nNBObjet = 1\nCle\n"));
    // If the negative count consumed even one line, "NBObjet = 1" would be lost and the objects
    // below would be wrong.
    EXPECT_THAT(negative.flags, ::testing::IsEmpty());
    EXPECT_THAT(negative.objects, ::testing::ElementsAre(b("Cle")));

    // A flag line's index is before its '=', its value after it.
    SaveGame const flags = parse(head("NBFlag = 3\n 5=6\n-2 = x\n9\nNBObjet = 0\n"));
    // Flag lines follow their own rule: the value starts right after the '=', so "5=6" reads as 6
    // where a header line would read nothing. A value that is no number, or is missing, becomes 0,
    // and a negative index is kept.
    EXPECT_THAT(flags.flags, ::testing::ElementsAre(save::Flag { 5, 6 }, save::Flag { -2, 0 }, save::Flag { 9, 0 }));

    // Lying counts read only the lines that are there.
    for (std::string_view count : { "NBFlag = 2147483647\n", "NBFlag = 4294967295\n", "NBFlag = 99999999999999\n" }) {
        SaveGame const lying = parse(head(count) + "1 = 2\n3 = 4\n");
        // An upper bound and not an exact size, because wrapping can change the count: 4294967295
        // becomes -1 in 32 bits, which gives no flags at all.
        EXPECT_LE(lying.flags.size(), 2u) << count;
    }
    SaveGame const objects = parse(head("0\nNBObjet = 2000000000\nA\nB\n"));
    EXPECT_THAT(objects.objects, ::testing::ElementsAre(b("A"), b("B")));
    SaveGame const persos = parse(head("0\n0\n//\nNBPersoAvecDial = 1000000\nPerso = 3\nNBSuj = 2000000000\nEtat = 1\nID = 4\n"));
    ASSERT_EQ(persos.persos.size(), 1u);
    EXPECT_EQ(persos.persos[0].perso, 3);
    // The text ends after the ID, so the sprite count reads as 0. The subject that was begun is
    // kept, and none is added for the rest of the claimed 2000000000.
    EXPECT_THAT(persos.persos[0].subjects, ::testing::ElementsAre(Subject { 4, 0, true }));
}

TEST(Q3Save, SubjectStates)
{
    struct Case {
        std::string_view digit;
        bool etat;
    };
    // The state is true for the number 1 alone, after 32-bit wrapping: "01" is 1 and 4294967297 is
    // 2^32 + 1, which wraps to 1. Other numbers and an empty value are false, whereas the strict
    // reader refuses a state of 2.
    for (auto c : { Case { "1", true }, Case { "0", false }, Case { "2", false }, Case { "01", true }, Case { "-1", false },
             Case { "4294967297", true }, Case { "", false } }) {
        auto const s = parse(head("0\n0\n//\nNBPersoAvecDial = 1\nPerso = 1\nNBSuj = 1\nEtat = ") + std::string(c.digit) + "\nID = 2\nNBSprite = 3\n");
        ASSERT_EQ(s.persos.size(), 1u);
        EXPECT_THAT(s.persos[0].subjects, ::testing::ElementsAre(Subject { 2, 3, c.etat })) << c.digit;
    }
    SaveGame off = sample();
    off.persos[0].subjects[0].etat = false;
    EXPECT_THAT(off.write(), ::testing::HasSubstr("Etat = 0\nID = 7\n"));
}

TEST(Q3Save, Quaternion)
{
    // Four bare lines give no flags, no objects, the dialogues' heading and no characters, so the
    // text appended to this starts where the quaternions are looked for.
    std::string const before = head("0\n0\n//\n0\n");
    // Quaternions are found by name among the tokens and not by position, so they may come in any
    // order and repeat. "Quaternion3" is first 1 and then -2.5, and the later value stays.
    SaveGame const s = parse(before + "Quaternion3 = 1\n  Quaternion2 = 0.25\n// Quaternion1 = 9\nQuaternion3 = -2.5\n"
                                      "Quaternion0=4\n(Quaternion1) x 0.75 tail\nquaternion0 = 3\n");
    EXPECT_EQ(s.quaternion[0], std::nullopt); // "Quaternion0=4" is one token; case counts
    EXPECT_EQ(s.quaternion[1], 0.75f);        // the token after the next one
    EXPECT_EQ(s.quaternion[2], 0.25f);
    EXPECT_EQ(s.quaternion[3], -2.5f); // the last one met wins
    // CR LF lines and a NaN written as text.
    SaveGame const crlf = parse(before + "Quaternion1 = 1.#QNAN0\r\nQuaternion0 = 1e40\r\n");
    // The number ends at the '#', so the text written for a NaN comes back as a plain 1.
    EXPECT_EQ(crlf.quaternion[1], 1.0f);
    // 1e40 is beyond the largest float, about 3.4e38, and becomes infinity instead of being
    // dropped.
    EXPECT_EQ(crlf.quaternion[0], std::numeric_limits<float>::infinity());
}

TEST(Q3Save, FlagsFromTable)
{
    SaveGame s = sample();
    std::vector<std::int32_t> const values { 0, 3, 0, 0, -1, 0 };
    // Replaces the flags sample() had. The position in the table becomes the index and zeros are
    // left out, so six values give two flags.
    s.set_flags_from_table(values);
    EXPECT_THAT(s.flags, ::testing::ElementsAre(save::Flag { 1, 3 }, save::Flag { 4, -1 }));
}

TEST(Q3Save, NamesAndDates)
{
    // The arguments go year, month, day, but the text puts the month first and the year last: 9
    // March 2004 is "03/09/04".
    EXPECT_EQ(save::date_and_time(2004, 3, 9, 14, 5, 7), "03/09/04 14:05:07");
    // Fields are two digits wide, so an hour of 123 shows as 23 and 1999 as 99.
    EXPECT_EQ(save::date_and_time(1999, 12, 31, 123, 0, 59), "12/31/99 23:00:59");
    EXPECT_EQ(save::game_save_name(1, 2), "game1_2.sav");
    EXPECT_EQ(save::quick_save_name(3, -4), "quick3_-4.sav");
    struct Case {
        std::string_view name;
        bool thumbnail;
    };
    // The cases fit comparing just the letters, case included, with "quicksav". Digits and
    // punctuation do not count, so "quick.sav2" matches and has no thumbnail, while "quick.savx"
    // has one letter too many.
    for (auto c : { Case { "quick.sav", false }, Case { "quick12_3.sav", false }, Case { "quick1_2.sav", false },
             Case { "Quick.sav", true }, Case { "game1_2.sav", true }, Case { "q-u-i-c-k.s.a.v", false }, Case { "quick.sav2", false },
             Case { "quick.savx", true }, Case { "", true } })
        EXPECT_EQ(save::has_thumbnail(c.name), c.thumbnail) << c.name;
}

TEST(Q3Save, FormatF)
{
    struct Case {
        double x;
        std::string_view text;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // Ties at the seventh decimal go away from zero: 5e-7 gives 0.000001 and -5e-7 gives
    // -0.000001. Negative zero loses its sign, but -1e-9 keeps it after rounding to "-0.000000".
    // 999999.9999995 checks that a carry can lengthen the whole part.
    for (auto c : { Case { 0.5, "0.500000" }, Case { -0.0, "0.000000" }, Case { 0.0, "0.000000" }, Case { 1234.5678, "1234.567800" },
             Case { 5e-7, "0.000001" }, Case { 4.9e-7, "0.000000" }, Case { -5e-7, "-0.000001" }, Case { 0.9999996, "1.000000" },
             Case { -0.9999996, "-1.000000" }, Case { 1e20, "100000000000000000000.000000" }, Case { 1e-9, "0.000000" },
             Case { -1e-9, "-0.000000" }, Case { 0.1, "0.100000" }, Case { 999999.9999995, "1000000.000000" },
             Case { 0.0000015, "0.000002" }, Case { 2.5e-7, "0.000000" }, Case { nan, "1.#QNAN0" }, Case { -nan, "-1.#IND00" },
             Case { inf, "1.#INF00" }, Case { -inf, "-1.#INF00" } })
        EXPECT_EQ(save::format_f(c.x), c.text) << c.x;
}

// Python's repr gives the shortest digits; its decimal module rounds them
// half up to six places.
TEST(Q3Save, FormatFAgreesWithPython)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // The seed is fixed, so every run checks the same values and a failure can be repeated.
    std::mt19937_64 rng(20261215);
    std::vector<double> values { 0.1f, 0.25f, -0.7071067811865476, 123456789.123456789, 1.5e-6, 2.5e-6, 1e300, 5e-324 };
    for (int k = 0; k < 400; ++k) {
        // Every eighth round adds a random bit pattern, which reaches magnitudes the scaled values
        // do not. NaN and the infinities are left out because Python cannot round them to six
        // places.
        if (double const v = std::bit_cast<double>(rng()); k % 8 == 0 && std::isfinite(v))
            values.push_back(v);
        // Mostly values a camera or a script holds: a few digits, scaled.
        int const scale = static_cast<int>(rng() % 30) - 12;
        // Scale runs from -12 to 17. The draw is turned into a double before 1000000 is
        // subtracted, since an unsigned subtraction would wrap for the lower half of the range.
        values.push_back(std::ldexp(static_cast<double>(rng() % 2000001) - 1000000.0, scale) / 1000.0);
        values.push_back(static_cast<double>(static_cast<float>(values.back())));
    }
    quelvara_testing::TempDir dir;
    std::string list;
    // The bit patterns are passed as integers, so Python rebuilds exactly the same doubles and no
    // decimal conversion on the way can change them.
    for (double v : values)
        list += std::to_string(std::bit_cast<std::uint64_t>(v)) + "\n";
    quelvara_testing::write_file(dir / "values.txt", list);
    // The precision is raised because quantize fails when its result needs more digits than the
    // context allows. 1e300 with six decimals takes 307 digits, far above the default of 28.
    auto result = quelvara_testing::run("/usr/bin/python3 -c "
        + quelvara_testing::shell_quote("import sys, struct, decimal\n"
                                        "decimal.getcontext().prec = 1000\n"
                                        "for line in open(sys.argv[1]):\n"
                                        "    v = struct.unpack('<d', struct.pack('<Q', int(line)))[0]\n"
                                        "    d = decimal.Decimal(repr(v)).quantize(decimal.Decimal('0.000001'), rounding=decimal.ROUND_HALF_UP)\n"
                                        "    print(format(d, 'f'))\n")
        + " " + quelvara_testing::shell_quote((dir / "values.txt").string()));
    ASSERT_EQ(result.exit_code, 0);
    std::istringstream in(result.out);
    for (double v : values) {
        std::string expected;
        // The output is matched to the values by order, so a missing line has to stop the test
        // before results are compared with the wrong value.
        ASSERT_TRUE(in >> expected) << v;
        // v == 0 also holds for -0.0, which format_f writes without a sign. A tiny negative value
        // keeps its "-0.000000" here, as both sides write the sign.
        if (expected.starts_with("-") && expected.find_first_not_of("-0.") == std::string::npos && v == 0)
            expected.erase(0, 1); // Python keeps the sign of -0
        EXPECT_EQ(save::format_f(v), expected) << std::bit_cast<std::uint64_t>(v);
    }
}

} // namespace

} // namespace save_test
