// Game 2's turtles and ring, statue room, labyrinth of souls, skull niche
// and mandalas over the generated installation's puzzle worlds
// (tools/g2world --variant puzzles, g2setA.py). The souls' random drops and
// delays are checked against a C transcription of the original's random
// generator, independent of the engine's.
#include "quelvara2_engine/engine/engine.h"

#include "puzzle_world.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace quelvara2_engine::engine;
using namespace quelvara2_engine::engine::testing::puzzle_world;
using quelvara2_engine::engine::testing::events_of;
namespace dn = quelvara2_data::defnames;

// Finds the first slot with this owner and animation number, which defaults to 1. A miss marks the
// test as failed without stopping it and returns null, so a caller that goes on to read the slot
// depends on the animation being loaded.
AnimSlot const* slot_of(Engine const& e, std::int32_t owner, std::int32_t anum = 1)
{
    for (auto const& s : e.anims().slots)
        if (s.id == owner && s.params[1] == anum)
            return &s;
    ADD_FAILURE() << "no animation of " << owner;
    return nullptr;
}
// Sorts its own list of the owner's frames, so that comparisons hold whatever order the frames
// were added in.
std::vector<std::int32_t> sorted_table(Engine const& e, std::int32_t owner)
{
    auto out = table_of(e, owner);
    std::sort(out.begin(), out.end());
    return out;
}
// Reads one 32-bit entry of the save record. The turtle tests use entry 28, the signed number of
// frames still to turn, and entry 29, the ring's current frame.
std::int32_t block(Engine const& e, std::size_t n) { return e.saves().record.i32(n); }

// ---- The turtles and the engraved ring ----

// The ring's slot in a turtle view.
AnimSlot const& ring(Engine const& e)
{
    // The ring is an object, not a character, so its owner id comes from the object names. Its
    // slot is looked up afresh at each call because a change of view loads the animations again.
    auto const* s = slot_of(e, id(e, dn::kObjects, "ANNEAU_GRAVE"));
    EXPECT_NE(s, nullptr);
    return *s;
}
// Zone indices in the turtle views. The left turtle turns the ring forward, the right one
// backward.
constexpr std::size_t kLeftTurtle = 0, kRightTurtle = 1;
// Frames run from 0 to 29, and a turn past either end wraps modulo 30.
constexpr std::int32_t kRingFrames = 30;

// One engine tick and the panorama passes' tick hook `passes` times.
void ring_ticks(Engine& e, int ticks, int passes = 1)
{
    // The engine tick has to come before the passes: it allows one step, which the first pass
    // takes. Further passes after the same tick move nothing, so `ticks` alone decides how far the
    // ring turns.
    for (int t = 0; t < ticks; ++t) {
        e.tick();
        for (int p = 0; p < passes; ++p)
            (void)e.puzzle_tick();
    }
}

TEST(Q2Turtle, EnteringSetsTheKeyAndShowsTheRingStill)
{
    auto e = started();
    go(*e, "salletortue.wam", 40);
    // Key 2 stands for the turtles in these tests, as 3 does for the souls and 0 for no puzzle
    // running.
    EXPECT_EQ(e->puzzle_key(), 2);
    EXPECT_EQ(block(*e, 29), 0);
    EXPECT_TRUE(ring(*e).visible);
    EXPECT_FALSE(ring(*e).running);
    EXPECT_EQ(ring(*e).frame, 0);
    EXPECT_EQ(ring(*e).end, kRingFrames);
}

TEST(Q2Turtle, ClicksTurnTheRingNineOrTenFrames)
{
    // One engine serves all the rows, so each row starts from the frame the one before it left and
    // their order cannot be changed.
    struct Row {
        std::size_t turtle;
        std::int32_t steps; // block 28 after the click
        std::int32_t frame; // after the turn
    };
    // From frame 0 forward nine, then ten; back ten, then nine from frame
    // 9; back from 0 past the first frame; forward past the last.
    Row const rows[] = { { kLeftTurtle, 9, 9 }, { kLeftTurtle, 10, 19 }, { kRightTurtle, -10, 9 }, { kRightTurtle, -9, 0 },
        { kRightTurtle, -10, 20 }, { kLeftTurtle, 10, 0 } };
    auto e = started();
    go(*e, "salletortue.wam", 40);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.steps);
        (void)e->take_events();
        // The click only sets the signed step count and plays the sound. The frame moves later,
        // one step for each tick.
        click_zone(*e, r.turtle);
        EXPECT_EQ(block(*e, 28), r.steps);
        EXPECT_EQ(sounds_played(*e), std::vector<std::string> { "sound218.apc" });
        // As many ticks as steps bring the count to exactly 0. In the fifth row 0 - 10 gives -10,
        // which wraps to 20; in the last one 20 + 10 gives 30, which wraps to 0.
        ring_ticks(*e, std::abs(r.steps));
        EXPECT_EQ(block(*e, 28), 0);
        EXPECT_EQ(ring(*e).frame, r.frame);
        // Entry 29 follows the frame that is shown, which is how the ring's position survives a
        // change of view.
        EXPECT_EQ(block(*e, 29), r.frame);
    }
}

