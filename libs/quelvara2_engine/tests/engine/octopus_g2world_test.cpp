// The octopus fight over the generated installation's octopus worlds
// (tools/g2world --variant puzzles, tools/g2world/g2setB.py): the set-up's
// tentacle against the C library's generator, strikes and the player's
// energy, drive-backs with and without the crystal, a tentacle that
// vanishes and opens its view, the sight cursor, and sprite names that
// would leave their folder.
#include "quelvara2_engine/engine/engine.h"

#include "puzzle_world.h"

#include "quelvara2_engine/camera/rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine_octopus_g2world_test {

namespace {

using namespace quelvara2_engine::engine;
using namespace quelvara2_engine::engine::testing::puzzle_world;
using quelvara2_engine::engine::testing::events_of;
namespace dn = quelvara2_data::defnames;
using Step = event::PuzzleStep;

// The oracle: the C library's generator, as it is written in C.
struct CRand {
    // Unsigned, so that the multiplication below wraps modulo 2^32 as the generator requires;
    // signed overflow would be undefined.
    std::uint32_t seed;
    // Steps the seed and returns bits 16 to 30 of it, a number from 0 to 32767. From seed 0 the
    // new seed is 2531011, and 2531011 >> 16 gives 38; the next call gives 7719.
    std::int32_t next()
    {
        seed = seed * 214013u + 2531011u;
        return static_cast<std::int32_t>((seed >> 16) & 0x7fff);
    }
};

// Turns the view to a yaw (degrees, as the fight reads it) without pitch.
void look_at(Engine& e, float degrees)
{
    // Since the sign of the turn is not known here, both directions are tried and the result is
    // read back. The orientation is replaced, not added to, so a call gives the same view wherever
    // the camera looked before.
    auto& c = e.camera_mut();
    // The yaw is read from the view direction (x, z), 90 degrees straight
    // ahead; which way the turn goes is the camera's business.
    for (float turn : { 90.0f - degrees, degrees - 90.0f }) {
        float const radians = turn * std::numbers::pi_v<float> / 180.0f;
        c.orientation = quelvara2_engine::camera::matrix_to_quat(c.fpu,
            quelvara2_engine::camera::axis_angle(c.fpu, quelvara2_engine::camera::Vec3 { 0.0f, 1.0f, 0.0f }, radians));
        // The yaw is measured with the fight's own conversion, along the ray through the centre of
        // the view, so a match here means that the fight sees the same angle.
        float const yaw = octopus::octopus_degrees(c.fpu, quelvara2_engine::camera::direction_angles(c.fpu, c.ray(c.cx, c.cy)).first);
        // The difference is wrapped before it is compared, as the same direction can be written
        // with angles a full turn apart. Half a degree leaves room for the rounding of the float
        // rotation.
        if (std::fabs(octopus::wrap180(0, yaw - degrees)) < 0.5)
            return;
    }
    // This marks the test as failed but does not stop it; the camera keeps the last turn tried.
    ADD_FAILURE() << "cannot look at " << degrees;
}

// Gives the animation slot behind part j of the first tentacle, open to change, so that a test can
// put the part on any frame. The reference points into the engine's slots, so it is best asked for
// again after a step that may rebuild them.
AnimSlot& part(Engine& e, std::size_t j)
{
    auto const slot = e.marbles_fight().fight.tentacles[0].parts[j];
    EXPECT_TRUE(slot.has_value()) << j;
    // A missing part has already been reported above; falling back to slot 0 avoids reading an
    // empty optional, and at() throws if there are no slots at all.
    return e.anims_mut().slots.at(slot.value_or(0));
}

std::unique_ptr<Engine> in_view_sixteen(std::uint32_t seed = 12345)
{
    auto e = started();
    // The seed has to be set before entering the view, because the fight's set-up draws from it.
    // The events of the set-up are dropped at the end, so that a test sees just the commands it
    // causes.
    e->set_seed(seed);
    go(*e, "quelvara.wam", 16);
    look_at(*e, -90.0f); // sector 1, where the tentacle numbered 1 stands
    (void)e->take_events();
    return e;
}

TEST(Q2OctopusFight, ViewSixteenTakesItsOneTentacle)
{
    // Seed 0, an ordinary one and one with the top bit set, so that the unsigned wrap of the
    // generator is covered as well.
    for (std::uint32_t seed : { 0u, 12345u, 0xDEADBEEFu }) {
        auto e = started();
        e->set_seed(seed);
        (void)e->take_events();
        go(*e, "quelvara.wam", 16);
        EXPECT_EQ(e->puzzle_key(), 6);
        auto const routines = steps(*e, Step::Routine);
        EXPECT_TRUE(std::any_of(routines.begin(), routines.end(), [](auto const& p) { return p.routine == 0x49A8C0; }));
        auto const& f = e->marbles_fight().fight;
        EXPECT_TRUE(f.view16);
        EXPECT_TRUE(f.sight.has_value());
        EXPECT_EQ(f.count, 1);
        // Tentacles are indexed from 0 but numbered from 1: index 0 is the tentacle numbered 1.
        auto const& t = f.tentacles[0];
        ASSERT_TRUE(t.present);
        EXPECT_FALSE(f.tentacles[1].present);
        EXPECT_EQ(t.direction, 1);
        EXPECT_EQ(t.alive, 6);
        EXPECT_EQ(t.blows, 5);
        EXPECT_EQ(t.state, octopus::kWaiting);
        EXPECT_EQ(t.hits, (std::array<std::int32_t, 6> { 6, 6, 6, 6, 6, 6 }));
        // One draw a part for its starting frame, one for the attack timer.
        CRand oracle { seed };
        for (std::size_t j = 0; j < 6; ++j) {
            ASSERT_TRUE(t.parts[j].has_value());
            auto const& slot = e->anims().slots[*t.parts[j]];
            // Scales a draw to a frame from 0 to 40, where 40 comes only from the largest draw,
            // 32767. With seed 0 the first draw, 38, gives 1520 / 32767 = 0, and the second, 7719,
            // gives 308760 / 32767 = 9. The order of the parts matters, as each takes the next
            // draw.
            EXPECT_EQ(slot.frame, oracle.next() * 40 / 32767) << seed << " part " << j;
            EXPECT_TRUE(slot.visible);
            EXPECT_EQ(slot.id, id(*e, dn::kCharacters, "GDP_TENTA1"));
        }
        // The timer is the seventh draw, after the six parts, and lies between 10 and 61.
        EXPECT_EQ(t.timer, 10 + oracle.next() * 51 / 32767) << seed;
        // Equal seeds show that the set-up made these seven draws and no others. An extra draw
        // would shift every random choice that follows.
        EXPECT_EQ(e->seed(), oracle.seed);
        ASSERT_TRUE(t.body.has_value());
        EXPECT_EQ(e->anims().slots[*t.body].id, id(*e, dn::kCharacters, "GDP_CORPS_V1"));
        EXPECT_FALSE(t.warp.has_value());
    }
}

TEST(Q2OctopusFight, OutsideViewSixteenNoTentacleIsTaken)
{
    // The selection table holds a 1 only for tentacle 1 of view 16: the
    // small octopus of view 3 never fights, as in the original.
    auto e = started();
    go(*e, "quelvara.wam", 3);
    EXPECT_EQ(e->puzzle_key(), 6);
    auto const& f = e->marbles_fight().fight;
    EXPECT_FALSE(f.view16);
    EXPECT_EQ(f.selection, (std::array<std::int32_t, 5> { 0, 0, 0, 0, 0 }));
    EXPECT_EQ(f.count, 0);
    EXPECT_FALSE(f.tentacles[0].present);
    (void)e->take_events();
    // Twenty ticks with no tentacle must neither start an attack nor count as a win: a count of 0
    // from the start is not the same as a last tentacle beaten.
    for (int k = 0; k < 20; ++k)
        e->octopus_tick();
    EXPECT_TRUE(commands(*e).empty());
    EXPECT_EQ(e->puzzle_key(), 6);
}

TEST(Q2OctopusFight, ADeadPartStaysHiddenButKeepsItsPlace)
{
    auto e = started();
    set(*e, "BigTenta2Died", 1);
    // The variable is set before the view is entered, because the set-up reads it. Its number is
    // one higher than the part's index, so BigTenta2Died is about part 1.
    go(*e, "quelvara.wam", 16);
    auto const& t = e->marbles_fight().fight.tentacles[0];
    EXPECT_EQ(t.alive, 5);
    // The hits of a dead part are filled in like the others, so they do not tell whether a part is
    // alive; the hidden, stopped animation and the lower count do.
    EXPECT_EQ(t.hits[1], 6);
    EXPECT_FALSE(part(*e, 1).visible);
    EXPECT_FALSE(part(*e, 1).running);
    EXPECT_TRUE(part(*e, 0).visible);
}

// Makes tentacle 0 strike with part j: ready, then its loop's end.
void strike_with(Engine& e, std::size_t j)
{
    // Setting the state by hand skips the attack timer, so a strike can be started from any state,
    // even while the tentacle recovers.
    e.marbles_fight_mut().fight.tentacles[0].state = octopus::kReady;
    part(e, j).frame = 44;
    e.octopus_tick();
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run.
    ASSERT_EQ(e.marbles_fight().fight.tentacles[0].state, octopus::kStriking);
    ASSERT_EQ(e.marbles_fight().fight.tentacles[0].striking, static_cast<std::int32_t>(j));
    ASSERT_EQ(part(e, j).click, 5);
}

TEST(Q2OctopusFight, FacedItStrikesAndTheFourthStrikeLoses)
{
    auto e = in_view_sixteen();
    set(*e, "EnergieJoueur", 3);
    // This refers to the live tentacle, so the checks below see each tick's changes without asking
    // again.
    auto const& t = e->marbles_fight().fight.tentacles[0];
    // The attack timer runs down while the tentacle is faced.
    std::int32_t const timer = t.timer;
    // Runs one tick fewer than the timer holds, so the tentacle must still be waiting. With a
    // timer of 13 that is 12 ticks, and the 13th makes it ready. The timer was copied beforehand
    // because the live one counts down.
    for (std::int32_t k = 1; k < timer; ++k)
        e->octopus_tick();
    EXPECT_EQ(t.state, octopus::kWaiting);
    EXPECT_TRUE(t.faced);
    e->octopus_tick();
    EXPECT_EQ(t.state, octopus::kReady);
    // With an energy of 3 the first three strikes leave 2, 1 and 0, and the fourth finds nothing
    // left to take and loses the fight.
    for (std::int32_t strike = 1; strike <= 4; ++strike) {
        (void)e->take_events();
        strike_with(*e, 2);
        // Frame 62 is where the blow lands: the next tick plays the sound, takes the energy and
        // sets click back from 5 to 0. The frame is set by hand, as octopus_tick is called here
        // without the passes that draw.
        part(*e, 2).frame = 62;
        e->octopus_tick();
        auto const cmds = commands(*e);
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.front(), "(NewSound=303)") << strike;
        EXPECT_EQ(part(*e, 2).click, 0);
        if (strike < 4) {
            EXPECT_EQ(var(*e, "EnergieJoueur"), 3 - strike);
            EXPECT_NE(e->puzzles().shake.step, 0u) << "the view shakes";
            EXPECT_EQ(e->puzzle_key(), 6);
            // The strike is over once the part is back at its loop.
            part(*e, 2).frame = 20;
            e->octopus_tick();
            EXPECT_EQ(t.state, octopus::kWaiting);
        } else {
            // The whole list is compared, so the losing strike must send the sound first, then the
            // chapter, and nothing else.
            EXPECT_EQ(cmds, (std::vector<std::string> { "(NewSound=303)", "(chapter=201)" }));
            EXPECT_EQ(steps(*e, Step::OctopusQuit).size(), 1u);
            EXPECT_EQ(steps(*e, Step::OctopusScan).size(), 1u);
            EXPECT_EQ(e->puzzle_key(), 0);
            EXPECT_FALSE(e->marbles_fight().fight.sight.has_value());
        }
    }
}

