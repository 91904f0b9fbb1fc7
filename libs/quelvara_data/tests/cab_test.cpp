// Tests of the cabinet reader against gcab, cabextract and our own history-
// referencing MSZIP writer, of index files, and of damaged cabinets.
#include "quelvara_data/cab.h"
#include "quelvara_data/cab_index.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace cab_test {

namespace {

using namespace quelvara_data;
using namespace quelvara_data::cab;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;

constexpr std::size_t kBlock = 32768;

// Text-like bytes that often repeat a stretch from 20 to 32 KiB back, so
// that MSZIP blocks written with a preset dictionary refer into the block
// before them.
ByteVec make_data(std::uint32_t seed, std::size_t size)
{
    std::mt19937 rng(seed);
    ByteVec out;
    out.reserve(size);
    while (out.size() < size) {
        if (out.size() > 40000 && rng() % 2 == 0) {
            std::size_t back = 20000 + rng() % 12000;
            std::size_t n = 50 + rng() % 350;
            std::size_t from = out.size() - back;
            for (std::size_t i = 0; i < n; ++i)
                out.push_back(out[from + i]);
        } else {
            std::size_t n = 20 + rng() % 180;
            for (std::size_t i = 0; i < n; ++i)
                out.push_back(static_cast<std::uint8_t>("abcdefghijklmnop \n"[rng() % 18]));
        }
    }
    out.resize(size);
    return out;
}

std::string script() { return (quelvara_testing::source_dir() / "tools/cab_fixtures/make_cab.py").string(); }

void expect_cabextract_ok(fs::path const& cab)
{
#if !defined(__linux__)
    if (!quelvara_testing::have_tool("cabextract"))
        return;
#endif
    auto r = quelvara_testing::run("cabextract -t " + quelvara_testing::shell_quote(cab.string()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("All done, no errors"), std::string::npos) << r.out;
}

// Runs our cabinet writer and has cabextract test what it wrote; `members`
// are "NAME=PATH" items and "--folder".
void write_cab(fs::path const& out, std::string const& options, std::vector<std::string> const& members)
{
    std::string cmd = "python3 ";
    cmd += quelvara_testing::shell_quote(script());
    cmd += ' ';
    cmd += options;
    cmd += ' ';
    cmd += quelvara_testing::shell_quote(out.string());
    for (auto const& m : members) {
        cmd += ' ';
        cmd += quelvara_testing::shell_quote(m);
    }
    auto r = quelvara_testing::run(cmd + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    expect_cabextract_ok(out);
}

SharedSource folder_source(fs::path const& dir) { return std::make_shared<StdDir>(dir); }

Cabinet open_ok(SharedSource source, std::string_view name, std::optional<fs::path> index_dir = std::nullopt)
{
    auto cab = Cabinet::open(std::move(source), name);
    if (!cab)
        ADD_FAILURE() << "open failed: " << message(cab.error());
    cab->use_index_dir(std::move(index_dir));
    return std::move(*cab);
}

std::shared_ptr<CabFiles> files_of(Cabinet cab)
{
    std::vector<Cabinet> list;
    list.push_back(std::move(cab));
    return std::make_shared<CabFiles>(std::move(list));
}

ByteVec slice(ByteVec const& v, std::size_t offset, std::size_t length)
{
    return ByteVec(v.begin() + static_cast<std::ptrdiff_t>(offset), v.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// ---------------------------------------------------------------------------
// A large MSZIP cabinet whose blocks refer back into earlier blocks:
// "lead.bin" fills 70 blocks, "deep\tail.bin" starts past the first
// checkpoint and runs past the second.
//
// Writing it takes seconds and every test runs in a process of its own, so
// it is written once into the build tree, in a folder named for the
// writer's text, and later processes read it from there. Tests only read
// that folder: what they write goes to folders of their own.

fs::path cached_history_cab(ByteVec const& lead, ByteVec const& tail, ByteVec const& small)
{
    auto writer = quelvara_testing::read_text(script());
    auto key = std::hash<std::string> {}(writer + "lead 70 blocks + 1234, tail 75 blocks, small 5000; seeds 1, 2, 3");
    auto folder = fs::path(QUELVARA_BINARY_DIR) / "test-fixtures" / fmt::format("history-cab-{:016x}", key);
    std::error_code ec;
    if (fs::exists(folder / "cabs/DATAS.cab", ec))
        return folder;
    // Written beside it under a name of this process, then renamed into
    // place in one step, so that a process running at the same time never
    // sees half a fixture; the loser of a race keeps the winner's.
    auto partial = folder;
    partial += fmt::format(".partial-{}", ::getpid());
    fs::remove_all(partial, ec);
    quelvara_testing::write_file(partial / "in/lead", lead);
    quelvara_testing::write_file(partial / "in/tail", tail);
    quelvara_testing::write_file(partial / "in/small", small);
    fs::create_directories(partial / "cabs");
    write_cab(partial / "cabs/DATAS.cab", "",
        { "lead.bin=" + (partial / "in/lead").string(), "deep\\tail.bin=" + (partial / "in/tail").string(),
            "Deep\\Small.txt=" + (partial / "in/small").string() });
    fs::rename(partial, folder, ec);
    if (ec)
        fs::remove_all(partial, ec);
    return folder;
}

class HistoryCab : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_lead = new ByteVec(make_data(1, 70 * kBlock + 1234));
        s_tail = new ByteVec(make_data(2, 75 * kBlock));
        s_small = new ByteVec(make_data(3, 5000));
        s_dir = new fs::path(cached_history_cab(*s_lead, *s_tail, *s_small));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        delete s_lead;
        delete s_tail;
        delete s_small;
    }

    static inline fs::path* s_dir = nullptr;
    static inline ByteVec* s_lead = nullptr;
    static inline ByteVec* s_tail = nullptr;
    static inline ByteVec* s_small = nullptr;
};

TEST_F(HistoryCab, BlocksReallyReferToEarlierBlocks)
{
    // The same data with every block compressed on its own is clearly larger.
    TempDir t;
    write_cab(t / "plain.cab", "--compression mszip", { "tail.bin=" + (*s_dir / "in/tail").string() });
    write_cab(t / "chained.cab", "", { "tail.bin=" + (*s_dir / "in/tail").string() });
    EXPECT_LT(fs::file_size(t / "chained.cab") * 10, fs::file_size(t / "plain.cab") * 7);
}

TEST_F(HistoryCab, EveryMemberReadsBackWhole)
{
    auto files = files_of(open_ok(folder_source(*s_dir / "cabs"), "DATAS.cab"));
    EXPECT_EQ(files->read("LEAD.BIN"), *s_lead);
    EXPECT_EQ(files->read("deep/tail.bin"), *s_tail);
    EXPECT_EQ(files->read("deep\\small.txt"), *s_small);
    EXPECT_EQ(files->size("deep/tail.bin"), s_tail->size());
}

TEST_F(HistoryCab, RandomReadsPastTheCheckpoints)
{
    auto cab = open_ok(folder_source(*s_dir / "cabs"), "DATAS.cab");
    auto files = files_of(std::move(cab));
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        std::size_t length = 1 + rng() % 70000;
        std::size_t offset = rng() % (s_tail->size() - length);
        auto got = files->read_at("deep/tail.bin", offset, length);
        ASSERT_TRUE(got) << offset;
        ASSERT_EQ(*got, slice(*s_tail, offset, length)) << offset << "+" << length;
    }
    auto progress = files->cabinets()[0].progress(0);
    EXPECT_GE(progress.checkpoints, 2u);
}

TEST_F(HistoryCab, BackwardReadInflatesAtMost64Blocks)
{
    auto files = files_of(open_ok(folder_source(*s_dir / "cabs"), "DATAS.cab"));
    auto const& cab = files->cabinets()[0];
    auto last = files->read_at("deep/tail.bin", s_tail->size() - 1, 1);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)[0], s_tail->back());
    auto before = cab.blocks_inflated();
    auto near_start = files->read_at("deep/tail.bin", 10, 100);
    ASSERT_TRUE(near_start);
    EXPECT_EQ(*near_start, slice(*s_tail, 10, 100));
    EXPECT_LE(cab.blocks_inflated() - before, 64u);
    // Reading on where the last read stopped inflates no block again.
    before = cab.blocks_inflated();
    ASSERT_TRUE(files->read_at("deep/tail.bin", 110, 50));
    EXPECT_EQ(cab.blocks_inflated(), before);
}

