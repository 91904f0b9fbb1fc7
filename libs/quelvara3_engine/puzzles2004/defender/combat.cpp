// The shooter's combat half: shots, bombs and their hits, the deviants, the
// pick-ups, the explosions and the drawing of a frame.
#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara3_engine/puzzles2004/defender/defender.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quelvara3_engine::puzzles2004::defender {

using quelvara_base::to_i32;

namespace {

// Simulates one frame of the fight and then paints it. The run functions change the lists held in
// State through walk, using landscape coordinates, and the frame's delta time from the host scales
// motion and animation. A shot that hits a deviant only marks it as dying; run_deviants plays out
// the death and erases the entry. Hits on the helicopter or a god append to the explosions list,
// which draw both ages and empties. Drawing therefore changes state too, and should run once per
// frame. The landscape scroll is subtracted only at drawing time.
constexpr std::string_view kBlast = "cata_exp2.wav";

// The background picture of a page, none for a negative page.
std::optional<std::size_t> tile(std::int32_t page)
{
    if (page < 0)
        return std::nullopt;
    // The four pictures repeat along the landscape, so page 5 shows picture 1 again.
    return static_cast<std::size_t>(page % 4);
}

// |trunc(a - b)| as a wide integer, so the most negative value is no fault.
std::int64_t distance(float a, float b) { return std::llabs(static_cast<long long>(to_i32(a - b))); }

// Pixel test behind the hits in this half: sprite n is placed at x, y and the point px, py is
// looked up in it. Which side supplies the sprite varies from call to call, so keep the argument
// order in mind.
bool covers(BankRef const& bank, std::int32_t n, std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py)
{
    // The sign check must come first, since the cast would turn -1 into a huge sprite number.
    return n >= 0 && opaque(bank, static_cast<std::uint32_t>(n), x, y, px, py);
}

// Starts the death animation from its first frame. State 1 takes the deviant out of later hit
// tests, which accept state 0 alone, so one deviant cannot be killed twice while it is still in
// the list.
void kill(Deviant& d)
{
    d.state = 1;
    d.frame = 0.0f;
}

// The animation shared by energies and power-ups.
template<class Item>
void animate(Item& item, float dt)
{
    // The wrap happens strictly above the frame count, so a value equal to it survives until the
    // next step. The counter restarts at 0 and drops the surplus.
    item.frame += item.anim_speed * dt;
    if (item.frame > static_cast<float>(item.frames))
        item.frame = 0.0f;
}

} // namespace

