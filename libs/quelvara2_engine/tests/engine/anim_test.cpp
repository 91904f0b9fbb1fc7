// The view's sprite animations: loading with show states, ends and restarts,
// random pauses (with the largest magnitudes), random choices, hand-overs,
// the pick under the centre, frame tables and state successors.
#include "quelvara2_engine/engine/anim.h"

#include "quelvara_test_support/q2_world_writer.h"

#include <gtest/gtest.h>

#include <climits>

namespace engine_anim_test {

namespace {

using namespace quelvara2_engine::engine;

// An animated sprite that is never drawn, with an optional face-0 box.
Spw sprite(std::uint16_t frames, std::optional<std::array<std::uint16_t, 4>> box = std::nullopt)
{
    auto s = Spw::parse(quelvara_test_support::q2::spw_bytes(frames, box));
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
}

std::array<std::int32_t, 12> params(std::int32_t start, std::int32_t ends, std::int32_t pause = 0, std::int32_t weight = 0,
    std::int32_t click = 0, std::int32_t mode = 1)
{
    std::array<std::int32_t, 12> p {};
    p[4] = weight;
    p[5] = pause;
    p[6] = click;
    p[8] = start;
    p[9] = ends;
    p[10] = 1;
    p[11] = mode;
    return p;
}

std::vector<std::int32_t> frames_over(Anim& a, std::size_t slot, int ticks)
{
    std::uint32_t seed = 1;
    std::vector<std::int32_t> out;
    for (int i = 0; i < ticks; ++i) {
        a.step(seed);
        out.push_back(a.slots[slot].frame);
    }
    return out;
}

TEST(Anim, EndsAndRestarts)
{
    Anim to_last;
    to_last.load("a.spw", sprite(4), 1, 1, 0, params(1, 0));
    // Frames 1 to 3, then the restart at 1 in the tick that finished it.
    EXPECT_EQ(frames_over(to_last, 0, 5), (std::vector<std::int32_t> { 2, 3, 1, 2, 3 }));

    Anim cycle;
    cycle.load("b.spw", sprite(8), 1, 1, 0, params(0, 5));
    // The first run ends after frame 3, later runs after frame 4.
    EXPECT_EQ(frames_over(cycle, 0, 10), (std::vector<std::int32_t> { 1, 2, 3, 0, 1, 2, 3, 4, 0, 1 }));

    Anim hide;
    hide.load("c.spw", sprite(3), 1, 1, 0, params(0, -1));
    frames_over(hide, 0, 4);
    EXPECT_FALSE(hide.slots[0].visible);
}

TEST(Anim, ShowStatesDecideTheFirstVisibility)
{
    struct Case {
        std::int32_t state;
        bool initial;
        bool visible;
    };
    for (auto c : { Case { 0, true, false }, Case { 1, false, true }, Case { 2, false, false }, Case { 2, true, true } }) {
        Anim a;
        a.show_states.push_back({ 7, c.state, 2 });
        auto p = params(0, 0);
        p[10] = c.initial ? 1 : 0;
        a.load("x.spw", sprite(2), 2, 7, 0, p);
        EXPECT_EQ(a.slots[0].visible, c.visible) << c.state << " " << c.initial;
    }
    // A second slot of a shown record stays hidden while the first shows.
    Anim twice;
    twice.show_states.push_back({ 7, 1, 2 });
    twice.load("x.spw", sprite(2), 2, 7, 0, params(0, 0));
    twice.load("y.spw", sprite(2), 2, 7, 0, params(0, 0));
    EXPECT_TRUE(twice.slots[0].visible);
    EXPECT_FALSE(twice.slots[1].visible);
}

TEST(Anim, SlotsStopAtThirtyFour)
{
    Anim a;
    for (std::size_t i = 0; i < kMaxAnims + 1; ++i)
        a.load("s.spw", sprite(1), 1, 1, 0, params(0, 0));
    EXPECT_EQ(a.slots.size(), kMaxAnims);
}

TEST(Anim, RandomPauseWaitsItsMagnitude)
{
    Anim a;
    a.load("p.spw", sprite(2), 1, 1, 0, params(0, 0, 40));
    std::uint32_t seed = 1;
    a.step(seed); // frame 1
    a.step(seed); // finished
    int waited = 0;
    while (a.slots[0].frame == -1 && waited < 100) {
        a.step(seed);
        ++waited;
    }
    // 40 ticks of the first pause, then the restart on the next one.
    EXPECT_EQ(waited, 40);
    EXPECT_GE(a.slots[0].pause, 10);
    EXPECT_LE(a.slots[0].pause, 50);
}

TEST(Anim, LargestPausesDoNotOverflow)
{
    // |value 5| × 32767 does not fit 32 bits for these magnitudes.
    for (std::int32_t magnitude : { INT32_MAX, INT32_MIN, -70000, 70000 }) {
        Anim a;
        a.load("p.spw", sprite(1), 1, 1, 0, params(0, 0, magnitude));
        a.slots[0].pause = 0;
        a.slots[0].frame = -1;
        std::uint32_t seed = 0x12345678;
        a.step(seed);
        std::uint32_t check = 0x12345678;
        advance_seed(check);
        std::int64_t const draw = (check >> 16) & 0x7FFF;
        std::int64_t const abs = magnitude == INT32_MIN ? std::int64_t(INT32_MAX) : std::llabs(std::int64_t(magnitude));
        std::int64_t const wanted = std::min<std::int64_t>(10 + abs * draw / 32767, INT32_MAX);
        EXPECT_EQ(a.slots[0].pause, wanted) << magnitude;
        EXPECT_GE(a.slots[0].pause, 10) << magnitude;
    }
}

TEST(Anim, RandomChoiceByWeight)
{
    // The seeds that give f = 30 and f = 31 on their first draw.
    auto f_of = [](std::uint32_t seed) {
        advance_seed(seed);
        return std::min<std::int32_t>(100, std::int32_t((((seed >> 16) & 0x3FEu) * 6554u) >> 16));
    };
    std::optional<std::uint32_t> seed30, seed31;
    for (std::uint32_t s = 0; s < 200000 && (!seed30 || !seed31); ++s) {
        auto f = f_of(s);
        if (f == 30 && !seed30)
            seed30 = s;
        if (f == 31 && !seed31)
            seed31 = s;
    }
    ASSERT_TRUE(seed30 && seed31);
    struct Case {
        std::uint32_t seed;
        std::int32_t link;
        bool second_visible;
    };
    for (auto c : { Case { *seed30, -1, false }, Case { *seed31, 1, true } }) {
        Anim a;
        a.load("a.spw", sprite(2), 1, 5, 0, params(0, 0, 0, 30));
        auto p = params(0, 0, 0, 70);
        p[10] = 0;
        a.load("b.spw", sprite(2), 1, 5, 0, p);
        a.slots[0].frame = 1; // the last frame: finished at this tick
        std::uint32_t seed = c.seed;
        a.step(seed);
        EXPECT_EQ(a.slots[0].visible, c.link == -1);
        EXPECT_EQ(a.slots[1].visible, c.second_visible);
    }
}

TEST(Anim, PickGivesTheHitOnlyToASlotUnderThePoint)
{
    Anim a;
    // Slot 0 lies under the point but takes no hit (click kind −1); slot 1
    // is clickable elsewhere on the face.
    a.load("under.spw", sprite(1, std::array<std::uint16_t, 4> { 10, 10, 100, 100 }), 1, 1, 0, params(0, 0, 0, 0, -1));
    a.load("away.spw", sprite(1, std::array<std::uint16_t, 4> { 10, 10, 300, 300 }), 2, 2, 0, params(0, 0, 0, 0, 1));
    Faces faces;
    for (auto& f : faces)
        f.assign(512 * 512, 0);
    auto r = a.draw(faces, Pick { true, 0, 105, 105 }, true);
    EXPECT_EQ(r.cursor, 2);
    EXPECT_FALSE(r.hit);

    auto hit = a.draw(faces, Pick { true, 0, 305, 305 }, true);
    EXPECT_EQ(hit.cursor, 1);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.hit_index, 1u);

