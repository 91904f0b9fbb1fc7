// BIG archives: mounting, look-ups by key, per-disc copies, loose files and
// archives cut short.
#include "quelvara_data/big.h"

#include "big_builder.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace big_tests_file {

using namespace quelvara_data;
using big_builder::bytes;
using big_builder::Member;

namespace {

// Nine records under six different names. CREDITS.TXT is on discs 1 to 3 with different bytes, and
// A.WAM is twice in one archive, so a test can tell from the text which copy it was given.
std::shared_ptr<MemFiles> four_discs()
{
    auto files = std::make_shared<MemFiles>();
    files->insert("BIGCD1.BIG", big_builder::build({
        { "SPRLIST\\SELEMENU.TXT", bytes("menu one") },
        { "SPRLIST\\CREDITS.TXT", bytes("credits disc 1") },
        { "WAM\\A.WAM", bytes("first A") },
        { "WAM\\A.WAM", bytes("repeat A") },
    }));
    files->insert("BIGCD2.BIG", big_builder::build({
        { "SPRLIST\\CREDITS.TXT", bytes("credits disc 2") },
        { "Hnm\\Film.hnm", bytes("film") },
    }));
    files->insert("BIGCD3.BIG", big_builder::build({
        { "SPRLIST\\CREDITS.TXT", bytes("credits disc 3") },
        { "ONLY3.DAT", bytes("three") },
    }));
    files->insert("BIGCD4.BIG", big_builder::build({ { "FOUR.DAT", bytes("four") } }));
    return files;
}

// Mounts in disc order, which makes disc 1's copy the first one. A file set must hold its four
// archives before it is passed in.
BigArchive mounted(std::shared_ptr<MemFiles> files)
{
    BigArchive archive(files);
    for (int disc = 1; disc <= 4; ++disc)
        EXPECT_TRUE(archive.mount(fmt::format("BIGCD{}.BIG", disc)));
    return archive;
}

// The marker keeps a missing member apart from an empty one, which gives "".
std::string text(std::optional<ByteVec> const& b) { return b ? std::string(b->begin(), b->end()) : std::string("<none>"); }

} // namespace

TEST(BigKey, SlashesAndCase)
{
    EXPECT_EQ(big::key("sprlist/selemenu.txt"), "SPRLIST\\SELEMENU.TXT");
    // Only ASCII letters change case; the two bytes of the UTF-8 letter pass through as they are.
    EXPECT_EQ(big::key("a\\b\xc3\xa9"), "A\\B\xc3\xa9");
}

