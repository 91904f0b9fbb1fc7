// Game 5's disc copy: error and status texts, the copy's steps against a
// spying disc source (room, cancel, resume, read errors), planning from real
// DVD and CD fixtures, the CD-by-CD copy, the copy thread and the library.
#include "quelvara_app/game5/q5_copy.h"

#include "quelvara3_data/quelvara5/source.h"

#include "quelvara_test_support/q5_media.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

#include <fmt/format.h>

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

// The texts under test count in this unit, 1,048,576 bytes, though they print it as "MB".
constexpr std::uint64_t kMiB = 1'048'576;

// A disc source that counts reads per file and can fail one, or run a hook
// before each read (to set the cancel flag between pieces).
class SpySource final : public quelvara_data::FileSource {
public:
    // The inner source is shared, so one disc can sit behind several spies in turn and each spy
    // starts its counts at zero.
    explicit SpySource(quelvara_data::SharedSource inner)
        : m_inner(std::move(inner))
    {
    }

    std::optional<std::uint64_t> size(std::string_view path) const override { return m_inner->size(path); }
    bool has_dir(std::string_view path) const override { return m_inner->has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_inner->list(dir); }
    // Each call is counted first, then the hook runs, then the inner source is read. A hook that
    // sets the cancel flag therefore does so while this piece is still to be read, and the piece
    // itself is still delivered.
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        {
            // The lock ends with this inner block, before the hook runs. Held any longer, a hook
            // that called reads() would lock the same non-recursive mutex twice.
            std::lock_guard lock(m_mutex);
            ++m_reads[std::string(path)];
        }
        if (before_read)
            before_read(path, offset);
        auto bytes = m_inner->read_at(path, offset, length);
        // The read still succeeds but gives too few bytes, which is a different failure from no
        // bytes at all. The offset must be the exact start of a piece, or the cut never happens.
        if (bytes && short_read && short_read->first == path && short_read->second == offset)
            bytes->resize(bytes->size() / 2);
        return bytes;
    }

    int reads(std::string const& path) const
    {
        // Counting may happen on another thread than the asking, so the lookup takes the lock too.
        // It uses find so that asking about a file never read gives 0 without adding an entry.
        std::lock_guard lock(m_mutex);
        auto it = m_reads.find(path);
        return it == m_reads.end() ? 0 : it->second;
    }

    // Runs on whichever thread does the copying, and is called without a lock. Set it before the
    // copy starts, and keep whatever it captures by reference alive until the copy ends.
    std::function<void(std::string_view, std::uint64_t)> before_read;
    std::optional<std::pair<std::string, std::uint64_t>> short_read; // half the bytes at this (file, offset)

private:
    quelvara_data::SharedSource m_inner;
    mutable std::mutex m_mutex;
    // Mutable, like the mutex, because read_at is const in the interface and still has to count.
    mutable std::map<std::string, int> m_reads;
};

// Gives the same answer for whatever folder is asked about, so a test can place the free room to
// the byte against the plan's size and kRoomMargin.
q5_copy::FreeSpaceProbe fixed_free(std::uint64_t bytes)
{
    return [bytes](fs::path const&) -> std::optional<std::uint64_t> { return bytes; };
}

