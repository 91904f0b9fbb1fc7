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
    EXPECT_EQ(quelvara_base::read_regular_file(dir / "game.dat"), (std::vector<std::uint8_t> { 't', 'w', 'e', 'l', 'v', 'e', ' ', 'b', 'y', 't', 'e', 's' }));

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
    EXPECT_EQ(quelvara_base::open_regular_file("/dev/null").error(), OpenError::NotRegularFile);
    EXPECT_EQ(quelvara_base::message(OpenError::NotRegularFile), "not a regular file");
}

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
    std::filesystem::resize_file(dir / "big.ini", std::uint64_t(1) << 32);
    EXPECT_EQ(quelvara_base::read_regular_file(dir / "big.ini", 65536).error(), OpenError::TooLarge);
    EXPECT_EQ(quelvara_base::message(OpenError::TooLarge), "too large");
}

TEST(RegularFile, UnreadableFileIsPermissionDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    TempDir dir;
    quelvara_testing::write_file(dir / "locked.dat", "x");
    ASSERT_EQ(::chmod((dir / "locked.dat").c_str(), 0), 0);
    EXPECT_EQ(quelvara_base::open_regular_file(dir / "locked.dat").error(), OpenError::PermissionDenied);
}

} // namespace

} // namespace regular_file_test