TEST(Q2OctopusFight, WhileOneStrikesTheFacedFlagsFreeze)
{
    auto e = in_view_sixteen();
    // One tick while looking at sector 1 sets the flag, which the later steps try to change.
    e->octopus_tick();
    ASSERT_TRUE(e->marbles_fight().fight.tentacles[0].faced);
    strike_with(*e, 0);
    // Yaw 0 is outside the tentacle's sector, so the flag would fall if it were worked out again;
    // during a strike it is not.
    look_at(*e, 0.0f);
    e->octopus_tick();
    EXPECT_TRUE(e->marbles_fight().fight.tentacles[0].faced);
    // A gap between sectors leaves the flags as they were.
    part(*e, 0).frame = 10;
    e->octopus_tick();
    ASSERT_EQ(e->marbles_fight().fight.tentacles[0].state, octopus::kWaiting);
    // Now the tentacle is waiting, so flags are worked out again, but -45 degrees lies between two
    // sectors and changes nothing. Yaw 0 lies inside another sector and does clear the flag. The
    // two must not be treated alike.
    look_at(*e, -45.0f);
    e->octopus_tick();
    EXPECT_TRUE(e->marbles_fight().fight.tentacles[0].faced);
    look_at(*e, 0.0f);
    e->octopus_tick();
    EXPECT_FALSE(e->marbles_fight().fight.tentacles[0].faced);
}

