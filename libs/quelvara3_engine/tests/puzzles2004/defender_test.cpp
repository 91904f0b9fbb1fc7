// The 2004 shooter on the recording host: controls, the ground, lives, the
// scrolling to the gods, hits, pick-ups, the removal walk and a whole game
// won by shooting the three gods.
#include "quelvara3_engine/puzzles2004/defender/defender.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace puzzles2004_defender_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace defender = pz::defender;
using defender::Defender;
using pz::testing::FakeHost;

using pz::testing::Size;
using pz::testing::solid;

std::vector<std::uint8_t> bytes(std::string_view text) { return { text.begin(), text.end() }; }

// ENNA and ZANAT share one position because they are fought one after the other at the same stop.
// Keys left out keep their defaults.
constexpr std::string_view kGodsLevel = "[Dieu] KAMA\nPos 3220 167\n[End]\n[Dieu] ENNA\nPos 6170 190\n[End]\n"
                                        "[Dieu] ZANAT\nPos 6170 190\n[End]\n";

// The order matters for the start height: init takes half of the screen height it sees, 240 of
// 480, before the 800 x 600 picture is opened.
std::unique_ptr<Defender> start(FakeHost& host)
{
    auto d = Defender::init(host);
    (void)host.surface(); // the game's start opens the picture after init
    return d;
}

TEST(E04DefenderStart, InitOrderAndStartValues)
{
    FakeHost host;
    // Init is called directly here, not through start, so that the values are those from before
    // the picture opens.
    auto d = Defender::init(host);
    EXPECT_EQ(host.srand_calls, 1);
    EXPECT_EQ(host.vars.at("DEFENDER_GAGNE"), 0);
    EXPECT_EQ(host.vars.at("DEFENDER_PERDU"), 0);
    EXPECT_EQ(host.mouse, (std::pair<std::int32_t, std::int32_t> { 100, 250 }));
    EXPECT_EQ(host.sounds_loaded.size(), 3u);
    EXPECT_EQ(host.warnings.size(), defender::kBankCount); // no banks: each one warned
    auto const& s = d->state();
    EXPECT_EQ(s.ship_world, (defender::Vec2 { 50.0f, 240.0f })); // half the 480 screen before the picture opens
    EXPECT_EQ(s.lives, 3);
    EXPECT_EQ(s.bombs, 999);
    EXPECT_EQ(s.speed, 40.0f);
    // Without a level file the gods stay at (0, 0) with probability 0.
    EXPECT_EQ(s.gods[defender::kKama].x, 0.0f);
    EXPECT_EQ(s.gods[defender::kKama].probability, 0);
    // Free must give back each sound that init loaded, so the host's list goes from three entries
    // to none.
    d->free(host);
    EXPECT_TRUE(host.sounds_loaded.empty());
}

// One arrow key held for a single input call: the key, where the pointer stands before it, and
// where the helicopter must be afterwards.
struct ArrowCase {
    std::uint8_t vk;
    std::pair<std::int32_t, std::int32_t> pointer;
    defender::Vec2 screen;
};

TEST(E04DefenderShip, ArrowsAndTheirLimits)
{
    // With dt at 0.1 a held arrow moves 30 pixels, as the last case shows (100 to 130). The others
    // start close enough to a limit to cross it: 770 + 30 would be 800 and is held at 780, and 22
    // - 30 would be -8 and is held at 20.
    ArrowCase const cases[] = {
        { 38, { 300, 25 }, { 300.0f, 20.0f } },   // up stops at 20
        { 40, { 300, 590 }, { 300.0f, 620.0f } }, // down has no limit
        { 37, { 22, 300 }, { 20.0f, 300.0f } },   // left stops at 20
        { 39, { 770, 300 }, { 780.0f, 300.0f } }, // right at most W - 20
        { 39, { 100, 300 }, { 130.0f, 300.0f } },
    };
    for (auto const& c : cases) {
        FakeHost host;
        auto d = start(host);
        host.dt = 0.1f;
        host.keys[c.vk] = 1;
        host.mouse = c.pointer;
        d->state().input(host, 800);
        EXPECT_EQ(d->state().ship_screen, c.screen) << int(c.vk);
        // Only x scrolls, so the world and screen heights must agree.
        EXPECT_EQ(d->state().ship_world.y, c.screen.y);
    }
}

