// Folder and memory save stores, and the data-folder rules.
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/persist_dir.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace persist_test {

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

// The names in a folder that are temporary files of the store.
std::vector<std::string> temporary_files(fs::path const& folder)
{
    std::vector<std::string> out;
    for (auto const& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp")
            out.push_back(entry.path().filename().string());
    }
    return out;
}

TEST(DirStore, RenameFailureRemovesTheTemporaryFile)
{
    TempDir dir;
    DirStore store(dir.path());
    ASSERT_TRUE(store.write_text("players.qvl", "precious"));
    // The entry's name is taken by a non-empty folder: the rename fails.
    write_file(dir / "save.dat" / "x", "block");
    EXPECT_EQ(store.last_error(), "");
    EXPECT_FALSE(store.write_text("save.dat", "half"));
    EXPECT_EQ(store.last_error(), "Is a directory"); // the system's reason, for the player's message
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    EXPECT_EQ(text_of(store.read("players.qvl")), "precious");
}

// Failed writes reach the front end's report with the entry's file and the
// system's reason; a write that succeeds reports nothing.
TEST(DirStore, FailedWritesAreReported)
{
    TempDir dir;
    DirStore store(dir.path());
    std::vector<std::pair<fs::path, std::string>> reported;
    store.report_failures([&](fs::path const& file, std::string_view reason) { reported.emplace_back(file, std::string(reason)); });
    ASSERT_TRUE(store.write_text("players.qvl", "precious"));
    write_file(dir / "save.dat" / "x", "block");
    EXPECT_FALSE(store.write_text("save.dat", "half"));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, dir / "save.dat");
    EXPECT_EQ(reported[0].second, "Is a directory");
}

TEST(DirStore, WritesNeverShareATemporaryFile)
{
    // Another writer's temporary file of the same entry (the name every
    // write once shared) is neither used nor removed by this write.
    TempDir dir;
    write_file(dir / "players.tmp", "another writer's bytes");
    DirStore store(dir.path());
    ASSERT_TRUE(store.write_text("players.qvl", "mine"));
    EXPECT_EQ(read_text(dir / "players.tmp"), "another writer's bytes");
    EXPECT_EQ(text_of(store.read("players.qvl")), "mine");
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string> { "players.tmp" });
}

