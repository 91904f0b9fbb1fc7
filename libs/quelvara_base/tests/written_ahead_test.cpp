#include "quelvara_base/written_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <vector>

namespace written_ahead_test {

namespace {

using quelvara_base::WriteStop;
using quelvara_base::WrittenAhead;

constexpr std::size_t kPart = quelvara_base::kWrittenAheadPart / sizeof(std::uint32_t);

TEST(WrittenAhead, AVectorGrowsInPartsUntilTheStop)
{
    struct Case {
        char const* what;
        std::size_t before; // elements already there (value 7)
        std::size_t wanted;
        bool stopped;       // the stop set before the writing
        bool done;
        std::size_t after;
    };
    Case const cases[] = {
        { "written whole", 0, 3 * kPart + 5, false, true, 3 * kPart + 5 },
        { "stopped before its first part", 0, 3 * kPart + 5, true, false, 0 },
        { "already as large: kept", 2 * kPart, kPart, true, true, 2 * kPart },
        { "grown from a part", kPart, 2 * kPart + 1, false, true, 2 * kPart + 1 },
        { "nothing asked", 0, 0, false, true, 0 },
    };
    for (auto const& c : cases) {
        std::vector<std::uint32_t> v(c.before, 7);
        WriteStop const stop { c.stopped };
        EXPECT_EQ(quelvara_base::grow_written(v, c.wanted, std::uint32_t { 9 }, &stop), c.done) << c.what;
        ASSERT_EQ(v.size(), c.after) << c.what;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] != (i < c.before ? 7u : 9u)) {
                ADD_FAILURE() << c.what << ": element " << i << " is " << v[i];
                break;
            }
        }
    }
    // Reserved: empty, the memory taken, unless stopped.
    std::vector<std::uint16_t> kept;
    EXPECT_TRUE(quelvara_base::reserve_written(kept, 3 * kPart, nullptr));
    EXPECT_TRUE(kept.empty());
    EXPECT_GE(kept.capacity(), 3 * kPart);
    std::vector<std::uint16_t> none;
    WriteStop const stop { true };
    EXPECT_FALSE(quelvara_base::reserve_written(none, 3 * kPart, &stop));
    EXPECT_TRUE(none.empty());
}

TEST(WrittenAhead, TheValueIsTakenWhole)
{
    auto ahead = WrittenAhead<std::vector<std::uint32_t>>::start([](WriteStop const& stop) {
        std::vector<std::uint32_t> v;
        (void)quelvara_base::grow_written(v, 2 * kPart + 3, std::uint32_t { 1 }, &stop);
        return v;
    });
    ASSERT_TRUE(ahead.valid());
    auto const flag = ahead.stop_flag();
    auto const v = ahead.take();
    EXPECT_FALSE(ahead.valid());
    EXPECT_EQ(v.size(), 2 * kPart + 3);
    EXPECT_FALSE(*flag) << "a value taken was never asked to stop";
}

// A writing that only ends once asked to: dropped while it writes, replaced
// by another, or stopped by hand, the thread sees the stop and returns (a
// drop that did not stop it would wait for ever).
TEST(WrittenAhead, DroppedWhileWritingTheThreadStops)
{
    enum class How { Dropped, Replaced, Stopped };
    for (How how : { How::Dropped, How::Replaced, How::Stopped }) {
        std::promise<void> started;
        auto writing = started.get_future();
        std::promise<std::size_t> parts_written;
        auto parts = parts_written.get_future();
        std::optional<WrittenAhead<int>> ahead;
        ahead.emplace(WrittenAhead<int>::start([&started, &parts_written](WriteStop const& stop) {
            std::vector<std::uint8_t> memory;
            std::size_t n = 0;
            started.set_value();
            // Never ends by itself: one part after the other, the memory kept small.
            while (!quelvara_base::stop_asked(&stop)) {
                memory.clear();
                (void)quelvara_base::grow_written(memory, quelvara_base::kWrittenAheadPart, std::uint8_t { 1 }, &stop);
                ++n;
            }
            parts_written.set_value(n);
            return 1;
        }));
        writing.wait();
        auto const flag = ahead->stop_flag();
        EXPECT_FALSE(*flag);
        switch (how) {
        case How::Dropped:
            ahead.reset();
            break;
        case How::Replaced:
            *ahead = WrittenAhead<int>::start([](WriteStop const&) { return 2; });
            EXPECT_EQ(ahead->take(), 2);
            break;
        case How::Stopped:
            ahead->stop();
            EXPECT_TRUE(ahead->stopping());
            EXPECT_EQ(ahead->take(), 1);
            break;
        }
        EXPECT_TRUE(*flag);
        // The thread has returned: it set its count before the drop (or the
        // take) ended.
        EXPECT_EQ(parts.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    }
}

} // namespace

} // namespace written_ahead_test
