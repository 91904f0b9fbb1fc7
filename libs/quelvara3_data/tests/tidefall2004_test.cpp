// The 2004 edition of game 4: identification of generated programs against
// an extended edition table, the refinement by installed languages, the
// second disc's check, the installer discs and the install-tree mapping.
#include "quelvara3_data/tidefall2004.h"

#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace tidefall2004_test {

namespace {

using namespace quelvara3_data::tidefall2004;
using quelvara_data::ByteVec;
using quelvara_data::MemFiles;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Programs generated with a chosen size, time stamp and fill stand in for the game's executable,
// and in-memory file trees stand in for its installation. The shared fixture puts the digests of
// these programs into a copy of the shipped table, so that identification can succeed without the
// real files. Later tests build on that: an identified row feeds the language refinement and the
// second disc's check, and the source tests map game paths onto the cd folders of such a tree. The
// shipped table itself must stay unchanged, and several tests rely on it not knowing the generated
// programs.
constexpr std::uint64_t kSize = 3'022'848;
// Both programs have the same size, so the time stamp and the digest are what tell them apart.
constexpr std::uint32_t kEnglishStamp = 0x415917E6;
constexpr std::uint32_t kLocalisedStamp = 0x41654813;

ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// Generated programs of the shipped sizes and time stamps, and the shipped
// table with rows of the same ids for their digests.
struct Programs {
    // The different fill gives the two images different digests. The images are declared before
    // the table and are ready when the constructor body takes their digests.
    ByteVec english = pe_programs::build({ .size = kSize, .timestamp = kEnglishStamp, .fill = "english" });
    ByteVec localised = pe_programs::build({ .size = kSize, .timestamp = kLocalisedStamp, .fill = "localised" });
    BuildTable table = BuildTable::shipped();

    Programs()
    {
        // The row is copied before add is called, so a change inside the table cannot affect it.
        // The lookup result is used unchecked: this id and kCollectionId must exist in the shipped
        // table.
        Build en = *table.find("quelvara4-cd-en-3022848");
        en.md5 = quelvara_formats::md5::digest(english);
        table.add(en);
        Build it = *table.find(kCollectionId);
        // Just the collection row gets the new digest. The Czech and French rows keep the shipped
        // one, so the localised program matches the collection first and reaches the other two by
        // its languages.
        it.md5 = quelvara_formats::md5::digest(localised);
        table.add(it);
    }
};

Programs const& programs()
{
    // Built on first use and then shared, which saves generating and hashing two images of 3 MB
    // for each test. It is const, so no test can change what another sees, and references into its
    // table stay valid until the program ends.
    static Programs const p;
    return p;
}

// The extra files hold a single byte, since the tests that use them look at which paths exist and
// not at the contents.
std::shared_ptr<MemFiles> install(ByteVec const& program, std::vector<std::string> const& files = {})
{
    auto mem = std::make_shared<MemFiles>();
    mem->insert("Quelvara Tidefall.exe", program);
    for (auto const& f : files)
        mem->insert(f, bytes_of("x"));
    return mem;
}

std::vector<std::string> all_disc2()
{
    std::vector<std::string> out;
    // One file per folder is enough, because a folder in memory exists through the files below it.
    for (auto name : kDisc2Folders)
        out.push_back(fmt::format("cd2/datas/{}/f", name));
    return out;
}

TEST(Tidefall2004Builds, ShippedRows)
{
    struct Expected {
        char const* id;
        char const* label;
        char const* language;
        std::uint32_t timestamp;
        char const* md5;
        bool tch;
    };
    // Three rows share one time stamp and one digest. The program alone therefore cannot tell
    // these editions apart, which is why the installed languages are looked at.
    Expected const expected[] = {
        { "quelvara4-cd-en-3022848", "Quelvara Tidefall (2004), CD", "English", 0x415917E6, "2199bc93d2ac3f8b4279e0db898559e8", false },
        { "quelvara4-collection-it-3022848", "Quelvara Tidefall (2004), Quelvara Collection", "Italian", 0x41654813,
            "13c57a6750a2e56ef187116a9c031ac5", true },
        { "quelvara4-dvd-cs-3022848", "Quelvara Tidefall (2004), Tierline DVD (VIDORA)", "Czech", 0x41654813,
            "13c57a6750a2e56ef187116a9c031ac5", true },
        { "quelvara4-replay-fr-3022848", "Quelvara Tidefall (2004), Replay Shelf", "French", 0x41654813, "13c57a6750a2e56ef187116a9c031ac5",
            true },
    };
    auto rows = BuildTable::shipped().rows();
    // The count must match before the loop, which indexes the expected rows by the position of the
    // shipped ones.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].language, expected[i].language);
        EXPECT_EQ(rows[i].exe_size, kSize);
        EXPECT_EQ(rows[i].pe_timestamp, expected[i].timestamp);
        EXPECT_EQ(quelvara_formats::md5::hex(rows[i].md5), expected[i].md5);
        EXPECT_EQ(rows[i].tch_east_european, expected[i].tch);
    }
    EXPECT_EQ(edition_label(rows[0]), "Quelvara Tidefall (2004), CD, English");
}