TEST(BigKey, DiscNumbers)
{
    // The digits may have leading zeros or one plus sign. 255 is the largest number the 8-bit
    // result can hold, so 256 gives none instead of wrapping to 0.
    struct Case {
        char const* name;
        std::optional<std::uint8_t> disc;
    } const cases[] = {
        { "BIGCD1.BIG", 1 }, { "bigcd2.big", 2 }, { "BIGCD02.BIG", 2 }, { "BIGCD+7.BIG", 7 },
        { "BIGCD255.BIG", 255 }, { "BIGCD256.BIG", std::nullopt }, { "BIGCD.BIG", std::nullopt },
        { "BIGCD+.BIG", std::nullopt }, { "BIGCD-1.BIG", std::nullopt }, { "BIGCDX.BIG", std::nullopt },
        { "DATA.BIG", std::nullopt }, { "BIGCD1.DAT", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(big::disc_number(c.name), c.disc) << c.name;
}

TEST(BigArchive, ReadsMembersByAnySpelling)
{
    auto archive = mounted(four_discs());
    EXPECT_EQ(text(archive.read("sprlist/selemenu.txt")), "menu one");
    EXPECT_EQ(text(archive.read("FOUR.DAT")), "four");
    EXPECT_EQ(text(archive.read("hnm\\film.HNM")), "film");
    EXPECT_FALSE(archive.read("missing.dat"));
    EXPECT_FALSE(archive.contains("missing.dat"));
    // Counts different names over all archives, not the nine records.
    EXPECT_EQ(archive.member_count(), 6u);
}

TEST(BigArchive, StoredNameWithSlashIsNeverFound)
{
    // A look-up turns its slashes into backslashes, but the stored name keeps its slash, so
    // neither spelling can meet it. The name is still listed.
    auto files = std::make_shared<MemFiles>();
    files->insert("BIGCD1.BIG", big_builder::build({ { "DIR/NAME.TXT", bytes("x") } }));
    BigArchive archive(files);
    ASSERT_TRUE(archive.mount("BIGCD1.BIG"));
    EXPECT_FALSE(archive.contains("DIR/NAME.TXT"));
    EXPECT_FALSE(archive.contains("DIR\\NAME.TXT"));
    EXPECT_EQ(archive.names(), std::vector<std::string> { "DIR/NAME.TXT" });
}

TEST(BigArchive, FirstRecordOfARepeatedNameWins)
{
    auto archive = mounted(four_discs());
    EXPECT_EQ(text(archive.read("wam/a.wam")), "first A");
    // The repeated record must not add disc 1 a second time.
    EXPECT_EQ(archive.discs_of("wam/a.wam"), std::vector<std::uint8_t> { 1 });
}

TEST(BigArchive, PerDiscCopies)
{
    auto archive = mounted(four_discs());
    // With no preference set, the first mounted copy is served.
    EXPECT_EQ(text(archive.read("SPRLIST\\CREDITS.TXT")), "credits disc 1");
    EXPECT_EQ(archive.discs_of("SPRLIST\\CREDITS.TXT"), (std::vector<std::uint8_t> { 1, 2, 3 }));
    archive.set_disc_copy(3);
    EXPECT_EQ(text(archive.read("SPRLIST\\CREDITS.TXT")), "credits disc 3");
    archive.set_disc_copy(4); // disc 4 lacks it: the first copy
    EXPECT_EQ(text(archive.read("SPRLIST\\CREDITS.TXT")), "credits disc 1");
    // The disc asked for here counts, although the preference is still 4 at this point.
    EXPECT_EQ(text(archive.read_copy("SPRLIST\\CREDITS.TXT", 2)), "credits disc 2");
    archive.set_disc_copy(std::nullopt);
    // 0 stands for no preferred disc.
    EXPECT_EQ(archive.preferred_disc(), 0);
    EXPECT_EQ(text(archive.read("SPRLIST\\CREDITS.TXT")), "credits disc 1");

    EXPECT_TRUE(archive.on_disc("SPRLIST\\CREDITS.TXT", 2));
    EXPECT_FALSE(archive.on_disc("SPRLIST\\CREDITS.TXT", 4));
    EXPECT_TRUE(archive.on_disc("ONLY3.DAT", 3));
    // Disc 1 has an archive and it lacks the member, so the answer is no, unlike for a disc
    // without an archive below.
    EXPECT_FALSE(archive.on_disc("ONLY3.DAT", 1));
    // No archive of disc 9: the same as contains.
    EXPECT_TRUE(archive.on_disc("ONLY3.DAT", 9));
    EXPECT_FALSE(archive.on_disc("NOPE", 9));
}

TEST(BigArchive, LocateGivesAbsoluteOffsets)
{
    auto files = four_discs();
    auto archive = mounted(files);
    auto where = archive.locate("hnm/film.hnm");
    ASSERT_TRUE(where);
    EXPECT_EQ(where->file, "BIGCD2.BIG");
    EXPECT_EQ(where->size, 4u);
    // Slicing the archive file itself shows that the offset counts from the file's start. The data
    // begins at 129 and the 14 bytes of "credits disc 2" come first, so the film lies at 143.
    auto whole = files->read("BIGCD2.BIG");
    EXPECT_EQ(std::string(whole->begin() + where->offset, whole->begin() + where->offset + 4), "film");
    // Data start: header, then 32 + N per record.
    EXPECT_EQ(archive.archives()[1].data_start, 32u + (32 + 20) + (32 + 13));
}

TEST(BigArchive, DiscNumbersOfArchiveNames)
{
    auto files = std::make_shared<MemFiles>();
    files->insert("DATA.BIG", big_builder::build({ { "A", bytes("a") } }));
    files->insert("bigcd2.big", big_builder::build({ { "B", bytes("b") } }));
    files->insert("BIGCD02.BIG", big_builder::build({ { "C", bytes("c") } }));
    BigArchive archive(files);
    ASSERT_TRUE(archive.mount("DATA.BIG"));
    ASSERT_TRUE(archive.mount("bigcd2.big"));
    ASSERT_TRUE(archive.mount("BIGCD02.BIG"));
    // A member of an archive without a disc number can be read but belongs to no disc.
    EXPECT_TRUE(archive.discs_of("A").empty());
    // Both "bigcd2.big" and "BIGCD02.BIG" give disc 2. The one mounted first, at index 1, stands
    // for the disc.
    EXPECT_EQ(archive.archive_of_disc(2), 1u);
    // The later archive of the same disc still reports its members under disc 2.
    EXPECT_EQ(archive.discs_of("C"), std::vector<std::uint8_t> { 2 });
    EXPECT_FALSE(archive.archive_of_disc(1));
}

TEST(BigArchive, LooseFileFallback)
{
    auto files = four_discs();
    files->insert("SCENAR/LOOSE.SCN", bytes("loose bytes"));
    auto archive = mounted(files);
    // Loose files are off until asked for, even though the file set holds this one.
    EXPECT_FALSE(archive.read("scenar\\loose.scn"));
    EXPECT_FALSE(archive.contains("scenar\\loose.scn"));
    archive.set_loose_files(true);
    EXPECT_EQ(text(archive.read("scenar\\loose.scn")), "loose bytes");
    EXPECT_TRUE(archive.contains("scenar/loose.scn"));
    // A loose file counts as present on any disc, although disc 1's archive is mounted and lacks
    // it.
    EXPECT_TRUE(archive.on_disc("scenar/loose.scn", 1));
    auto where = archive.locate("scenar/loose.scn");
    ASSERT_TRUE(where);
    // A loose file is its own container: it starts at offset 0 and its size is the whole 11 bytes.
    // The name comes back in key form, with a backslash.
    EXPECT_EQ(*where, (BigArchive::Location { "SCENAR\\LOOSE.SCN", 0, 11 }));
    EXPECT_TRUE(archive.discs_of("scenar/loose.scn").empty());
    // Archive members still come from the archives.
    EXPECT_EQ(text(archive.read("FOUR.DAT")), "four");
}

TEST(BigArchive, LooseFilesNeverLeaveTheGameFolder)
{
    quelvara_testing::TempDir dir;
    quelvara_testing::write_file(dir / "secret.txt", std::string_view("outside"));
    quelvara_testing::write_file(dir / "game" / "inside.txt", std::string_view("inside"));
    auto files = std::make_shared<StdDir>(dir / "game");
    BigArchive archive(files);
    archive.set_loose_files(true);
    EXPECT_EQ(text(archive.read("inside.txt")), "inside");
    // The last name would stay inside the folder, yet it is refused too: a "." piece is enough.
    // Read, contains and locate must agree, so that no single call gives away a file outside.
    for (auto name : { "..\\secret.txt", "../secret.txt", "sub\\..\\..\\secret.txt", ".\\inside.txt" }) {
        EXPECT_FALSE(archive.read(name)) << name;
        EXPECT_FALSE(archive.contains(name)) << name;
        EXPECT_FALSE(archive.locate(name)) << name;
    }
}

TEST(BigArchive, RefusesOtherFiles)
{
    auto files = std::make_shared<MemFiles>();
    // Each file fails in its own way: a wrong version, 12 bytes where the header takes 32, and 64
    // bytes without the signature. A file that does not exist gets its own error.
    files->insert("V2.BIG", big_builder::build({ { "A", bytes("a") } }, "1.01"));
    files->insert("SHORT.BIG", bytes("BigFile 1.00"));
    files->insert("OTHER.BIG", bytes(std::string(64, 'x')));
    BigArchive archive(files);
    EXPECT_EQ(archive.mount("V2.BIG"), std::unexpected(big::MountError::NotBig));
    EXPECT_EQ(archive.mount("SHORT.BIG"), std::unexpected(big::MountError::NotBig));
    EXPECT_EQ(archive.mount("OTHER.BIG"), std::unexpected(big::MountError::NotBig));
    EXPECT_EQ(archive.mount("MISSING.BIG"), std::unexpected(big::MountError::Missing));
    // A refused mount must leave nothing behind in the set.
    EXPECT_TRUE(archive.archives().empty());
    EXPECT_EQ(archive.member_count(), 0u);
}

TEST(BigArchive, LastRecordEndsTheTable)
{
    // The bytes after the record with "more" = 0 are data, even when they
    // look like another record.
    auto a = big_builder::build({ { "ONE", bytes("1111") } });
    auto b = big_builder::build({ { "ONE", bytes("1111") }, { "TWO", bytes("2222") } });
    auto files = std::make_shared<MemFiles>();
    // Splice: archive with record ONE (more = 0), then a second record's
    // bytes in the data area.
    ByteVec spliced(a.begin(), a.begin() + 32 + 32 + 4);
    // The header takes 32 bytes and record ONE 36 (a 32-byte head, three letters and a NUL), so
    // b's second record spans bytes 68 to 103. Here it lands where a's data begins.
    spliced.insert(spliced.end(), b.begin() + 32 + 36, b.begin() + 32 + 36 + 36);
    spliced.insert(spliced.end(), { '1', '1', '1', '1' });
    files->insert("BIGCD1.BIG", spliced);
    BigArchive archive(files);
    ASSERT_TRUE(archive.mount("BIGCD1.BIG"));
    // Reading on past the first record would count TWO as well.
    EXPECT_EQ(archive.member_count(), 1u);
    EXPECT_EQ(archive.archives()[0].data_start, 32u + 36u);
}

// An archive whose table runs past the end of the file, or names member
// bytes past it, was cut short: it is refused whole, and the set keeps what
// it held before.
TEST(BigArchive, ArchivesCutShortAreRefused)
{
    struct Case {
        char const* what;
        ByteVec archive;
    };
    // The sound archive is 106 bytes: a 32-byte header, two records of 36 and two data bytes. The
    // offsets patched below follow from this layout.
    auto good = big_builder::build({ { "ONE", bytes("1") }, { "TWO", bytes("2") } });
    // Name field longer than the whole archive.
    auto huge_name = good;
    // Byte 68 is where the second record starts, and its first field is the width of the name.
    big_builder::put_u32(huge_name, 32 + 36, 0xFFFFFFF0u);
    // Name field past the end but smaller than the archive.
    auto past_end = big_builder::build({ { "ONE", bytes("1") }, { "TWO", bytes("2"), 0, 60 } });
    // The file is cut to 120 bytes while the 60-byte name field would end at 160. Comparing the
    // width with the file size alone would not catch this.
    past_end.resize(32 + 36 + 32 + 20);
    // More set on the last record and nothing after the table.
    auto more = big_builder::build({ { "ONE", {} } }, "1.00", 1);
    // Truncated in the second head.
    ByteVec truncated(good.begin(), good.begin() + 32 + 36 + 10);
    // A member's size that runs past the end.
    auto huge_member = big_builder::build({ { "ONE", bytes("1234") } });
    // The size field lies 8 bytes into a record, here the first one.
    big_builder::put_u32(huge_member, 32 + 8, 0xFFFFFFFFu);
    // A member's offset past the end.
    auto far_member = big_builder::build({ { "ONE", bytes("1234") }, { "TWO", bytes("5678") } });
    // The data offset lies 24 bytes into a record, here the second one.
    big_builder::put_u32(far_member, 32 + 36 + 24, 0x10000u);
    // Cut in half: the table whole, the second half of the data gone.
    auto halved = big_builder::build({ { "ONE", ByteVec(40, '1') }, { "TWO", ByteVec(40, '2') } });
    // 39 of the 80 data bytes remain, so even the first member lacks its last byte.
    halved.resize(halved.size() - 41);
    Case const cases[] = {
        { "huge name length", huge_name },
        { "name past the end", past_end },
        { "more on the last record", more },
        { "truncated head", truncated },
        { "member size past the end", huge_member },
        { "member offset past the end", far_member },
        { "cut in half", halved },
    };
    for (auto const& c : cases) {
        // Each case starts from a fresh set with one good archive, so a failure cannot carry over
        // to the next.
        auto files = std::make_shared<MemFiles>();
        files->insert("BIGCD1.BIG", good);
        files->insert("BIGCD2.BIG", c.archive);
        BigArchive archive(files);
        ASSERT_TRUE(archive.mount("BIGCD1.BIG"));
        EXPECT_EQ(archive.mount("BIGCD2.BIG"), std::unexpected(big::MountError::Damaged)) << c.what;
        EXPECT_EQ(archive.archives().size(), 1u) << c.what;
        EXPECT_EQ(archive.member_count(), 2u) << c.what;
        // Several of the damaged archives also hold a member ONE. Disc 2 in this list would mean
        // that records were indexed before the archive was refused.
        EXPECT_TRUE(archive.discs_of("ONE") == std::vector<std::uint8_t> { 1 }) << c.what;
    }
    // The last byte of the last member at the file's end is whole.
    auto whole = big_builder::build({ { "ONE", ByteVec(40, '1') }, { "TWO", ByteVec(40, '2') } });
    auto files = std::make_shared<MemFiles>();
    files->insert("BIGCD1.BIG", whole);
    BigArchive archive(files);
    EXPECT_TRUE(archive.mount("BIGCD1.BIG"));
    EXPECT_EQ(text(archive.read("TWO")), std::string(40, '2'));
    EXPECT_EQ(big::message(big::MountError::Damaged), "damaged: its member table points past the end of the file");
}

TEST(BigArchive, LzwMembersAreIndexedAsStored)
{
    auto files = std::make_shared<MemFiles>();
    // The record's flags do not change reading: the stored bytes come back without any unpacking.
    files->insert("BIGCD1.BIG", big_builder::build({ { "PACKED", bytes("raw"), 0x1000 } }));
    BigArchive archive(files);
    ASSERT_TRUE(archive.mount("BIGCD1.BIG"));
    EXPECT_EQ(text(archive.read("packed")), "raw");
}

TEST(BigArchive, NamesUpToTheFirstNulAndInvalidUtf8Replaced)
{
    auto files = std::make_shared<MemFiles>();
    // The explicit length of 5 keeps the NUL and the letters after it in the name field; without
    // it the string would end at "ab".
    files->insert("BIGCD1.BIG", big_builder::build({ { std::string("ab\0cd", 5), bytes("x") }, { "\xff" "z", bytes("y") } }));
    BigArchive archive(files);
    ASSERT_TRUE(archive.mount("BIGCD1.BIG"));
    EXPECT_EQ(text(archive.read("AB")), "x");
    // The byte 0xFF is not valid UTF-8 and becomes U+FFFD, written EF BF BD, while the z is put in
    // upper case like any other letter.
    EXPECT_EQ(text(archive.read("\xef\xbf\xbdZ")), "y");
}

TEST(BigFiles, ServesMembersAsAFileSource)
{
    auto files = four_discs();
    files->insert("SCENAR/LOOSE.SCN", bytes("loose bytes"));
    auto archive = mounted(files);
    // The preference has to be set before the source is made, as the source keeps its own.
    archive.set_disc_copy(2);
    BigFiles source(archive);
    // The copy keeps the preference it was made with.
    archive.set_disc_copy(3);

    // The copies on the three discs are all 14 bytes long, so it is the text read next that shows
    // disc 2 was chosen.
    EXPECT_EQ(source.size("sprlist/credits.txt"), 14u);
    EXPECT_EQ(text(source.read("sprlist/credits.txt")), "credits disc 2");
    EXPECT_EQ(text(source.read_at("SPRLIST\\CREDITS.TXT", 8, 6)), "disc 2");
    EXPECT_EQ(text(source.read_at("hnm/film.hnm", 0, 4)), "film");
    // A range past the member's end is none, even where the archive goes on.
    EXPECT_FALSE(source.read_at("wam/a.wam", 2, 6));
    // The member "first A" has 7 bytes. Offset 8 is past its end even for a length of 0, while
    // offset 7 is the end itself and gives an empty range.
    EXPECT_FALSE(source.read_at("wam/a.wam", 8, 0));
    EXPECT_EQ(text(source.read_at("wam/a.wam", 7, 0)), "");
    // The source follows the archive's setting, and loose files were not turned on here.
    EXPECT_FALSE(source.size("scenar/loose.scn"));

    EXPECT_TRUE(source.has_dir("sprlist"));
    // Case and outer slashes do not matter in a folder name.
    EXPECT_TRUE(source.has_dir("/Hnm/"));
    EXPECT_FALSE(source.has_dir("sprlist/credits.txt"));
    // The root has no folder name of its own, but it can still be listed with an empty name.
    EXPECT_FALSE(source.has_dir(""));
    EXPECT_FALSE(source.has_dir("scenar"));
    // Each folder appears once however many members it holds, in key case ("Hnm" becomes "HNM"),
    // sorted together with the files of the root.
    EXPECT_EQ(source.list(""), (std::vector<std::string> { "FOUR.DAT", "HNM", "ONLY3.DAT", "SPRLIST", "WAM" }));
    // Names come without their folder, and CREDITS.TXT appears once although three discs hold it.
    EXPECT_EQ(source.list("sprlist"), (std::vector<std::string> { "CREDITS.TXT", "SELEMENU.TXT" }));
    EXPECT_TRUE(source.list("nothing").empty());
}

TEST(BigFiles, LooseFilesJoinTheListingAndStayInside)
{
    auto files = four_discs();
    files->insert("SCENAR/LOOSE.SCN", bytes("loose bytes"));
    auto archive = mounted(files);
    // Loose files are turned on before the source is made, so that its copy of the settings
    // includes them.
    archive.set_loose_files(true);
    BigFiles source(archive);
    EXPECT_EQ(text(source.read("scenar\\loose.scn")), "loose bytes");
    EXPECT_EQ(text(source.read_at("scenar/loose.scn", 6, 5)), "bytes");
    EXPECT_TRUE(source.has_dir("scenar"));
    // The path would lead back to the same folder, but a ".." piece is refused before it is
    // resolved.
    EXPECT_FALSE(source.has_dir("scenar/../scenar"));
    EXPECT_EQ(source.list("scenar"), std::vector<std::string> { "LOOSE.SCN" });
    EXPECT_FALSE(source.size("../scenar/loose.scn"));
    // A refused folder lists as empty, just like one that does not exist.
    EXPECT_TRUE(source.list("..").empty());
}

} // namespace big_tests_file
