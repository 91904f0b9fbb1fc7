// Tests of the rat maze: trajectory files, the rules, a scripted solve and
// the failing outcomes.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/rat.h"

#include <bit>

namespace puzzles_rat_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;
using namespace quelvara_engine::puzzle::rat;

namespace {

ByteVec trajectory(std::vector<std::tuple<std::uint8_t, float, float>> const& points)
{
    ByteVec b;
    put16(b, std::uint32_t(points.size()));
    for (auto const& p : points)
        b.push_back(std::get<0>(p));
    for (auto const& p : points)
        put32(b, std::bit_cast<std::uint32_t>(std::get<1>(p)));
    for (auto const& p : points)
        put32(b, std::bit_cast<std::uint32_t>(std::get<2>(p)));
    return b;
}

// Slot k runs 20 points along y = 100 + k, so the watching player can tell
// which slot the rat is on; slot 9 ends on the platform's right side and
// the jump slot 26 passes the jump point.
ByteVec slot_file(std::size_t k)
{
    std::vector<std::tuple<std::uint8_t, float, float>> points;
    for (int i = 0; i < 20; ++i) {
        float x = 300.0f + float(i);
        float y = 100.0f + float(k);
        if (k == 9)
            x = 530.0f;
        if (k == 26) {
            x = 200.0f;
            y = 300.0f;
        }
        points.emplace_back(2, x, y);
    }
    return trajectory(points);
}

void add_rat(PuzzleWorld& w)
{
    w.add_puzzle("PZFBACK.TGA", screen_tga());
    w.add_puzzle("PZFPIECE.SPR", spr_count(211));
    w.add_puzzle("PZFRAT.SPR", spr_count(32));
    for (std::size_t k = 0; k < kRatSlots; ++k)
        w.add_puzzle(kTrajectoryFiles[k], slot_file(k));
    for (auto n : { "FLIP16", "FLIP17", "FLIP11", "FLIP13" })
        w.add_sound(n);
}

std::pair<std::int32_t, std::int32_t> box(RatRules const& r, std::size_t k)
{
    return { r.rs(k, kX) + 5, r.rs(k, kY) + 5 };
}

} // namespace

TEST(RatSlot, Parse)
{
    auto one = trajectory({ { 3, 1.5f, 2.5f } });
    auto s = Slot::parse(one);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->poses, std::vector<std::uint8_t> { 3 });
    EXPECT_EQ(s->xs, std::vector<float> { 1.5f });
    EXPECT_EQ(s->ys, std::vector<float> { 2.5f });
    EXPECT_EQ(Slot::parse(trajectory({}))->count(), 0u);
    EXPECT_FALSE(Slot::parse(ByteVec(one.begin(), one.end() - 1)));
    EXPECT_FALSE(Slot::parse(ByteVec { 1 }));
    EXPECT_FALSE(Slot::parse(ByteVec { 0, 0x80 }));
    auto lying = trajectory({ { 3, 1.5f, 2.5f } });
    lying[0] = 200; // claims 200 points
    EXPECT_FALSE(Slot::parse(lying));
}