// Stands for a system that cannot tell its free room. A copy goes ahead in that case, so tests
// that use this probe do not depend on the room of the machine they run on.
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
    // The room needed is rounded up and the room free is rounded down: 300 MiB and one byte reads
    // as 301, 20 MiB less one byte as 19. Whole values stay as they are, which the third case
    // holds.
    std::vector<TextCase> cases {
        { CopyError::not_dvd(), "this is neither the DVD nor one of the CDs, nor an image of them" },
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
    // The percentage and the done figure round down, the total rounds up: 3 MiB less a byte of 10
    // MiB and a byte gives 29%, 2 and 11. A finished copy shows the total's figure on both sides,
    // so 20 MiB less a byte reads "20 of 20" and not "19 of 20". The small totals show tenths by
    // the same rule: 300,000 bytes are 0.286 MiB and read 0.2, while 400,000 are 0.381 and read
    // 0.4. A total of zero must not divide by zero.
    std::vector<Case> cases {
        { 0, 0, false, "Copying to this computer: 0% (0 of 0 MB) \u00b7 Esc cancels" },
        { kMiB * 3 - 1, kMiB * 10 + 1, false, "Copying to this computer: 29% (2 of 11 MB) \u00b7 Esc cancels" },
        { kMiB * 10, kMiB * 10, false, "Copying to this computer: 100% (10 of 10 MB) \u00b7 Esc cancels" },
        { kMiB * 20 - 1, kMiB * 20 - 1, false, "Copying to this computer: 100% (20 of 20 MB) \u00b7 Esc cancels" },
        { 300'000, 400'000, false, "Copying to this computer: 75% (0.2 of 0.4 MB) \u00b7 Esc cancels" },
        { 400'000, 400'000, false, "Copying to this computer: 100% (0.4 of 0.4 MB) \u00b7 Esc cancels" },
        { kMiB * 9 + 1, kMiB * 9 + 1, false, "Copying to this computer: 100% (9.1 of 9.1 MB) \u00b7 Esc cancels" },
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
    // Only the CD folder has been made here, and it is asked for with a trailing slash. The disc
    // folder on the next line does not exist and still counts as a copy, so the answer cannot rest
    // on the folder being there.
    EXPECT_TRUE(q5_copy::is_copy(dir / "quelvara5/cds/", dir.path()));
    EXPECT_TRUE(q5_copy::is_copy(dir / "quelvara5/disc", dir.path()));
    EXPECT_FALSE(q5_copy::is_copy(dir / "quelvara5", dir.path()));
}

TEST(Q5CopyFolders, FreeSpaceOfAFolderAndOfNothing)
{
    TempDir dir;
    EXPECT_TRUE(q5_copy::free_space(dir.path()).has_value());
    EXPECT_FALSE(q5_copy::free_space(dir / "missing").has_value());
    // The explicit length keeps the NUL inside the string; without it the path would be just "a".
    // System calls end a path at the NUL, so such a path must give no answer and not the room of
    // some other folder.
    EXPECT_FALSE(q5_copy::free_space(fs::path(std::string("a\0b", 3))).has_value());
}

// ---- The copy's steps over files in memory ----

std::shared_ptr<quelvara_data::MemFiles> memory_disc(std::vector<std::pair<std::string, std::size_t>> const& files)
{
    // The seed moves on with each file, so every file of the disc is filled from a different
    // letter.
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    char seed = 'a';
    for (auto const& [name, size] : files) {
        auto text = q5_media::filler(size, seed++);
        mem->insert(name, ByteVec(text.begin(), text.end()));
    }
    return mem;
}

TEST(Q5CopySteps, StillToCopyTakesOnlyWholeRegularFiles)
{
    TempDir target;
    // The plan has no source: what is left to copy follows from the item list and the target
    // folder alone, without touching the disc.
    Plan plan { { { "DATAS.cab", 10 }, { "DATAS_french.cab", 5 }, { "hollowmere.exe", 3 }, { "bin/x.exe", 2 } }, nullptr };
    quelvara_testing::write_file(target / "DATAS.cab", std::string(10, 'x'));        // whole
    quelvara_testing::write_file(target / "DATAS_french.cab", std::string(4, 'x')); // short
    fs::create_directories(target / "hollowmere.exe");                               // a folder
    // A file counts as whole only if it is a regular file of the planned size. DATAS.cab has its
    // 10 bytes and drops out; 4 bytes of 5, a folder of the right name and a missing file all
    // stay, in the plan's order.
    EXPECT_EQ(plan.still_to_copy(target.path()),
        (std::vector<PlanItem> { { "DATAS_french.cab", 5 }, { "hollowmere.exe", 3 }, { "bin/x.exe", 2 } }));
}

TEST(Q5CopySteps, AShortReadStopsAtThePiecesOffset)
{
    TempDir target;
    auto spy = std::make_shared<SpySource>(memory_disc({ { "DATAS.cab", 20 * kMiB } }));
    // The file is read in pieces of 8 MiB, at 0, 8 and 16 MiB. This cuts the third and last one,
    // which would have held the remaining 4 MiB.
    spy->short_read = { "DATAS.cab", 2 * q5_copy::kPieceSize };
    Plan plan { { { "DATAS.cab", 20 * kMiB } }, spy };
    Progress progress;
    auto result = plan.copy_to(target.path(), progress, unknown_free());
    ASSERT_FALSE(result);
    // The error names where the failed piece starts, 2 x 8,388,608 = 16,777,216, and not the byte
    // at which the short data ran out.
    EXPECT_EQ(result.error(), CopyError::io("DATAS.cab: the disc cannot be read at byte 16777216"));
    // Only pieces that arrived complete are counted as done; the half piece adds nothing.
    EXPECT_EQ(progress.done.load(), 2 * q5_copy::kPieceSize);
    EXPECT_EQ(progress.total.load(), 20 * kMiB);
    EXPECT_EQ(spy->reads("DATAS.cab"), 3);
    EXPECT_FALSE(fs::exists(target / "DATAS.cab.part"));
    EXPECT_FALSE(fs::exists(target / "DATAS.cab"));
}

TEST(Q5CopySteps, AMissingFileIsAnUnreadableDisc)
{
    TempDir target;
    // The plan lists a file that the source does not have, as when a disc is taken out after
    // planning. It ends in the same error as a failed read, at the first byte.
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
    // This file has its planned size, so only the other 1000 bytes need room. If whole files were
    // counted too, the need would come out 3000 bytes higher.
    quelvara_testing::write_file(target / "DATAS.cab", std::string(3000, 'x')); // already whole
    Progress progress;
    auto free = 1000 + q5_copy::kRoomMargin - 1;
    auto result = plan.copy_to(target.path(), progress, fixed_free(free));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CopyError::no_room(1000 + q5_copy::kRoomMargin, free));
    // 1000 bytes plus the margin round up to 257, and one byte less than that rounds down to 256.
    // The opposite rounding keeps the two figures apart even when a single byte is lacking.
    EXPECT_EQ(q5_copy::message(result.error()), "not enough room: 257 MB needed, 256 MB free");
    // The total is set before the room is checked, so it holds what was left to copy even after a
    // refusal.
    EXPECT_EQ(progress.total.load(), 1000u);
    EXPECT_FALSE(fs::exists(target / "DATAS_english.cab"));
}

