// The driving puzzle: its step (clicks, keys, countdown, crash test), the
// crossroads logic, the films of the moves, the radar drawing and the values
// kept between runs.
#include "quelvara3_engine/puzzles2004/bulle/bulle.h"

#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace quelvara3_engine::puzzles2004::bulle {

namespace {

// Runs a drive through a square grid of cells, shown by films, with a radar picture of the car's
// place. Each frame runs one step and then saves the state, which the next start reads back. A
// straight film moves the car from one cell's centre to the next; at its end the crossroads logic
// picks the new heading, and a turn film may come before the next straight one. The car follows a
// fixed route until the star is on and the player has chosen a way. Reaching an exit changes the
// level or wins, and a wall ahead starts the level again.
constexpr std::string_view kHelmet = "CASQUE_C17";
constexpr float kCountdown = 5.0f;
// The progress at which a wall ahead is a crash.
constexpr double kCrashProgress = 0.3;
// A progress from this on is taken as the end of the run.
constexpr double kWhole = 1.0 - 1.0 / 33554432.0;
constexpr std::int32_t kFps = 15;

// By level 1 to 3: start and exit cells, the radar's origin.
struct LevelConst {
    std::int32_t start;
    std::int32_t exit;
    std::int32_t x0;
    std::int32_t y0;
};
constexpr std::array<LevelConst, 3> kLevelConst { { { 14, 2, 302, 408 }, { 33, 1, 270, 378 }, { 61, 4, 246, 356 } } };
constexpr LevelConst kOtherLevel { -1, -1, 246, 356 };

// The routes of levels 3, 2 and 1, one after the other.
constexpr std::array<std::uint32_t, 30> kRoutes {
    3, 0, 1, 1, 1, 0, 3, 0, 0, 0, //
    3, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    3, 0, 3, 0, 0, 0, 0, 0, 0, 0, //
};

// T[from heading][to heading]: 0 left, 1 straight, 2 right, -1 none.
constexpr std::array<std::array<std::int32_t, 4>, 4> kTurns { {
    { 1, 2, 1, 0 },
    { 0, 1, 2, 1 },
    { 0, 0, 1, 2 },
    { 2, -1, 0, 1 },
} };

// The buttons of "bout.spr" (the lit form is the next sprite) and the heading each wants.
struct Button {
    std::uint32_t sprite;
    std::uint32_t heading;
};
constexpr Button kNorthButton { 0, kNorth };
constexpr Button kEastButton { 2, kEast };
constexpr std::uint32_t kStarSprite = 4;
constexpr Button kWestButton { 6, kWest };
constexpr Button kSouthButton { 8, kSouth };

constexpr std::int32_t kRadarX = 226;
constexpr std::int32_t kRadarY = 340;

LevelConst const& constants(std::uint32_t level) { return level >= 1 && level <= 3 ? kLevelConst[level - 1] : kOtherLevel; }

std::int32_t clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Kept values are 32-bit integers, so floats travel as their bit patterns and come back exactly.
std::int32_t bits(float v) { return std::bit_cast<std::int32_t>(v); }
float from_bits(std::int32_t v) { return std::bit_cast<float>(v); }

} // namespace

std::int32_t Bulle::width() const { return static_cast<std::int32_t>(grid_width(m_p.level)); }

std::uint32_t Bulle::route_entry(std::int32_t index) const
{
    // The bound is that of the whole table: level 2, index 2 reads entry 12. An index of -1, which
    // means the player has left the route, reads as heading 0.
    std::int64_t const base = m_p.level == 1 ? 20 : m_p.level == 2 ? 10 : 0;
    std::int64_t const at = base + index;
    if (index < 0 || at < 0 || at > 29)
        return 0;
    return kRoutes[static_cast<std::size_t>(at)];
}

Point Bulle::centre(std::int32_t cell) const
{
    // Cells are 27 pixels apart: on level 1 cell 0 is centred at (303.5, 409.5) and cell 1 at
    // (330.5, 409.5).
    auto const& k = constants(m_p.level);
    std::int32_t const c = width();
    std::int32_t const row = cell / c;
    std::int32_t const column = cell % c;
    return { static_cast<float>(double(k.x0) + 3.0 * (double(column) + 0.5) + 24.0 * double(column)),
        static_cast<float>(double(k.y0) + 3.0 * (double(row) + 0.5) + 24.0 * double(row)) };
}

