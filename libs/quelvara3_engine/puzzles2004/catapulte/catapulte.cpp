// The artillery duel: title, aiming, the two sides' shots, the flight with
// wind, the impacts, the clouds and the drawing.
#include "quelvara3_engine/puzzles2004/catapulte/catapulte.h"

#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quelvara3_engine::puzzles2004::catapulte {

using quelvara_base::to_i32;

// Indexed by BankIndex: init loads banks[k] from kBankFiles[k], so the names and the enum must
// keep the same order.
std::array<std::string_view, kBankCount> const kBankFiles { "Cata_Ecran1.spr", "Cata_Back.spr", "Cata_mur.spr", "Cata_bloc.spr",
    "Cata_cata.spr", "Boutpuz2.spr", "Cata_feu.spr", "Cata_ciel.spr" };

namespace {

// Script variable that ends the puzzle: init clears it, the title's exit sprite sets it to 1, and
// frame does nothing while it is not 0.
constexpr std::string_view kExit = "CATA_CLIC_EXIT";
// Set on the winning hit. While it is set, the title's start sprite no longer opens the field and
// init puts the marker at its second place.
constexpr std::size_t kWonFlag = 21;
constexpr std::string_view kShot = "cata_tir.wav";
constexpr std::string_view kTop = "cata_boulet.wav";
constexpr std::string_view kBlast = "cata_exp.wav";
constexpr std::string_view kBlockBlast = "cata_exp2.wav";
// Tops of the eight wall pieces, 40 pixels apart. The collision test and the drawing share this
// list, so a change here moves both together.
constexpr std::array<std::int32_t, 8> kWallRows { 270, 310, 350, 390, 430, 470, 510, 550 };

std::string_view drawn_name(BankIndex bank)
{
    auto const file = kBankFiles[bank];
    // Cuts the four characters of ".spr": "Cata_mur.spr" is drawn under the name "Cata_mur".
    return file.substr(0, file.size() - 4);
}

float new_wind(Host& host) { return static_cast<float>(host.rand() % 20 - 10); }

} // namespace

void line(core::px::Surface& surface, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    auto const inside = [](std::int32_t x, std::int32_t y) { return x >= 0 && x < 800 && y >= 0 && y < 600; };
    // Each plotted point lies between the two ends, so testing the ends is enough and plot needs
    // no bounds check of its own.
    if (!inside(x0, y0) || !inside(x1, y1))
        return;
    core::px::on_pixels(surface, [&](auto pixels) {
        using P = typename decltype(pixels)::value_type;
        if (pixels.size() < kSurfacePixels)
            return;
        auto const plot = [&](std::int32_t x, std::int32_t y) {
            // ~ promotes a 16-bit value to int, hence the cast back; all bits set is white at
            // either depth.
            pixels[static_cast<std::size_t>(y) * kSurfaceWidth + static_cast<std::size_t>(x)] = static_cast<P>(~P(0));
        };
        bool const steep = std::abs(y1 - y0) > std::abs(x1 - x0);
        // Along the longer axis (a) from the end with the smaller a; b is
        // the other axis.
        std::int32_t a0 = steep ? y0 : x0, b0 = steep ? x0 : y0, a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
        // The loop only counts upwards, so the ends are swapped as pairs when a would fall; sb
        // then carries the direction of b.
        if (a0 > a1) {
            std::swap(a0, a1);
            std::swap(b0, b1);
        }
        std::int32_t const da = a1 - a0;
        std::int32_t const db = std::abs(b1 - b0);
        std::int32_t const sb = b1 >= b0 ? 1 : -1;
        // Positive error means b is due a step. From (0, 0) to (4, 2), da is 4 and db is 2, so
        // error starts at 0 and the points are (0,0), (1,0), (2,1), (3,1), (4,2).
        std::int32_t error = 2 * db - da;
        std::int32_t b = b0;
        for (std::int32_t a = a0; a <= a1; ++a) {
            if (steep)
                plot(b, a);
            else
                plot(a, b);
            if (error > 0) {
                b += sb;
                error -= 2 * da;
            }
            error += 2 * db;
        }
    });
}