// A file streamed in pieces of any size reads back whole, each block
// inflated once: a piece that starts in the last block served is taken from
// it, the next block continues the kept inflater. A step back then a read on
// from where the stream stood start again at a checkpoint and carry on.
TEST_F(HistoryCab, PiecesOfAnySizeInflateEachBlockOnce)
{
    for (std::size_t piece : { std::size_t(1000), std::size_t(4096), kBlock, kBlock + 1, std::size_t(100000) }) {
        auto files = files_of(open_ok(folder_source(*s_dir / "cabs"), "DATAS.cab"));
        auto const& cab = files->cabinets()[0];
        ByteVec whole;
        for (std::size_t at = 0; at < s_tail->size(); at += piece) {
            auto got = files->read_at("deep/tail.bin", at, std::min(piece, s_tail->size() - at));
            ASSERT_TRUE(got) << piece << " at " << at;
            whole.insert(whole.end(), got->begin(), got->end());
        }
        EXPECT_EQ(whole, *s_tail) << piece;
        // The lead's 71 blocks, then the tail's 75 (the first shared).
        EXPECT_EQ(cab.blocks_inflated(), 71u + 75u) << piece;

        auto back = files->read_at("deep/tail.bin", 3 * kBlock + 5, 2 * kBlock);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, slice(*s_tail, 3 * kBlock + 5, 2 * kBlock)) << piece;
        auto end = files->read_at("deep/tail.bin", s_tail->size() - 7, 7);
        ASSERT_TRUE(end);
        EXPECT_EQ(*end, slice(*s_tail, s_tail->size() - 7, 7)) << piece;
    }
}

TEST_F(HistoryCab, IndexFileCarriesCheckpointsToTheNextRun)
{
    TempDir index;
    auto source = folder_source(*s_dir / "cabs");
    std::string file_name;
    {
        auto files = files_of(open_ok(source, "DATAS.cab", index.path() / "idx"));
        auto const& cab = files->cabinets()[0];
        file_name = cab.index_file_name(0);
        EXPECT_EQ(file_name, fmt::format("DATAS_cab-{:x}-{:016x}-f0.idx", cab.size(), cab.fingerprint()));
        EXPECT_EQ(cab.index_path(0), index.path() / "idx" / file_name);
        ASSERT_EQ(files->read("deep/tail.bin"), *s_tail);
    }
    ASSERT_TRUE(fs::exists(index.path() / "idx" / file_name));
    auto index_bytes = quelvara_testing::read_file(index.path() / "idx" / file_name);
    ASSERT_GE(index_bytes.size(), 40u);
    EXPECT_EQ(std::string(index_bytes.begin(), index_bytes.begin() + 8), "QNCABIX1");

    // A later run starts from the checkpoints: the last byte costs at most
    // 64 blocks, and random reads still match.
    auto files = files_of(open_ok(source, "DATAS.cab", index.path() / "idx"));
    auto const& cab = files->cabinets()[0];
    auto last = files->read_at("deep/tail.bin", s_tail->size() - 1, 1);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)[0], s_tail->back());
    EXPECT_LE(cab.blocks_inflated(), 64u);
    EXPECT_GE(cab.progress(0).checkpoints, 2u);
    std::mt19937 rng(11);
    for (int i = 0; i < 30; ++i) {
        std::size_t length = 1 + rng() % 40000;
        std::size_t offset = rng() % (s_lead->size() - length);
        ASSERT_EQ(files->read_at("lead.bin", offset, length), slice(*s_lead, offset, length));
    }
    EXPECT_EQ(files->read("deep/tail.bin"), *s_tail);
}

// Splits an index file into its records' end positions.
std::vector<std::size_t> record_ends(ByteVec const& bytes)
{
    std::vector<std::size_t> ends;
    std::size_t pos = 40;
    while (pos + 5 <= bytes.size()) {
        auto n = *quelvara_base::read_u32le(bytes, pos + 1);
        pos += 5 + n + 8;
        if (pos > bytes.size())
            break;
        ends.push_back(pos);
    }
    return ends;
}

