// The prehistoric place on the generated folder of `--variant places --place
// paleo`: the river's draws, the spear hunt's windows, the tiger's frames,
// the wolves' fights and the altar's hearts, each walked through the game
// from the view's entry to its solved flag.
#include "quelvara3_engine/hooks/paleo.h"

#include "q3paleo_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace hooks_paleo_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3paleo_world;
namespace key = quelvara2_engine::script::key;

constexpr float kDegrees = 57.29747f;

float rad(float degrees) { return degrees / kDegrees; }

// Steps the game `n` frames of `dt` seconds from `t`; the time after them.
// The spear steps when more than 0.04 s have passed, the stone when more than
// 0.05 s: frames of 0.06 s give one step each.
double frames(Game& g, double t, int n, double dt = 0.06)
{
    for (int i = 0; i < n; ++i) {
        t += dt;
        g.step(t);
    }
    return t;
}

void hold(Game& g, std::string_view name)
{
    g.run_command(fmt::format("(SacADos={})", name));
    g.run_command(fmt::format("(ObjetEnMain={})", name));
}

// The river's first draw decides the sound: 0 to 7 sound 202, 9 to 15 sound
// 203, 8 and the rest nothing. Without a salmon it is the only draw.
TEST(Q3PaleoRiver, FirstDrawPlaysEightAndSevenIn1024)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.in_view(3);
    auto spare = w.script();
    spare->set_key(key::Vue, 22);
    g.load_slots(22, {});
    hooks::Hx hx { g, *spare };
    auto const from = g.trace()->size();
    for (int i = 0; i < 12000; ++i)
        hooks::paleo::frame_common(hx);
    auto const& t = *g.trace();
    std::size_t draws = 0, s202 = 0, s203 = 0, eights = 0;
    for (std::size_t i = from; i < t.size(); ++i) {
        if (!t[i].starts_with("rand "))
            continue;
        ++draws;
        int const r = std::stoi(t[i].substr(5)) & 1023;
        std::string const next = i + 1 < t.size() ? t[i + 1] : "";
        std::string const expected = r < 8 ? "cmd (PlaySound=202)" : (r > 8 && r < 16) ? "cmd (PlaySound=203)" : "";
        if (expected.empty())
            EXPECT_FALSE(next.starts_with("cmd (PlaySound")) << r;
        else
            EXPECT_EQ(next, expected) << r;
        s202 += r < 8;
        s203 += r > 8 && r < 16;
        eights += r == 8;
    }
    // One draw a frame in a view without a salmon.
    EXPECT_EQ(draws, 12000u);
    EXPECT_EQ(count(g, "cmd (PlaySound=202)"), s202);
    EXPECT_EQ(count(g, "cmd (PlaySound=203)"), s203);
    EXPECT_GT(eights, 0u);
    EXPECT_GT(s203, 0u);
}

// With the bear at the start of its sequence the splash restarts once and
// the salmon gets a second draw each frame until it plays.
TEST(Q3PaleoRiver, SalmonDrawsUntilItLeaps)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.in_view(3);
    SlotAccess slots { g, w.script() };
    slots.spare->set_key(key::Vue, 25);
    g.load_slots(25, {});
    auto const bear = character(g, "PAL_OURS");
    auto const splash = object(g, "PAL_GERBEOURS");
    auto const salmon = object(g, "PAL_FLYINGSALMON");
    ASSERT_NE(slots.nth(bear, 1), nullptr);
    ASSERT_EQ(slots.nth(bear, 1)->frame, 0);
    ASSERT_EQ(slots.nth(splash)->playing, 0);
    auto hx = slots.hx();
    bool leapt = false;
    for (int i = 0; i < 64 && !leapt; ++i) {
        auto const from = g.trace()->size();
        hooks::paleo::frame_common(hx);
        auto const draws = lines(g, "rand ", from);
        ASSERT_EQ(draws.size(), 2u) << i;
        EXPECT_EQ(slots.nth(splash)->playing, 1);
        int const second = std::stoi(draws[1].substr(5)) & 1022;
        leapt = slots.nth(salmon)->playing == 1;
        EXPECT_EQ(leapt, second <= 509) << second;
    }
    ASSERT_TRUE(leapt);
    // Once it plays, one draw a frame.
    auto const from = g.trace()->size();
    hooks::paleo::frame_common(hx);
    EXPECT_EQ(lines(g, "rand ", from).size(), 1u);
    // An ended run is stopped.
    slots.nth(salmon)->ended = true;
    hooks::paleo::frame_common(hx);
    EXPECT_EQ(slots.nth(salmon)->playing, 0);
    EXPECT_FALSE(slots.nth(salmon)->ended);
}

