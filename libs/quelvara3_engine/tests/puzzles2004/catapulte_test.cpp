// The 2004 artillery duel on the recording host: the title's buttons, the
// player's shot and its speed, impacts on the ground, the wall and the
// blocks, the win, and the aiming line against an independent line drawer.
#include "quelvara3_engine/puzzles2004/catapulte/catapulte.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace puzzles2004_catapulte_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace catapulte = pz::catapulte;
using catapulte::Catapulte;
using pz::testing::FakeHost;
namespace w = quelvara_test_support::q3spr;

using pz::testing::Size;
using pz::testing::solid;

// Solid 40 x 20 sprites each at its own stored position.
pz::BankRef placed(std::vector<std::array<std::int16_t, 2>> const& origins)
{
    w::BankSpec spec;
    spec.flags = 120 | 0x800u;
    for (std::uint32_t i = 0; i < 256; ++i) {
        spec.palette32[i] = i * 0x010305u;
        spec.palette555[i] = static_cast<std::uint16_t>(i * 0x0421u);
    }
    // Sprite k is filled with palette index 10 + k, so each sprite has its own colour and none
    // uses index 0.
    for (std::size_t k = 0; k < origins.size(); ++k) {
        w::Sprite s;
        s.width = 40;
        s.origin = origins[k];
        std::vector<w::Run> row;
        // Five runs of 8 pixels make up the width of 40; the run lengths must add up to s.width.
        for (int x = 0; x < 40; x += 8)
            row.push_back(w::colour(std::vector<std::uint32_t>(8, std::uint32_t(10 + k))));
        s.rows.assign(20, row);
        spec.sprites.push_back(s);
    }
    // The bank is written to bytes and parsed again, so the game gets it through the real bank
    // parser.
    return std::make_shared<const quelvara3_data::spr::Bank>(*quelvara3_data::spr::Bank::parse(w::write_bank(spec), false));
}

// The title's five sprites: the exit button 3 at (100, 400), start 4 at (300, 400).
pz::BankRef title() { return placed({ { 0, 0 }, { 0, 0 }, { 0, 0 }, { 100, 400 }, { 300, 400 } }); }

// Skips the title by setting the screen and state directly after init; tests that need a bank put
// it in the host before calling this.
std::unique_ptr<Catapulte> on_field(FakeHost& host)
{
    auto c = Catapulte::init(host);
    c->screen = catapulte::kField;
    c->state = catapulte::kAiming;
    return c;
}

TEST(E04CatapulteTitle, StartAndExitButtons)
{
    FakeHost host;
    host.banks["Cata_Ecran1.spr"] = title();
    auto c = Catapulte::init(host);
    EXPECT_EQ(c->marker.x, 248.0f);
    host.clicked = true;
    // Inside the start sprite, which covers x 300 to 339 and y 400 to 419.
    host.mouse = { 310, 405 };
    c->frame(host);
    EXPECT_EQ(c->screen, catapulte::kField);
    EXPECT_EQ(c->state, catapulte::kAiming);
    EXPECT_GE(c->ball.wind, -10.0f);
    EXPECT_LT(c->ball.wind, 10.0f);
    FakeHost exit_host;
    exit_host.banks["Cata_Ecran1.spr"] = title();
    auto e = Catapulte::init(exit_host);
    exit_host.clicked = true;
    exit_host.mouse = { 110, 405 };
    // The exit click must end the frame before it flips, so the count is taken just before that
    // frame.
    auto const flips = exit_host.flips;
    e->frame(exit_host);
    EXPECT_EQ(exit_host.var("CATA_CLIC_EXIT"), 1);
    EXPECT_EQ(exit_host.flips, flips);
}

TEST(E04CatapulteTitle, AfterAWinTheStartButtonDoesNothing)
{
    FakeHost host;
    host.banks["Cata_Ecran1.spr"] = title();
    // The same flag the game sets on a win; init reads it and places the marker at 548 instead of
    // 248.
    host.flags[21] = 1;
    auto c = Catapulte::init(host);
    EXPECT_EQ(c->marker.x, 548.0f);
    EXPECT_EQ(c->marker.y, 328.0f);
    host.clicked = true;
    host.mouse = { 310, 405 };
    c->frame(host);
    EXPECT_EQ(c->screen, catapulte::kTitleScreen);
    // The click is used up even though the button does nothing.
    EXPECT_FALSE(host.clicked);
}

TEST(E04CatapulteShot, SpeedFollowsTheClickUpTo500)
{
    struct Case {
        std::pair<std::int32_t, std::int32_t> aim;
        float speed;
    };
    // The ball starts at (125, 534). The first aim is 100 pixels away and gives a speed of 200;
    // the second is about 720 pixels away and is held at 500.
    for (auto const& k : { Case { { 225, 534 }, 200.0f }, Case { { 700, 100 }, 500.0f } }) {
        FakeHost host;
        auto c = on_field(host);
        host.mouse = k.aim;
        host.clicked = true;
        c->frame(host);
        ASSERT_EQ(c->state, catapulte::kPlayerFlight);
        // The flight starts on the next frame: the launch velocity stands.
        EXPECT_NEAR(std::sqrt(c->ball.vx * c->ball.vx + c->ball.vy * c->ball.vy), k.speed, 0.01f);
        EXPECT_EQ(host.played("cata_tir.wav"), 1u);
    }
}

