// What the app reports when a game cannot be opened or started: the folder
// checks, the opener's typed errors, a headless start that failed, the
// watchdog without its thread, and the disc folders handed to game 3.
#include "quelvara_app/cli.h"
#include "quelvara_app/folder_check.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/game1/headless.h"
#include "quelvara_app/library/opened.h"
#include "quelvara_app/watchdog.h"
#include "quelvara3_data/exe.h"
#include "quelvara_formats/md5.h"
#include "quelvara_testing.h"
#include "quelvara_test_support/q5_media.h"
#include "quelvara_app/library/disc_help.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace open_errors_test {

using namespace quelvara_app;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
namespace fs = std::filesystem;

// Runs errno values through from_error_code() and message() in one pass, so a row fails if either
// the mapping or its wording changes.
TEST(FolderCheck, SystemErrorsAndTheirMessages)
{
    using folder_check::Error;
    struct Row {
        int code;
        Error error;
        std::string_view text;
    };
    // EACCES and EPERM share one error and one text: the user is told the same whether the system
    // refused by file mode or by operation.
    Row const rows[] = {
        { ENOENT, Error::NotFound, "no such folder" },
        { ENOTDIR, Error::NotAFolder, "not a folder" },
        { EACCES, Error::PermissionDenied, "permission denied" },
        { EPERM, Error::PermissionDenied, "permission denied" },
        { ENOMEM, Error::OutOfMemory, "out of memory" },
        { EIO, Error::Unreadable, "cannot be read" },
    };
    for (auto const& row : rows) {
        // The generic category makes the numbers count as errno values; the same integers under
        // another category could mean other errors.
        auto error = folder_check::from_error_code(std::error_code(row.code, std::generic_category()));
        EXPECT_EQ(error, row.error) << row.code;
        EXPECT_EQ(folder_check::message(error), row.text) << row.code;
    }
}

// Uses real files instead of made-up error codes, so what the file system answers is part of the
// test.
TEST(FolderCheck, WhatThePathHolds)
{
    TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directories(dir / "folder");
    EXPECT_TRUE(folder_check::check(dir / "folder"));
    EXPECT_EQ(folder_check::check(dir / "none").error(), folder_check::Error::NotFound);
    EXPECT_EQ(folder_check::check(dir / "file").error(), folder_check::Error::NotAFolder);
    // A path that runs through a regular file counts as "not a folder", although nothing exists at
    // that path either; only a name missing from a real folder, as above, is NotFound.
    EXPECT_EQ(folder_check::check(dir / "file/below").error(), folder_check::Error::NotAFolder);
}

// Checks the typed error and then its text, since text() picks its words from the error's other
// fields: `folder` for a folder failure, `image` for a damaged image.
TEST(OpenGame, ErrorsNameWhatHappened)
{
    TempDir dir;
    write_file(dir / "file", "x");
    // ISO 9660 puts its first volume descriptor at sector 16, byte 32768. With 40000 bytes the
    // file reaches past that sector's end at 34816, so what fails is the content there and not the
    // length.
    write_file(dir / "images/b.iso", std::string(40000, 'x'));
    // A neighbour that is no image must not become the subject of the error: the message below
    // names b.iso, although a.txt sorts before it.
    write_file(dir / "images/a.txt", "not an image");

    auto file = desktop::open_game(dir / "file");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().error, desktop::Error::Folder);
    EXPECT_EQ(file.error().folder, folder_check::Error::NotAFolder);
    EXPECT_EQ(desktop::text(file.error()), (dir / "file").string() + ": not a folder");

    auto images = desktop::open_game(dir / "images");
    ASSERT_FALSE(images);
    EXPECT_EQ(images.error().error, desktop::Error::DamagedImage);
    EXPECT_EQ(images.error().image, quelvara_data::DiscImageError::NoFileSystem);
    // The path in the text is that of the image, not of the folder that was opened, so the user
    // learns which file is bad.
    EXPECT_EQ(desktop::text(images.error()), (dir / "images/b.iso").string() + ": The file holds no ISO 9660 file system.");

    // What the system alone can cause (refused access, no memory) reads the same way.
    desktop::OpenError refused;
    // Filled by hand because a test cannot count on provoking these: an administrator's account,
    // for one, may read folders closed to others.
    refused.error = desktop::Error::Folder;
    refused.path = "/games/q1";
    refused.folder = folder_check::Error::PermissionDenied;
    EXPECT_EQ(desktop::text(refused), "/games/q1: permission denied");
    auto memory = refused;
    // The copy still carries PermissionDenied in `folder`; the text must follow `error` and leave
    // that stale field alone.
    memory.error = desktop::Error::OutOfMemory;
    EXPECT_EQ(desktop::text(memory), "/games/q1: out of memory");
}