std::int32_t Bulle::ahead(Host& host, std::int32_t cell, std::uint32_t heading) const
{
    // Neither walls nor edges are tested here: east of a row's last cell is the first cell of the
    // next row. Callers must check for themselves; the clamp stops a kept cell number from
    // overflowing.
    switch (heading) {
    case kNorth: return clamp32(std::int64_t(cell) - width());
    case kEast: return clamp32(std::int64_t(cell) + 1);
    case kSouth: return clamp32(std::int64_t(cell) + width());
    case kWest: return clamp32(std::int64_t(cell) - 1);
    default:
        host.warn(fmt::format("PuzzleDriver::GetProchainCarrefour : direction {}", heading));
        return cell;
    }
}

std::unique_ptr<Bulle> Bulle::init(Host& host, Levels const* tables)
{
    auto b = std::make_unique<Bulle>();
    b->m_tables = tables ? tables : &levels();
    auto& p = b->m_p;
    // The names must match those in `store`. With nothing kept, the fallbacks start level 1 from
    // its beginning.
    auto kept = [&](std::string_view name, std::int32_t fallback) { return host.kept(fmt::format("bulle.{}", name)).value_or(fallback); };
    p.level = static_cast<std::uint32_t>(kept("level", 1));
    p.restart = kept("restart", 1) != 0;
    p.driving = kept("driving", 0) != 0;
    p.won = kept("won", 0) != 0;
    p.cell = kept("cell", 0);
    p.heading = static_cast<std::uint32_t>(kept("dir", 0));
    p.next = static_cast<std::uint32_t>(kept("next", 0));
    p.route_index = kept("idx", 0);
    p.chosen = kept("chosen", 0) != 0;
    p.turn = kept("turn", 0);
    p.from = { from_bits(kept("from.x", 0)), from_bits(kept("from.y", 0)) };
    p.to = { from_bits(kept("to.x", 0)), from_bits(kept("to.y", 0)) };
    p.car = { from_bits(kept("car.x", 0)), from_bits(kept("car.y", 0)) };
    auto const [w, h] = host.display_size();
    host.set_pointer(w / 2, h / 2);
    b->m_countdown = kCountdown;
    b->m_helmet = host.in_bag(kHelmet);
    b->m_car_bank = host.bank("voiture.spr");
    b->m_radar_bank = host.bank("radar.spr");
    b->m_button_bank = host.bank("bout.spr");
    host.set_var("BULLE_DEBUT", 1);
    host.set_var("BULLE_ETOILE", 0);
    // The countdown is not among the kept values: each start of the puzzle runs it afresh.
    b->m_countdown_start = host.clock();
    b->m_countdown_running = true;
    return b;
}

void Bulle::store(Host& host) const
{
    // "dir" holds the heading and "idx" the route index; `init` reads them back under these names.
    auto const& p = m_p;
    auto keep = [&](std::string_view name, std::int32_t v) { host.keep(fmt::format("bulle.{}", name), v); };
    keep("level", static_cast<std::int32_t>(p.level));
    keep("restart", p.restart ? 1 : 0);
    keep("driving", p.driving ? 1 : 0);
    keep("won", p.won ? 1 : 0);
    keep("cell", p.cell);
    keep("dir", static_cast<std::int32_t>(p.heading));
    keep("next", static_cast<std::int32_t>(p.next));
    keep("idx", p.route_index);
    keep("chosen", p.chosen ? 1 : 0);
    keep("turn", p.turn);
    keep("from.x", bits(p.from.x));
    keep("from.y", bits(p.from.y));
    keep("to.x", bits(p.to.x));
    keep("to.y", bits(p.to.y));
    keep("car.x", bits(p.car.x));
    keep("car.y", bits(p.car.y));
}

void Bulle::free(Host& host)
{
    store(host);
    host.film_close();
    m_car_bank.reset();
    m_radar_bank.reset();
    m_button_bank.reset();
}

void Bulle::frame(Host& host)
{
    // When the prologue refuses, nothing is stepped and nothing saved.
    if (!host.script_prologue())
        return;
    step(host);
    store(host);
}

