// Opening game files: only regular files open, and special files never block.
#include "quelvara_base/regular_file.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace regular_file_test {

namespace {

using quelvara_base::OpenError;
using quelvara_testing::TempDir;

// The names in the table go through both open_regular_file and read_regular_file, so the two must
// agree on the error. A folder, a FIFO and a device exist but are refused for their type, which is
// a different answer from a missing name.
TEST(RegularFile, KindsOfNames)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "game.dat", "twelve bytes");
    std::filesystem::create_directories(dir / "folder");
    // A FIFO with no writer: a plain blocking open of it would never return.
    ASSERT_EQ(::mkfifo((dir / "disc.iso").c_str(), 0600), 0);

    auto file = quelvara_base::open_regular_file(dir / "game.dat");
    ASSERT_TRUE(file);
    EXPECT_GE(file->fd(), 0);
    EXPECT_EQ(file->size(), 12u);
    // The contents are compared as raw bytes, so an added terminator or a dropped byte would fail
    // here.
    EXPECT_EQ(quelvara_base::read_regular_file(dir / "game.dat"), (std::vector<std::uint8_t> { 't', 'w', 'e', 'l', 'v', 'e', ' ', 'b', 'y', 't', 'e', 's' }));

    // "game.dat/below" uses a regular file as if it were a folder. POSIX reports that as ENOTDIR,
    // not ENOENT, and the table expects both to come out as NotFound.
    struct Row {
        char const* name;
        OpenError error;
    } const rows[] = {
        { "missing.dat", OpenError::NotFound },
        { "game.dat/below", OpenError::NotFound },
        { "folder", OpenError::NotRegularFile },
        { "disc.iso", OpenError::NotRegularFile },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(quelvara_base::open_regular_file(dir / r.name).error(), r.error) << r.name;
        EXPECT_EQ(quelvara_base::read_regular_file(dir / r.name).error(), r.error) << r.name;
    }
    // /dev/null opens at once and reads as empty, so without a check of its type it would pass for
    // an empty file.
    EXPECT_EQ(quelvara_base::open_regular_file("/dev/null").error(), OpenError::NotRegularFile);
    EXPECT_EQ(quelvara_base::message(OpenError::NotRegularFile), "not a regular file");
}

// The cap is inclusive: 8 bytes pass a cap of 8 and fail a cap of 7. A file over the cap gives an
// error, not its first bytes.
TEST(RegularFile, ReadStopsAtTheCap)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "small.ini", "12345678");
    EXPECT_EQ(quelvara_base::read_regular_file(dir / "small.ini", 8)->size(), 8u);
    EXPECT_EQ(quelvara_base::read_regular_file(dir / "small.ini", 7).error(), OpenError::TooLarge);
    // A sparse file far past the cap is refused without reading it.
    {
        std::ofstream big(dir / "big.ini", std::ios::binary);
    }
    // The stream's scope has closed the empty file by now, and resize_file sets its length to 4
    // GiB without writing data. The cast matters: shifting a 32-bit int by 32 is undefined.
    std::filesystem::resize_file(dir / "big.ini", std::uint64_t(1) << 32);
    EXPECT_EQ(quelvara_base::read_regular_file(dir / "big.ini", 65536).error(), OpenError::TooLarge);
    EXPECT_EQ(quelvara_base::message(OpenError::TooLarge), "too large");
}

TEST(RegularFile, UnreadableFileIsPermissionDenied)
{
    // Root passes the permission check whatever the mode bits say, so the open below would succeed
    // and the test would fail for no fault of the library.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    TempDir dir;
    quelvara_testing::write_file(dir / "locked.dat", "x");
    // Mode 0 shuts out the owner too, so the content has to be written before this call.
    ASSERT_EQ(::chmod((dir / "locked.dat").c_str(), 0), 0);
    EXPECT_EQ(quelvara_base::open_regular_file(dir / "locked.dat").error(), OpenError::PermissionDenied);
}

} // namespace

namespace {

using quelvara_base::FileKind;

// Every kind of damage a file of each kind may carry, read whole and in a
// range: each gives its error, and none blocks or allocates the file's
// declared length.
TEST(RegularFile, DamageOfEveryKind)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The link leads to a device that yields zeros without end, so a reader that ran until end of
    // file would never return.
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    // create_symlink does not need its target to exist, so loop_a can point at loop_b before that
    // is made. Opening either one fails with ELOOP, which the table expects as NotRegularFile, not
    // NotFound.
    std::filesystem::create_symlink(dir / "loop_b", dir / "loop_a");
    std::filesystem::create_symlink(dir / "loop_a", dir / "loop_b");
    {
        std::ofstream sparse(dir / "sparse", std::ios::binary);
    }
    // 2 GiB, never written: a reader that allocated its length would need it.
    std::filesystem::resize_file(dir / "sparse", std::uint64_t(2) << 30);