TEST_F(HistoryCab, DamagedIndexFileIsCutBackToItsValidRecords)
{
    TempDir index;
    auto source = folder_source(*s_dir / "cabs");
    fs::path path;
    {
        auto files = files_of(open_ok(source, "DATAS.cab", index.path()));
        ASSERT_TRUE(files->read_at("deep/tail.bin", s_tail->size() - 1, 1));
        path = *files->cabinets()[0].index_path(0);
    }
    auto bytes = quelvara_testing::read_file(path);
    auto ends = record_ends(bytes);
    ASSERT_GE(ends.size(), 3u); // B, C, B, C for two checkpoints
    bytes[ends[2] - 1] ^= 0x5A;  // the third record's check value
    quelvara_testing::write_file(path, bytes);

    auto files = files_of(open_ok(source, "DATAS.cab", index.path()));
    ASSERT_EQ(files->read_at("lead.bin", 0, 10), slice(*s_lead, 0, 10));
    EXPECT_EQ(fs::file_size(path), ends[1]);
    EXPECT_EQ(files->cabinets()[0].progress(0).checkpoints, 1u);
    // Reads past what the index knew go on and are recorded again.
    EXPECT_EQ(files->read("deep/tail.bin"), *s_tail);
    EXPECT_GT(fs::file_size(path), ends[1]);
}

TEST_F(HistoryCab, IndexFileOfAnotherFolderIsReplacedByTheHeader)
{
    TempDir index;
    auto source = folder_source(*s_dir / "cabs");
    auto cab = open_ok(source, "DATAS.cab", index.path());
    auto path = *cab.index_path(0);
    ByteVec wrong(100, 0);
    std::memcpy(wrong.data(), "QNCABIX1", 8);
    quelvara_testing::write_file(path, wrong);
    auto files = files_of(std::move(cab));
    ASSERT_EQ(files->read_at("lead.bin", 5, 10), slice(*s_lead, 5, 10));
    auto bytes = quelvara_testing::read_file(path);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(*quelvara_base::read_u64le(bytes, 8), files->cabinets()[0].size());
    EXPECT_EQ(*quelvara_base::read_u64le(bytes, 16), files->cabinets()[0].fingerprint());
}

TEST_F(HistoryCab, UnwritableIndexFolderOnlyWarns)
{
    TempDir index;
    quelvara_testing::write_file(index / "file", std::string_view("not a folder"));
    auto files = files_of(open_ok(folder_source(*s_dir / "cabs"), "DATAS.cab", index.path() / "file" / "sub"));
    EXPECT_EQ(files->read("deep/tail.bin"), *s_tail);
}

TEST_F(HistoryCab, WarmingReachesTheFileAndItsBytesFollow)
{
    auto files = files_of(open_ok(folder_source(*s_dir / "cabs"), "DATAS.cab"));
    // A file at the folder's start: one call reaches its target.
    auto first = files->warm_progress("lead.bin", 1 << 20);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, first->second);
    EXPECT_EQ(first->second, 0u);
    int calls = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> p;
    do {
        p = files->warm_progress("deep/tail.bin", 1 << 20);
        ASSERT_TRUE(p);
        ++calls;
    } while (p->first < p->second && calls < 100);
    EXPECT_EQ(p->second, s_lead->size());
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, 4);
    auto before = files->cabinets()[0].blocks_inflated();
    EXPECT_EQ(files->read_at("deep/tail.bin", 0, 100), slice(*s_tail, 0, 100));
    EXPECT_LE(files->cabinets()[0].blocks_inflated() - before, 2u);
    EXPECT_FALSE(files->warm_progress("missing.bin", 100));
}

TEST_F(HistoryCab, ThreadsShareTheFolders)
{
    auto files = files_of(open_ok(folder_source(*s_dir / "cabs"), "DATAS.cab"));
    std::atomic<int> bad { 0 };
    auto reader = [&](std::uint32_t seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 12; ++i) {
            std::size_t length = 1 + rng() % 20000;
            std::size_t offset = rng() % (s_tail->size() - length);
            if (files->read_at("deep/tail.bin", offset, length) != slice(*s_tail, offset, length))
                ++bad;
        }
    };
    std::thread a(reader, 1), b(reader, 2);
    while (true) {
        auto p = files->warm_progress("deep/tail.bin", 1 << 20);
        if (!p || p->first >= p->second)
            break;
    }
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---------------------------------------------------------------------------
// gcab's cabinets

TEST(CabGcab, StoredAndMszipCabinetsReadBack)
{
    QUELVARA_REQUIRE_TOOL("gcab");
    QUELVARA_REQUIRE_TOOL("cabextract");
    TempDir t;
    auto big = make_data(5, 66 * kBlock + 77);
    auto small = make_data(6, 300);
    quelvara_testing::write_file(t / "in/big.dat", big);
    quelvara_testing::write_file(t / "in/Sub/Deep/small.txt", small);
    quelvara_testing::write_file(t / "in/Sub/\xC3\x89t\xC3\xA9.txt", small);
    quelvara_testing::write_file(t / "in/empty.txt", std::string_view(""));
    for (std::string flags : { "-c", "-c -z" }) {
        auto cab = t / "out/a.cab";
        fs::create_directories(t / "out");
        fs::remove(cab);
        auto r = quelvara_testing::run("cd " + quelvara_testing::shell_quote((t / "in").string()) + " && gcab " + flags
            + " " + quelvara_testing::shell_quote(cab.string()) + " big.dat Sub/Deep/small.txt Sub/\xC3\x89t\xC3\xA9.txt empty.txt 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        expect_cabextract_ok(cab);
        auto files = files_of(open_ok(folder_source(t / "out"), "A.CAB", t / "index"));
        EXPECT_EQ(files->cabinets()[0].folders()[0].compression, flags == "-c" ? Compression::Stored : Compression::Mszip);
        EXPECT_EQ(files->read("big.dat"), big) << flags;
        EXPECT_EQ(files->read("sub/deep/SMALL.TXT"), small) << flags;
        EXPECT_EQ(files->read("sub/\xC3\x89t\xC3\xA9.txt"), small) << flags;
        EXPECT_EQ(files->read("empty.txt"), ByteVec {}) << flags;
        std::mt19937 rng(3);
        for (int i = 0; i < 20; ++i) {
            std::size_t length = 1 + rng() % 50000;
            std::size_t offset = rng() % (big.size() - length);
            ASSERT_EQ(files->read_at("big.dat", offset, length), slice(big, offset, length)) << flags;
        }
        EXPECT_EQ(files->list(""), (std::vector<std::string> { "big.dat", "Sub", "empty.txt" }));
        EXPECT_EQ(files->list("sub"), (std::vector<std::string> { "Deep", "\xC3\x89t\xC3\xA9.txt" }));
        EXPECT_FALSE(files->has_dir(""));
        EXPECT_TRUE(files->has_dir("SUB/deep"));
        EXPECT_FALSE(files->has_dir("big.dat"));
        EXPECT_FALSE(files->read_at("big.dat", big.size() - 5, 6));
        EXPECT_EQ(files->read_at("big.dat", big.size(), 0), ByteVec {});
    }
}

// ---------------------------------------------------------------------------
// Incompressible bytes: blocks the compressor could only store

// Random bytes (which a compressor keeps in stored deflate blocks) between
// text, with stretches that repeat random bytes from up to 30,000 back, so
// that compressed blocks refer into the stored blocks before them. In
// 4,000-byte blocks the folder's first checkpoint (block 64, at 256,000)
// comes after a long random run and its block refers back into that run.
ByteVec make_mixed_data()
{
    std::mt19937 rng(11);
    ByteVec out = make_data(12, 40000);
    auto random = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(rng()));
    };
    auto repeats = [&](std::size_t n) {
        std::size_t const stop = out.size() + n;
        while (out.size() < stop) {
            std::size_t const from = out.size() - (1000 + rng() % 29000);
            std::size_t const length = 30 + rng() % 300;
            for (std::size_t i = 0; i < length; ++i)
                out.push_back(out[from + i]);
        }
        out.resize(stop);
    };
    random(70000);
    repeats(30000);
    random(118000);
    repeats(30000);
    random(5000);
    return out;
}

