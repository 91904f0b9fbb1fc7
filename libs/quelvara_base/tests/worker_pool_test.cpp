// Tests of the shared worker pool: every share once, share 0 on the caller,
// shares that need the pool threads, the same bytes for one, two and eight
// shares, failures, nested calls, and many jobs from one thread and from two
// at once.
#include "quelvara_base/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace worker_pool_test {

using namespace quelvara_base;

namespace {

// Fills rows [first, last) of a picture of `width` columns with a hash of
// the row and column, so that a share writing the wrong rows shows.
void fill_rows(std::vector<std::uint8_t>& picture, std::size_t width, std::size_t first, std::size_t last)
{
    for (std::size_t y = first; y < last; ++y) {
        std::uint32_t state = static_cast<std::uint32_t>(y * 2654435761u + 1);
        for (std::size_t x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            picture[y * width + x] = static_cast<std::uint8_t>(state >> 24);
        }
    }
}

std::vector<std::uint8_t> banded_picture(std::size_t shares, std::size_t width, std::size_t height)
{
    std::vector<std::uint8_t> picture(width * height, 0);
    std::size_t const band = (height + shares - 1) / shares;
    run_shares(shares, [&](std::size_t s) { fill_rows(picture, width, std::min(height, s * band), std::min(height, (s + 1) * band)); });
    return picture;
}

} // namespace

TEST(WorkerPool, EveryShareOnceShareZeroOnTheCaller)
{
    for (std::size_t shares = 0; shares <= kPoolShares; ++shares) {
        std::array<std::atomic<int>, kPoolShares> runs {};
        std::array<std::thread::id, kPoolShares> ids {};
        run_shares(shares, [&](std::size_t s) {
            ++runs[s];
            ids[s] = std::this_thread::get_id();
        });
        std::set<std::thread::id> distinct;
        for (std::size_t s = 0; s < kPoolShares; ++s) {
            EXPECT_EQ(runs[s], s < shares ? 1 : 0) << shares << " " << s;
            if (s < shares)
                distinct.insert(ids[s]);
        }
        EXPECT_LE(distinct.size(), std::max<std::size_t>(shares, 1));
        if (shares > 0) {
            EXPECT_EQ(ids[0], std::this_thread::get_id());
        }
    }
    // The threads started once stay: more jobs start no new ones.
    std::size_t const started = pool_threads();
    EXPECT_EQ(started, kPoolShares - 1);
    for (int i = 0; i < 100; ++i)
        run_shares(kPoolShares, [](std::size_t) {});
    EXPECT_EQ(pool_threads(), started);
}

// Starting the threads ahead: as many as the shares asked for need, then
// all, and a job after it starts none.
TEST(WorkerPool, ThreadsStartedAheadStay)
{
    start_pool_threads(3);
    EXPECT_GE(pool_threads(), 2u);
    start_pool_threads();
    EXPECT_EQ(pool_threads(), kPoolShares - 1);
    std::atomic<std::size_t> ran = 0;
    run_shares(kPoolShares, [&](std::size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), kPoolShares);
    EXPECT_EQ(pool_threads(), kPoolShares - 1);
}

TEST(WorkerPool, SharesThatWaitForEachOtherRunOnPoolThreads)
{
    // Share 0 waits until every other share has begun: the pool threads
    // take them while the caller is held in share 0.
    for (std::size_t shares : { std::size_t(2), std::size_t(5), kPoolShares }) {
        std::atomic<std::size_t> begun = 0;
        std::array<std::thread::id, kPoolShares> ids {};
        run_shares(shares, [&](std::size_t s) {
            ids[s] = std::this_thread::get_id();
            if (s == 0) {
                for (std::size_t seen; (seen = begun.load()) != shares - 1;)
                    begun.wait(seen);
                return;
            }
            ++begun;
            begun.notify_all();
        });
        EXPECT_EQ(begun.load(), shares - 1);
        std::set<std::thread::id> distinct(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(shares));
        EXPECT_EQ(distinct.count(std::this_thread::get_id()), 1u) << shares;
        EXPECT_GE(distinct.size(), 2u) << shares;
    }
}

