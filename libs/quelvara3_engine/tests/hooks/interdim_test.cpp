// The interdimension: the jump's flags and its random landing view, the
// dolphin's subjects by the world of origin, the hub's bubbles, the
// dolphin's greeting, and a jump on the generated hub with the story flag.
#include "q3cour_world.h"

#include <gtest/gtest.h>

namespace hooks_interdim_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3cour_world;

// The values of the trace's "rand " lines from `from` on.
std::vector<std::int32_t> draws(Game const& g, std::size_t from)
{
    // Reads the trace by index from a mark taken earlier, which leaves out draws made while the
    // world was starting. A line "rand 17" gives 17, the five characters of the prefix being cut
    // off.
    std::vector<std::int32_t> out;
    for (std::size_t k = from; k < g.trace()->size(); ++k) {
        auto const& line = (*g.trace())[k];
        if (line.starts_with("rand "))
            out.push_back(std::stoi(line.substr(5)));
    }
    return out;
}

// A started game with a script of its own, and the hook context over both. The order of the fields
// matters: members are initialised in the order they are declared, and hx dereferences script, so
// script must stay above it.
struct Hub {
    Game game;
    std::unique_ptr<Script> script;
    hooks::Hx hx;

    explicit Hub(PlaceWorld const& w, std::string_view wam = "interdim.wam", std::int32_t view = 2)
        : game(w.started(wam, view))
        , script(w.script())
        , hx { game, *script }
    {
        // World 1 is the default origin; the jump's cases write their own world over it before
        // they enter.
        script->q3_state.world = 1;
    }
};

// Checks the flags a jump leaves: 890 holds the world of origin, 890 plus the world's number marks
// that world as visited, and 892 holds how many of 891, 893 and 894 are set.
TEST(Q3Interdim, JumpSetsTheWorldFlagsAndLandsInViews2To7)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("interdim");
    struct Case {
        std::uint32_t world;
        std::vector<std::pair<std::int64_t, std::int32_t>> before;
        std::int32_t origin, visited;
    };
    // The visit count is taken afresh from the flags, not raised by one: from world 3 with 891 and
    // 893 already set, 892 stays at 2. From world 1 with 893 and 894 set, 891 joins them and gives
    // 3. The last row's world does not fit a signed 32-bit flag, so 4000000000 is stored as
    // 4000000000 - 4294967296 = -294967296.
    std::vector<Case> const cases {
        { 3, {}, 3, 1 },
        { 3, { { 891, 1 }, { 893, 1 }, { 892, 2 } }, 3, 2 }, // a second jump from the same world
        { 1, { { 893, 1 }, { 894, 1 } }, 1, 3 },
        { 4, { { 891, 1 } }, 4, 2 },
        { 0, {}, 1, 0 },                         // flag 890 + 0 is flag 890 itself
        { 2, { { 891, 1 } }, 2, 1 },             // flag 892 is counted again after
        { 4000000000u, {}, -294967296, 0 },       // past the table: skipped
    };
    for (auto const& c : cases) {
        Hub k(w, "hoggar.wam", 1);
        k.script->q3_state.world = c.world;
        for (auto [f, v] : c.before)
            k.hx.set_flag(f, v);
        auto const from = trace_size(k.game);
        hooks::interdim::enter(k.hx);
        EXPECT_EQ(k.hx.flag(890), c.origin) << c.world;
        EXPECT_EQ(k.hx.flag(892), c.visited) << c.world;
        // Worlds 0 and 2 are left out because their sums are 890 and 892, flags that hold the
        // origin and the count and are checked above.
        if (c.world >= 1 && c.world <= 4 && c.world != 2) {
            EXPECT_EQ(k.hx.flag(890 + c.world), 1) << c.world;
        }
        // One draw and no more: the landing view is worked out again from it, so an extra draw
        // would leave it unclear which one counted.
        auto const d = draws(k.game, from);
        ASSERT_EQ(d.size(), 1u) << c.world;
        // The remainder by 6 is 0 to 5, which gives views 2 to 7. A draw of 17 leaves 5 and lands
        // in view 7; a draw of 6 leaves 0 and lands in view 2.
        std::int32_t const view = 2 + d[0] % 6;
        std::vector<std::string> const expected { "(ChangeCD=7)", "(monde=5)", "(changewam=Interdim.wam)", "(AngleWarpX=0)",
            "(AngleWarpY=0)", fmt::format("(vue={})", view), "(chapter=52)" };
        auto const cmds = commands(k.game, from);
        // The landing view's own entry commands come between.
        std::vector<std::string> own;
        // Only lines found in the expected list are kept, in the order they ran and with repeats.
        // A jump command that is missing, doubled or out of place therefore still fails the
        // comparison.
        for (auto const& line : cmds) {
            if (std::ranges::find(expected, line) != expected.end())
                own.push_back(line);
        }
        EXPECT_EQ(own, expected) << c.world;
        EXPECT_EQ(k.hx.view(), view) << c.world;
    }
}

