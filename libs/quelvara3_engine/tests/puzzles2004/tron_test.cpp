// The light-cycle duel through the recording host: the hit rule against a
// brute-force walk over the segments' pixels, the player's turns and speed,
// a restart after the player's crash, and a won duel.
#include "quelvara3_engine/puzzles2004/tron/tron.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace puzzles2004_tron_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace tr = pz::tron;
using pz::testing::FakeHost;

// The rule by brute force: the positions of M after its start up to its
// head; a perpendicular W is hit when it passes through one of them, a
// parallel one when one of its ends lies on M's closed range.
bool brute_hits(tr::Segment const& m, tr::Segment const& w)
{
    bool const horizontal = m.axis == 0;
    int const s = horizontal ? m.x0 : m.y0;
    int const e = horizontal ? m.x1 : m.y1;
    int const fixed = horizontal ? m.y0 : m.x0;
    if (s == e)
        return false;
    int const step = e > s ? 1 : -1;
    auto on_w = [&](int px, int py) {
        return px >= std::min(w.x0, w.x1) && px <= std::max(w.x0, w.x1) && py >= std::min(w.y0, w.y1) && py <= std::max(w.y0, w.y1);
    };
    if (w.axis == m.axis) {
        for (int p = s;; p += step) {
            int const px = horizontal ? p : fixed;
            int const py = horizontal ? fixed : p;
            if ((px == w.x0 && py == w.y0) || (px == w.x1 && py == w.y1))
                return true;
            if (p == e)
                return false;
        }
    }
    for (int p = s + step;; p += step) {
        if (on_w(horizontal ? p : fixed, horizontal ? fixed : p))
            return true;
        if (p == e)
            return false;
    }
}

tr::Segment random_segment(std::mt19937& rng)
{
    std::uniform_int_distribution<int> coord(0, 6);
    tr::Segment g;
    g.axis = static_cast<int>(rng() % 2);
    g.x0 = coord(rng);
    g.y0 = coord(rng);
    g.x1 = g.axis == 0 ? coord(rng) : g.x0;
    g.y1 = g.axis == 1 ? coord(rng) : g.y0;
    return g;
}

TEST(E04Tron, HitRuleMatchesBruteForce)
{
    std::mt19937 rng(2004);
    int hits = 0;
    for (int k = 0; k < 20000; ++k) {
        auto const m = random_segment(rng);
        auto const w = random_segment(rng);
        bool const expected = brute_hits(m, w);
        ASSERT_EQ(tr::hits(m, w), expected) << m.x0 << "," << m.y0 << "-" << m.x1 << "," << m.y1 << " a" << m.axis << " vs " << w.x0 << ","
                                            << w.y0 << "-" << w.x1 << "," << w.y1 << " a" << w.axis;
        hits += expected ? 1 : 0;
    }
    EXPECT_GT(hits, 1000);
}

struct HitCase {
    tr::Segment m;
    tr::Segment w;
    bool hit;
};

