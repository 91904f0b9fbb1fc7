// The rhea dialogue order: the right subject of every step, the reproaches
// of wrong ones, the codes no subject gives, the reset with its twelve
// subjects, and a walk through the order on the generated rhea place.
#include "q3cour_world.h"

#include <gtest/gtest.h>

namespace hooks_rhea_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3cour_world;

std::vector<std::string> reset_commands()
{
    std::vector<std::string> out;
    for (auto const* who : { "INT_VIEUX", "INT_VIEILLE" }) {
        for (auto const* subject : { "OMEGA", "VIEUX", "HUMANITE", "EXPAND", "CRANE", "HEROINE" })
            out.push_back(fmt::format("(EnableSuj,{},DIAL_INT_{})", who, subject));
    }
    out.push_back("(AngleWarpXNow=100.0f)");
    out.push_back("(Dial=242)");
    return out;
}

TEST(Q3Rhea, ChoicesAgainstTheStep)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("rhea");
    struct Case {
        std::int32_t view, step, choice;
        std::vector<std::string> commands;
        std::int32_t step_after, reset_after;
        char const* error; // the fatal message, if any
    };
    std::vector<Case> const cases {
        { 10, 0, 22, { "(Dial=251)" }, 1, 0, nullptr },
        { 11, 1, 0, { "(Dial=252)" }, 2, 0, nullptr },
        { 11, 1, 15, { "(Dial=252)" }, 2, 0, nullptr }, // the step advances first; the choice waits
        { 12, 2, 15, { "(Dial=259)" }, 3, 0, nullptr },
        { 12, 3, 16, { "(Dial=260)" }, 4, 0, nullptr },
        { 12, 4, 13, { "(Dial=261)" }, 5, 0, nullptr },
        { 13, 6, 24, { "(Dial=262)" }, 7, 0, nullptr },
        { 13, 7, 21, { "(Dial=263)" }, 8, 0, nullptr },
        { 10, 0, 15, { "(Dial=249)" }, 0, 1, nullptr },
        { 10, 0, 25, { "(Dial=250)" }, 0, 1, nullptr },
        { 10, 1, 22, { "(Dial=256)" }, 1, 1, nullptr },
        { 12, 5, 13, { "(Dial=257)" }, 5, 1, nullptr },
        { 12, 3, 11, { "(Dial=264)" }, 3, 1, nullptr },
        { 12, 4, 26, { "(Dial=265)" }, 4, 1, nullptr },
        { 13, 8, 21, { "(Dial=256)" }, 8, 1, nullptr },
        { 10, 0, 0, {}, 0, 0, nullptr },
        { 10, 0, 18, {}, 0, 0, "PuzzleRhea_Continue : flag877 possède une valeur non autorisée : 18" },
        { 10, 0, -3, {}, 0, 0, "PuzzleRhea_Continue : flag877 possède une valeur non autorisée : -3" },
        { 10, 0, 27, {}, 0, 0, "PuzzleRhea_Continue : flag877 possède une valeur non autorisée : 27" },
        { 10, 9, 11, {}, 9, 1, "PuzzleRhea_Continue : flag875 possède une valeur non autorisée : 9" },
        { 10, -1, 22, {}, -1, 1, "PuzzleRhea_Continue : flag875 possède une valeur non autorisée : -1" },
    };
    for (auto const& c : cases) {
        auto g = w.started("rhea.wam", c.view);
        auto script = w.script();
        script->q3_state.world = 1;
        script->set_key(key::Vue, c.view);
        hooks::Hx hx { g, *script };
        hx.set_flag(874, 1);
        hx.set_flag(875, c.step);
        hx.set_flag(877, c.choice);
        auto const from = trace_size(g);
        hooks::rhea::frame(hx, {});
        std::string const what = fmt::format("view {} step {} choice {}", c.view, c.step, c.choice);
        EXPECT_EQ(commands(g, from), c.commands) << what;
        EXPECT_EQ(hx.flag(875), c.step_after) << what;
        EXPECT_EQ(hx.flag(876), c.reset_after) << what;
        EXPECT_EQ(hx.flag(877), c.view == 11 && c.step == 1 ? c.choice : 0) << what;
        EXPECT_EQ(script->error, c.error ? std::optional<std::string>(c.error) : std::nullopt) << what;
    }
}

TEST(Q3Rhea, ResetOffersTheTwelveSubjectsAndReturnsToView10)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("rhea");
    auto g = w.started("rhea.wam", 12);
    auto script = w.script();
    script->q3_state.world = 1;
    script->set_key(key::Vue, 12);
    hooks::Hx hx { g, *script };
    // Not set up yet: the reset.
    auto from = trace_size(g);
    hooks::rhea::frame(hx, {});
    EXPECT_EQ(commands(g, from), reset_commands());
    EXPECT_EQ(hx.flag(874), 1);
    EXPECT_EQ(hx.flag(875), 0);
    EXPECT_TRUE(logged(g, "** Reset Puzzle Rhéa **"));
    // A reset requested by a wrong choice goes back to view 10 first.
    hx.set_flag(875, 4);
    hx.set_flag(876, 1);
    from = trace_size(g);
    hooks::rhea::frame(hx, {});
    auto expected = reset_commands();
    expected.insert(expected.begin(), { "(Vue=10)", "(LIMITEANGLEWARPY=70)" });
    EXPECT_EQ(commands(g, from), expected);
    EXPECT_EQ(hx.flag(876), 0);
    EXPECT_EQ(hx.flag(875), 0);
    EXPECT_EQ(hx.view(), 10);
}

TEST(Q3RheaScenario, WalksTheOrderToItsLastStep)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("rhea");
    auto g = w.started("rhea.wam", 10);
    EXPECT_EQ(flag(g, 919), 1);
    double now = 1.0;
    // Steps frames until `done` holds (the dialogues the hook starts take
    // frames of their own).
    auto until = [&](auto done) {
        for (int n = 0; n < 200 && !done(); ++n)
            g.step(now += 0.04);
        return done();
    };
    // The reset of a new game.
    ASSERT_TRUE(until([&] { return flag(g, 874) == 1; })) << name(g.mode());
    // A wrong subject first: the reproach, then back to view 10 and the reset.
    g.run_command("(FLAG877=15)");
    ASSERT_TRUE(until([&] { return flag(g, 877) == 0; })) << name(g.mode());
    EXPECT_TRUE(until([&] { return flag(g, 876) == 0 && flag(g, 874) == 1; }));
    EXPECT_EQ(flag(g, 875), 0);
    // The right order; steps 1 (view 11) and 5 (the script) go on by themselves.
    g.run_command("(FLAG877=22)");
    EXPECT_TRUE(until([&] { return flag(g, 875) == 1; }));
    g.run_command("(VUE=11)");
    EXPECT_TRUE(until([&] { return flag(g, 875) == 2; }));
    for (std::int32_t code : { 15, 16, 13 }) {
        g.run_command(fmt::format("(FLAG877={})", code));
        EXPECT_TRUE(until([&] { return flag(g, 877) == 0; })) << code;
    }
    EXPECT_EQ(flag(g, 875), 5);
    g.run_command("(FLAG875=6)");
    for (std::int32_t code : { 24, 21 }) {
        g.run_command(fmt::format("(FLAG877={})", code));
        EXPECT_TRUE(until([&] { return flag(g, 877) == 0; })) << code;
    }
    EXPECT_EQ(flag(g, 875), 8);
    EXPECT_EQ(flag(g, 876), 0);
    EXPECT_FALSE(g.script()->error) << *g.script()->error;
}

} // namespace

} // namespace hooks_rhea_test