// Every way of reading a file gives its bytes: whole, in pieces of 64 KiB
// and of odd sizes, at random, and back before a checkpoint.
void expect_reads_back(CabFiles const& files, std::string const& name, ByteVec const& data, std::string const& what)
{
    EXPECT_EQ(files.read(name), data) << what;
    for (std::size_t piece : { std::size_t(65536), std::size_t(777), std::size_t(4093), kBlock + 1 }) {
        ByteVec whole;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            auto got = files.read_at(name, at, std::min(piece, data.size() - at));
            ASSERT_TRUE(got) << what << ", pieces of " << piece << " at " << at;
            whole.insert(whole.end(), got->begin(), got->end());
        }
        EXPECT_EQ(whole, data) << what << ", pieces of " << piece;
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 30; ++i) {
        std::size_t length = 1 + rng() % 70000;
        std::size_t offset = rng() % (data.size() - length);
        ASSERT_EQ(files.read_at(name, offset, length), slice(data, offset, length)) << what << " at " << offset;
    }
    ASSERT_EQ(files.read_at(name, data.size() - 9, 9), slice(data, data.size() - 9, 9)) << what;
    ASSERT_EQ(files.read_at(name, 3, 5), slice(data, 3, 5)) << what;
    // Back to the start, then on past the first checkpoint (the mixed
    // data's block 64 in 4,000-byte blocks).
    std::size_t const late = data.size() / 8 * 7;
    ASSERT_EQ(files.read_at(name, late, 3000), slice(data, late, 3000)) << what;
}

