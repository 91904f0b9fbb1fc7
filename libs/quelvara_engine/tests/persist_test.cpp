// Folder and memory save stores, and the data-folder rules.
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/persist_dir.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quelvara_engine;
using quelvara_testing::read_text;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
namespace fs = std::filesystem;

namespace {

std::string text_of(std::optional<ByteVec> const& b) { return b ? std::string(b->begin(), b->end()) : "<none>"; }

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(DirStore, KeepsTheSpellingOfAnExistingEntry)
{
    TempDir dir;
    write_file(dir / "Settings.INI", "old");
    DirStore store(dir.path());
    EXPECT_EQ(text_of(store.read("settings.ini")), "old");
    EXPECT_TRUE(store.write_text("settings.ini", "new"));
    EXPECT_EQ(read_text(dir / "Settings.INI"), "new");
    EXPECT_FALSE(fs::exists(dir / "settings.ini") && !fs::equivalent(dir / "settings.ini", dir / "Settings.INI"));
    EXPECT_FALSE(fs::exists(dir / "Settings.tmp")); // nothing left behind on success
    EXPECT_EQ(store.list(), std::vector<std::string> { "settings.ini" });
}

TEST(DirStore, CreatesMissingFoldersAndListsOnlyFiles)
{
    TempDir dir;
    DirStore store(dir / "a" / "b");
    EXPECT_TRUE(store.list().empty());
    EXPECT_TRUE(store.write_text("Players.QVL", "p"));
    EXPECT_TRUE(store.write_text("noext", "n"));
    fs::create_directories(dir / "a" / "b" / "Folder");
    EXPECT_EQ(sorted(store.list()), (std::vector<std::string> { "noext", "players.qvl" }));
    EXPECT_EQ(text_of(store.read("PLAYERS.qvl")), "p");
    store.remove("players.qvl");
    store.remove("never-there");
    EXPECT_EQ(store.list(), std::vector<std::string> { "noext" });
}

TEST(DirStore, FailedWriteLeavesTheOldEntryIntact)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    DirStore store(dir.path());
    ASSERT_TRUE(store.write_text("players.qvl", "precious"));
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_FALSE(store.write_text("players.qvl", "half"));
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(text_of(store.read("players.qvl")), "precious");
}

TEST(DirStore, RenameFailureLeavesTheOldEntryAndTheTemporaryFile)
{
    TempDir dir;
    DirStore store(dir.path());
    ASSERT_TRUE(store.write_text("players.qvl", "precious"));
    // The temporary name is taken by a non-empty folder: the write cannot complete.
    write_file(dir / "players.tmp" / "x", "block");
    EXPECT_FALSE(store.write_text("players.qvl", "half"));
    EXPECT_EQ(text_of(store.read("players.qvl")), "precious");
}

TEST(DirStore, NamesNeverLeaveTheFolder)
{
    TempDir dir;
    DirStore store(dir / "store");
    for (auto name : { "../escape.txt", "..", ".", "a/b", "a\\b", "", "/etc/passwd" }) {
        EXPECT_FALSE(store.write_text(name, "x")) << name;
        EXPECT_FALSE(store.read(name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
}

TEST(MemStore, NamesAreLowered)
{
    MemStore store;
    EXPECT_TRUE(store.write_text("A.BIN", "1"));
    EXPECT_TRUE(store.write_text("c.bin", "3"));
    EXPECT_TRUE(store.write_text("B.bin", "2"));
    EXPECT_EQ(text_of(store.read("a.bin")), "1");
    EXPECT_EQ(store.list(), (std::vector<std::string> { "a.bin", "b.bin", "c.bin" }));
    store.remove("C.BIN");
    EXPECT_FALSE(store.read("c.bin"));
}

TEST(DataDir, OrderOfChoice)
{
    fs::path const cmd = "/cmd", portable = "/p/data", user = "/home/u/.local/share/quelvara-brisel";
    struct Row {
        std::optional<fs::path> override_dir;
        std::optional<std::string_view> env;
        std::optional<fs::path> portable;
        std::optional<fs::path> user;
        std::optional<std::pair<fs::path, DataDirSource>> expected;
    } const rows[] = {
        { cmd, "/env", portable, user, std::pair { cmd, DataDirSource::CommandLine } },
        { fs::path(), "/env", portable, user, std::pair { fs::path("/env"), DataDirSource::Environment } },
        { std::nullopt, "", portable, user, std::pair { portable, DataDirSource::Portable } },
        { std::nullopt, std::nullopt, std::nullopt, user, std::pair { user, DataDirSource::PerUser } },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt },
    };
    for (auto const& r : rows) {
        auto got = resolve_data_dir(r.override_dir, r.env, r.portable, r.user);
        ASSERT_EQ(got.has_value(), r.expected.has_value());
        if (got) {
            EXPECT_EQ(got->folder, r.expected->first);
            EXPECT_EQ(got->source, r.expected->second);
        }
    }
}

TEST(DataDir, PortableBasesPreferTheBundleFolder)
{
    TempDir dir;
    auto exe = dir / "Game.app" / "Contents" / "MacOS" / "prog";
    write_file(exe, "");
    auto bases = portable_bases(exe, true);
    ASSERT_EQ(bases.size(), 2u);
    EXPECT_EQ(bases[0], dir.path());
    EXPECT_EQ(bases[1], exe.parent_path());
    EXPECT_EQ(portable_bases(exe, false).size(), 1u);
    EXPECT_EQ(portable_bases(dir / "Game.APP" / "Contents" / "MacOS" / "prog", true).size(), 2u);
    EXPECT_EQ(portable_bases(dir / "Game.app" / "Contents" / "Other" / "prog", true).size(), 1u);
    EXPECT_TRUE(portable_bases(std::nullopt, true).empty());

    // Nothing marks a base yet.
    EXPECT_FALSE(portable_data_dir(bases));
    // portable.txt inside the bundle is looked at only while the bundle's folder has nothing.
    write_file(exe.parent_path() / "portable.txt", "");
    EXPECT_EQ(portable_data_dir(bases), exe.parent_path() / "data");
    write_file(dir / "portable.txt", "");
    EXPECT_EQ(portable_data_dir(bases), dir / "data");
}

TEST(DataDir, AFileNamedDataIsNoPortableBase)
{
    TempDir dir;
    write_file(dir / "data", "not a folder");
    EXPECT_FALSE(portable_data_dir({ dir.path() }));
    fs::remove(dir / "data");
    fs::create_directories(dir / "data");
    EXPECT_EQ(portable_data_dir({ dir.path() }), dir / "data");
}

TEST(DataDir, OverrideWins)
{
    set_data_dir_override("/somewhere/else");
    auto d = data_dir_and_source();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->folder, fs::path("/somewhere/else"));
    EXPECT_EQ(d->source, DataDirSource::CommandLine);
    EXPECT_EQ(source_name(d->source), "CommandLine");
}
