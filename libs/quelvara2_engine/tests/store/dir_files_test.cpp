// Game 2's folder save store: entry paths and the names it refuses, safe
// writes, case-insensitive reads of listed names, removal and listing.
#include "quelvara2_engine/store/dir_files.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace store_dir_files_test {

using quelvara2_engine::store::DirFiles;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;

namespace {

// A view, not a copy: the text has to outlive the call that uses it, which string literals do.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

std::string text_of(std::optional<quelvara_engine::ByteVec> const& bytes)
{
    // The marker keeps a missing file apart from an empty one, which gives an empty string.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// The names of the files a folder holds, recursively.
std::vector<std::string> files_under(fs::path const& folder)
{
    std::vector<std::string> names;
    // The walk yields folders as well as files, so "save" itself appears in the result. Its order
    // is not specified, hence the sort before comparing.
    for (auto const& e : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Q2Store, PathJoinsTheParts)
{
    DirFiles store("/data/quelvara2");
    fs::path const slot = fs::path("/data/quelvara2") / "save" / "QVL01_02.SAV";
    // Both kinds of slash separate parts, and empty parts are dropped, so leading, doubled and
    // trailing slashes change nothing. No disk is touched here, and the folder need not exist.
    EXPECT_EQ(store.path("save\\QVL01_02.SAV"), slot);
    EXPECT_EQ(store.path("save/QVL01_02.SAV"), slot);
    EXPECT_EQ(store.path("save//QVL01_02.SAV/"), slot);
    EXPECT_EQ(store.path("/quelvr2.cfg"), store.path("quelvr2.cfg"));
    EXPECT_EQ(store.path("quelvr2.cfg"), fs::path("/data/quelvara2/quelvr2.cfg"));
}

TEST(Q2Store, NamesThatLeaveTheFolderAreRefused)
{
    TempDir dir;
    DirFiles store(dir / "game");
    // This file lies beside the store's folder, where the names with two dots would lead if they
    // were followed.
    quelvara_testing::write_file(dir / "outside.txt", std::string_view("secret"));
    // Any "." or ".." part is refused, even in "./quelvr2.cfg", which would stay inside. The last
    // name is given its length of 3, or the view would end at the zero byte and hold just "a".
    for (std::string_view name : std::initializer_list<std::string_view> { "", "/", "\\\\", ".", "..", "../outside.txt", "save/../../outside.txt",
             "save\\..\\..\\outside.txt", "./quelvr2.cfg", std::string_view("a\0b", 3) }) {
        EXPECT_FALSE(store.path(name)) << name;
        EXPECT_FALSE(store.read(name)) << name;
        auto logged = quelvara_testing::warnings_while([&] { EXPECT_FALSE(store.write(name, bytes_of("x"))) << name; });
        EXPECT_NE(logged.find("not a name inside the folder"), std::string::npos) << logged;
        store.remove(name);
    }
    EXPECT_EQ(quelvara_testing::read_text(dir / "outside.txt"), "secret");
    // Refused writes must fail before any folder is made, so the store's own folder still does not
    // exist.
    EXPECT_FALSE(fs::exists(dir / "game"));
}

TEST(Q2Store, WriteCreatesTheFoldersAndReplacesTheFile)
{
    TempDir dir;
    DirFiles store(dir / "game");
    ASSERT_TRUE(store.write("save/QVL00_00.SAV", bytes_of("first")));
    EXPECT_TRUE(fs::is_directory(dir / "game" / "save"));
    EXPECT_EQ(text_of(store.read("save/QVL00_00.SAV")), "first");
    ASSERT_TRUE(store.write("save\\QVL00_00.SAV", bytes_of("second, longer")));
    EXPECT_EQ(text_of(store.read("save/QVL00_00.SAV")), "second, longer");
    // An empty entry is still an entry: it reads back as empty, not as missing, and nothing of the
    // longer text remains.
    ASSERT_TRUE(store.write("save/QVL00_00.SAV", bytes_of("")));
    EXPECT_EQ(text_of(store.read("save/QVL00_00.SAV")), "");
    // No temporary file is left beside the entry.
    EXPECT_EQ(files_under(dir / "game"), (std::vector<std::string> { "save", "save/QVL00_00.SAV" }));
}

TEST(Q2Store, AFailedWriteGivesItsFileAndTheSystemsReasonAndLeavesWhatWasThere)
{
    TempDir dir;
    DirFiles store(dir / "game");
    // A folder stands where the file should go: the rename fails.
    quelvara_testing::write_file(dir / "game" / "quelvr2.cfg" / "inner", std::string_view("kept"));
    quelvara_engine::Written written;
    // The result is assigned inside the lambda so that the log and the error can both be examined
    // afterwards.
    std::string logged = quelvara_testing::warnings_while([&] { written = store.write("quelvr2.cfg", bytes_of("cfg")); });
    ASSERT_FALSE(written);
    // The error names the entry itself, not the temporary file that was to be renamed onto it.
    EXPECT_EQ(written.error().path, dir / "game" / "quelvr2.cfg");
    EXPECT_EQ(written.error().reason, "Is a directory");
    EXPECT_NE(logged.find("quelvara2_engine::store"), std::string::npos) << logged;
    EXPECT_NE(logged.find((dir / "game" / "quelvr2.cfg").string() + ": "), std::string::npos) << logged;
    EXPECT_EQ(quelvara_testing::read_text(dir / "game" / "quelvr2.cfg" / "inner"), "kept");
    // The failed write also clears away its temporary file: just the folder and its old content
    // remain.
    EXPECT_EQ(files_under(dir / "game"), (std::vector<std::string> { "quelvr2.cfg", "quelvr2.cfg/inner" }));

    // A file stands where the "save" folder should be made.
    quelvara_testing::write_file(dir / "game" / "save", std::string_view("a file"));
    logged = quelvara_testing::warnings_while([&] { written = store.write("save/QVL00_01.SAV", bytes_of("slot")); });
    ASSERT_FALSE(written);
    // Here the path is that of the folder that could not be made, not of the slot file inside it.
    EXPECT_EQ(written.error().path, dir / "game" / "save");
    EXPECT_EQ(written.error().reason, "Not a directory");
    EXPECT_NE(logged.find((dir / "game" / "save").string() + ": Not a directory"), std::string::npos) << logged;
    EXPECT_EQ(quelvara_testing::read_text(dir / "game" / "save"), "a file");
}

TEST(Q2Store, ReadGivesNothingForWhatIsNoFile)
{
    TempDir dir;
    DirFiles store(dir.path());
    // A folder with the name of a slot. Reading it gives nothing, just like a missing file or a
    // file in a missing folder, and none of the three is logged.
    fs::create_directories(dir / "save" / "QVL00_00.SAV");
    std::string logged = quelvara_testing::warnings_while([&] {
        EXPECT_FALSE(store.read("missing.txt"));
        EXPECT_FALSE(store.read("save/QVL00_00.SAV"));
        EXPECT_FALSE(store.read("save/missing/x"));
    });
    EXPECT_EQ(logged, "");
}

TEST(Q2Store, ListedNamesReadBackAndRemove)
{
    TempDir dir;
    DirFiles store(dir.path());
    quelvara_testing::write_file(dir / "Save" / "QVL00_03.SAV", std::string_view("slot 3"));
    quelvara_testing::write_file(dir / "Music_Copies.txt", std::string_view("copies"));
    auto names = store.list();
    // "Save" is not the folder "save" the store lists; only the top file shows.
    EXPECT_EQ(names, (std::vector<std::string> { "music_copies.txt" }));
    // Listed names are in lower case while the files keep theirs, so a read has to find the file
    // without regard to case.
    EXPECT_EQ(text_of(store.read("music_copies.txt")), "copies");
    // Reading is looser than listing: it accepts "Save" for "save", though the list passes that
    // folder over.
    EXPECT_EQ(text_of(store.read("save/qvl00_03.sav")), "slot 3");

    // With its exact name the folder is listed, and its files appear with the folder in front.
    fs::rename(dir / "Save", dir / "save");
    names = store.list();
    ASSERT_EQ(names, (std::vector<std::string> { "music_copies.txt", "save/qvl00_03.sav" }));
    for (auto const& name : names)
        EXPECT_TRUE(store.read(name)) << name;
    // The exact name wins over a case-insensitive match.
    quelvara_testing::write_file(dir / "save" / "qvl00_03.sav", std::string_view("lower"));
    // Two files now differ in case alone, which needs a file system that tells them apart. Each
    // spelling must reach its own file.
    EXPECT_EQ(text_of(store.read("save/qvl00_03.sav")), "lower");
    EXPECT_EQ(text_of(store.read("save/QVL00_03.SAV")), "slot 3");
    // Removal follows the same rule: the exact match goes and the upper-case file stays.
    store.remove("save/qvl00_03.sav");
    EXPECT_EQ(text_of(store.read("save/QVL00_03.SAV")), "slot 3");
    // No file has this exact spelling, so the match without regard to case is the one removed.
    store.remove("SAVE/qvl00_03.SAV");
    EXPECT_FALSE(fs::exists(dir / "save" / "QVL00_03.SAV"));
    store.remove("Music_Copies.TXT");
    EXPECT_EQ(store.list(), std::vector<std::string> {});
}

TEST(Q2Store, RemovingAMissingEntryLogsNothing)
{
    TempDir dir;
    DirFiles store(dir.path());
    EXPECT_EQ(quelvara_testing::warnings_while([&] {
        // Neither the file nor, for the second name, its folder exists; both count as already
        // removed.
        store.remove("quelvr2.cfg");
        store.remove("save/QVL00_00.SAV");
    }),
        "");
}

TEST(Q2Store, ListsTheFolderAndItsSaveFolder)
{
    TempDir dir;
    DirFiles store(dir.path());
    // A store whose folder does not exist yet lists as empty instead of failing.
    EXPECT_EQ(DirFiles(dir / "missing").list(), std::vector<std::string> {});
    quelvara_testing::write_file(dir / "quelvr2.cfg", std::string_view("c"));
    quelvara_testing::write_file(dir / "Music_Copies.txt", std::string_view("m"));
    quelvara_testing::write_file(dir / "save" / "QVL00_01.SAV", std::string_view("s"));
    quelvara_testing::write_file(dir / "save" / "old" / "QVL00_02.SAV", std::string_view("o"));
    // The list goes one level into "save" and no deeper, so the file under "save/old" is left out.
    // Names come in lower case and sorted.
    EXPECT_EQ(store.list(), (std::vector<std::string> { "music_copies.txt", "quelvr2.cfg", "save/qvl00_01.sav" }));

    // A link to a regular file counts; a link to a folder does not.
    fs::create_symlink(dir / "quelvr2.cfg", dir / "save" / "LINK.SAV");
    fs::create_directory_symlink(dir / "save" / "old", dir / "folder_link");
    EXPECT_EQ(store.list(),
        (std::vector<std::string> { "music_copies.txt", "quelvr2.cfg", "save/link.sav", "save/qvl00_01.sav" }));
}

} // namespace store_dir_files_test