TEST(Q2Turtle, TheRingStepsOncePerEngineTickAndIgnoresClicksWhileTurning)
{
    auto e = started();
    go(*e, "salletortue.wam", 41);
    click_zone(*e, kLeftTurtle);
    ring_ticks(*e, 3, 4); // four frames drawn per tick
    EXPECT_EQ(ring(*e).frame, 3);
    // The click from frame 0 asked for nine steps and three ticks took three of them, whatever the
    // number of passes.
    EXPECT_EQ(block(*e, 28), 6);
    // No tick: the passes change nothing.
    for (int p = 0; p < 5; ++p)
        (void)e->puzzle_tick();
    EXPECT_EQ(ring(*e).frame, 3);
    (void)e->take_events();
    click_zone(*e, kRightTurtle);
    // An accepted click on the right turtle would have left a negative count here. The six
    // remaining steps show that a turn under way is neither reversed nor extended.
    EXPECT_EQ(block(*e, 28), 6);
    EXPECT_TRUE(sounds_played(*e).empty());
    // Each routine event of the tick is recorded.
    ring_ticks(*e, 6);
    EXPECT_EQ(ring(*e).frame, 9);
    auto routines = steps(*e, Step::Routine);
    // The events were taken before the second click, so the count covers the last six ticks alone:
    // one routine event for each step of the ring.
    EXPECT_EQ(std::count_if(routines.begin(), routines.end(), [](auto const& p) { return p.routine == 0x49C400; }), 6);
}

TEST(Q2Turtle, ArrivingFromElsewhereResetsTheRingMovingBetweenTurtleViewsKeepsIt)
{
    // The first move, from view 40 to 41, stays among the turtle views and keeps frame 9. The
    // later return to 40 comes after the key has dropped to 0, and the ring starts again at frame
    // 0.
    auto e = started();
    go(*e, "salletortue.wam", 40);
    click_zone(*e, kLeftTurtle);
    ring_ticks(*e, 9);
    go(*e, "salletortue.wam", 41);
    EXPECT_EQ(block(*e, 29), 9);
    EXPECT_EQ(ring(*e).frame, 9);
    // View 65 lies outside: its tick clears the key.
    go(*e, "salletortue.wam", 65);
    (void)e->puzzle_tick();
    // The pass made in view 65 has to run before this check, since it is the tick and not the
    // arrival that ends the puzzle.
    EXPECT_EQ(e->puzzle_key(), 0);
    go(*e, "salletortue.wam", 40);
    EXPECT_EQ(e->puzzle_key(), 2);
    EXPECT_EQ(block(*e, 29), 0);
    EXPECT_EQ(ring(*e).frame, 0);
}

// A ring that plays no frame (view 63), or a saved frame outside the
// ring's frames, never turns: the frame is brought into range.
TEST(Q2Turtle, ARingWithoutFramesOrASavedFrameOutsideThemDoesNotTurn)
{
    // Each row gives a view, a frame written into the save record, and the frame that entry must
    // bring it to.
    struct Row {
        char const* what;
        std::uint32_t view;
        std::int32_t saved_frame;
        std::int32_t frame; // the ring's frame after entry, and block 29
    };
    // Frames are clamped, not wrapped: 1000 becomes 29 and -5 becomes 0. The smallest integer is
    // tried on its own because negating it overflows.
    Row const rows[] = {
        { "no frames", 63, 0, 0 },
        { "past the last frame", 41, 1000, kRingFrames - 1 },
        { "a negative frame", 41, -5, 0 },
        { "the smallest frame", 41, INT32_MIN, 0 },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        auto e = started();
        go(*e, "salletortue.wam", 40);
        // The values go in through a save and a load, so they reach the ring as a saved game's
        // would. View 40 is entered first, which makes the next entry a move between turtle views,
        // where the saved frame is kept instead of being reset.
        auto record = e->save_data();
        record.set_i32(29, r.saved_frame);
        // Five steps left over from an unfinished turn. Entry must drop them, as the check of
        // entry 28 below shows; otherwise the ring would turn without a click.
        record.set_i32(28, 5);
        ASSERT_TRUE(e->load_data(record));
        go(*e, "salletortue.wam", r.view);
        EXPECT_EQ(e->puzzle_key(), 2);
        EXPECT_EQ(ring(*e).frame, r.frame);
        EXPECT_EQ(block(*e, 29), r.frame);
        EXPECT_EQ(block(*e, 28), 0);
        click_zone(*e, kLeftTurtle);
        // A click asks for at most ten steps, so twelve ticks are enough to finish any turn.
        ring_ticks(*e, 12);
        // In view 63 the click must leave no pending steps either, or the count would never run
        // down.
        if (r.view == 63) {
            EXPECT_EQ(ring(*e).frame, 0);
            EXPECT_EQ(block(*e, 28), 0);
        } else {
            // Once in range the ring turns as usual: from 29 it takes ten steps to 39, which wraps
            // to 9, and from 0 it takes nine steps to 9.
            EXPECT_EQ(ring(*e).frame, (r.frame + (r.frame != 0 ? 10 : 9)) % kRingFrames);
        }
        EXPECT_TRUE(events_of<event::Fatal>(*e).empty());
    }
}

// ---- The statue room ----

constexpr std::size_t kFirstSpot = 2; // zones of view 6: the chest's two, then "SOL_FIGUR1" to "6", "SOL_FIGUR"
// Zone 8, which comes right after the six spot zones 2 to 7 and bears no spot number.
constexpr std::size_t kNoSpot = kFirstSpot + 6;
// Entry i - 1 is the spot where statue i belongs: statue 1 on spot 4, statue 2 on spot 3, and so
// on. Statue 6 belongs on spot 6.
constexpr std::array<std::int32_t, 6> kTargets { 4, 3, 5, 1, 2, 6 };

// A started engine standing in the statue room. Statues and spots are numbered from 1 in its
// methods, while the arrays behind them count from 0.
struct StatueRoom {
    std::unique_ptr<Engine> e = started();
    // The ids that own the statues' animations. They differ from the ids that object() gives,
    // which stand for a statue in the hand or the bag; only statue 6 uses an object for both.
    std::array<std::int32_t, 6> owners {};
    std::int32_t first_object = 0;

