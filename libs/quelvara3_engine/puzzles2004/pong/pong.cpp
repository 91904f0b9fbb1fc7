// The bat-and-ball duel: bouts, the bats, the ball's sub-steps, the segment
// collisions and the drawing.
#include "quelvara3_engine/puzzles2004/pong/pong.h"

#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::puzzles2004::pong {

using quelvara_base::to_i32;

// Simulates a duel with two phases. While the opponent is present, both bats return the ball and a
// ball that gets past one costs its owner 20 life; once the opponent's life is gone, its bat is
// out of play and the ball can strike the sarcophagus walls. step handles lives, bats and timers
// first, then cuts the frame time into sub_step calls, each of which moves the ball and lets
// collide test it against the five bodies. The contact flags carry over between sub-steps so that
// one touch gives one bounce. frame draws only when step returns true.
std::array<std::string_view, kBankCount> const kBankFiles { "pong_fond.spr", "pong_sarco.spr", "bille.spr", "F_JA.spr",
    "dieuxpong.spr" };

namespace {

constexpr std::string_view kWon = "PONG_GAGNE";
constexpr std::string_view kLost = "PONG_PERDU";
constexpr std::string_view kSarcophagusHits = "PONG_FRAPPE_SARCOPHAGE";
constexpr std::array<std::string_view, 4> kLevelVars { "PONG_ENNA_DESACTIVE", "PONG_COSMO_DESACTIVE", "PONG_KAMA_DESACTIVE",
    "PONG_SAMA_DESACTIVE" };
constexpr std::string_view kGoal = "placard.wav";
constexpr std::string_view kHit = "sound500.wav";

// Scales (x, y) to `length`; a zero vector stays as it is.
void scale_to(float& x, float& y, float length)
{
    float const now = std::sqrt(x * x + y * y);
    // Written as a negation so that a NaN length also leaves the vector alone.
    if (!(now > 0.0f))
        return;
    x = x / now * length;
    y = y / now * length;
}

} // namespace

// Builds the bodies in BodyIndex order, each id one above its index. length2 must equal the
// squared segment length, as 270 * 270 = 72900 for the front wall, because collide divides by it
// to place the contact point.
std::array<PongBody, 5> start_bodies()
{
    auto const body = [](float x, float y, float dx, float dy, float nx, float ny, float l2, std::int32_t radius, std::int32_t id,
                          std::int32_t effect, std::int32_t breakable) {
        PongBody b;
        b.x = x;
        b.y = y;
        b.dx = dx;
        b.dy = dy;
        b.nx = nx;
        b.ny = ny;
        b.length2 = l2;
        b.radius = radius;
        b.id = id;
        b.effect = effect;
        b.breakable = breakable;
        return b;
    };
    return { {
        body(110, 275, 0, 100, 1, 0, 10000, 2, 1, 3, 0),
        body(590, 275, 0, 100, 1, 0, 10000, 2, 2, 3, 0),
        body(630, 160, 95, 0, 0, -1, 9025, 5, 3, 0, 1),
        body(625, 165, 0, 270, 1, 0, 72900, 5, 4, 0, 1),
        body(630, 440, 95, 0, 0, 1, 9025, 5, 5, 0, 1),
    } };
}

std::unique_ptr<Pong> Pong::init(Host& host)
{
    host.srand_time();
    auto p = std::make_unique<Pong>();
    auto const [w, h] = host.display_size();
    constexpr std::array<BankIndex, kBankCount> kOrder { kField, kBall, kGauge, kGods, kSarcophagus };
    // Each bank goes into the slot of its own index, so the loading order does not matter to draw.
    for (auto const k : kOrder)
        p->banks[k] = host.bank(kBankFiles[k]);
    host.set_pointer(w / 2, h / 2);
    host.set_pointer(w / 2, h / 2);
    host.set_var(kWon, 0);
    host.set_var(kLost, 0);
    host.sfx_load(kGoal);
    host.sfx_load(kHit);
    return p;
}

void Pong::free(Host& host)
{
    for (auto& b : banks)
        b.reset();
    host.sfx_remove(kGoal);
    host.sfx_remove(kHit);
}

void Pong::frame(Host& host)
{
    if (!host.script_prologue())
        return;
    if (host.var(kWon) != 0 || host.var(kLost) != 0)
        return;
    if (step(host))
        draw(host);
}

