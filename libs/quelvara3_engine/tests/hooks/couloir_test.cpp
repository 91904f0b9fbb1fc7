// The corridor of doors: the door sequence with its restarts, the second
// click's flag, a click that waits for the opening door, the state a load
// rebuilds, and a walk through the six doors on the generated corridor.
#include "q3cour_world.h"

#include "quelvara3_engine/hooks/dispatch.h"

#include <gtest/gtest.h>

namespace hooks_couloir_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3cour_world;

struct Door {
    std::int32_t view;
    char side; // 'G' left, 'D' right
};

constexpr std::array<std::int64_t, 5> kConditions { 159, 866, 867, 908, 605 };

// The hook context over a script of its own, in the corridor's view 15.
struct Corridor {
    PlaceWorld const& world;
    Game game;
    std::unique_ptr<Script> script;
    hooks::Hx hx;

    explicit Corridor(PlaceWorld const& w)
        : world(w)
        , game(w.started("couloir.wam", 15))
        , script(w.script())
        , hx { game, *script }
    {
        script->q3_state.world = 1;
        hx.run("(Vue=15)");
    }

    // One door opened: the click's frame, the door's slots ended, the end's frame.
    void open(Door d)
    {
        hx.run(fmt::format("(Vue={})", d.view));
        hx.set_flag(920, d.side == 'G' ? 30 : 31);
        hooks::couloir::frame(hx, {});
        std::int32_t const door = hx.obj(fmt::format("COU_PORTE{}{}", d.view, d.side));
        for (auto& s : hx.place_slots().slots()) {
            if (s.owner_id == door)
                s.ended = true;
        }
        hooks::couloir::frame(hx, {});
    }
};

std::vector<Door> const kRightOrder { { 15, 'G' }, { 17, 'D' }, { 18, 'G' }, { 17, 'G' }, { 15, 'D' }, { 20, 'G' } };

std::vector<Door> first(std::size_t n) { return { kRightOrder.begin(), kRightOrder.begin() + static_cast<std::ptrdiff_t>(n) }; }

std::vector<Door> plus(std::vector<Door> doors, Door d)
{
    doors.push_back(d);
    return doors;
}

TEST(Q3Couloir, DoorSequenceAdvancesRestartsAndSolves)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("couloir");
    struct Case {
        char const* what;
        std::vector<Door> doors;
        bool conditions;
        std::int32_t step;
        bool solved;
    };
    std::vector<Case> const cases {
        { "the six doors in order", kRightOrder, true, 6, true },
        { "the six doors, a condition missing", kRightOrder, false, 6, false },
        { "a seventh door after six without the conditions: the first door", plus(kRightOrder, { 15, 'G' }), false, 1, false },
        { "a seventh door after six without the conditions: another", plus(kRightOrder, { 17, 'D' }), false, 0, false },
        { "a wrong door after three right ones", plus(first(3), { 18, 'D' }), true, 0, false },
        { "the first door again after three right ones", plus(first(3), { 15, 'G' }), true, 1, false },
        { "the first door twice", { { 15, 'G' }, { 15, 'G' } }, true, 1, false },
        { "a wrong first door", { { 20, 'D' } }, true, 0, false },
    };
    for (auto const& c : cases) {
        Corridor k(w);
        for (auto f : kConditions)
            k.hx.set_flag(f, 1);
        if (!c.conditions)
            k.hx.set_flag(605, 0);
        for (auto d : c.doors)
            k.open(d);
        auto const& state = k.game.puzzles().couloir;
        EXPECT_EQ(state.door_step, c.step) << c.what;
        EXPECT_EQ(k.hx.flag(871), c.step) << c.what;
        EXPECT_EQ(state.solved, c.solved) << c.what;
        EXPECT_EQ(k.hx.flag(873), c.solved ? 1 : 0) << c.what;
        EXPECT_EQ(k.hx.flag(906), static_cast<std::int32_t>(c.doors.size())) << c.what;
        EXPECT_EQ(k.hx.flag(17), c.doors.size() >= 2 ? 1 : 0) << c.what;
        EXPECT_EQ(k.hx.flag(872), 0) << c.what;
        EXPECT_FALSE(k.hx.input_lock()) << c.what;
        // Unless solved, every opened door sends the player back to view 15.
        EXPECT_EQ(k.hx.view(), c.solved ? 20 : 15) << c.what;
    }
}