TEST(OpenGame, AnImageCutShortIsDamagedNotAFolderWithoutTheGame)
{
    TempDir dir;
    // The tree lies beside dir/game and not in it, so the opener sees nothing but the image and
    // cannot find the loose program file.
    write_file(dir / "tree/quelvara.exe", std::string(20000, 'e'));
    write_file(dir / "tree/BIGCD1.BIG", std::string(300000, 'b'));
    q5_media::make_iso(dir / "tree", dir / "game/disc1.iso");
    // The copy stopped half way: the image's listing is whole, its files not.
    fs::resize_file(dir / "game/disc1.iso", fs::file_size(dir / "game/disc1.iso") / 2);

    auto opened = desktop::open_game(dir / "game");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().error, desktop::Error::DamagedImage);
    // Truncated, and not NoFileSystem as for b.iso above: the file system is still recognised, and
    // it is the listed files that reach past the end.
    EXPECT_EQ(opened.error().image, quelvara_data::DiscImageError::Truncated);
    auto const damaged = (dir / "game/disc1.iso").string()
        + ": The disc image is damaged: it is shorter than the files it lists, as when a copy stopped half way.";
    EXPECT_EQ(desktop::text(opened.error()), damaged);
    // The folder dialogue says the same.
    auto explained = setup::explain(dir / "game", quelvara_data::GameError::of(quelvara_data::GameError::Kind::ExeNotFound));
    // Only the start is compared, which leaves the dialogue free to add advice after it. The kind
    // handed in is ExeNotFound, yet the damaged image has to be the explanation given.
    EXPECT_EQ(explained.substr(0, damaged.size()), damaged) << explained;
}

// start_failure() judges from three things: the events so far, whether the engine was stepped at
// all, and what was asked to start. A result that tests false means no failure to report.
TEST(HeadlessStart, FailureFromTheEngineEvents)
{
    namespace event = quelvara_engine::engine::event;
    using Events = std::vector<quelvara_engine::engine::Event>;
    cli::CommandStart const new_game { 1, 0, 0 };
    cli::CommandStart const puzzle { 2, 4, 0 };
    // Holds a loaded world as well as a chapter; the empty lists below stand for a start in which
    // neither event came.
    Events const started { event::WamLoaded { "QUELV1.WAM" }, event::ChapterLoaded { 1 } };
    Events const box { event::ErrorBox { "Fichier introuvable" } };

    EXPECT_FALSE(start_failure(started, true, new_game));
    EXPECT_FALSE(start_failure({}, false, new_game)); // never stepped: nothing to tell yet
    EXPECT_FALSE(start_failure({}, true, puzzle));    // a puzzle needs no world
    // Ended, or still running its game step without a world.
    EXPECT_EQ(start_failure({}, true, new_game), "the game cannot start: its first world was not loaded");
    // An error box counts even for a puzzle, which is excused only from loading a world. The box's
    // own text is passed on to the user unchanged.
    EXPECT_EQ(start_failure(box, true, puzzle), "the game stopped on an error: Fichier introuvable");
}