void Pong::draw(Host& host)
{
    auto const put = [&](BankIndex bank, std::int32_t n, std::int32_t x, std::int32_t y) {
        if (n >= 0)
            aff(host, kBankFiles[bank], banks[bank], static_cast<std::uint32_t>(n), x, y, 1.0f);
    };
    put(kField, 0, 0, 0);
    // One image further per 20 life lost: life 100 gives 4 - 99 / 20 = 0, life 60 gives 2 and life
    // 20 gives 4.
    put(kSarcophagus, std::max(0, 4 - (sarcophagus_life - 1) / 20), 610, 160);
    put(kField, 1, 92, 65);
    if (!opponent_away)
        put(kField, 1, 610, 65);
    put(kField, 3, to_i32(bodies[kPlayerBat].x), to_i32(bodies[kPlayerBat].y));
    if (!opponent_away)
        put(kField, 2, to_i32(bodies[kOpponentBat].x), to_i32(bodies[kOpponentBat].y));
    put(kField, 4, to_i32(ball_x), to_i32(ball_y));
    host.flip();
}

void Pong::new_bout(Host& host)
{
    auto const [w, h] = host.display_size();
    ball_x = static_cast<float>(w / 2);
    ball_y = static_cast<float>(h / 2);
    vx = 400.0f;
    vy = 200.0f;
    player_bat_speed = opponent_bat_speed = 0.0f;
    bodies[kPlayerBat].x = 110.0f;
    bodies[kPlayerBat].y = 275.0f;
    bodies[kOpponentBat].x = 590.0f;
    bodies[kOpponentBat].y = 275.0f;
    player_life = opponent_life = sarcophagus_life = 100;
    // collide skips a wall whose life is 0, so the walls are restored along with the sarcophagus.
    for (auto k : { kTop, kFront, kBottom }) {
        bodies[k].life = 100;
        bodies[k].timer = 2.0f;
        bodies[k].ready = true;
    }
    sarcophagus_ready = true;
    sarcophagus_timer = 2.0f;
    return_timer = 0.0f;
    // An even value means no contact, so the first touch of a body bounces the ball.
    contact.fill(2);
    tracking = true;
    track_delay = 0.05f * static_cast<float>(level) + 0.8f;
    host.set_pointer(w / 2, h / 2);
}