// ---- The hunt ----

struct Throw {
    char const* what;
    std::int32_t aurochs_frame;
    float yaw;   // degrees as the hunt reads them (the camera's yaw + 180)
    float pitch; // degrees
    std::int32_t thrower;
    bool hit;
};

// Spear in hand, a throw zone clicked, then the flight's ticks up to step 12.
Game throw_spear(World const& w, Throw const& c)
{
    auto g = w.in_view(4, { fmt::format("(FLAG614={})", c.thrower) });
    g.enter_view(4, rad(c.yaw - 180.0f), rad(c.pitch));
    auto const [yaw, pitch] = g.camera().angles();
    EXPECT_NEAR(yaw * kDegrees + 180.0f, c.yaw, 0.01f) << c.what;
    EXPECT_NEAR(pitch * kDegrees, c.pitch, 0.01f) << c.what;
    SlotAccess slots { g, w.script() };
    // The aurochs is the second slot of the view.
    EXPECT_EQ(g.slots().slots()[1].owner_id, object(g, "PAL_AVROCH"));
    slots.nth(object(g, "PAL_AVROCH"))->frame = c.aurochs_frame;
    hold(g, "PAL_LANCE");
    double t = frames(g, 2.0, 1);
    g.zone_hook(3, 1, "PAL_ZONE_LANCE3");
    t = frames(g, t, 14);
    return g;
}

TEST(Q3PaleoHunt, AurochsWindowMovesWithItsFrame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    std::vector<Throw> const cases {
        { "inside at frame 0", 0, 92.0f, -17.0f, 1, true },
        { "near the low bound", 0, 76.5f, -17.0f, 1, true },
        { "near the high bound", 0, 108.5f, -17.0f, 1, true },
        { "below the window", 0, 75.5f, -17.0f, 1, false },
        { "above the window", 0, 109.5f, -17.0f, 1, false },
        { "aimed too high", 0, 92.0f, -11.0f, 1, false },
        { "aimed too low", 0, 92.0f, -24.0f, 1, false },
        { "frame 10 shifts the window", 10, 60.0f, -17.0f, 1, true },
        { "frame 10 leaves the old spot", 10, 92.0f, -17.0f, 1, false },
        { "without the spear-thrower", 0, 92.0f, -17.0f, 0, false },
    };
    for (auto const& c : cases) {
        auto g = throw_spear(w, c);
        EXPECT_EQ(flag(g, 609), c.hit ? 1 : 0) << c.what;
        EXPECT_EQ(count(g, "cmd (SacADos=PAL_COEUR_AVROCH)"), c.hit ? 1u : 0u) << c.what;
        EXPECT_EQ(count(g, "cmd (HideObjet=PAL_AVROCH)"), c.hit ? 1u : 0u) << c.what;
        EXPECT_EQ(count(g, "cmd (PlaySound=201)"), 1u) << c.what;
        EXPECT_EQ(count(g, "lock 1"), 1u) << c.what;
        // The bank follows the spear-thrower's flag.
        EXPECT_EQ(lines(g, c.thrower == 1 ? "aff spr\\propulseur" : "aff spr\\Lance").empty(), false) << c.what;
    }
}