TEST(E04DefenderShip, KeysChangeSpeedAndShootAndBomb)
{
    FakeHost host;
    auto d = start(host);
    auto& s = d->state();
    // One press takes 10 off the speed, 40 to 30, and clears the key code so that the same press
    // doesn't count again on the next frame.
    host.code = 24; // O
    s.input(host, 800);
    EXPECT_EQ(s.speed, 30.0f);
    EXPECT_EQ(host.code, 0u);
    s.speed = 10.0f;
    host.code = 24;
    s.input(host, 800);
    EXPECT_EQ(s.speed, 0.0f);
    // At speed 0 no bomb and the key stays; shots fly straight at 500.
    host.code = 44;
    s.input(host, 800);
    EXPECT_EQ(host.code, 44u);
    EXPECT_TRUE(s.shots.empty());
    host.code = 45;
    s.input(host, 800);
    ASSERT_EQ(s.shots.size(), 1u);
    EXPECT_EQ(s.shots[0].vx, 500.0f);
    EXPECT_EQ(s.shots[0].vy, 0.0f);
    s.speed = 40.0f;
    // The right button drops a bomb just as the bomb key does, now that the speed is above 0.
    host.right_clicked = true;
    s.input(host, 800);
    ASSERT_EQ(s.shots.size(), 2u);
    EXPECT_EQ(s.shots[1].kind, defender::kBombShot);
    // A counter of -1 marks a bomb that is still falling; it becomes 0 when the explosion starts.
    EXPECT_EQ(s.shots[1].counter, -1.0f);
    EXPECT_EQ(s.bombs, 999); // dropping does not use the supply up
    EXPECT_EQ(host.played("cata_boulet.wav"), 1u);
}

// The up key is held the whole time to show that it has no effect without energy. The pointer is
// moved along with the helicopter because input takes the position from it: the second step starts
// from the 120 written back by the first.
TEST(E04DefenderShip, WithoutEnergyTheHelicopterFalls)
{
    FakeHost host;
    auto d = start(host);
    auto& s = d->state();
    s.energy = 0.0f;
    s.ship_world = s.ship_screen = { 300.0f, 100.0f };
    host.keys[38] = 1;
    host.dt = 0.1f;
    s.input(host, 800);
    EXPECT_EQ(s.ship_world.y, 120.0f);
    EXPECT_EQ(host.mouse, (std::pair<std::int32_t, std::int32_t> { 300, 120 }));
    host.dt = 0.005f;
    s.input(host, 800);
    // The fall is not proportional to the time step: 0.1 s gave 20 pixels, while 0.005 s, twenty
    // times shorter, still gives 2.2.
    EXPECT_FLOAT_EQ(s.ship_world.y, 122.2f);
}

TEST(E04DefenderGround, BacksOffAlongThePathAndSnapsToPixels)
{
    defender::State s;
    s.prev_world = { 100.0f, 500.0f };
    s.ship_world = { 100.0f, 540.5f };
    // Ground from y 600 down: a probe 10 below T touches it from T.y 590.
    auto const ground = solid({ Size { 800, 100 }, Size { 800, 100 }, Size { 800, 100 }, Size { 800, 100 } });
    // At y 540.5 the probe is at 550.5, well above the ground. Nothing is hit, but a helicopter
    // that has moved is still put on whole pixels, hence 540.
    EXPECT_FALSE(s.ground_hit(ground));
    EXPECT_EQ(s.ship_world, (defender::Vec2 { 100.0f, 540.0f }));
    s.prev_world = { 100.0f, 560.0f };
    s.ship_world = { 100.0f, 640.0f };
    // The end point 640 is inside the ground, so the position is taken back towards the previous
    // one until the probe is clear. It must end above 590 but no further back than the 560 it came
    // from.
    EXPECT_TRUE(s.ground_hit(ground));
    EXPECT_LT(s.ship_world.y, 590.0f);
    EXPECT_GE(s.ship_world.y, 560.0f);
    // A still helicopter keeps its exact position.
    s.prev_world = s.ship_world = { 10.25f, 20.75f };
    EXPECT_FALSE(s.ground_hit(nullptr));
    EXPECT_EQ(s.ship_world, (defender::Vec2 { 10.25f, 20.75f }));
}