TEST(Tidefall2004Builds, Identify)
{
    auto const& p = programs();
    // The English program's time stamp over another digest, and a PE image
    // one byte short of the size.
    auto stamped = pe_programs::build({ .size = kSize, .timestamp = kEnglishStamp, .fill = "localised" });
    auto shorter = pe_programs::build({ .size = kSize - 1, .timestamp = kEnglishStamp, .fill = "english" });
    // Each case sets either id or error, and the loop chooses its checks by whether id is present.
    // A case with neither would read an empty optional.
    struct Case {
        char const* name;
        ByteVec image;
        std::optional<std::string> id;
        std::optional<ExeErrorKind> error;
    };
    Case const cases[] = {
        { "english", p.english, "quelvara4-cd-en-3022848", {} },
        { "localised", p.localised, std::string(kCollectionId), {} },
        { "stamp of one, digest of another", stamped, {}, ExeErrorKind::UnlistedBuild },
        { "one byte short", shorter, {}, ExeErrorKind::UnlistedBuild },
        { "no MZ", bytes_of(std::string(100, 'x')), {}, ExeErrorKind::NotPe },
        { "too short", bytes_of("MZ"), {}, ExeErrorKind::NotPe },
        { "empty", {}, {}, ExeErrorKind::NotPe },
    };
    for (auto const& c : cases) {
        auto found = identify(c.image, p.table);
        if (c.id) {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(found->id, *c.id) << c.name;
        } else {
            ASSERT_FALSE(found) << c.name;
            EXPECT_EQ(found.error().kind, *c.error) << c.name;
        }
    }
    // The shipped table knows none of the generated programs.
    EXPECT_FALSE(identify(p.english));
}