TEST(CabIncompressible, StoredBlocksReadBackAndCompressedBlocksReferToThem)
{
    TempDir t;
    auto const mixed = make_mixed_data();
    auto const noise = [] {
        std::mt19937 rng(13);
        ByteVec out(200000);
        for (auto& b : out)
            b = static_cast<std::uint8_t>(rng());
        return out;
    }();
    quelvara_testing::write_file(t / "in/mixed.bin", mixed);
    quelvara_testing::write_file(t / "in/noise.bin", noise);
    // Our writer presets each block's dictionary, so that its blocks refer
    // back across block boundaries; short blocks make the history span
    // several stored blocks and part of a compressed one.
    for (std::string options : { "", "--block-size 10000", "--block-size 4000", "--compression stored --block-size 3001" }) {
        auto const dir = t / ("cab" + std::to_string(options.size()));
        fs::create_directories(dir);
        write_cab(dir / "x.cab", options, { "mixed.bin=" + (t / "in/mixed.bin").string(), "--folder", "noise.bin=" + (t / "in/noise.bin").string() });
        auto files = files_of(open_ok(folder_source(dir), "x.cab"));
        expect_reads_back(*files, "mixed.bin", mixed, options);
        expect_reads_back(*files, "noise.bin", noise, options);
    }
    if (quelvara_testing::have_tool("gcab")) {
        auto r = quelvara_testing::run("cd " + quelvara_testing::shell_quote((t / "in").string()) + " && gcab -c -z "
            + quelvara_testing::shell_quote((t / "gcab.cab").string()) + " mixed.bin noise.bin 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        expect_cabextract_ok(t / "gcab.cab");
        auto files = files_of(open_ok(folder_source(t.path()), "gcab.cab"));
        expect_reads_back(*files, "mixed.bin", mixed, "gcab");
        expect_reads_back(*files, "noise.bin", noise, "gcab");
    }
}

// A block of random bytes is stored by the compressor and copied from the
// cabinet, never inflated; the text between is.
TEST(CabIncompressible, StoredBlocksAreCopiedNotInflated)
{
    TempDir t;
    ByteVec noise(10 * kBlock);
    std::mt19937 rng(17);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(rng());
    auto const text = make_data(18, 3 * kBlock);
    quelvara_testing::write_file(t / "noise", noise);
    quelvara_testing::write_file(t / "text", text);
    write_cab(t / "x.cab", "", { "noise.bin=" + (t / "noise").string(), "text.txt=" + (t / "text").string() });
    auto files = files_of(open_ok(folder_source(t.path()), "x.cab"));
    EXPECT_EQ(files->read("noise.bin"), noise);
    EXPECT_EQ(files->cabinets()[0].blocks_inflated(), 0u);
    EXPECT_EQ(files->read("text.txt"), text);
    EXPECT_EQ(files->cabinets()[0].blocks_inflated(), 3u);
}

// Large members of nearly one size read whole take room of one size class,
// so that each reuses the memory the one before it let go; the room is at
// most a 16th more than the bytes, and a small read takes no more than it
// needs.
TEST(CabIncompressible, WholeReadsOfNearlyOneSizeTakeRoomOfOneSize)
{
    TempDir t;
    std::mt19937 rng(23);
    std::vector<ByteVec> data;
    std::vector<std::string> members;
    for (std::size_t n : { std::size_t(300'001), std::size_t(301'999), std::size_t(1'000'003), std::size_t(1'010'000), std::size_t(90'000) }) {
        ByteVec& out = data.emplace_back(n);
        for (auto& b : out)
            b = static_cast<std::uint8_t>(rng());
        auto const name = "m" + std::to_string(data.size()) + ".bin";
        quelvara_testing::write_file(t / "in" / name, out);
        members.push_back(name + "=" + (t / "in" / name).string());
    }
    for (std::string options : { "", "--compression stored" }) {
        auto const dir = t / ("cab" + std::to_string(options.size()));
        fs::create_directories(dir);
        write_cab(dir / "x.cab", options, members);
        auto files = files_of(open_ok(folder_source(dir), "x.cab"));
        std::vector<std::size_t> room;
        for (std::size_t i = 0; i < data.size(); ++i) {
            auto got = files->read("m" + std::to_string(i + 1) + ".bin");
            ASSERT_TRUE(got) << options << i;
            EXPECT_EQ(*got, data[i]) << options << i;
            EXPECT_LE(got->capacity() - got->size(), got->size() / 16) << options << i;
            room.push_back(got->capacity());
        }
        EXPECT_EQ(room[0], room[1]) << options;
        EXPECT_EQ(room[2], room[3]) << options;
        EXPECT_EQ(room[4], data[4].size()) << options;
    }
}

std::expected<Cabinet, CabError> open_bytes(ByteVec bytes);

// A source that counts the reads asked of it and the bytes they cover.
class CountingSource final : public FileSource {
public:
    explicit CountingSource(SharedSource inner)
        : m_inner(std::move(inner))
    {
    }
    std::optional<std::uint64_t> size(std::string_view path) const override { return m_inner->size(path); }
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        count(length);
        return m_inner->read_at(path, offset, length);
    }
    bool read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        count(out.size());
        return m_inner->read_into(path, offset, out);
    }
    bool has_dir(std::string_view path) const override { return m_inner->has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_inner->list(dir); }

    void reset() const { m_reads = m_bytes = 0; }
    std::uint64_t reads() const { return m_reads; }
    std::uint64_t bytes() const { return m_bytes; }

private:
    void count(std::uint64_t length) const
    {
        ++m_reads;
        m_bytes += length;
    }
    SharedSource m_inner;
    mutable std::atomic<std::uint64_t> m_reads = 0, m_bytes = 0;
};

// Random bytes made into one gcab MSZIP cabinet, which gcab can only keep in
// stored deflate blocks: "noise.bin" of 1.2 MB (several read windows) and
// "after.bin" behind it; with cabextract's bytes of each.
struct StoredGcab {
    TempDir t;
    ByteVec noise, after, noise_oracle, after_oracle;

    StoredGcab()
    {
        std::mt19937 rng(21);
        for (std::size_t n : { std::size_t(1'200'003), std::size_t(70'001) }) {
            ByteVec& out = noise.empty() ? noise : after;
            out.resize(n);
            for (auto& b : out)
                b = static_cast<std::uint8_t>(rng());
        }
        quelvara_testing::write_file(t / "in/noise.bin", noise);
        quelvara_testing::write_file(t / "in/after.bin", after);
        auto r = quelvara_testing::run("cd " + quelvara_testing::shell_quote((t / "in").string()) + " && gcab -c -z "
            + quelvara_testing::shell_quote((t / "s.cab").string()) + " noise.bin after.bin 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        auto x = quelvara_testing::run("cd " + quelvara_testing::shell_quote(t.path().string()) + " && mkdir -p ex && cabextract -q -d ex s.cab 2>&1");
        EXPECT_EQ(x.exit_code, 0) << x.out;
        noise_oracle = quelvara_testing::read_file(t / "ex/noise.bin");
        after_oracle = quelvara_testing::read_file(t / "ex/after.bin");
    }
};

// A stored member read whole, in pieces, at random and backward gives
// cabextract's bytes; read in order, the cabinet is read once, a window at
// a time, with the block headers between its runs.
TEST(CabIncompressible, StoredMemberReadsAsCabextractDoesInWindows)
{
    QUELVARA_REQUIRE_TOOL("gcab");
    QUELVARA_REQUIRE_TOOL("cabextract");
    StoredGcab g;
    ASSERT_EQ(g.noise_oracle, g.noise);
    ASSERT_EQ(g.after_oracle, g.after);
    auto counting = std::make_shared<CountingSource>(folder_source(g.t.path()));
    auto files = files_of(open_ok(counting, "s.cab"));
    ASSERT_EQ(files->cabinets()[0].folders()[0].compression, Compression::Mszip);
    auto const cab_size = files->cabinets()[0].size();

    counting->reset();
    EXPECT_EQ(files->read("noise.bin"), g.noise_oracle);
    EXPECT_EQ(files->read("after.bin"), g.after_oracle);
    EXPECT_EQ(files->cabinets()[0].blocks_inflated(), 0u);
    // Every byte once, give or take the last window's short reads.
    EXPECT_LE(counting->bytes(), cab_size + 4 * kPeekSize);
    EXPECT_LE(counting->reads(), cab_size / kRunWindow + 4);

    expect_reads_back(*files, "noise.bin", g.noise_oracle, "gcab stored");
    expect_reads_back(*files, "after.bin", g.after_oracle, "gcab stored");
    // Backward over the whole member, in pieces that cross the windows.
    ByteVec back(g.noise.size());
    for (std::size_t end = g.noise.size(); end > 0;) {
        std::size_t const n = std::min<std::size_t>(end, 100'003);
        auto got = files->read_at("noise.bin", end - n, n);
        ASSERT_TRUE(got) << end;
        std::copy(got->begin(), got->end(), back.begin() + static_cast<std::ptrdiff_t>(end - n));
        end -= n;
    }
    EXPECT_EQ(back, g.noise_oracle);

    // Read out of order, a short run takes its bytes and the next header,
    // not a whole window.
    counting->reset();
    ASSERT_EQ(files->read_at("noise.bin", 500'000, 5000), slice(g.noise, 500'000, 5000));
    ASSERT_EQ(files->read_at("noise.bin", 100'000, 5000), slice(g.noise, 100'000, 5000));
    EXPECT_LE(counting->bytes(), 4 * (5000 + kPeekSize));
}

// A cabinet cut inside a stored block: refused as truncated when its header
// still tells the whole size; with the size mended, or cut after it was
// opened, the reads that reach the cut fail and the bytes before it read.
TEST(CabIncompressible, CutStoredBlockFailsOnlyTheReadsThatReachIt)
{
    QUELVARA_REQUIRE_TOOL("gcab");
    QUELVARA_REQUIRE_TOOL("cabextract");
    StoredGcab g;
    auto const bytes = quelvara_testing::read_file(g.t / "s.cab");
    // Cut 1,000 bytes into noise.bin's last stored block but one.
    std::size_t const cut = bytes.size() - g.after.size() - 40'000;
    ByteVec cut_bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));

    auto refused = open_bytes(cut_bytes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CabError { CabError::Kind::Truncated });

    auto mended = cut_bytes;
    for (int i = 0; i < 4; ++i)
        mended[8 + i] = static_cast<std::uint8_t>(cut >> (8 * i));
    quelvara_testing::write_file(g.t / "cut/c.cab", mended);
    quelvara_testing::write_file(g.t / "late/c.cab", bytes);
    auto late_source = folder_source(g.t / "late");
    auto late = open_ok(late_source, "c.cab");
    ASSERT_EQ(::truncate((g.t / "late/c.cab").c_str(), static_cast<off_t>(cut)), 0);

    std::vector<std::pair<std::string, std::shared_ptr<CabFiles>>> cases;
    cases.emplace_back("mended, in memory", files_of(std::move(*open_bytes(mended))));
    cases.emplace_back("mended, in a folder", files_of(open_ok(folder_source(g.t / "cut"), "c.cab")));
    cases.emplace_back("cut after opening", files_of(std::move(late)));
    // Where noise.bin's bytes end in the cut cabinet, past the block
    // headers before it.
    std::size_t const first_data = files_of(open_ok(folder_source(g.t.path()), "s.cab"))->cabinets()[0].folders()[0].data_offset;
    std::size_t const blocks = (cut - first_data) / (kBlock + 8 + 7);
    std::size_t const readable = blocks * kBlock;
    for (auto const& [what, files] : cases) {
        EXPECT_FALSE(files->read("noise.bin")) << what;
        EXPECT_FALSE(files->read("after.bin")) << what;
        EXPECT_FALSE(files->read_at("noise.bin", readable, 65536)) << what;
        EXPECT_EQ(files->read_at("noise.bin", 0, readable), slice(g.noise, 0, readable)) << what;
        EXPECT_EQ(files->read_at("noise.bin", readable - 4096, 4096), slice(g.noise, readable - 4096, 4096)) << what;
    }
}

// ---------------------------------------------------------------------------
// Layouts our writer covers beyond gcab

TEST(CabLayouts, ReservesSeveralFoldersAndShortBlocks)
{
    QUELVARA_REQUIRE_TOOL("cabextract");
    TempDir t;
    auto a = make_data(8, 100000);
    auto b = make_data(9, 70000);
    quelvara_testing::write_file(t / "a", a);
    quelvara_testing::write_file(t / "b", b);
    struct Case {
        std::string options;
        Compression compression;
    } cases[] = {
        { "--reserve 6,3,2", Compression::Mszip },
        { "--compression stored --reserve 0,5,9", Compression::Stored },
        { "--compression stored --block-size 1000", Compression::Stored },
    };
    for (auto const& c : cases) {
        write_cab(t / "x.cab", c.options, { "one\\a=" + (t / "a").string(), "--folder", "two\\b=" + (t / "b").string() });
        auto files = files_of(open_ok(folder_source(t.path()), "x.cab"));
        ASSERT_EQ(files->cabinets()[0].folders().size(), 2u);
        EXPECT_EQ(files->cabinets()[0].folders()[1].compression, c.compression);
        EXPECT_EQ(files->read("one/a"), a) << c.options;
        EXPECT_EQ(files->read("two/b"), b) << c.options;
        EXPECT_EQ(files->read_at("two/b", 999, 1002), slice(b, 999, 1002)) << c.options;
    }
}

TEST(CabLayouts, EarlierCabinetKeepsARepeatedPath)
{
    TempDir t;
    quelvara_testing::write_file(t / "first", std::string_view("first"));
    quelvara_testing::write_file(t / "second", std::string_view("second!"));
    write_cab(t / "one.cab", "", { "Same.txt=" + (t / "first").string() });
    write_cab(t / "two.cab", "", { "same.TXT=" + (t / "second").string(), "other=" + (t / "second").string() });
    auto source = folder_source(t.path());
    std::vector<Cabinet> list;
    list.push_back(open_ok(source, "one.cab"));
    list.push_back(open_ok(source, "two.cab"));
    CabFiles files(std::move(list));
    auto got = files.read("same.txt");
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->begin(), got->end()), "first");
    EXPECT_EQ(files.list(""), (std::vector<std::string> { "Same.txt", "other" }));
}

// ---------------------------------------------------------------------------
// Names that must not climb out of the cabinet

TEST(CabNames, ParentPiecesAreNeverServed)
{
    TempDir t;
    quelvara_testing::write_file(t / "x", std::string_view("x"));
    auto x = (t / "x").string();
    write_cab(t / "n.cab", "--compression stored",
        { "..\\..\\evil.txt=" + x, "a\\..\\b.txt=" + x, "\\rooted\\.\\file.txt=" + x, "dir/slash.txt=" + x, ".=" + x,
            "ok.txt=" + x });
    auto files = files_of(open_ok(folder_source(t.path()), "n.cab"));
    EXPECT_FALSE(files->size("../../evil.txt"));
    EXPECT_FALSE(files->size("evil.txt"));
    EXPECT_FALSE(files->size("a/../b.txt"));
    EXPECT_FALSE(files->size("b.txt"));
    EXPECT_TRUE(files->size("rooted/file.txt"));
    EXPECT_FALSE(files->size("dir/slash.txt")); // '/' is no folder separator inside a cabinet
    EXPECT_FALSE(files->size("slash.txt"));
    EXPECT_TRUE(files->size("ok.txt"));
    EXPECT_EQ(files->list(""), (std::vector<std::string> { "rooted", "ok.txt" }));
    EXPECT_FALSE(files->has_dir(".."));
    EXPECT_FALSE(files->has_dir("dir"));
}

TEST(CabKey, PiecesAreNormalised)
{
    EXPECT_EQ(key("A\\B//c/./D.TXT/"), "a/b/c/d.txt");
    EXPECT_EQ(key("/./"), "");
    EXPECT_EQ(key("..\\X"), "../x");
}

TEST(CabRecords, RecordLayoutAndCheckValue)
{
    ByteVec buffer;
    push_record(buffer, 'B', std::vector<std::uint8_t> { 1, 2, 3, 4 });
    ASSERT_EQ(buffer.size(), 1u + 4 + 4 + 8);
    EXPECT_EQ(buffer[0], 'B');
    EXPECT_EQ(*quelvara_base::read_u32le(buffer, 1), 4u);
    ByteVec hashed = { 'B', 1, 2, 3, 4 };
    EXPECT_EQ(*quelvara_base::read_u64le(buffer, 9), fnv1a(hashed));
    ByteVec a = { 'a' };
    EXPECT_EQ(fnv1a(a), 0xaf63dc4c8601ec8cULL);
}

// ---------------------------------------------------------------------------
// Damaged cabinets: each a small in-memory fixture

// A stored cabinet of one folder with one file "f.txt" of "hello".
ByteVec tiny_cab()
{
    ByteVec cab(44 + 16 + 6 + 8 + 5, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) { cab[at] = v & 0xFF; cab[at + 1] = v >> 8; };
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) cab[at + i] = (v >> (8 * i)) & 0xFF; };
    std::memcpy(cab.data(), "MSCF", 4);
    cab[24] = 3;
    cab[25] = 1;
    put16(26, 1);
    put16(28, 1);
    put32(16, 44);
    put32(36, 66);  // folder data offset
    put16(40, 1);   // blocks
    put16(42, 0);   // stored
    put32(44, 5);   // file size
    put16(52, 0);   // folder
    std::memcpy(cab.data() + 60, "f.txt", 6);
    put16(70, 5);
    put16(72, 5);
    std::memcpy(cab.data() + 74, "hello", 5);
    put32(8, static_cast<std::uint32_t>(cab.size()));
    return cab;
}

