// The pure rules of three later set pieces: the fireflies' order window
// and world test, the marble grids' laying rules on a board's cells, and
// the octopus fight's formatting, angle helpers and sectors.
#include "quelvara2_engine/engine/puzzles/marbles_fight.h"

#include "quelvara2_engine/camera/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <string>

namespace engine_marbles_fight_rules_test {

namespace {

using namespace quelvara2_engine::engine;
using grids::GridOp;

// ---- Fireflies ----

TEST(Q2Fireflies, OrderVariableOfAZone)
{
    // A zone inside the window must give a value from order_byte as well, so the flag checks both
    // functions against one expectation.
    struct Row {
        std::int32_t zone;
        char const* name;
        bool in_window;
    };
    // The window runs from -16 to 159, and the rows sit on both sides of each end. Outside it the
    // name carries the signed offset instead: +160 for zone 160, -17 for zone -17. INT_MIN is
    // there because its magnitude does not fit an int32, so it cannot be printed by negating it
    // first.
    Row const rows[] = {
        // Zones 1 to 6 answer for the order variables 4, 1, 2, 5, 3, 6.
        { 1, "OrdreMandala4", true }, { 2, "OrdreMandala1", true }, { 3, "OrdreMandala2", true }, { 4, "OrdreMandala5", true },
        { 5, "OrdreMandala3", true }, { 6, "OrdreMandala6", true },
        // Around them: the zero bytes, then the stored texts.
        { 0, "OrdreMandala0", true }, { 7, "OrdreMandala0", true }, { 8, "OrdreMandala40", true }, { 9, "OrdreMandala78", true },
        { -16, "OrdreMandala101", true }, { -1, "OrdreMandala0", true }, { 158, "OrdreMandala110", true }, { 159, "OrdreMandala0", true },
        // Outside the window no byte is read.
        { 160, "OrdreMandala<byte 0x005e1d38+160>", false }, { 200, "OrdreMandala<byte 0x005e1d38+200>", false },
        { -17, "OrdreMandala<byte 0x005e1d38-17>", false }, { INT_MIN, "OrdreMandala<byte 0x005e1d38-2147483648>", false },
    };
    for (auto const& r : rows) {
        auto const [name, in_window] = shamballa::order_variable(r.zone);
        EXPECT_EQ(name, r.name) << r.zone;
        EXPECT_EQ(in_window, r.in_window) << r.zone;
        EXPECT_EQ(shamballa::order_byte(r.zone).has_value(), r.in_window) << r.zone;
    }
}

TEST(Q2Fireflies, TheirWorldIsVoilesInAnyCase)
{
    for (auto name : { "voiles.wam", "VOILES.WAM", "Voiles.Wam" })
        EXPECT_TRUE(shamballa::fireflies_place(name)) << name;
    // One character more, one fewer, none, one changed and one in front: the whole name has to
    // match, not a prefix or a part of it.
    for (auto name : { "voiles.wam2", "voiles.wa", "", "voiles_wam", "xvoiles.wam" })
        EXPECT_FALSE(shamballa::fireflies_place(name)) << name;
}

// ---- Marble grids ----

constexpr std::int32_t kBoard = 7;

// The slot's id has to be the board number handed to the grid functions. Every frame starts free,
// so the board shows nothing until something is drawn on it.
Anim board_anims()
{
    Anim a;
    AnimSlot s;
    s.id = kBoard;
    s.frames.fill(kFreeFrame);
    a.slots.push_back(std::move(s));
    return a;
}

// The text runs from zone 16 down to zone 1, so a zone's digit is at index 16 - zone: in
// "0000000000000045" zone 1 holds 5 and zone 2 holds 4. At least 16 characters are needed, as
// copy_n checks no length. The byte after them stays zero, which holds_solution depends on.
grids::Cells cells_of(std::string_view digits)
{
    grids::Cells c {};
    std::copy_n(digits.begin(), 16, c.begin());
    return c;
}

std::string digits_of(grids::Cells const& c) { return std::string(c.begin(), c.begin() + 16); }

// Sorted, so that two boards showing the same sprites compare equal whichever entries of the frame
// table hold them.
std::vector<std::int32_t> shown(Anim const& a)
{
    std::vector<std::int32_t> out;
    for (auto f : a.slots[0].frames)
        if (f != kFreeFrame)
            out.push_back(f);
    std::sort(out.begin(), out.end());
    return out;
}

// A board whose cells and frame table agree.
struct Board {
    Anim anims = board_anims();
    grids::Cells cells = cells_of("0000000000000000");
    std::int32_t marbles = 0;
    explicit Board(std::string_view digits = "0000000000000000", std::int32_t m = 0)
        : cells(cells_of(digits))
        , marbles(m)
    {
        // Drawn at once because taking marbles depends on the sprite being shown: a cell with a
        // count but no sprite empties without filling the hand.
        grids::grid_list_draw(anims, kBoard, cells);
    }
    // The step works on this board's own marbles, cells and frame table, so successive clicks
    // build on one another. A hand of 0 means that no object is held.
    grids::Step click(std::int32_t zone, std::int32_t hand = 0) { return grids::grid_step(zone, hand, marbles, cells, anims, kBoard); }
};

TEST(Q2GridRules, Moves)
{
    using Ops = std::vector<GridOp>;
    struct Row {
        char const* what;
        char const* before;
        std::int32_t marbles;
        std::int32_t zone;
        char const* after;
        std::int32_t marbles_after;
        bool moved;
        Ops ops;
    };
    Ops const supply { GridOp::SoundA, GridOp::Cursor }, laid { GridOp::LaidA, GridOp::Cursor }, refused { GridOp::Refused };
    // Zones 1 to 16 are cells; 17 to 20 only change the marbles in hand. In this table moved is
    // true exactly where a cell changes, so the supply rows expect false although the hand
    // changes. Laying on a filled cell swaps: with 2 in the cell and 3 in hand, the cell ends with
    // 3 and the hand with 2.
    Row const rows[] = {
        { "five from the supply", "0000000000000000", 0, 18, "0000000000000000", 5, false, supply },
        { "five put back", "0000000000000000", 5, 18, "0000000000000000", 0, false, supply },
        { "five laid on zone 1 of an empty board", "0000000000000000", 5, 1, "0000000000000005", 0, true, laid },
        { "zone 2 beside a full zone 1", "0000000000000005", 4, 2, "0000000000000045", 0, true, laid },
        { "zone 2 beside a zone 1 not full", "0000000000000004", 4, 2, "0000000000000004", 4, false, refused },
        { "zone 2 with zone 3 not empty", "0000000000000105", 2, 2, "0000000000000105", 2, false, refused },
        { "zone 4 takes four beside a full zone 3", "0000000000000500", 4, 4, "0000000000004500", 0, true, laid },
        { "zone 4 never takes five beside a full zone 3", "0000000000000500", 5, 4, "0000000000000500", 5, false, refused },
        { "taking zone 1 while zone 2 holds marbles", "0000000000000035", 0, 1, "0000000000000035", 0, false, refused },
        { "taking zone 1 beside an empty zone 2", "0000000000000005", 0, 1, "0000000000000000", 5, true, { GridOp::Cursor } },
        { "taking zone 4 whatever its left", "0000000000002500", 0, 4, "0000000000000500", 2, true, { GridOp::Cursor } },
        { "three laid on a cell holding two", "0000000000000002", 3, 1, "0000000000000003", 2, true, laid },
        { "an empty cell taken: nothing", "0000000000000000", 0, 1, "0000000000000000", 0, false, {} },
        { "one put back", "0000000000000000", 3, 19, "0000000000000000", 2, false, { GridOp::Cursor } },
        { "five put back on zone 20", "0000000000000000", 5, 20, "0000000000000000", 0, false, { GridOp::Cursor } },
        { "an empty hand puts nothing back", "0000000000000000", 0, 19, "0000000000000000", 0, false, { GridOp::Cursor } },
        { "a negative hand lays nothing", "0000000000000000", -1, 1, "0000000000000000", -1, false, {} },
        { "more than a cell holds is refused", "0000000000000000", 6, 1, "0000000000000000", 6, false, refused },
        { "zone 0 is no cell", "0000000000000000", 5, 0, "0000000000000000", 5, false, {} },
        { "zone 21 is no cell", "0000000000000000", 5, 21, "0000000000000000", 5, false, {} },
    };
    for (auto const& r : rows) {
        // A new board for each row, so no row depends on the one before it.
        Board b(r.before, r.marbles);
        auto step = b.click(r.zone);
        EXPECT_EQ(digits_of(b.cells), r.after) << r.what;
        EXPECT_EQ(b.marbles, r.marbles_after) << r.what;
        EXPECT_EQ(step.moved, r.moved) << r.what;
        EXPECT_EQ(step.ops, r.ops) << r.what;
        // The frame table shows what the cells hold.
        Board redrawn(r.after);
        // The step edits the frame table in place, while the second board is drawn from the
        // expected digits. A sprite left behind by a swap, or one not added, makes the lists
        // differ.
        EXPECT_EQ(shown(b.anims), shown(redrawn.anims)) << r.what;
    }
}

TEST(Q2GridRules, AnObjectInHandMovesNothing)
{
    Board b("0000000000000000", 5);
    // The same click with no object held lays the five marbles on zone 1, so the object alone
    // makes the difference here.
    auto step = b.click(1, 3);
    EXPECT_EQ(step, grids::Step {});
    EXPECT_EQ(b.marbles, 5);
    EXPECT_EQ(digits_of(b.cells), "0000000000000000");
}

TEST(Q2GridRules, ZoneSeventeenCycles)
{
    Board b;
    std::vector<std::int32_t> hands;
    for (int k = 0; k < 6; ++k) {
        b.click(17);
        hands.push_back(b.marbles);
    }
    // The hand follows (marbles + 1) % 5: four goes back to 0, so this zone does not reach five
    // from an empty hand.
    EXPECT_EQ(hands, (std::vector<std::int32_t> { 1, 2, 3, 4, 0, 1 }));
    // Five can only be set from elsewhere, and the same rule takes it to 6 % 5 = 1.
    b.marbles = 5;
    b.click(17);
    EXPECT_EQ(b.marbles, 1);
}

TEST(Q2GridRules, ACellWhoseSpriteIsNotShownEmptiesIntoNothing)
{
    // The cells say three, the board shows nothing: the marbles are lost,
    // as in the original.
    Anim anims = board_anims();
    // A Board would draw the three in its constructor, so the cells and the undrawn frame table
    // are set up separately here.
    auto cells = cells_of("0000000000000003");
    std::int32_t m = 0;
    auto step = grids::grid_step(1, 0, m, cells, anims, kBoard);
    EXPECT_FALSE(step.moved);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(digits_of(cells), "0000000000000000");
}

TEST(Q2GridRules, TheThreeSolutions)
{
    struct Row {
        std::size_t grid;
        std::vector<std::int32_t> zones;
    };
    // Each list fills the hand and then lays it. In the first, 18 gives five for zone 1, then four
    // clicks on 17 give four for zone 2, ending in "45". The order matters: zone 2 is refused
    // until zone 1 is full.
    Row const rows[] = {
        { 0, { 18, 1, 17, 17, 17, 17, 2 } },
        { 1, { 17, 1, 17, 17, 17, 17, 5 } },
        { 2, { 17, 1, 18, 5, 17, 17, 17, 6, 18, 9, 18, 10, 18, 11, 17, 12 } },
    };
    for (auto const& r : rows) {
        Board b;
        bool moved = false;
        for (auto z : r.zones)
            moved = b.click(z).moved;
        // Only the last click's answer is left here, and each list ends by laying on a cell.
        EXPECT_TRUE(moved) << r.grid;
        EXPECT_EQ(digits_of(b.cells), grids::kGrids[r.grid].solution) << r.grid;
        EXPECT_TRUE(grids::holds_solution(r.grid, b.cells)) << r.grid;
        EXPECT_EQ(b.marbles, 0) << r.grid;
        for (std::size_t other = 0; other < 3; ++other)
            EXPECT_EQ(grids::holds_solution(other, b.cells), other == r.grid) << r.grid << " " << other;
    }
    // The zero byte after the digits belongs to the solution.
    auto c = cells_of(grids::kGrids[0].solution);
    // The sixteen digits still match, so this byte alone decides the answer.
    c[16] = '0';
    EXPECT_FALSE(grids::holds_solution(0, c));
}

TEST(Q2GridRules, RedrawShowsDigitsAndSkipsOtherBytes)
{
    Anim a = board_anims();
    // Zone 1 holds 5 (sprite 4), zone 2 holds 1 (sprite 5); the bytes of
    // zones 3 to 5 are no counts of marbles.
    auto cells = cells_of("00000000000\xff" "9z15");
    // The bytes 0xff, '9' and 'z' stand for zones 5, 4 and 3. The literal is split after \xff
    // because the hex escape would otherwise take in the 9 as well. The two sprites fit (zone - 1)
    // * 5 + count - 1: 0 + 5 - 1 = 4 and 5 + 1 - 1 = 5.
    grids::grid_list_draw(a, kBoard, cells);
    EXPECT_EQ(shown(a), (std::vector<std::int32_t> { 4, 5 }));
    // Drawing again first takes away what was shown.
    grids::grid_list_draw(a, kBoard, cells_of("0000000000000000"));
    EXPECT_EQ(shown(a), std::vector<std::int32_t> {});
}

TEST(Q2GridRules, BlankSaveRecord)
{
    auto d = grids::save_extra_at_start();
    for (std::size_t block : { 21, 23, 25 }) {
        auto bytes = d.entry(block);
        // Sixteen digits and a zero byte. The size is asserted because the lines below read up to
        // index 16.
        ASSERT_EQ(bytes.size(), 17u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "0000000000000000") << block;
        EXPECT_EQ(bytes[16], 0) << block;
    }
    EXPECT_EQ(d.i32(15), 480);
    EXPECT_EQ(d.i32(20), 0);
    EXPECT_EQ(d.i32(26), 0);
}

// ---- Octopus ----

TEST(Q2Octopus, CFormat)
{
    struct Row {
        char const* templ;
        char const* text;
        std::int32_t number;
        char const* out;
    };
    Row const rows[] = {
        { "PoulpeWarp%d", "", 7, "PoulpeWarp7" },
        { "PoulpeWarp%d", "", -3, "PoulpeWarp-3" },
        { "%s%d", "GDP_CORPS_V", 1, "GDP_CORPS_V1" },
        { "BigTenta%dDied", "", 6, "BigTenta6Died" },
        { "%s%d", "PTP_CORPS_V", INT_MIN, "PTP_CORPS_V-2147483648" },
        // The text goes in first: a "%d" it brings is the one replaced.
        { "%s-%d", "a%d", 5, "a5-%d" },
        { "none", "x", 1, "none" },
    };
    // A template without "%s" leaves the text out, and one without either mark comes back
    // unchanged.
    for (auto const& r : rows)
        EXPECT_EQ(octopus::c_format(r.templ, r.text, r.number), r.out) << r.templ;
}

TEST(Q2Octopus, DegreesWithTheSinglePi)
{
    // This is pi rounded to single precision and widened to double, so 3.1415927f comes out as
    // 180.
    constexpr double kPi = 3.1415927410125732;
    for (float r : { 0.0f, 1.5707964f, -2.5f, 3.1415927f, 0.1f }) {
        // The first argument picks the arithmetic: with 0 the work is done in double and rounded
        // once at the end. Equality is exact, so the order of multiplying, dividing and rounding
        // must stay as it is.
        EXPECT_EQ(octopus::octopus_degrees(0, r), static_cast<float>(double(r) * 180.0 / kPi)) << r;
        // Single precision rounds the product first.
        EXPECT_EQ(octopus::octopus_degrees(1, r), static_cast<float>(double(static_cast<float>(double(r) * 180.0)) / double(static_cast<float>(kPi)))) << r;
    }
}

TEST(Q2Octopus, WrapAndSectors)
{
    struct Wrap {
        double in, out;
    };
    // Both 180 and -180 are kept as they are. 540 leaves 180 and stays there, 721 leaves 1, and
    // 190 becomes 190 - 360 = -170.
    for (auto const& w : { Wrap { 190, -170 }, Wrap { -190, 170 }, Wrap { 540, 180 }, Wrap { 180, 180 }, Wrap { -180, -180 }, Wrap { 721, 1 } })
        EXPECT_EQ(octopus::wrap180(0, w.in), w.out) << w.in;
    EXPECT_TRUE(std::isnan(octopus::wrap180(0, std::nan(""))));
    // At this size subtracting 360 does not change a double, so only a remainder brings the angle
    // into range.
    EXPECT_EQ(octopus::wrap180(0, 1e300), std::fmod(1e300, 360.0) > 180 ? std::fmod(1e300, 360.0) - 360 : std::fmod(1e300, 360.0));
    struct Sector {
        float yaw;
        std::optional<std::int32_t> code;
    };
    // The sectors do not touch: 45, 135, -45 and -130 lie in the gaps and have no code. The edge
    // is outside, as 39.9 gives 4 and 40 gives none. Angles past the half turn are wrapped: 219 is
    // the same as -141, and 359 the same as -1.
    Sector const rows[] = { { 0, 4 }, { 39.9f, 4 }, { 40, std::nullopt }, { 45, std::nullopt }, { 90, 2 }, { 135, std::nullopt }, { 180, 3 },
        { -170, 3 }, { 219, 3 }, { -141, 3 }, { -90, 1 }, { -45, std::nullopt }, { -130, std::nullopt }, { 359, 4 } };
    for (auto const& r : rows)
        EXPECT_EQ(octopus::sector(0, r.yaw), r.code) << r.yaw;
}

// The view comes second, then the upper bound, then the lower one. For a view of 170, 220 wraps to
// -140, falls below 140 and goes back up to 220.
TEST(Q2Octopus, BetweenAcrossTheTurn)
{
    // Upper bound past 180: it becomes negative and is put back above.
    EXPECT_TRUE(octopus::octopus_between(0, 170, 220, 140));
    // A negative view between 140 and 220: the lower bound comes down.
    EXPECT_TRUE(octopus::octopus_between(0, -150, 220, 140));
    // The lower bound comes down to 140 - 360 = -220 and the upper one is -140, so -150 lies
    // between them and -130 does not.
    EXPECT_FALSE(octopus::octopus_between(0, -130, 220, 140));
    // A view equal to the lower bound is outside.
    EXPECT_FALSE(octopus::octopus_between(0, 140, 220, 140));
}

} // namespace

} // namespace engine_marbles_fight_rules_test