TEST(DirStore, TwoWritersOfOneEntryNeverMix)
{
    // Two stores over one folder (two running programs, say) write one entry
    // over and over with different contents while it is read: every read
    // gives one whole content, never a mix of both.
    TempDir dir;
    std::string const a(200'000, 'a');
    std::string const b(150'000, 'b');
    std::atomic<int> writers_left { 2 };
    std::atomic<int> failed_writes { 0 };
    auto writer = [&](std::string const& text) {
        DirStore store(dir.path());
        for (int i = 0; i < 60; ++i)
            failed_writes += store.write_text("checkpoint.sav", text) ? 0 : 1;
        --writers_left;
    };
    DirStore reader(dir.path());
    ASSERT_TRUE(reader.write_text("checkpoint.sav", a));
    std::thread first(writer, std::cref(a));
    std::thread second(writer, std::cref(b));
    int reads = 0;
    while (writers_left > 0 || reads == 0) {
        auto got = reader.read("checkpoint.sav");
        ASSERT_TRUE(got);
        std::string text(got->begin(), got->end());
        ASSERT_TRUE(text == a || text == b) << "a read of " << text.size() << " bytes mixing both writers";
        ++reads;
    }
    first.join();
    second.join();
    EXPECT_EQ(failed_writes.load(), 0);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(DirStore, WriteFailingOnAFullDiskLeavesNothingBehind)
{
    // A child process whose file size limit stands in for a full disk: its
    // write fails part-way, and its temporary file must not stay to hold the
    // space. The old entry is untouched, and a later small write succeeds.
    TempDir dir;
    DirStore store(dir.path());
    ASSERT_TRUE(store.write_text("players.qvl", "precious"));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        DirStore full(dir.path());
        auto const wrote = full.write_text("players.qvl", std::string(100'000, 'x'));
        ::_exit(wrote ? 1 : wrote.error().reason == "File too large" && full.last_error() == "File too large" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: the write past the limit reported success; 2: it gave another reason.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    EXPECT_EQ(text_of(store.read("players.qvl")), "precious");
    EXPECT_TRUE(store.write_text("players.qvl", "later"));
    EXPECT_EQ(text_of(store.read("players.qvl")), "later");
}

TEST(DataDirLock, OneHolderPerFolder)
{
    TempDir dir;
    auto folder = dir / "data";
    {
        auto first = DataDirLock::acquire(folder);
        ASSERT_TRUE(first);
        EXPECT_TRUE(fs::is_regular_file(folder / DataDirLock::kFileName));
        auto second = DataDirLock::acquire(folder);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), DataDirLock::Error::InUse);
        auto text = message(second.error(), folder);
        EXPECT_NE(text.find("already running"), std::string::npos) << text;
        EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
        // Another folder is free.
        EXPECT_TRUE(DataDirLock::acquire(dir / "other"));
        // A moved lock still holds.
        DataDirLock moved = std::move(*first);
        EXPECT_EQ(DataDirLock::acquire(folder).error(), DataDirLock::Error::InUse);
    }
    EXPECT_TRUE(DataDirLock::acquire(folder)); // released with its holder
}

TEST(DataDirLock, ReleasedWhenTheHolderExits)
{
    TempDir dir;
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = DataDirLock::acquire(dir.path());
        char c = lock ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1); // held until the parent has tried
        ::_exit(0);                    // exits without releasing by hand
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(DataDirLock::acquire(dir.path()).error(), DataDirLock::Error::InUse);
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(DataDirLock::acquire(dir.path()));
    for (int fd : { ready[0], ready[1], done[0], done[1] })
        ::close(fd);
}

namespace {

// Runs `body` in a forked child (as the user "nobody" when `as_nobody`) and
// gives its exit code; 99 when the child could not change its user.
int in_child(bool as_nobody, std::function<int()> const& body)
{
    pid_t child = ::fork();
    if (child == 0) {
        if (as_nobody && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int lock_result(fs::path const& folder)
{
    auto lock = DataDirLock::acquire(folder);
    return lock ? 0 : lock.error() == DataDirLock::Error::InUse ? 1 : 2;
}

} // namespace

TEST(DataDirLock, ALockFileThatCannotBeWrittenIsLockedReadOnly)
{
    // A lock file left by a run as another user (root, through sudo): this
    // user may read it but not write it. The lock is taken all the same, and
    // still keeps a second run out.
    TempDir dir;
    auto folder = dir / "data";
    fs::create_directories(folder);
    write_file(folder / DataDirLock::kFileName, "");
    ASSERT_EQ(::chmod((folder / DataDirLock::kFileName).c_str(), 0444), 0);
    bool root = ::geteuid() == 0;
    if (root) // only another user is kept from writing the file
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(in_child(root, [&] { return lock_result(folder); }), 0);
    auto held = DataDirLock::acquire(folder);
    ASSERT_TRUE(held);
    EXPECT_EQ(in_child(root, [&] { return lock_result(folder); }), 1);
}

TEST(DataDirLock, AForkedChildDoesNotKeepTheLock)
{
    // A child made by fork without exec (a message box's process) outlives
    // its parent: the folder must be free once the holder has let go.
    TempDir dir;
    int done[2];
    int ready[2];
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_EQ(::pipe(ready), 0);
    auto lock = std::optional(DataDirLock::acquire(dir.path()));
    ASSERT_TRUE(*lock);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 'r';
        (void)!::write(ready[1], &c, 1); // running: past what fork does in the child
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    lock.reset();
    EXPECT_EQ(lock_result(dir.path()), 0) << "the forked child still holds the lock";
    char c = 'x';
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : { done[0], done[1], ready[0], ready[1] })
        ::close(fd);
}

TEST(DirStore, StaleTemporaryFilesAreRemovedAndNothingElse)
{
    TempDir dir;
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    auto name = [](std::string_view stem, pid_t pid, std::string_view rest) { return fmt::format("{}.{}{}", stem, pid, rest); };
    pid_t self = ::getpid(), parent = ::getppid();
    std::vector<std::string> const stale {
        name("games", dead, "-0-1a2b3c.tmp"),
        name("players", dead, "-17-0.tmp"),
        "settings.4194305-3-ff.tmp", // past any process number in use
        "slot1/" + name("checkpoint", dead, "-2-abc.tmp"),
        "slot1/deeper/" + name("games", dead, "-0-abc.tmp"),
        // Where the 3D edition and games 3 and 5 keep their saves.
        "quelvara4/Documents/Quelvara Tidefall/Backup/" + name("save", dead, "-4-abc.tmp"),
        "quelvara3/saves/" + name("slot", dead, "-9-1.tmp"),
    };
    std::vector<std::string> const kept {
        name("games", self, "-0-1a2b3c.tmp"),   // a write of this run
        name("support", parent, "-1-abc.tmp"),  // of a running process
        "games.txt",
        "notes.tmp",
        "games.1-2-zz.tmp",                        // not the pattern
        name("games", dead, "-0-abc.tmp.keep"),
        name("games", dead, "-0-ABC.tmp"),
        name("games", dead, "-0-1234567.tmp"),     // a hex part too long
        name("games", dead, "-0-abc-1.tmp"),
        name("", dead, "-0-abc.tmp"),              // no name before it
        "a/b/c/d/e/f/g/h/i/" + name("games", dead, "-0-abc.tmp"), // below any save folder
    };
    for (auto const& f : stale)
        write_file(dir / f, "x");
    for (auto const& f : kept)
        write_file(dir / f, "x");
    fs::create_directories(dir / name("folder", dead, "-0-abc.tmp"));
    // Over a day old: removed even though its process number is in use.
    write_file(dir / name("old", parent, "-0-abc.tmp"), "x");
    fs::last_write_time(dir / name("old", parent, "-0-abc.tmp"), fs::file_time_type::clock::now() - std::chrono::hours(49));

    // A link to a folder outside is not followed.
    TempDir outside;
    write_file(outside / name("games", dead, "-0-abc.tmp"), "x");
    fs::create_directory_symlink(outside.path(), dir / "link");

    EXPECT_EQ(remove_stale_temporary_files(dir.path()), stale.size() + 1);
    EXPECT_TRUE(fs::exists(outside / name("games", dead, "-0-abc.tmp")));
    for (auto const& f : stale)
        EXPECT_FALSE(fs::exists(dir / f)) << f;
    for (auto const& f : kept)
        EXPECT_TRUE(fs::exists(dir / f)) << f;
    EXPECT_TRUE(fs::is_directory(dir / name("folder", dead, "-0-abc.tmp")));
    EXPECT_EQ(remove_stale_temporary_files(dir / "missing"), 0u);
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

// The name given back is the file's own: its spelling, and the number it
// took when "<name>.damaged" was taken before.
TEST(DirStore, KeptAsideUnderTheNameItGot)
{
    TempDir dir;
    DirStore store(dir.path());
    write_file(dir / "PLAYERS.QVL", "first");
    EXPECT_EQ(store.keep_aside_named("players.qvl", "damaged"), "PLAYERS.QVL.damaged");
    write_file(dir / "PLAYERS.QVL", "second");
    EXPECT_EQ(store.keep_aside_named("players.qvl", "damaged"), "PLAYERS.QVL.damaged-2");
    EXPECT_EQ(read_text(dir / "PLAYERS.QVL.damaged"), "first");
    EXPECT_EQ(read_text(dir / "PLAYERS.QVL.damaged-2"), "second");
    EXPECT_FALSE(store.keep_aside_named("players.qvl", "damaged"));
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

} // namespace persist_test