    // Statues placed at `positions` (0: not on the floor), then the room entered.
    explicit StatueRoom(std::array<std::int32_t, 6> const& positions, std::uint32_t view = 6)
    {
        // The positions have to be set before the room is entered, because entry reads them to
        // show or hide each statue and to choose its frame.
        for (std::size_t i = 0; i < 6; ++i) {
            set(*e, fmt::format("pos_statue{}", i + 1), positions[i]);
            // Statues 1 to 5 are characters, but the sixth is drawn by its object.
            owners[i] = i < 5 ? id(*e, dn::kCharacters, fmt::format("FIGURINE{}", i + 1)) : id(*e, dn::kObjects, "OB_FIG6HERBE");
        }
        first_object = id(*e, dn::kObjects, "OB_FIG1HERBE");
        go(*e, "miniature.wam", view);
    }
    // Goes through the slots recorded at entry, so it finds a statue whichever of its animations
    // was loaded. The checked access throws if the statue was never placed.
    AnimSlot const& statue(std::size_t i) const { return e->anims().slots.at(e->placed().figurine_slots.at(i - 1)); }
    // Relies on the six statue objects having consecutive ids, in order, from "OB_FIG1HERBE" on.
    std::int32_t object(std::int32_t i) const { return first_object + i - 1; }
    void click_spot(std::int32_t spot)
    {
        (void)e->take_events();
        // Spot 1 is zone 2 and spot 6 is zone 7. The events are emptied first so that sounds read
        // afterwards belong to this click alone.
        click_zone(*e, kFirstSpot + static_cast<std::size_t>(spot - 1));
    }
    std::array<std::int32_t, 6> positions() const
    {
        // Read back from the script's variables at each call, so it shows the state after the
        // latest click and not the one given to the constructor.
        std::array<std::int32_t, 6> out {};
        for (std::size_t i = 0; i < 6; ++i)
            out[i] = var(*e, fmt::format("pos_statue{}", i + 1));
        return out;
    }
};

TEST(Q2Statues, EntryShowsEachStatueOnItsSpot)
{
    StatueRoom room({ 2, 1, 0, 3, 5, 6 });
    for (std::size_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        auto const& s = room.statue(i);
        EXPECT_EQ(s.id, room.owners[i - 1]);
        std::int32_t const p = room.positions()[i - 1];
        // Position 0 hides a statue. Otherwise its frame is the spot less one: statue 1 on spot 2
        // shows frame 1, and it stands still.
        EXPECT_EQ(s.visible, p != 0);
        if (p != 0) {
            EXPECT_EQ(s.frame, p - 1);
            EXPECT_FALSE(s.running);
        }
    }
}

TEST(Q2Statues, InViewSevenTheStatuesOnTheirTargetsPlay)
{
    // Statues 1, 3 and 5 stand on their targets 4, 5 and 2. Statues 2 and 6 stand on other spots
    // and statue 4 is not on the floor, so all three cases are covered.
    StatueRoom room({ 4, 1, 5, 0, 2, 3 }, 7);
    for (std::size_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        auto const& s = room.statue(i);
        bool const on = room.positions()[i - 1] == kTargets[i - 1];
        // A statue on its target gets its second animation, which runs from frame 0; the others
        // keep the first one.
        EXPECT_EQ(s.params[1], on ? 2 : 1);
        if (on) {
            EXPECT_EQ(s.frame, 0);
            EXPECT_TRUE(s.running);
            EXPECT_EQ(s.mode, 1);
        }
    }
    EXPECT_FALSE(room.statue(4).visible);
    // Statue 2 is on spot 1 and so shows frame 0 too. Only its being still tells it from a statue
    // that has just begun to play.
    EXPECT_EQ(room.statue(2).frame, 0);
    EXPECT_FALSE(room.statue(2).running);
}

// A scripted solve: pick, put, swap, a statue handed over by the script,
// and the last one on its target sets "etat5statues".
TEST(Q2Statues, PickPutSwapAndSolve)
{
    struct Row {
        char const* what;
        std::int32_t give; // a statue put into the hand before the click (0 none)
        std::int32_t spot;
        std::array<std::int32_t, 6> positions; // after the click
        std::int32_t in_hand;                  // the statue in hand after, 0 none
        bool sound;                            // "(NewSound=202)"
    };
    // The rows form one game, each starting from the positions the last one left. A sound marks a
    // statue being put down, alone or in a swap; a plain pick is silent.
    Row const rows[] = {
        { "pick statue 1 off spot 2", 0, 2, { 0, 1, 0, 3, 5, 6 }, 1, false },
        { "put it on spot 4", 0, 4, { 4, 1, 0, 3, 5, 6 }, 0, true },
        { "pick statue 2 off spot 1", 0, 1, { 4, 0, 0, 3, 5, 6 }, 2, false },
        { "swap it with statue 4 on spot 3", 0, 3, { 4, 3, 0, 0, 5, 6 }, 4, true },
        { "put statue 4 on spot 1", 0, 1, { 4, 3, 0, 1, 5, 6 }, 0, true },
        { "pick statue 5 off spot 5", 0, 5, { 4, 3, 0, 1, 0, 6 }, 5, false },
        { "put it on spot 2", 0, 2, { 4, 3, 0, 1, 2, 6 }, 0, true },
        { "statue 3, handed over, on spot 5", 3, 5, { 4, 3, 5, 1, 2, 6 }, 0, true },
    };
    StatueRoom room({ 2, 1, 0, 3, 5, 6 });
    auto& e = *room.e;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        // The statue goes into both the hand variable and the bag, the same state that a pick from
        // the floor leaves behind.
        if (r.give != 0) {
            set(e, "OBJETENMAIN", room.object(r.give));
            e.script_mut()->bag.push_back({ room.object(r.give), 3, 0 });
        }
        // Checked before each click, so the flag must stay 0 until the eighth one completes the
        // targets.
        EXPECT_EQ(var(e, "etat5statues"), 0);
        room.click_spot(r.spot);
        EXPECT_EQ(room.positions(), r.positions);
        EXPECT_EQ(sounds_played(e), r.sound ? std::vector<std::string> { "sound202.apc" } : std::vector<std::string> {});
        std::int32_t const hand = r.in_hand == 0 ? 0 : room.object(r.in_hand);
        EXPECT_EQ(var(e, "OBJETENMAIN"), hand);
        // The cursor is shown exactly while a statue is held. Its frame is 60 plus the statue's
        // number, so statue 4 gives 64, and the hand's picture uses the same frame.
        EXPECT_EQ(e.interface().cursor.shown, r.in_hand != 0);
        if (r.in_hand != 0) {
            EXPECT_TRUE(in_bag(e, hand));
            EXPECT_EQ(e.interface().cursor.bank, 1);
            EXPECT_EQ(e.interface().cursor.frame, 60 + r.in_hand);
            EXPECT_EQ(e.interface().hand.frame, 60 + r.in_hand);
        }
        for (std::size_t i = 1; i <= 6; ++i) {
            std::int32_t const p = r.positions[i - 1];
            EXPECT_EQ(room.statue(i).visible, p != 0) << i;
            if (p != 0) {
                EXPECT_EQ(room.statue(i).frame, p - 1) << i;
            }
            // This holds for statue 3 until it is handed over: it is neither on the floor nor
            // held, so it must not turn up in the bag.
            if (p == 0 && static_cast<std::int32_t>(i) != r.in_hand) {
                EXPECT_FALSE(in_bag(e, room.object(static_cast<std::int32_t>(i)))) << i;
            }
        }
    }
    // The last positions 4, 3, 5, 1, 2, 6 are those of kTargets.
    EXPECT_EQ(var(e, "etat5statues"), 1);
    // Solved: clicks do nothing.
    set(e, "OBJETENMAIN", room.object(6));
    room.click_spot(6);
    EXPECT_EQ(room.positions()[5], 6);
    EXPECT_TRUE(room.statue(6).visible);
}

