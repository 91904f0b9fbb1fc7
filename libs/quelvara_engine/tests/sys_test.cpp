// Tests of the frame state: input, double-click pairing, frame end, runner.
#include "quelvara_engine/game1/sys.h"

#include <gtest/gtest.h>

#include <vector>

namespace sys_test {

using namespace quelvara_engine;
using namespace quelvara_engine::sys;

namespace {

SharedSys make_sys() { return Sys::create(audio::Mixer()); }

// Pushes presses at given times and positions (one frame per entry) and
// gives the double-click flag each press is returned with.
struct PressAt {
    // Milliseconds, written straight to Sys::time before the press is pushed.
    std::uint64_t time;
    std::int32_t x, y;
};

// Each press goes through the same cycle: press and release are queued, both are polled, and one
// more frame is polled with nothing waiting. The flags come back in the order of the presses.
std::vector<bool> pair_presses(std::vector<PressAt> const& presses)
{
    auto sys = make_sys();
    std::vector<bool> flags;
    for (auto const& p : presses) {
        sys->time = p.time;
        ++sys->frame_count;
        sys->push_input(Input::press(0, p.x, p.y));
        sys->push_input(Input::release(0, p.x, p.y));
        auto e = sys->poll_event_paired();
        EXPECT_TRUE(e);
        flags.push_back(e->second);
        // Takes the release, so that the queue is empty before the next frame.
        sys->poll_event_paired();
        // The poll must see the button up in a later frame than the press. Without that, the next
        // press could count as one made while the button is held and come back as a StalePress.
        ++sys->frame_count;
        sys->poll_event_paired(); // a pass with the button up
    }
    return flags;
}

} // namespace

TEST(DoubleClickPairing, Table)
{
    struct Case {
        char const* what;
        std::vector<PressAt> presses;
        // One flag for each press, in order; a true marks the second press of a pair.
        std::vector<bool> flags;
    };
    // A pair needs less than 500 ms and at most 2 px on each axis. A completed pair is used up:
    // with presses at 0, 100, 200 and 300 ms, the third starts afresh and the fourth pairs with
    // it. A press that comes too late takes the first one's place, so after 0 and 600 the press at
    // 700 pairs with 600.
    Case const cases[] = {
        { "499 ms and 2 px apart pair", { { 1000, 100, 100 }, { 1499, 102, 98 } }, { false, true } },
        { "500 ms apart do not", { { 1000, 100, 100 }, { 1500, 100, 100 } }, { false, false } },
        { "3 px apart in x do not", { { 1000, 100, 100 }, { 1100, 103, 100 } }, { false, false } },
        { "3 px apart in y do not", { { 1000, 100, 100 }, { 1100, 100, 97 } }, { false, false } },
        { "a third press starts a new pair", { { 0, 5, 5 }, { 100, 5, 5 }, { 200, 5, 5 }, { 300, 5, 5 } },
            { false, true, false, true } },
        { "a late first press is replaced", { { 0, 5, 5 }, { 600, 5, 5 }, { 700, 5, 5 } }, { false, false, true } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(pair_presses(c.presses), c.flags) << c.what;
}

TEST(DoubleClickPairing, FiredFollowsThePassAfterTheSecondPress)
{
    auto sys = make_sys();
    // Press, release and press are queued within one frame, so the polls below see them all in the
    // same pass.
    sys->push_input(Input::press(0, 10, 10));
    sys->push_input(Input::release(0, 10, 10));
    sys->push_input(Input::press(0, 10, 10));
    auto e = sys->poll_event_paired();
    EXPECT_FALSE(e->second);
    EXPECT_FALSE(sys->double_click().fired);
    // Both presses fall on the edge where the button is first seen down.
    sys->poll_event_paired();
    auto second = sys->poll_event_paired();
    EXPECT_EQ(second->first.tag, Input::Tag::Press);
    EXPECT_TRUE(second->second);
    EXPECT_TRUE(sys->double_click().pending);
    // The first pass is itself one with a fresh Press, so `fired` waits.
    EXPECT_FALSE(sys->double_click().fired);
    ++sys->frame_count;
    // The queue is empty, yet the poll still matters: it is the first pass of a new frame, and it
    // turns pending into fired.
    EXPECT_FALSE(sys->poll_event_paired());
    EXPECT_TRUE(sys->double_click().fired);
    EXPECT_FALSE(sys->double_click().pending);
    ++sys->frame_count;
    sys->poll_event_paired();
    // The fired flag lasts for one pass, so code that acts on it must look before the next frame
    // is polled.
    EXPECT_FALSE(sys->double_click().fired);
}

TEST(DoubleClickPairing, PressWhileHeldIsStale)
{
    auto sys = make_sys();
    sys->push_input(Input::press(0, 1, 1));
    EXPECT_EQ(sys->poll_event()->tag, Input::Tag::Press);
    // The first press has been seen down in one frame; the release and the new press then arrive
    // together in the next. No pass sees the button up between them, so the second press has no
    // fresh edge.
    ++sys->frame_count;
    sys->push_input(Input::release(0, 1, 1));
    sys->push_input(Input::press(0, 1, 1));
    EXPECT_EQ(sys->poll_event()->tag, Input::Tag::Release);
    auto stale = sys->poll_event_paired();
    EXPECT_EQ(stale->first.tag, Input::Tag::StalePress);
    EXPECT_TRUE(stale->second); // it still pairs with the first press
    // The right button keeps its own edge.
    sys->push_input(Input::press(1, 1, 1));
    // Button 1 has not been down before, so its press is fresh even though button 0 has just given
    // a stale one.
    EXPECT_EQ(sys->poll_event()->tag, Input::Tag::Press);
}

TEST(DoubleClickPairing, LockedPointerPairsAtTheAnchor)
{
    auto sys = make_sys();
    sys->pointer_locked = true;
    // The two presses are pushed at (0, 0) and (600, 400), far beyond the 2 px limit. They pair
    // because a locked pointer counts as standing at its anchor.
    sys->push_input(Input::press(0, 0, 0));
    sys->push_input(Input::release(0, 0, 0));
    // The plain poll gives no pair flag, but the press it takes still counts as the first half of
    // a pair.
    sys->poll_event();
    sys->poll_event();
    ++sys->frame_count;
    sys->poll_event();
    sys->push_input(Input::press(0, 600, 400));
    EXPECT_TRUE(sys->poll_event_paired()->second);
}

TEST(SysInput, KeysAndPointer)
{
    auto sys = make_sys();
    sys->push_input(Input::key_down(Key::function(5)));
    sys->push_input(Input::key_down(Key::function(5)));
    sys->push_input(Input::key_down(Key::character(U'a')));
    // A held key is kept once: F5 pushed twice and the letter once make two keys.
    EXPECT_EQ(sys->keys.size(), 2u);
    sys->push_input(Input::key_up(Key::function(5)));
    EXPECT_EQ(sys->keys.size(), 1u);
    // The queue keeps what the set of held keys folds together: three key-downs, the repeat
    // included, and one key-up.
    EXPECT_EQ(sys->queued_inputs(), 4u);
    EXPECT_FALSE(Key::function(5) == Key::function(6));
    // A key without a number of its own compares by tag alone, so the 9 is ignored; function keys
    // do compare their number.
    EXPECT_TRUE(Key::of(Key::Tag::Left) == (Key { Key::Tag::Left, 9 }));

    sys->pointer_locked = true;
    sys->push_input(Input::pointer(10, 10));
    // While the pointer is locked an absolute position does not move it, so x stays at 320 and not
    // 10. Relative motion still does.
    EXPECT_EQ(sys->pointer_x, 320);
    sys->push_input(Input::motion(1000, -1000));
    // The position is held inside the frame, 320 + 1000 stopping at 639 and y at 0, while motion_x
    // keeps the full 1000.
    EXPECT_EQ(sys->pointer_x, 639);
    EXPECT_EQ(sys->pointer_y, 0);
    EXPECT_EQ(sys->motion_x, 1000);
    sys->push_input(Input::motion(2147483647, 0));
    // The motion already held 1000, so the sum would overflow 32 bits; it stops at the largest
    // value instead of wrapping to a negative one.
    EXPECT_EQ(sys->motion_x, 2147483647);
    sys->push_input(Input::stop());
    EXPECT_TRUE(sys->stop);
}

TEST(SysInput, InputsCarryTheTimeOfTheLastStep)
{
    auto sys = make_sys();
    // The clock is set by hand here; in a run it is the Runner's step that moves it.
    sys->time = 16;
    sys->push_input(Input::press(0, 1, 1));
    sys->time = 32;
    sys->push_input(Input::press(0, 5, 1));
    // 16 ms apart but 4 px: no pair; the time stamps are those given.
    EXPECT_FALSE(sys->poll_event_paired()->second);
    EXPECT_EQ(sys->double_click().first_time, 32u);
}

TEST(SysHd, TileAndValidity)
{
    auto sys = make_sys();
    struct Case {
        bool on;
        std::size_t size;
        std::optional<std::size_t> tile;
    };
    // A tile counts only when HD is on and its size is above 16, so 17 is the smallest one
    // accepted. Off gives no tile whatever the size.
    for (auto c : { Case { true, 16, std::nullopt }, Case { true, 17, 17 }, Case { false, 40, std::nullopt } }) {
        sys->set_hd_tile(c.on, c.size);
        EXPECT_EQ(sys->hd_tile(), c.tile);
    }
    sys->set_hd_tile(true, 32);
    auto run = [](SharedSys s) -> Task<void> {
        s->hd_drawn = true;
        co_await s->next_frame();
        // This frame does not set hd_drawn again, so the mark from the frame before must not carry
        // over; the check after the second step relies on that.
        s->frame[0] = 1; // draws over the view without the HD picture
        co_await s->next_frame();
        co_await s->next_frame();
    };
    Runner r(sys, run(sys));
    r.step(0);
    EXPECT_TRUE(sys->hd_shown());
    r.step(16);
    EXPECT_FALSE(sys->hd_shown());
}

TEST(SysHd, FirstPreparationMemoryWhenSwitchedOnBeforeAnEngine)
{
    struct Case {
        char const* name;
        bool on;
        std::size_t size;
        bool taken; // an engine took the first place's memory before
        bool made;
    };
    Case const cases[] = {
        { "on", true, 36, false, true },
        { "off", false, 36, false, false },
        { "too small a tile", true, 16, false, false },
        { "after an engine", true, 36, true, false },
    };
    for (auto const& c : cases) {
        auto sys = make_sys();
        // Must be set before set_hd_tile, because it is that call which decides whether to make
        // the preparation.
        sys->first_place_memory.taken = c.taken;
        sys->set_hd_tile(c.on, c.size);
        auto& ahead = sys->first_place_memory.hd_prep;
        ASSERT_EQ(ahead.valid(), c.made) << c.name;
        if (ahead.valid()) {
            // What was made ahead is blank: no output, width 0 and no work waiting. It holds
            // memory for an engine to use later, not a picture.
            auto const prep = ahead.take();
            EXPECT_TRUE(prep.out().empty()) << c.name;
            EXPECT_EQ(prep.width(), 0u) << c.name;
            EXPECT_FALSE(prep.pending()) << c.name;
        }
    }
}

TEST(Runner, StepAndHoldTable)
{
    auto sys = make_sys();
    std::vector<std::uint64_t> timer_calls;
    sys->add_timer([&](std::uint64_t now) { timer_calls.push_back(now); });
    int resumed = 0;
    // The coroutine reaches resumed through this closure, so the closure must outlive the task. It
    // is therefore a named variable declared before the Runner, not a temporary.
    auto run = [&](SharedSys s) -> Task<void> {
        for (int i = 0; i < 2; ++i) {
            ++resumed;
            co_await s->next_frame();
        }
    };
    Runner r(sys, run(sys));
    // The first two fields choose the call, step or hold, and its time; the rest is the state
    // expected right after it.
    struct Op {
        bool step;
        std::uint64_t now;
        bool alive;
        int resumed;
        std::uint64_t frames;
        bool held;
    };
    Op const ops[] = {
        { true, 16, true, 1, 1, false },
        { false, 32, true, 1, 1, true },
        { false, 48, true, 1, 1, true },
        { true, 64, true, 2, 2, false },
        { true, 80, false, 2, 2, false }, // the task completes in this step
        { true, 96, false, 2, 2, false },
        { false, 112, false, 2, 2, false },
    };
    // The rows build on each other and cannot be reordered. A hold runs the timers and silences
    // the mixer, but neither resumes the task nor counts a frame; the next step lifts it. The step
    // at 80 lets the loop end, so it returns false and the frame count stays at 2.
    for (auto const& op : ops) {
        bool alive = op.step ? r.step(op.now) : r.hold(op.now);
        EXPECT_EQ(alive, op.alive) << op.now;
        EXPECT_EQ(resumed, op.resumed) << op.now;
        EXPECT_EQ(sys->frame_count, op.frames) << op.now;
        EXPECT_EQ(sys->mixer.held().load(), op.held) << op.now;
    }
    // Timers run on every live step and hold, not after the end.
    EXPECT_EQ(timer_calls, (std::vector<std::uint64_t> { 16, 32, 48, 64, 80 }));
    // Calls after the task's end leave the clock alone too: it stays at 80 although 96 and 112
    // were passed in.
    EXPECT_EQ(sys->time, 80u);
}

TEST(Runner, NestedTasksResumeWhereTheyWaited)
{
    auto sys = make_sys();
    std::vector<int> trace;
    auto inner = [&](SharedSys s, int n) -> Task<int> {
        trace.push_back(n);
        co_await s->next_frame();
        trace.push_back(n + 1);
        co_return n * 10;
    };
    auto outer = [&](SharedSys s) -> Task<void> {
        int a = co_await inner(s, 1);
        // The first inner task returns 1 * 10, so this one starts with 10. It starts in the same
        // step in which the first ended, which is why the second step adds both 2 and 10 to the
        // trace.
        int b = co_await inner(s, a);
        trace.push_back(b);
    };
    Runner r(sys, outer(sys));
    EXPECT_TRUE(r.step(0));
    EXPECT_EQ(trace, (std::vector<int> { 1 }));
    EXPECT_TRUE(r.step(16));
    EXPECT_EQ(trace, (std::vector<int> { 1, 2, 10 }));
    EXPECT_FALSE(r.step(32));
    // The last step adds 11, then the outer task adds the result 10 * 10 and ends, so step returns
    // false.
    EXPECT_EQ(trace, (std::vector<int> { 1, 2, 10, 11, 100 }));
}

TEST(Runner, FrameFutureKeepsPreviousFrame)
{
    auto sys = make_sys();
    auto run = [](SharedSys s) -> Task<void> {
        s->frame[5] = 0xF800;
        co_await s->next_frame();
    };
    Runner r(sys, run(sys));
    r.step(0);
    EXPECT_EQ(sys->previous_frame.size(), kFramePixels);
    // The pixel was written before next_frame, so by the time step returns the finished frame has
    // been kept as the previous one.
    EXPECT_EQ(sys->previous_frame[5], 0xF800);
}

} // namespace sys_test
