// Tests of game 5's language places, language names and choice, and the
// identification of its program against the build table.
#include "quelvara3_data/quelvara5/languages.h"

#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace quelvara5_languages_test {

namespace {

using namespace quelvara3_data::quelvara5;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;

// Covers two separate matters: finding, naming and choosing game 5's languages, and matching its
// program against the build table. A place is a path such as /dvd/DATAS_french.cab that stands for
// a folder and a language at once; splitting one works on paths that need not exist, while
// place_language and place_root give way to a real folder of that name. In PlaceCase an empty
// place means that the path must be refused. The identification tests build programs in memory
// with a chosen size, stamp and fill, so that one property can be varied while the others stay.
struct PlaceCase {
    std::string path;
    std::optional<std::pair<std::string, std::string>> place;
};

class SplitPlace : public testing::TestWithParam<PlaceCase> { };

TEST_P(SplitPlace, GivesFolderAndLowerCaseLanguage)
{
    auto got = split_language_place(GetParam().path);
    // Stops when only one side has a value, so the GetParam().place reads below never touch an
    // empty optional.
    ASSERT_EQ(got.has_value(), GetParam().place.has_value());
    if (got) {
        EXPECT_EQ(got->first, fs::path(GetParam().place->first));
        EXPECT_EQ(got->second, GetParam().place->second);
    }
}

// One letter is enough for a language but none is not. A bare file name belongs to folder ".", the
// prefix and extension must fit the whole name in any case, and a name with the byte 0xff, which
// is never valid UTF-8, is refused.
INSTANTIATE_TEST_SUITE_P(Paths, SplitPlace,
    testing::Values(PlaceCase { "/dvd/DATAS_French.CAB", std::pair { "/dvd", "french" } },
        PlaceCase { "/dvd/datas_english.cab", std::pair { "/dvd", "english" } },
        PlaceCase { "/dvd/DATAS_x.cab", std::pair { "/dvd", "x" } },
        PlaceCase { "/DATAS_german.cab", std::pair { "/", "german" } },
        PlaceCase { "DATAS_german.cab", std::pair { ".", "german" } },
        PlaceCase { "/dvd/DATAS_.cab", std::nullopt },
        PlaceCase { "/dvd/DATAS.cab", std::nullopt },
        PlaceCase { "/dvd/DATAS_french.cab.bak", std::nullopt },
        PlaceCase { "/dvd/xDATAS_french.cab", std::nullopt },
        PlaceCase { "/dvd/DATAS_fr\xff.cab", std::nullopt },
        PlaceCase { "/dvd/", std::nullopt },
        PlaceCase { "", std::nullopt }));

TEST(LanguagePlace, AFolderNamedLikeAPlaceIsNoPlace)
{
    TempDir dir;
    fs::create_directories(dir / "DATAS_english.cab");
    // The name fits, but a real folder wins over the name: it has no language and is its own root,
    // where a place would give the parent folder.
    EXPECT_EQ(place_language(dir / "DATAS_english.cab"), std::nullopt);
    EXPECT_EQ(place_root(dir / "DATAS_english.cab"), dir / "DATAS_english.cab");
    // A missing file of that shape is a place all the same.
    EXPECT_EQ(place_language(dir / "DATAS_Italian.cab"), "italian");
    EXPECT_EQ(place_root(dir / "DATAS_Italian.cab"), dir.path());
    // A path that is no place comes back unchanged.
    EXPECT_EQ(place_root(dir / "other.cab"), dir / "other.cab");
}

TEST(LanguagePlace, UsesTheFoldersOwnCabinetName)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "Datas_French.CAB", "x");
    quelvara_testing::write_file(dir / "DATAS_english.cab", "x");
    // The cabinet is looked up without regard to case and returned as it is spelled on disk, since
    // a composed DATAS_french.cab would not open on a case-sensitive file system.
    EXPECT_EQ(language_place(dir.path(), "french"), dir / "Datas_French.CAB");
    EXPECT_EQ(language_place(dir.path(), "english"), dir / "DATAS_english.cab");
    EXPECT_EQ(language_place(dir.path(), "ENGLISH"), dir / "DATAS_english.cab");
    // No cabinet of its own: the composed name with the language unchanged.
    EXPECT_EQ(language_place(dir.path(), "German"), dir / "DATAS_German.cab");
    // A folder that cannot be listed is no error; the name is composed as for a missing cabinet.
    EXPECT_EQ(language_place(dir / "missing", "german"), dir / "missing" / "DATAS_german.cab");
}