TEST(RatRules, ClickAndHoldTable)
{
    RatRules r;
    r.reset();
    std::vector<std::int32_t> sounds;
    struct Case { std::int32_t x; std::int32_t outcome; };
    for (auto c : { Case { 10, 0 }, Case { 600, 0 }, Case { 9, 1 }, Case { 601, 1 } }) {
        r.outcome = 0;
        r.clicks(c.x, 470, true, false, sounds);
        EXPECT_EQ(r.outcome, c.outcome) << c.x;
    }
    // Holding lever 1 opens it and its gate; releasing anywhere closes them.
    auto [x, y] = box(r, 1);
    r.clicks(x, y, false, true, sounds);
    EXPECT_EQ(r.rb(1, kState), 1);
    EXPECT_EQ(r.rs(11, kFrame), 100);
    EXPECT_EQ(sounds.back(), 1);
    r.clicks(5, 5, false, false, sounds);
    EXPECT_EQ(r.rb(1, kState), 0);
    EXPECT_EQ(r.rs(11, kFrame), 99);
    // The crank raises the lift every second held frame, never past its last.
    auto [cx, cy] = box(r, 9);
    for (int i = 0; i < 4; ++i)
        r.clicks(cx, cy, false, true, sounds);
    EXPECT_EQ(r.rs(20, kFrame), 188);
    for (int i = 0; i < 40; ++i)
        r.clicks(cx, cy, false, true, sounds);
    EXPECT_EQ(r.rs(20, kFrame), 195);
    r.clicks(0, 0, false, false, sounds);
    EXPECT_EQ(r.rs(20, kFrame), 186);
    // The platform button toggles the platform's direction.
    auto [px, py] = box(r, 7);
    r.clicks(px, py, true, false, sounds);
    EXPECT_EQ(r.rb(19, kState), 2);
    r.clicks(px, py, true, false, sounds);
    EXPECT_EQ(r.rb(19, kState), 1);
}

TEST(RatRules, ClockAndPendulum)
{
    RatRules r;
    r.reset();
    r.set_rb(0, kUpdate, 1);
    r.update_record(0, 5000);
    EXPECT_EQ(r.rs(0, kFrame), 0); // not started: no tick
    r.set_u8(kStarted, 1);
    for (std::uint32_t t = 1; t <= 64; ++t)
        r.update_record(0, t * 2000);
    EXPECT_EQ(r.outcome, kRatTimeUp);
    EXPECT_EQ(r.u8(kOver), 1);
    std::vector<std::int32_t> sounds;
    auto [x, y] = box(r, 1);
    r.clicks(x, y, false, true, sounds);
    EXPECT_EQ(r.rb(1, kState), 0); // over: no lever reacts

    RatRules p;
    p.reset();
    p.set_rs(18, kFrame, 120);
    p.trigger = 1;
    p.update_record(18, 0);
    EXPECT_EQ(p.rs(18, kFrame), 121);
    EXPECT_EQ(p.rb(18, kState), 3);
    p.trigger = 1;
    p.update_record(18, 0);
    EXPECT_EQ(p.rs(18, kFrame), 120);
    EXPECT_EQ(p.rb(18, kState), 2);
    EXPECT_EQ(static_cast<std::int32_t>(p.u32(kPendulumDirection)), -1);
}

TEST(RatMaze, ScriptedSolve)
{
    PuzzleWorld w;
    add_rat(w);
    auto& e = w.make();
    e.flow().puzzles.rat.emplace();
    RatRules const& r = *e.flow().puzzles.rat;
    enum class Goal { Start, Lever1, Lever2, Lever3, Lever4, Crank, Released, PressTrap, Trap, Jump } goal = Goal::Start;
    int waited = 0;
    // The pointer first moves after the puzzle started: one that stays where
    // it was then reads as the pointer shown before the puzzle.
    auto move = [&](std::size_t record) {
        auto [x, y] = box(r, record);
        w.sys->push_input(sys::Input::pointer(x, y));
    };
    bool pressed = false;
    w.each_frame = [&](int frame) {
        if (frame == 0)
            return;
        switch (goal) {
        case Goal::Start:
            move(10);
            if (!pressed && frame >= 3) { // the puzzle drops what came before it
                auto [x, y] = box(r, 10);
                w.sys->push_input(sys::Input::press(0, x, y));
                pressed = true;
            }
            if (r.u8(kStarted) == 1)
                goal = Goal::Lever1;
            break;
        case Goal::Lever1:
            move(1);
            if (r.rb(1, kState) == 1)
                goal = Goal::Lever2;
            break;
        case Goal::Lever2:
            move(2);
            if (r.rb(2, kState) == 1)
                goal = Goal::Lever3;
            break;
        case Goal::Lever3:
            move(3);
            if (r.rb(3, kState) != 0)
                goal = Goal::Lever4;
            break;
        case Goal::Lever4:
            move(4);
            if (r.rb(4, kState) != 0)
                goal = Goal::Crank;
            break;
        case Goal::Crank:
            move(9);
            if (r.f(kRatX) == 352.0f && r.f(kRatY) == 261.0f) { // the rat rode the lift to the top
                auto [x, y] = box(r, 9);
                w.sys->push_input(sys::Input::release(0, x, y));
                goal = Goal::Released;
            }
            break;
        case Goal::Released:
            if (r.f(kRatX) == -100.0f && r.f(kRatY) == -100.0f) { // hidden before the trap
                move(5);
                goal = Goal::PressTrap;
            }
            break;
        case Goal::PressTrap: {
            // A press acts where the pointer was read before it: wait a few
            // frames over the lever first.
            if (++waited < 4)
                break;
            auto [x, y] = box(r, 5);
            w.sys->push_input(sys::Input::press(0, x, y));
            goal = Goal::Trap;
            break;
        }
        case Goal::Trap:
            if (r.rb(16, kState) == 1)
                goal = Goal::Jump;
            break;
        case Goal::Jump:
            move(6);
            break;
        }
    };
    auto result = w.play(4, 6000);
    ASSERT_TRUE(result) << "stuck before goal " << int(goal);
    EXPECT_EQ(*result, 255);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
    EXPECT_EQ(r.u8(kRatsLeft), 4);
}