// Rows a file of extra builds adds (a generator's program): read with every
// field, the East European flag 0 when absent; rows of other kinds passed
// over; a row that does not read adds nothing, not even the rows before it.
TEST(Tidefall2004Builds, RowsAddedAtRunTime)
{
    namespace build_id = quelvara_formats::build_id;
    // Size and time stamp are equal in both programs, so the digest alone decides which added row
    // is found.
    auto const made = pe_programs::build({ .size = 4096, .timestamp = 0x12345678, .fill = "made up" });
    auto const other = pe_programs::build({ .size = 4096, .timestamp = 0x12345678, .fill = "made up too" });
    // Builds one tab-separated line whose size and time stamp match the two programs above. The
    // text in more goes before the line end, so it can add a field.
    auto row = [](std::string const& id, ByteVec const& program, std::string const& more) {
        return "tidefall2004-build\tid=" + id + "\tlabel=Made up\tlanguage=Czech\tsize=4096\ttimestamp=0x12345678\tmd5="
            + quelvara_formats::md5::hex(quelvara_formats::md5::digest(program)) + more + "\n";
    };
    // The middle row is of another kind. Three rows are parsed but two are added, and the second
    // added program leaves out the flag to show its default.
    auto const text = row("made-up", made, "\ttch_east_european=1") + "quelvara4-build\tid=not-ours\n" + row("made-up-too", other, "");
    auto rows = build_id::ExtraRow::parse_all(text);
    ASSERT_TRUE(rows);
    BuildTable table = BuildTable::shipped();
    auto added = add_rows(table, *rows);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 2u);
    auto found = identify(made, table);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (Build { "made-up", "Made up", "Czech", 4096, quelvara_formats::md5::digest(made), 0x12345678, true }));
    EXPECT_EQ(edition_label(*found), "Made up, Czech");
    auto second = identify(other, table);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, "made-up-too");
    EXPECT_FALSE(second->tch_east_european);
    EXPECT_FALSE(identify(made)) << "the shipped table stays as it was";

    struct Case {
        char const* name;
        std::string more;
        build_id::ExtraRowsFailure failure;
    };
    Case const broken[] = {
        { "a flag out of range", "\ttch_east_european=2", { build_id::ExtraRowsError::BadNumber, 4, "tch_east_european" } },
        { "a flag that is no number", "\ttch_east_european=yes", { build_id::ExtraRowsError::BadNumber, 4, "tch_east_european" } },
        { "no language", "", { build_id::ExtraRowsError::MissingField, 4, "language" } },
    };
    for (auto const& c : broken) {
        auto line = row("broken", made, c.more);
        // An empty more marks the case without a language: the field is cut out of a good line
        // instead of a bad one being added.
        if (c.more.empty())
            line.replace(line.find("\tlanguage=Czech"), std::string_view("\tlanguage=Czech").size(), "");
        // Splitting the text into rows still succeeds; the bad value is found when add_rows reads
        // the fields.
        auto bad = build_id::ExtraRow::parse_all(text + line);
        ASSERT_TRUE(bad) << c.name;
        BuildTable untouched = BuildTable::shipped();
        auto failed = add_rows(untouched, *bad);
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error(), c.failure) << c.name;
        // The two good rows before the broken one must not stay behind, so the row count is
        // compared with a fresh shipped table.
        EXPECT_EQ(untouched.rows().size(), BuildTable::shipped().rows().size()) << c.name;
    }
}

TEST(Tidefall2004Builds, ErrorTexts)
{
    auto stamped = pe_programs::build({ .size = kSize, .timestamp = kEnglishStamp, .fill = "other" });
    auto found = identify(stamped);
    ASSERT_FALSE(found);
    auto digest = quelvara_formats::md5::hex(quelvara_formats::md5::digest(stamped));
    // The error carries the digest, size and time stamp it was refused for, so the message can be
    // made without the program at hand.
    EXPECT_EQ(found.error(), (ExeError { ExeErrorKind::UnlistedBuild, digest, kSize, kEnglishStamp }));
    EXPECT_EQ(message(found.error()),
        "the game's executable is not a known build of Quelvara Tidefall (2004) (3022848 bytes, PE timestamp 0x415917e6, MD5 " + digest + ")");
    // A file that is no Windows program has a message without those numbers.
    EXPECT_EQ(message(ExeError { ExeErrorKind::NotPe }), "the game's executable is not a Windows executable");
    EXPECT_EQ(message(ExeError { ExeErrorKind::UnlistedBuild, "00", 5, 0x12 }),
        "the game's executable is not a known build of Quelvara Tidefall (2004) (5 bytes, PE timestamp 0x00000012, MD5 00)");
}