TEST(E04CatapulteShot, AClickOnTheBallsStartStillLands)
{
    FakeHost host;
    auto c = on_field(host);
    // Aiming at the ball's own start gives a line of length zero, which has no direction. Dividing
    // by that length would give NaN, and a NaN position would never compare as having reached the
    // ground.
    host.mouse = { 125, 534 };
    host.clicked = true;
    c->frame(host);
    host.dt = 0.05f;
    // The limit of 100 frames, 5 seconds of flight at 0.05 each, keeps a ball that never lands
    // from hanging the test.
    for (int k = 0; k < 100 && c->state == catapulte::kPlayerFlight; ++k)
        c->frame(host);
    EXPECT_EQ(c->state, catapulte::kPause);
    EXPECT_TRUE(std::isfinite(c->ball.x));
    ASSERT_EQ(c->fires.size(), 1u);
    EXPECT_GE(c->fires[0].y, 550.0f);
    EXPECT_EQ(host.played("cata_exp.wav"), 1u);
}

TEST(E04CatapulteImpacts, WallGroundAndBlocks)
{
    struct Case {
        std::string_view what;
        float x, y;
        std::int32_t opponent_hits_after;
        std::string_view sound;
    };
    Case const cases[] = {
        { "ground", 200.0f, 555.0f, 0, "cata_exp.wav" },
        { "wall", 395.0f, 400.0f, 0, "cata_exp.wav" },
        { "opponent's block", 680.0f, 555.0f, 1, "cata_exp2.wav" },
    };
    for (auto const& k : cases) {
        FakeHost host;
        host.banks["Cata_mur.spr"] = solid({ Size { 20, 40 } });
        host.banks["Cata_bloc.spr"] = solid({ Size { 100, 40 }, Size { 100, 40 }, Size { 100, 40 }, Size { 100, 40 } });
        auto c = on_field(host);
        // The flight is set up by hand, without a click. At a speed of 10 and a step of 0.05 the
        // launch velocity moves the ball just half a pixel, so the starting position decides what
        // it hits.
        c->state = catapulte::kPlayerFlight;
        c->ball.x = k.x;
        c->ball.y = k.y;
        c->ball.vx = 0.0f;
        c->ball.vy = 10.0f;
        c->ball.wind = 0.0f;
        host.dt = 0.05f;
        c->frame(host);
        EXPECT_EQ(c->state, catapulte::kPause) << k.what;
        EXPECT_EQ(c->opponent_hits, k.opponent_hits_after) << k.what;
        EXPECT_EQ(host.played(k.sound), 1u) << k.what;
    }
}

TEST(E04CatapulteGame, TheFourthBlockHitWinsAndReturnsToTheTitle)
{
    FakeHost host;
    host.banks["Cata_bloc.spr"] = solid({ Size { 100, 40 }, Size { 100, 40 }, Size { 100, 40 }, Size { 100, 40 } });
    auto c = on_field(host);
    // Three hits, each answered by the opponent, then the fourth.
    for (int hit = 0; hit < 4; ++hit) {
        c->state = catapulte::kPlayerFlight;
        // The same position and velocity as the opponent's block case above. Setting the state and
        // ball afresh also drops the opponent's shot from the previous round, which is never
        // flown.
        c->ball = { 0.0f, 10.0f, 680.0f, 555.0f, 0.0f, 0.0f, 1.0f, 0.0f };
        host.dt = 0.05f;
        auto const flips = host.flips;
        c->frame(host);
        EXPECT_EQ(c->state, catapulte::kPause);
        if (hit < 3) {
            EXPECT_EQ(c->opponent_hits, hit + 1);
            // After a second the opponent fires.
            host.now += 1.5;
            c->frame(host);
            EXPECT_EQ(c->state, catapulte::kEnemyFlight);
            EXPECT_EQ(c->ball.x, 675.0f);
        } else {
            EXPECT_TRUE(c->won);
            EXPECT_EQ(host.flags[21], 1);
            EXPECT_EQ(host.flips, flips); // the winning frame draws nothing
        }
    }
    // The win is recorded at once, but the title comes back only after the pause has run out.
    host.now += 1.5;
    c->frame(host);
    EXPECT_EQ(c->screen, catapulte::kTitleScreen);
    EXPECT_EQ(c->marker.x, 548.0f);
}