std::expected<Cabinet, CabError> open_bytes(ByteVec bytes)
{
    auto mem = std::make_shared<MemFiles>();
    mem->insert("c.cab", std::move(bytes));
    return Cabinet::open(mem, "c.cab");
}

TEST(CabDamaged, TinyCabinetReads)
{
    auto cab = open_bytes(tiny_cab());
    ASSERT_TRUE(cab) << message(cab.error());
    auto files = files_of(std::move(*cab));
    auto got = files->read("F.TXT");
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->begin(), got->end()), "hello");
}

TEST(CabDamaged, OpeningErrors)
{
    using K = CabError::Kind;
    struct Case {
        char const* what;
        std::function<void(ByteVec&)> damage;
        CabError expected;
    } cases[] = {
        { "19 bytes", [](ByteVec& c) { c.resize(19); }, { K::NotCabinet } },
        { "signature", [](ByteVec& c) { c[0] = 'X'; }, { K::NotCabinet } },
        { "version 1.2", [](ByteVec& c) { c[24] = 2; }, { K::NotCabinet } },
        { "size past the end", [](ByteVec& c) { c[8] += 1; }, { K::Truncated } },
        { "huge size", [](ByteVec& c) { c[11] = 0x7F; }, { K::Truncated } },
        { "previous cabinet", [](ByteVec& c) { c[30] = 1; }, { K::SpansCabinets } },
        { "next cabinet", [](ByteVec& c) { c[30] = 2; }, { K::SpansCabinets } },
        { "folder 0xFFFD", [](ByteVec& c) { c[52] = 0xFD; c[53] = 0xFF; }, { K::SpansCabinets } },
        { "LZX", [](ByteVec& c) { c[42] = 0x03; c[43] = 0x15; }, { K::Compression, 0x1503 } },
        { "Quantum", [](ByteVec& c) { c[42] = 0x02; }, { K::Compression, 0x0002 } },
        { "name without NUL", [](ByteVec& c) { c[36] = 200; c[37] = 0; c.resize(65); c[8] = 65; }, { K::Truncated } },
        { "file table past the end", [](ByteVec& c) { c[16] = 0xF0; c[17] = 0xFF; }, { K::Truncated } },
        { "many folders", [](ByteVec& c) { c[26] = 0xFF; c[27] = 0xFF; }, { K::Truncated } },
        { "reserve past the end", [](ByteVec& c) { c[30] = 4; c.resize(38); c[8] = 38; }, { K::Truncated } },
        { "huge header reserve", [](ByteVec& c) { c[30] = 4; c[36] = 0xFF; c[37] = 0xFF; }, { K::Truncated } },
    };
    for (auto const& c : cases) {
        auto bytes = tiny_cab();
        c.damage(bytes);
        auto cab = open_bytes(bytes);
        ASSERT_FALSE(cab) << c.what;
        EXPECT_EQ(cab.error(), c.expected) << c.what;
    }
    EXPECT_EQ(message(CabError { K::Compression, 0x1503 }), "cabinet compression 0x1503 is not read");
    EXPECT_EQ(message(CabError { K::SpansCabinets }), "a file spans several cabinets");
    EXPECT_EQ(message(CabError { K::Truncated }), "the cabinet is truncated");
    EXPECT_EQ(message(CabError { K::NotCabinet }), "not a Microsoft cabinet");
    auto missing = Cabinet::open(std::make_shared<MemFiles>(), "none.cab");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, K::NotCabinet);
}