TEST(Tidefall2004Builds, InstalledLanguagesRefineTheLocalisedProgram)
{
    auto const& p = programs();
    struct Case {
        std::vector<std::string> files;
        char const* id;
    };
    // The same program is used throughout, so the files alone change the answer. Italian text or
    // no text keeps the collection row, French gives the replay row, and Czech wins when both are
    // installed. The last case also shows that folder names match in any letter case.
    Case const cases[] = {
        { {}, "quelvara4-collection-it-3022848" },
        { { "cd0/datas/loc/text/ita/a.txt" }, "quelvara4-collection-it-3022848" },
        { { "cd0/datas/loc/text/fra/a.txt" }, "quelvara4-replay-fr-3022848" },
        { { "cd0/datas/loc/text/tch/a.txt" }, "quelvara4-dvd-cs-3022848" },
        { { "cd0/datas/loc/text/fra/a.txt", "CD0/Datas/Loc/Text/TCH/b.txt" }, "quelvara4-dvd-cs-3022848" },
    };
    for (auto const& c : cases) {
        auto found = identify_install(*install(p.localised, c.files), p.table);
        // The outer value says that a program was found, the inner one that it was identified;
        // both must hold before the row is read.
        ASSERT_TRUE(found && *found);
        EXPECT_EQ((*found)->id, c.id) << ::testing::PrintToString(c.files);
    }
    // The English program is never refined.
    auto english = identify_install(*install(p.english, { "cd0/datas/loc/text/tch/a.txt" }), p.table);
    ASSERT_TRUE(english && *english);
    EXPECT_EQ((*english)->id, "quelvara4-cd-en-3022848");
}

TEST(Tidefall2004Builds, IdentifyInstallOutcomes)
{
    auto const& p = programs();
    // Without a program there is no outer value at all, while a program that cannot be identified
    // gives an inner error. Callers have to keep the two apart.
    EXPECT_FALSE(identify_install(MemFiles {}, p.table).has_value());
    auto unknown = identify_install(*install(bytes_of("not a program")), p.table);
    ASSERT_TRUE(unknown);
    ASSERT_FALSE(*unknown);
    EXPECT_EQ(unknown->error().kind, ExeErrorKind::NotPe);

    quelvara_testing::TempDir dir;
    EXPECT_FALSE(identify_dir(dir.path(), p.table).has_value());
    // The name on disk is in capitals and is still found, so the lookup in a real folder ignores
    // case as well.
    quelvara_testing::write_file(dir / "QUELVARA TIDEFALL.EXE", p.english);
    auto found = identify_dir(dir.path(), p.table);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->id, "quelvara4-cd-en-3022848");
}

TEST(Tidefall2004Disc2, MissingFolders)
{
    auto const& p = programs();
    auto const& english = *p.table.find("quelvara4-cd-en-3022848");
    auto const& collection = *p.table.find(kCollectionId);
    // Gives the complete list less one folder. The path must be formed exactly as in all_disc2, or
    // nothing would be erased and the case would test a complete disc.
    auto without = [](std::string_view name) {
        auto files = all_disc2();
        std::erase(files, fmt::format("cd2/datas/{}/f", name));
        return files;
    };
    struct Case {
        char const* name;
        std::vector<std::string> files;
        Build row;
        std::vector<std::string> missing;
        bool italian;
    };
    // In the third case the Italian film folder alone is present, and it does not count as one of
    // the folders looked for. Eight are reported, in a fixed order that the message repeats.
    Case const cases[] = {
        { "complete", all_disc2(), english, {}, false },
        { "only map missing", without("map"), english, { "map" }, false },
        { "empty folders", { "cd2/datas/loc/bink/ita/x.bik" }, collection,
            { "spw", "warp", "binkdial", "bink", "music", "binktraj", "spf", "map" }, true },
        { "collection, warp missing", without("warp"), collection, { "warp" }, true },
    };
    for (auto const& c : cases) {
        // The program installed is the English one in each case, yet the collection cases expect
        // the Italian flag: the row passed in decides, not the executable.
        auto checked = check_disc2(*install(p.english, c.files), c.row);
        if (c.missing.empty()) {
            EXPECT_TRUE(checked) << c.name;
            continue;
        }
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error(), (MissingDisc2 { edition_label(c.row), c.missing, c.italian })) << c.name;
    }
}