TEST(Q2OctopusFight, WithoutTheCrystalNothingDrivesItBack)
{
    auto e = in_view_sixteen();
    set(*e, "EnergieJoueur", 3);
    strike_with(*e, 1);
    // The same sight sprite as in the fight with the crystal, but with no crystal in the bag the
    // tick gives no sound and the tentacle goes on striking.
    e->set_sight_sprite(0);
    e->octopus_tick();
    EXPECT_EQ(e->marbles_fight().fight.tentacles[0].state, octopus::kStriking);
    EXPECT_TRUE(commands(*e).empty());
    part(*e, 1).frame = 62;
    e->octopus_tick();
    // The strike ends as if nobody had aimed: the energy goes from 3 to 2.
    EXPECT_EQ(var(*e, "EnergieJoueur"), 2);
}

TEST(Q2OctopusFight, DrivenBackWithTheCrystalUntilEveryPartDies)
{
    auto e = in_view_sixteen();
    auto const crystal = id(*e, dn::kObjects, "CRISTAL_ENGLOUTI");
    e->script_mut()->bag.push_back({ crystal, 4, 5 });
    // The fight looks for the crystal in its tick, not when the bag changes, so one tick must pass
    // before a blow can count. That tick also changes the sprite of the bag entry.
    e->octopus_tick();
    EXPECT_EQ(e->marbles_fight().fight.crystal, 1);
    EXPECT_EQ(e->script()->bag.back().sprite, 123);
    auto const& t = e->marbles_fight().fight.tentacles[0];
    // A first blow: the part blinks, then recovers.
    strike_with(*e, 3);
    (void)e->take_events();
    e->set_sight_sprite(0);
    e->octopus_tick();
    // The sight is cleared after a single tick, so that one aim gives one blow and the ticks that
    // follow are only about the recovery.
    e->set_sight_sprite(std::nullopt);
    EXPECT_EQ(commands(*e), std::vector<std::string> { "(NewSound=301)" });
    EXPECT_EQ(t.hits[3], 5);
    EXPECT_EQ(t.state, octopus::kHurt);
    EXPECT_EQ(t.blink, 6);
    std::vector<bool> blinks;
    // The limit of 10 keeps the loop from running forever if the tentacle never leaves the hurt
    // state; the list compared below would then be too long and fail.
    while (t.state == octopus::kHurt && blinks.size() < 10) {
        e->octopus_tick();
        blinks.push_back(part(*e, 3).visible);
    }
    // The blink count of 6 gives six ticks that hide and show the part in turn. The last one shows
    // it, so a part that survives never stays hidden.
    EXPECT_EQ(blinks, (std::vector<bool> { false, true, false, true, false, true }));
    EXPECT_EQ(t.state, octopus::kRecovering);
    // Each part's last blow kills it; the last part's wins the fight.
    for (std::size_t j = 0; j < 6; ++j) {
        (void)e->take_events();
        strike_with(*e, j);
        // One hit left makes the next blow the deadly one. It is set after the strike has begun
        // and spares five blows for each part.
        e->marbles_fight_mut().fight.tentacles[0].hits[j] = 1;
        e->set_sight_sprite(0);
        e->octopus_tick();
        e->set_sight_sprite(std::nullopt);
        // The variable is numbered from 1, so part 0 sets BigTenta1Died. These are the variables
        // the set-up reads to keep a dead part hidden.
        EXPECT_EQ(var(*e, "BigTenta" + std::to_string(j + 1) + "Died"), 1) << j;
        if (j < 5) {
            EXPECT_EQ(commands(*e), (std::vector<std::string> { "(NewSound=301)", "(NewSound=304)" })) << j;
            EXPECT_FALSE(part(*e, j).visible);
            EXPECT_EQ(part(*e, j).click, 0);
            // Five parts are left after part 0 dies and one after part 4. The tentacle goes
            // straight back to waiting, without the blinking that follows an ordinary blow.
            EXPECT_EQ(t.alive, static_cast<std::int32_t>(5 - j));
            EXPECT_EQ(t.state, octopus::kWaiting);
        } else {
            // The last part sends the winning chapter in place of the sound 304 that the other
            // parts' deaths play.
            EXPECT_EQ(commands(*e), (std::vector<std::string> { "(NewSound=301)", "(chapter=200)" }));
            EXPECT_EQ(steps(*e, Step::OctopusScan).size(), 1u);
            EXPECT_EQ(e->puzzle_key(), 0);
        }
    }
}