bool Pong::step(Host& host)
{
    float dt = host.frame_time();
    // A negative or non-finite frame time would spoil positions and timers, so it counts as no
    // time.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    // Lives are tested as "used up" rather than "exactly 0": a long stall
    // runs enough sub-steps for several goals in one frame.
    if (player_life <= 0) {
        host.set_var(kLost, 1);
        return false;
    }
    if (!opponent_away && opponent_life <= 0)
        opponent_away = true;
    if (opponent_away) {
        return_timer += dt;
        // The opponent's life refills with the time away and reaches 100 after about 30 seconds.
        opponent_life = to_i32(return_timer * 3.3333333f);
        if (opponent_life >= 100) {
            opponent_life = 100;
            // The bat stands at x 590, so it waits with full life until the ball is left of 600.
            if (ball_x < 600.0f) {
                opponent_away = false;
                return_timer = 0.0f;
            }
        }
    }
    if (sarcophagus_life <= 0) {
        // Keeps the index inside the array: level starts at 4, which has no variable. The first
        // broken sarcophagus only leads to level 3, the second counts up entry 3, and the third
        // counts up entry 2 and wins.
        if (level >= 0 && level < 4) {
            auto const name = kLevelVars[static_cast<std::size_t>(level)];
            host.set_var(name, host.var(name) + 1);
        }
        level -= 1;
        if (level < 2) {
            level = 2;
            host.set_var(kWon, 1);
            return false;
        }
        new_bout(host);
    }
    auto const [w, h] = host.display_size();
    // The player's bat.
    player_bat_speed = opponent_bat_speed = 0.0f;
    auto& bat = bodies[kPlayerBat];
    float const length = std::sqrt(bat.dx * bat.dx + bat.dy * bat.dy);
    float const dy_mouse = host.mouse_dy();
    auto const code = host.key_code();
    auto const [px, py] = host.pointer();
    if (code == 109) {
        bat.y -= 400.0f * dt;
        // The bat speed is the distance moved in this frame, not a rate per second; collide
        // applies its own factors to it.
        player_bat_speed = -400.0f * dt;
        bat.y = std::max(bat.y, 53.0f);
    } else if (code == 114) {
        bat.y += 400.0f * dt;
        player_bat_speed = 400.0f * dt;
        bat.y = std::min(bat.y, 544.0f - length);
    }
    if (std::fabs(dy_mouse) > 0.01f) {
        player_bat_speed = dy_mouse;
        float const height = static_cast<float>(h);
        // Maps the pointer's range onto the bat's: with a height of 600 and a bat of 100, pointer
        // row 300 gives 500 * 300 / 600 = 250. The result replaces a key movement of the same
        // frame.
        bat.y = height > 0.0f ? (height - length) * static_cast<float>(py) / height : 53.0f;
        bat.y = std::max(53.0f, std::min(bat.y, 544.0f - length));
        host.set_mouse_dy(0.0f);
    }
    (void)px;
    // The opponent's bat.
    if (!opponent_away) {
        auto& other = bodies[kOpponentBat];
        if (!tracking) {
            // After a bat hit the opponent stands still until this delay runs out: 1.0 second at
            // level 4, 0.9 at level 2.
            track_delay -= dt;
            if (track_delay < 0.0f) {
                tracking = true;
                track_delay = 0.05f * static_cast<float>(level) + 0.8f;
            }
        }
        if (tracking) {
            float const d = std::sqrt(other.dx * other.dx + other.dy * other.dy);
            float target = 0.0f;
            float most = 0.0f;
            if (vx >= 0.0f) {
                target = ball_y - d / 2.0f;
                // The bat gets faster as the level falls: 0.7 * 400 = 280 pixels per second at
                // level 4, 320 at level 2.
                most = (0.9f - 0.05f * static_cast<float>(level)) * 400.0f * dt;
            } else {
                target = static_cast<float>(h) / 2.0f - d / 2.0f;
                most = 200.0f * dt;
            }
            float const before = other.y;
            float const gap = target - other.y;
            // A gap smaller than the allowed move is closed exactly, so the bat does not swing
            // around its target.
            other.y += std::fabs(gap) <= most ? gap : (gap > 0.0f ? most : -most);
            opponent_bat_speed = other.y - before;
            if (vx >= 0.0f)
                other.y = std::max(50.0f, std::min(other.y, 550.0f - d));
        }
    }
    // The ball turns towards the horizontal while it is slow across.
    if (std::fabs(vx) < 450.0f) {
        float const speed = std::sqrt(vx * vx + vy * vy);
        vx += (vx >= 0.0f ? 70.0f : -70.0f) * dt;
        // Restores the former speed, so only the direction changes.
        scale_to(vx, vy, speed);
    }
    if (!sarcophagus_ready) {
        // After a damaging hit, two seconds must pass before the sarcophagus can lose life again.
        sarcophagus_timer -= dt;
        if (sarcophagus_timer <= 0.0f) {
            sarcophagus_ready = true;
            sarcophagus_timer = 2.0f;
        }
    }
    // Near the bats a sub-step moves the ball 3 pixels at speed 600, against a contact distance of
    // 12; midfield needs less care. The size is chosen once per frame, from the ball's position
    // before it moves.
    float const hstep = (ball_x <= 200.0f || ball_x >= 500.0f) ? 0.005f : 0.03f;
    float rest = dt;
    while (hstep <= rest) {
        sub_step(host, hstep);
        rest -= hstep;
    }
    if (rest >= 0.0f)
        sub_step(host, rest);
    // A ball that got far outside returns to the middle with its velocity kept.
    if (ball_x < -100.0f || ball_x > 900.0f || !std::isfinite(ball_x))
        ball_x = 400.0f;
    if (ball_y < -100.0f || ball_y > 700.0f || !std::isfinite(ball_y))
        ball_y = 300.0f;
    (void)w;
    return true;
}

void Pong::sub_step(Host& host, float h)
{
    ball_x += h * vx;
    ball_y += h * vy;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        auto const id = static_cast<std::size_t>(bodies[k].id);
        // Bounces only in the sub-step where contact begins. While the ball still overlaps the
        // body, collide just reports the touch; otherwise the velocity could flip again before the
        // ball gets clear.
        bool const respond = (contact[id] & 1) == 0;
        contact[id] = collide(host, k, respond) ? 1 : 0;
    }
    // Testing the direction as well makes a goal count once, because vx is positive afterwards.
    if (ball_x < 95.0f && vx < 0.0f) {
        vx = -vx;
        player_life -= 20;
        host.sfx_play(kGoal);
    }
    if (!opponent_away) {
        if (ball_x > 605.0f && vx > 0.0f) {
            vx = -vx;
            opponent_life -= 20;
            host.sfx_play(kGoal);
        }
    } else if (ball_x > 715.0f && vx > 0.0f) {
        // With the bat gone the ball may pass x 605 to reach the walls; this far edge costs no
        // life.
        vx = -vx;
    }
    if ((ball_y < 60.0f && vy < 0.0f) || (ball_y > 537.0f && vy > 0.0f))
        vy = -vy;
}