TEST(Q3Couloir, ClickWaitsForTheOpeningDoor)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("couloir");
    Corridor k(w);
    k.hx.set_flag(920, 30);
    hooks::couloir::frame(k.hx, {});
    EXPECT_TRUE(logged(k.game, "clic sur porte COU_PORTE15G"));
    EXPECT_EQ(k.hx.flag(872), 1);
    EXPECT_TRUE(k.hx.input_lock());
    // Another click while the door opens waits.
    k.hx.set_flag(920, 31);
    hooks::couloir::frame(k.hx, {});
    EXPECT_EQ(k.hx.flag(920), 31);
    EXPECT_EQ(k.game.puzzles().couloir.door_clicks, 1);
    EXPECT_EQ(k.game.puzzles().couloir.door_name, "COU_PORTE15G");
}

TEST(Q3Couloir, DoorWithoutSlotsEndsAtOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("couloir");
    Corridor k(w);
    // View 15 of the corridor has no door in the other worlds' files: here
    // the doors' slots are taken away, as a world file without them would.
    k.hx.place_slots().remove_named("C15");
    k.hx.set_flag(920, 30);
    hooks::couloir::frame(k.hx, {});
    EXPECT_EQ(k.hx.flag(872), 0);
    EXPECT_FALSE(k.hx.input_lock());
    EXPECT_EQ(k.game.puzzles().couloir.door_step, 1);
}

TEST(Q3Couloir, LoadRebuildsTheSequenceFromTheFlags)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("couloir");
    Corridor k(w);
    k.hx.set_flag(871, 3);
    k.hx.set_flag(906, 5);
    k.hx.set_flag(872, 1); // saved while a door was opening
    k.game.puzzles().rearm_all();
    hooks::couloir::view(k.hx);
    auto const& state = k.game.puzzles().couloir;
    EXPECT_EQ(state.door_step, 3);
    EXPECT_EQ(state.door_clicks, 5);
    EXPECT_FALSE(state.solved);
    EXPECT_EQ(k.hx.flag(872), 0);
    EXPECT_FALSE(k.game.puzzles().rearm.couloir_reload);
    // The next right door is the fourth.
    k.open({ 17, 'G' });
    EXPECT_EQ(state.door_step, 4);
    // A save of the solved corridor stops its frame step.
    k.hx.set_flag(870, 1);
    k.game.puzzles().rearm_all();
    hooks::couloir::view(k.hx);
    EXPECT_TRUE(state.solved);
    EXPECT_FALSE(hooks::couloir::frame(k.hx, {}));
}

TEST(Q3CouloirScenario, WalksTheSixDoorsToTheSolvedFlag)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("couloir");
    auto g = w.started("couloir.wam", 15);
    EXPECT_EQ(flag(g, 918), 1);
    for (auto f : kConditions)
        g.run_command(fmt::format("(FLAG{}=1)", f));
    double now = 1.0;
    for (auto d : kRightOrder) {
        g.run_command(fmt::format("(VUE={})", d.view));
        g.run_command(fmt::format("(FLAG920={})", d.side == 'G' ? 30 : 31));
        // The door's two frames play at 15 a second; the frame step waits for them.
        for (int k = 0; k < 50 && (k == 0 || flag(g, 872) == 1); ++k) {
            now += 0.04;
            g.step(now);
        }
        ASSERT_EQ(flag(g, 872), 0) << d.view << d.side;
    }
    EXPECT_TRUE(g.puzzles().couloir.solved);
    EXPECT_EQ(flag(g, 873), 1);
    EXPECT_TRUE(logged(g, "Puzzle Résolu"));
    EXPECT_FALSE(g.script()->error) << *g.script()->error;
}

} // namespace

} // namespace hooks_couloir_test