TEST(E04DefenderLives, GroundWithoutEnergyCostsALifeAndTheThirdEndsTheGame)
{
    FakeHost host;
    // The bank has to be in the host before start runs, because init is what asks for the banks.
    host.banks["fond_chop.spr"] = solid({ Size { 800, 100 }, Size { 800, 100 }, Size { 800, 100 }, Size { 800, 100 } });
    auto d = start(host);
    auto& s = d->state();
    host.dt = 0.1f;
    for (int life = 3; life >= 1; --life) {
        // Energy is emptied again for each life, since losing one refills it to 100 and the
        // helicopter would stop falling.
        s.energy = 0.0f;
        int frames = 0;
        // The frame limit turns a helicopter that never lands into a failed assertion instead of
        // an endless loop.
        while (s.lives == life && host.var("DEFENDER_PERDU") == 0 && frames < 200) {
            d->frame(host);
            ++frames;
        }
        ASSERT_LT(frames, 200);
        if (life > 1) {
            EXPECT_EQ(s.lives, life - 1);
            EXPECT_EQ(s.energy, 100.0f);
            // One frame at speed 40 and dt 0.1 scrolls 4 pixels, which shows that the same frame
            // goes on scrolling after the reset.
            EXPECT_EQ(s.scroll, 4.0f); // back at 0, then this frame's scroll
            EXPECT_EQ(s.ship_world.x, 50.0f);
        }
    }
    EXPECT_EQ(host.var("DEFENDER_PERDU"), 1);
    auto const flips = host.flips;
    d->frame(host);
    EXPECT_EQ(host.flips, flips); // finished: nothing more is drawn
}

TEST(E04DefenderScroll, ReachesTheFirstGodAndGoesOnWhenItIsBeaten)
{
    FakeHost host;
    host.files[std::string(defender::kLevelFile)] = bytes(kGodsLevel);
    auto d = start(host);
    auto& s = d->state();
    host.dt = 0.1f;
    host.mouse = { 300, 200 };
    int frames = 0;
    // At speed 40 and dt 0.1 a frame covers 4 pixels, so 2600 takes about 650 frames; the limit of
    // 1000 leaves room for that.
    while (!s.gods[defender::kKama].active && frames < 1000) {
        d->frame(host);
        ++frames;
    }
    ASSERT_LT(frames, 1000);
    EXPECT_GE(s.scroll, 2600.0f);
    EXPECT_EQ(s.speed, 0.0f);
    EXPECT_FALSE(s.accelerating);
    float const stopped = s.scroll;
    // A further frame shows that the scroll really stands still during the fight, not just that
    // the speed reads 0.
    d->frame(host);
    EXPECT_EQ(s.scroll, stopped);
    // The god moves on its attractor around its base.
    EXPECT_NEAR(s.gods[defender::kKama].x, 3220.0f, 50.0f);
    // Zero energy is all that marks a god as beaten. The next frame notices it, ends the fight and
    // restores the speed to 40.
    s.gods[defender::kKama].energy = 0.0f;
    d->frame(host);
    EXPECT_EQ(s.speed, 40.0f);
    EXPECT_FALSE(s.gods[defender::kKama].active);
}