    // The box edges: x < px ≤ x + width.
    EXPECT_FALSE(a.draw(faces, Pick { true, 0, 300, 305 }, true).hit);
    EXPECT_TRUE(a.draw(faces, Pick { true, 0, 310, 310 }, true).hit);
}

TEST(Anim, FrameTables)
{
    Anim a;
    for (int i = 0; i < 3; ++i)
        a.load("t.spw", sprite(10), 2, 4, 0, params(0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(a.add_frame(4, 1));
    EXPECT_TRUE(a.add_frame(4, 5));
    EXPECT_TRUE(a.add_frame(4, 9));
    for (auto const& s : a.slots)
        EXPECT_EQ(s.frames[2], 9);
    EXPECT_TRUE(a.sub_frame(4, 5));
    EXPECT_EQ(a.slots[0].frames[0], 1);
    EXPECT_EQ(a.slots[0].frames[1], 9);
    EXPECT_EQ(a.slots[0].frames[2], kFreeFrame);
    EXPECT_EQ(a.slots[1].frames[1], 5); // only the first slot
    EXPECT_FALSE(a.sub_frame(4, 7));
    EXPECT_FALSE(a.add_frame(99, 1));
    EXPECT_TRUE(a.sub_frame(99, 1));
}

TEST(Anim, StateSuccessors)
{
    auto record = [](char letter, std::int32_t number, std::string_view next) {
        StateRecord r { static_cast<std::uint8_t>(letter), number, {} };
        for (std::size_t i = 0; i < next.size() && i < 16; ++i)
            r.next[i] = static_cast<std::uint8_t>(next[i]);
        return r;
    };
    std::vector<StateRecord> records { record('A', 0, ""), record('B', 1, ""), record('B', 0, ""), record('B', -2, ""), record('B', 7, "") };
    struct Case {
        std::string_view text;
        std::optional<std::size_t> index;
    };
    for (auto c : { Case { "", std::nullopt }, Case { "B", 1 }, Case { "B ", 2 }, Case { "B -2", 3 }, Case { "B+7x", 4 }, Case { "C1", std::nullopt } })
        EXPECT_EQ(next_state(records, record('A', 0, c.text)), c.index) << c.text;
}

} // namespace

} // namespace engine_anim_test