TEST(LanguageCabinets, SortsByLowerCaseAndKeepsListedNames)
{
    TempDir dir;
    for (auto name : { "DATAS_german.cab", "datas_English.CAB", "DATAS.cab", "DATAS_.cab", "data1.cab", "other/DATAS_x.cab", "DATAS_french.txt" })
        quelvara_testing::write_file(dir / name, "x");
    quelvara_data::StdDir source(dir.path());
    // DATAS_.cab is listed although splitting its path gives no language. The main cabinet, other
    // extensions and cabinets in subfolders are left out, and the sort takes the lower-case names,
    // where "." comes before letters.
    EXPECT_EQ(language_cabinets(source), (std::vector<std::string> { "DATAS_.cab", "datas_English.CAB", "DATAS_german.cab" }));
}

TEST(InstallerOrder, PutsTheTableFirstAndKeepsOthersInOrder)
{
    std::vector<std::string> names { "zulu", "french", "German", "dutch", "english", "ENGLISH", "spanish" };
    // Known languages come in the table's order: English, Spanish, German, French. Names that
    // match apart from case keep their input order, and so do unknown ones, so zulu stays before
    // dutch.
    EXPECT_EQ(in_installer_order(names),
        (std::vector<std::string> { "english", "ENGLISH", "spanish", "German", "french", "zulu", "dutch" }));
    EXPECT_TRUE(in_installer_order({}).empty());
}

TEST(LanguageName, TableNamesAndOthers)
{
    // Two-letter codes of known languages give the full name, but "nl" is not among them and is
    // only capitalised to "Nl". The first character is raised as a whole Unicode character, not as
    // a byte, and may grow: one ß becomes SS.
    std::vector<std::pair<std::string, std::string>> cases {
        { "GERMAN", "German" }, { "french", "French" }, { "dutch", "Dutch" }, { "", "" },
        { "de", "German" }, { "EN", "English" }, { "fr", "French" }, { "nl", "Nl" },
        { "\xc3\xa9speranto", "\xc3\x89speranto" },    // é → É
        { "\xc3\x9f" "x", "SSx" },                      // ß → SS
        { "\xd1\x80\xd1\x83", "\xd0\xa0\xd1\x83" },     // ру → Ру
        { "\xc5\x82" "ad", "\xc5\x81" "ad" },              // ł → Ł
        { "1st", "1st" },
    };
    for (auto const& [in, out] : cases)
        EXPECT_EQ(language_name(in), out) << in;
}

TEST(LanguageOfCode, RecognisesTwoLetterCodes)
{
    // Two letters count only when the code ends there or a separator follows: "en_GB" gives
    // english, "eng" nothing. A well-formed code for a language outside the known ones, such as
    // pt_BR, gives nothing either.
    std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        { "en_GB", "english" }, { "fr-CA", "french" }, { "de.UTF-8", "german" }, { "IT", "italian" }, { "es", "spanish" },
        { "eng", std::nullopt }, { "pt_BR", std::nullopt }, { "C", std::nullopt }, { "", std::nullopt }, { "_en", std::nullopt },
    };
    for (auto const& [code, language] : cases)
        EXPECT_EQ(language_of_code(code), language) << code;
}