TEST(Q3Interdim, DolphinSubjectsByTheWorldOfOrigin)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("interdim");
    auto en = [](char const* n) { return fmt::format("(EnableSuj,INT_DAUPHIN,DIAL_INT_{})", n); };
    auto dis = [](char const* n) { return fmt::format("(DisableSuj,INT_DAUPHIN,DIAL_INT_{})", n); };
    struct Case {
        std::vector<std::pair<std::int64_t, std::int32_t>> flags;
        std::vector<std::string> offers;
        bool warned;
    };
    // Each origin has a story flag that must be set before its offers come: 159 for world 1, 866
    // for world 3, 867 for world 4. Offers are compared in order and with repeats, so a subject
    // may be enabled and then disabled again (TARGUI with flag 991, COULOIR with 986), or enabled
    // twice, as BAGDAD is from world 3.
    std::vector<Case> const cases {
        { { { 890, 1 }, { 26, 1 }, { 991, 1 } }, { en("BOSS"), en("TARGUI"), dis("TARGUI"), en("OMEGA"), en("HEROINE") }, false },
        { { { 890, 1 }, { 159, 1 }, { 893, 1 } },
            { en("BOSS"), en("DAUPHIN"), en("CRANE"), en("HEROINE"), en("COULOIR"), en("OMEGA"), en("BAGDAD") }, false },
        { { { 890, 1 }, { 159, 1 }, { 894, 1 }, { 986, 1 } },
            { en("BOSS"), en("DAUPHIN"), en("CRANE"), en("HEROINE"), en("COULOIR"), dis("COULOIR"), en("OMEGA"), en("PALEO") }, false },
        { { { 890, 1 } }, {}, false },
        { { { 890, 3 }, { 866, 1 }, { 891, 1 }, { 894, 1 } }, { en("BAGDAD"), en("HOGGAR"), en("BAGDAD"), en("PALEO") }, false },
        { { { 890, 3 }, { 891, 1 } }, {}, false },
        { { { 890, 4 }, { 867, 1 }, { 893, 1 } }, { en("PALEO"), en("BAGDAD") }, false },
        { { { 890, 2 } }, {}, true },
        { { { 890, 0 } }, {}, true },
    };
    for (auto const& c : cases) {
        Hub k(w);
        for (auto [f, v] : c.flags)
            k.hx.set_flag(f, v);
        auto const from = trace_size(k.game);
        hooks::interdim::dolphin_subjects(k.hx);
        auto cmds = commands(k.game, from);
        // Every call first kills thirteen subjects, whatever the flags. This must stop the test
        // when it fails, since the index 12 and the erase below need that many commands.
        ASSERT_GE(cmds.size(), 13u);
        EXPECT_EQ(cmds.front(), "(KillSuj,INT_DAUPHIN,DIAL_INT_HOGGAR)");
        EXPECT_EQ(cmds[12], "(KillSuj,INT_DAUPHIN,DIAL_INT_BOSS)");
        cmds.erase(cmds.begin(), cmds.begin() + 13);
        EXPECT_EQ(cmds, c.offers) << c.flags.front().second;
        // Built from the flag's present value, so the same text serves both ways: it must be in
        // the log for origins 2 and 0, and absent for the others.
        std::string const warning = fmt::format(
            "InitDialDauphin : Monde de provenance pour l'interdimension mal initialisé ({})", k.hx.flag(890));
        EXPECT_EQ(logged(k.game, warning), c.warned) << c.flags.front().second;
    }
}