TEST(E04DefenderScroll, SecondStopActivatesEnnaThenZanatThenWins)
{
    defender::State s = defender::State::make(defender::Level::parse(kGodsLevel), 600);
    // KAMA has to count as beaten already, or the first stop would hold the scroll before the
    // second is reached.
    s.gods[defender::kKama].energy = 0.0f;
    s.scroll = 5580.0f;
    s.speed = 100.0f;
    // The step is 100 * 0.1 = 10 pixels, enough to reach the second stop from 5580. The return
    // value reports the win, so it stays false until ZANAT, the last god, is beaten.
    EXPECT_FALSE(s.scroll_by(0.1f));
    EXPECT_TRUE(s.gods[defender::kEnna].active);
    EXPECT_EQ(s.speed, 0.0f);
    s.gods[defender::kEnna].energy = 0.0f;
    // Beating ENNA doesn't release the scroll: the same call hands the fight over to ZANAT at the
    // same stop.
    EXPECT_FALSE(s.scroll_by(0.1f));
    EXPECT_FALSE(s.gods[defender::kEnna].active);
    EXPECT_TRUE(s.gods[defender::kZanat].active);
    s.gods[defender::kZanat].energy = 0.0f;
    EXPECT_TRUE(s.scroll_by(0.1f));
    EXPECT_EQ(s.speed, 40.0f);
}

// KAMA's energy after three shots hit him at 20 in one frame: the removal
// walk reaches all three (the second after the third, from the start).
float kama_after_three_hits(bool floor)
{
    FakeHost host;
    host.banks["dieux_chop.spr"] = solid({ Size { 100, 100 }, Size { 100, 100 }, Size { 100, 100 } });
    auto d = start(host);
    d->set_floor_god_energy(floor);
    auto& s = d->state();
    auto& kama = s.gods[defender::kKama];
    // The three values are x, y and energy. Each hit takes 20, so the first one alone brings him
    // to 0 and the other two land on a god with nothing left.
    kama = { 1000.0f, 200.0f, 20.0f };
    kama.active = true;
    for (int k = 0; k < 3; ++k) {
        defender::Shot shot;
        // The shots stand at x 1010 to 1012 and y 210, inside the 100 x 100 picture placed at
        // (1000, 200). With dt at 0 they don't move away before the hit test.
        shot.x = 1010.0f + static_cast<float>(k);
        shot.y = 210.0f;
        shot.frames = 7;
        shot.rate = 15;
        s.shots.push_back(shot);
    }
    host.dt = 0.0f;
    // Banks are found by their place in the array: nine null entries put the gods' pictures at
    // index 9. A change in the order of the bank indices must be followed here.
    s.run_shots(host, std::array<pz::BankRef, defender::kBankCount> { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, host.banks["dieux_chop.spr"] });
    EXPECT_TRUE(s.shots.empty());
    EXPECT_EQ(s.explosions.size(), 3u);
    return kama.energy;
}

TEST(E04DefenderGods, SeveralHitsInOneFrameStopAtZeroWithTheFix)
{
    EXPECT_EQ(kama_after_three_hits(true), 0.0f);
    // Without the floor the hits go on subtracting: 20, 0, -20, -40.
    EXPECT_EQ(kama_after_three_hits(false), -40.0f);
}

TEST(E04DefenderShots, EnemyShotAtLowEnergyLeavesZero)
{
    FakeHost host;
    defender::Banks banks {};
    // The hit test needs the ship's picture for its size: the shot at (510, 310) lies inside 60 x
    // 30 placed at (500, 300).
    banks[defender::kShip] = solid({ Size { 60, 30 } });
    defender::State s;
    s.ship_world = { 500.0f, 300.0f };
    s.energy = 5.0f;
    defender::Shot shot;
    shot.kind = defender::kDeviantShot;
    shot.x = 510.0f;
    shot.y = 310.0f;
    s.shots.push_back(shot);
    s.run_shots(host, banks);
    EXPECT_EQ(s.energy, 0.0f);
    EXPECT_TRUE(s.shots.empty());
    EXPECT_EQ(host.played("cata_exp2.wav"), 1u);
}

