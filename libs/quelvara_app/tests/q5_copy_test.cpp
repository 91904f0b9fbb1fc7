// Game 5's disc copy: error and status texts, the copy's steps against a
// spying disc source (room, cancel, resume, read errors), planning from real
// DVD and CD fixtures, the CD-by-CD copy, the copy thread and the library.
#include "quelvara_app/q5_copy.h"

#include "q5_fixtures.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>

namespace {

namespace fs = std::filesystem;
using quelvara_app::q5_copy::CopyError;
using quelvara_app::q5_copy::CopyErrorKind;
using quelvara_app::q5_copy::Plan;
using quelvara_app::q5_copy::PlanItem;
using quelvara_app::q5_copy::Progress;
using quelvara_data::ByteVec;
using quelvara_testing::TempDir;
namespace q5_copy = quelvara_app::q5_copy;

constexpr std::uint64_t kMiB = 1'048'576;

// A disc source that counts reads per file and can fail one, or run a hook
// before each read (to set the cancel flag between pieces).
class SpySource final : public quelvara_data::FileSource {
public:
    explicit SpySource(quelvara_data::SharedSource inner)
        : m_inner(std::move(inner))
    {
    }

    std::optional<std::uint64_t> size(std::string_view path) const override { return m_inner->size(path); }
    bool has_dir(std::string_view path) const override { return m_inner->has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_inner->list(dir); }
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_reads[std::string(path)];
        }
        if (before_read)
            before_read(path, offset);
        auto bytes = m_inner->read_at(path, offset, length);
        if (bytes && short_read && short_read->first == path && short_read->second == offset)
            bytes->resize(bytes->size() / 2);
        return bytes;
    }

    int reads(std::string const& path) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_reads.find(path);
        return it == m_reads.end() ? 0 : it->second;
    }

    std::function<void(std::string_view, std::uint64_t)> before_read;
    std::optional<std::pair<std::string, std::uint64_t>> short_read; // half the bytes at this (file, offset)

private:
    quelvara_data::SharedSource m_inner;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, int> m_reads;
};

q5_copy::FreeSpaceProbe fixed_free(std::uint64_t bytes)
{
    return [bytes](fs::path const&) -> std::optional<std::uint64_t> { return bytes; };
}

q5_copy::FreeSpaceProbe unknown_free()
{
    return [](fs::path const&) -> std::optional<std::uint64_t> { return std::nullopt; };
}

// ---- Texts ----

struct TextCase {
    CopyError error;
    std::string text;
};