std::unique_ptr<Catapulte> Catapulte::init(Host& host)
{
    host.srand_time();
    auto c = std::make_unique<Catapulte>();
    for (std::size_t k = 0; k < kBankCount; ++k)
        c->banks[k] = host.bank(kBankFiles[k]);
    auto const [w, h] = host.display_size();
    host.set_pointer(w / 2, h / 2);
    if (host.flag(kWonFlag) != 0)
        c->marker = { 548.0f, 328.0f };
    host.set_var(kExit, 0);
    for (auto const name : { kShot, kTop, kBlast, kBlockBlast })
        host.sfx_load(name);
    return c;
}

void Catapulte::free(Host& host)
{
    for (auto& b : banks)
        b.reset();
    for (auto const name : { kShot, kTop, kBlast, kBlockBlast })
        host.sfx_remove(name);
}

void Catapulte::set_state(std::uint8_t next)
{
    // Only one earlier state is remembered. The pause reads it to learn whose shot just landed, so
    // a flight must go to kPause in a single call.
    previous_state = state;
    state = next;
}

void Catapulte::player_shot(Host& host)
{
    host.sfx_play(kShot);
    host.set_click(false);
    auto const [px, py] = host.pointer();
    aim = { static_cast<float>(px), static_cast<float>(py) };
    set_state(kPlayerFlight);
    // Needs the ball at its aiming place, which frame sets before calling. Speed is twice the
    // distance to the pointer, capped at 500 with the direction kept: a pointer 300 right and 400
    // up gives (600, -800), length 1000, cut to (300, -400).
    ball.vx = 2.0f * (aim.x - ball.x);
    ball.vy = 2.0f * (aim.y - ball.y);
    float const speed = std::sqrt(ball.vx * ball.vx + ball.vy * ball.vy);
    if (speed > 500.0f) {
        ball.vx = ball.vx / speed * 500.0f;
        ball.vy = ball.vy / speed * 500.0f;
    }
    // flight multiplies the velocity by k at each step, so 1 keeps it whole and the default 0
    // would stop the ball.
    ball.k = 1.0f;
    ball.ax = ball.ay = 0.0f;
}

void Catapulte::enemy_shot(Host& host)
{
    set_state(kEnemyFlight);
    fires.clear();
    // The two draws are separate statements so that their order is fixed: the first always sets
    // the height, the second the spread.
    auto const r1 = host.rand();
    double const vy = static_cast<double>(r1 % 60) - 470.0;
    auto const r2 = host.rand();
    // A stronger upward throw stays up longer and so gets a smaller sideways speed. With vy -450
    // the first term is about -96.3; a second draw of 20 adds nothing and a wind of 5 takes off
    // 10, giving about -106.3. The wind term offsets the drift that flight adds through ball.ax.
    double const vx = 130000.0 / (3.0 * vy) + static_cast<double>(r2 % 45) - 20.0 - 2.0 * static_cast<double>(ball.wind);
    ball.vx = static_cast<float>(vx);
    ball.vy = static_cast<float>(vy);
    ball.k = 1.0f;
    ball.ax = ball.ay = 0.0f;
    ball.x = 675.0f;
    ball.y = 534.0f;
    host.sfx_play(kShot);
}