TEST(Q2Statues, ClicksThatChangeNothing)
{
    struct Row {
        char const* what;
        std::int32_t holding; // a statue (1 to 6), -1 another object, 0 nothing
        std::size_t zone;
    };
    // Statue 6 starts on its target, spot 6, and a statue there can be neither picked up nor
    // swapped. Spot 4 is the one left free by the starting positions, and only a statue can be put
    // on it.
    Row const rows[] = {
        { "a statue on its target, hand empty", 0, kFirstSpot + 5 },
        { "a statue on its target, holding one", 3, kFirstSpot + 5 },
        { "an empty spot, holding another object", -1, kFirstSpot + 3 },
        { "an empty spot, hand empty", 0, kFirstSpot + 3 },
        // The zone names no spot: the statue in hand stays there.
        { "a floor zone without a spot", 3, kNoSpot },
        { "a floor zone without a spot, hand empty", 0, kNoSpot },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        // A new room for each row, so that no row depends on what another left in the hand.
        StatueRoom room({ 2, 1, 0, 3, 5, 6 });
        auto& e = *room.e;
        std::int32_t const held = r.holding > 0 ? room.object(r.holding) : r.holding < 0 ? id(e, dn::kObjects, "BAGUETTE") : 0;
        set(e, "OBJETENMAIN", held);
        auto const before = room.positions();
        (void)e.take_events();
        std::string const warned = quelvara_testing::warnings_while([&] { click_zone(e, r.zone); });
        // The warning must appear for the zone without a spot, whether the hand is full or empty,
        // and must not appear for the other rows.
        EXPECT_EQ(warned.find("names no spot") != std::string::npos, r.zone == kNoSpot);
        EXPECT_EQ(room.positions(), before);
        EXPECT_EQ(var(e, "OBJETENMAIN"), held);
        EXPECT_TRUE(sounds_played(e).empty());
        EXPECT_TRUE(events_of<event::Fatal>(e).empty());
        EXPECT_TRUE(room.statue(6).visible);
    }
}

TEST(Q2Statues, AnotherObjectInHandIsReplacedByTheStatuePickedUp)
{
    StatueRoom room({ 2, 1, 0, 3, 5, 6 });
    auto& e = *room.e;
    set(e, "OBJETENMAIN", id(e, dn::kObjects, "BAGUETTE"));
    // Statue 2 stands on spot 1. The hand variable is simply overwritten, and since nothing is put
    // down there is no sound.
    room.click_spot(1);
    EXPECT_EQ(var(e, "OBJETENMAIN"), room.object(2));
    EXPECT_EQ(room.positions()[1], 0);
    EXPECT_FALSE(room.statue(2).visible);
    EXPECT_TRUE(sounds_played(e).empty());
}

// ---- The labyrinth of souls ----