TEST(Watchdog, ErrorMessage) { EXPECT_EQ(watchdog::message(watchdog::Error::NoThread), "the watchdog thread cannot be created"); }

TEST(CommandLine, DataDirErrorMessage)
{
    // The option is the last argument, so no folder follows it to be taken.
    std::vector<std::string> args { "--data-dir" };
    auto taken = cli::take_data_dir(args);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), cli::Error::DataDirWithoutFolder);
    EXPECT_EQ(cli::message(taken.error()), "--data-dir needs a folder");
}

namespace {

// The smallest file the build table reads as a Windows program: "MZ", the
// header offset at byte 60, "PE\0\0" there and the time stamp 8 bytes on.
quelvara_data::ByteVec tiny_program(std::uint32_t timestamp)
{
    // Everything not set below stays zero. The highest byte written is 139, well within the 256.
    quelvara_data::ByteVec bytes(256, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The header offset is a 32-bit little-endian number; 128 fits its lowest byte and the three
    // above are already zero. It has to agree with the place of "PE" below.
    bytes[60] = 128;
    bytes[128] = 'P';
    bytes[129] = 'E';
    // Writes the stamp lowest byte first: 0x3b9e70e9 becomes e9 70 9e 3b at bytes 136 to 139,
    // which is 128 + 8 onwards.
    for (int i = 0; i < 4; ++i)
        bytes[136 + i] = static_cast<std::uint8_t>(timestamp >> (8 * i));
    return bytes;
}

} // namespace

// Opens the same installation twice, with and without an extra folder to search, so the film can
// only have come from that folder.
TEST(Quelvara3, DiscFoldersAreSearchedForTheCds)
{
    TempDir dir;
    auto install = dir / "install";
    auto program = tiny_program(0x3b9e70e9);
    write_file(install / "Quelvara3.exe", program);
    write_file(install / "Datas/scenar/defnames.con", "names");
    // A copied CD 2 far from the installation.
    auto elsewhere = dir / "elsewhere";
    // The disc lies one level below `elsewhere`, and `elsewhere` is what gets passed on, so the
    // search has to look into subfolders.
    write_file(elsewhere / "cd2/Quelvara3.cd2", "");
    write_file(elsewhere / "cd2/Datas/video/film.bik", "film");

    auto builds = quelvara3_data::exe::BuildTable::shipped();
    // Copies a shipped row so that the fields not set below keep plausible values; this needs the
    // shipped table to have at least one row.
    quelvara3_data::exe::Build row = builds.rows()[0];
    row.id = "test-cd";
    row.kind = 0;
    row.exe_name = "Quelvara3.exe";
    // Digest, size and time stamp are taken from the very bytes written to Quelvara3.exe. Change
    // tiny_program() or its argument and the row still has to describe that file, or the build is
    // not recognised.
    row.md5 = quelvara_formats::md5::digest(program);
    row.exe_size = program.size();
    row.pe_timestamp = 0x3b9e70e9;
    builds.add(row);

    // Without folders to search there is still a CD source, only one with no discs, and reading
    // the film fails instead of opening the game failing.
    auto without = desktop::open_quelvara3(install, {}, builds);
    ASSERT_TRUE(without.cd_source());
    EXPECT_TRUE(without.cd_source()->discs().empty());
    EXPECT_FALSE(without.read("video/film.bik"));

    auto with = desktop::open_quelvara3(install, { elsewhere }, builds);
    ASSERT_TRUE(with.cd_source());
    // Has to be an ASSERT: the next line indexes the first disc.
    ASSERT_EQ(with.cd_source()->discs().size(), 1u);
    EXPECT_EQ(with.cd_source()->discs()[0].number, 2);
    // The name is relative to the disc's Datas folder: "video/film.bik" is found at
    // cd2/Datas/video/film.bik.
    auto film = with.read("video/film.bik");
    ASSERT_TRUE(film);
    EXPECT_EQ(std::string(film->begin(), film->end()), "film");
}

} // namespace open_errors_test