TEST(RatMaze, FourLostRatsEndTheGame)
{
    PuzzleWorld w;
    add_rat(w);
    auto& e = w.make();
    e.flow().puzzles.rat.emplace();
    RatRules const& r = *e.flow().puzzles.rat;
    bool pressed = false;
    int lost_seen = 0;
    std::uint8_t last_left = 5;
    w.each_frame = [&](int frame) {
        // Hold the button; pull the start lever and lever 1, never lever 2.
        if (frame == 0)
            return;
        auto [x, y] = box(r, r.u8(kStarted) == 0 ? 10 : 1);
        w.sys->push_input(sys::Input::pointer(x, y));
        if (!pressed && frame >= 3) {
            w.sys->push_input(sys::Input::press(0, x, y));
            pressed = true;
        }
        if (r.u8(kRatsLeft) < last_left && last_left != 5)
            ++lost_seen;
        last_left = r.u8(kRatsLeft);
    };
    auto result = w.play(4, 20000);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 2);
    EXPECT_EQ(r.u8(kRatsLeft), 0);
    EXPECT_EQ(lost_seen, 4);
}

TEST(RatMaze, ExitAndMissingFiles)
{
    {
        PuzzleWorld w;
        add_rat(w);
        w.make();
        // The rat maze reads a click at the pointer of its previous reading,
        // which may lie two display frames back.
        w.script[5].push_back(sys::Input::pointer(5, 240));
        w.script[10].push_back(sys::Input::press(0, 5, 240));
        w.script[10].push_back(sys::Input::release(0, 5, 240));
        EXPECT_EQ(w.play(4, 200), 1);
    }
    {
        PuzzleWorld w;
        add_rat(w);
        auto lying = slot_file(3);
        lying[0] = 100;
        w.add_puzzle("T0004.TRJ", lying);
        auto& e = w.make();
        EXPECT_EQ(w.play(4, 50), 1);
        EXPECT_FALSE(e.flow().puzzles.rat); // nothing played
    }
    {
        PuzzleWorld w;
        add_rat(w);
        w.add_puzzle("PZFRAT.SPR", ByteVec {});
        w.make();
        EXPECT_EQ(w.play(4, 50), 1);
    }
}

TEST(RatMaze, BuildFlags)
{
    EXPECT_TRUE(rat_own_clock("quelvara-cd-de-693248"));
    EXPECT_FALSE(rat_own_clock("quelvara-cd-en-714240"));
    EXPECT_TRUE(rat_keeps_position("quelvara-cd-it-687104"));
    EXPECT_TRUE(rat_keeps_position("quelvara-cd-en-688128"));
    EXPECT_FALSE(rat_keeps_position("quelvara-cd-en-714240"));
}

} // namespace puzzles_rat_test