// The original's random generator, written apart from the engine's.
extern "C" int c_rand(unsigned* state)
{
    *state = *state * 214013u + 2531011u;
    // The state advances modulo 2^32 and the result is its bits 16 to 30, a number from 0 to
    // 32767. From state 0 the next state is 2531011, which gives 38.
    return static_cast<int>((*state >> 16) & 0x7fffu);
}
// Marks which of n candidates stay. Up to two all stay and the generator is not touched, which
// matters because the delays are drawn from the same state afterwards.
std::vector<bool> c_drops(unsigned* state, int n)
{
    std::vector<bool> keep(static_cast<std::size_t>(n), true);
    if (n <= 2)
        return keep;
    int const drops = n <= 4 ? 1 : n <= 7 ? 2 : 3;
    int done = 0, misses = 0;
    while (true) {
        // Scales a draw to a position: with n = 6, a draw of 16384 gives 98304 / 32767 = 3. The
        // largest draw, 32767, gives n itself, which is outside the list and counts as a miss.
        int const pos = c_rand(state) * n / 32767;
        if (pos >= n || !keep[static_cast<std::size_t>(pos)]) {
            // A position already dropped is a miss as well. Misses add up over all the drops, and
            // the hundredth ends the search even if fewer were dropped than wanted.
            if (++misses == 100)
                break;
        } else {
            keep[static_cast<std::size_t>(pos)] = false;
            if (++done == drops)
                break;
        }
    }
    return keep;
}
// The delays of souls given one after another (each against those before).
int c_delay(unsigned* state, int frames, std::vector<int> const& others)
{
    // Longer animations get a shorter range, never below 0. With 12 frames the base is 690, so the
    // first draw gives 10 to 745.
    int const base = std::max(0, 750 - 5 * frames);
    int delay = 10 + c_rand(state) * (base + 45) / 32767;
    // At most ten redraws. The tenth is kept without another check, so two waits can still end up
    // close together.
    for (int redraw = 0; redraw < 10; ++redraw) {
        bool near = false;
        // A wait of 0 is skipped, so it does not hold back the others; a distance of exactly 45 is
        // far enough.
        for (int o : others)
            near = near || (o != 0 && std::abs(o - delay) < 45);
        if (!near)
            break;
        // The redraw adds 105 to the base instead of 45, which for 12 frames gives 10 to 805.
        delay = 10 + c_rand(state) * (base + 105) / 32767;
    }
    return delay;
}

constexpr int kSoulFrames = 12;
using Candidates = std::vector<RecordRef>;
// The soul states each view sees (entities "1a" to "1d", states in the
// order 3/510, 2/510, 1/509, 2/509, 1/510), worked out by hand from the
// maps and patterns.
struct SoulView {
    // A view and the soul states visible from it, each written as entity index and state index.
    // The list's order counts, because the drops are drawn as positions in it.
    char const* world;
    std::uint32_t view;
    Candidates candidates;
};
SoulView const kSoulViews[] = {
    { "labysol.wam", 1, {} },
    { "labysol.wam", 4, { { 1, 2 }, { 1, 3 } } },
    { "labysol.wam", 3, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 } } },
    { "labysol.wam", 7, { { 0, 0 }, { 0, 1 }, { 3, 0 }, { 3, 1 }, { 3, 2 }, { 3, 3 } } },
    { "labysol.wam", 24, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 2, 4 } } },
    { "labyplaf.wam", 31, { { 1, 2 }, { 1, 3 } } },
    { "labyplaf.wam", 37, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 2, 4 } } },
};

// Returns slot indices in ascending order. The tests depend on this being the order in which the
// souls were loaded and their waits drawn.
std::vector<std::size_t> soul_slots(Engine const& e)
{
    auto const ids = e.soul_ids();
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < e.anims().slots.size(); ++i)
        if (std::find(ids.begin(), ids.end(), e.anims().slots[i].id) != ids.end())
            out.push_back(i);
    return out;
}

TEST(Q2Souls, ViewsAreCellsOfTheirMap)
{
    using labyrinth::cell_of;
    struct Row {
        std::uint32_t view;
        bool ceiling;
        std::uint32_t cell;
    };
    // Views 30 and 31 lie on either side of the change from the floor map to the ceiling map.
    Row const rows[] = { { 1, false, 122 }, { 5, false, 130 }, { 6, false, 108 }, { 30, false, 12 }, { 31, true, 20 }, { 36, true, 34 },
        { 60, true, 130 } };
    for (auto const& r : rows) {
        EXPECT_EQ(cell_of(r.view).ceiling, r.ceiling) << r.view;
        EXPECT_EQ(cell_of(r.view).cell, r.cell) << r.view;
    }
}

TEST(Q2Souls, SoulVisibleMirrorsTheLettersOnTheFloor)
{
    using labyrinth::cell_of;
    using labyrinth::soul_visible;
    // View 31 (ceiling) sees letter b, kinds 1/509 and 2/509; view 4 (floor)
    // the same through the mirrored letter d.
    EXPECT_TRUE(soul_visible(cell_of(31), 31, "1b", 'A', 1, 509));
    EXPECT_TRUE(soul_visible(cell_of(31), 31, "1B", 'A', 2, 509));
    EXPECT_FALSE(soul_visible(cell_of(31), 31, "1b", 'a', 1, 509));
    EXPECT_FALSE(soul_visible(cell_of(31), 31, "1b", 'A', 3, 510));
    EXPECT_FALSE(soul_visible(cell_of(31), 31, "1d", 'A', 1, 509));
    EXPECT_FALSE(soul_visible(cell_of(31), 31, "1bb", 'A', 1, 509));
    EXPECT_FALSE(soul_visible(cell_of(31), 31, "2b", 'A', 1, 509));
    EXPECT_TRUE(soul_visible(cell_of(4), 4, "1b", 'A', 1, 509));
    // "1A" on the ceiling matches rows of letter a, on the floor rows of c.
    EXPECT_TRUE(soul_visible(cell_of(37), 37, "1A", 'A', 3, 510));
    EXPECT_TRUE(soul_visible(cell_of(3), 3, "1A", 'A', 3, 510));
    EXPECT_FALSE(soul_visible(cell_of(1), 1, "1a", 'A', 3, 510));
}