TEST(Q5CopyTexts, EveryVariantHasItsText)
{
    std::vector<TextCase> cases {
        { CopyError::not_dvd(), "this is not the DVD or its image" },
        { CopyError::no_room(kMiB * 300 + 1, kMiB * 20 - 1), "not enough room: 301 MB needed, 19 MB free" },
        { CopyError::no_room(kMiB * 300, kMiB * 20), "not enough room: 300 MB needed, 20 MB free" },
        { CopyError::cancelled(), "cancelled" },
        { CopyError::next_cd({ "data1.hdr" }), "this CD is copied; insert the next one (still needed: data1.hdr)" },
        { CopyError::next_cd({ "data2.cab", "data3.cab" }), "this CD is copied; insert the next one (still needed: data2.cab, data3.cab)" },
        { CopyError::io("/x: Permission denied"), "/x: Permission denied" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(q5_copy::message(c.error), c.text);
}

TEST(Q5CopyTexts, StatusLine)
{
    struct Case {
        std::uint64_t done, total;
        bool cancelling;
        std::string text;
    };
    std::vector<Case> cases {
        { 0, 0, false, "Copying to this computer: 0% (0 of 0 MB) \u00b7 Esc cancels" },
        { kMiB * 3 - 1, kMiB * 10 + 1, false, "Copying to this computer: 29% (2 of 11 MB) \u00b7 Esc cancels" },
        { kMiB * 10, kMiB * 10, false, "Copying to this computer: 100% (10 of 10 MB) \u00b7 Esc cancels" },
        { 5, 10, true, "Cancelling the copy\u2026" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(q5_copy::status_line(c.done, c.total, c.cancelling), c.text);
}

TEST(Q5CopyFolders, CopyFoldersLieInTheDataFolder)
{
    fs::path data = "/data";
    EXPECT_EQ(q5_copy::copy_dir(data), fs::path("/data/quelvara5/disc"));
    EXPECT_EQ(q5_copy::cd_copy_dir(data), fs::path("/data/quelvara5/cds"));
    TempDir dir;
    fs::create_directories(q5_copy::cd_copy_dir(dir.path()));
    EXPECT_TRUE(q5_copy::is_copy(dir / "quelvara5/cds/", dir.path()));
    EXPECT_TRUE(q5_copy::is_copy(dir / "quelvara5/disc", dir.path()));
    EXPECT_FALSE(q5_copy::is_copy(dir / "quelvara5", dir.path()));
}

TEST(Q5CopyFolders, FreeSpaceOfAFolderAndOfNothing)
{
    TempDir dir;
    EXPECT_TRUE(q5_copy::free_space(dir.path()).has_value());
    EXPECT_FALSE(q5_copy::free_space(dir / "missing").has_value());
    EXPECT_FALSE(q5_copy::free_space(fs::path(std::string("a\0b", 3))).has_value());
}

// ---- The copy's steps over files in memory ----

std::shared_ptr<quelvara_data::MemFiles> memory_disc(std::vector<std::pair<std::string, std::size_t>> const& files)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    char seed = 'a';
    for (auto const& [name, size] : files) {
        auto text = q5_fixtures::filler(size, seed++);
        mem->insert(name, ByteVec(text.begin(), text.end()));
    }
    return mem;
}

TEST(Q5CopySteps, StillToCopyTakesOnlyWholeRegularFiles)
{
    TempDir target;
    Plan plan { { { "DATAS.cab", 10 }, { "DATAS_french.cab", 5 }, { "hollowmere.exe", 3 }, { "bin/x.exe", 2 } }, nullptr };
    quelvara_testing::write_file(target / "DATAS.cab", std::string(10, 'x'));        // whole
    quelvara_testing::write_file(target / "DATAS_french.cab", std::string(4, 'x')); // short
    fs::create_directories(target / "hollowmere.exe");                               // a folder
    EXPECT_EQ(plan.still_to_copy(target.path()),
        (std::vector<PlanItem> { { "DATAS_french.cab", 5 }, { "hollowmere.exe", 3 }, { "bin/x.exe", 2 } }));
}

TEST(Q5CopySteps, AShortReadStopsAtThePiecesOffset)
{
    TempDir target;
    auto spy = std::make_shared<SpySource>(memory_disc({ { "DATAS.cab", 20 * kMiB } }));
    spy->short_read = { "DATAS.cab", 2 * q5_copy::kPieceSize };
    Plan plan { { { "DATAS.cab", 20 * kMiB } }, spy };
    Progress progress;
    auto result = plan.copy_to(target.path(), progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CopyError::io("DATAS.cab: the disc cannot be read at byte 16777216"));
    EXPECT_EQ(progress.done.load(), 2 * q5_copy::kPieceSize);
    EXPECT_EQ(progress.total.load(), 20 * kMiB);
    EXPECT_EQ(spy->reads("DATAS.cab"), 3);
    EXPECT_FALSE(fs::exists(target / "DATAS.cab.part"));
    EXPECT_FALSE(fs::exists(target / "DATAS.cab"));
}

TEST(Q5CopySteps, AMissingFileIsAnUnreadableDisc)
{
    TempDir target;
    Plan plan { { { "DATAS.cab", 10 } }, memory_disc({}) };
    Progress progress;
    auto result = plan.copy_to(target.path(), progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CopyError::io("DATAS.cab: the disc cannot be read at byte 0"));
}

TEST(Q5CopySteps, RoomShortByOneByteOfTheMargin)
{
    TempDir target;
    Plan plan { { { "DATAS.cab", 3000 }, { "DATAS_english.cab", 1000 } }, memory_disc({ { "DATAS.cab", 3000 }, { "DATAS_english.cab", 1000 } }) };
    quelvara_testing::write_file(target / "DATAS.cab", std::string(3000, 'x')); // already whole
    Progress progress;
    auto free = 1000 + q5_copy::kRoomMargin - 1;
    auto result = plan.copy_to(target.path(), progress, fixed_free(free));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CopyError::no_room(1000 + q5_copy::kRoomMargin, free));
    EXPECT_EQ(q5_copy::message(result.error()), "not enough room: 257 MB needed, 256 MB free");
    EXPECT_EQ(progress.total.load(), 1000u);
    EXPECT_FALSE(fs::exists(target / "DATAS_english.cab"));
}

TEST(Q5CopySteps, ANameThatWouldLeaveTheTargetIsRefused)
{
    TempDir dir;
    Plan plan { { { "../escaped.cab", 4 } }, memory_disc({ { "../escaped.cab", 4 } }) };
    Progress progress;
    auto result = plan.copy_to(dir / "target", progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CopyErrorKind::Io);
    EXPECT_FALSE(fs::exists(dir / "escaped.cab"));
    EXPECT_FALSE(fs::exists(dir / "escaped.cab.part"));
}

TEST(Q5CopySteps, ATargetThatIsAFileCannotBeMade)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "file", std::string("x"));
    Plan plan { { { "DATAS.cab", 4 } }, memory_disc({ { "DATAS.cab", 4 } }) };
    Progress progress;
    auto result = plan.copy_to(dir / "file" / "target", progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CopyErrorKind::Io);
    EXPECT_THAT(result.error().text, ::testing::StartsWith((dir / "file" / "target").string() + ": "));
}