TEST(Q2OctopusFight, ASmallTentacleVanishesAndOpensItsView)
{
    // View 3 takes no tentacle; one is set up by hand on its animations.
    auto e = started();
    go(*e, "quelvara.wam", 3);
    // Finds the first animation slot that belongs to a named character. A name without a slot is
    // reported as a failure and gives no value.
    auto const owner_of = [&](std::string_view name) {
        auto const who = id(*e, dn::kCharacters, name);
        for (std::size_t i = 0; i < e->anims().slots.size(); ++i)
            if (e->anims().slots[i].id == who)
                return std::optional<std::size_t>(i);
        ADD_FAILURE() << name;
        return std::optional<std::size_t>();
    };
    auto& f = e->marbles_fight_mut().fight;
    auto& t = f.tentacles[0];
    t.present = true;
    t.state = octopus::kStriking;
    // A tentacle without parts is worn down by this count for the whole of it, not by the hits of
    // each part. Two blows let the test see one that hurts and one that drives it off.
    t.blows = 2;
    t.alive = 1;
    t.direction = 2;
    t.body = owner_of("PTP_CORPS_V2");
    t.warp = owner_of("PTP_TENTA2");
    // The count must agree with the tentacles marked present, since the fight lowers it when one
    // is gone.
    f.count = 1;
    e->anims_mut().slots[*t.warp].visible = false;
    (void)e->take_events();
    // No crystal is put in the bag here and the view is never turned, yet the blows land: this
    // tentacle needs neither. The sight stays set for both blows.
    e->set_sight_sprite(0);
    e->octopus_tick();
    EXPECT_EQ(t.state, octopus::kHurt);
    EXPECT_EQ(t.blows, 1);
    EXPECT_EQ(t.blink2, 8);
    EXPECT_FALSE(e->anims().slots[*t.body].visible);
    // Putting the state and the body back by hand skips the blinking, so that the second blow can
    // land in the very next tick.
    t.state = octopus::kStriking;
    e->anims_mut().slots[*t.body].visible = true;
    e->octopus_tick();
    e->set_sight_sprite(std::nullopt);
    EXPECT_EQ(t.state, octopus::kVanishing);
    EXPECT_FALSE(e->anims().slots[*t.body].visible);
    EXPECT_TRUE(e->anims().slots[*t.warp].visible);
    // One 301 for each of the two blows, then 302 for the vanishing, in that order.
    EXPECT_EQ(commands(*e), (std::vector<std::string> { "(NewSound=301)", "(NewSound=301)", "(NewSound=302)" }));
    // The tentacle is gone only when its vanishing animation has come far enough; frame 35 set by
    // hand stands for that, so no waiting is needed.
    e->anims_mut().slots[*t.warp].frame = 35;
    e->octopus_tick();
    EXPECT_EQ(t.state, octopus::kGone);
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(var(*e, "PoulpeWarp3"), 1);
    EXPECT_FALSE(e->anims().slots[*t.warp].visible);
    std::vector<std::int32_t> kinds;
    for (auto const& z : e->world().wam.view(3)->zones)
        kinds.push_back(z.kind);
    // The zones are read from the loaded world itself, so the change must have been written there
    // and not just announced as an event.
    EXPECT_EQ(kinds, (std::vector<std::int32_t> { 1, 1, 1 }));
}

