// The spider-web chase over a made-up web and a recording host: the stage
// set-ups, the chase's choices, the sword, the feather, the catch, the ways
// out, a saved game inside the web, the layout file and the click zones.
#include "quelvara2_engine/engine/puzzles/web/web.h"

#include "web_fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace engine_web_test {

namespace {

using namespace web_fixture;

// Matches a whole command among those given to run(); its place and count don't matter, and
// commands given to run_after() are not searched, as those land in host.queued.
bool ran(FakeHost const& h, std::string_view command) { return std::ranges::find(h.runs, command) != h.runs.end(); }

// The web after the player stepped onto it at `view` in `stage`.
Web entered(FakeHost& host, std::int32_t stage, std::int32_t view)
{
    // The stage variables and the current view are set before entry(), which reads both through
    // the host. The view must lie on the web, since the helper expects the visit to be active
    // afterwards.
    Web w;
    host.at_stage(stage);
    host.current = view;
    w.entry(host);
    EXPECT_TRUE(w.active);
    return w;
}

// A small spider standing on a view.
Creature small_spider(std::int32_t at)
{
    // The slot stays unset, so a test that compares or depends on the model shown must set it
    // itself.
    Creature c;
    c.kind = Kind::SmallSpider;
    c.from = c.to = at;
    return c;
}

// A chaser standing still and facing where it looks.
void stand(Creature& c, std::int32_t at)
{
    // entry() leaves the spider on its way to a first target with a turn begun, so position,
    // progress and turn are all reset together. A test that needs it walking sets `to` after this
    // call, because the call overwrites `to`.
    c.from = c.to = at;
    c.progress = 0.0f;
    c.turn_step = 0.0f;
    c.target_heading = c.heading;
}

// The part of a creature the tests compare. The defaulted == lets whole lists be compared at once,
// order included.
struct Placed {
    Kind kind;
    std::int32_t from, to;
    Slot slot;
    friend bool operator==(Placed const&, Placed const&) = default;
};
std::vector<Placed> placed(Web const& w)
{
    // A creature without a slot comes out as Slot::Sword, so that value alone does not tell a
    // sword's model from no model.
    std::vector<Placed> out;
    for (auto const& c : w.creatures)
        out.push_back({ c.kind, c.from, c.to, c.slot.value_or(Slot::Sword) });
    return out;
}

// ---- Life cycle

TEST(Q2Web, StageSetUpsPlaceTheStagesCreatures)
{
    struct Row {
        std::int32_t stage, view;
        bool grasshopper_in_bag;
        std::vector<Placed> creatures;
        std::vector<Slot> loads;
    };
    using K = Kind;
    using S = Slot;
    // The feather's model is loaded with the stage although no feather stands on the web yet:
    // move_click() lays the bait only when that model is there.
    std::vector<Slot> const stage3 { S::BigWalk, S::BigStand, S::BigThreat, S::BigStunned, S::Skull, S::Feather, S::Sword };
    // The spider comes first in every row, and later tests rely on that when they use
    // creatures[0]. Its first target is 250 or 264, not the chase's own choice: with the player at
    // 210 the chase would go from 265 to 261, on the player's spoke, yet stage 1 starts toward
    // 264.
    Row const rows[] = {
        { 1, 215, false, { { K::SmallSpider, 265, 250, S::SmallStand }, { K::Caterpillar, 265, 265, S::Caterpillar } }, { S::SmallWalk, S::SmallStand, S::Caterpillar } },
        { 1, 210, false, { { K::SmallSpider, 265, 264, S::SmallStand }, { K::Caterpillar, 265, 265, S::Caterpillar } }, { S::SmallWalk, S::SmallStand, S::Caterpillar } },
        { 2, 213, false, { { K::SmallSpider, 265, 264, S::SmallStand }, { K::Grasshopper, 251, 251, S::Grasshopper } }, { S::SmallWalk, S::SmallStand, S::Grasshopper } },
        { 2, 215, false, { { K::SmallSpider, 265, 250, S::SmallStand }, { K::Grasshopper, 251, 251, S::Grasshopper } }, { S::SmallWalk, S::SmallStand, S::Grasshopper } },
        { 3, 215, false, { { K::BigSpider, 265, 250, S::BigWalk }, { K::Skull, 265, 265, S::Skull }, { K::Skull, 257, 257, S::Skull }, { K::Sword, 247, 247, S::Sword } }, stage3 },
        { 3, 220, false, { { K::BigSpider, 265, 264, S::BigWalk }, { K::Skull, 265, 265, S::Skull }, { K::Skull, 257, 257, S::Skull }, { K::Sword, 247, 247, S::Sword } }, stage3 },
        { 4, 213, true, { { K::SmallSpider, 265, 264, S::SmallStand } }, { S::SmallWalk, S::SmallStand } },
        { 4, 210, false, { { K::SmallSpider, 265, 250, S::SmallStand }, { K::Grasshopper, 251, 251, S::Grasshopper } }, { S::SmallWalk, S::SmallStand, S::Grasshopper } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "stage " << row.stage << " at " << row.view);
        FakeHost host;
        if (row.grasshopper_in_bag)
            host.bag.insert("SAUTERELLE");
        Web w = entered(host, row.stage, row.view);
        EXPECT_EQ(w.stage, row.stage);
        EXPECT_EQ(placed(w), row.creatures);
        // The loads are compared in order. In stage 4 the grasshopper's model is asked for only
        // when the bag lacks the grasshopper, in step with the creature being placed.
        EXPECT_EQ(host.loads, row.loads);
        EXPECT_EQ(w.points.size(), 65u);
        EXPECT_TRUE(w.loaded);
        EXPECT_EQ(w.got_grasshopper, row.grasshopper_in_bag ? 1 : 0);
        // The spiders turn toward their first target.
        EXPECT_NE(w.creatures[0].turn_step, 0.0f);
        // Comparing with the stage checks both ways: stage 3 runs these commands and the other
        // stages must not.
        EXPECT_EQ(ran(host, "(flag92=1)"), row.stage == 3);
        EXPECT_EQ(ran(host, "(enablesuj=PRETRESSE,DEESSE_ARAIGNEE)"), row.stage == 3);
        if (row.stage == 3) {
            EXPECT_EQ(w.creatures[0].extra_steps, 1);
        }
        EXPECT_TRUE(host.fatals.empty());
    }
}

// Opening differs from stepping onto the web: the models are loaded and the key is set, but the
// web stays inactive until entry() on one of its views. The key starts at 0 here because the fake
// host's default is already 1.
TEST(Q2Web, OpeningTheAreaLoadsTheStageAndSetsTheKey)
{
    FakeHost host;
    host.key = 0;
    host.at_stage(2);
    Web w;
    w.open(host);
    EXPECT_EQ(host.runs.front(), "(sacados=NOT_EPEE)");
    EXPECT_EQ(w.stage, 2);
    EXPECT_TRUE(w.loaded);
    EXPECT_EQ(host.key, 1);
    EXPECT_FALSE(w.active);
}

TEST(Q2Web, LeavingAndEnteringOffTheWeb)
{
    // Stage 2 left through 200 without the grasshopper only ends the visit.
    FakeHost host;
    // The host only records commands and never carries them out, so neither its variables nor its
    // bag change when the web runs one. Clearing the runs leaves just those of the departure.
    Web w = entered(host, 2, 230);
    host.runs.clear();
    host.current = 200;
    w.entry(host);
    EXPECT_FALSE(w.active);
    EXPECT_TRUE(host.runs.empty());
    EXPECT_TRUE(w.loaded);

    // With the caterpillar, stage 1 is finished and the models go.
    Web w1 = entered(host, 1, 230);
    // Set by hand in place of a pick-up at the centre; this is what makes leaving finish the
    // stage, while the visit above ended with its models still loaded.
    w1.got_caterpillar = 1;
    host.runs.clear();
    host.current = 199;
    w1.entry(host);
    EXPECT_EQ(host.runs, std::vector<std::string> { "(finaraign1=1)" });
    EXPECT_FALSE(w1.loaded);
    EXPECT_TRUE(w1.creatures.empty());

    // A "yu" view between 198 and 265 keeps the web; another view switches it off.
    Web off;
    // The same view 198 is entered twice, so only the answer of view_is_yu() can account for the
    // key dropping to 0.
    host.current = 198;
    off.entry(host);
    EXPECT_EQ(host.key, 1);
    host.yu = false;
    off.entry(host);
    EXPECT_EQ(host.key, 0);
}

TEST(Q2Web, ASavedGameInsideTheWebResumesAtItsEntrance)
{
    // `resume` is the view the game restarts from, or nothing when the hook leaves the saved game
    // alone.
    struct Row {
        std::int32_t monde, view, stage;
        std::vector<std::string> bag;
        std::optional<std::int32_t> resume;
        std::vector<std::string> runs;
    };
    // An object in the bag finishes the stage it belongs to, so the skull sets finaraign3 in stage
    // 3 but sets nothing in stage 4. The last three rows fall just outside the conditions: another
    // world, then views 197 and 266 on either side of the range 198 to 265.
    Row const rows[] = {
        { 6, 250, 1, { "CHENILLE" }, 198, { "(finaraign1=1)", "(sacados=NOT_EPEE)" } },
        { 6, 198, 2, { "SAUTERELLE" }, 198, { "(finaraign2=1)", "(sacados=NOT_EPEE)" } },
        { 6, 230, 3, { "CRANE_ARAIG2" }, 198, { "(sacados=NOT_plume)", "(finaraign3=1)", "(sacados=NOT_EPEE)" } },
        { 6, 240, 4, { "CRANE_ARAIG2" }, 198, { "(sacados=NOT_EPEE)" } },
        { 5, 250, 1, { "CHENILLE" }, std::nullopt, {} },
        { 6, 197, 1, { "CHENILLE" }, std::nullopt, {} },
        { 6, 266, 1, { "CHENILLE" }, std::nullopt, {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "world " << row.monde << " view " << row.view);
        FakeHost host;
        host.key = 0;
        host.vars["MONDE"] = row.monde;
        host.bag.insert(row.bag.begin(), row.bag.end());
        Web w;
        w.stage = row.stage;
        EXPECT_EQ(w.load_hook(host, row.view), row.resume);
        EXPECT_EQ(host.runs, row.runs);
        // The key began at 0, so a declined game must leave it untouched and an accepted one must
        // raise it to 1.
        EXPECT_EQ(host.key, row.resume ? 1 : 0);
        EXPECT_EQ(w.loaded, row.resume.has_value());
    }
}

TEST(Q2Web, AMissingModelSwitchesTheWebOff)
{
    FakeHost host;
    // The caterpillar is the last of stage 1's three models, so two slots are already filled when
    // it fails and the clean-up has something to empty.
    host.missing_models = { Slot::Caterpillar };
    Web w;
    w.stage = 1;
    w.load_files(host);
    EXPECT_EQ(host.warnings, std::vector<std::string> { "Fichier 3d inexistant ( pz_araig\\chenille.DB )" });
    EXPECT_EQ(host.key, 0);
    EXPECT_FALSE(w.loaded);
    EXPECT_FALSE(w.models[0].has_value());

    // Outside the web's mode the slots loaded so far stay.
    FakeHost other;
    // With the key at 0 the failure skips the clean-up, but `loaded` still stays false, so a
    // filled slot is no proof that the set is complete.
    other.key = 0;
    other.missing_models = { Slot::Caterpillar };
    Web w2;
    w2.stage = 1;
    w2.load_files(other);
    EXPECT_TRUE(w2.models[0].has_value());
    EXPECT_FALSE(w2.loaded);
}

// ---- The chase

TEST(Q2Web, ChaseTable)
{
    struct Row {
        std::int32_t from, player, to;
        char const* why;
    };
    // On ring r, spoke s has the number kFirst[r - 1] + (s + r - 1) % 16, so 230 is ring 2, spoke
    // 12, and 213 is the ring 1 view on that same spoke. `u` counts spokes between chaser and
    // player: from 208 to 201 it is 7, so going down is shorter; from 210 it is 9, so going up
    // takes 16 - 9 = 7 steps.
    Row const rows[] = {
        { 265, 210, 261, "from the centre: the neighbour nearest the player" },
        { 230, 214, 213, "along ring 2, up, the player on ring 1" },
        { 230, 231, 247, "along ring 2, up, the player on ring 2" },
        { 208, 201, 207, "u = 7: down" },
        { 210, 201, 211, "u = 9: up" },
        { 209, 201, 226, "u = 8: through the centre is not longer" },
        { 254, 201, 265, "ring 4 to ring 1, two spokes apart: inward" },
        { 253, 201, 252, "ring 4 to ring 1, one spoke apart: along the ring" },
        { 213, 229, 230, "inward to 230, player at 229" },
        { 213, 232, 214, "inward to 230, player at 232" },
        { 214, 228, 213, "inward to 231, player at 228" },
        { 214, 232, 231, "inward to 231, player at 232" },
        { 226, 209, 209, "same spoke: the neighbour nearest the player" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        FakeHost host;
        Web w;
        // The state is filled in by hand instead of through entry(), so no other creature and no
        // turn already begun can influence the choice.
        w.active = true;
        w.stage = 1;
        w.points = points();
        w.creatures.push_back(small_spider(row.from));
        host.current = row.player;
        w.step(host);
        EXPECT_EQ(w.creatures[0].to, row.to);
        // Choosing the player's own view is already a catch, before the spider has walked there.
        EXPECT_EQ(w.caught, row.to == row.player ? 1 : 0);
        EXPECT_TRUE(host.fatals.empty());
    }
}

TEST(Q2Web, TwoChasersChoosingOneViewOnlyTheFirstMoves)
{
    FakeHost host;
    Web w;
    w.active = true;
    w.stage = 1;
    w.points = points();
    // Both stand on 226 and would go to 209, right beside them on the same spoke. The first claims
    // it, and the second keeps its own view as its target.
    for (int k = 0; k < 2; ++k)
        w.creatures.push_back(small_spider(226));
    host.current = 209;
    w.step(host);
    EXPECT_EQ(w.creatures[0].to, 209);
    EXPECT_EQ(w.creatures[1].to, 226);
}

TEST(Q2Web, ASecondSmallSpiderComesWhenThePlayerIsOnTheOuterRing)
{
    FakeHost host;
    Web w = entered(host, 2, 205);
    // From 230 with the player at 214 the spider picks 213, as in the chase table. That is on ring
    // 1, like the player, which is what brings the second spider.
    stand(w.creatures[0], 230);
    host.current = 214;
    w.step(host);
    // Its first choice is on ring 1 while the player stands there.
    ASSERT_EQ(w.second, 1);
    ASSERT_EQ(w.creatures.size(), 3u);
    // Stage 2 already holds a spider and the grasshopper, so the newcomer gets index 2. It leaves
    // the centre for 249, the ring 4 view on spoke 13, which is also the spoke of the player's
    // view 214.
    EXPECT_EQ(w.second_index, 2u);
    EXPECT_EQ(placed(w)[2], (Placed { Kind::SmallSpider, 265, 249, Slot::SmallStand }));
}

TEST(Q2Web, AChaserOnAViewMissingFromTheWorldIsFatal)
{
    FakeHost host;
    // Without links the host gives no destinations for the view the spider stands on.
    host.links.erase(230);
    Web w;
    w.active = true;
    w.stage = 1;
    w.points = points();
    w.creatures.push_back(small_spider(230));
    host.current = 240;
    w.step(host);
    EXPECT_EQ(host.fatals, std::vector<std::string> { "pz_araig.cpp : find_connected_cases() : case 230 non trouvée" });
}

TEST(Q2Web, PickUpsReachTheHandOnTheSecondTick)
{
    struct Row {
        std::int32_t stage, view;
        char const* object;
        char const* sound;
    };
    // A null sound means the row makes no check for one.
    Row const rows[] = {
        { 1, 265, "CHENILLE", "(NewSound=104)" },
        { 2, 251, "SAUTERELLE", "(NewSound=105)" },
        { 3, 265, "CRANE_ARAIG2", nullptr },
        { 3, 247, "EPEE", nullptr },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.object);
        FakeHost host;
        Web w = entered(host, row.stage, 205);
        // The object is taken by arriving on its view: the bag command runs at once in entry(),
        // while putting it in the hand is left pending.
        host.current = row.view;
        w.entry(host);
        EXPECT_TRUE(ran(host, "(sacados=" + std::string(row.object) + ")"));
        if (row.sound) {
            EXPECT_TRUE(ran(host, row.sound));
        }
        EXPECT_EQ(w.pending_object, row.object);
        // The first tick must leave the hand alone and the second fills it and clears the pending
        // object, so the object is held only once.
        w.tick(host);
        EXPECT_TRUE(host.held.empty());
        w.tick(host);
        EXPECT_EQ(host.held, std::vector<std::string> { row.object });
        EXPECT_FALSE(w.pending_object);
    }
}

// ---- The sword and the feather

TEST(Q2Web, TheSwordStrikesAndTheBigSpiderRestsFourSteps)
{
    FakeHost host;
    Web w = entered(host, 3, 246);
    stand(w.creatures[0], 248);
    host.current = 247;
    host.in_hand = host.objects["EPEE"];
    EXPECT_TRUE(w.move_click(host, 248));
    // The strike sets the counter to 2. Each step the spider rests adds one, so four rests bring
    // it to 6 and the fifth step is free to attack.
    EXPECT_EQ(w.sword, 2);
    EXPECT_EQ(w.creatures[0].slot, Slot::BigStunned);
    EXPECT_EQ(w.creatures[0].frame, 30);
    EXPECT_TRUE(ran(host, "(cinema=48)"));
    EXPECT_EQ(w.caught, 0);
    // A second try toward 248 before the stun ends is taken too.
    host.in_hand = 0;
    // The spider's target is moved off 248 for this click, and the hand is empty, so neither a
    // spider heading for 248 nor a new strike explains why the click is taken. The target is put
    // back before the steps are counted.
    w.creatures[0].to = 250;
    EXPECT_TRUE(w.move_click(host, 248));
    w.creatures[0].to = 248;
    for (int k = 0; k < 4; ++k) {
        w.step(host);
        EXPECT_EQ(w.creatures[0].to, 248) << "step " << k;
    }
    EXPECT_EQ(w.sword, 6);
    // The spider now chooses 247, where the player stands, so the same step also records the
    // catch.
    w.step(host);
    EXPECT_EQ(w.creatures[0].to, 247);
    EXPECT_EQ(w.caught, 1);
}

TEST(Q2Web, WithoutTheSwordTheSpiderBlocksTheMove)
{
    FakeHost host;
    Web w = entered(host, 3, 246);
    stand(w.creatures[0], 248);
    host.current = 247;
    // True means the web has dealt with the click and no ordinary move follows. Here the spider
    // answers by coming at the player instead.
    EXPECT_TRUE(w.move_click(host, 248));
    EXPECT_EQ(w.caught, 1);
    EXPECT_EQ(w.creatures[0].to, 247);
    EXPECT_EQ(w.creatures[0].slot, Slot::BigWalk);
    // While it walks, every move waits.
    w.creatures[0].progress = 0.1f;
    // View 200 has nothing to do with the spider's path, which shows that a walking spider holds
    // back a move to anywhere.
    EXPECT_TRUE(w.move_click(host, 200));
}

TEST(Q2Web, TheFeatherBaitTurnsTheSpiderAway)
{
    FakeHost host;
    Web w = entered(host, 3, 246);
    // Player, bait and spider lie in a row on ring 3, at 240, 241 and 242, so the feather lands
    // between them.
    stand(w.creatures[0], 242);
    host.current = 240;
    host.in_hand = host.objects["PLUME"];
    EXPECT_TRUE(w.move_click(host, 241));
    EXPECT_EQ(placed(w).back(), (Placed { Kind::Feather, 241, 241, Slot::Feather }));
    EXPECT_EQ(w.feather_cell, 241);
    EXPECT_TRUE(ran(host, "(sacados=NOT_plume)"));
    EXPECT_TRUE(ran(host, "(objetenmain=0)"));
    // The spider chooses the feather's view.
    host.in_hand = 0;
    // The hand had to be emptied by hand above, because the host merely recorded the command that
    // does it. `bait` then goes from 1 when the feather's view is chosen, to 2 when the spider
    // turns back, to 3 when it rests.
    w.step(host);
    EXPECT_EQ(w.creatures[0].to, 241);
    EXPECT_EQ(w.bait, 1);
    // Coming at the player afterwards, it turns back.
    Creature& spider = w.creatures[0];
    // The reference is taken only after move_click() has added the feather, since growing the
    // vector could have moved the creatures. `to` is changed after stand(), which would otherwise
    // reset it.
    stand(spider, 241);
    spider.to = 240;
    w.caught = 1;
    w.tick(host);
    EXPECT_EQ(spider.to, 241);
    EXPECT_EQ(w.bait, 2);
    EXPECT_EQ(w.caught, 0);
    EXPECT_EQ(spider.slot, Slot::BigStand);
    // The next step it rests.
    w.step(host);
    EXPECT_EQ(w.bait, 3);
    EXPECT_EQ(spider.to, 241);
}

TEST(Q2Web, WithoutTheFeathersModelTheFeatherIsAnOrdinaryMove)
{
    FakeHost host;
    Web w = entered(host, 1, 246);
    // The spider must stand still here, or the click would be taken because it is walking and not
    // tell anything about the feather.
    stand(w.creatures[0], 265);
    host.in_hand = host.objects["PLUME"];
    EXPECT_FALSE(w.move_click(host, 247));
    EXPECT_EQ(w.feather_cell, 0);
}

// ---- The catch and the ways out

TEST(Q2Web, ACatchThrowsThePlayerOut)
{
    struct Row {
        std::int32_t stage;
        std::int32_t view;
        std::vector<std::string> runs;
    };
    // Stages 1 and 3 throw the player out to view 200, stages 2 and 4 to 199, and each takes away
    // an object of that stage.
    Row const rows[] = {
        { 1, 200, { "(sacados=NOT_CHENILLE)" } },
        { 2, 199, { "(sacados=NOT_SAUTERELLE)" } },
        { 3, 200, { "(sacados=NOT_EPEE)" } },
        { 4, 199, { "(sacados=NOT_SAUTERELLE)" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "stage " << row.stage);
        FakeHost host;
        Web w = entered(host, row.stage, 240);
        Creature& spider = w.creatures[0];
        stand(spider, 241);
        spider.to = 240;
        spider.slot = row.stage == 3 ? Slot::BigWalk : Slot::SmallWalk;
        w.caught = 1;
        host.runs.clear();
        int ticks = 0;
        // The limit of 200 ticks ends the loop if the catch never completes; the assertion after
        // it then fails instead of the test hanging.
        while (w.game_over == 0 && ticks < 200) {
            w.tick(host);
            ++ticks;
            if (w.caught == 2 && row.stage == 3) {
                EXPECT_EQ(spider.slot, Slot::BigThreat);
            }
        }
        // tick() only raises game_over and asks for the pending move; the throwing out happens in
        // draw(). Everything read through `spider` has to come before draw(), which empties the
        // creatures and leaves the reference dangling.
        ASSERT_EQ(w.game_over, 1);
        EXPECT_EQ(host.pending_moves, 1);
        // It stopped 0.3 of the way.
        EXPECT_NEAR(spider.progress, 0.3, 0.02);
        // A frame without a picture: the places, zones and catch run, nothing is drawn.
        std::vector<std::vector<quelvara2_engine::qvl3d::warp::ObjectStage>> stages;
        w.draw(host, quelvara2_engine::qvl3d::warp::View {}, nullptr, stages);
        // The film is queued to run after the display, so it appears here and not among the
        // commands run at once.
        EXPECT_EQ(host.queued, std::vector<std::string> { "(cinema=46)" });
        EXPECT_EQ(host.runs, row.runs);
        EXPECT_EQ(host.views_set, std::vector<std::int32_t> { row.view });
        EXPECT_FALSE(w.active);
        EXPECT_TRUE(w.creatures.empty());
        EXPECT_TRUE(host.fatals.empty());
    }
}

TEST(Q2Web, WaysOutOfTheWeb)
{
    struct Row {
        std::int32_t from, dest;
        bool taken;
        std::vector<std::string> runs;
        std::int32_t key;
    };
    // None of these clicks is taken, so the ordinary move goes ahead in each row. Only the way to
    // 314 clears the key and ends the visit; 201 to 200 just runs its two commands.
    Row const rows[] = {
        { 201, 200, false, { "(FuiteToileAraig=1)", "(NextWarpInvalide=1)" }, 1 },
        { 198, 199, false, {}, 1 },
        { 264, 314, false, {}, 0 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " to " << row.dest);
        FakeHost host;
        Web w = entered(host, 1, 205);
        // A spider still walking would take the click and hide the way out being tested.
        stand(w.creatures[0], 265);
        host.current = row.from;
        host.runs.clear();
        EXPECT_EQ(w.move_click(host, row.dest), row.taken);
        EXPECT_EQ(host.runs, row.runs);
        EXPECT_EQ(host.key, row.key);
        EXPECT_EQ(w.active, row.key == 1);
    }
}

TEST(Q2Web, TheArrivingSmallSpiderTurnsToThePlayer)
{
    FakeHost host;
    Web w = entered(host, 1, 205);
    Creature& spider = w.creatures[0];
    stand(spider, 264);
    spider.to = 263;
    // Close enough to the end for one tick to finish the step: `from` takes over the target 263,
    // progress returns to zero and a new turn begins.
    spider.progress = 0.99f;
    host.current = 205;
    w.tick(host);
    EXPECT_EQ(spider.from, 263);
    EXPECT_EQ(spider.progress, 0.0f);
    EXPECT_NE(spider.turn_step, 0.0f);
}

// ---- The layout file

TEST(Q2Web, LayoutCases)
{
    std::vector<Vec3> three { { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } };
    struct Row {
        char const* name;
        std::string text;
        std::size_t points;
        std::vector<std::string> messages;
    };
    std::vector<Vec3> seventy(70, Vec3 { 1, 1, 1 });
    // Views 201 to 265 make 65 points, so reading 70 records stops at 65 without a message. A bad
    // number is reported but its point is kept, whereas a record without the matrix adds no point.
    // The matrix is recognised by its nine numbers, not by the bracket, as the last row shows.
    Row const rows[] = {
        { "70 records", vue_text(seventy), 65, {} },
        { "first number 200", vue_text(three, 200), 3, { "fill_coord_warps() err num_warp(200.000000)" } },
        { "no matrix", "frame 201\n{ [1 0 0 1 0 0 0 0 1 1 2 3] }\n", 0, { "fill_coord_warps() err '[' Point 0 " } },
        { "second record without matrix", "frame 201 [1 0 0 0 1 0 0 0 1 1 2 3]\nframe 202 [ ] 4 5 6\n", 1, { "fill_coord_warps() err '[' Point 1 " } },
        { "no numbers", "frame x [1 0 0 0 1 0 0 0 1 a b c]", 1, { "fill_coord_warps() err num_warp(0.000000)" } },
        { "frame alone", "frame", 0, { "fill_coord_warps() err num_warp(0.000000)", "fill_coord_warps() err '[' Point 0 " } },
        { "four bytes", "fram", 0, {} },
        { "no record", "nothing here at all", 0, {} },
        { "matrix at the very end", "frame 201 1 0 0 0 1 0 0 0 1", 1, {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto layout = parse_vue(0, bytes(row.text));
        EXPECT_EQ(layout.points.size(), row.points);
        EXPECT_EQ(layout.messages, row.messages);
    }
    auto layout = parse_vue(0, bytes(vue_text(three, 200)));
    // Points are stored in the order they are read, not by their frame number: the record numbered
    // 200 still fills place 0.
    EXPECT_EQ(layout.points[0], (Vec3 { 1, 2, 3 }));
    // A word that is no number reads as zero but uses up its place, so in "ab 7 c" the 7 stays the
    // second coordinate.
    auto odd = parse_vue(0, bytes("frame 230 [1 0 0 0 1 0 0 0 1 -12.5, 3 .5]\nframe 231 [1 0 0 0 1 0 0 0 1 ab 7 c]"));
    ASSERT_EQ(odd.points.size(), 2u);
    EXPECT_EQ(odd.points[0], (Vec3 { -12.5f, 3.0f, 0.5f }));
    EXPECT_EQ(odd.points[1], (Vec3 { 0.0f, 7.0f, 0.0f }));
}

TEST(Q2Web, LayoutNumbersAgreeWithStrtod)
{
    // These cover bare signs, an empty token and the limits of a float: 16777217 is 2^24 + 1,
    // which a float rounds to 16777216, and the long run of nines lies beyond the largest float.
    char const* const tokens[] = { "12.5", "-0.001", "123456789.123", "+7", "3.", ".25", "-.75", "0.1", "16777217", "1e5", "-", "+", "",
        "340282356779733661637539395458142568448", "99999999999999999999999999999999999999999", "0.000000000000000000000000000000000000000000001" };
    for (char const* token : tokens) {
        SCOPED_TRACE(token);
        // The trailing 9 would show up as the value if an empty token were skipped instead of read
        // as zero.
        std::string const text = std::string("  ") + token + ", 9";
        auto [value, next] = atof_skip(0, bytes(text), 0);
        // The format has no exponent: the C library reads up to the 'e'.
        std::string number(token);
        number = number.substr(0, number.find('e'));
        // The value passes through a float before the comparison, as atof_skip() returns a double
        // that holds only float precision.
        double const oracle = static_cast<double>(static_cast<float>(std::strtod(number.c_str(), nullptr)));
        EXPECT_EQ(value, oracle);
        (void)next;
    }
    // The next token: past the token at the position given (letters,
    // digits, '-' and '.'), then past everything else.
    struct Next {
        char const* text;
        std::size_t pos, next;
    };
    // From 0, "  12.5, 9" gives 2: no token starts at the blank, so only the blanks are passed,
    // although the value read there is already 12.5. From 2 the token ends at 6 and the comma and
    // blank lead to 8. A '+' belongs to no token, and a position past the end comes back as the
    // length.
    Next const nexts[] = { { "  12.5, 9", 0, 2 }, { "  12.5, 9", 2, 8 }, { "+7, 9", 0, 1 }, { "ab-c.d  x", 0, 8 }, { "5", 9, 1 }, { "", 0, 0 } };
    for (auto const& n : nexts)
        EXPECT_EQ(atof_skip(0, bytes(n.text), n.pos).second, n.next) << n.text << " from " << n.pos;
    EXPECT_EQ(atof_skip(0, bytes("5"), 9).first, 0.0);
}

TEST(Q2Web, AnUnreadableLayoutIsFatal)
{
    FakeHost host;
    host.files.clear();
    Web w;
    // A point from before shows that a failed read leaves the old layout in place.
    w.points = { Vec3 { 1, 2, 3 } };
    w.read_vue(host);
    EXPECT_EQ(host.fatals, std::vector<std::string> { "Fichier introuvable:pz_araig\\toile.vue" });
    EXPECT_EQ(w.points.size(), 1u);

    // A layout that can be read replaces the old points even when it is reported as fatal.
    FakeHost hostile;
    hostile.files["pz_araig/toile.vue"] = bytes(vue_text(points(), 200));
    w.read_vue(hostile);
    EXPECT_EQ(hostile.fatals.front(), "fill_coord_warps() err num_warp(200.000000)");
    EXPECT_EQ(w.points.size(), 65u);
}

// ---- Click zones

TEST(Q2Web, ZoneHalfAngles)
{
    // The angle is a fixed size divided by the distance, so a spider twice as far away gets half
    // the angle. The last argument picks the size: 3 gives the wider zone.
    EXPECT_EQ(zone_half_angle(0, 200.0, 1), static_cast<float>(-18.84955644607544 / 200.0));
    EXPECT_EQ(zone_half_angle(0, 200.0, 3), static_cast<float>(-25.132741928100586 / 200.0));
    EXPECT_NEAR(zone_half_angle(0, 200.0, 1), -0.0942, 1e-4);
    EXPECT_NEAR(zone_half_angle(0, 200.0, 3), -0.1257, 1e-4);
}

TEST(Q2Web, AClickOnTheSpiderIsTheWebs)
{
    struct Row {
        std::int32_t stage;
        std::int32_t in_hand;
        float ahead; // +200 ahead of the camera, -200 behind it
        bool taken;
        std::vector<std::string> runs;
        std::int32_t sword;
    };
    // 11 is the host's number for EPEE, so that row strikes and sets the counter to 2 instead of
    // starting a dialogue. The last row differs from the first only in the spider being behind the
    // camera.
    Row const rows[] = {
        { 1, 0, 200.0f, true, { "(dial=187)" }, 0 },
        { 4, 0, 200.0f, true, { "(dial=188)" }, 0 },
        { 3, 0, 200.0f, true, { "(dial=189)" }, 0 },
        { 3, 11, 200.0f, true, {}, 2 },
        { 1, 0, -200.0f, false, {}, 0 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << "stage " << row.stage << " ahead " << row.ahead);
        FakeHost host;
        host.in_hand = row.in_hand;
        Web w;
        w.active = true;
        w.stage = row.stage;
        // The player's view at the origin, the spider's straight ahead at eye level.
        w.points = { Vec3 { 0, 0, 0 }, Vec3 { 0, row.ahead, 60 } };
        w.creatures.push_back(small_spider(202));
        // The zones are built for the player at 201 before any click or hover, as both test
        // against them.
        w.build_quads(0, 201);
        quelvara2_engine::camera::Camera camera(0, 640, 480);
        bool pending = true;
        EXPECT_EQ(w.zone_click(host, camera, pending), row.taken);
        // A click the web takes is cleared so that nothing else acts on it; one it leaves stays
        // pending.
        EXPECT_EQ(pending, !row.taken);
        EXPECT_EQ(host.runs, row.runs);
        EXPECT_EQ(w.sword, row.sword);
        EXPECT_EQ(w.hover(0, camera), row.taken);
    }
}

TEST(Q2Web, ZoneTestsEdges)
{
    Zone const square { Vec3 { -1, -1, 10 }, Vec3 { 1, -1, 10 }, Vec3 { 1, 1, 10 }, Vec3 { -1, 1, 10 } };
    // The direction runs through the middle of the square. The test does not fix which winding
    // counts as inside, only that reversing the corners reverses the answer.
    bool const centre = inside(0, Vec3 { 0, 0, 1 }, square);
    // The winding decides which side is in; the opposite direction is never inside both ways.
    EXPECT_NE(centre, inside(0, Vec3 { 0, 0, 1 }, Zone { square[3], square[2], square[1], square[0] }));
    // With no edges there is nothing to put the direction outside, so an empty zone contains every
    // direction.
    EXPECT_TRUE(inside(0, Vec3 { 5, 5, 5 }, std::span<const Vec3> {}));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a check that only rejects when a comparison holds would
    // wrongly let this direction in.
    EXPECT_FALSE(inside(0, Vec3 { nan, 0, 1 }, square));
}

} // namespace

} // namespace engine_web_test
