// The desert's spinning top on its generated place world: the stars each
// throw lights and puts out as its animation passes the path's frames, the
// input lock while the top runs, the top given back at the end or when the
// player leaves view 1, and the five stars that solve the puzzle.
#include "ldm_world.h"

#include <gtest/gtest.h>

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::ldm_world;

constexpr std::string_view kTop = "HOG_OBJ_TOUPIE";

World const& world()
{
    static World const w("hoggar");
    return w;
}

std::string zone(std::int32_t n) { return fmt::format("HOG_TOUPIE_ZONE0{}", n); }

std::vector<std::int32_t> stars(Game const& g) { return flags(g, 420, 5); }

// Lets a throw's animation run to its end, half a second a frame (the
// path's thresholds are seen on the way).
void run_out(Play& p)
{
    for (int k = 0; k < 24; ++k)
        p.step(0.5);
}

// Throws the top held from zone n and lets its animation run to its end.
void throw_top(Play& p, std::int32_t n)
{
    p.click(3, zone(n));
    run_out(p);
}

TEST(Q3Hoggar, ThrowsLightAndPutOutTheStarsOfTheirPaths)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* what;
        std::int32_t throw_n;
        std::vector<std::int32_t> before;
        std::vector<std::int32_t> after;
        std::size_t star_sounds; // "(playsound=1)" sent
    };
    std::vector<Case> const cases {
        { "throw 2 lights star 2 alone", 2, { 0, 0, 1, 0, 0 }, { 0, 1, 1, 0, 0 }, 1 },
        { "throw 4 puts out 2, 5, 3 and 1, lights 4", 4, { 1, 1, 1, 0, 1 }, { 0, 0, 0, 1, 0 }, 1 },
        { "a lit star is not lit again", 2, { 0, 1, 0, 0, 0 }, { 0, 1, 0, 0, 0 }, 0 },
        { "throw 5", 5, { 0, 1, 0, 0, 0 }, { 0, 0, 0, 0, 1 }, 1 },
    };
    for (auto const& c : cases) {
        auto g = world().started();
        Play p { g };
        for (std::size_t s = 0; s < 5; ++s)
            p.set_flag(420 + s, c.before[s]);
        p.hold(kTop);
        auto const from = mark(g);
        p.click(3, zone(c.throw_n));
        auto const thrown = lines(g, from);
        std::string const anim = fmt::format("HOG_ANIM_TOUPIE0{}", c.throw_n);
        EXPECT_EQ(thrown, (std::vector<std::string> { fmt::format("(showobjet={})", anim), fmt::format("(gotoframeobjet={},0)", anim),
                              "(objetenmain=0)", "(sacados=NOT_HOG_OBJ_TOUPIE)" }))
            << c.what;
        EXPECT_TRUE(g.input_locked()) << c.what;
        EXPECT_EQ(g.puzzles().top.top_throw, c.throw_n) << c.what;
        EXPECT_EQ(hand(g), 0) << c.what;
        EXPECT_FALSE(in_bag(g, kTop)) << c.what;
        run_out(p);
        EXPECT_EQ(stars(g), c.after) << c.what;
        EXPECT_EQ(std::ranges::count(lines(g, from), "(playsound=1)"), static_cast<std::ptrdiff_t>(c.star_sounds)) << c.what;
        // The top is back in the bag and in the hand, the input free.
        EXPECT_EQ(g.puzzles().top.top_throw, 0) << c.what;
        EXPECT_FALSE(g.input_locked()) << c.what;
        EXPECT_EQ(hand(g), id(g, kTop)) << c.what;
        EXPECT_TRUE(in_bag(g, kTop)) << c.what;
        EXPECT_EQ(flag(g, 415), 1) << c.what;
        EXPECT_FALSE(slot_of(g, anim)->visible) << c.what;
    }
}

TEST(Q3Hoggar, StarsChangeOnlyPastTheirFrames)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    for (std::size_t s = 0; s < 5; ++s)
        p.set_flag(420 + s, 1);
    p.set_flag(423, 0);
    p.hold(kTop);
    p.click(3, zone(4));
    // Frame 40 or so: past 24 (star 2 out), short of 54 (star 5).
    p.step(2.7);
    EXPECT_EQ(stars(g), (std::vector<std::int32_t> { 1, 0, 1, 0, 1 }));
    EXPECT_FALSE(slot_of(g, "HOG_ETOILE02")->visible);
    run_out(p);
    EXPECT_EQ(stars(g), (std::vector<std::int32_t> { 0, 0, 0, 1, 0 }));
    EXPECT_TRUE(slot_of(g, "HOG_ETOILE04")->visible);
}

TEST(Q3Hoggar, ThrowsThatDoNotStart)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* what;
        char const* held; // nullptr: the top
        std::string zone;
        std::int32_t solved;
    };
    std::vector<Case> const cases {
        { "another object in hand", "CLE", zone(3), 0 },
        { "not a throwing zone", nullptr, "HOG_TOUPIE_ZONE06", 0 },
        { "a zone in other letters", nullptr, "hog_toupie_zone03", 0 },
        { "the puzzle solved", nullptr, zone(3), 1 },
    };
    for (auto const& c : cases) {
        auto g = world().started();
        Play p { g };
        p.set_flag(13, c.solved);
        p.hold(c.held ? c.held : kTop);
        auto const from = mark(g);
        p.click(3, c.zone);
        EXPECT_EQ(g.puzzles().top.top_throw, 0) << c.what;
        EXPECT_FALSE(g.input_locked()) << c.what;
        EXPECT_TRUE(lines(g, from).empty()) << c.what;
    }
}

TEST(Q3Hoggar, LeavingViewOneEndsTheThrowAndGivesTheTopBack)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    p.hold(kTop);
    p.step(); // seen in the bag in view 1
    EXPECT_EQ(flag(g, 415), 1);
    p.click(3, zone(1));
    ASSERT_TRUE(g.input_locked());
    // While it runs a second throw cannot start: the top is neither held nor in the bag.
    p.click(3, zone(2));
    EXPECT_EQ(g.puzzles().top.top_throw, 1);
    p.view(2);
    p.step();
    EXPECT_EQ(g.puzzles().top.top_throw, 0);
    EXPECT_FALSE(g.input_locked());
    EXPECT_TRUE(in_bag(g, kTop));
    EXPECT_EQ(hand(g), 0);
    for (std::int32_t n = 1; n <= 5; ++n)
        EXPECT_FALSE(slot_of(g, fmt::format("HOG_ANIM_TOUPIE0{}", n))->visible) << n;
}

TEST(Q3Hoggar, ScenarioLightsTheFiveStarsAndSolves)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = world().started();
    Play p { g };
    EXPECT_TRUE(g.puzzles().hoggar_armed);
    p.hold(kTop);
    // Each throw lights the last star of its path; this order puts out
    // only stars that are not lit yet.
    for (std::int32_t n : { 4, 1, 3, 5 }) {
        throw_top(p, n);
        EXPECT_EQ(flag(g, 13), 0) << n;
    }
    auto const from = mark(g);
    throw_top(p, 2);
    EXPECT_EQ(stars(g), (std::vector<std::int32_t> { 1, 1, 1, 1, 1 }));
    p.step();
    EXPECT_EQ(flag(g, 13), 1);
    auto const sent = lines(g, from);
    EXPECT_NE(std::ranges::find(sent, "(sacados=NOT_HOG_OBJ_TOUPIE)"), sent.end());
    EXPECT_FALSE(in_bag(g, kTop));
    EXPECT_FALSE(g.input_locked());
}

} // namespace