TEST(Q2Souls, DropsFollowTheGenerator)
{
    // The counts lie on both sides of each change in the number of drops: 2 and 3, 4 and 5, 7 and
    // 8.
    for (int n : { 0, 1, 2, 3, 4, 5, 7, 8, 20, 33 }) {
        for (std::uint32_t seed : { 0u, 1u, 12345u, 0xFFFFFFFFu }) {
            std::uint32_t engine_seed = seed;
            unsigned c_seed = seed;
            auto keep = labyrinth::soul_drops(engine_seed, static_cast<std::size_t>(n));
            EXPECT_EQ(keep, c_drops(&c_seed, n)) << n << " " << seed;
            // Equal states at the end mean that both sides made the same number of draws, which
            // equal lists alone would not prove.
            EXPECT_EQ(engine_seed, c_seed) << n << " " << seed;
            auto const dropped = std::count(keep.begin(), keep.end(), false);
            if (n <= 2) {
                EXPECT_EQ(engine_seed, seed);
            }
            // An upper bound only, since a hundred misses may end the search early.
            EXPECT_LE(dropped, n <= 2 ? 0 : n <= 4 ? 1 : n <= 7 ? 2 : 3);
        }
    }
}

TEST(Q2Souls, EntryLoadsTheVisibleSoulsLessTheDropsEachWithADelay)
{
    for (auto const& v : kSoulViews) {
        for (std::uint32_t seed : { 7u, 2024u, 99991u }) {
            SCOPED_TRACE(fmt::format("view {} seed {}", v.view, seed));
            auto e = started();
            change_world(*e, v.world);
            // The seed is set after the world change and just before the view is entered, so the
            // draws made by the entry are the first to use it.
            e->set_seed(seed);
            e->run_command(fmt::format("(VUE={})", v.view));
            ASSERT_EQ(e->world().view, v.view);
            EXPECT_EQ(e->puzzle_key(), 3);
            // One state runs through the drops and then the waits, the order the engine must
            // follow. In view 7, six candidates lose two, and the four that remain each get a
            // wait.
            unsigned c_seed = seed;
            auto keep = c_drops(&c_seed, static_cast<int>(v.candidates.size()));
            Candidates kept;
            for (std::size_t c = 0; c < keep.size(); ++c)
                if (keep[c])
                    kept.push_back(v.candidates[c]);
            auto slots = soul_slots(*e);
            Candidates loaded;
            std::vector<int> delays;
            for (auto s : slots) {
                auto const& a = e->anims().slots[s];
                // An animation without an origin becomes a pair that no candidate has, so the
                // comparison of the lists fails instead of the test breaking off.
                loaded.push_back(a.origin.value_or(RecordRef { 99, 99 }));
                EXPECT_FALSE(a.visible);
                EXPECT_FALSE(a.running);
                EXPECT_EQ(a.end, kSoulFrames);
                // Each wait is drawn against the ones before it only, so the list grows as the
                // slots are walked.
                int const expected = c_delay(&c_seed, kSoulFrames, delays);
                EXPECT_EQ(a.restart, expected);
                delays.push_back(expected);
            }
            EXPECT_EQ(loaded, kept);
            // Any draw beyond the drops and the waits would show here.
            EXPECT_EQ(e->seed(), c_seed);
        }
    }
}

TEST(Q2Souls, TwoSoulsCloseInTimeMakeTheSecondRedraw)
{
    // A seed whose second soul first draws a wait within 44 passes of the
    // first soul's: the second one draws again, over a wider range.
    for (unsigned seed = 1; seed < 5000; ++seed) {
        // A copy of the seed for the search. It makes the first soul's draws and one plain draw
        // for the second, so that a redraw can be recognized before an engine is started.
        unsigned probe = seed;
        int const first = c_delay(&probe, kSoulFrames, {});
        // The same range as a first draw in c_delay: 10 plus up to 735.
        int const plain = 10 + c_rand(&probe) * (750 - 5 * kSoulFrames + 45) / 32767;
        if (std::abs(plain - first) >= 45)
            continue;
        unsigned c_seed = seed;
        int const a = c_delay(&c_seed, kSoulFrames, {});
        int const b = c_delay(&c_seed, kSoulFrames, { a });
        auto e = started();
        change_world(*e, "labyplaf.wam");
        e->set_seed(seed);
        // View 31 has two candidates, too few for a drop, so the waits are the only draws of this
        // entry.
        e->run_command("(VUE=31)");
        auto slots = soul_slots(*e);
        ASSERT_EQ(slots.size(), 2u);
        EXPECT_EQ(e->anims().slots[slots[0]].restart, a);
        EXPECT_EQ(e->anims().slots[slots[1]].restart, b);
        EXPECT_EQ(e->seed(), c_seed);
        // The state has moved beyond the probe's, which proves that the second soul drew again.
        EXPECT_NE(c_seed, probe);
        return;
    }
    FAIL() << "no seed gives two close waits";
}

TEST(Q2Souls, ASoulWaitsAppearsPlaysAndVanishes)
{
    auto e = started();
    change_world(*e, "labyplaf.wam");
    e->set_seed(4242);
    e->run_command("(VUE=31)");
    auto slots = soul_slots(*e);
    ASSERT_EQ(slots.size(), 2u);
    std::size_t const s = slots[0];
    std::int32_t const wait = e->anims().slots[s].restart;
    ASSERT_GT(wait, 0);
    (void)e->take_events();
    // One pass fewer than the wait leaves the soul hidden, and the next pass shows it. With a wait
    // of 10, nine passes change nothing and the tenth brings it up.
    for (std::int32_t k = 1; k < wait; ++k)
        (void)e->puzzle_tick();
    EXPECT_FALSE(e->anims().slots[s].visible);
    (void)e->puzzle_tick();
    EXPECT_TRUE(e->anims().slots[s].visible);
    EXPECT_TRUE(e->anims().slots[s].running);
    EXPECT_EQ(e->anims().slots[s].frame, 0);
    auto shown = steps(*e, Step::Soul);
    ASSERT_FALSE(shown.empty());
    // The last event is the one checked, because the other soul may have appeared earlier. The
    // event carries the slot and then 1 for shown or 0 for hidden; the sound is searched for in
    // the list for the same reason.
    EXPECT_EQ(shown.back().a, static_cast<std::int32_t>(s));
    EXPECT_EQ(shown.back().b, 1);
    auto const sounds = sounds_played(*e);
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sound220.apc"), sounds.end());
    // At its last frame it vanishes and draws a new wait.
    e->anims_mut().slots[s].frame = kSoulFrames - 1;
    // The seed and the other soul's wait are copied before the pass, since the new wait is drawn
    // from them during it.
    std::uint32_t c_seed = e->seed();
    std::vector<int> others;
    for (auto o : slots)
        if (o != s)
            others.push_back(e->anims().slots[o].restart);
    (void)e->take_events();
    (void)e->puzzle_tick();
    EXPECT_FALSE(e->anims().slots[s].visible);
    EXPECT_FALSE(e->anims().slots[s].running);
    EXPECT_EQ(e->anims().slots[s].restart, c_delay(&c_seed, kSoulFrames, others));
    auto hidden = steps(*e, Step::Soul);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].b, 0);
    EXPECT_EQ(sounds_played(*e), std::vector<std::string> { "sound221.apc" });
}