TEST(Q3Interdim, HubBubblesAndTheDolphinsGreeting)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("interdim");
    struct Case {
        std::vector<std::pair<std::int64_t, std::int32_t>> flags;
        std::vector<std::string> shown;
    };
    // Flag 892 picks the general sharpness: 1 FLOUES, 2 MOYENNES, 3 NETTES. The single bubbles
    // follow other flags: MAGICIEN is NET from origin 3, F2 when only flag 893 is set, and F3
    // otherwise; MARAIS does the same with origin 4 and flag 894. In the last row flag 26 turns
    // FIN to NET, and flag 873 turns COULOIR to FLOU although the origin is 1.
    std::vector<Case> const cases {
        { { { 892, 1 }, { 890, 1 } },
            { "(ShowObjet=INT_BULLESFLOUES)", "(ShowOBJET=INT_BULLEF3FIN)", "(ShowOBJET=INT_BULLENETCOMPLEXE)",
                "(ShowOBJET=INT_BULLEF3MAGICIEN)", "(ShowOBJET=INT_BULLEF3MARAIS)", "(ShowOBJET=INT_BULLENETCOULOIR)" } },
        { { { 892, 2 }, { 890, 3 }, { 894, 1 } },
            { "(ShowObjet=INT_BULLESMOYENNES)", "(ShowOBJET=INT_BULLEF3FIN)", "(ShowOBJET=INT_BULLEFLOUCOMPLEXE)",
                "(ShowOBJET=INT_BULLENETMAGICIEN)", "(ShowOBJET=INT_BULLEF2MARAIS)", "(ShowOBJET=INT_BULLEFLOUCOULOIR)" } },
        { { { 892, 3 }, { 890, 4 }, { 893, 1 } },
            { "(ShowObjet=INT_BULLESNETTES)", "(ShowOBJET=INT_BULLEF2FIN)", "(ShowOBJET=INT_BULLEFLOUCOMPLEXE)",
                "(ShowOBJET=INT_BULLEF2MAGICIEN)", "(ShowOBJET=INT_BULLENETMARAIS)", "(ShowOBJET=INT_BULLEFLOUCOULOIR)" } },
        { { { 892, 3 }, { 26, 1 }, { 890, 1 }, { 873, 1 } },
            { "(ShowObjet=INT_BULLESNETTES)", "(ShowOBJET=INT_BULLENETFIN)", "(ShowOBJET=INT_BULLENETCOMPLEXE)",
                "(ShowOBJET=INT_BULLEF3MAGICIEN)", "(ShowOBJET=INT_BULLEF3MARAIS)", "(ShowOBJET=INT_BULLEFLOUCOULOIR)" } },
    };
    for (auto const& c : cases) {
        Hub k(w);
        for (auto [f, v] : c.flags)
            k.hx.set_flag(f, v);
        // This flag asks for the hub's set-up; the view entry below carries it out and puts the
        // flag back to 0.
        k.hx.set_flag(897, 1);
        auto const from = trace_size(k.game);
        k.hx.run("(Vue=3)");
        std::vector<std::string> shown;
        for (auto const& line : commands(k.game, from)) {
            // The short prefix takes in both spellings the hub sends, "(ShowObjet=" and
            // "(ShowOBJET=".
            if (line.starts_with("(Show"))
                shown.push_back(line);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(k.hx.flag(897), 0);
        EXPECT_TRUE(logged(k.game, "-- Interdimension init de depart"));
    }
    // The dolphin greets once.
    Hub k(w);
    // A new hub, so that no greeting has been played yet. The first entry into view 8 cuts to
    // animation 1, the second to animation 2, and both go on with 2.
    auto from = trace_size(k.game);
    k.hx.run("(Vue=8)");
    EXPECT_EQ(commands(k.game, from),
        (std::vector<std::string> { "(Vue=8)", "(LIMITEANGLEWARPY=70)", "(PlayCutAnimP=INT_DAUPHIN,1)", "(PlayAnimP=INT_DAUPHIN,2)" }));
    // The mark is moved forward so that the second comparison sees the second entry's commands
    // alone.
    from = trace_size(k.game);
    k.hx.run("(Vue=8)");
    EXPECT_EQ(commands(k.game, from),
        (std::vector<std::string> { "(Vue=8)", "(LIMITEANGLEWARPY=70)", "(PlayCutAnimP=INT_DAUPHIN,2)", "(PlayAnimP=INT_DAUPHIN,2)" }));
    EXPECT_TRUE(k.game.puzzles().in_interdim);
}

TEST(Q3InterdimScenario, JumpFromTheDesertToTheThreeWorldsFlag)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("interdim");
    auto g = w.started("hoggar.wam", 1);
    // The jump is only requested here. The next frame step performs it: flag 901 rises, and the
    // origin, the visited mark 891 and the count 892 all become 1.
    g.run_command("(FLAG900=1)");
    double now = 1.0;
    g.step(now += 0.04);
    EXPECT_EQ(flag(g, 901), 1);
    EXPECT_EQ(flag(g, 890), 1);
    EXPECT_EQ(flag(g, 891), 1);
    EXPECT_EQ(flag(g, 892), 1);
    EXPECT_EQ(g.world(), 5);
    std::int32_t const landed = g.script()->key_value(key::Vue);
    // The draw is not read back in this test, so only the range of the landing view is checked.
    EXPECT_GE(landed, 2);
    EXPECT_LE(landed, 7);
    EXPECT_TRUE(g.puzzles().in_interdim);
    // The hub set-up and the dolphin.
    g.run_command("(FLAG897=1)");
    g.run_command("(VUE=8)");
    EXPECT_EQ(flag(g, 897), 0);
    EXPECT_EQ(flag(g, 895), 1);
    // The three worlds' story flags: the hub's frame raises flag 25.
    g.run_command("(FLAG159=1)");
    g.run_command("(FLAG866=1)");
    g.run_command("(FLAG867=1)");
    g.run_command("(FLAG868=1)");
    // A single frame both raises flag 25 and consumes flag 868, which was set to 1 just above.
    g.step(now += 0.04);
    EXPECT_EQ(flag(g, 25), 1);
    EXPECT_EQ(flag(g, 868), 0);
    // The error is dereferenced only when the check fails, because gtest evaluates the streamed
    // message only then; on success there is no error to read.
    EXPECT_FALSE(g.script()->error) << *g.script()->error;
}

} // namespace

} // namespace hooks_interdim_test