bool Catapulte::flight(Host& host, float dt)
{
    enum class Impact { None, PlayerBlock, OpponentBlock, Ground, Wall };
    // An infinite dt would keep the loop below running for ever, so a dt that is not finite counts
    // as no time.
    float rest = std::isfinite(dt) ? dt : 0.0f;
    while (rest > 0.0001f) {
        // Steps of at most 0.02 s keep the impact tests close together: at 500 pixels a second the
        // ball moves 10 pixels between two tests. A dt of 0.05 runs as 0.02, 0.02 and 0.01.
        float const h = std::min(rest, 0.02f);
        rest -= h;
        ball.x += h * ball.vx;
        ball.y += h * ball.vy;
        float const wx = ball.k * ball.vx;
        float const wy = ball.k * ball.vy;
        float const length = std::sqrt(wx * wx + wy * wy);
        // A still ball (a click on its own start) has no direction to be
        // pulled against: the pull is 0 rather than 0/0.
        float const pull = length > 0.0f ? (wx <= 0.0f ? 40.0f : -40.0f) * wx / length : 0.0f;
        ball.ax = pull + ball.wind;
        ball.ay = 210.0f;
        ball.vx = wx + h * ball.ax;
        ball.vy = wy + h * ball.ay;
        // True only on the step where the ball stops rising, so the sound comes once a shot, and
        // not at all for a shot aimed downwards.
        if (wy < 0.0f && ball.vy >= 0.0f)
            host.sfx_play(kTop);
        std::int32_t const bx = to_i32(ball.x);
        std::int32_t const by = to_i32(ball.y);
        Impact impact = Impact::None;
        // The blocks are tested before the ground, which would otherwise claim a hit on them at
        // 550 or lower. The hit count doubles as the block's sprite number, so the test uses the
        // shape on screen.
        if (player_hits >= 0 && opaque(banks[kBlock], static_cast<std::uint32_t>(player_hits), 10, 550, bx, by))
            impact = Impact::PlayerBlock;
        else if (opponent_hits >= 0 && opaque(banks[kBlock], static_cast<std::uint32_t>(opponent_hits), 670, 550, bx, by))
            impact = Impact::OpponentBlock;
        else if (ball.y >= 550.0f)
            impact = Impact::Ground;
        else if (std::ranges::any_of(kWallRows, [&](std::int32_t y) { return opaque(banks[kWall], 0, 390, y, bx, by); }))
            impact = Impact::Wall;
        if (impact == Impact::None)
            continue;
        if (impact == Impact::PlayerBlock) {
            // Counts 0 to 2 go up by one; the fourth hit, at 3, clears both sides and returns to
            // aiming without a pause.
            if (player_hits == 3) {
                player_hits = opponent_hits = 0;
                set_state(kAiming);
                return false;
            }
            player_hits += 1;
        } else if (impact == Impact::OpponentBlock) {
            if (opponent_hits == 3) {
                won = true;
                host.set_flag(kWonFlag, 1);
                pause_start = host.clock();
                pause_acc = 0.0;
                set_state(kPause);
                fires.push_back({ ball.x, ball.y });
                return false;
            }
            opponent_hits += 1;
        }
        pause_start = host.clock();
        pause_acc = 0.0;
        set_state(kPause);
        // The fire is placed where the ball struck, and the time left in this frame is dropped by
        // the break.
        fires.push_back({ ball.x, ball.y });
        bool const block = impact == Impact::PlayerBlock || impact == Impact::OpponentBlock;
        host.sfx_play(block ? kBlockBlast : kBlast);
        break;
    }
    return true;
}