TEST(Q5CopySteps, ANameThatWouldLeaveTheTargetIsRefused)
{
    TempDir dir;
    // The source does hold a file under this very name, so the copy cannot fail merely because the
    // file is missing; it has to refuse the name.
    Plan plan { { { "../escaped.cab", 4 } }, memory_disc({ { "../escaped.cab", 4 } }) };
    Progress progress;
    auto result = plan.copy_to(dir / "target", progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CopyErrorKind::Io);
    EXPECT_FALSE(fs::exists(dir / "escaped.cab"));
    // The partial file is checked as well, because a copy that noticed the bad name only at the
    // final rename would already have written outside the target.
    EXPECT_FALSE(fs::exists(dir / "escaped.cab.part"));
}

TEST(Q5CopySteps, ATargetThatIsAFileCannotBeMade)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "file", std::string("x"));
    Plan plan { { { "DATAS.cab", 4 } }, memory_disc({ { "DATAS.cab", 4 } }) };
    Progress progress;
    // The target's parent is a regular file, so no folder can be made below it, whatever rights
    // the user running the test has.
    auto result = plan.copy_to(dir / "file" / "target", progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CopyErrorKind::Io);
    // Only the path in front is compared; what follows is the reason, whose wording is left open.
    EXPECT_THAT(result.error().text, ::testing::StartsWith((dir / "file" / "target").string() + ": "));
}

TEST(Q5CopySteps, CancelDuringAFileKeepsTheWholeFilesAndResumesWithTheRest)
{
    TempDir target;
    auto disc = memory_disc({ { "DATAS.cab", 12 * kMiB }, { "DATAS_english.cab", 20 * kMiB } });
    Plan plan { { { "DATAS.cab", 12 * kMiB }, { "DATAS_english.cab", 20 * kMiB } }, nullptr };
    Progress progress;
    auto spy = std::make_shared<SpySource>(disc);
    // Raises the flag as the second piece of the second file is about to be read. That piece is
    // still copied, and the flag is noticed before the third one at 16 MiB.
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
    // The first file's 12 MiB plus two pieces of 8 MiB make 28 MiB. The count is not taken back
    // when the partial file is removed.
    EXPECT_EQ(progress.done.load(), 12 * kMiB + 2 * q5_copy::kPieceSize);

    // The next run copies only the file that was cut off.
    auto again = std::make_shared<SpySource>(disc);
    plan.root = again;
    // A fresh Progress is needed: the first one still has its cancel flag set, which would stop
    // the second run as well.
    Progress second;
    EXPECT_EQ(plan.still_to_copy(target.path()), (std::vector<PlanItem> { { "DATAS_english.cab", 20 * kMiB } }));
    (void)plan.copy_to(target.path(), second, unknown_free());
    EXPECT_EQ(again->reads("DATAS.cab"), 0);
    // The resumed run measures itself by what is left, 20 MiB, and not by the whole disc's 32 MiB.
    EXPECT_EQ(second.total.load(), 20 * kMiB);
    EXPECT_EQ(second.done.load(), 20 * kMiB);
    EXPECT_EQ(quelvara_testing::read_file(target / "DATAS_english.cab"), *disc->read("DATAS_english.cab"));
}

// ---- Real discs ----

// The discs of the suite, made once for all its cases: a two-language DVD, a French DVD whose
// language cabinet is named in lower case, the first one's image, and the
// three CDs, each CD alone in a folder of its own. The programs' sizes are
// the plans' sizes below; the whole of a DVD stays under 1 MB.
class Q5CopyDiscs : public ::testing::Test {
protected:
    static constexpr std::uint64_t kDvdProgramSize = 4096;
    static constexpr std::uint64_t kCdProgramSize = 8192;

