// The 2004 bat-and-ball duel on the recording host: the collision table,
// goals, the sarcophagus and three bouts to the win.
#include "quelvara3_engine/puzzles2004/pong/pong.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace puzzles2004_pong_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace pong = pz::pong;
using pong::Pong;
using pz::testing::FakeHost;

// One hit on one body. `away` says whether the opponent has left, and `respond` false asks for
// contact without a bounce.
struct CollideCase {
    std::string_view what;
    std::size_t body;
    bool away;
    bool respond;
    float bat_speed;
    float x, y, vx, vy;
    bool contact;
    float speed_after; // 0: the velocity is unchanged
    float vx_sign;     // the sign vx has afterwards (0: not checked)
};

TEST(E04PongCollide, Table)
{
    // A bat returns a ball of speed 400 at 450, and at 600 only when the bat is moving and the
    // ball meets its start end; the paired rows change one condition at a time. The sarcophagus
    // keeps the ball's speed, and can be touched only while the opponent is away, when his bat
    // cannot.
    CollideCase const cases[] = {
        { "player bat, middle, still", pong::kPlayerBat, false, true, 0.0f, 115, 325, -400, 0, true, 450, 1 },
        { "player bat, middle, moving", pong::kPlayerBat, false, true, 5.0f, 115, 325, -400, 0, true, 450, 1 },
        { "player bat, start end, moving", pong::kPlayerBat, false, true, 5.0f, 105, 270, -400, -100, true, 600, 1 },
        { "player bat, start end, still", pong::kPlayerBat, false, true, 0.0f, 105, 270, -400, -100, true, 450, 1 },
        { "ball exactly on the bat's end", pong::kPlayerBat, false, true, 0.0f, 110, 375, -400, 0, true, 450, 1 },
        { "ball exactly on the bat's start", pong::kPlayerBat, false, true, 5.0f, 110, 275, -400, 0, true, 600, 1 },
        { "far from the bat", pong::kPlayerBat, false, true, 0.0f, 300, 300, -400, 0, false, 0, 0 },
        { "touching, already bounced", pong::kPlayerBat, false, false, 0.0f, 115, 325, -400, 0, true, 0, 0 },
        { "opponent's bat", pong::kOpponentBat, false, true, 0.0f, 585, 325, 400, 0, true, 450, -1 },
        { "opponent's bat while he is away", pong::kOpponentBat, true, true, 0.0f, 585, 325, 400, 0, false, 0, 0 },
        { "sarcophagus while he is there", pong::kFront, false, true, 0.0f, 620, 300, 400, 0, false, 0, 0 },
        { "sarcophagus front while he is away", pong::kFront, true, true, 0.0f, 620, 300, 400, 0, true, 400, -1 },
        { "sarcophagus top, end corner", pong::kTop, true, true, 0.0f, 630, 160, 0, 300, true, 300, 0 },
    };
    for (auto const& c : cases) {
        FakeHost host;
        auto p = Pong::init(host);
        p->opponent_away = c.away;
        p->player_bat_speed = c.bat_speed;
        p->ball_x = c.x;
        p->ball_y = c.y;
        p->vx = c.vx;
        p->vy = c.vy;
        EXPECT_EQ(p->collide(host, c.body, c.respond), c.contact) << c.what;
        // An assertion rather than an expectation, so a NaN or infinite velocity stops the test
        // before the comparisons below.
        ASSERT_TRUE(std::isfinite(p->vx) && std::isfinite(p->vy)) << c.what;
        if (c.speed_after == 0.0f) {
            EXPECT_EQ(p->vx, c.vx) << c.what;
            EXPECT_EQ(p->vy, c.vy) << c.what;
        } else {
            // Only the length of the velocity is compared, since the direction depends on where
            // the ball struck.
            EXPECT_NEAR(std::sqrt(p->vx * p->vx + p->vy * p->vy), c.speed_after, 0.01f) << c.what;
        }
        if (c.vx_sign != 0.0f) {
            // The product is positive only if vx has the expected sign; a vx of 0 fails as well.
            EXPECT_GT(p->vx * c.vx_sign, 0.0f) << c.what;
        }
    }
}