bool Pong::collide(Host& host, std::size_t index, bool respond)
{
    auto& b = bodies[index];
    bool const wall = b.breakable != 0;
    if (index == kOpponentBat && opponent_away)
        return false;
    // The walls can be hit only while the opponent is away and the sarcophagus has life left.
    if (wall && (!opponent_away || b.life == 0))
        return false;
    float const ex = ball_x - b.x;
    float const ey = ball_y - b.y;
    // Projects the ball onto the segment, with t from 0 at the start to 1 at the end. For the
    // player's bat at (110, 275) and a ball at (120, 325), p = 50 * 100 = 5000, t = 0.5 and the
    // distance is 10, within the limit of 12.
    float const p = ex * b.dx + ey * b.dy;
    float t = 0.0f;
    float nx = b.nx, ny = b.ny;
    float tx = b.dx, ty = b.dy;
    // The normal at a segment end points from the end to the ball; a ball
    // exactly on the end has no such direction and takes the body's normal.
    auto const end_normal = [&](float ux, float uy) {
        float const l = std::sqrt(ux * ux + uy * uy);
        if (l > 0.0f) {
            nx = ux / l;
            ny = uy / l;
        } else {
            nx = b.nx;
            ny = b.ny;
        }
        tx = -ny;
        ty = nx;
    };
    if (p <= 0.001f) {
        t = 0.0f;
        end_normal(ex, ey);
    } else {
        t = p / b.length2;
        if (p >= 0.99f * b.length2) {
            t = 1.0f;
            end_normal(ball_x - (b.x + b.dx), ball_y - (b.y + b.dy));
        }
    }
    float const cx = b.x + t * b.dx - ball_x;
    float const cy = b.y + t * b.dy - ball_y;
    bool const touching = std::sqrt(cx * cx + cy * cy) <= static_cast<float>(b.radius + 10);
    if (!respond || !touching)
        return touching;
    bool const player = index == kPlayerBat;
    bool const is_bat = index == kPlayerBat || index == kOpponentBat;
    float const bat_speed = player ? player_bat_speed : index == kOpponentBat ? opponent_bat_speed : 0.0f;
    float const vn = nx * vx + ny * vy;
    if (wall || (t > 0.01f && t < 0.99f)) {
        // Mirrors the velocity: the part along the segment stays, the part along the normal is
        // reversed. The division is needed because the tangent may be the unscaled segment vector.
        // On the player's bat (-400, 200) gives along = 2 and becomes (400, 200).
        float const along = (tx * vx + ty * vy) / (tx * tx + ty * ty);
        vx = along * tx - vn * nx;
        vy = along * ty - vn * ny;
        if (player)
            vx = std::fabs(vx);
        else if (index == kOpponentBat)
            vx = -std::fabs(vx);
    } else {
        // A hit on a bat's end builds a new direction from the end normal, the bat's movement and
        // a random share, then scales it back to the old speed. A moving bat also sets spin, which
        // raises the final speed below.
        float const speed = std::sqrt(vx * vx + vy * vy);
        auto const r = host.rand();
        bool const moving = std::fabs(bat_speed) > 0.0001f;
        float nvx = 0.0f;
        if (!moving)
            nvx = static_cast<float>(r % 10 + 20) - vn * nx;
        else if (player)
            nvx = static_cast<float>(r % 25 + 50) + 10.0f * nx;
        else
            nvx = -static_cast<float>(50 + r % 25) + 10.0f * nx;
        if (player)
            nvx = std::fabs(nvx);
        else if (index == kOpponentBat)
            nvx = -std::fabs(nvx);
        float nvy = 15.0f * bat_speed + (moving ? 10.0f : -vn) * ny;
        if (moving)
            spin = true;
        scale_to(nvx, nvy, speed);
        vx = nvx;
        vy = nvy;
    }
    if (wall) {
        if (sarcophagus_ready) {
            sarcophagus_life -= 20;
            sarcophagus_ready = false;
            host.sfx_play(kGoal);
        }
        for (auto k : { kTop, kFront, kBottom })
            bodies[k].life = sarcophagus_life;
        // A wall hit sets the opponent's return back by up to 5 seconds, even when the sarcophagus
        // takes no damage.
        return_timer = std::max(0.0f, return_timer - 5.0f);
        host.set_var(kSarcophagusHits, host.var(kSarcophagusHits) + 1);
    }
    if (b.effect == 3 && is_bat) {
        if (t > 0.01f && t < 0.99f) {
            // The further from the bat's middle, the steeper the return: t = 0.75 gives f = 1.25
            // and adds 125 to vy. The fixed 85 pushes the ball away from the bat's own side.
            float const f = 5.0f * (t - 0.5f);
            float const k = player ? 85.0f : -85.0f;
            vx += f * b.dx + k;
            vy += f * b.dy + 25.0f * bat_speed;
        }
        host.sfx_play(kHit);
        // The additions above change the speed, so it is set anew: 600 after a spin hit, otherwise
        // 450. Spin is used up by this one hit.
        scale_to(vx, vy, spin ? 600.0f : 450.0f);
        spin = false;
        tracking = false;
    }
    return true;
}

} // namespace quelvara3_engine::puzzles2004::pong
