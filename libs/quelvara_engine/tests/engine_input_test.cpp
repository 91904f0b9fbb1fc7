// Tests of the engine's view keys, pointer cache and the input taken at the
// end of a move.
#include "engine_fixture.h"

namespace engine_input_test {

using namespace engine_fixture;
using sys::Input;
using sys::Key;

// One poll folds the held keys into a single byte of direction bits and appends it to
// view_key_steps. With no direction key held, or with polling suppressed, nothing is appended, not
// even a zero byte.
TEST(EngineViewKeys, QueuedBitsByHeldKeys)
{
    struct Case {
        char const* what;
        std::vector<Key> held;
        bool suppress;
        bool arrows;
        std::vector<std::uint8_t> queued;
    };
    // F5 and F6 together give 3, the left and right bits in one entry: opposite keys don't cancel.
    // An arrow and its function key set the same bit, so holding both still gives one step.
    Case const cases[] = {
        { "nothing held", {}, false, true, {} },
        { "F5 turns left", { Key::function(5) }, false, false, { kViewKeyLeft } },
        { "F6 right", { Key::function(6) }, false, false, { kViewKeyRight } },
        { "F8 down, F7 up", { Key::function(8), Key::function(7) }, false, false, { kViewKeyDown | kViewKeyUp } },
        { "opposite keys both queued", { Key::function(5), Key::function(6) }, false, false, { 3 } },
        { "suppressed", { Key::function(5) }, true, true, {} },
        { "arrows without the switch", { Key::of(Key::Tag::Left), Key::of(Key::Tag::Up) }, false, false, {} },
        { "arrows with the switch", { Key::of(Key::Tag::Left), Key::of(Key::Tag::Up) }, false, true,
            { kViewKeyLeft | kViewKeyUp } },
        { "arrow and its function key", { Key::of(Key::Tag::Down), Key::function(8) }, false, true, { kViewKeyDown } },
        { "other keys", { Key::function(9), Key::character(U'a'), Key::of(Key::Tag::Space) }, false, true, {} },
    };
    for (auto const& c : cases) {
        // A new engine for each case, since steps pile up across polls and an earlier case's
        // entries would show in the next.
        Fixture f;
        f.sys->keys = c.held;
        f.engine.poll_view_keys_with(c.suppress, c.arrows);
        EXPECT_EQ(f.engine.view().view_key_steps, c.queued) << c.what;
    }
    // Two polls with the same keys held must leave two entries, as equal steps are not merged. F6
    // is held beside the arrow, so the right bit is expected whether or not arrows count here.
    Fixture f;
    f.sys->keys = { Key::of(Key::Tag::Right), Key::function(6) };
    f.engine.poll_view_keys(false);
    f.engine.poll_view_keys(false);
    EXPECT_EQ(f.engine.view().view_key_steps, (std::vector<std::uint8_t> { kViewKeyRight, kViewKeyRight }));
    // Setting the view directly drops the steps still waiting, so they can't turn the new view.
    f.engine.set_view(1.0f, 0.5f);
    EXPECT_TRUE(f.engine.view().view_key_steps.empty());
}

// A pointer that differs from last_seen counts as moved and goes into both current and stored,
// locked or not. A still pointer never touches current, and reaches stored only when unlocked.
TEST(EnginePointer, CacheRefresh)
{
    struct Case {
        char const* what;
        Point last_seen;
        Point sys_pointer;
        bool locked;
        Point current;
        Point stored;
    };
    // The two old values differ from each other and from the pointers in the cases, so a field
    // that was wrongly written or wrongly kept shows up.
    Point const old_current { 10, 20 };
    Point const old_stored { 30, 40 };
    Case const cases[] = {
        { "moved: both take it", { 1, 1 }, { 100, 200 }, false, { 100, 200 }, { 100, 200 } },
        { "moved while locked: both take it", { 1, 1 }, { 100, 200 }, true, { 100, 200 }, { 100, 200 } },
        { "still: only the stored pointer", { 100, 200 }, { 100, 200 }, false, old_current, { 100, 200 } },
        { "still and locked: nothing", { 100, 200 }, { 100, 200 }, true, old_current, old_stored },
    };
    for (auto const& c : cases) {
        PointerCache cache;
        cache.current = old_current;
        cache.stored = old_stored;
        cache.last_seen = c.last_seen;
        cache.refresh(c.sys_pointer, c.locked);
        EXPECT_EQ(cache.current, c.current) << c.what;
        EXPECT_EQ(cache.stored, c.stored) << c.what;
        // last_seen ends at the Sys pointer in every case; otherwise the next refresh would take
        // the same position for a new move.
        EXPECT_EQ(cache.last_seen, c.sys_pointer) << c.what;
    }
}

// The moved flag gates the whole step: when it is clear, the queued input, the cache, the keys and
// the latches stay as they were. When it is set, the queue is drained and the latches are cleared,
// even in the left press case, which skips the pointer refresh and the key poll.
TEST(EngineInput, EndOfMove)
{
    struct Case {
        char const* what;
        bool moved;
        std::vector<Input> queued;
        bool locked;
        bool seen_still; // the cache saw the Sys pointer where it is
        std::size_t left_queued;
        Point current;
        Point stored;
        Point last_seen;
        std::vector<std::uint8_t> steps;
    };
    Point const start { 5, 6 };
    Case const cases[] = {
        { "not moved: nothing happens", false, { Input::pointer(100, 100) }, false, false, 1, start, start, start, {} },
        { "moved pointer", true, { Input::pointer(100, 110) }, false, false, 0, { 100, 110 }, { 100, 110 }, { 100, 110 },
            { kViewKeyLeft } },
        { "left press keeps the cache and the keys still", true,
            { Input::press(0, 100, 110), Input::release(0, 100, 110) }, false, false, 0, start, start, start, {} },
        { "right press refreshes", true, { Input::press(1, 100, 110) }, false, false, 0, { 100, 110 }, { 100, 110 },
            { 100, 110 }, { kViewKeyLeft } },
        { "nothing queued, unlocked: stored pointer refreshed", true, {}, false, true, 0, start, { 320, 240 }, { 320, 240 },
            { kViewKeyLeft } },
        { "nothing queued, locked: the cache stays", true, {}, true, true, 0, start, start, { 320, 240 },
            { kViewKeyLeft } },
    };
    for (auto const& c : cases) {
        Fixture f;
        f.engine.view().pointer.current = f.engine.view().pointer.stored = f.engine.view().pointer.last_seen = start;
        // Without this, last_seen would be 5,6 against a Sys pointer at 320,240, and the refresh
        // would count as a move and change current too.
        if (c.seen_still)
            f.engine.view().pointer.last_seen = f.engine.sys_pointer();
        // F5 is held in every case, so a left step in the queue tells that the view keys were
        // polled.
        f.sys->keys = { Key::function(5) };
        for (auto const& input : c.queued)
            f.sys->push_input(input);
        f.sys->pointer_locked = c.locked;
        // The latches start out true so that a reset can be told from a flag that was never set.
        f.sys->double_click().film_skip = true;
        f.sys->double_click().fired = true;
        f.engine.ui().menu_request = f.engine.bar().bar_open = f.engine.ui().right_press_latch = true;
        f.engine.location().moved = c.moved;
        f.engine.end_of_move_input();
        // Holds for every case: the flag is either clear already or used up by the call.
        EXPECT_FALSE(f.engine.location().moved) << c.what;
        EXPECT_EQ(f.sys->queued_inputs(), c.left_queued) << c.what;
        EXPECT_EQ(f.engine.view().pointer.current, c.current) << c.what;
        EXPECT_EQ(f.engine.view().pointer.stored, c.stored) << c.what;
        EXPECT_EQ(f.engine.view().pointer.last_seen, c.last_seen) << c.what;
        EXPECT_EQ(f.engine.view().view_key_steps, c.steps) << c.what;
        bool const reset = c.moved;
        EXPECT_EQ(f.sys->double_click().film_skip, !reset) << c.what;
        EXPECT_EQ(f.engine.ui().menu_request, !reset) << c.what;
        EXPECT_EQ(f.engine.bar().bar_open, !reset) << c.what;
        EXPECT_EQ(f.engine.ui().right_press_latch, !reset) << c.what;
    }
}

} // namespace engine_input_test