TEST(DefaultLanguage, FollowsTheOrderOfPreference)
{
    using List = std::vector<std::string>;
    struct Case {
        List languages;
        std::optional<std::string_view> code;
        std::string expected;
    };
    // The code's language wins if it is in the list: de_CH picks german. Otherwise English is
    // taken if present, then the first entry, so en_US with French and German gives french. The
    // list's own spelling is returned, and an empty list gives "english" whatever the code.
    std::vector<Case> cases {
        { { "french", "german" }, "de_CH", "german" },
        { { "french", "german" }, "en_US", "french" },
        { { "english", "french" }, std::nullopt, "english" },
        { { "italian" }, "fr", "italian" },
        { { "French", "English" }, "fr", "French" },
        { { "spanish", "English" }, std::nullopt, "English" },
        { {}, "fr", "english" },
        { {}, std::nullopt, "english" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(default_language(c.languages, c.code), c.expected) << c.languages.size() << " " << c.code.value_or("-");
}

TEST(Identify, ShippedTableHoldsTheFiveBuilds)
{
    auto rows = BuildTable::shipped().rows();
    // Checked with ASSERT because the rows are indexed up to 4 below.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].id, "quelvara5-dvd-fr-3883008");
    EXPECT_EQ(rows[0].label, "Hollowmere (2006), French DVD");
    EXPECT_EQ(rows[0].program_size, 3'883'008u);
    EXPECT_EQ(rows[0].program_timestamp, 0x451d292au);
    EXPECT_EQ(quelvara_formats::md5::hex(rows[0].program_md5), "e5c43eb0411d1775e6242fec6d241f6e");
    EXPECT_EQ(rows[3].label, "Hollowmere (2007), North-American CD");
    // Ties the last row to the constant, so changing the id in only one of the two places fails
    // here.
    EXPECT_EQ(rows[4].id, kCollectionBuild);
    EXPECT_EQ(quelvara_formats::md5::hex(rows[4].program_md5), "7d3784a3e99013baed76ddb892a4701d");
}

TEST(Identify, NotPeForShortOrUnsignedFiles)
{
    // One byte short of the 64-byte DOS header, so the correct "MZ" start must not be enough.
    std::vector<std::uint8_t> tiny(63, 0);
    tiny[0] = 'M';
    tiny[1] = 'Z';
    auto program = pe_programs::build({ .size = 4096, .timestamp = 0x451d292a });
    auto no_mz = program;
    no_mz[0] = 'X';
    auto no_pe = program;
    // Offset 0x80 is where the built program has its PE signature; the "MZ" start stays intact, so
    // this reaches the second signature check.
    no_pe[0x80] = 'X';
    for (auto const& bytes : { tiny, no_mz, no_pe, std::vector<std::uint8_t> {} }) {
        auto got = identify(bytes);
        ASSERT_FALSE(got.has_value());
        // Equal to a default error, so nothing measured is reported, not even for the 4096-byte
        // programs.
        EXPECT_EQ(got.error(), ExeError {});
        EXPECT_EQ(message(got.error()), "the game's program is not a Windows executable");
    }
}

TEST(Identify, AllThreeMustMatch)
{
    auto program = pe_programs::build({ .size = 8192, .timestamp = 0x451d292a, .fill = "hollowmere" });
    BuildTable table;
    // The row is made from the program itself: size, digest and stamp all come from the same bytes
    // and so must match.
    table.add({ "test-build", "Test build", program.size(), quelvara_formats::md5::digest(program), 0x451d292a });
    auto got = table.identify(program);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->id, "test-build");

    // Same size and stamp, other bytes: the digest tells them apart.
    auto patched = program;
    // Flipping one bit of the last byte leaves the headers alone, so size and stamp stay equal.
    patched.back() ^= 1;
    auto unknown = table.identify(patched);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, ExeErrorKind::NotKnown);
    // The error describes the file that was given, not the row that came close.
    EXPECT_EQ(unknown.error().program_size, 8192u);
    EXPECT_EQ(unknown.error().program_timestamp, 0x451d292au);
    EXPECT_EQ(unknown.error().program_md5, quelvara_formats::md5::hex(quelvara_formats::md5::digest(patched)));
    // Another stamp with the same bytes elsewhere.
    EXPECT_FALSE(table.identify(pe_programs::build({ .size = 8192, .timestamp = 0x451d292b, .fill = "hollowmere" })).has_value());
}

TEST(Identify, PatchedProgramOfAKnownSizeIsNotKnown)
{
    // Has the size and stamp of the first shipped row but another digest, so the shipped table
    // must refuse it as well.
    auto program = pe_programs::build({ .size = 3'883'008, .timestamp = 0x451d292a, .fill = "patched" });
    auto got = identify(program);
    ASSERT_FALSE(got.has_value());
    auto digest = quelvara_formats::md5::hex(quelvara_formats::md5::digest(program));
    EXPECT_EQ(got.error(), (ExeError { ExeErrorKind::NotKnown, digest, 3'883'008, 0x451d292a }));
    EXPECT_EQ(message(got.error()),
        "the program is not a known build of Hollowmere (3883008 bytes, PE timestamp 0x451d292a, MD5 " + digest + ")");
    // The stamp is padded to eight hex digits, so 0x2a prints as 0x0000002a.
    EXPECT_EQ(message(ExeError { ExeErrorKind::NotKnown, "00", 1, 0x2a }),
        "the program is not a known build of Hollowmere (1 bytes, PE timestamp 0x0000002a, MD5 00)");
}

} // namespace

} // namespace quelvara5_languages_test