    struct Damage {
        char const* name;
        OpenError whole;
        OpenError range; // the first 4 KiB
    } const damages[] = {
        { "missing", OpenError::NotFound, OpenError::NotFound },
        { "folder", OpenError::NotRegularFile, OpenError::NotRegularFile },
        { "fifo", OpenError::NotRegularFile, OpenError::NotRegularFile },
        { "zero", OpenError::NotRegularFile, OpenError::NotRegularFile },
        { "loop_a", OpenError::NotRegularFile, OpenError::NotRegularFile },
    };
    // The kind chooses the size cap, and the table is repeated for each one to show that the cap
    // does not change which error a damaged name gives.
    for (auto kind : { FileKind::Settings, FileKind::Text, FileKind::Save, FileKind::Program, FileKind::Data, FileKind::Media, FileKind::Archive }) {
        for (auto const& d : damages) {
            EXPECT_EQ(quelvara_base::read_regular_file(dir / d.name, kind).error(), d.whole) << d.name;
            EXPECT_EQ(quelvara_base::read_regular_file_at(dir / d.name, 0, 4096, kind).error(), d.range) << d.name;
        }
        // Every kind's cap is below the sparse file's size.
        EXPECT_LT(quelvara_base::max_bytes(kind), std::uint64_t(2) << 30);
        EXPECT_EQ(quelvara_base::read_regular_file(dir / "sparse", kind).error(), OpenError::TooLarge);
        // The file does have these 2 GiB, so the range is not past its end. The requested length
        // alone breaks the cap.
        EXPECT_EQ(quelvara_base::read_regular_file_at(dir / "sparse", 0, std::uint64_t(2) << 30, kind).error(), OpenError::TooLarge);
        // A small range of it is read.
        EXPECT_EQ(quelvara_base::read_regular_file_at(dir / "sparse", 1 << 20, 16, kind), std::vector<std::uint8_t>(16, 0));
    }
}

TEST(RegularFile, RangesAreCheckedBeforeReading)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "menu.txt", "0123456789");
    auto const at = [&](std::uint64_t offset, std::uint64_t length) {
        return quelvara_base::read_regular_file_at(dir / "menu.txt", offset, length, FileKind::Text);
    };
    EXPECT_EQ(at(2, 3), (std::vector<std::uint8_t> { '2', '3', '4' }));
    // An offset equal to the size is still valid for an empty range; one further, as in at(11, 0),
    // is not.
    EXPECT_EQ(at(10, 0), std::vector<std::uint8_t> {});
    // 8 + 3 = 11 is past the 10 bytes, and the whole range is refused instead of being cut down to
    // "89".
    EXPECT_EQ(at(8, 3).error(), OpenError::OutOfRange);
    EXPECT_EQ(at(11, 0).error(), OpenError::OutOfRange);
    // In 64 bits UINT64_MAX + 1 wraps to 0, so a check that only compared the sum with the size
    // would let this through.
    EXPECT_EQ(at(UINT64_MAX, 1).error(), OpenError::OutOfRange);
    // This range is both past the end and over the cap; the expected error shows that the cap
    // decides first.
    EXPECT_EQ(at(0, UINT64_MAX).error(), OpenError::TooLarge);

    auto file = quelvara_base::open_regular_file(dir / "menu.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(quelvara_base::read_range(file->fd(), 0, 10, 9).error(), OpenError::TooLarge);
    // The last argument caps the length, not the end of the range: the range ends at 10, above the
    // cap of 9, but asks for one byte.
    EXPECT_EQ(quelvara_base::read_range(file->fd(), 9, 1, 9), std::vector<std::uint8_t> { '9' });
}

TEST(RegularFile, KindsByName)
{
    // The upper-case rows need the extension matched without regard to case. In
    // "folder.ini/noextension" the dot belongs to the folder, so it must not count, and a name
    // with no extension falls back to Data.
    struct Row {
        char const* name;
        FileKind kind;
    } const rows[] = {
        { "settings.ini", FileKind::Settings },
        { "Quelvara3.CFG", FileKind::Settings },
        { "loc/Menu.txt", FileKind::Text },
        { "defnames.con", FileKind::Text },
        { "GUI/MainMenu.lua", FileKind::Text },
        { "quelvara2.exe", FileKind::Program },
        { "Datas/spr/Interface.spr", FileKind::Data },
        { "dialog/body.HNM", FileKind::Media },
        { "data1.cab", FileKind::Archive },
        { "folder.ini/noextension", FileKind::Data },
        { "", FileKind::Data },
    };
    for (auto const& r : rows)
        EXPECT_EQ(quelvara_base::kind_of_name(r.name), r.kind) << r.name;
    EXPECT_LT(quelvara_base::max_bytes(FileKind::Settings), quelvara_base::max_bytes(FileKind::Data));
}

TEST(RegularFile, MessagesNameTheFile)
{
    // The overload with a path puts the path and ": " in front of the plain message.
    EXPECT_EQ(quelvara_base::message(OpenError::NotRegularFile, "/games/q4/options.xml"), "/games/q4/options.xml: not a regular file");
    EXPECT_EQ(quelvara_base::message(OpenError::OutOfRange), "shorter than its contents say");
}

} // namespace

} // namespace regular_file_test
