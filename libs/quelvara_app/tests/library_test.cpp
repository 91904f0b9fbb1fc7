// The game library file: reading with trimming and the older file, the
// list operations, saving, and never losing a file that did not read.
#include "quelvara_app/library/library.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace library_test {

namespace {

namespace fs = std::filesystem;
using quelvara_app::library::Error;
using quelvara_app::library::Library;
using quelvara_testing::read_text;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
using Paths = std::vector<fs::path>;

TEST(LibraryFile, LoadTrimsAndDropsRepeatedFolders)
{
    TempDir dir;
    // Spaces, a no-break space and CR around the first line; the third line
    // names the first folder again by its trimmed text.
    write_file(dir / "games.txt", "  /a/b \xC2\xA0\r\n\n/a/b/\n\t/c\n   \n");
    auto library = Library::load(dir.path());
    EXPECT_EQ(library.folders(), (Paths { "/a/b", "/c" }));
}

TEST(LibraryFile, OlderFileIsReadButNeverWritten)
{
    TempDir dir;
    write_file(dir / "game-folder.txt", "/old/game\n");
    auto library = Library::load(dir.path());
    EXPECT_EQ(library.folders(), (Paths { "/old/game" }));
    library.add("/new/game");
    ASSERT_TRUE(library.save(dir.path()));
    EXPECT_EQ(read_text(dir / "games.txt"), "/old/game\n/new/game\n");
    EXPECT_EQ(read_text(dir / "game-folder.txt"), "/old/game\n");
    // Once "games.txt" exists, the older file is not read.
    write_file(dir / "game-folder.txt", "/other\n");
    EXPECT_EQ(Library::load(dir.path()).folders(), (Paths { "/old/game", "/new/game" }));
}

TEST(LibraryFile, ListOperations)
{
    Library library;
    for (auto p : { "/g0", "/g1", "/g2", "/g3", "/g4" })
        EXPECT_TRUE(library.add(p));
    EXPECT_FALSE(library.add("/g2/"));
    library.played("/g3");
    EXPECT_EQ(library.folders(), (Paths { "/g3", "/g0", "/g1", "/g2", "/g4" }));
    library.played("/new");
    EXPECT_EQ(library.folders().front(), "/new");
    EXPECT_EQ(library.position("/g1//"), 3u);
    EXPECT_FALSE(library.position("/missing"));
    EXPECT_FALSE(library.remove(6));
    EXPECT_EQ(library.folders().size(), 6u);
    EXPECT_EQ(library.remove(0), fs::path("/new"));
    EXPECT_EQ(library.folders(), (Paths { "/g3", "/g0", "/g1", "/g2", "/g4" }));
}

TEST(LibraryFile, RelocateDropsOtherEntriesOfTheFolder)
{
    // Entries 0 and 4 go through links to two different folders when they
    // are added; then the second link is pointed at the first folder, so
    // both name the folder that entry 2 is relocated to.
    TempDir dir;
    fs::create_directories(dir / "one/g");
    fs::create_directories(dir / "two/g");
    fs::create_directory_symlink(dir / "one", dir / "l0");
    fs::create_directory_symlink(dir / "two", dir / "l4");
    Library library;
    for (auto p : { dir / "l0/g", dir / "a", dir / "b", dir / "c", dir / "l4/g" })
        ASSERT_TRUE(library.add(p));
    fs::remove(dir / "l4");
    fs::create_directory_symlink(dir / "one", dir / "l4");
    EXPECT_EQ(library.relocate(2, dir / "one/g"), 1u);
    EXPECT_EQ(library.folders(), (Paths { dir / "a", dir / "one/g", dir / "c" }));

    // Past the end: the folder is added, or found where it stands.
    EXPECT_EQ(library.relocate(10, "/z"), 3u);
    EXPECT_EQ(library.relocate(10, dir / "a/"), 0u);
    EXPECT_EQ(library.folders().size(), 4u);
    // In range with a folder no other entry names: replaced in place.
    EXPECT_EQ(library.relocate(3, "/y"), 3u);
    EXPECT_EQ(library.folders().back(), "/y");
}

TEST(LibraryFile, SaveWritesEveryUtf8FolderAndCreatesTheDataFolder)
{
    TempDir dir;
    Library library;
    ASSERT_TRUE(library.save(dir / "deep/data"));
    EXPECT_EQ(fs::file_size(dir / "deep/data/games.txt"), 0u);
    library.add("/caf\xC3\xA9");
    library.add(fs::path("/bad\xFFname"));
    library.add("/last");
    ASSERT_TRUE(library.save(dir / "deep/data"));
    EXPECT_EQ(read_text(dir / "deep/data/games.txt"), "/caf\xC3\xA9\n/last\n");
    // Nothing but the file is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "deep/data"), fs::directory_iterator()), 1);
}

TEST(LibraryFile, OnlyAPlayedFirstFolderIsTheLastPlayed)
{
    TempDir dir;
    Library library;
    EXPECT_FALSE(library.first_played()) << "empty";
    library.add("/g0");
    library.add("/g1");
    EXPECT_FALSE(library.first_played()) << "added, never played";
    ASSERT_TRUE(library.save(dir.path()));
    EXPECT_FALSE(fs::exists(dir / "last-played.txt"));
    EXPECT_FALSE(Library::load(dir.path()).first_played()) << "a new library read back";

    library.played("/g1");
    EXPECT_TRUE(library.first_played());
    ASSERT_TRUE(library.save(dir.path()));
    EXPECT_EQ(read_text(dir / "last-played.txt"), "/g1\n");
    auto again = Library::load(dir.path());
    EXPECT_EQ(again.folders(), (Paths { "/g1", "/g0" }));
    EXPECT_TRUE(again.first_played());

    // The played folder removed: the next one was not played.
    ASSERT_TRUE(again.remove(0));
    EXPECT_FALSE(again.first_played());
    ASSERT_TRUE(again.save(dir.path()));
    EXPECT_FALSE(fs::exists(dir / "last-played.txt"));
    // A played file naming another folder than the first marks nothing.
    write_file(dir / "last-played.txt", "/elsewhere\n");
    EXPECT_FALSE(Library::load(dir.path()).first_played());
}

TEST(LibraryFile, AnUnreadableFileIsKeptBesideTheNewOne)
{
    TempDir dir;
    std::string const foreign = "\xFF\xFE/not utf-8\n";
    write_file(dir / "games.txt", foreign);
    write_file(dir / "game-folder.txt", "/from/old\n");
    auto library = Library::load(dir.path());
    EXPECT_EQ(library.folders(), (Paths { "/from/old" }));
    ASSERT_TRUE(library.save(dir.path()));
    EXPECT_EQ(read_text(dir / "games.txt"), "/from/old\n");
    EXPECT_EQ(read_text(dir / "games.txt.unreadable"), foreign);
    // Later saves leave the kept file as it is.
    library.add("/more");
    ASSERT_TRUE(library.save(dir.path()));
    EXPECT_EQ(read_text(dir / "games.txt.unreadable"), foreign);

    // A list damaged again is kept too, beside the first one kept.
    std::string const again = "\xFF second\n";
    write_file(dir / "games.txt", again);
    auto reloaded = Library::load(dir.path());
    EXPECT_EQ(reloaded.folders(), (Paths { "/from/old" }));
    ASSERT_TRUE(reloaded.save(dir.path()));
    EXPECT_EQ(read_text(dir / "games.txt.unreadable"), foreign);
    EXPECT_EQ(read_text(dir / "games.txt.unreadable-2"), again);
}

// A failed save names the step, the file or folder it failed on and the
// system's reason, and the logged form shows "{file}: {reason}".
TEST(LibraryFile, FailedSavesReportWhichStepAndWhy)
{
    TempDir dir;
    write_file(dir / "file", "x");
    Library library;
    library.add("/g");
    auto folder = library.save(dir / "file/data");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().error, Error::CreateFolder);
    EXPECT_EQ(folder.error().path, dir / "file/data");
    EXPECT_EQ(folder.error().reason, std::make_error_code(std::errc::not_a_directory).message());
    // A folder where the file should be: the write fails, the folder stays
    // and no temporary file is left behind.
    fs::create_directories(dir / "data/games.txt");
    auto file = library.save(dir / "data");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().error, Error::Write);
    EXPECT_EQ(file.error().path, dir / "data/games.txt");
    EXPECT_EQ(file.error().reason, std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_EQ(quelvara_app::library::describe(file.error()),
        (dir / "data/games.txt").string() + ": " + std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_TRUE(fs::is_directory(dir / "data/games.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator()), 1);

    auto log = dir / "log.txt";
    write_file(log, "");
    ASSERT_TRUE(quelvara_base::log::install_file(log));
    library.save_logged(dir / "data");
    library.save_logged(dir / "file/data");
    auto const written = read_text(log);
    EXPECT_THAT(written,
        ::testing::HasSubstr("WARN  quelvara_app::library] " + quelvara_app::library::describe(file.error()) + "\n"));
    EXPECT_THAT(written,
        ::testing::HasSubstr("WARN  quelvara_app::library] " + quelvara_app::library::describe(folder.error()) + "\n"));
    EXPECT_EQ(written.find("cannot be"), std::string::npos);
}

TEST(LibraryFile, SymbolicLinkNamesTheSameFolder)
{
    TempDir dir;
    fs::create_directories(dir / "real/game");
    fs::create_directory_symlink(dir / "real", dir / "link");
    Library library;
    library.add(dir / "real/game");
    EXPECT_FALSE(library.add(dir / "link/game"));
    EXPECT_EQ(library.position(dir / "link/./game"), 0u);
    // A folder that no longer exists is the same only by its text.
    EXPECT_TRUE(library.add(dir / "gone/a"));
    EXPECT_TRUE(library.add(dir / "gone/./a"));
}

TEST(LibraryFile, EveryFolderNameReadsBack)
{
    // Names with line breaks, control characters, quotes, back-slashes or
    // white space at an end: each saved name reads back as itself, one line
    // an entry, and lines as older versions wrote them still read.
    TempDir dir;
    Paths const names {
        dir / "two\nlines",
        dir / "carriage\r",
        dir / "tab\there",
        dir / "bell\x07",
        dir / "\"quoted\"",
        dir / "back\\slash\n",
        fs::path(" /leading space"),
        dir / "trailing space ",
        fs::path("\"/starts with a quote"),
        dir / "plain",
    };
    Library library;
    for (auto const& name : names) {
        if (name.is_absolute() && name.native().find('/', 1) != std::string::npos)
            fs::create_directories(name);
        EXPECT_TRUE(library.add(name)) << name;
    }
    ASSERT_TRUE(library.save(dir.path()));
    auto text = read_text(dir / "games.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(names.size())) << text;
    EXPECT_EQ(Library::load(dir.path()).folders(), names);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), (dir / "plain").string() + "\n"); // plain names stay plain

    // Older lines: a back-slash outside quotes is part of the path.
    write_file(dir / "old/games.txt", "/games/back\\slash\n\"/games/quoted \\\"x\\\"\"\n\"/bad\\q\"\n/after\n");
    Library old;
    auto warnings = quelvara_testing::warnings_while([&] { old = Library::load(dir / "old"); });
    EXPECT_EQ(old.folders(), (Paths { "/games/back\\slash", "/games/quoted \"x\"", "/after" }));
    EXPECT_NE(warnings.find("line 3 does not read as a folder"), std::string::npos) << warnings;
}

TEST(LibraryFile, LongLinesAndTooManyEntriesAreDroppedWithAWarning)
{
    TempDir dir;
    std::string text = std::string(10 << 20, 'x') + "\n/kept\n";
    for (int i = 0; i < 2500; ++i)
        text += dir.path().string() + "/game" + std::to_string(i) + "\n";
    write_file(dir / "games.txt", text);
    // Existing folders: each one resolves, so every pair would be compared
    // by its canonical path.
    for (int i = 0; i < 2500; ++i)
        fs::create_directory(dir / ("game" + std::to_string(i)));
    Library library;
    auto warnings = quelvara_testing::warnings_while([&] { library = Library::load(dir.path()); });
    ASSERT_EQ(library.folders().size(), quelvara_app::library::kMaxEntries);
    EXPECT_EQ(library.folders()[0], fs::path("/kept"));
    EXPECT_EQ(library.folders()[1], dir / "game0");
    EXPECT_NE(warnings.find("line 1 is longer than 8192 bytes, skipped"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("more than 2000 games, the rest dropped"), std::string::npos) << warnings;
    // A repeated folder by another spelling is still found.
    EXPECT_FALSE(library.add(dir / "game5/."));
    EXPECT_EQ(library.position(dir / "./game7"), std::optional<std::size_t>(8));
}

} // namespace

} // namespace library_test
