// Path keys, the folder source on a real temporary folder, and memory files.
#include "quelvara_data/files.h"
#include "quelvara_data/layered.h"
#include "quelvara_testing.h"
#include "quelvara_test_support/file_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <sys/stat.h>

namespace files_test {

using namespace quelvara_data;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

namespace {

ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(PathKey, Table)
{
    struct Row {
        std::string_view in, key;
    } const rows[] = {
        { "", "" },
        { "/", "" },
        { "\\", "" },
        { "\\Datas\\Scenar\\DefNames.CON/", "datas/scenar/defnames.con" },
        { "//a//b//", "a//b" },
        { "a/./../b", "a/./../b" },
        { "\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(path_key(r.in), r.key) << r.in;
}

class StdDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(dir / "Datas" / "Scenar" / "DefNames.CON", "defnames");
        write_file(dir / "Datas" / "Warp" / "intro.hnm", "0123456789");
        write_file(dir / "\xC3\x89t\xC3\xA9.txt", "accent");
        std::filesystem::create_directories(dir / "Empty");
    }
    TempDir dir;
};

TEST_F(StdDirTest, MixedCaseAndSlashesFindTheSameFile)
{
    StdDir src(dir.path());
    for (auto path : { "datas/scenar/defnames.con", "\\DATAS\\SCENAR\\DEFNAMES.CON\\", "/Datas/Scenar/DefNames.CON" })
        EXPECT_EQ(src.read(path), bytes_of("defnames")) << path;
    EXPECT_EQ(src.size("DATAS/WARP/INTRO.HNM"), 10u);
    // Non-ASCII letters are not folded.
    EXPECT_TRUE(src.read("\xC3\x89t\xC3\xA9.txt"));
    EXPECT_FALSE(src.read("\xC3\xA9t\xC3\xA9.txt"));
}

TEST_F(StdDirTest, RootForms)
{
    StdDir src(dir.path());
    for (auto root : { "", "/", "\\" }) {
        EXPECT_TRUE(src.has_dir(root));
        EXPECT_EQ(sorted(src.list(root)), sorted({ "Datas", "Empty", "\xC3\x89t\xC3\xA9.txt" }));
    }
}

TEST_F(StdDirTest, FilesAndFoldersAreToldApart)
{
    StdDir src(dir.path());
    EXPECT_FALSE(src.size("datas"));
    EXPECT_FALSE(src.read("datas"));
    EXPECT_FALSE(src.has_dir("datas/warp/intro.hnm"));
    EXPECT_TRUE(src.has_dir("EMPTY"));
    EXPECT_TRUE(src.list("empty").empty());
    EXPECT_TRUE(src.list("missing").empty());
    EXPECT_EQ(src.list("datas/warp"), std::vector<std::string> { "intro.hnm" });
}

TEST_F(StdDirTest, RangedReads)
{
    StdDir src(dir.path());
    EXPECT_EQ(src.read_at("datas/warp/intro.hnm", 3, 4), bytes_of("3456"));
    EXPECT_FALSE(src.read_at("datas/warp/intro.hnm", 8, 3)); // past the end: nothing, not a short array
    EXPECT_EQ(src.read_at("datas/warp/intro.hnm", 4, 0), ByteVec {});
    EXPECT_EQ(src.read_at("datas/warp/intro.hnm", 400, 0), ByteVec {});
    // A length from damaged data is refused before anything is allocated.
    EXPECT_FALSE(src.read_at("datas/warp/intro.hnm", 1, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_FALSE(src.read_at("missing", 0, 1));
}

// Reads into the caller's memory give the bytes of the range, or false
// when any of them is missing; folder and memory sources alike.
TEST_F(StdDirTest, ReadsIntoTheCallersMemory)
{
    auto mem = std::make_shared<MemFiles>();
    mem->insert("datas/warp/intro.hnm", bytes_of("0123456789"));
    std::pair<char const*, std::shared_ptr<FileSource const>> const sources[] = {
        { "folder", std::make_shared<StdDir>(dir.path()) },
        { "memory", mem },
    };
    struct Case {
        std::uint64_t offset, length;
        char const* bytes; // none: refused
    } const cases[] = {
        { 3, 4, "3456" },
        { 0, 10, "0123456789" },
        { 10, 0, "" },
        { 8, 3, nullptr },
        { 11, 2, nullptr },
    };
    for (auto const& [what, source] : sources) {
        for (auto const& c : cases) {
            ByteVec out(static_cast<std::size_t>(c.length), 0xEE);
            bool const ok = source->read_into("Datas\\WARP/intro.hnm", c.offset, out);
            EXPECT_EQ(ok, c.bytes != nullptr) << what << " at " << c.offset;
            if (ok && c.bytes) {
                EXPECT_EQ(out, bytes_of(c.bytes)) << what << " at " << c.offset;
            }
        }
        ByteVec one(1);
        EXPECT_FALSE(source->read_into("missing", 0, one)) << what;
    }
}

TEST_F(StdDirTest, DotPiecesNeverLeaveTheRoot)
{
    write_file(dir / "outside.txt", "secret");
    StdDir src(dir / "Datas");
    for (auto path : { "../outside.txt", "scenar/../../outside.txt", "./scenar/defnames.con", "scenar/./defnames.con", ".." }) {
        EXPECT_FALSE(src.read(path)) << path;
        EXPECT_FALSE(src.size(path)) << path;
        EXPECT_FALSE(src.has_dir(path)) << path;
    }
    EXPECT_TRUE(src.list("..").empty());
    EXPECT_TRUE(src.read("scenar/defnames.con"));
}

TEST_F(StdDirTest, TwinsDifferingInCaseResolveToOneCachedEntry)
{
    write_file(dir / "twin" / "File.txt", "upper");
    write_file(dir / "twin" / "file.txt", "lower");
    StdDir src(dir.path());
    auto first = src.read("twin/FILE.TXT");
    ASSERT_TRUE(first);
    // Whichever the system lists first wins, and stays.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(src.read("twin/file.txt"), first);
    EXPECT_EQ(src.list("twin").size(), 2u);
}

TEST_F(StdDirTest, AFolderOfManyEntriesIsReadOnceAndNewFilesAreStillFound)
{
    // Every entry of a crowded folder asked for in turn: one reading of the
    // folder serves them all.
    for (int i = 0; i < 3000; ++i)
        write_file(dir / "many" / ("Entry" + std::to_string(i)), "x");
    StdDir src(dir.path());
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(src.size("many/entry" + std::to_string(i)), 1u) << i;
    EXPECT_FALSE(src.size("many/entry3000"));
    // A file made after the folder was read is found all the same, and one
    // that went is no longer there once its folder is read again.
    write_file(dir / "many" / "Late.txt", "late");
    EXPECT_EQ(src.read("many/late.txt"), bytes_of("late"));
    write_file(dir / "other" / "a.txt", "a");
    EXPECT_TRUE(src.has_dir("other"));
    EXPECT_FALSE(src.size("other/b.txt"));
    write_file(dir / "other" / "B.TXT", "b");
    EXPECT_EQ(src.read("other/b.txt"), bytes_of("b"));
}

// "f<i>", appended piece by piece: GCC 12 reports a false overlap
// (-Wrestrict) for a literal plus a temporary string.
namespace {
std::string numbered_file(int i)
{
    std::string name = "f";
    name += std::to_string(i);
    return name;
}
} // namespace

TEST_F(StdDirTest, SeventeenFilesLeaveSixteenHandlesOpen)
{
    for (int i = 0; i < 17; ++i)
        write_file(dir / "many" / numbered_file(i), std::string(8, static_cast<char>('a' + i)));
    StdDir src(dir.path());
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(src.read_at("many/" + numbered_file(i), 1, 2));
    auto open = src.open_files();
    ASSERT_EQ(open.size(), StdDir::kMaxOpenFiles);
    EXPECT_EQ(std::count(open.begin(), open.end(), dir / "many" / "f0"), 0); // the least recently used went
    EXPECT_EQ(open.front(), dir / "many" / "f1");
    // Reading the second file again reuses its handle and makes it the most recent.
    ASSERT_TRUE(src.read_at("many/f1", 0, 1));
    open = src.open_files();
    EXPECT_EQ(open.size(), StdDir::kMaxOpenFiles);
    EXPECT_EQ(open.back(), dir / "many" / "f1");
    EXPECT_EQ(open.front(), dir / "many" / "f2");
}

TEST_F(StdDirTest, SharedBetweenThreads)
{
    auto src = std::make_shared<StdDir const>(dir.path());
    std::vector<std::thread> threads;
    std::atomic<int> good { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                good += src->read_at("Datas/Warp/Intro.hnm", static_cast<std::uint64_t>(i % 10), 1).has_value();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 800);
}

TEST_F(StdDirTest, MissingRootFailsSoftly)
{
    StdDir src(dir / "nope");
    EXPECT_FALSE(src.has_dir(""));
    EXPECT_TRUE(src.list("").empty());
    EXPECT_FALSE(src.read("a"));
}

TEST_F(StdDirTest, SpecialFilesAreNeverOpened)
{
    // A FIFO with no writer under a game file's name: opening it the plain
    // way blocks for ever, so every operation must refuse it at once.
    ASSERT_EQ(::mkfifo((dir / "Datas" / "Warp" / "pipe.hnm").c_str(), 0600), 0);
    StdDir src(dir.path());
    EXPECT_FALSE(src.size("datas/warp/pipe.hnm"));
    EXPECT_FALSE(src.read("datas/warp/pipe.hnm"));
    EXPECT_FALSE(src.read_at("datas/warp/pipe.hnm", 0, 0));
    EXPECT_FALSE(src.read_at("datas/warp/pipe.hnm", 0, 1));
    EXPECT_TRUE(src.open_files().empty());
    EXPECT_EQ(src.read_at("datas/warp/intro.hnm", 0, 1), bytes_of("0"));
}

TEST_F(StdDirTest, HugeAndSpecialFilesOfEveryKindAreRefused)
{
    // Each name stands for one kind of game file; each is damaged in each
    // way. A sparse 2 GiB file is never allocated whole: read and a read of
    // its whole length are refused, a small range of it is read.
    std::filesystem::create_directories(dir / "Datas" / "spr");
    char const* const names[] = { "Datas/spr/Interface.spr", "loc/Menu.txt", "settings.ini", "quelvara2.exe", "Datas/Warp/body.hnm" };
    for (auto const* name : names) {
        auto const real = dir / name;
        std::filesystem::create_directories(real.parent_path());
        for (auto const& d : quelvara_test_support::file_damages()) {
            std::filesystem::remove_all(real);
            d.make(real);
            StdDir src(dir.path());
            EXPECT_FALSE(src.read(name)) << name << " " << d.label;
            EXPECT_FALSE(src.read_at(name, 0, std::uint64_t(2) << 30)) << name << " " << d.label;
            EXPECT_EQ(src.read_at(name, 1 << 20, 4).has_value(), d.label == "2 GiB") << name << " " << d.label;
            auto const reason = unreadable_reason(src, name);
            ASSERT_TRUE(reason) << name << " " << d.label;
            EXPECT_EQ(quelvara_base::message(*reason), d.reason) << name << " " << d.label;
        }
        std::filesystem::remove_all(real);
    }
}

TEST_F(StdDirTest, StackedSourcesTellTheReasonOfTheLayerThatListsTheFile)
{
    // An installer's files over a real folder: a damaged file of the folder
    // below is told as the folder tells it, not as missing.
    std::filesystem::create_directories(dir / "Datas" / "mesh");
    auto memory = std::make_shared<MemFiles>();
    memory->insert("other.bin", bytes_of("x"));
    for (auto const& d : quelvara_test_support::file_damages()) {
        auto const real = dir / "Datas" / "mesh" / "scars1.db";
        std::filesystem::remove_all(real);
        d.make(real);
        installshield::Layered stacked({ { memory, "" }, { std::make_shared<StdDir>(dir.path()), "" } });
        auto const reason = unreadable_reason(stacked, "Datas/mesh/scars1.db");
        ASSERT_TRUE(reason) << d.label;
        EXPECT_EQ(quelvara_base::message(*reason), d.reason) << d.label;
        EXPECT_FALSE(unreadable_reason(stacked, "other.bin")) << d.label;
        EXPECT_FALSE(unreadable_reason(stacked, "Datas/mesh/none.db")) << d.label;
        std::filesystem::remove_all(real);
    }
}

namespace {

// A source that lists two members it cannot serve whole: one without a
// size, one longer than any picture.
class OddMembers final : public FileSource {
public:
    std::optional<std::uint64_t> size(std::string_view path) const override
    {
        if (path_key(path) == "big.bmp")
            return std::uint64_t(1) << 40;
        if (path_key(path) == "fine.bmp")
            return 4;
        return std::nullopt;
    }
    std::optional<ByteVec> read_at(std::string_view, std::uint64_t, std::uint64_t) const override { return std::nullopt; }
    bool has_dir(std::string_view) const override { return false; }
    std::vector<std::string> list(std::string_view dir) const override
    {
        if (!path_key(dir).empty())
            return {};
        return { "Big.bmp", "Odd.bmp", "fine.bmp" };
    }
};

} // namespace

TEST(UnreadableReason, OtherSourcesTellAMemberWithoutSizeOrTooLarge)
{
    struct Case {
        std::string_view name;
        std::optional<quelvara_base::OpenError> reason;
    };
    static constexpr Case kCases[] = {
        { "odd.bmp", quelvara_base::OpenError::NotRegularFile },
        { "BIG.BMP", quelvara_base::OpenError::TooLarge },
        { "fine.bmp", std::nullopt },
        { "absent.bmp", std::nullopt },
    };
    OddMembers source;
    for (auto const& c : kCases)
        EXPECT_EQ(unreadable_reason(source, c.name), c.reason) << c.name;
}

TEST(MemFiles, KeysListsAndRanges)
{
    MemFiles m;
    m.insert("Sub\\A.bin", bytes_of("abc"));
    m.insert("sub/b.bin", bytes_of("xyz"));
    m.insert("Top.txt", bytes_of("t"));
    EXPECT_EQ(m.read("SUB/a.BIN"), bytes_of("abc"));
    EXPECT_EQ(m.list(""), (std::vector<std::string> { "sub", "top.txt" })); // one entry for the sub-folder
    EXPECT_EQ(m.list("SUB"), (std::vector<std::string> { "a.bin", "b.bin" }));
    EXPECT_TRUE(m.has_dir("sub"));
    EXPECT_FALSE(m.has_dir("")); // the root is no folder of a memory source
    EXPECT_FALSE(m.has_dir("sub/a.bin"));
    EXPECT_FALSE(m.has_dir("su"));
    EXPECT_EQ(m.read_at("sub/a.bin", 1, 2), bytes_of("bc"));
    EXPECT_EQ(m.read_at("sub/a.bin", 3, 0), ByteVec {});
    EXPECT_FALSE(m.read_at("sub/a.bin", 4, 0));
    EXPECT_FALSE(m.read_at("sub/a.bin", 1, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_FALSE(m.size("sub"));
    EXPECT_EQ(m.read_beside("top.txt"), bytes_of("t"));
}

} // namespace files_test