TEST(E04PongSarcophagus, ASecondHitWithinTwoSecondsOnlyCounts)
{
    FakeHost host;
    auto p = Pong::init(host);
    p->opponent_away = true;
    p->return_timer = 3.0f;
    // No time passes between the two hits, so the second falls within the two seconds. It raises
    // the hit counter to 2 but takes no more life, which stays at 80.
    for (int k = 0; k < 2; ++k) {
        p->ball_x = 620.0f;
        p->ball_y = 300.0f;
        p->vx = 400.0f;
        p->vy = 0.0f;
        EXPECT_TRUE(p->collide(host, pong::kFront, true));
    }
    EXPECT_EQ(p->sarcophagus_life, 80);
    // The front was struck, but the top carries the same life: the parts of the sarcophagus share
    // it.
    EXPECT_EQ(p->bodies[pong::kTop].life, 80);
    EXPECT_EQ(host.var("PONG_FRAPPE_SARCOPHAGE"), 2);
    // A hit also restarts the wait for the opponent's return, here from 3 seconds back to 0.
    EXPECT_EQ(p->return_timer, 0.0f);
}

TEST(E04PongGoals, FiveGoalsAgainstThePlayerLose)
{
    FakeHost host;
    auto p = Pong::init(host);
    host.dt = 0.01f;
    for (int goal = 0; goal < 5; ++goal) {
        // Placed again for each goal. At -400 pixels a second a step of 0.01 s moves the ball 4
        // pixels, from 97 to 93.
        p->ball_x = 97.0f;
        p->ball_y = 500.0f;
        p->vx = -400.0f;
        p->vy = 0.0f;
        EXPECT_TRUE(p->step(host));
    }
    EXPECT_EQ(p->player_life, 0);
    EXPECT_EQ(host.played("placard.wav"), 5u);
    // The fifth goal still returns true from `step`; the loss is reported by the next `frame`.
    p->frame(host);
    EXPECT_EQ(host.var("PONG_PERDU"), 1);
}

TEST(E04PongBouts, ThreeSarcophagiWin)
{
    FakeHost host;
    auto p = Pong::init(host);
    host.dt = 0.01f;
    // Emptied by hand to stand for the hits; the next `step` closes the bout, lowers `level` and
    // refills the sarcophagus to 100.
    p->sarcophagus_life = 0;
    EXPECT_TRUE(p->step(host));
    EXPECT_EQ(p->level, 3);
    EXPECT_EQ(p->sarcophagus_life, 100);
    EXPECT_EQ(host.var("PONG_SAMA_DESACTIVE"), 0);
    p->sarcophagus_life = 0;
    EXPECT_TRUE(p->step(host));
    EXPECT_EQ(p->level, 2);
    EXPECT_EQ(host.var("PONG_SAMA_DESACTIVE"), 1);
    EXPECT_FLOAT_EQ(p->track_delay, 0.9f);
    p->sarcophagus_life = 0;
    // False tells the caller that no bout follows, unlike the two wins before.
    EXPECT_FALSE(p->step(host));
    EXPECT_EQ(host.var("PONG_KAMA_DESACTIVE"), 1);
    EXPECT_EQ(host.var("PONG_GAGNE"), 1);
    auto const flips = host.flips;
    p->frame(host);
    EXPECT_EQ(host.flips, flips);
}

TEST(E04PongOpponent, LeavesAtZeroAndComesBackAfterThirtySeconds)
{
    FakeHost host;
    auto p = Pong::init(host);
    p->opponent_life = 0;
    host.dt = 0.01f;
    p->step(host);
    EXPECT_TRUE(p->opponent_away);
    // One step of 0.01 s takes the timer to 30.005, just past thirty seconds. The ball is sent
    // left, away from the sarcophagus, because a hit there would set the timer back to 0.
    p->return_timer = 29.995f;
    p->ball_x = 300.0f;
    p->vx = -400.0f;
    p->step(host);
    EXPECT_FALSE(p->opponent_away);
    EXPECT_EQ(p->opponent_life, 100);
}

TEST(E04PongStall, ATenSecondFrameEnds)
{
    FakeHost host;
    auto p = Pong::init(host);
    // At 400 pixels a second, ten seconds would carry the ball 4000 pixels, several picture
    // widths. The frame must return and leave the ball within 100 pixels of the picture's sides.
    host.dt = 10.0f;
    p->frame(host);
    EXPECT_TRUE(std::isfinite(p->ball_x));
    EXPECT_GE(p->ball_x, -100.0f);
    EXPECT_LE(p->ball_x, 900.0f);
}

} // namespace

} // namespace puzzles2004_pong_test
