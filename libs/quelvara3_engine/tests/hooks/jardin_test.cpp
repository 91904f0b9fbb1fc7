// The garden: the monkey running between views 20 and 100, the bunch of
// bananas knocked down with the pole, the pot the earth soldier leaves, the
// bananas after a load, and a walk from the monkey to the fallen bananas on
// the generated garden.
#include "q3cour_world.h"

#include <gtest/gtest.h>

namespace hooks_jardin_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3cour_world;

// The trace's "anim " lines from `from` on.
std::vector<std::string> anims(Game const& g, std::size_t from)
{
    std::vector<std::string> out;
    for (std::size_t k = from; k < g.trace()->size(); ++k) {
        // The prefix also drops animations whose name does not begin with BAG_, so the exact
        // comparisons below do not depend on them.
        if ((*g.trace())[k].starts_with("anim BAG_"))
            out.push_back((*g.trace())[k]);
    }
    return out;
}

// Members are initialised in declaration order and hx is built from game and *script, so it has to
// stay last. The hooks work on the script taken from the world, so tests read flags and variables
// back through hx or script, and puzzle state through game.
struct Garden {
    Game game;
    std::unique_ptr<Script> script;
    hooks::Hx hx;

    explicit Garden(PlaceWorld const& w, std::int32_t view = 31)
        : game(w.started("jardin.wam", view))
        , script(w.script())
        , hx { game, *script }
    {
        script->q3_state.world = 1;
        hx.set_flag(829, 1); // the first visit's voice is not the point here
    }

    // Enters view v as the script does: slots loaded, then the entry hook.
    void enter(std::int32_t v) { hx.run(fmt::format("(Vue={})", v)); }
};

TEST(Q3Jardin, MonkeyRunsBetweenItsViews)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("jardin");
    struct Entry {
        std::int32_t view;
        std::vector<std::string> anims;
        std::int32_t monkey_at;
    };
    // All rows run on one garden, so each depends on those before it. The first entry into view 20
    // moves the monkey to 100 with both animations; the second finds it there already and expects
    // just one. Entering view 100 sends it back to 20, which is why the last row repeats the
    // first.
    std::vector<Entry> const walk {
        { 20, { "anim BAG_SINGE 2 1 1", "anim BAG_SINGE 3 1 2" }, 100 },
        // Back in view 20, the monkey is away: only its running animation.
        { 20, { "anim BAG_SINGE 3 1 1" }, 100 },
        { 19, {}, 100 },
        { 100, { "anim BAG_SINGE 4 1 1", "anim BAG_SINGE 1 1 2" }, 20 },
        { 100, { "anim BAG_SINGE 1 1 1" }, 20 },
        { 20, { "anim BAG_SINGE 2 1 1", "anim BAG_SINGE 3 1 2" }, 100 },
    };
    Garden k(w);
    for (auto const& e : walk) {
        // Taken right before the entry, so a row sees its own animations and not those of earlier
        // rows.
        auto const from = trace_size(k.game);
        k.enter(e.view);
        EXPECT_EQ(anims(k.game, from), e.anims) << e.view;
        EXPECT_EQ(k.game.puzzles().jardin.monkey_at, e.monkey_at) << e.view;
    }
    EXPECT_EQ(k.hx.flag(912), 1);
    // Solved: the monkey stays.
    Garden s(w);
    // The flag is set before the rearm and the entry, the order a loaded game would give: solved
    // state first, then the hooks that look at it.
    s.hx.set_flag(804, 1);
    s.game.puzzles().rearm_all(); // as a load of a game with the monkey solved
    auto const from = trace_size(s.game);
    s.enter(20);
    EXPECT_EQ(anims(s.game, from), std::vector<std::string> {});
    EXPECT_EQ(s.script->var("BAG_PUZZLESINGEOK"), 1);
    EXPECT_EQ(s.game.puzzles().jardin.monkey_at, 20);
    // This mark is still up after the entry, unlike banana_reload, which the last garden test
    // finds down after entering view 19.
    EXPECT_TRUE(s.game.puzzles().rearm.monkey_reload);
}