TEST(Q2Souls, OutsideTheLabyrinthsViewsTheTickEndsTheSouls)
{
    auto e = started();
    go(*e, "labyplaf.wam", 31);
    EXPECT_EQ(e->puzzle_key(), 3);
    auto const slots = e->anims().slots.size();
    // View 61 is no labyrinth view: no entry; its tick clears the key.
    (void)e->take_events();
    go(*e, "labyplaf.wam", 61);
    EXPECT_TRUE(soul_slots(*e).empty());
    EXPECT_TRUE(steps(*e, Step::SpriteLoad).empty());
    EXPECT_EQ(e->puzzle_key(), 3);
    (void)e->puzzle_tick();
    EXPECT_EQ(e->puzzle_key(), 0);
    // View 31 did have animations, so finding no souls in view 61 means something.
    EXPECT_GT(slots, 0u);
}

// ---- The skull niche ----

TEST(Q2Skull, ANewGameShowsFramesZeroAndOne)
{
    for (std::uint32_t view : { 40u, 41u, 42u }) {
        auto e = started();
        go(*e, "puit.wam", view);
        auto const owner = id(*e, dn::kObjects, "CRANE_SPRITE");
        EXPECT_EQ(e->placed().skull_owner, owner);
        // The niche shows two frames before any skull has been laid.
        EXPECT_EQ(sorted_table(*e, owner), (std::vector<std::int32_t> { 0, 1 })) << view;
    }
}

TEST(Q2Skull, LayingASkullAddsItsFrameAndItIsRememberedThroughASave)
{
    struct Row {
        char const* skull;
        std::int32_t frame;
    };
    Row const rows[] = { { "CRANE_CROIX", 2 }, { "CRANE_RUCHE", 3 }, { "CRANE_PUIT", 4 }, { "CRANE_CHAPELLE", 5 }, { "CRANE_W18", 6 } };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.skull);
        auto e = started();
        go(*e, "puit.wam", 42);
        auto const owner = id(*e, dn::kObjects, "CRANE_SPRITE");
        auto const skull = id(*e, dn::kObjects, r.skull);
        set(*e, "OBJETENMAIN", skull);
        (void)e->take_events();
        click_zone(*e, 0);
        EXPECT_EQ(sorted_table(*e, owner), (std::vector<std::int32_t> { 0, 1, r.frame }));
        // Place k of the record holds the digit k once frame k is shown, and 9 until then. Laying
        // "CRANE_PUIT", frame 4, turns it into "0199499".
        std::string record = "0199999";
        record[static_cast<std::size_t>(r.frame)] = static_cast<char>('0' + r.frame);
        EXPECT_EQ(std::string(e->saves().skull.begin(), e->saves().skull.begin() + 7), record);
        // A zero byte closes the seven digits.
        EXPECT_EQ(e->saves().skull[7], 0);
        EXPECT_EQ(sounds_played(*e), std::vector<std::string> { "sound007.apc" });
        // The cursor is hidden although the hand variable still names the skull: this click does
        // not clear it.
        EXPECT_FALSE(e->interface().cursor.shown);
        EXPECT_EQ(var(*e, "OBJETENMAIN"), skull);
        ASSERT_EQ(steps(*e, Step::Routine).size(), 1u);
        EXPECT_EQ(steps(*e, Step::Routine)[0].routine, 0x493D40u);
        // Entered again: each frame once.
        go(*e, "puit.wam", 41);
        EXPECT_EQ(sorted_table(*e, owner), (std::vector<std::int32_t> { 0, 1, r.frame }));
        // A saved game brings the laid skull back.
        auto saved = e->save_data();
        // A second engine shares nothing with the first except the saved data, so the third frame
        // can only come from the record.
        auto other = started();
        ASSERT_TRUE(other->load_data(saved));
        go(*other, "puit.wam", 40);
        EXPECT_EQ(sorted_table(*other, owner), (std::vector<std::int32_t> { 0, 1, r.frame }));
    }
}

TEST(Q2Skull, OtherObjectsOrZonesChangeNothing)
{
    struct Row {
        char const* what;
        char const* held;
        std::size_t zone;
    };
    // Zone 0 is the niche. Each row breaks one of the two conditions, a skull in hand and a click
    // on that zone.
    Row const rows[] = { { "the niche, another object", "BAGUETTE", 0 }, { "another zone, a skull", "CRANE_PUIT", 1 },
        { "the niche, empty hand", nullptr, 0 } };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        auto e = started();
        go(*e, "puit.wam", 42);
        set(*e, "OBJETENMAIN", r.held ? id(*e, dn::kObjects, r.held) : 0);
        (void)e->take_events();
        click_zone(*e, r.zone);
        EXPECT_EQ(sorted_table(*e, id(*e, dn::kObjects, "CRANE_SPRITE")), (std::vector<std::int32_t> { 0, 1 }));
        EXPECT_TRUE(sounds_played(*e).empty());
    }
}