    static void SetUpTestSuite()
    {
        // The folder is shared by all cases of the suite, so a test must only read from it and put
        // its copies in a folder of its own.
        s_dir = quelvara_testing::made_once("Q5CopyDiscs", [](fs::path const& dir) {
            q5_media::write_dvd(dir / "dvd",
                { .language_cabinets = q5_media::language_cabinets({ "english", "french" }), .program = q5_media::program(kDvdProgramSize) });
            q5_media::write_dvd(dir / "lower",
                { .language_cabinets = { { "datas_french.cab", "french" } }, .program = q5_media::program(kDvdProgramSize) });
            // The image is made from the folder written above, so the order matters, and both must
            // give the same plan.
            q5_media::make_iso(dir / "dvd", dir / "dvd.iso");
            q5_media::write_cds(dir / "one/cd", dir / "two/cd", dir / "three/cd", { .program = q5_media::cd_program(kCdProgramSize) });
        });
    }

    static fs::path disc(std::string_view name) { return s_dir / fs::path(name); }
    static quelvara_data::SharedSource folder(std::string_view name) { return std::make_shared<quelvara_data::StdDir>(disc(name)); }
    static std::uint64_t size_of(std::string_view name) { return fs::file_size(disc(name)); }

    // A failed plan is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The caller then goes on with an empty plan, so the comparisons after it may
    // fail too.
    static Plan plan_of(std::string_view name)
    {
        auto plan = Plan::from_root(folder(name));
        EXPECT_TRUE(plan) << name;
        return plan ? *plan : Plan {};
    }

    // Files are looked up on the disc by the plan's names, which can differ in case from the
    // disc's own: the "lower" disc has to find datas_french.cab when asked for DATAS_french.cab.
    static void expect_same_files(Plan const& plan, fs::path const& target)
    {
        for (auto const& item : plan.items)
            EXPECT_EQ(quelvara_testing::read_file(target / fs::path(item.name)), *plan.root->read(item.name)) << item.name;
    }

    static inline fs::path s_dir;
};

