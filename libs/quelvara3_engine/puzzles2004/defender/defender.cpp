// The shooter: start, the frame's order, the helicopter's controls, the
// ground, the lives, the scrolling towards the gods and the gods' motion.
#include "quelvara3_engine/puzzles2004/defender/defender.h"

#include "quelvara2_data/tga.h"
#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace quelvara3_engine::puzzles2004::defender {

using quelvara_base::to_i32;

// Drives the shooter from loading to release. Each frame takes the helicopter's place from the
// pointer and keys, pushes it out of the ground, runs the shots, deviants, items and gods, draws,
// and only then scrolls the landscape, so the earlier steps share one scroll value. The gods'
// energies double as progress marks: scroll_by reads them to stop the landscape, wake the next god
// or report the win. Two host variables carry the outcome, and once either is set the frame does
// nothing more.
std::array<std::string_view, kBankCount> const kBankFiles {
    "VaisseauChop.spr", "jauge_chop.spr", "fond_chop.spr", "tirdev_chop.spr", "ExpChop.spr", "DeviantChop.spr", "ItemChop.spr",
    "Tir_Chop01.spr", "BombeChop.spr", "dieux_chop.spr", "tirkama_chop.spr", "tirenna_chop.spr", "tirzanat_chop.spr", "life_chop.spr",
};