void Bulle::choose(std::uint32_t wanted)
{
    auto& p = m_p;
    p.chosen = true;
    // -1 leaves the fixed route. The choice only waits here and takes effect at the next
    // crossroads.
    p.route_index = -1;
    if (wanted == p.heading) {
        p.turn = 1;
        p.next = wanted;
    } else if (wanted == ((p.heading + 3) & 3)) {
        // Headings count round in steps of a quarter turn: from heading 1, 0 is left and 2 is
        // right. The opposite, 3, matches no branch, so `turn` and `next` keep their earlier
        // values.
        p.turn = 0;
        p.next = wanted;
    } else if (wanted == ((p.heading + 1) & 3)) {
        p.turn = 2;
        p.next = wanted;
    }
}

void Bulle::start_film(Host& host, bool turn, std::int32_t side)
{
    auto const& p = m_p;
    Clip const* clip = nullptr;
    // These checks come before the cell is used as an index, since level, cell and heading may
    // come from kept values.
    if (p.level >= 1 && p.level <= 3 && p.cell >= 0 && p.heading <= 3) {
        auto const& level = (*m_tables)[p.level - 1];
        auto const cell = static_cast<std::size_t>(p.cell);
        // The crossroads logic has already turned the car, so a turn film is found by the heading
        // it leaves with. Side 0 (left) gives index 0 and side 2 (right) index 1.
        if (turn && cell < level.turns.size())
            clip = &level.turns[cell][p.heading][static_cast<std::size_t>(std::clamp(side, 0, 3) / 2)];
        else if (!turn && cell < level.straight.size())
            clip = &level.straight[cell][p.heading];
    }
    // The maze text we carry lacks most moves; those are reported, not played.
    if (!clip || clip->film.empty()) {
        host.warn(fmt::format("PUZ_BULLE: crossroads {} direction {} outside the tables [UNKNOWN]", p.cell, p.heading));
        return;
    }
    (void)host.film_start(clip->film, kFps, clip->banks);
}

void Bulle::crossroads(Host& host)
{
    auto& p = m_p;
    // `restart` stays set here: the next step sees it together with `driving`, clears it and
    // starts the first film.
    if (p.restart) {
        p.route_index = 0;
        p.cell = constants(p.level).start;
        p.heading = route_entry(0);
        p.next = route_entry(1);
        p.from = centre(p.cell);
        p.car = p.from;
        p.to = centre(ahead(host, p.cell, p.heading));
        p.driving = true;
        return;
    }
    // The car has just driven to the cell ahead, so it is moved there before anything is decided.
    p.cell = ahead(host, p.cell, p.heading);
    if (p.cell == constants(p.level).exit) {
        // Level 2's exit wins the puzzle, while level 1's leads on to level 2.
        if (p.level == 2) {
            p.won = true;
            host.set_var("BULLE_GAGNE", 1);
        } else if (p.level >= 3) {
            // There is no level after the third: drive it again.
            host.warn(fmt::format("PUZ_BULLE: no level after level {}", p.level));
            p.restart = true;
        } else {
            p.restart = true;
            p.level += 1;
        }
        return;
    }
    if (p.won) {
        host.set_var("BULLE_GAGNE", 1);
        return;
    }
    std::uint32_t h = 0;
    bool check = true;
    // The route goes on even with the star on, until the player chooses. `next` stays one entry
    // ahead of `heading`: on level 3 the start has heading 3 and next 0, and the first crossroads
    // gives heading 0, index 1 and next 1.
    if (!m_star || (!p.chosen && p.route_index >= 0)) {
        p.heading = p.next;
        p.route_index = clamp32(std::int64_t(p.route_index) + 1);
        p.next = route_entry(p.route_index + 1);
        check = false;
    } else if (p.chosen) {
        p.route_index = -1;
        p.chosen = false;
        h = p.next;
    } else {
        // Off the route and without a new choice the car drives straight on.
        p.turn = 1;
        p.next = p.heading;
        h = p.heading;
    }
    if (check) {
        std::int32_t const c = width();
        std::int32_t const last = c - 1;
        std::int32_t const row = p.cell / c;
        std::int32_t const column = p.cell % c;
        // The grid is square, so `last` serves rows and columns alike. Walls inside the grid are
        // not tested here; the crash test in `step` finds them.
        bool const leaves = (h == kNorth && row == 0) || (h == kEast && column == last) || (h == kSouth && row == last) || (h == kWest && column == 0);
        if (!leaves) {
            p.heading = h;
        } else {
            host.warn("GestionCarrefour : Direction interdite");
            // `p.heading` is still the heading the car arrived with; the detour is picked from it
            // and from the edges the cell touches, not from the refused wish.
            std::uint32_t const b = p.heading & 3;
            auto rule_y = [&] { return column == 0 ? kNorth : kWest; };
            auto rule_x = [&] {
                if (row == last)
                    return b == kEast ? kNorth : rule_y();
                return kSouth;
            };
            std::uint32_t u = 0;
            if (b == kSouth)
                u = column != last ? kEast : rule_x();
            else if (row != 0)
                u = kNorth;
            else if (b == kWest)
                u = rule_x();
            else if (column != last)
                u = kEast;
            else if (b == kNorth)
                u = rule_y();
            else
                u = rule_x();
            std::int32_t const t = kTurns[b][u];
            p.turn = t;
            if (t < 0) {
                p.heading = h;
            } else {
                // Turns the old heading by t - 1 quarter turns: b = 1 and t = 0 give (1 + 3 + 0) &
                // 3 = 0, one step left, while t = 1 keeps b.
                p.heading = (b + 3 + static_cast<std::uint32_t>(t)) & 3;
                p.next = p.heading;
            }
        }
    }
    // `to` was the centre of the cell just reached, so it becomes the new start. The new target
    // needs the final heading and so comes last.
    p.from = p.to;
    p.car = p.to;
    p.to = centre(ahead(host, p.cell, p.heading));
}