TEST_F(Q5CopyDiscs, PlansOfDvdsAndCds)
{
    struct Case {
        std::string root;
        std::vector<PlanItem> items;
    };
    // The lists are compared in order. For "lower" the plan gives the cabinet its upper-case name
    // while the size comes from the lower-case file, and on the CD the program lies under bin/.
    // The third CD gives a valid plan of one cabinet.
    std::vector<Case> cases {
        { "dvd",
            { { "DATAS.cab", size_of("dvd/DATAS.cab") }, { "DATAS_english.cab", size_of("dvd/DATAS_english.cab") },
                { "DATAS_french.cab", size_of("dvd/DATAS_french.cab") }, { "hollowmere.exe", kDvdProgramSize } } },
        { "lower", { { "DATAS.cab", size_of("lower/DATAS.cab") }, { "DATAS_french.cab", size_of("lower/datas_french.cab") }, { "hollowmere.exe", kDvdProgramSize } } },
        { "one/cd", { { "data1.hdr", size_of("one/cd/data1.hdr") }, { "data1.cab", size_of("one/cd/data1.cab") }, { "bin/Hollowmere.exe", kCdProgramSize } } },
        { "three/cd", { { "data3.cab", size_of("three/cd/data3.cab") } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(plan_of(c.root).items, c.items) << c.root;

    // Opened as a disc root, the image must lead to the same names, sizes and order as the folder
    // it was made from.
    auto image = quelvara3_data::quelvara5::Quelvara5Source::disc_root(disc("dvd.iso"));
    ASSERT_TRUE(image);
    auto from_image = Plan::from_root(*image);
    ASSERT_TRUE(from_image);
    EXPECT_EQ(from_image->items, plan_of("dvd").items);
}

TEST_F(Q5CopyDiscs, WhatIsNoDvd)
{
    TempDir only_common;
    // The common cabinet alone is not enough: without a language cabinet beside it, the folder
    // does not count as the DVD.
    quelvara_testing::write_file(only_common / "DATAS.cab", std::string("MSCF"));
    TempDir empty;
    for (auto const& root : { only_common.path(), empty.path() }) {
        auto plan = Plan::from_root(std::make_shared<quelvara_data::StdDir>(root));
        ASSERT_FALSE(plan) << root;
        EXPECT_EQ(plan.error(), CopyError::not_dvd()) << root;
    }
    // A missing source is answered with the same error and is not dereferenced.
    EXPECT_EQ(Plan::from_root(nullptr).error(), CopyError::not_dvd());
}

TEST_F(Q5CopyDiscs, ADvdIsCopiedWholeAndOpens)
{
    TempDir data;
    // The folder does not exist yet, and neither does its parent; copy_to makes both.
    auto target = q5_copy::copy_dir(data.path());
    auto plan = plan_of("lower");
    Progress progress;
    auto result = plan.copy_to(target, progress, unknown_free());
    ASSERT_TRUE(result) << q5_copy::message(result.error());
    expect_same_files(plan, target);
    std::uint64_t sum = 0;
    for (auto const& item : plan.items)
        sum += item.size;
    EXPECT_EQ(progress.total.load(), sum);
    EXPECT_EQ(progress.done.load(), sum);
    // The copy carries the plan's spelling and not the disc's, which a file system that tells
    // upper from lower case would show.
    EXPECT_TRUE(fs::exists(target / "DATAS_french.cab"));
}

TEST_F(Q5CopyDiscs, AFolderAlreadyCompleteCopiesNothingAndIsTidied)
{
    TempDir target;
    auto plan = plan_of("dvd");
    for (auto const& item : plan.items)
        fs::copy_file(disc("dvd") / item.name, target / item.name);
    // Three kinds of extra file: a language cabinet that the plan lacks, the rest of a broken-off
    // copy, and a file that has nothing to do with the game. The first two are removed and the
    // third must stay.
    quelvara_testing::write_file(target / "DATAS_dutch.cab", std::string(100, 'd'));
    quelvara_testing::write_file(target / "DATAS.cab.part", std::string(10, 'p'));
    quelvara_testing::write_file(target / "notes.txt", std::string("mine"));
    auto spy = std::make_shared<SpySource>(plan.root);
    plan.root = spy;
    Progress progress;
    // A leftover value, so that the zero checked below proves the copy sets the total even when it
    // has nothing to do.
    progress.total.store(77);
    // With nothing left to copy no room is asked for, not even the margin, so a full disk does not
    // turn a complete copy into an error.
    auto result = plan.copy_to(target.path(), progress, fixed_free(0));
    ASSERT_TRUE(result) << q5_copy::message(result.error());
    EXPECT_EQ(progress.total.load(), 0u);
    EXPECT_EQ(progress.done.load(), 0u);
    EXPECT_FALSE(fs::exists(target / "DATAS_dutch.cab"));
    EXPECT_FALSE(fs::exists(target / "DATAS.cab.part"));
    EXPECT_TRUE(fs::exists(target / "notes.txt"));
    for (auto const& item : plan.items)
        EXPECT_EQ(spy->reads(item.name), 0) << item.name;
}

TEST_F(Q5CopyDiscs, AnotherDvdsCabinetMakesRoomFirst)
{
    TempDir target;
    auto plan = plan_of("lower");
    std::uint64_t sum = 0;
    for (auto const& item : plan.items)
        sum += item.size;
    quelvara_testing::write_file(target / "DATAS_dutch.cab", std::string(5000, 'd'));
    bool dutch_gone_before_copying = false;
    auto spy = std::make_shared<SpySource>(plan.root);
    // Set at the first read that finds the cabinet gone, and kept from then on.
    spy->before_read = [&](std::string_view, std::uint64_t) {
        if (!dutch_gone_before_copying)
            dutch_gone_before_copying = !fs::exists(target / "DATAS_dutch.cab");
    };
    plan.root = spy;
    // Short of the room by 4999 bytes, which the Dutch cabinet gives back.
    Progress progress;
    auto result = plan.copy_to(target.path(), progress, fixed_free(sum + q5_copy::kRoomMargin - 4999));
    ASSERT_TRUE(result) << q5_copy::message(result.error());
    EXPECT_TRUE(dutch_gone_before_copying);
    EXPECT_FALSE(fs::exists(target / "DATAS_dutch.cab"));

    // One byte more and even the Dutch cabinet does not give the room: it stays.
    TempDir tight;
    // Here the lack is 5001 bytes and the cabinet would give back 5000. Since removing it could
    // not make the copy possible, it is not removed for nothing.
    quelvara_testing::write_file(tight / "DATAS_dutch.cab", std::string(5000, 'd'));
    auto refused = plan.copy_to(tight.path(), progress, fixed_free(sum + q5_copy::kRoomMargin - 5001));
    ASSERT_FALSE(refused);
    // The error gives the free room as the probe told it, without adding the 5000 bytes that the
    // cabinet takes up.
    EXPECT_EQ(refused.error(), CopyError::no_room(sum + q5_copy::kRoomMargin, sum + q5_copy::kRoomMargin - 5001));
    EXPECT_TRUE(fs::exists(tight / "DATAS_dutch.cab"));
}

TEST_F(Q5CopyDiscs, ACancelledDvdCopyResumesWithoutRewritingWholeFiles)
{
    TempDir target;
    auto plan = plan_of("dvd");
    Progress progress;
    auto spy = std::make_shared<SpySource>(plan.root);
    // These files are smaller than one piece, so the flag comes up during the only read of the
    // English cabinet. This tests a cancel between two files, where the memory disc above tested
    // one inside a file.
    spy->before_read = [&](std::string_view path, std::uint64_t) {
        if (path == "DATAS_english.cab")
            progress.cancel.store(true);
    };
    plan.root = spy;
    auto result = plan.copy_to(target.path(), progress, unknown_free());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CopyError::cancelled());
    // The cabinet being read when the flag was set is finished; the next one
    // stops before its first piece and leaves no partial file.
    EXPECT_EQ(fs::file_size(target / "DATAS.cab"), size_of("dvd/DATAS.cab"));
    EXPECT_EQ(fs::file_size(target / "DATAS_english.cab"), size_of("dvd/DATAS_english.cab"));
    EXPECT_FALSE(fs::exists(target / "DATAS_french.cab"));
    EXPECT_FALSE(fs::exists(target / "DATAS_french.cab.part"));
    // Taken before the second run, so that the comparison below shows the file was left alone and
    // not written again with the same bytes.
    auto first_write = fs::last_write_time(target / "DATAS.cab");

    auto again = std::make_shared<SpySource>(folder("dvd"));
    plan.root = again;
    Progress second;
    auto resumed = plan.copy_to(target.path(), second, unknown_free());
    ASSERT_TRUE(resumed) << q5_copy::message(resumed.error());
    EXPECT_EQ(again->reads("DATAS.cab"), 0);
    EXPECT_EQ(again->reads("DATAS_english.cab"), 0);
    // A single read, because the whole cabinet fits into one piece.
    EXPECT_EQ(again->reads("DATAS_french.cab"), 1);
    EXPECT_EQ(fs::last_write_time(target / "DATAS.cab"), first_write);
    EXPECT_EQ(second.total.load(), size_of("dvd/DATAS_french.cab") + kDvdProgramSize);
    expect_same_files(plan, target.path());
}

TEST_F(Q5CopyDiscs, CdByCdTheFolderAsksForTheNextOne)
{
    TempDir data;
    auto target = q5_copy::cd_copy_dir(data.path());
    struct Step {
        std::string cd;
        std::optional<CopyError> error;
    };
    // The CDs come out of order on purpose. After the second one both data1.hdr and data3.cab are
    // missing, but only the header is asked for; the third cabinet is named once the first CD is
    // there.
    std::vector<Step> steps {
        { "two/cd", CopyError::next_cd({ "data1.hdr" }) },
        { "one/cd", CopyError::next_cd({ "data3.cab" }) },
        { "three/cd", std::nullopt },
    };
    for (auto const& step : steps) {
        Progress progress;
        // All steps share one target, so the copy of one CD must keep the files that the earlier
        // ones left there.
        auto result = plan_of(step.cd).copy_to(target, progress, unknown_free());
        if (step.error) {
            // The request for the next CD comes back as an error although this CD was copied
            // without trouble, so a caller has to tell it apart from a real failure.
            ASSERT_FALSE(result) << step.cd;
            EXPECT_EQ(result.error(), *step.error) << step.cd;
        } else {
            EXPECT_TRUE(result) << step.cd << ": " << q5_copy::message(result.error());
        }
    }
    EXPECT_EQ(q5_copy::message(q5_copy::CopyError::next_cd({ "data3.cab" })),
        "this CD is copied; insert the next one (still needed: data3.cab)");
    auto opened = quelvara3_data::quelvara5::Quelvara5Source::open(target);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->release(), quelvara3_data::quelvara5::Release::Cd);
}

// ---- The copy thread ----

// A free-space probe that holds the copy thread until the test lets it go,
// and notes the thread's name.
struct HeldProbe {
    // A promise can be fulfilled only once, so one HeldProbe serves one copy that asks for the
    // free space once; a second question would throw.
    std::promise<void> entered;
    std::promise<void> release;
    // Must be declared after the promise above, since members are initialised in the order of
    // declaration and this one takes its future from it.
    std::shared_future<void> released = release.get_future().share();
    std::string thread_name;

    q5_copy::FreeSpaceProbe probe()
    {
        // The probe keeps a pointer to this object, so the object must outlive the job. The tests
        // declare it before the job, which is then destroyed first.
        return [this](fs::path const&) -> std::optional<std::uint64_t> {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            // Written before the entered promise is fulfilled, so a test that has waited for that
            // promise can read the name without a race.
            thread_name = name;
            entered.set_value();
            released.wait();
            return std::nullopt;
        };
    }
};

TEST_F(Q5CopyDiscs, AJobCopiesOnItsOwnThreadAndGivesItsResultOnce)
{
    TempDir data;
    HeldProbe held;
    auto entered = held.entered.get_future();
    auto job = q5_copy::Job::start(disc("dvd"), q5_copy::copy_dir(data.path()), held.probe());
    ASSERT_TRUE(job) << q5_copy::message(job.error());
    entered.wait();
    // The thread is held in the probe, so there is surely no result yet; without the hold a fast
    // copy could already be finished.
    EXPECT_FALSE(job->result().has_value());
    // The total is already known while the probe is being asked, so the line shows 0% of the real
    // size.
    EXPECT_EQ(job->status(), q5_copy::status_line(0, job->progress().total.load(), false));
    // The fixture DVD is under 1 MB: the finished copy reads all of it done.
    EXPECT_GT(job->progress().total.load(), 0u);
    EXPECT_LT(job->progress().total.load(), kMiB);
    held.release.set_value();
    auto result = job->wait();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result) << q5_copy::message(result->error());
    EXPECT_EQ(held.thread_name, q5_copy::kThreadName);
    // The wait above took the result out. Asking again, with or without waiting, gives nothing, so
    // a caller cannot handle the same ending twice.
    EXPECT_FALSE(job->result().has_value());
    EXPECT_FALSE(job->wait().has_value());
    auto total = job->progress().total.load();
    // Tenths of a MiB, rounded up as the status line does it: 400,000 bytes give (4,000,000 +
    // 1,048,575) / 1,048,576 = 4, shown as 0.4.
    auto tenths = (total * 10 + kMiB - 1) / kMiB;
    // Being under 1 MiB is not enough for the text below: 1,000,000 bytes already round up to ten
    // tenths, which "0.{}" would print wrongly.
    ASSERT_LT(tenths, 10u);
    EXPECT_EQ(job->status(), fmt::format("Copying to this computer: 100% (0.{0} of 0.{0} MB) \u00b7 Esc cancels", tenths));
    EXPECT_EQ(job->source(), disc("dvd"));
}