namespace {

constexpr std::string_view kWon = "DEFENDER_GAGNE";
constexpr std::string_view kLost = "DEFENDER_PERDU";
constexpr std::string_view kBlast = "cata_exp2.wav";
constexpr std::string_view kBombSound = "cata_boulet.wav";
constexpr std::string_view kShotSound = "cata_tir.wav";

// Sprite n of a ground tile index that may be negative: no such sprite.
std::optional<std::uint32_t> tile(std::int32_t page)
{
    if (page < 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(page % 4);
}

// A file that cannot be read or parsed gives no backdrop, and drawing then leaves that picture
// out. The depth chosen here fixes the pixel type stored in the variant, which must match the
// surface for the picture to be drawn.
std::optional<Backdrop> load_backdrop(Host& host, std::string_view path, bool deep)
{
    auto const bytes = host.read(path);
    if (!bytes)
        return std::nullopt;
    if (deep) {
        auto tga = quelvara2_data::tga::Tga32::parse(*bytes);
        if (!tga)
            return std::nullopt;
        return Backdrop(std::move(tga->pixels));
    }
    auto tga = quelvara2_data::tga::Tga::parse(*bytes);
    if (!tga)
        return std::nullopt;
    return Backdrop(std::move(tga->pixels));
}

} // namespace

// ---- State ----

State State::make(Level const& level, std::int32_t height)
{
    State s;
    Vec2 const start { 50.0f, static_cast<float>(height / 2) };
    // The previous positions start equal to the current one because ground_hit searches back
    // towards prev_world, which must hold a sensible place from the first frame.
    s.ship_screen = s.ship_world = s.prev_screen = s.prev_world = start;
    s.load_level(level);
    return s;
}

// Runs at the start and after each lost life, restoring the lists from the untouched level copy.
void State::load_level(Level const& level)
{
    deviants = level.deviants;
    energies = level.energies;
    power_ups = level.power_ups;
    for (std::size_t k = 0; k < gods.size(); ++k) {
        auto& god = gods[k];
        // Exactly 100 also means that the god has not been fought yet: scroll_by compares with
        // this value before waking it.
        god.energy = 100.0f;
        god.active = false;
        // The small non-zero start is needed: with all three coordinates at 0 each step in
        // run_gods would be 0 and the god would never move.
        god.ax = 0.01f;
        god.ay = 0.0f;
        god.az = 0.0f;
        // Fields the level leaves out keep the value they had, which after a lost life is the one
        // from the previous attempt.
        if (auto const& setup = level.gods[k]) {
            if (setup->position) {
                god.x = (*setup->position)[0];
                god.y = (*setup->position)[1];
            }
            if (setup->interval)
                god.interval = *setup->interval;
            if (setup->since_shot)
                god.since_shot = *setup->since_shot;
            if (setup->probability)
                god.probability = *setup->probability;
        }
    }
    speed = 40.0f;
}

void State::add_player_shot()
{
    Shot s;
    s.x = ship_world.x + 30.0f;
    s.y = ship_world.y + 10.0f;
    // With the landscape stopped, the shot flies level at 500; otherwise it goes diagonally down
    // at 300 each way. run_shots adds no gravity to this kind, so the path stays straight.
    if (speed == 0.0f) {
        s.vx = 500.0f;
        s.vy = 0.0f;
    } else {
        s.vx = 300.0f;
        s.vy = 300.0f;
    }
    s.kind = kPlayerShot;
    s.frames = 7;
    s.rate = 15;
    shots.push_back(s);
}

void State::add_bomb()
{
    Shot s;
    s.x = ship_world.x + 30.0f;
    s.y = ship_world.y + 10.0f;
    s.vx = 50.0f;
    s.vy = 300.0f;
    s.kind = kBombShot;
    // -1 marks a bomb still falling. run_shots and draw both test for it, and run_shots sets it to
    // 0 when the bomb meets the ground.
    s.counter = -1.0f;
    s.frames = 9;
    s.rate = 8;
    shots.push_back(s);
}

void State::input(Host& host, std::int32_t width)
{
    float const dt = host.frame_time();
    bool const up = host.key(38) != 0;
    bool const down = host.key(40) != 0;
    bool const left = host.key(37) != 0;
    bool const right = host.key(39) != 0;
    if (energy <= 0.0f) {
        // Out of energy: the helicopter falls whatever is pressed.
        ship_world.y = dt < 0.01f ? ship_world.y + 2.2f : static_cast<float>(double(ship_world.y) + 200.0 * double(dt));
        ship_screen.y = ship_world.y;
        host.set_pointer(to_i32(ship_screen.x), to_i32(ship_screen.y));
        return;
    }
    // The pointer is the helicopter's stored position, so mouse and keys steer the same thing.
    // Keys add to it at 300 pixels per second, 6 for a frame of 0.02, and frame writes the result
    // back.
    auto const [px, py] = host.pointer();
    ship_screen = { static_cast<float>(px), static_cast<float>(py) };
    ship_world = { scroll + static_cast<float>(px), static_cast<float>(py) };
    double const step = 300.0 * double(dt);
    // Derives the landscape position again after each key; skipping it would leave the hit tests
    // working with the place before the key press.
    auto const moved = [&] {
        ship_world = { static_cast<float>(to_i32(scroll)) + ship_screen.x, ship_screen.y };
    };
    if (up) {
        ship_screen.y = static_cast<float>(double(ship_screen.y) - step);
        if (ship_screen.y <= 20.0f)
            ship_screen.y = 20.0f;
        moved();
    }
    if (down) {
        ship_screen.y = static_cast<float>(double(ship_screen.y) + step);
        moved();
    }
    if (left) {
        ship_screen.x = static_cast<float>(double(ship_screen.x) - step);
        if (ship_screen.x <= 20.0f)
            ship_screen.x = 20.0f;
        moved();
    }
    if (right) {
        ship_screen.x = static_cast<float>(double(ship_screen.x) + step);
        // Keeps 20 pixels free at the right edge, so a width of 800 stops the helicopter at 780.
        float const limit = static_cast<float>(width - 20);
        if (ship_screen.x > limit)
            ship_screen.x = limit;
        moved();
    }
    // These codes number the keys differently from the arrow codes 37 to 40 passed to key() above.
    // Writing 0 back consumes the press, so that the same code is not acted on again in the next
    // frame.
    switch (host.key_code()) {
    case 24: // O
        speed -= 10.0f;
        host.set_key_code(0);
        break;
    case 25: // P
        speed += 10.0f;
        host.set_key_code(0);
        break;
    case 44: // Z
        // Bombs need a moving landscape, so none can be dropped while it stands still for a god;
        // the right button below obeys the same rule.
        if (bombs >= 1 && speed != 0.0f) {
            host.sfx_play(kBombSound);
            add_bomb();
            host.set_key_code(0);
        }
        break;
    case 45: // X
        host.sfx_play(kShotSound);
        add_player_shot();
        host.set_key_code(0);
        break;
    default:
        break;
    }
    if (host.click()) {
        host.set_click(false);
        host.sfx_play(kShotSound);
        add_player_shot();
    }
    if (host.right_click()) {
        host.set_right_click(false);
        if (bombs >= 1 && speed != 0.0f) {
            host.sfx_play(kBombSound);
            add_bomb();
        }
    }
}

bool State::ground_hit(BankRef const& ground)
{
    struct Point {
        std::int32_t x;
        std::int32_t y;
    };
    Vec2 const prev = prev_world;
    auto const near = [&](Point t) {
        return std::fabs(static_cast<float>(t.x) - prev.x) < 2.0f && std::fabs(static_cast<float>(t.y) - prev.y) < 2.0f;
    };
    auto const opaque_near = [&](Point t) {
        if (!ground)
            return false;
        // Five points stand for the helicopter's outline: its own position and four others 10
        // pixels lower, 10 and 20 pixels to either side.
        std::array<Point, 5> const probes { { { t.x, t.y }, { t.x + 20, t.y + 10 }, { t.x - 20, t.y + 10 }, { t.x + 10, t.y + 10 },
            { t.x - 10, t.y + 10 } } };
        // Tests the current screen and the next, as the helicopter may be over either. Page 2
        // gives pictures 2 and 3 at x 1600 and 2400. The 64-bit sum cannot overflow, and positions
        // that do not fit 32 bits are skipped.
        std::int64_t const left = std::int64_t(page) * 800;
        for (std::int32_t k = 0; k < 2; ++k) {
            auto const n = tile(page + k);
            std::int64_t const at = left + 800 * k;
            if (!n || at < std::numeric_limits<std::int32_t>::min() || at > std::numeric_limits<std::int32_t>::max())
                continue;
            for (auto const& p : probes)
                if (ground->opaque_at(*n, true, static_cast<std::int32_t>(at), 600, p.x, p.y))
                    return true;
        }
        return false;
    };
    bool collision = false;
    Vec2 b = ship_world;
    Point t { to_i32(b.x), to_i32(b.y) };
    Vec2 result = prev;
    // Each pass halves the way back; an f32 distance is gone within 300.
    for (int pass = 0;; ++pass) {
        bool const hit = opaque_near(t);
        // Remembers a hit from any pass, so the caller learns of the contact even though the final
        // position is clear.
        collision = collision || hit;
        // Within two pixels of the previous position on both axes the search settles on that
        // position, even when nothing was touched.
        if (near(t) || pass > 300) {
            result = prev;
            break;
        }
        if (!hit) {
            result = { static_cast<float>(t.x), static_cast<float>(t.y) };
            break;
        }
        // Moving from x 100 to 180 with ground at 180 tries 140 next; if that is clear the
        // helicopter ends there, otherwise 120 follows.
        b = { (prev.x + b.x) / 2.0f, (prev.y + b.y) / 2.0f };
        t = { to_i32(b.x), to_i32(b.y) };
        if (static_cast<float>(t.x) == prev.x && static_cast<float>(t.y) == prev.y) {
            result = prev;
            break;
        }
    }
    ship_world = result;
    return collision;
}

bool State::scroll_by(float dt)
{
    double const sum = double(scroll) + double(dt) * double(speed);
    scroll = static_cast<float>(sum);
    auto const whole = to_i32(scroll);
    // A scroll of 1700 gives page 2 and offset 100, the pair draw_background uses to join two
    // pictures.
    page = whole / 800;
    page_offset = whole % 800;
    auto& kama = gods[kKama];
    auto& enna = gods[kEnna];
    auto& zanat = gods[kZanat];
    // From 2000 the landscape speeds up towards Kama, gaining 100 pixels per second each second,
    // and at 2600 it stops and she wakes. Requiring full energy keeps both steps from repeating
    // once she has been hit.
    if (sum >= 2000.0 && !accelerating && !kama.active && kama.energy == 100.0f)
        accelerating = true;
    if (sum >= 2600.0 && kama.energy == 100.0f && !kama.active) {
        speed = 0.0f;
        accelerating = false;
        kama.active = true;
    }
    // The limit of 3000 ties this restart to the first stop; without it the later stop, when
    // Kama's energy is still 0, would end at once.
    if (speed == 0.0f && sum < 3000.0 && kama.energy == 0.0f) {
        speed = 40.0f;
        kama.active = false;
    }
    bool skip_acceleration = false;
    if (sum >= 5200.0 && !accelerating && !enna.active && !zanat.active && enna.energy == 100.0f && zanat.energy == 100.0f)
        accelerating = true;
    if (sum >= 5590.0 && enna.energy == 100.0f && !enna.active) {
        speed = 0.0f;
        accelerating = false;
        enna.active = true;
        skip_acceleration = true;
    } else if (speed == 0.0f && enna.energy == 0.0f && zanat.energy == 100.0f && !zanat.active) {
        enna.active = false;
        zanat.active = true;
    }
    if (accelerating && !skip_acceleration)
        speed = static_cast<float>(double(speed) + 100.0 * double(dt));
    // The win needs the last god at exactly 0 with the landscape stopped. Setting the speed to 40
    // also keeps the condition from holding again.
    if (zanat.energy == 0.0f && speed == 0.0f) {
        speed = 40.0f;
        return true;
    }
    return false;
}

void State::run_gods(Host& host)
{
    float const dt = host.frame_time();
    // Centres of the gods' paths, indexed like the gods array. The last two share a place because
    // they appear one after the other.
    constexpr std::array<Vec2, 3> kBase { { { 3220.0f, 167.0f }, { 6170.0f, 190.0f }, { 6170.0f, 190.0f } } };
    for (std::size_t k = 0; k < gods.size(); ++k) {
        auto& god = gods[k];
        // A god far away, asleep or beaten neither moves nor counts towards its next shot. Before
        // its first step the position tested is the one from the level.
        if (std::llabs(to_i32(ship_world.x - god.x)) >= 700 || !god.active || !(god.energy > 0.0f))
            continue;
        double const ax = god.ax, ay = god.ay, az = god.az, h = double(dt) * 0.5;
        // One Euler step of the Lorenz system with its usual constants 10, 28 and 8/3, at half
        // speed. The three steps are computed from the old coordinates before any is added; mixing
        // old and new values would change the path.
        god.dx = static_cast<float>(10.0 * (ay - ax) * h);
        god.dy = static_cast<float>((ax * (28.0 - az) - ay) * h);
        god.dz = static_cast<float>((ax * ay - (8.0 / 3.0) * az) * h);
        god.ax += god.dx;
        god.ay += god.dy;
        god.az += god.dz;
        // Scales the attractor to pixels around the centre: ax of 10 puts the god 50 pixels to the
        // right. The third coordinate shapes the motion but is not shown.
        god.x = god.ax * 5.0f + kBase[k].x;
        god.y = god.ay * 5.0f + kBase[k].y;
        god.since_shot += dt;
        if (!(god.since_shot > god.interval))
            continue;
        god.since_shot = 0.0f;
        if (host.rand() % 100 >= god.probability)
            continue;
        auto const r2 = host.rand();
        // Only Enna draws a second number, for her horizontal speed; her first one spreads the
        // shot vertically from -35 to 34.
        auto const r3 = k == kEnna ? host.rand() : 0;
        host.sfx_play(kShotSound);
        auto const shoot = [&](ShotKind kind, float vx, float vy, std::int32_t frames) {
            Shot s;
            s.x = god.x;
            s.y = god.y;
            s.vx = s.launch_vx = vx;
            s.vy = s.launch_vy = vy;
            s.kind = kind;
            s.frames = frames;
            s.rate = 14;
            shots.push_back(s);
        };
        if (k == kKama) {
            shoot(kKamaShot, static_cast<float>(-250 - r2 % 50), 0.0f, 7);
        } else if (k == kEnna) {
            shoot(kEnnaShot, static_cast<float>(-250 - r3 % 50), static_cast<float>(r2 % 70 - 35), 10);
        } else {
            // A fan of three from one random number: the outer two are 10 faster and drift apart
            // at 35 pixels per second up and down.
            shoot(kZanatShot, static_cast<float>(-250 - r2 % 50), 0.0f, 7);
            shoot(kZanatShot, static_cast<float>(-260 - r2 % 50), 35.0f, 7);
            shoot(kZanatShot, static_cast<float>(-260 - r2 % 50), -35.0f, 7);
        }
    }
}

// ---- The puzzle ----

std::unique_ptr<Defender> Defender::init(Host& host)
{
    auto d = std::unique_ptr<Defender>(new Defender());
    auto const [width, height] = host.display_size();
    (void)width;
    for (std::size_t k = 0; k < kBankCount; ++k)
        d->m_banks[k] = host.bank(kBankFiles[k]);
    // The depth is read once, before loading, since the four backdrops are stored in the surface's
    // own pixel type.
    bool const deep = host.surface().is32();
    for (std::size_t k = 0; k < d->m_backgrounds.size(); ++k)
        d->m_backgrounds[k] = load_backdrop(host, fmt::format("map/Chop_0{}.tga", k + 1), deep);
    host.srand_time();
    if (auto const bytes = host.read(kLevelFile))
        d->m_level = Level::parse(*bytes);
    d->m_state = State::make(d->m_level, height);
    host.set_var(kWon, 0);
    host.set_var(kLost, 0);
    host.sfx_load(kBlast);
    host.sfx_load(kBombSound);
    host.sfx_load(kShotSound);
    // The first input call takes the helicopter's position from here, replacing the one set by
    // State::make; only the previous positions keep that start.
    host.set_pointer(100, 250);
    return d;
}

// On the last life only the count and the lost variable change, and the false result makes frame
// stop before anything else runs. Otherwise the landscape goes back to its beginning.
bool Defender::lose_life(Host& host)
{
    auto& s = m_state;
    s.lives -= 1;
    if (s.lives < 1) {
        host.set_var(kLost, 1);
        return false;
    }
    auto const height = host.display_size().second;
    Vec2 const start { 50.0f, static_cast<float>(height / 2) };
    // The previous positions must be reset too, or the next ground test would search back towards
    // the place of the crash.
    s.ship_screen = s.ship_world = s.prev_screen = s.prev_world = start;
    s.energy = 100.0f;
    s.bombs = 999;
    s.scroll = 0.0f;
    s.page = 0;
    s.page_offset = 0;
    s.shots.clear();
    s.load_level(m_level);
    host.set_pointer(100, height / 2 - 50);
    return true;
}

void Defender::frame(Host& host)
{
    if (!host.script_prologue())
        return;
    if (host.var(kWon) != 0 || host.var(kLost) != 0)
        return;
    auto& s = m_state;
    auto const width = host.display_size().first;
    s.input(host, width);
    if (s.ground_hit(m_banks[kGround])) {
        // ground_hit corrects only the landscape position, so the screen position is derived
        // again. Ground that holds the helicopter back while the landscape scrolls pushes it left:
        // world x 1000 at scroll 1011 gives -11, which costs a life.
        s.ship_screen = { s.ship_world.x - static_cast<float>(to_i32(s.scroll)), s.ship_world.y };
        if (s.ship_screen.x < -10.0f || s.energy <= 0.0f) {
            if (!lose_life(host))
                return;
        }
    }
    // Must come before draw, which places the helicopter at the pointer, and it also hands the
    // corrected position to the next frame's input.
    host.set_pointer(to_i32(s.ship_screen.x), to_i32(s.ship_screen.y));
    s.run_shots(host, m_banks);
    s.run_deviants(host);
    s.run_energies(host, m_banks);
    s.run_power_ups(host, m_banks);
    s.run_gods(host);
    draw(host);
    // Saved after the ground correction, so that the next search starts from a place this frame
    // has accepted.
    s.prev_screen = s.ship_screen;
    s.prev_world = s.ship_world;
    if (s.scroll_by(host.frame_time()))
        host.set_var(kWon, 1);
}

void Defender::free(Host& host)
{
    for (auto& bank : m_banks)
        bank.reset();
    for (auto& background : m_backgrounds)
        background.reset();
    host.sfx_remove(kBlast);
    host.sfx_remove(kBombSound);
    host.sfx_remove(kShotSound);
}

} // namespace quelvara3_engine::puzzles2004::defender