TEST(WorkerPool, SameBytesForOneTwoAndEightShares)
{
    // 301 rows of 977 columns: bands of uneven length, the last one short.
    auto const one = banded_picture(1, 977, 301);
    EXPECT_EQ(banded_picture(2, 977, 301), one);
    EXPECT_EQ(banded_picture(3, 977, 301), one);
    EXPECT_EQ(banded_picture(kPoolShares, 977, 301), one);
    // More shares than the pool holds run as the pool's most.
    EXPECT_EQ(banded_picture(kPoolShares + 5, 977, 301).size(), one.size());
}

TEST(WorkerPool, AShareFailureReachesTheCallerAfterEveryShare)
{
    for (std::size_t failing : { std::size_t(0), std::size_t(3), std::size_t(7) }) {
        std::atomic<int> ran = 0;
        EXPECT_THROW(run_shares(kPoolShares,
                         [&](std::size_t s) {
                             ++ran;
                             if (s == failing)
                                 throw std::runtime_error("share");
                         }),
            std::runtime_error)
            << failing;
        EXPECT_EQ(ran, static_cast<int>(kPoolShares)) << failing;
    }
    // The pool is free again after a failure.
    std::atomic<int> ran = 0;
    run_shares(4, [&](std::size_t) { ++ran; });
    EXPECT_EQ(ran, 4);
}

TEST(WorkerPool, ANestedJobRunsInOrderOnItsShareThread)
{
    std::array<std::array<std::thread::id, 4>, 3> inner {};
    std::array<std::thread::id, 3> outer {};
    std::array<std::vector<std::size_t>, 3> order;
    run_shares(3, [&](std::size_t s) {
        outer[s] = std::this_thread::get_id();
        run_shares(4, [&](std::size_t t) {
            inner[s][t] = std::this_thread::get_id();
            order[s].push_back(t);
        });
    });
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(order[s], (std::vector<std::size_t> { 0, 1, 2, 3 })) << s;
        for (auto id : inner[s])
            EXPECT_EQ(id, outer[s]) << s;
    }
}

TEST(WorkerPool, ManySmallJobsFromOneThread)
{
    std::vector<std::uint64_t> sums(kPoolShares, 0);
    for (std::size_t job = 0; job < 2'000; ++job) {
        std::size_t const shares = 2 + job % (kPoolShares - 1);
        run_shares(shares, [&](std::size_t s) { sums[s] += job; });
    }
    // Share s ran in every job with more than s shares.
    for (std::size_t s = 0; s < kPoolShares; ++s) {
        std::uint64_t expected = 0;
        for (std::size_t job = 0; job < 2'000; ++job)
            if (2 + job % (kPoolShares - 1) > s)
                expected += job;
        EXPECT_EQ(sums[s], expected) << s;
    }
}

TEST(WorkerPool, JobsFromTwoThreadsAtOnce)
{
    // Each thread checks that every job of its own ran every share once,
    // whether the pool took the job or the thread ran it alone.
    auto client = [](std::size_t shares, int& bad_jobs) {
        for (int job = 0; job < 500; ++job) {
            std::array<int, kPoolShares> runs {};
            run_shares(shares, [&](std::size_t s) { ++runs[s]; });
            for (std::size_t s = 0; s < kPoolShares; ++s)
                if (runs[s] != (s < shares ? 1 : 0))
                    ++bad_jobs;
        }
    };
    int bad_a = 0, bad_b = 0;
    {
        std::jthread a(client, std::size_t(3), std::ref(bad_a));
        std::jthread b(client, kPoolShares, std::ref(bad_b));
    }
    EXPECT_EQ(bad_a, 0);
    EXPECT_EQ(bad_b, 0);
    // Both images stay the same when two threads band them at once.
    std::vector<std::uint8_t> first, second;
    {
        std::jthread a([&] { first = banded_picture(kPoolShares, 640, 480); });
        std::jthread b([&] { second = banded_picture(3, 640, 480); });
    }
    EXPECT_EQ(first, banded_picture(1, 640, 480));
    EXPECT_EQ(second, first);
}

} // namespace worker_pool_test