// Step 25 gives the spear back once; the later ticks of the returned state
// unlock again without asking the bag to take the spear it holds.
TEST(Q3PaleoHunt, ReturnedSpearIsTakenBackOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.in_view(4, { "(FLAG614=1)" });
    hold(g, "PAL_LANCE");
    double t = frames(g, 2.0, 1);
    EXPECT_EQ(flag(g, 620), 1);
    EXPECT_EQ(hand(g), 0);
    EXPECT_EQ(count(g, "cmd (sacados=NOT_PAL_LANCE)"), 1u);
    g.zone_hook(3, 1, "PAL_ZONE_LANCE1");
    t = frames(g, t, 27);
    EXPECT_EQ(count(g, "cmd (sacados=PAL_LANCE)"), 1u);
    EXPECT_EQ(flag(g, 620), 0);
    auto const events = g.events().size();
    t = frames(g, t, 25);
    EXPECT_EQ(count(g, "cmd (sacados=PAL_LANCE)"), 1u);
    EXPECT_GE(count(g, "lock 0"), 20u);
    for (std::size_t i = events; i < g.events().size(); ++i)
        EXPECT_EQ(g.events()[i].text.find("deja pris"), std::string::npos) << g.events()[i].text;
    // Taking it again arms it again.
    g.run_command("(ObjetEnMain=PAL_LANCE)");
    frames(g, t, 1);
    EXPECT_EQ(flag(g, 620), 1);
    EXPECT_EQ(count(g, "cmd (sacados=NOT_PAL_LANCE)"), 2u);
}

TEST(Q3PaleoHunt, AllFourHuntedEndsTheHuntOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.in_view(4, { "(FLAG608=1)", "(FLAG609=1)", "(FLAG610=1)", "(FLAG611=1)" });
    EXPECT_EQ(count(g, "cmd (HideObjet=PAL_BOUQUETIN)"), 1u);
    frames(g, 2.0, 3);
    EXPECT_EQ(flag(g, 91), 1);
    EXPECT_EQ(flag(g, 620), 0);
    EXPECT_EQ(count(g, "cmd (sacados=NOT_PAL_LANCE)"), 1u);
    EXPECT_EQ(lines(g, "sprclose spr\\Lance").size(), 1u);
}

// ---- The tiger ----

struct Stone {
    char const* what;
    std::int32_t tiger_frame;
    float yaw;
    float pitch;
    std::int32_t result; // flag 111
};

TEST(Q3PaleoTiger, ThrowHitsOnFrames86To134AtTheSpot)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    std::vector<Stone> const cases {
        { "frame 86", 86, 235.0f, -3.0f, 1 },
        { "frame 134", 134, 235.0f, -3.0f, 1 },
        { "frame 85", 85, 235.0f, -3.0f, 2 },
        { "frame 135", 135, 235.0f, -3.0f, 2 },
        { "yaw short", 100, 229.0f, -3.0f, 2 },
        { "yaw past", 100, 241.0f, -3.0f, 2 },
        { "pitch level", 100, 235.0f, -0.5f, 2 },
        { "pitch low", 100, 235.0f, -7.0f, 2 },
    };
    for (auto const& c : cases) {
        auto g = w.in_view(26);
        g.enter_view(26, rad(c.yaw - 180.0f), rad(c.pitch));
        SlotAccess slots { g, w.script() };
        auto* tiger = slots.nth(character(g, "PAL_TIGRE"));
        ASSERT_NE(tiger, nullptr);
        EXPECT_EQ(tiger->frame, 86);
        tiger->frame = c.tiger_frame;
        // A click without the stone does nothing.
        g.zone_hook(3, 1, "PAL_ZONE_LANCER");
        double t = frames(g, 2.0, 1);
        EXPECT_EQ(count(g, "lock 1"), 0u) << c.what;
        hold(g, "PAL_CAILLOU");
        t = frames(g, t, 1);
        // The throw's frame is the flight's first tick.
        g.zone_hook(3, 1, "PAL_ZONE_LANCER");
        t = frames(g, t, 1);
        EXPECT_EQ(count(g, "lock 1"), 1u) << c.what;
        EXPECT_EQ(hand(g), 0) << c.what;
        EXPECT_TRUE(g.views().pointer.input_blocked) << c.what;
        t = frames(g, t, 19);
        EXPECT_EQ(flag(g, 111), 0) << c.what;
        frames(g, t, 1);
        // Step 20 drawn on the judgement's tick, then nothing.
        EXPECT_NE(lines(g, "aff spr\\CaillouTigre").back().find(".spr#20@def,0*"), std::string::npos) << c.what;
        EXPECT_EQ(flag(g, 111), c.result) << c.what;
        EXPECT_FALSE(g.views().pointer.input_blocked) << c.what;
        EXPECT_EQ(lines(g, "sprclose spr\\CaillouTigre").size(), c.result == 1 ? 1u : 0u) << c.what;
    }
}