TEST(E04CatapulteGame, FourHitsOnTheOwnBlockOnlyReset)
{
    FakeHost host;
    host.banks["Cata_bloc.spr"] = solid({ Size { 100, 40 }, Size { 100, 40 }, Size { 100, 40 }, Size { 100, 40 } });
    auto c = on_field(host);
    // One short of the fourth hit. The opponent's count starts above zero so that its reset can be
    // seen as well.
    c->player_hits = 3;
    c->opponent_hits = 2;
    c->state = catapulte::kEnemyFlight;
    c->ball = { 0.0f, 10.0f, 20.0f, 555.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    host.dt = 0.05f;
    c->frame(host);
    // Play goes straight back to aiming, without the pause that follows other impacts.
    EXPECT_EQ(c->state, catapulte::kAiming);
    EXPECT_EQ(c->player_hits, 0);
    EXPECT_EQ(c->opponent_hits, 0);
}

// The independent drawer: on each step of the longer axis the pixel nearest
// the ideal line, a tie going towards the start's other coordinate.
std::set<std::pair<int, int>> ideal_line(int x0, int y0, int x1, int y1)
{
    // From here a is the longer axis and b the other, so one loop serves both steep and flat
    // lines.
    bool const steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    int a0 = steep ? y0 : x0, b0 = steep ? x0 : y0, a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    // Walking a upwards makes the end with the smaller a the start, so ties do not depend on the
    // order in which the ends were given.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    std::set<std::pair<int, int>> out;
    long const da = a1 - a0, db = std::abs(b1 - b0);
    int const sb = b1 >= b0 ? 1 : -1;
    for (long i = 0; i <= da; ++i) {
        // Rounds i * db / da to the nearest whole number, with halves going down. For da = 4 and
        // db = 3, step 1 is 0.75 and gives 9 / 8 = 1, while step 2 is 1.5 and gives 15 / 8 = 1. A
        // single point has da = 0 and must not reach the division.
        long const off = da == 0 ? 0 : (2 * i * db + da - 1) / (2 * da);
        int const a = a0 + static_cast<int>(i), b = b0 + sb * static_cast<int>(off);
        out.insert(steep ? std::pair { b, a } : std::pair { a, b });
    }
    return out;
}

TEST(E04CatapulteLine, MatchesAnIndependentDrawer)
{
    // A fixed seed gives the same lines on every run, so a failure can be repeated.
    std::uint32_t seed = 7;
    auto next = [&](int n) {
        // Unsigned arithmetic wraps by definition. The shift drops the low bits, which repeat
        // quickly in this kind of generator.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    for (int k = 0; k < 300; ++k) {
        int const x0 = next(800), y0 = next(600);
        // Every third line is short, with each end offset by -3 to 3, to reach single points and
        // tiny slopes that random ends rarely give. Here y is clamped to the surface, while a line
        // whose x falls outside is skipped.
        int const x1 = k % 3 == 0 ? x0 + next(7) - 3 : next(800);
        int const y1 = k % 3 == 0 ? std::clamp(y0 + next(7) - 3, 0, 599) : next(600);
        if (x1 < 0 || x1 > 799)
            continue;
        auto surface = quelvara3_engine::core::px::Surface::make(false, pz::kSurfacePixels);
        catapulte::line(surface, x0, y0, x1, y1);
        std::set<std::pair<int, int>> drawn;
        auto const& pixels = *surface.p16();
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] != 0) {
                EXPECT_EQ(pixels[i], 0xFFFF);
                drawn.insert({ static_cast<int>(i % 800), static_cast<int>(i / 800) });
            }
        // Comparing whole sets catches extra pixels as well as missing ones.
        EXPECT_EQ(drawn, ideal_line(x0, y0, x1, y1)) << x0 << "," << y0 << " " << x1 << "," << y1;
    }
}

TEST(E04CatapulteLine, AnEndOutsideDrawsNothingAnd32BitIsWhite)
{
    auto s16 = quelvara3_engine::core::px::Surface::make(false, pz::kSurfacePixels);
    // Column 800 is the first one outside. The whole line is dropped rather than clipped, though
    // its other end is inside.
    catapulte::line(s16, 10, 10, 800, 10);
    catapulte::line(s16, -1, 10, 20, 10);
    EXPECT_EQ(std::ranges::count(*s16.p16(), 0), static_cast<long>(pz::kSurfacePixels));
    auto s32 = quelvara3_engine::core::px::Surface::make(true, pz::kSurfacePixels);
    catapulte::line(s32, 0, 0, 0, 0);
    EXPECT_EQ((*s32.p32())[0], 0xFFFFFFFFu);
}

TEST(E04CatapulteDraw, TheAimingLineIsTraced)
{
    FakeHost host;
    auto c = on_field(host);
    // No click: the line follows the pointer while aiming, from the ball's start at (125, 534),
    // and must be drawn before the flip.
    host.mouse = { 300, 400 };
    c->frame(host);
    EXPECT_NE(std::ranges::find(host.lines, "line 125 534 300 400"), host.lines.end());
    EXPECT_EQ(host.lines.back(), "flip");
}

} // namespace

} // namespace puzzles2004_catapulte_test