TEST(E04DefenderShots, BombKillsADeviantOrExplodesOnTheGround)
{
    FakeHost host;
    defender::Banks banks {};
    banks[defender::kBombBank] = solid({ Size { 10, 10 } });
    banks[defender::kExplosion] = solid(std::vector<std::optional<Size>>(9, Size { 200, 200 }));
    banks[defender::kGround] = solid({ Size { 800, 100 }, Size { 800, 100 }, Size { 800, 100 }, Size { 800, 100 } });
    defender::State s;
    defender::Deviant near;
    near.x = 105.0f;
    near.y = 105.0f;
    s.deviants = { near };
    // A new bomb starts at the helicopter and already moving, so its place and speed are
    // overwritten to hold it on the deviant.
    s.add_bomb();
    s.shots[0].x = 100.0f;
    s.shots[0].y = 100.0f;
    s.shots[0].vx = s.shots[0].vy = 0.0f;
    s.run_shots(host, banks);
    EXPECT_TRUE(s.shots.empty()); // gone without exploding
    EXPECT_EQ(s.deviants[0].state, 1);
    // A bomb reaching the ground explodes for nine frames at 8 a second.
    defender::Deviant below;
    below.x = 300.0f;
    below.y = 650.0f;
    s.deviants = { below };
    s.add_bomb();
    s.shots[0].x = 250.0f;
    s.shots[0].y = 600.0f; // on the ground's top row; below 600 a shot is gone
    s.shots[0].vy = 0.0f;
    s.run_shots(host, banks);
    ASSERT_EQ(s.shots.size(), 1u);
    // Touching the ground doesn't remove the bomb: it stays in the list while its explosion plays,
    // with the counter going from -1 to 0.
    EXPECT_EQ(s.shots[0].counter, 0.0f);
    // At 8 pictures a second, 0.125 s is exactly one picture, so each call advances the explosion
    // by one and the loop count equals the picture count.
    host.dt = 0.125f;
    int frames = 0;
    while (!s.shots.empty() && frames < 20) {
        s.run_shots(host, banks);
        ++frames;
    }
    EXPECT_EQ(frames, 9);
    // The deviant at (300, 650) is killed by the 200 x 200 explosion, not by touching the bomb,
    // which landed at (250, 600).
    EXPECT_EQ(s.deviants[0].state, 1);
}

TEST(E04DefenderShots, RemovingTheLastOfThreeWalksTheFirstTwoAgain)
{
    std::vector<int> list { 1, 2, 3 };
    std::vector<int> seen;
    // The callback returns true when it has removed the element at i. After such a removal the
    // walk may start over, so whatever the callback does to elements it keeps can happen twice in
    // one walk.
    defender::walk(list, [&](std::size_t i) {
        seen.push_back(list[i]);
        if (list[i] == 3) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    });
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3, 1, 2 }));
}

TEST(E04DefenderDeviants, FireOnlyAtAHelicopterOnTheirLeftAtMost600)
{
    FakeHost host;
    // Three seconds is longer than a deviant's default interval of 2, and its default probability
    // is 100, so neither can be the reason for not firing.
    host.dt = 3.0f;
    defender::State s;
    s.ship_world = { 100.0f, 300.0f };
    defender::Deviant right_of;
    right_of.x = 700.0f;
    right_of.y = 300.0f;
    defender::Deviant left_of = right_of;
    left_of.x = 50.0f;
    s.deviants = { right_of, left_of };
    s.run_deviants(host);
    ASSERT_EQ(s.shots.size(), 1u);
    auto const& shot = s.shots[0];
    EXPECT_EQ(shot.x, 700.0f);
    // The shot leaves 30 pixels above the deviant's own y of 300.
    EXPECT_EQ(shot.y, 270.0f);
    EXPECT_LE(std::sqrt(shot.vx * shot.vx + shot.vy * shot.vy), 600.001f);
    EXPECT_LE(shot.vx, 0.0f);
    // The random values are drawn before it is known whether the deviant fires, so skipping them
    // for one that doesn't would shift the sequence for all that follow.
    EXPECT_EQ(host.rand_calls, 6); // three values for each deviant that fires or not
}