// ---- The wolves ----

struct Attempt {
    char const* what;
    std::vector<char const*> zones; // sent one by one, each once a side is free
    std::int32_t won;
};

TEST(Q3PaleoWolves, OnlyTheWinningOrderLeavesTheWhiteWolf)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    std::vector<Attempt> const cases {
        { "grey beats black and brown, white beats grey and yellow",
            { "PAL_ZLGRIS", "PAL_ZLNOIR", "PAL_ZLMARRON", "PAL_ZLBLANC", "PAL_ZLJAUNE" }, 1 },
        { "white meets black first", { "PAL_ZLBLANC", "PAL_ZLNOIR", "PAL_ZLGRIS", "PAL_ZLMARRON", "PAL_ZLJAUNE" }, 0 },
    };
    for (auto const& c : cases) {
        auto g = w.in_view(2);
        auto const& p = g.puzzles().paleo;
        double t = frames(g, 2.0, 1);
        std::size_t sent = 0;
        bool attempt_over = false;
        for (int i = 0; i < 2000 && !attempt_over; ++i) {
            if (sent < c.zones.size() && (!p.left_wolf || !p.right_wolf)) {
                g.zone_hook(3, 1, c.zones[sent]);
                ++sent;
            }
            t = frames(g, t, 1);
            attempt_over = sent == c.zones.size() && !p.left_wolf && !p.right_wolf;
        }
        ASSERT_TRUE(attempt_over) << c.what;
        EXPECT_EQ(flag(g, 105), c.won) << c.what;
        // Either way the attempt is over: nobody picked.
        for (auto const& wolf : p.wolves)
            EXPECT_FALSE(wolf.chosen || wolf.submitted) << c.what;
        EXPECT_EQ(count(g, "scan") > 0, true) << c.what;
    }
}

TEST(Q3PaleoWolves, PickedWolfAndThirdWolfAreIgnored)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.in_view(2);
    auto const& p = g.puzzles().paleo;
    SlotAccess slots { g, w.script() };
    double t = frames(g, 2.0, 1);
    g.zone_hook(3, 1, "PAL_ZLGRIS");
    t = frames(g, t, 1);
    EXPECT_EQ(p.left_wolf, 1u);
    EXPECT_EQ(slots.nth(object(g, "PAL_LOUP_GRIS"))->playing, 0);
    EXPECT_EQ(slots.nth(object(g, "PAL_GRIS_COMBAT_G"))->playing, 1);
    g.zone_hook(3, 1, "PAL_ZLGRIS");
    t = frames(g, t, 1);
    EXPECT_FALSE(p.right_wolf);
    g.zone_hook(3, 1, "PAL_ZLNOIR");
    t = frames(g, t, 1);
    EXPECT_EQ(p.right_wolf, 2u);
    g.zone_hook(3, 1, "PAL_ZLJAUNE");
    t = frames(g, t, 1);
    EXPECT_FALSE(p.wolves[4].chosen);
    // The fight zone starts a new attempt.
    g.zone_hook(3, 1, "PAL_ZLCOMBAT");
    frames(g, t, 1);
    EXPECT_FALSE(p.left_wolf);
    EXPECT_FALSE(p.right_wolf);
    EXPECT_FALSE(p.wolves[1].chosen);
    EXPECT_EQ(slots.nth(object(g, "PAL_LOUP_GRIS"))->playing, 1);
    EXPECT_EQ(slots.nth(object(g, "PAL_GRIS_COMBAT_G"))->playing, 0);
}