TEST(Q3Jardin, BananasFallOnceForThePole)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("jardin");
    struct Case {
        char const* hand;
        bool clicked; // the bunch was the object clicked
        bool falls;
    };
    // The fall needs both halves at once: the pole in hand and the bunch as the clicked object.
    // Each failing row takes away one of them, and the null hand stands for an empty one, written
    // as 0.
    std::vector<Case> const cases {
        { "BAG_PERCHE", true, true },
        { "BAG_PERCHE", false, false },
        { "CLE", true, false },
        { nullptr, true, false },
    };
    for (auto const& c : cases) {
        Garden k(w);
        k.enter(19);
        EXPECT_EQ(k.hx.flag(911), 1);
        std::int32_t const bunch = k.hx.obj("BAG_REGIMEBANANE");
        k.script->set_key(key::ObjetEnMain, c.hand ? k.hx.obj(c.hand) : 0);
        k.script->set_var("CLICOBJET", c.clicked ? bunch : 0);
        auto from = trace_size(k.game);
        hooks::jardin::frame(k.hx, 19);
        std::vector<std::string> const fall { "anim BAG_REGIMEBANANE 1 2 1", "anim BAG_REGIMEBANANE 2 2 2" };
        EXPECT_EQ(anims(k.game, from), c.falls ? fall : std::vector<std::string> {}) << c.hand;
        EXPECT_EQ(k.game.puzzles().jardin.banana_running, c.falls) << c.hand;
        EXPECT_EQ(k.hx.flag(802), c.falls ? 1 : 0) << c.hand;
        EXPECT_EQ(k.hx.flag(803), c.falls ? 1 : 0) << c.hand;
        if (!c.falls)
            continue;
        // A second click while the bunch falls starts nothing.
        from = trace_size(k.game);
        // Neither the hand nor CLICOBJET is set again by the test; what must hold the fall back
        // here is that it is already running.
        hooks::jardin::frame(k.hx, 19);
        EXPECT_EQ(anims(k.game, from), std::vector<std::string> {});
        // The fall's slot ends: the banana shows.
        for (auto& s : k.hx.place_slots().slots()) {
            // The hook is called directly and the game is not stepped, so the test ends the slot
            // by hand. The bunch has more than one animation, hence the check on state[1] as well
            // as on the owner.
            if (s.owner_id == bunch && s.state[1] == 1)
                s.ended = true;
        }
        from = trace_size(k.game);
        hooks::jardin::frame(k.hx, 19);
        EXPECT_EQ(commands(k.game, from), std::vector<std::string> { "(showobjet=BAG_BANANE)" });
        EXPECT_TRUE(k.game.puzzles().jardin.banana_done);
        from = trace_size(k.game);
        hooks::jardin::frame(k.hx, 19);
        // With banana_done set, a further frame must not send the show command a second time.
        EXPECT_EQ(commands(k.game, from), std::vector<std::string> {});
    }
}

TEST(Q3Jardin, SoldiersLeaveTheirObjectsOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("jardin");
    struct Case {
        std::int32_t view;
        char const* soldier;
        std::size_t slot; // the soldier's slot whose end counts
        std::int64_t flag;
        char const* command;
    };
    std::vector<Case> const cases {
        { 3, "BAG_SOLDAT_TERRE", 3, 827, "(ShowObjet=BAG_POT_TERRE)" },
        { 6, "BAG_SOLDAT_PIERRE", 2, 828, "(ShowObjet=BAG_PIERRES_GARDE)" },
    };
    for (auto const& c : cases) {
        Garden k(w);
        k.enter(c.view);
        auto from = trace_size(k.game);
        hooks::jardin::frame(k.hx, c.view);
        // Being in the view is not enough: until the chosen slot ends, the frame hook sends
        // nothing.
        EXPECT_EQ(commands(k.game, from), std::vector<std::string> {}) << c.soldier;
        std::int32_t const id = k.hx.character(c.soldier);
        std::size_t n = 0;
        for (auto& s : k.hx.place_slots().slots()) {
            // The count goes up just for slots that match the owner, because && stops before n++
            // otherwise. Slot 3 is thus the soldier's fourth slot, wherever it stands in the whole
            // list.
            if (s.owner_id == id && s.owner_kind == 1 && n++ == c.slot)
                s.ended = true;
        }
        from = trace_size(k.game);
        hooks::jardin::frame(k.hx, c.view);
        // Two frames run after the end, and a single command in the trace proves that the flag
        // stops a repeat.
        hooks::jardin::frame(k.hx, c.view);
        EXPECT_EQ(commands(k.game, from), std::vector<std::string> { c.command }) << c.soldier;
        EXPECT_EQ(k.hx.flag(c.flag), 1) << c.soldier;
    }
}