void Bulle::end_of_film(Host& host)
{
    auto& p = m_p;
    // `driving` is off while a turn film plays, which keeps the car still on the radar; the
    // straight film follows it.
    if (!p.driving) {
        if (!p.restart) {
            p.driving = true;
            start_film(host, false, 0);
        }
        return;
    }
    if (p.restart)
        return;
    p.driving = false;
    crossroads(host);
    // A new level or a repeat starts no film here: with `driving` off, the next step sets up the
    // start cell.
    if (p.restart)
        return;
    if (m_star && p.route_index < 1) {
        if ((p.turn == 0 || p.turn == 2) && p.route_index < 0) {
            start_film(host, true, p.turn);
        } else {
            p.driving = true;
            start_film(host, false, 0);
        }
        return;
    }
    // On the route the turn follows from two neighbouring entries: on level 1 at index 2 they are
    // 0 and 3, which the turn table gives as 0, a left turn.
    auto const from = route_entry(p.route_index - 1);
    auto const to = route_entry(p.route_index);
    std::int32_t const t = from <= 3 && to <= 3 ? kTurns[from][to] : 1;
    if (t == 0 || t == 2) {
        start_film(host, true, t);
    } else {
        p.driving = true;
        start_film(host, false, 0);
    }
}

void Bulle::step(Host& host)
{
    auto& p = m_p;
    // 1. Clicks on the buttons.
    if (host.click() && m_helmet) {
        auto const [x, y] = host.pointer();
        if (m_button_bank) {
            // Without an x the sprite's stored offset is used, as in the drawing below, so the
            // test matches what is on screen.
            auto hit = [&](std::uint32_t sprite) { return opaque(m_button_bank, sprite, std::nullopt, 0, x, y); };
            if (!m_star) {
                if (hit(kStarSprite)) {
                    host.set_click(false);
                    m_star = true;
                    host.set_var("BULLE_ETOILE", 1);
                    if (m_countdown_running) {
                        m_countdown_running = false;
                        // Keeps the time left: 2 seconds into the 5 leaves 3.0.
                        m_countdown = std::max(static_cast<float>(double(m_countdown) - (host.clock() - m_countdown_start)), 0.0f);
                    }
                }
            } else {
                for (auto const& b : { kWestButton, kNorthButton, kEastButton, kSouthButton }) {
                    if (hit(b.sprite)) {
                        choose(b.heading);
                        break;
                    }
                }
            }
        }
        // The click is used up even when it hit no button.
        host.set_click(false);
    }
    // 3. The countdown.
    if (m_countdown_running && host.clock() - m_countdown_start >= double(m_countdown)) {
        m_star = true;
        host.set_var("BULLE_ETOILE", 1);
        m_countdown_running = false;
        m_countdown = 0.0f;
    }
    // 4. The arrow keys.
    if (auto const code = host.key_code(); code != 0 && m_helmet && m_star) {
        p.chosen = true;
        p.route_index = -1;
        switch (code) {
        case 109: choose(kNorth); break;
        case 112: choose(kEast); break;
        case 114: choose(kSouth); break;
        case 111: choose(kWest); break;
        default: break;
        }
    }
    // 5. The run, the crash test, or the level (re)start.
    if (p.driving) {
        // The level's first film starts here, one step after `crossroads` has placed the car.
        if (p.restart) {
            p.restart = false;
            start_film(host, false, 0);
        }
        double progress = double(host.film_frame_num()) / double(host.film_frames());
        // Written as a negation so that 0 / 0, from a film without frames, also counts as the end.
        if (!(progress < kWhole))
            progress = 1.0;
        p.car = { static_cast<float>(double(p.from.x) + (double(p.to.x) - double(p.from.x)) * progress),
            static_cast<float>(double(p.from.y) + (double(p.to.y) - double(p.from.y)) * progress) };
        std::int32_t const next_cell = ahead(host, p.cell, p.heading);
        // In a film of 30 frames the test begins at frame 9. A negative entry for the pair (cell,
        // next cell) is a wall; a next cell outside the grid is not looked up.
        if (p.level >= 1 && p.level <= 3 && progress >= kCrashProgress) {
            auto const& level = (*m_tables)[p.level - 1];
            auto const n = static_cast<std::int64_t>(level.cells);
            if (p.cell >= 0 && p.cell < n && next_cell >= 0 && next_cell < n
                && level.walls[static_cast<std::size_t>(p.cell * n + next_cell)] < 0) {
                host.film_close();
                // The crash ends this step before the picture is drawn; the next one places the
                // car at the start of the same level.
                p.restart = true;
                p.driving = false;
                host.set_var("BULLE_PERDU", 1);
                host.set_var("BULLE_NB_MORTS", static_cast<std::int32_t>(static_cast<std::uint32_t>(host.var("BULLE_NB_MORTS")) + 1u));
                return;
            }
        }
    } else if (p.restart) {
        crossroads(host);
    }
    // 6. The picture.
    if (host.film_frame_num() == -1)
        return;
    bool const drew = host.film_draw();
    // On the route the lit button is the current entry, off it the way chosen for the next
    // crossroads.
    std::uint32_t const lit = p.route_index >= 0 ? route_entry(p.route_index) : p.next;
    for (auto const& b : { kNorthButton, kWestButton, kEastButton, kSouthButton }) {
        // A lit button is the next sprite, so east goes from 2 to 3; without the helmet none is
        // lit.
        std::uint32_t const sprite = b.sprite + (m_helmet && lit == b.heading ? 1 : 0);
        aff(host, "bout", m_button_bank, sprite, std::nullopt, 0, 1.0f);
    }
    aff(host, "bout", m_button_bank, kStarSprite + (m_star && m_helmet ? 1 : 0), std::nullopt, 0, 1.0f);
    if (m_helmet) {
        aff(host, "radar", m_radar_bank, p.level >= 1 ? p.level - 1 : 0, kRadarX, kRadarY, 1.0f);
        aff(host, "voiture", m_car_bank, 0, quelvara_base::saturate_cast<std::int32_t>(p.car.x), quelvara_base::saturate_cast<std::int32_t>(p.car.y),
            1.0f);
        host.draw_pointer();
    }
    // 7. The next film frame, or the end of the film.
    if (!drew)
        return;
    host.flip();
    // The film holds its frame while the countdown runs, as `film_next` is not reached.
    if (m_countdown_running)
        return;
    if (!host.film_next()) {
        // Close first: `end_of_film` may start the next film, which a later close would end.
        host.film_close();
        end_of_film(host);
    }
}

} // namespace quelvara3_engine::puzzles2004::bulle