TEST(Tidefall2004Disc2, MessageTexts)
{
    // Both messages end with this text. The Italian flag adds one sentence just before it, and the
    // list of folders is joined with commas.
    std::string const advice = "\n\nThe English 2004 CD's installation holds them: copy its cd2 folder into this installation, merging it with the "
                               "cd2 folder already there (keep cd2\\datas\\loc\\bink\\ita), then open this folder again. On the other three "
                               "discs the two editions share every file outside the language folders but one subtitle timing file.";
    EXPECT_EQ(message(MissingDisc2 { "Quelvara Tidefall (2004), CD, English", { "map" }, false }),
        "This installation of Quelvara Tidefall (2004), CD, English lacks the places, films and music of the game's second CD (in "
        "cd2\\datas\\: map), where the game goes at chapter 10."
            + advice);
    EXPECT_EQ(message(MissingDisc2 { "L", { "spw", "warp" }, true }),
        "This installation of L lacks the places, films and music of the game's second CD (in cd2\\datas\\: spw, warp), where the game goes "
        "at chapter 10. The Italian Quelvara Collection DVD's installer does not install them."
            + advice);
}

TEST(Tidefall2004Discs, DiscNumbers)
{
    struct Case {
        std::vector<std::string> files;
        int number;
    };
    // A disc is recognised by a pair of files: the msi with Data1, then Data2 with Data11, Data3
    // with Data21, and Data4 with Data31. Half a pair gives 0. In the fifth case Data2 is present
    // without its partner, so the answer is 3.
    Case const cases[] = {
        { { "Quelvara Tidefall.msi", "Data1.cab" }, 1 },
        { { "Quelvara Tidefall.msi" }, 0 },
        { { "Data2.cab", "Data11.cab" }, 2 },
        { { "Data2.cab" }, 0 },
        { { "Data2.cab", "Data3.cab", "Data21.cab" }, 3 },
        { { "DATA4.CAB", "data31.cab" }, 4 },
        { {}, 0 },
    };
    for (auto const& c : cases) {
        MemFiles mem;
        for (auto const& f : c.files)
            mem.insert(f, bytes_of("x"));
        EXPECT_EQ(disc_number(mem), c.number) << ::testing::PrintToString(c.files);
    }
}