TEST_F(Q5CopyDiscs, AJobCancelledBeforeItsFirstPiece)
{
    TempDir data;
    HeldProbe held;
    auto entered = held.entered.get_future();
    auto target = q5_copy::copy_dir(data.path());
    auto job = q5_copy::Job::start(disc("dvd"), target, held.probe());
    ASSERT_TRUE(job);
    entered.wait();
    // The thread waits in the probe, so the flag is surely set before any piece is read. The
    // status follows the flag at once, before the thread has had a chance to notice it.
    job->progress().cancel.store(true);
    EXPECT_EQ(job->status(), "Cancelling the copy\u2026");
    held.release.set_value();
    auto result = job->wait();
    ASSERT_TRUE(result);
    // Two layers: the outer value says that the job has ended, the inner one how it ended.
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), CopyError::cancelled());
    // is_empty throws for a missing path, so this also requires that the target folder was made
    // before the cancel took effect.
    EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(Q5CopyDiscs, DroppingARunningJobCancelsAndWaitsForIt)
{
    TempDir data;
    HeldProbe held;
    auto entered = held.entered.get_future();
    auto target = q5_copy::copy_dir(data.path());
    // Declared outside the block so that it outlives the job and can be joined after the job is
    // gone.
    std::thread releaser;
    {
        auto job = q5_copy::Job::start(disc("dvd"), target, held.probe());
        ASSERT_TRUE(job);
        entered.wait();
        // The probe is let go only once the dropped job has set the flag.
        releaser = std::thread([&held, &progress = job->progress()] {
            // The progress belongs to the job being destroyed. It stays valid here because the
            // destructor has to wait for the copy thread, which stays in the probe until this loop
            // ends. A destructor that waited without setting the flag would hang the test.
            while (!progress.cancel.load())
                std::this_thread::yield();
            held.release.set_value();
        });
    }
    releaser.join();
    EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(Q5CopyDiscs, AJobNeedsAGameFiveDisc)
{
    TempDir empty;
    // The disc is examined by start itself, so a wrong folder is reported straight away and no job
    // is made.
    auto job = q5_copy::Job::start(empty.path(), empty / "copy", unknown_free());
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), CopyError::not_dvd());
}