TEST(Q3Jardin, BeatenSoldiersFirstVisitAndLoadedBananas)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("jardin");
    Garden k(w);
    // Undoes what the Garden constructor set, so this entry counts as a first visit; the check on
    // 829 below shows that the entry raises the flag itself.
    k.hx.set_flag(829, 0);
    k.hx.set_flag(128, 1);
    k.hx.set_flag(139, 1);
    k.hx.set_flag(911, 1);
    k.hx.set_flag(802, 1);
    k.hx.set_flag(803, 1);
    k.game.puzzles().rearm_all();
    auto from = trace_size(k.game);
    k.enter(19);
    // The list is exact in content and order. It opens with (Vue=19) because enter() sends that
    // command through the same trace.
    std::vector<std::string> const expected { "(Vue=19)", "(LIMITEANGLEWARPY=70)", "(HidePerso=BAG_SOLDAT_BOIS)",
        "(HidePerso=BAG_SOLDAT_PIERRE)", "(HideObjet=BAG_PIERRES_GARDE)", "(showobjet=BAG_BANANE)" };
    EXPECT_EQ(commands(k.game, from), expected);
    EXPECT_EQ(k.hx.flag(829), 1);
    EXPECT_TRUE(k.game.puzzles().jardin.banana_done);
    EXPECT_FALSE(k.game.puzzles().rearm.banana_reload);
    // The bananas are down: the pole does nothing more.
    k.script->set_key(key::ObjetEnMain, k.hx.obj("BAG_PERCHE"));
    k.script->set_var("CLICOBJET", k.hx.obj("BAG_REGIMEBANANE"));
    from = trace_size(k.game);
    hooks::jardin::frame(k.hx, 19);
    EXPECT_EQ(anims(k.game, from), std::vector<std::string> {});
}

TEST(Q3JardinScenario, MonkeyThenBananasToTheFallenFlag)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("jardin");
    auto g = w.started("jardin.wam", 20);
    // No Garden is used here, so the flag was raised by the game's own start in view 20.
    EXPECT_EQ(flag(g, 829), 1);
    EXPECT_EQ(g.puzzles().jardin.monkey_at, 100);
    g.run_command("(VUE=100)");
    EXPECT_EQ(g.puzzles().jardin.monkey_at, 20);
    g.run_command("(BAG_PUZZLESINGEOK=1)");
    g.run_command("(VUE=20)");
    EXPECT_EQ(g.puzzles().jardin.monkey_at, 20);
    g.run_command("(VUE=19)");
    double now = 1.0;
    // The view's entry settles in the next frames (they clear the hand).
    for (int k = 0; k < 3; ++k)
        g.step(now += 0.04);
    g.run_command("(OBJETENMAIN=BAG_PERCHE)");
    g.run_command(fmt::format("(CLICOBJET={})", w.script()->defnames.id(quelvara2_data::defnames::kObjects, "BAG_REGIMEBANANE").value_or(-1)));
    // At most 100 frames of 0.04, about 4 seconds of game time. The bound turns a fall that never
    // ends into a failed check instead of an endless loop, and `now` carries on from the loop
    // above so the clock never goes back.
    for (int k = 0; k < 100 && !g.puzzles().jardin.banana_done; ++k)
        g.step(now += 0.04);
    EXPECT_TRUE(g.puzzles().jardin.banana_done);
    EXPECT_EQ(flag(g, 802), 1);
    EXPECT_EQ(flag(g, 803), 1);
    // The message is evaluated just when the check fails, which is when error holds a value, so
    // the dereference is not reached on an empty one.
    EXPECT_FALSE(g.script()->error) << *g.script()->error;
}

} // namespace

} // namespace hooks_jardin_test
