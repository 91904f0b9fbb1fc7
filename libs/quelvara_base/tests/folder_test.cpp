// Folder listings with their entries' types, and the scan that reads each
// folder once.
#include "quelvara_base/folder.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace folder_test {

namespace {

namespace fs = std::filesystem;
using quelvara_base::EntryType;
using quelvara_base::FolderScan;
using quelvara_testing::TempDir;

// Builds small temporary folders and checks which type each listed entry gets and how a scan saves
// repeated readings. The listing functions take no scan argument: while a FolderScan is alive they
// answer from what it has kept, and its readings count tells which calls really read a folder.
// Entries are looked up by file name, so the checks don't depend on listing order.
EntryType type_named(quelvara_base::FolderEntries const& entries, std::string const& name)
{
    auto it = std::find_if(entries.begin(), entries.end(), [&](auto const& e) { return e.path.filename() == name; });
    return it == entries.end() ? EntryType::Missing : it->type;
}

TEST(Folder, ListingGivesEachEntrysTypeLinksFollowed)
{
    TempDir dir;
    std::ofstream(dir / "file.dat") << "x";
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "sub", dir / "to_sub");
    fs::create_symlink(dir / "file.dat", dir / "to_file");
    // The target is never created. Following the link gives Missing, yet the link itself must
    // still be listed.
    fs::create_symlink(dir / "nowhere", dir / "broken");

    auto read = quelvara_base::read_folder(dir.path());
    ASSERT_TRUE(read);
    auto const& entries = **read;
    // Needed beside the type checks: type_named also answers Missing for a name that is not
    // listed, so a dropped broken link would otherwise go unnoticed.
    EXPECT_EQ(entries.size(), 6u);
    struct Case {
        char const* name;
        EntryType type;
    };
    for (auto [name, type] : { Case { "file.dat", EntryType::File }, Case { "sub", EntryType::Folder },
             Case { "pipe", EntryType::Other }, Case { "to_sub", EntryType::Folder }, Case { "to_file", EntryType::File },
             Case { "broken", EntryType::Missing } })
        EXPECT_EQ(type_named(entries, name), type) << name;

    auto paths = quelvara_base::list_folder(dir.path());
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->size(), 6u);
    EXPECT_FALSE(quelvara_base::read_folder(dir / "file.dat"));
    EXPECT_FALSE(quelvara_base::list_folder(dir / "missing"));
}

TEST(Folder, AScanReadsEachFolderOnceAndKeepsWhatItRead)
{
    TempDir dir;
    std::ofstream(dir / "a.dat");
    fs::create_directory(dir / "sub");
    {
        // The scan is in force until the enclosing block ends; the listing after the block sees
        // the new file for that reason.
        FolderScan scan;
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(quelvara_base::read_folder(dir.path()));
            ASSERT_TRUE(quelvara_base::list_folder(dir / "sub"));
        }
        // Ten calls on two folders cost two readings.
        EXPECT_EQ(scan.readings(), 2u);
        // Within the scan the folder is given as first read.
        std::ofstream(dir / "b.dat");
        // Still a.dat and sub, although b.dat is on disk by now.
        EXPECT_EQ((*quelvara_base::read_folder(dir.path()))->size(), 2u);
        {
            FolderScan inner; // nested: the outer scan stays in charge
            EXPECT_EQ((*quelvara_base::read_folder(dir.path()))->size(), 2u);
        }
        EXPECT_EQ(scan.readings(), 2u);
    }
    // Without a scan every listing is read anew.
    EXPECT_EQ((*quelvara_base::read_folder(dir.path()))->size(), 3u);
}

TEST(Folder, AScanKeepsOnlyTheLatestFolders)
{
    TempDir dir;
    // Four folders more than a scan keeps, so the earliest ones must be pushed out.
    std::size_t const n = FolderScan::kMaxFolders + 4;
    for (std::size_t i = 0; i < n; ++i)
        fs::create_directory(dir / fmt::format("f{}", i));
    FolderScan scan;
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_TRUE(quelvara_base::read_folder(dir / fmt::format("f{}", i)));
    EXPECT_EQ(scan.readings(), n);
    // The newest are kept; the first ones were let go and are read again.
    ASSERT_TRUE(quelvara_base::read_folder(dir / fmt::format("f{}", n - 1)));
    // Unchanged, as the newest folder was answered from the scan.
    EXPECT_EQ(scan.readings(), n);
    ASSERT_TRUE(quelvara_base::read_folder(dir / "f0"));
    EXPECT_EQ(scan.readings(), n + 1);
}

} // namespace

} // namespace folder_test