TEST_F(Q5CopyDiscs, TheCopyFolderOfASource)
{
    fs::path data = "/data";
    EXPECT_EQ(q5_copy::copy_dir_for(disc("dvd"), data), q5_copy::copy_dir(data));
    // A file inside the disc leads to the same copy folder as the disc, since the library can list
    // a DVD by its language cabinets.
    EXPECT_EQ(q5_copy::copy_dir_for(disc("dvd") / "DATAS_french.cab", data), q5_copy::copy_dir(data));
    EXPECT_EQ(q5_copy::copy_dir_for(disc("dvd.iso"), data), q5_copy::copy_dir(data));
    EXPECT_EQ(q5_copy::copy_dir_for(disc("two/cd"), data), q5_copy::cd_copy_dir(data));
}

// ---- The game library and the command line ----

TEST_F(Q5CopyDiscs, LibraryEntriesOfTheDvdMoveToTheCopy)
{
    TempDir data;
    auto copy = q5_copy::copy_dir(data.path());
    // The comma expression makes the copy folder before naming the file in it; making it again for
    // the next file does no harm.
    for (auto const& name : { "DATAS.cab", "DATAS_english.cab", "DATAS_french.cab" })
        fs::copy_file(disc("dvd") / name, (fs::create_directories(copy), copy / name));

    quelvara_app::library::Library games;
    games.add("/elsewhere/game");
    games.add(disc("dvd") / "DATAS_english.cab");
    games.add(disc("dvd") / "DATAS_french.cab");
    // The entries are changed in place, so the foreign game keeps its position. The returned index
    // belongs to the cabinet that was passed in, here the last of the three.
    auto index = q5_copy::move_entries_to_copy(games, disc("dvd") / "DATAS_french.cab", copy);
    EXPECT_EQ(games.folders(),
        (std::vector<fs::path> { "/elsewhere/game", copy / "DATAS_english.cab", copy / "DATAS_french.cab" }));
    EXPECT_EQ(index, 2u);

    // Not listed yet: the copy's two places are added.
    quelvara_app::library::Library fresh;
    fresh.add("/elsewhere/game");
    // Given the whole disc and a library without it, one entry per language cabinet is added at
    // the end, and the index is that of the first one added.
    EXPECT_EQ(q5_copy::move_entries_to_copy(fresh, disc("dvd"), copy), 1u);
    EXPECT_EQ(fresh.folders(),
        (std::vector<fs::path> { "/elsewhere/game", copy / "DATAS_english.cab", copy / "DATAS_french.cab" }));
}