TEST(CabDamaged, MszipTypeWithUpperBitsReadsAsMszip)
{
    auto bytes = tiny_cab();
    bytes[42] = 0x01;
    bytes[43] = 0x15;
    auto cab = open_bytes(bytes);
    ASSERT_TRUE(cab);
    EXPECT_EQ(cab->folders()[0].compression, Compression::Mszip);
    // Its stored data has no "CK": reads fail softly.
    auto files = files_of(std::move(*cab));
    EXPECT_FALSE(files->read("f.txt"));
}

TEST(CabDamaged, BadBlocksFailReadsSoftly)
{
    struct Case {
        char const* what;
        std::function<void(ByteVec&)> damage;
    } cases[] = {
        { "stored size past the end", [](ByteVec& c) { c[70] = 0xFF; c[71] = 0x7F; } },
        { "stored size below expanded", [](ByteVec& c) { c[70] = 4; } },
        { "expanded below file", [](ByteVec& c) { c[72] = 3; } },
        { "folder data offset past the end", [](ByteVec& c) { c[36] = 0xF0; c[37] = 0xFF; } },
        { "more blocks than exist", [](ByteVec& c) { c[40] = 0xFF; c[41] = 0xFF; c[72] = 0; c[70] = 0; } },
        { "file offset past the folder", [](ByteVec& c) { c[48] = 0xFF; c[51] = 0xFF; } },
    };
    for (auto const& c : cases) {
        auto bytes = tiny_cab();
        c.damage(bytes);
        auto cab = open_bytes(bytes);
        ASSERT_TRUE(cab) << c.what;
        auto files = files_of(std::move(*cab));
        EXPECT_FALSE(files->read("f.txt")) << c.what;
    }
}

