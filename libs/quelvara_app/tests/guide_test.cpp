// The guide texts for folders that do not open as game 1, and the report of
// an unknown edition.
#include "quelvara_app/game1/guide.h"

#include "quelvara_test_support/pe_programs.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace guide_test {

namespace {

using namespace quelvara_app::guide;
using quelvara_data::GameError;
using quelvara_data::MemFiles;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Byte i is i * 7 + seed, cut to eight bits: with seed 2 the bytes start 2, 9, 16, and i = 37
// gives 261, stored as 5. As 7 is odd, the sequence takes 256 steps to repeat. The same size and
// seed give the same bytes, so a test can build the expected content again instead of keeping a
// copy.
Bytes pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

TEST(Guide, PercentEncodingKeepsOnlyUnreservedBytes)
{
    // Encoding works on bytes, not characters: the two UTF-8 bytes of one accented letter become
    // two escapes. The slash is escaped too, so the result fits inside a query value.
    EXPECT_EQ(percent_encode("a b/\xC3\xA9"), "a%20b%2F%C3%A9");
    EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
    // The newline, 0x0A, keeps its leading zero: an escape has two hex digits even for small
    // bytes.
    EXPECT_EQ(percent_encode("|`\n"), "%7C%60%0A");
    EXPECT_EQ(md5_hex({}), "d41d8cd98f00b204e9800998ecf8427e");
}

// The error is ExeNotFound throughout, so the differences between the texts come from the names
// alone.
TEST(Guide, NoExecutableTextChosenByTheFolderNames)
{
    struct Case {
        char const* name;
        Names names;
        char const* start;
    };
    // Several rows hold names that match more than one text and so fix which one wins: a DVD side
    // folder goes before the zip and the iso beside it, and a cue sheet before a zip. Others are
    // near misses: autorun.exe without video_ts, an extension that is not at the end of the name,
    // "isozip" without its dot, and "bigc", which is too short for an archive name.
    Case const cases[] = {
        { "dvd_side_folder", { "face_a", "game.zip", "a.iso" }, "/f holds Zelk's DVD of the game" },
        { "dvd_root", { "autorun.exe", "video_ts" }, "/f holds Zelk's DVD of the game" },
        { "autorun_alone", { "autorun.exe" }, "The folder /f does not hold any of the games Quelvara Brisel plays." },
        { "cue_before_zip", { "game.cue", "game.zip" }, "The folder /f holds disc images that Quelvara Brisel cannot read" },
        { "chd", { "disc.chd" }, "The folder /f holds disc images that Quelvara Brisel cannot read" },
        { "extension_not_last", { "a.iso.txt", "isozip" }, "The folder /f does not hold any of the games Quelvara Brisel plays." },
        { "setup_exe_is_no_installer", { "setup.exe", "data.zip" }, "The folder /f holds archives (zip, 7z, rar)." },
        { "store_installer", { "setup_quelvara_1.0.exe" }, "The folder /f holds the Shelfmark Store installer" },
        { "mac_package", { "game.pkg" }, "The folder /f holds the Shelfmark Store installer" },
        { "archives_only", { "bigcd2.big" }, "The folder /f holds game archives but not quelvara.exe." },
        { "short_bigcd", { "bigc" }, "The folder /f does not hold any of the games Quelvara Brisel plays." },
        { "seven_zip", { "x.7z" }, "The folder /f holds archives (zip, 7z, rar)." },
        { "nothing", {}, "The folder /f does not hold any of the games Quelvara Brisel plays." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = explain(c.names, "/f", GameError::of(GameError::Kind::ExeNotFound));
        EXPECT_TRUE(text.starts_with(c.start)) << text;
    }
    // A folder of no game names every edition's program or folder.
    auto const none = explain({}, "/f", GameError::of(GameError::Kind::ExeNotFound));
    for (auto const* name : { "quelvara.exe", "quelvara2.exe", "Game.exe", "Quelvara3.exe", "Quelvara Tidefall.exe", "DATAS.cab" })
        EXPECT_NE(none.find(name), std::string::npos) << name;
    // Compared whole, since the table above checks only how each text starts. It also covers rar,
    // which no row of the table has.
    EXPECT_EQ(explain({ "x.rar" }, "/f", GameError::of(GameError::Kind::ExeNotFound)),
        "The folder /f holds archives (zip, 7z, rar).\n\nExtract them first (disc images inside them can then be read as they are), then "
        "choose the folder that holds the extracted files.");
}

// Here the error picks the text; the folder's names matter only for missing discs.
TEST(Guide, TextsOfTheOtherErrors)
{
    // The number given to the error comes back in the text as the program's size in bytes.
    auto unknown = explain({}, "/g", GameError::unknown_build(123456));
    EXPECT_TRUE(unknown.starts_with("The folder /g holds an quelvara.exe (123456 bytes) that Quelvara Brisel does not know")) << unknown;
    EXPECT_NE(unknown.find("\n\nYou can help support your edition: report it to the project."), std::string::npos);

    EXPECT_TRUE(explain({}, "/g", GameError::of(GameError::Kind::NoArchives)).starts_with("The folder /g holds quelvara.exe but none"));
    // The same kind of error has two wordings. With a disc image among the names, the player is
    // asked for images by disc number; with loose files, as in the next check, for the archive of
    // each missing disc, so disc 3 becomes BIGCD3.BIG.
    EXPECT_EQ(explain({ "a.iso" }, "/g", GameError::missing_discs({ 2, 4 })),
        "The disc images in /g hold the game, but not all of its four discs. Add the images of: disc 2, disc 4.");
    EXPECT_EQ(explain({ "quelvara.exe" }, "/g", GameError::missing_discs({ 3 })),
        "The folder /g holds the game, but not all of it.\n\nThe CD release spreads its files over four discs, one BIGCD file each. Copy "
        "these files into the folder:\n\u2022 BIGCD3.BIG, from disc 3\n\n(Installing from the CD only copies a few files: the game then "
        "reads the rest from the disc, which Quelvara Brisel does not do.)");
    // The side in the error is the one to turn to, not the one being read.
    EXPECT_EQ(explain({}, "/g", GameError::other_side('B')),
        "This version is on the other side of the DVD.\n\nTurn the disc over (side B) and play it again, or give Quelvara Brisel the images "
        "(or copies) of both sides in one folder.");
    EXPECT_TRUE(explain({}, "/g", GameError::of(GameError::Kind::SideIncomplete)).starts_with("/g holds a language of Zelk's DVD"));
}

// A file that is there but cannot be read is told with its own reason: only
// a refusal of the system asks for the file's rights to be changed.
TEST(Guide, AnUnreadableFileIsToldWithItsReason)
{
    struct Case {
        GameError error;
        std::string text;
    };
    std::string const rights = "BIGCD1.BIG in the folder /g cannot be read: permission denied.\n\nAllow your user to read the game's files "
                               "(for example: chmod -R a+rX on the folder), then play again.";
    // The reason changes only the first sentence; the advice to copy the file again is the same
    // for each of these cases.
    auto again = [](std::string_view reason) {
        return fmt::format("BIGCD1.BIG in the folder /g cannot be read: {}.\n\nCopy BIGCD1.BIG again from the game's disc (or from the "
                           "installation it came from), then play again.",
            reason);
    };
    // The first two rows expect one text: an error made without a reason reads as "permission
    // denied".
    Case const cases[] = {
        { GameError::unreadable("BIGCD1.BIG"), rights },
        { GameError::unreadable("BIGCD1.BIG", "permission denied"), rights },
        { GameError::unreadable("BIGCD1.BIG", "empty"), again("empty") },
        { GameError::unreadable("BIGCD1.BIG", "not a BIG archive"), again("not a BIG archive") },
        { GameError::unreadable("BIGCD1.BIG", "not a regular file"), again("not a regular file") },
        { GameError::unreadable("BIGCD1.BIG", "too large"), again("too large") },
    };
    for (auto const& c : cases)
        EXPECT_EQ(explain({}, "/g", c.error), c.text) << c.error.reason;
}

TEST(Guide, ReportOfAnUnknownEdition)
{
    MemFiles files;
    // At 7000 bytes the program is longer than the 5000 that the head digest covers, so the whole
    // and head digests are taken over different data.
    auto exe = pe_programs::build({ .size = 7000, .timestamp = 0x12AB34CD, .fill = "guide" });
    files.insert("QUELVARA.EXE", exe);
    // Lower case on purpose: the report must still find the archive, and lists it in capitals.
    // Discs 1 and 3 have no archive here, so two entries are expected.
    files.insert("bigcd2.big", pattern(9000, 2));
    files.insert("BIGCD4.BIG", pattern(100, 4));
    Names names;
    // The names go in from n099 down to n000. The report must sort them before it keeps 60:
    // cutting first would leave n099 to n040, and the list would start at n040 instead of n000.
    for (int i = 99; i >= 0; --i)
        names.push_back(fmt::format("n{:03}", i));
    auto report = EditionReport::collect(files, names, true);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exe_size, 7000u);
    EXPECT_EQ(report->timestamp, 0x12AB34CDu);
    EXPECT_EQ(report->md5, md5_hex(exe));
    EXPECT_EQ(report->md5_head, md5_hex(std::span(exe).first(5000)));
    auto big2 = pattern(9000, 2);
    ASSERT_EQ(report->files.size(), 2u);
    // Of the 9000 bytes only the first 5000 are hashed; the 100-byte archive below is shorter than
    // that and is hashed whole.
    EXPECT_EQ(report->files[0], (EditionReport::File { "BIGCD2.BIG", 9000, md5_hex(std::span(big2).first(5000)) }));
    EXPECT_EQ(report->files[1], (EditionReport::File { "BIGCD4.BIG", 100, md5_hex(pattern(100, 4)) }));
    ASSERT_EQ(report->names.size(), 60u);
    EXPECT_EQ(report->names.front(), "n000");
    EXPECT_EQ(report->names.back(), "n059");

    auto [title, body] = report->issue("linux", "Quelvara Brisel 1.0.2 (abcdef0)");
    EXPECT_EQ(title, "New edition: quelvara.exe of 7000 bytes");
    EXPECT_TRUE(body.starts_with("Quelvara Brisel did not recognise this edition of the game.\n\n**Where does this copy come from?** (CD with "
                                 "its language and publisher, DVD, download, patch...): \n\n## Identifiers (filled in by Quelvara Brisel)\n\n| | |\n"
                                 "|---|---|\n| quelvara.exe size | 7000 |\n| PE timestamp | 0x12ab34cd |\n"));
    // The two rows are searched for as one string, so the archives must follow the disc image row
    // directly.
    EXPECT_NE(body.find("| read from disc images | yes |\n| BIGCD2.BIG | 9000 bytes, head md5 `"), std::string::npos) << body;
    EXPECT_NE(body.find("\nFiles in the folder: n000, n001, "), std::string::npos);
    // Ending on n059 shows that the issue's text carries the shortened list too.
    EXPECT_TRUE(body.ends_with("n059\n\nQuelvara Brisel 1.0.2 (abcdef0) on linux\n")) << body;

    auto url = report->url("linux", "v");
    EXPECT_TRUE(url.starts_with(std::string(kNewIssueUrl) + "?labels=new%20edition&title=New%20edition%3A%20quelvara.exe%20of%207000%20bytes&body="));
    // Checked over the whole address, so a space left unescaped in the body fails here as well.
    EXPECT_EQ(url.find(' '), std::string::npos);
}

TEST(Guide, SmallOrForeignExecutablesAndNoExecutable)
{
    MemFiles files;
    // Being shorter than 5000 bytes, this program has a head digest equal to its full one.
    auto exe = pattern(3000, 9); // no "MZ"
    files.insert("quelvara.exe", exe);
    auto report = EditionReport::collect(files, {}, false);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->md5_head, report->md5);
    // Without a PE header the timestamp stays empty and the report is still made; the issue then
    // shows "none" in that row.
    EXPECT_FALSE(report->timestamp);
    EXPECT_TRUE(report->files.empty());
    EXPECT_NE(report->issue("macos", "v").second.find("| PE timestamp | none |"), std::string::npos);
    // With no program among the files there is nothing to identify, so no report comes back.
    EXPECT_FALSE(EditionReport::collect(MemFiles(), {}, false));
}

} // namespace

} // namespace guide_test