TEST(Q2Skull, AHostileRecordAddsOnlyDigitFrames)
{
    auto e = started();
    auto saved = e->save_data();
    // Entry 30 of the save record holds the bytes of the skull record.
    auto bytes = saved.entry_mut(30);
    std::string_view const hostile = "8\xff-9/:5\x03";
    std::copy(hostile.begin(), hostile.end(), bytes.begin());
    ASSERT_TRUE(e->load_data(saved));
    go(*e, "puit.wam", 40);
    // Only the digits 8 and 5 add frames; 9 marks an empty place and the other bytes are no
    // digits. Frames 0 and 1 are absent because they too come from the record, which no longer
    // names them.
    EXPECT_EQ(sorted_table(*e, id(*e, dn::kObjects, "CRANE_SPRITE")), (std::vector<std::int32_t> { 5, 8 }));
}

// ---- The mandalas ----

constexpr std::size_t kMandalaZones = 6, kWrongCaseZone = 6; // "ZONE_IRB" .. "ZONE_YUA", "zone_cha"
// Mandala k belongs on zone k, so this order has to match the order of the zones.
constexpr std::array<char const*, 6> kMandalas { "MANDALA_BATEAU_IR", "MANDALA_BATEAU_CH", "MANDALA_BATEAU_YU", "MANDALA_IRLANDE",
    "MANDALA_CHINE", "MANDALA_YUCATAN" };

TEST(Q2Mandalas, AMandalaOnItsZoneCountsAndRecordsItsOrder)
{
    auto e = started();
    go(*e, "planetes.wam", 10);
    set(*e, "NbMandalaPosed", 2);
    set(*e, "OBJETENMAIN", id(*e, dn::kObjects, "MANDALA_CHINE"));
    (void)e->take_events();
    EXPECT_FALSE(click_zone(*e, 4));
    // The count goes from 2 to 3, and the new count is also the order recorded for this mandala.
    // Its row has index 4, hence the variable numbered 5.
    EXPECT_EQ(var(*e, "NbMandalaPosed"), 3);
    EXPECT_EQ(var(*e, "OrdreMandala5"), 3);
    EXPECT_EQ(sounds_played(*e), std::vector<std::string> { "sound400.apc" });
    auto clicks = steps(*e, Step::ZoneClick);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].b, 4);
    // The object stays in the hand.
    EXPECT_EQ(var(*e, "OBJETENMAIN"), id(*e, dn::kObjects, "MANDALA_CHINE"));
}

TEST(Q2Mandalas, TheWrongZoneOrObjectChangesNothing)
{
    struct Row {
        char const* what;
        char const* held;
        std::size_t zone;
    };
    // Zone and object must belong to the same row, and the zone's name is compared with regard to
    // case.
    Row const rows[] = { { "another row's zone", "MANDALA_CHINE", 3 }, { "another object", "MANDALA_IRLANDE", 4 },
        { "the zone's name in another case", "MANDALA_CHINE", kWrongCaseZone } };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        auto e = started();
        go(*e, "planetes.wam", 10);
        set(*e, "OBJETENMAIN", id(*e, dn::kObjects, r.held));
        (void)e->take_events();
        click_zone(*e, r.zone);
        EXPECT_EQ(var(*e, "NbMandalaPosed"), 0);
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(var(*e, fmt::format("OrdreMandala{}", k)), 0);
        EXPECT_TRUE(sounds_played(*e).empty());
    }
}

TEST(Q2Mandalas, TheSolutionLogListsTheOrderOfEachMandala)
{
    auto e = started();
    go(*e, "planetes.wam", 10);
    std::vector<std::string> const zeros { "--- Solution Mandalas ---", "Mandala 1 : numero 0", "Mandala 2 : numero 0", "Mandala 3 : numero 0",
        "Mandala 4 : numero 0", "Mandala 5 : numero 0", "Mandala 6 : numero 0", "" };
    // The log has a line for each mandala even when none has been laid, and it ends with an empty
    // line.
    EXPECT_EQ(e->mandala_solution_log(), zeros);
    // Laid in the table's order: row k gets order k; mandala n reports row
    // 4, 6, 5, 1, 3, 2.
    for (std::size_t k = 0; k < kMandalaZones; ++k) {
        set(*e, "OBJETENMAIN", id(*e, dn::kObjects, kMandalas[k]));
        click_zone(*e, k);
    }
    // Mandala 1 reports row 4, which was laid fourth, and so shows 4; mandala 2 reports row 6 and
    // shows 6.
    EXPECT_EQ(e->mandala_solution_log(), (std::vector<std::string> { "--- Solution Mandalas ---", "Mandala 1 : numero 4",
                                              "Mandala 2 : numero 6", "Mandala 3 : numero 5", "Mandala 4 : numero 1", "Mandala 5 : numero 3",
                                              "Mandala 6 : numero 2", "" }));
    // Leaving the game, without a save store, logs them.
    quelvara_base::log::install_stderr("info");
    ::testing::internal::CaptureStderr();
    e->at_exit();
    std::string const logged = ::testing::internal::GetCapturedStderr();
    // The log goes back to warnings before the results are checked, so the lower level set for the
    // capture does not carry over to later tests.
    quelvara_base::log::install_stderr("warn");
    EXPECT_NE(logged.find("--- Solution Mandalas ---"), std::string::npos);
    EXPECT_NE(logged.find("Mandala 1 : numero 4"), std::string::npos);
    EXPECT_NE(logged.find("Mandala 6 : numero 2"), std::string::npos);
}

} // namespace