TEST(E04DefenderPickUps, EnergyAtFullIsTakenAndPowerUpsAct)
{
    FakeHost host;
    defender::Banks banks {};
    banks[defender::kShip] = solid({ Size { 60, 30 } });
    defender::State s;
    s.ship_world = { 500.0f, 300.0f };
    s.energies = { defender::Energy { 510.0f, 310.0f } };
    s.power_ups = { defender::PowerUp { 520.0f, 310.0f, defender::kPowerBomb } };
    defender::Deviant d;
    d.x = 700.0f;
    s.deviants = { d };
    s.run_energies(host, banks);
    s.run_power_ups(host, banks);
    // The state starts with full energy, so the pick-up adds nothing and is still used up.
    EXPECT_EQ(s.energy, 100.0f);
    EXPECT_TRUE(s.energies.empty());
    // The supply goes from its starting 999 to 1000, so 999 is a start value and not a ceiling.
    EXPECT_EQ(s.bombs, 1000);
    s.power_ups = { defender::PowerUp { 520.0f, 310.0f, defender::kPowerMegaBomb } };
    s.run_power_ups(host, banks);
    EXPECT_EQ(s.deviants[0].state, 1); // 200 away, inside the 400 radius
}

TEST(E04DefenderDraw, GaugeLivesAndFlip)
{
    FakeHost host;
    host.banks["jauge_chop.spr"] = solid(std::vector<std::optional<Size>>(15, Size { 2, 2 }));
    host.banks["life_chop.spr"] = solid({ Size { 2, 2 } });
    auto d = start(host);
    d->state().energy = 50.0f;
    // Whatever was recorded during the start is dropped, so the lines searched below come from
    // this one frame.
    host.lines.clear();
    d->frame(host);
    // Half energy picks picture 7, the middle one of the fifteen numbered 0 to 14.
    EXPECT_NE(std::ranges::find(host.lines, "aff jauge_chop 7 20 20 1"), host.lines.end());
    EXPECT_NE(std::ranges::find(host.lines, "aff life_chop 0 130 20 1"), host.lines.end());
    // The flip has to come last, as it shows the finished picture; anything drawn after it would
    // miss this frame.
    EXPECT_EQ(host.lines.back(), "flip");
}

TEST(E04DefenderGame, ShootingTheThreeGodsWins)
{
    FakeHost host;
    host.files[std::string(defender::kLevelFile)] = bytes(kGodsLevel);
    // Only the gods get pictures, because hits on them are tested against the picture's size. The
    // other banks are missing, which costs a warning each but doesn't stop the game.
    host.banks["dieux_chop.spr"] = solid({ Size { 200, 200 }, Size { 200, 200 }, Size { 200, 200 } });
    auto d = start(host);
    auto& s = d->state();
    host.dt = 0.05f;
    host.mouse = { 300, 200 };
    int frames = 0;
    while (host.var("DEFENDER_GAGNE") == 0 && frames < 20000) {
        // Speed is 0 only while a god holds the scroll, so it serves as the sign of a fight. Shots
        // then fly level, and from y 200 they cross the 200 pixel high gods placed at y 167 and
        // 190.
        host.clicked = s.speed == 0.0f; // fire during the fights
        d->frame(host);
        ++frames;
    }
    EXPECT_EQ(host.var("DEFENDER_GAGNE"), 1);
    EXPECT_EQ(s.gods[defender::kKama].energy, 0.0f);
    EXPECT_EQ(s.gods[defender::kEnna].energy, 0.0f);
    EXPECT_EQ(s.gods[defender::kZanat].energy, 0.0f);
    EXPECT_EQ(s.lives, 3);
}

} // namespace

} // namespace puzzles2004_defender_test