// ---- The altar ----

struct Lay {
    char const* heart; // in the hand, or nullptr for an empty hand
    char const* zone;
};

struct AltarCase {
    char const* what;
    std::vector<Lay> clicks;
    std::array<std::int32_t, 4> flags; // 616 to 619
    std::int32_t solved;
};

TEST(Q3PaleoAltar, HeartsOnTheirElementsSolveIt)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    std::vector<AltarCase> const cases {
        { "the solution", { { "PAL_COEUR_CERF", "PAL_ZAIR" }, { "PAL_COEUR_AVROCH", "PAL_ZEAU" }, { "PAL_COEUR_CHEVAL", "PAL_ZFEU" },
                              { "PAL_COEUR_BOUQUETIN", "PAL_ZTERRE" } },
            { 2, 3, 1, 4 }, 1 },
        { "deer and horse swapped", { { "PAL_COEUR_CERF", "PAL_ZFEU" }, { "PAL_COEUR_AVROCH", "PAL_ZEAU" }, { "PAL_COEUR_CHEVAL", "PAL_ZAIR" },
                                        { "PAL_COEUR_BOUQUETIN", "PAL_ZTERRE" } },
            { 1, 3, 2, 4 }, 0 },
        { "two hearts on one place", { { "PAL_COEUR_CERF", "PAL_ZFEU" }, { "PAL_COEUR_AVROCH", "PAL_ZFEU" } }, { 1, 1, 0, 0 }, 0 },
        { "both taken back", { { "PAL_COEUR_CERF", "PAL_ZFEU" }, { "PAL_COEUR_AVROCH", "PAL_ZFEU" }, { nullptr, "PAL_ZFEU" } },
            { 0, 0, 0, 0 }, 0 },
        { "another zone", { { "PAL_COEUR_CERF", "PAL_ZLCOMBAT" } }, { 0, 0, 0, 0 }, 0 },
    };
    for (auto const& c : cases) {
        auto g = w.in_view(5);
        double t = frames(g, 2.0, 1);
        for (auto const& click : c.clicks) {
            if (click.heart)
                hold(g, click.heart);
            g.zone_hook(3, 1, click.zone);
            t = frames(g, t, 1);
        }
        for (std::size_t h = 0; h < 4; ++h)
            EXPECT_EQ(flag(g, 616 + h), c.flags[h]) << c.what << " " << h;
        EXPECT_EQ(flag(g, 70), c.solved) << c.what;
    }
}

TEST(Q3PaleoAltar, EmptyHandTakesBackAndViewRebuildsFrames)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.in_view(5, { "(FLAG616=3)", "(FLAG619=1)" });
    auto const deer = object(g, "PAL_COEUR_CERF");
    auto const ibex = object(g, "PAL_COEUR_BOUQUETIN");
    EXPECT_TRUE(g.slots().has_frame(deer, 2));
    EXPECT_TRUE(g.slots().has_frame(ibex, 0));
    EXPECT_EQ(g.puzzles().paleo.altar, (std::array<std::int32_t, 4> { 2, -1, -1, 0 }));
    // An object that is not a heart plays the sound and stays in the hand.
    hold(g, "PAL_LANCE");
    double t = frames(g, 2.0, 1);
    g.zone_hook(3, 1, "PAL_ZEAU");
    t = frames(g, t, 1);
    EXPECT_EQ(count(g, "cmd (PlaySound=200)"), 1u);
    EXPECT_EQ(hand(g), object(g, "PAL_LANCE"));
    g.run_command("(ObjetEnMain=0)");
    g.zone_hook(3, 1, "PAL_ZEAU");
    t = frames(g, t, 1);
    EXPECT_EQ(hand(g), deer);
    EXPECT_FALSE(g.slots().has_frame(deer, 2));
    EXPECT_EQ(flag(g, 616), 0);
    EXPECT_EQ(flag(g, 619), 1);
}

} // namespace

} // namespace hooks_paleo_test