TEST(Tidefall2004Source, MapsGamePaths)
{
    struct Case {
        char const* path;
        std::uint32_t disc;
        char const* mapped;
    };
    // Warp, loc/bink and puzzles go to the folder of the current disc; scenar, wam, menu and
    // loc/voix go to cd0 whatever the disc. A path is moved only if something follows the folder
    // name, so "datas/wam" stays where it is. Backslashes become slashes and the leading "datas"
    // becomes lower case, while the case and the doubled slashes of the rest are kept.
    Case const cases[] = {
        { "Datas\\Warp\\x.jp6", 2, "cd2/datas/Warp/x.jp6" },
        { "DATAS/scenar/y.txt", 1, "cd0/datas/scenar/y.txt" },
        { "datas/loc/bink/ita/z.bik", 3, "cd3/datas/loc/bink/ita/z.bik" },
        { "datas/loc/voix/ita/a.wav", 3, "cd0/datas/loc/voix/ita/a.wav" },
        { "datas/loc/other/b", 1, "datas/loc/other/b" },
        { "datas/wam", 1, "datas/wam" },
        { "datas/", 1, "datas/" },
        { "datas//wam//f.wam", 1, "cd0/datas//wam//f.wam" },
        { "Quelvara Tidefall.exe", 2, "Quelvara Tidefall.exe" },
        { "spr\\x.spr", 2, "spr/x.spr" },
        { "Datas/Quelvara4.cfg", 2, "datas/Quelvara4.cfg" },
        { "datas/puzzles/p/q", 4, "cd4/datas/puzzles/p/q" },
        { "datas/menu/m", 4, "cd0/datas/menu/m" },
        { "data", 1, "data" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(map_path(c.path, c.disc), c.mapped) << c.path;
}

TEST(Tidefall2004Source, FolderCodes)
{
    struct Case {
        char const* rest;
        int code;
    };
    // 255 means that no known folder matches. Names are compared whole, so "loc/voixx" fails, and
    // something must follow the folder, so "wam" alone fails too. Letter case, a leading backslash
    // and doubled separators make no difference.
    Case const cases[] = {
        { "wam/a", 0 }, { "SFX/a", 1 }, { "scenar/a", 2 }, { "spr/a", 3 }, { "menu/a", 4 }, { "loc/voix/a", 6 }, { "loc/text/a", 7 },
        { "warp/a", 8 }, { "music/a", 9 }, { "spw/a", 10 }, { "bink/a", 11 }, { "loc/bink/a", 12 }, { "binktraj/a", 13 },
        { "binkdial/a", 14 }, { "map/a", 15 }, { "spf/a", 16 }, { "puzzles/a", 17 }, { "loc/voixx/a", 255 }, { "other/a", 255 },
        { "wam", 255 }, { "", 255 }, { "\\wam\\\\a", 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(folder_of(c.rest), c.code) << c.rest;
}

TEST(Tidefall2004Source, ServesTheTreeOfTheCurrentDisc)
{
    auto mem = std::make_shared<MemFiles>();
    mem->insert("cd0/datas/scenar/info.txt", bytes_of("info"));
    // The same path exists on two discs with different text and length, so both a read and a size
    // show which disc answered.
    mem->insert("cd1/datas/warp/a.jp6", bytes_of("one"));
    mem->insert("cd2/datas/warp/a.jp6", bytes_of("two!"));
    mem->insert("cd2/datas/warp/zone/b.jp6", bytes_of("b"));
    mem->insert("datas/Quelvara4.cfg", bytes_of("cfg"));
    Tidefall2004Source source(mem);
    EXPECT_EQ(source.current_disc(), 1u);
    // This file is served from cd0, and the next one from the folder of disc 1, the disc a new
    // source starts with.
    EXPECT_EQ(source.read("Datas\\Scenar\\info.txt"), bytes_of("info"));
    EXPECT_EQ(source.read("Datas/Warp/A.jp6"), bytes_of("one"));
    source.set_current_disc(2);
    // The change takes effect on the next read of the same source; the text read from disc 1 is
    // not kept.
    EXPECT_EQ(source.read("Datas/Warp/A.jp6"), bytes_of("two!"));
    EXPECT_EQ(source.size("datas/warp/a.jp6"), 4u);
    // Two bytes from offset 1 of "two!", so offset and length apply to the mapped file.
    EXPECT_EQ(source.read_at("datas/warp/a.jp6", 1, 2), bytes_of("wo"));
    // A folder directly below "datas" names no tree folder, one below it does.
    EXPECT_FALSE(source.has_dir("datas/warp"));
    EXPECT_TRUE(source.has_dir("datas/warp/zone"));
    EXPECT_THAT(source.list("datas/warp/zone"), ElementsAre("b.jp6"));
    EXPECT_EQ(source.read("Datas/Quelvara4.cfg"), bytes_of("cfg"));
    // Nothing is looked for on another disc.
    source.set_current_disc(3);
    // A missing file gives an empty optional, and a missing folder gives an empty list.
    EXPECT_EQ(source.read("datas/warp/a.jp6"), std::nullopt);
    EXPECT_TRUE(source.list("datas/warp/zone").empty());
}

TEST(Tidefall2004Source, InstallLanguages)
{
    struct Case {
        std::vector<std::string> files;
        char const* voice;
        char const* text;
    };
    // The pair is voice, then text, and each takes the other's language when its own folder is
    // missing. With French and Czech text installed the answer here is French, although the same
    // files make the build Czech.
    Case const cases[] = {
        { {}, "", "" },
        { { "cd0/datas/loc/text/ita/a" }, "ita", "ita" },
        { { "cd0/datas/loc/voix/eng/a" }, "eng", "eng" },
        { { "cd0/datas/loc/voix/eng/a", "cd0/datas/loc/text/fra/a" }, "eng", "fra" },
        { { "cd0/datas/loc/text/fra/a", "cd0/datas/loc/text/tch/a" }, "fra", "fra" },
    };
    for (auto const& c : cases) {
        auto mem = std::make_shared<MemFiles>();
        for (auto const& f : c.files)
            mem->insert(f, bytes_of("x"));
        EXPECT_EQ(Tidefall2004Source(mem).install_languages(), std::make_pair(std::string(c.voice), std::string(c.text)))
            << ::testing::PrintToString(c.files);
    }
}

// A source that counts the reads of the program file.
class Counting final : public quelvara_data::FileSource {
public:
    // Takes a share in the inner source, so the source lives as long as this wrapper does.
    explicit Counting(quelvara_data::SharedSource inner)
        : m_inner(std::move(inner))
    {
    }
    std::optional<std::uint64_t> size(std::string_view path) const override { return m_inner->size(path); }
    // Reads of whole files are counted here too: the last test reads the program with read and
    // sees it in the count. The path is compared exactly, so another spelling of the name would
    // pass uncounted.
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        if (path == "Quelvara Tidefall.exe")
            ++reads;
        return m_inner->read_at(path, offset, length);
    }
    bool has_dir(std::string_view path) const override { return m_inner->has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_inner->list(dir); }
    // Mutable because read_at is const, and atomic because several threads may read at once.
    mutable std::atomic<int> reads { 0 };

private:
    quelvara_data::SharedSource m_inner;
};

TEST(Tidefall2004Source, BuildIsIdentifiedOnceUnderConcurrency)
{
    auto const& p = programs();
    auto counting = std::make_shared<Counting>(install(p.localised, { "cd0/datas/loc/text/fra/a" }));
    Tidefall2004Source source(counting, p.table);
    std::vector<std::string> ids(8);
    {
        // The inner block matters: leaving it destroys the threads, which joins them, so the ids
        // are complete before they are checked.
        std::vector<std::jthread> threads;
        // Each thread writes its own element of a list that does not grow, so no lock is needed.
        // It may call build twice, and the eight threads together must still cause one read.
        for (std::size_t i = 0; i < ids.size(); ++i)
            threads.emplace_back([&, i] { ids[i] = source.build() ? source.build()->id : "none"; });
    }
    for (auto const& id : ids)
        EXPECT_EQ(id, "quelvara4-replay-fr-3022848");
    EXPECT_EQ(counting->reads.load(), 1);

    // An unknown program and a missing one both give an empty answer.
    EXPECT_FALSE(Tidefall2004Source(install(p.english)).build().has_value());
    EXPECT_FALSE(Tidefall2004Source(std::make_shared<MemFiles>()).build().has_value());
}

// The program's bytes read once are identified as the installation is, and
// a source told the build (or that there is none) gives it without reading
// the program again.
TEST(Tidefall2004Source, AKnownBuildIsGivenWithoutReadingTheProgram)
{
    auto const& p = programs();
    auto counting = std::make_shared<Counting>(install(p.localised, { "cd0/datas/loc/text/fra/a" }));
    // The first of the two reads this test allows.
    auto const bytes = counting->read("Quelvara Tidefall.exe");
    ASSERT_TRUE(bytes);
    // Takes the bytes already in hand and uses the source just for the installed languages, which
    // turn the collection row into the French one.
    auto const identified = identify_program(*counting, *bytes, p.table);
    ASSERT_TRUE(identified);
    EXPECT_EQ(identified->id, "quelvara4-replay-fr-3022848");
    // The second read, since this call fetches the program itself. Both ways must give the same
    // row.
    auto const installed = identify_install(*counting, p.table);
    ASSERT_TRUE(installed && *installed);
    EXPECT_EQ(**installed, *identified);
    EXPECT_EQ(counting->reads.load(), 2);
    Tidefall2004Source known(counting, *identified, p.table);
    EXPECT_EQ(known.build(), std::optional<Build>(*identified));
    // An empty optional means that the build is known to be none. Without this argument the source
    // would look at the program itself, so the two constructors are not interchangeable.
    Tidefall2004Source none(counting, std::nullopt, p.table);
    EXPECT_FALSE(none.build().has_value());
    EXPECT_EQ(counting->reads.load(), 2);
    // A program of no known build: the error identify gives.
    auto const english = install(p.english);
    // No table is passed, so the shipped one is used, and it does not list the generated program.
    auto const unlisted = identify_program(*english, p.english);
    ASSERT_FALSE(unlisted);
    EXPECT_EQ(unlisted.error().kind, ExeErrorKind::UnlistedBuild);
}

} // namespace

} // namespace tidefall2004_test