TEST(Q5CopySteps, CancelDuringAFileKeepsTheWholeFilesAndResumesWithTheRest)
{
    TempDir target;
    auto disc = memory_disc({ { "DATAS.cab", 12 * kMiB }, { "DATAS_english.cab", 20 * kMiB } });
    Plan plan { { { "DATAS.cab", 12 * kMiB }, { "DATAS_english.cab", 20 * kMiB } }, nullptr };
    Progress progress;
    auto spy = std::make_shared<SpySource>(disc);
    spy->before_read = [&](std::string_view path, std::uint64_t offset) {
        if (path == "DATAS_english.cab" && offset == q5_copy::kPieceSize)
            progress.cancel.store(true);
    };
    plan.root = spy;
    auto result = plan.copy_to(target.path(), progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CopyError::cancelled());
    EXPECT_EQ(fs::file_size(target / "DATAS.cab"), 12 * kMiB);
    EXPECT_FALSE(fs::exists(target / "DATAS_english.cab.part"));
    EXPECT_FALSE(fs::exists(target / "DATAS_english.cab"));
    EXPECT_EQ(progress.done.load(), 12 * kMiB + 2 * q5_copy::kPieceSize);

    // The next run copies only the file that was cut off.
    auto again = std::make_shared<SpySource>(disc);
    plan.root = again;
    Progress second;
    EXPECT_EQ(plan.still_to_copy(target.path()), (std::vector<PlanItem> { { "DATAS_english.cab", 20 * kMiB } }));
    (void)plan.copy_to(target.path(), second, unknown_free());
    EXPECT_EQ(again->reads("DATAS.cab"), 0);
    EXPECT_EQ(second.total.load(), 20 * kMiB);
    EXPECT_EQ(second.done.load(), 20 * kMiB);
    EXPECT_EQ(quelvara_testing::read_file(target / "DATAS_english.cab"), *disc->read("DATAS_english.cab"));
}

} // namespace