TEST(Q2OctopusFight, SightCursor)
{
    auto e = started();
    // Outside the fight there is no plan at all, which leaves the centre to the ordinary cursor.
    EXPECT_EQ(e->octopus_cursor(640, 480), std::nullopt);
    go(*e, "quelvara.wam", 16);
    look_at(*e, -90.0f);
    auto const plan = e->octopus_cursor(640, 480);
    ASSERT_TRUE(plan.has_value());
    // The sight is put at half of the size asked for: 640 / 2 = 320 and 480 / 2 = 240.
    EXPECT_EQ(*plan, (std::vector<CentreDraw> { CentreSprite { octopus::kSightBank, 0, 320, 240 } }));
    // The draw pass draws it instead of its own centre cursor.
    e->pass(std::nullopt);
    EXPECT_EQ(e->plan(), *plan);
}

TEST(Q2OctopusFight, ASpriteNameThatLeavesItsFolderIsNotRead)
{
    // "GDP_FUITE1" has the sprite stem "..\": its part would be read from
    // "datas_q2\A1016000.SPW", outside the sprite folder.
    auto e = started();
    go(*e, "annulair.wam", 16);
    auto const& t = e->marbles_fight().fight.tentacles[0];
    ASSERT_TRUE(t.present);
    // Only the part with the bad name is left out. The tentacle, its body and the fight go on
    // without it, so a single name cannot stop the view from opening.
    EXPECT_EQ(t.parts[0], std::nullopt);
    EXPECT_TRUE(t.body.has_value());
    for (auto const& s : e->anims().slots)
        EXPECT_EQ(s.name.find(".."), std::string::npos) << s.name;
    EXPECT_EQ(e->puzzle_key(), 6);
    EXPECT_TRUE(events_of<event::Fatal>(*e).empty());
}

TEST(Q2OctopusFight, ALoadLeavesTheFight)
{
    auto e = started();
    // The record is taken before the fight begins, so loading it must lead out of the fight.
    auto record = e->save_data();
    go(*e, "quelvara.wam", 16);
    ASSERT_TRUE(e->marbles_fight().fight.sight.has_value());
    (void)e->take_events();
    ASSERT_TRUE(e->load_data(record).has_value());
    // The fight is left once, through the same step as a lost one, and not simply forgotten; the
    // sight and the puzzle key are cleared with it.
    EXPECT_EQ(steps(*e, Step::OctopusQuit).size(), 1u);
    EXPECT_FALSE(e->marbles_fight().fight.sight.has_value());
    EXPECT_EQ(e->puzzle_key(), 0);
}

} // namespace

} // namespace engine_octopus_g2world_test