void Catapulte::frame(Host& host)
{
    if (!host.script_prologue())
        return;
    if (host.var(kExit) != 0)
        return;
    float const dt = host.frame_time();
    // Handled before the state switch, and the click is consumed, so that pressing the button
    // while aiming does not also fire a shot.
    if (screen == kField && host.click()) {
        auto const [px, py] = host.pointer();
        if (opaque(banks[kBackButton], 0, 50, 50, px, py)) {
            host.set_click(false);
            screen = kTitleScreen;
            set_state(kAtTitle);
            if (won)
                marker = { 548.0f, 328.0f };
        }
    }
    bool const c = host.click();
    auto const [px, py] = host.pointer();
    switch (state) {
    case kAtTitle:
        if (c) {
            if (opaque(banks[kTitle], 3, std::nullopt, 0, px, py)) {
                host.set_var(kExit, 1);
                host.set_click(false);
                return;
            }
            if (opaque(banks[kTitle], 4, std::nullopt, 0, px, py) && host.flag(kWonFlag) == 0) {
                host.set_click(false);
                screen = kField;
                set_state(kAiming);
                ball.wind = new_wind(host);
            } else {
                host.set_click(false);
            }
        }
        break;
    case kAiming:
        // Reset on each aiming frame: both the shot's velocity and the drawn aiming line start
        // from this point.
        ball.x = 125.0f;
        ball.y = 534.0f;
        ball.vx = ball.vy = 0.0f;
        if (c)
            player_shot(host);
        break;
    case kPlayerFlight:
    case kEnemyFlight:
        // Swallowed so that a click made during the flight does not fire as soon as aiming
        // returns.
        if (c)
            host.set_click(false);
        if (!flight(host, dt))
            return;
        break;
    case kPause:
        if (c)
            host.set_click(false);
        if (host.clock() - pause_start + pause_acc > 1.0) {
            pause_start = host.clock();
            pause_acc = 0.0;
            // After the opponent's shot the turn goes back to the player with a new wind; after
            // the player's it is the opponent's, under the same wind, unless the duel is won.
            if (previous_state == kEnemyFlight) {
                set_state(kAiming);
                fires.clear();
                ball.wind = new_wind(host);
            } else if (!won) {
                enemy_shot(host);
            } else {
                screen = kTitleScreen;
                set_state(kAtTitle);
                marker = { 548.0f, 328.0f };
            }
        }
        break;
    default:
        break;
    }
    if (screen == kField) {
        float rest = std::isfinite(dt) ? dt : 0.0f;
        while (rest > 0.0f) {
            float const h = std::min(rest, 0.02f);
            rest -= h;
            for (auto& cloud : clouds) {
                // A wind of 5 moves the clouds 20 pixels a second to the right; a cloud leaving
                // one side comes back at the other.
                cloud.x += 4.0f * ball.wind * h;
                if (cloud.x < -200.0f)
                    cloud.x = 810.0f;
                else if (cloud.x > 810.0f)
                    cloud.x = -200.0f;
            }
        }
    }
    draw(host);
    host.draw_pointer();
    host.flip();
}

void Catapulte::draw(Host& host)
{
    auto const put = [&](BankIndex bank, std::int32_t n, std::optional<std::int32_t> x, std::int32_t y) {
        // A negative number would become a huge sprite index in the cast, so it means "draw
        // nothing".
        if (n >= 0)
            aff(host, drawn_name(bank), banks[bank], static_cast<std::uint32_t>(n), x, y, 1.0f);
    };
    if (screen == kTitleScreen) {
        put(kTitle, 0, std::nullopt, 0);
        put(kTitle, 1, std::nullopt, 0);
        put(kTitle, 2, to_i32(marker.x), to_i32(marker.y));
        put(kTitle, 3, std::nullopt, 0);
        put(kTitle, 4, std::nullopt, 0);
        return;
    }
    put(kBack, 0, 0, 0);
    put(kBlock, player_hits, 10, 550);
    if (!won)
        put(kBlock, opponent_hits, 670, 550);
    put(kCatapults, 0, 125, 534);
    put(kCatapults, 1, 675, 534);
    if (state == kPlayerFlight || state == kEnemyFlight)
        put(kCatapults, 2, to_i32(ball.x), to_i32(ball.y));
    for (auto const& cloud : clouds)
        put(kSky, cloud.sprite, to_i32(cloud.x), to_i32(cloud.y));
    if (state == kAiming) {
        auto const [px, py] = host.pointer();
        std::int32_t const x0 = to_i32(ball.x), y0 = to_i32(ball.y);
        if (host.tracing())
            host.trace(fmt::format("line {} {} {} {}", x0, y0, px, py));
        line(host.surface(), x0, y0, px, py);
    }
    // Drawn from the bottom piece up, after the ball, clouds and aiming line, so the wall covers
    // them.
    for (auto it = kWallRows.rbegin(); it != kWallRows.rend(); ++it)
        put(kWall, 0, 390, *it);
    if (state == kPause) {
        double const since = host.clock() - pause_start + pause_acc;
        // The sprite number follows the time since impact, 11 a second: half a second in, sprite 5
        // is shown.
        for (auto const& f : fires)
            put(kFire, to_i32(11.0 * since), to_i32(f.x), to_i32(f.y));
    }
    put(kBackButton, 0, 50, 50);
}

} // namespace quelvara3_engine::puzzles2004::catapulte