// A file that claims far more bytes than its folder holds fails its read
// without the memory of the claimed length being taken.
TEST(CabDamaged, HugeClaimedSizeTakesNoMemory)
{
    auto peak_kib = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    for (Compression compression : { Compression::Stored, Compression::Mszip }) {
        auto bytes = tiny_cab();
        std::uint32_t const claimed = 48u << 20;
        for (int i = 0; i < 4; ++i)
            bytes[44 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
        bytes[42] = static_cast<std::uint8_t>(compression);
        auto cab = open_bytes(bytes);
        ASSERT_TRUE(cab);
        auto files = files_of(std::move(*cab));
        long const before = peak_kib();
        EXPECT_FALSE(files->read("f.txt"));
        // A few megabytes at most (the bytes placed ahead, a huge page, the
        // address sanitizer's own marks of the reserved room).
        EXPECT_LT(peak_kib() - before, long(claimed / 3 / 1024));
    }
}

TEST(CabDamaged, CorruptDeflateDataFailsTheRead)
{
    TempDir t;
    auto data = make_data(12, 3 * kBlock);
    quelvara_testing::write_file(t / "d", data);
    write_cab(t / "z.cab", "", { "d.bin=" + (t / "d").string() });
    auto bytes = quelvara_testing::read_file(t / "z.cab");
    auto cab = open_bytes(bytes);
    ASSERT_TRUE(cab);
    auto data_pos = cab->folders()[0].data_offset + 8;
    auto second_header = data_pos + *quelvara_base::read_u16le(bytes, cab->folders()[0].data_offset + 4);
    struct Case {
        char const* what;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        { "no CK", data_pos, 'X' },
        { "bad block type", data_pos + 2, 0xFF },
        { "second block's deflate data", second_header + 8 + 2, 0xFF },
        { "second block's expanded size", second_header + 7, 0x10 },
    };
    for (auto const& c : cases) {
        auto damaged = bytes;
        damaged[c.at] = c.value;
        auto opened = open_bytes(damaged);
        ASSERT_TRUE(opened) << c.what;
        auto files = files_of(std::move(*opened));
        EXPECT_FALSE(files->read("d.bin")) << c.what;
        // The first block stays readable unless it is the damaged one.
        if (c.at > second_header) {
            EXPECT_EQ(files->read_at("d.bin", 0, 100), slice(data, 0, 100)) << c.what;
        }
    }
}

TEST(CabDamaged, RandomMutationsNeverCrash)
{
    TempDir t;
    auto data = make_data(14, 3 * kBlock + 100);
    quelvara_testing::write_file(t / "d", data);
    quelvara_testing::write_file(t / "e", std::string_view("small"));
    write_cab(t / "m.cab", "--reserve 2,1,1", { "a\\d.bin=" + (t / "d").string(), "--folder", "e.txt=" + (t / "e").string() });
    auto bytes = quelvara_testing::read_file(t / "m.cab");
    std::mt19937 rng(99);
    int opened = 0;
    for (int i = 0; i < 400; ++i) {
        auto damaged = bytes;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; ++k) {
            // Mostly the header and tables, sometimes the data.
            std::size_t at = rng() % 4 ? rng() % 160 : rng() % damaged.size();
            damaged[at] = static_cast<std::uint8_t>(rng());
        }
        if (rng() % 8 == 0)
            damaged.resize(rng() % damaged.size());
        auto cab = open_bytes(damaged);
        if (!cab)
            continue;
        ++opened;
        auto files = files_of(std::move(*cab));
        for (auto const& f : files->cabinets()[0].files()) {
            files->read(f.name);
            files->read_at(f.name, f.size / 2, 10);
        }
        files->list("");
        files->warm_progress("a/d.bin", 1 << 16);
    }
    EXPECT_GT(opened, 0);
}

TEST(CabIndex, NoIndexForSmallFoldersOrWithoutAFolder)
{
    TempDir t;
    auto data = make_data(13, 64 * kBlock);
    quelvara_testing::write_file(t / "d", data);
    fs::create_directories(t / "c");
    write_cab(t / "c/x.cab", "", { "d.bin=" + (t / "d").string() });
    auto source = folder_source(t / "c");
    {
        auto files = files_of(open_ok(source, "x.cab", t / "idx"));
        ASSERT_EQ(files->cabinets()[0].folders()[0].block_count, 64);
        EXPECT_EQ(files->read("d.bin"), data);
    }
    EXPECT_FALSE(fs::exists(t / "idx"));
    set_index_dir(t / "global");
    auto cab = Cabinet::open(source, "x.cab");
    set_index_dir(std::nullopt);
    ASSERT_TRUE(cab);
    EXPECT_EQ(cab->index_path(0), t / "global" / cab->index_file_name(0));
    cab->use_index_dir(std::nullopt);
    EXPECT_FALSE(cab->index_path(0));
}

} // namespace

} // namespace cab_test