TEST(E04Tron, HitTable)
{
    HitCase const cases[] = {
        { { 5, 5, 5, 5, 0 }, { 5, 0, 5, 9, 1 }, false },  // a segment of no length
        { { 0, 5, 5, 5, 0 }, { 5, 0, 5, 9, 1 }, true },   // the head on a crossing wall
        { { 0, 5, 5, 5, 0 }, { 0, 0, 0, 9, 1 }, false },  // a wall through the start only
        { { 0, 5, 5, 5, 0 }, { 3, 5, 3, 9, 1 }, true },   // a wall ending on the segment
        { { 0, 5, 5, 5, 0 }, { 7, 5, 9, 5, 0 }, false },  // ahead on the same line
        { { 0, 5, 5, 5, 0 }, { 5, 5, 9, 5, 0 }, true },   // touching the head
        { { 0, 5, 5, 5, 0 }, { 0, 6, 5, 6, 0 }, false },  // a parallel line
        { { 400, 451, 400, 450, 1 }, { 241, 461, 558, 461, 0 }, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(tr::hits(c.m, c.w), c.hit) << c.w.x0 << "," << c.w.y0;
}

TEST(E04Tron, PlayerTurnsOnlySidewaysAndCtrlTriplesItsSpeed)
{
    FakeHost host;
    auto t = tr::Tron::init(host);
    host.dt = 0.1f;
    host.code = 109; // Up while moving up: consumed, no turn
    t->frame(host);
    EXPECT_EQ(host.code, 0U);
    EXPECT_TRUE(t->cycles()[0].trail.empty());
    EXPECT_EQ(t->cycles()[0].current.y1, 445);
    host.code = 111; // Left
    host.ctrl = true;
    t->frame(host);
    ASSERT_EQ(t->cycles()[0].trail.size(), 1U);
    EXPECT_EQ(t->cycles()[0].current.axis, 0);
    EXPECT_EQ(t->cycles()[0].speed, -150.0f);
    EXPECT_EQ(t->cycles()[0].current.x1, 385);
    EXPECT_EQ(std::abs(t->cycles()[1].speed), 50.0f);
    EXPECT_EQ(host.played("tron_sfx.wav"), 1U);
    host.code = 57; // another key stays
    t->frame(host);
    EXPECT_EQ(host.code, 57U);
}

TEST(E04Tron, PlayerCrashRestartsBoth)
{
    FakeHost host;
    auto t = tr::Tron::init(host);
    host.dt = 0.05f;
    host.code = 112; // right, towards the wall at x = 558
    int frames = 0;
    while (host.played("tron_perdu.wav") == 0 && frames < 400) {
        t->frame(host);
        ++frames;
    }
    ASSERT_EQ(host.played("tron_perdu.wav"), 1U);
    EXPECT_EQ(t->cycles()[0].current, (tr::Segment { 400, 451, 400, 450, 1 }));
    EXPECT_EQ(t->cycles()[1].current, (tr::Segment { 400, 149, 400, 150, 1 }));
    EXPECT_TRUE(t->cycles()[0].trail.empty());
    EXPECT_EQ(host.vars["TRON_GAGNE"], 0);
}

TEST(E04Tron, ComputerTrappedInACorridorCrashesAndThePlayerWins)
{
    FakeHost host;
    host.seed = 7;
    auto t = tr::Tron::init(host);
    auto& computer = t->cycles()[1];
    computer.current = { 260, 300, 250, 300, 0 };
    computer.x = 250.0f;
    computer.y = 300.0f;
    computer.speed = -50.0f;
    computer.turn_timer = 1.0f;
    // The player's old trail makes a corridor two pixels wide on each side.
    t->cycles()[0].trail = { { 241, 302, 300, 302, 0 }, { 241, 298, 300, 298, 0 } };
    host.dt = 1.0f / 30.0f;
    for (int k = 0; k < 30 && host.vars["TRON_GAGNE"] == 0; ++k)
        t->frame(host);
    EXPECT_EQ(host.vars["TRON_GAGNE"], 1);
    EXPECT_EQ(computer.current.axis, 0); // it never turned
    EXPECT_EQ(host.played("tron_perdu.wav"), 0U);
}

TEST(E04Tron, LongSeededRunStaysInsideTheArena)
{
    FakeHost host;
    host.seed = 12345;
    auto t = tr::Tron::init(host);
    host.dt = 1.0f / 30.0f;
    for (int k = 0; k < 3000 && host.vars["TRON_GAGNE"] == 0; ++k) {
        if (k % 45 == 0)
            host.code = std::array<std::uint32_t, 4> { 111, 109, 112, 114 }[static_cast<std::size_t>(k / 45 % 4)];
        t->frame(host);
        for (auto const& c : t->cycles()) {
            ASSERT_GE(c.current.x1, 241);
            ASSERT_LE(c.current.x1, 558);
            ASSERT_GE(c.current.y1, 141);
            ASSERT_LE(c.current.y1, 461);
        }
    }
    EXPECT_GT(host.rand_calls, 0);
}

} // namespace

} // namespace puzzles2004_tron_test
