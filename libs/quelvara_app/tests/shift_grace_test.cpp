// The start-up grace in which Shift calls the library back, on a hand-moved
// clock.
#include "quelvara_app/shift_grace.h"

#include <gtest/gtest.h>

namespace shift_grace_test {

namespace {

using quelvara_app::session::ShiftGrace;
using std::chrono::milliseconds;

TEST(ShiftGrace, ShiftBeforeTheEndAsksForTheLibraryOnce)
{
    ShiftGrace::Clock::time_point const t0 {};
    // `ms` is counted from the start of the grace, and `library` is the answer expected for that
    // event.
    struct Event {
        int ms;
        bool shift;
        bool library;
    };
    // The end is exclusive: Shift at 1999 ms still asks for the library and at 2000 ms it does
    // not. The fourth row then steps back to 1000 ms to show that a late event, even without
    // Shift, ended the grace for good.
    struct Case {
        char const* what;
        std::vector<Event> events;
    } const cases[] = {
        { "Shift at once", { { 0, true, true }, { 1, true, false } } },
        { "other events first", { { 100, false, false }, { 1999, true, true } } },
        { "at the end", { { 2000, true, false } } },
        { "an event at the end clears it", { { 2000, false, false }, { 1000, true, false } } },
        { "after the end", { { 5000, true, false } } },
    };
    for (auto const& c : cases) {
        ShiftGrace grace;
        grace.start(t0);
        EXPECT_TRUE(grace.active()) << c.what;
        for (auto const& e : c.events)
            EXPECT_EQ(grace.event(t0 + milliseconds(e.ms), e.shift), e.library) << c.what << " at " << e.ms;
        // Each row ends with the grace over, either used up by its first Shift or ended by an
        // event at 2000 ms or later.
        EXPECT_FALSE(grace.active()) << c.what;
    }
}

TEST(ShiftGrace, NotStartedAsksNothing)
{
    // Without a start there is no period to fall into, so even Shift gets a plain no.
    ShiftGrace grace;
    EXPECT_FALSE(grace.active());
    EXPECT_FALSE(grace.event({}, true));
}

} // namespace

} // namespace shift_grace_test