void State::run_shots(Host& host, Banks const& banks)
{
    float const dt = host.frame_time();
    walk(shots, [&](std::size_t i) {
        auto& s = shots[i];
        // After the erase, s no longer refers to this shot, so each caller returns the result at
        // once. The true value tells walk that the list has shrunk.
        auto const remove = [&] {
            shots.erase(shots.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        };
        // 1. Motion.
        bool const exploding = s.kind == kBombShot && s.counter > -1.0f;
        // Deviant shots and bombs lose 50 pixels per second of sideways speed each second,
        // stopping at 0 without reversing, and gain 200 downwards. A bomb launched at 50 sideways
        // thus falls straight after one second. The other kinds keep their launch velocity.
        if (s.kind == kDeviantShot || s.kind == kBombShot) {
            float const slow = 50.0f * dt;
            if (s.vx > 0.0f)
                s.vx = std::max(0.0f, s.vx - slow);
            else if (s.vx < 0.0f)
                s.vx = std::min(0.0f, s.vx + slow);
            s.vy += 200.0f * dt;
        }
        // An exploding bomb stays where it landed and only its frame advances. With 9 frames at
        // rate 8 it is removed once the counter passes 8, about one second after impact.
        if (exploding) {
            s.counter += dt * static_cast<float>(s.rate);
            if (s.counter > static_cast<float>(s.frames - 1))
                return remove();
        } else {
            s.x += s.vx * dt;
            s.y += s.vy * dt;
        }
        std::int32_t const sx = to_i32(s.x);
        std::int32_t const sy = to_i32(s.y);
        // 2. Deviants.
        if (s.counter > -1.0f) {
            if (s.kind == kPlayerShot) {
                for (auto& d : deviants) {
                    if (d.state == 0 && covers(banks[kDeviantBank], 0, to_i32(d.x), to_i32(d.y), sx, sy)) {
                        kill(d);
                        return remove();
                    }
                }
            } else if (s.kind == kBombShot) {
                for (auto& d : deviants)
                    if (d.state == 0 && covers(banks[kExplosion], to_i32(s.counter), sx, sy, to_i32(d.x), to_i32(d.y)))
                        kill(d);
            }
        } else {
            for (auto& d : deviants) {
                if (d.state == 0 && covers(banks[kBombBank], 0, sx, sy, to_i32(d.x), to_i32(d.y))) {
                    kill(d);
                    // A direct hit uses up the falling bomb without starting its explosion; only
                    // the ground does that.
                    return remove();
                }
            }
        }
        // 3. Enemy shots against the helicopter.
        if (s.kind == kDeviantShot || s.kind == kKamaShot || s.kind == kEnnaShot || s.kind == kZanatShot) {
            if (covers(banks[kShip], 0, to_i32(ship_world.x), to_i32(ship_world.y), sx, sy)) {
                // Ten hits empty a full gauge. The floor at 0 matters because the controls treat 0
                // or less as out of energy and let the helicopter fall.
                energy = std::max(0.0f, energy - 10.0f);
                explosions.push_back({ s.x, s.y, 0.0f });
                host.sfx_play(kBlast);
                return remove();
            }
        }
        // 4. The helicopter's shots against the gods.
        if (s.kind == kPlayerShot) {
            for (std::size_t k = 0; k < gods.size(); ++k) {
                auto& god = gods[k];
                // The index k serves as both the god's place in the array and its sprite number in
                // the bank, so the two orders must agree.
                if (!god.active || !covers(banks[kGods], static_cast<std::int32_t>(k), to_i32(god.x), to_i32(god.y), sx, sy))
                    continue;
                explosions.push_back({ s.x, s.y, 0.0f });
                host.sfx_play(kBlast);
                // From 100, Kama is beaten by five hits and each of the others by ten. The steps
                // land exactly on 0, the value scroll_by compares with to move the fight on.
                god.energy -= k == kKama ? 20.0f : 10.0f;
                if (floor_god_energy && god.energy < 0.0f)
                    god.energy = 0.0f;
                return remove();
            }
        }
        // 5. The ground.
        if (!exploding) {
            // The landscape is eight screens of 800 pixels, built from four ground pictures used
            // twice: screen 6 starts at x 4800 and uses picture 2.
            for (std::int32_t k = 0; k < 8; ++k) {
                if (!covers(banks[kGround], k % 4, 800 * k, 600, sx, sy))
                    continue;
                if (s.kind == kBombShot) {
                    // Leaving -1 switches the bomb to its explosion. The next frame sees it as
                    // exploding, freezes its position and starts testing the blast against
                    // deviants.
                    s.counter = 0.0f;
                    host.sfx_play(kBlast);
                    break;
                }
                return remove();
            }
        }
        // 6. Below the picture.
        if (s.y > 600.0f)
            return remove();
        return false;
    });
}

void State::run_deviants(Host& host)
{
    float const dt = host.frame_time();
    walk(deviants, [&](std::size_t i) {
        auto& d = deviants[i];
        if (d.state == 1) {
            d.frame += d.anim_speed * dt;
            // A dying deviant is erased once its frame passes the count, whatever its distance
            // from the helicopter, as this branch comes before the range test.
            if (d.frame > static_cast<float>(d.frames)) {
                d.state = 2;
                deviants.erase(deviants.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
            return false;
        }
        // Beyond 899 pixels a deviant is frozen: neither its animation nor its firing timer
        // advances, so it resumes where it stopped when the helicopter comes near.
        if (d.state != 0 || distance(ship_world.x, d.x) >= 900)
            return false;
        d.frame += d.anim_speed * dt;
        if (d.frame > static_cast<float>(d.frames))
            d.frame = 0.0f;
        d.since_shot += dt;
        if (!(d.since_shot > d.interval))
            return false;
        // The timer restarts before the draw, so a failed draw costs a whole interval. A
        // probability of 30 lets remainders 0 to 29 fire.
        d.since_shot = 0.0f;
        if (host.rand() % 100 >= d.probability)
            return false;
        // Both numbers are drawn before the direction test, so the random sequence advances
        // equally whether or not the helicopter is on the firing side.
        auto const r2 = host.rand();
        auto const r3 = host.rand();
        if (!(ship_world.x - d.x <= 0.0f))
            return false;
        // Aims leftwards with up to 99 pixels of scatter, never to the right: a helicopter 100
        // pixels to the left and a remainder of 30 give -70. The vertical aim lies 41 to 120
        // pixels above the helicopter, since run_shots will pull the shot down.
        float vx = std::min(0.0f, ship_world.x - d.x + static_cast<float>(r2 % 100));
        float vy = (ship_world.y - d.y - 40.0f) + static_cast<float>(r3 % 80 - 80);
        float const length = std::sqrt(vx * vx + vy * vy);
        // Caps the speed at 600 while keeping the direction: (-800, -600) has length 1000 and
        // becomes (-480, -360).
        if (length > 600.0f) {
            vx = vx / length * 600.0f;
            vy = vy / length * 600.0f;
        }
        Shot s;
        s.x = d.x;
        s.y = d.y - 30.0f;
        s.vx = s.launch_vx = vx;
        s.vy = s.launch_vy = vy;
        s.kind = kDeviantShot;
        s.frames = 1;
        s.rate = 15;
        shots.push_back(s);
        return false;
    });
}

void State::run_energies(Host& host, Banks const& banks)
{
    float const dt = host.frame_time();
    walk(energies, [&](std::size_t i) {
        auto& e = energies[i];
        auto const far = distance(ship_world.x, e.x);
        if (far > 899)
            return false;
        animate(e, dt);
        // The cheap distance test comes first and spares the pixel lookup for items that are not
        // close.
        if (far < 100 && covers(banks[kShip], 0, to_i32(ship_world.x), to_i32(ship_world.y), to_i32(e.x), to_i32(e.y))) {
            energy = std::min(100.0f, energy + 20.0f);
            energies.erase(energies.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    });
}

void State::run_power_ups(Host& host, Banks const& banks)
{
    float const dt = host.frame_time();
    auto const width = host.display_size().first;
    std::int64_t const radius = ship_world.x < static_cast<float>(width / 2) ? 800 : 400;
    walk(power_ups, [&](std::size_t i) {
        auto& p = power_ups[i];
        auto const far = distance(ship_world.x, p.x);
        if (far > 899)
            return false;
        animate(p, dt);
        if (far >= 100 || !covers(banks[kShip], 0, to_i32(ship_world.x), to_i32(ship_world.y), to_i32(p.x), to_i32(p.y)))
            return false;
        switch (p.kind) {
        case kPowerLife:
            energy = std::min(100.0f, energy + 20.0f);
            break;
        case kPowerBomb:
            bombs += 1;
            break;
        case kPowerMegaBomb:
            // Reaches deviants by horizontal distance alone, at whatever height, and marks them
            // dying so that run_deviants still plays their animation.
            for (auto& d : deviants)
                if (d.state == 0 && distance(ship_world.x, d.x) < radius)
                    kill(d);
            break;
        default:
            break;
        }
        power_ups.erase(power_ups.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    });
}

// ---- Drawing ----

void Defender::draw_background(core::px::Surface& surface) const
{
    auto const& s = m_state;
    auto const first_at = tile(s.page);
    auto const second_at = tile(s.page + 1);
    if (!first_at)
        return;
    auto const& first = m_backgrounds[*first_at];
    if (!first)
        return;
    auto const& second = m_backgrounds[*second_at];
    // Brings the offset into 0 to 799 even when the remainder is negative, as it is used below as
    // an unsigned column index.
    std::size_t const o = static_cast<std::size_t>(((s.page_offset % 800) + 800) % 800);
    core::px::on_pixels(surface, [&](auto pixels) {
        using P = typename decltype(pixels)::value_type;
        // The backdrop is used only if its pixel type matches the surface; otherwise nothing is
        // copied.
        auto const* a = std::get_if<std::vector<P>>(&*first);
        if (!a || pixels.size() < kSurfacePixels)
            return;
        auto const* b = second ? std::get_if<std::vector<P>>(&*second) : nullptr;
        for (std::size_t row = 0; row < kSurfaceHeight; ++row) {
            P* out = pixels.data() + row * kSurfaceWidth;
            // Each row joins two neighbouring pictures. At offset 200, columns 200 to 799 of the
            // first fill the left 600 pixels and the first 200 columns of the second fill the
            // rest. A picture with too few rows leaves the remaining ones untouched.
            if ((row + 1) * kSurfaceWidth <= a->size())
                std::copy_n(a->data() + row * kSurfaceWidth + o, kSurfaceWidth - o, out);
            if (b && o > 0 && (row + 1) * kSurfaceWidth <= b->size())
                std::copy_n(b->data() + row * kSurfaceWidth, o, out + (kSurfaceWidth - o));
        }
    });
}

void Defender::draw(Host& host)
{
    auto& s = m_state;
    float const dt = host.frame_time();
    draw_background(host.surface());
    auto const put = [&](BankIndex bank, std::int32_t n, std::int32_t x, std::int32_t y) {
        // Negative picture numbers draw nothing. The sprite name passed on is the bank's file name
        // without its four-character extension.
        if (n >= 0)
            aff(host, kBankFiles[bank].substr(0, kBankFiles[bank].size() - 4), m_banks[bank], static_cast<std::uint32_t>(n), x, y, 1.0f);
    };
    auto const at_x = [&](float x) { return to_i32(x - s.scroll); };
    for (auto& shot : s.shots) {
        switch (shot.kind) {
        case kPlayerShot:
        case kKamaShot:
        case kEnnaShot:
        case kZanatShot: {
            // The animation stops on the last picture instead of looping: 7 frames at rate 15
            // reach picture 6 after 0.4 seconds and stay there.
            shot.counter = std::min(shot.counter + dt * static_cast<float>(shot.rate), static_cast<float>(shot.frames - 1));
            BankIndex const bank = shot.kind == kPlayerShot ? kPlayerShotBank
                : shot.kind == kKamaShot                    ? kKamaShotBank
                : shot.kind == kEnnaShot                    ? kEnnaShotBank
                                                            : kZanatShotBank;
            put(bank, to_i32(shot.counter), at_x(shot.x), to_i32(shot.y));
            break;
        }
        case kDeviantShot: {
            std::int32_t n = 7;
            // Gravity only adds to vy, so a negative vy implies a negative launch_vy and the
            // division is sound. Launched at -200 and now at -100, the shot gives 2.5 and shows
            // picture 2; the thresholds below continue with 4 to 7 as it falls.
            if (shot.vy < 0.0f)
                n = to_i32(-5.0f * (shot.vy - shot.launch_vy) / shot.launch_vy);
            else if (shot.vy < 50.0f)
                n = 4;
            else if (shot.vy < 100.0f)
                n = 5;
            else if (shot.vy < 200.0f)
                n = 6;
            put(kDeviantShotBank, n, at_x(shot.x), to_i32(shot.y));
            break;
        }
        case kBombShot:
            if (shot.counter == -1.0f)
                put(kBombBank, 0, at_x(shot.x), to_i32(shot.y));
            else
                put(kExplosion, to_i32(shot.counter), at_x(shot.x), to_i32(shot.y));
            break;
        default:
            break;
        }
    }
    for (auto const& d : s.deviants)
        if ((d.state == 0 || d.state == 1) && distance(s.ship_world.x, d.x) < 800)
            put(kDeviantBank, d.state, at_x(d.x), to_i32(d.y));
    for (auto const& e : s.energies)
        if (distance(s.ship_world.x, e.x) < 800)
            put(kItems, 0, at_x(e.x), to_i32(e.y));
    for (auto const& p : s.power_ups)
        if (p.kind >= 0 && p.kind <= 2 && distance(s.ship_world.x, p.x) < 800)
            put(kItems, p.kind + 1, at_x(p.x), to_i32(p.y));
    for (std::size_t k = 0; k < s.gods.size(); ++k) {
        auto const& god = s.gods[k];
        if (distance(s.ship_world.x, god.x) < 800 && god.active && god.energy > 0.0f)
            put(kGods, static_cast<std::int32_t>(k), at_x(god.x), to_i32(god.y));
    }
    auto const [px, py] = host.pointer();
    // The helicopter is drawn at the pointer, so the frame must store its corrected screen
    // position there before drawing.
    put(kShip, 0, px, py);
    walk(s.explosions, [&](std::size_t i) {
        auto& e = s.explosions[i];
        double const next = double(e.frame) + double(18.0f * dt);
        // Runs at 18 pictures per second. On reaching 8 the last picture is drawn once more before
        // the entry is erased, so e must not be used after that.
        if (next > double(7.9999995f)) {
            e.frame = 8.0f;
            put(kExplosion, 8, at_x(e.x), to_i32(e.y));
            s.explosions.erase(s.explosions.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        e.frame = static_cast<float>(next);
        put(kExplosion, to_i32(e.frame), at_x(e.x), to_i32(e.y));
        return false;
    });
    // The gauge picture runs opposite to the energy: 100 gives picture 0, 50 gives 7 and an empty
    // gauge 14.
    put(kGauge, to_i32(14.0 + 14.0 * (double(-0.01f) * double(s.energy))), 20, 20);
    for (std::int32_t i = 0; i < s.lives; ++i)
        put(kLife, 0, 50 + 40 * i, 20);
    host.flip();
}

} // namespace quelvara3_engine::puzzles2004::defender