std::string printed(std::FILE* file)
{
    // The stream was last written to, and C requires a reposition before it may be read. The loop
    // then runs until fread gives 0, which leaves the position at the end.
    std::rewind(file);
    std::string out;
    char buffer[512];
    while (auto n = std::fread(buffer, 1, sizeof buffer, file))
        out.append(buffer, n);
    return out;
}

TEST_F(Q5CopyDiscs, TheCommandLineCopyPrintsAndListsTheCopy)
{
    TempDir data;
    // The temporary file vanishes when it is closed, and the deleter closes it on every way out of
    // the test. A failed tmpfile leaves a null pointer, for which no deleter runs.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    ASSERT_TRUE(out);
    auto copied = q5_copy::install_cli(disc("lower"), data.path(), out.get(), unknown_free());
    ASSERT_TRUE(copied) << copied.error();
    auto target = q5_copy::copy_dir(data.path());
    EXPECT_EQ(*copied, target);
    auto text = printed(out.get());
    EXPECT_THAT(text, ::testing::StartsWith(fmt::format("copying {} to {}\n", disc("lower").string(), target.string())));
    // The time taken differs from run to run, so only its form is checked: seconds with one
    // decimal, at the very end of the output.
    EXPECT_THAT(text, ::testing::ContainsRegex("copied in [0-9]+\\.[0-9] s\n$"));
    auto games = quelvara_app::library::Library::load(data.path());
    // This disc has a single language, so the copy folder itself is listed, unlike the
    // two-language DVD above with an entry per cabinet.
    EXPECT_EQ(games.folders(), (std::vector<fs::path> { target }));

    TempDir empty;
    auto refused = q5_copy::install_cli(empty.path(), data.path(), out.get(), unknown_free());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), empty.path().string() + ": this is neither the DVD nor one of the CDs, nor an image of them");
}

TEST_F(Q5CopyDiscs, TheProgramCopiesFromItsCommandLine)
{
    TempDir data;
    // The program checks the room for real.
    if (auto free = q5_copy::free_space(data.path()); free && *free < 2 * q5_copy::kRoomMargin)
        GTEST_SKIP() << "too little room in the temporary folder";
    // HOME and the data folder both point into the temporary folder, which keeps the run away from
    // the user's own files. The log is off because stderr is merged into the output, and the
    // refusal below is compared as a whole.
    auto command = "QUELVARA_LOG=off HOME=" + quelvara_testing::shell_quote(data.path().string()) + " "
        + quelvara_testing::shell_quote(QUELVARA_EXECUTABLE) + " --data-dir " + quelvara_testing::shell_quote(data.path().string())
        + " --quelvara5-install ";
    auto ok = quelvara_testing::run(command + quelvara_testing::shell_quote(disc("dvd").string()) + " 2>&1");
    EXPECT_EQ(ok.exit_code, 0) << ok.out;
    EXPECT_TRUE(fs::exists(q5_copy::copy_dir(data.path()) / "DATAS_french.cab"));
    TempDir empty;
    auto refused = quelvara_testing::run(command + quelvara_testing::shell_quote(empty.path().string()) + " 2>&1");
    // A refusal must show in the exit code as well, so that a script calling the program can tell
    // it from a finished copy.
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, empty.path().string() + ": this is neither the DVD nor one of the CDs, nor an image of them\n");
}

} // namespace
