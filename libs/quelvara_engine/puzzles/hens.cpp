// The hens puzzle's rules, drawing and play.
#include "quelvara_engine/puzzles/hens.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <cstdlib>

namespace quelvara_engine::puzzle {

namespace {

// Plays a weight puzzle on fifteen perches joined by load-rated links. play_hens lets the pointer
// carry hens 2 to 8 between straw and perches, with can_drop refusing overloaded links. A press on
// one of two spots runs weigh, which asks spread how the motion of hen 9 reaches hen 1 and then
// swings idly, lays an egg or throws the hens down. Four eggs end the puzzle as solved. kLinks
// names perches by their index in kPerches, so the two tables must change together.
constexpr char kHensLog[] = "quelvara_engine::puzzle::hens";

// Entry 0 is a filler because perch 0 means straw. Entry 1 must match the fixed 298, 150 at which
// draw_frame draws hen 1.
constexpr std::array<std::pair<std::int16_t, std::int16_t>, 16> kPerches { {
    { 0, 0 }, { 298, 150 }, { 260, 198 }, { 245, 239 }, { 307, 254 }, { 359, 258 }, { 392, 222 }, { 434, 263 },
    { 430, 295 }, { 393, 320 }, { 283, 199 }, { 336, 203 }, { 346, 175 }, { 364, 164 }, { 400, 276 }, { 341, 300 },
} };

// a and b are perch numbers in either order. load is both the most the pair may weigh and the
// exact sum that passes a swing on.
struct Link {
    std::int16_t a, b, load;
};
constexpr std::array<Link, 26> kLinks { {
    { 8, 7, 33 }, { 8, 9, 44 }, { 14, 5, 45 }, { 14, 7, 35 }, { 14, 9, 44 }, { 15, 4, 57 }, { 15, 5, 46 },
    { 15, 9, 55 }, { 7, 6, 58 }, { 6, 5, 48 }, { 6, 11, 58 }, { 5, 4, 50 }, { 5, 9, 69 }, { 5, 11, 58 },
    { 4, 3, 62 }, { 4, 10, 60 }, { 4, 11, 58 }, { 11, 1, 65 }, { 11, 12, 30 }, { 2, 1, 61 }, { 2, 3, 44 },
    { 2, 4, 74 }, { 10, 1, 52 }, { 10, 2, 24 }, { 12, 1, 53 }, { 12, 13, 20 },
} };

std::vector<std::string> sound_names() { return { "POULE1", "POULE2", "POULE3", "POULE4", "POULE5" }; }

class Host {
public:
    Host(PuzzleHost& host, Bank b0, Bank b1, Bank b2) : m_host(host), m_banks { std::move(b0), std::move(b1), std::move(b2) } { }

    void play_sound(std::int32_t n)
    {
        static std::vector<std::string> const names = sound_names();
        if (n >= 0 && n < 5)
            m_host.play_sound(names[std::size_t(n)], 0);
    }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index)
    {
        if (bank >= '0' && bank <= '2')
            m_host.draw(m_banks[std::size_t(bank - '0')], index, x, y);
        else
            m_host.draw_from(bank, index, x, y);
    }

    // One frame of the puzzle (tilt a, hen-1 picture b, lever picture c).
    void draw_frame(HensGame const& g, std::int32_t a, std::int32_t b, std::int32_t c)
    {
        m_host.draw_background();
        for (std::size_t k = 0; k < 4; ++k)
            if (g.eggs[k].shown > 0)
                draw_sprite('0', g.eggs[k].x, g.eggs[k].y, 4 + std::int32_t(k));
        draw_sprite('2', 284, 415, c);
        draw_sprite('2', 298, 150, b + 47);
        // For the first egg b runs 1 to 21 and the pictures go 71 to 91. lay_count then becomes 1
        // and the resting picture is 70 + 21 = 91, so the animation ends on the picture that
        // stays. Values of b from 40 on belong to the fall and keep the resting picture.
        draw_sprite('2', 247, 63, (b < 40 ? b + 70 : 70) + 21 * g.lay_count);
        for (std::size_t i = 2; i <= 9; ++i) {
            if (std::int16_t(i) == g.held)
                continue;
            Hen const& h = g.hens[i];
            std::int32_t const first = std::int32_t(i - 2) * 31;
            if (h.perch == 0) {
                draw_sprite('0', h.straw_x, h.straw_y, std::int32_t(i) + 6);
            } else if (h.perch >= 128) {
                // perch now holds 128 plus the fall step, ten pixels a step, so 136 is 80 pixels
                // down.
                std::int32_t const fall_y = kPerches[i].second + 10 * (h.perch - 128);
                if (fall_y < h.straw_y - 8)
                    draw_sprite('1', kPerches[i].first, fall_y, first);
                else
                    draw_sprite('0', h.straw_x, h.straw_y, std::int32_t(i) + 6);
            } else if (h.perch < 16) {
                // A hen follows the tilt by its own swing; swing 0 keeps it still. Results 1 to 15
                // use pictures 1 to 15 and negative ones 16 to 30: -1 gives 16, -15 gives 30. A
                // tilt beyond 15 would run into the next hen's 31 pictures.
                std::int32_t const u = h.swing * a;
                std::int32_t const f = u >= 0 ? u : 15 - u;
                draw_sprite('1', kPerches[std::size_t(h.perch)].first - 1, kPerches[std::size_t(h.perch)].second - 1, first + f);
            }
        }
    }
    Task<void> anim(HensGame const& g, std::int32_t a, std::int32_t b, std::int32_t c)
    {
        draw_frame(g, a, b, c);
        co_await m_host.present();
    }

private:
    PuzzleHost& m_host;
    std::array<Bank, 3> m_banks;
};

// The swing of the frame in direction d; gives 3, 4 or 5.
Task<std::int32_t> weigh(HensGame& g, Host& io, PuzzleHost& host, std::int32_t d)
{
    std::int16_t const s1 = g.spread();
    std::int32_t t = 0;
    // No chain reaches hen 1: the tilt goes out to 15 and back to 0 in 30 frames, and no hen or
    // egg changes.
    if (s1 == 0) {
        io.play_sound(3);
        do {
            t += d;
            co_await io.anim(g, t, 0, 0);
            if (std::abs(t) == 15)
                d = -d;
        } while (t != 0 && !host.stop_condition());
        co_return 3;
    }
    // Opposite signs lay an egg. With a single hen linking hens 9 and 1, hen 1 swings by 1, so d =
    // -1 lays and d = 1 makes the hens fall. Laying leaves the perches as they are, so the same
    // press can lay again.
    if (s1 * d <= 0) {
        io.play_sound(4);
        t = -8;
        for (std::int32_t i = 1; i <= 21; ++i) {
            t += d;
            co_await io.anim(g, t, i, 0);
            if (std::abs(t) == 15)
                d = -d;
        }
        // Raised after the 21 pictures, since draw_frame adds 21 to the picture for each count.
        ++g.lay_count;
        for (std::int32_t i = 1; i <= 17; ++i)
            co_await io.anim(g, 0, 0, i);
        std::int16_t const k = g.eggs_laid;
        // eggs has four records, so a fifth laying must not index it.
        if (k >= 4) {
            ++g.eggs_laid;
            co_return 4;
        }
        EggRecord& egg = g.eggs[std::size_t(k)];
        ++egg.shown;
        for (std::int16_t y = 397; y <= 412; y = static_cast<std::int16_t>(y + 5)) {
            egg.y = y;
            co_await io.anim(g, 0, 0, 0);
        }
        // The egg rests for 25 frames, then jumps to its place in the row and blinks in turns of
        // four frames. eggs_laid goes up afterwards, so the first egg takes x 262 and the second
        // 282.
        for (std::int32_t i = 1; i <= 63; ++i) {
            if (i > 25) {
                egg.shown = static_cast<std::int16_t>((i >> 2) & 1);
                egg.x = static_cast<std::int16_t>(262 + 20 * g.eggs_laid);
                egg.y = 457;
            }
            co_await io.anim(g, 0, 0, 0);
        }
        egg.shown = 1;
        ++g.eggs_laid;
        co_return 4;
    }
    // Equal signs: the frame swings for 29 pictures, and from 36 on hens 2 to 8 fall, perch
    // running from 136 to 176 in steps of four, or 40 pixels a frame.
    for (std::int32_t j = 18; j <= 46; ++j) {
        t += d;
        if (j > 35)
            for (std::size_t i = 2; i <= 8; ++i)
                g.hens[i].perch = static_cast<std::int16_t>(136 + 4 * (j - 36));
        co_await io.anim(g, t, 109 + (j - 18), j);
        if (std::abs(t) == 15)
            d = -d;
    }
    // Back to the straw, where the hens can be picked up again; a perch of 128 or more matches
    // neither pick-up test.
    for (std::size_t i = 2; i <= 8; ++i)
        g.hens[i].perch = 0;
    co_return 5;
}

} // namespace

// Values run perch, weight, straw x, straw y, swing. Slot 0 is empty so that indexes equal hen
// numbers. Hens 1 and 9 keep their perches during play, and the swing 1 of hen 9 is the source for
// spread.
HensGame::HensGame()
    : hens { {
          {},
          { 1, 41, 0, 0, 0 },
          { 0, 20, 163, 447, 0 },
          { 0, 24, 216, 456, 0 },
          { 0, 38, 119, 428, 0 },
          { 0, 12, 369, 460, 0 },
          { 0, 36, 478, 454, 0 },
          { 0, 22, 414, 453, 0 },
          { 0, 11, 340, 463, 0 },
          { 9, 33, 0, 0, 1 },
      } },
      eggs { { { 0, 307, 399 }, { 0, 307, 399 }, { 0, 307, 399 }, { 0, 307, 399 } } }
{
}

// Tests each link that touches the perch, counting an empty far end as 0. Hen 6 (36) cannot go to
// perch 8 because the link to 7 carries 33, even with 7 empty; hen 8 (11) then can, as 11 + 33
// equals the 44 towards hen 9. Skipping h lets a carried hen, whose old perch is still recorded,
// return there.
bool HensGame::can_drop(std::size_t h, std::int16_t p) const
{
    for (std::size_t i = 1; i <= 9; ++i)
        if (i != h && hens[i].perch == p)
            return false;
    for (auto const& link : kLinks) {
        std::int16_t q = 0;
        if (link.a == p)
            q = link.b;
        else if (link.b == p)
            q = link.a;
        else
            continue;
        std::int32_t w = 0;
        for (std::size_t i = 1; i <= 9; ++i)
            if (i != h && hens[i].perch == q)
                w = hens[i].weight;
        if (hens[h].weight + w > link.load)
            return false;
    }
    return true;
}

// Walks depth first along links loaded to the exact sum, giving the next hen the opposite swing.
// Hen 8 on perch 8 makes 44 with hen 9 and gets -1; hen 7 on perch 7 then makes 33 and gets 1. The
// test for swing 0 also marks visited hens and so ends the recursion on closed loops.
void HensGame::propagate(std::size_t s)
{
    for (std::size_t i = 1; i <= 8; ++i) {
        if (i == s || hens[i].perch < 1 || hens[i].perch > 15)
            continue;
        for (auto const& link : kLinks) {
            bool const joins = (link.a == hens[s].perch && link.b == hens[i].perch)
                || (link.b == hens[s].perch && link.a == hens[i].perch);
            if (joins && link.load == hens[s].weight + hens[i].weight && hens[i].swing == 0) {
                hens[i].swing = static_cast<std::int16_t>(-hens[s].swing);
                propagate(i);
            }
        }
    }
}

std::int16_t HensGame::spread()
{
    // Old swings must go first, because propagate skips hens that have one. Hen 9 is left out, or
    // its 1 would be lost and nothing would spread.
    for (std::size_t i = 1; i <= 8; ++i)
        hens[i].swing = 0;
    propagate(9);
    return hens[1].swing;
}

bool HensGame::in_corner(std::int32_t x, std::int32_t y)
{
    return y >= 0 && y <= 219 && ((x >= 0 && x <= 159) || (x >= 541 && x <= 639));
}

Task<std::int32_t> play_hens(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto background = co_await load_tga(engine, "PUZPOUL1.TGA");
    auto b0 = co_await load_spr(engine, "PUZPOUL0.SPR");
    auto b1 = co_await load_spr(engine, "PUZPOUL1.SPR");
    auto b2 = co_await load_spr(engine, "PUZPOUL2.SPR");
    if (!background || !b0 || !b1 || !b2) {
        quelvara_base::log::warn(kHensLog, "hens: missing files");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());
    HensGame g;
    if (engine.flow().puzzles.hens) {
        // Egg positions return from an earlier visit, but hidden, and eggs_laid starts at 0, so
        // four must be laid afresh.
        for (std::size_t k = 0; k < 4; ++k) {
            g.eggs[k].x = (*engine.flow().puzzles.hens)[k].x;
            g.eggs[k].y = (*engine.flow().puzzles.hens)[k].y;
            g.eggs[k].shown = 0;
        }
    }
    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sounds = std::move(sounds);
    Host io(host, std::move(*b0), std::move(*b1), std::move(*b2));

    std::int32_t result = 2;
    for (;;) {
        auto in = host.read_input_held_pointer();
        if (in.left) {
            if (HensGame::in_corner(in.x, in.y))
                g.leave = true;
            if (g.held != 0) {
                std::size_t const h = std::size_t(g.held);
                bool dropped = false;
                for (std::int16_t p = 1; p <= 15 && !dropped; ++p) {
                    auto const [px, py] = kPerches[std::size_t(p)];
                    // can_drop is part of the search: where perches 12 and 13 overlap, as at 355,
                    // 170, a refusal at 12 still lets 13 be tried.
                    if (std::abs(in.x - px) < 12 && std::abs(in.y - py) < 12 && g.can_drop(h, p)) {
                        io.play_sound(2);
                        g.hens[h].perch = p;
                        dropped = true;
                    }
                }
                if (!dropped) {
                    io.play_sound(1);
                    // A miss or a refusal sends the hen to the straw, not back to its old perch.
                    g.hens[h].perch = 0;
                }
                g.held = 0;
            } else {
                bool hit = false;
                for (std::size_t i = 2; i <= 8 && !hit; ++i) {
                    Hen const& hen = g.hens[i];
                    if (hen.perch >= 1 && hen.perch <= 15) {
                        auto const [cx, cy] = kPerches[std::size_t(hen.perch)];
                        // The weight doubles as the grab distance: hen 2 (20) is hit within 19
                        // pixels each way, and on the straw within 9 vertically.
                        hit = std::abs(in.x - cx) < hen.weight && std::abs(in.y - cy) < hen.weight;
                    } else if (hen.perch == 0) {
                        hit = std::abs(in.x - hen.straw_x) < hen.weight && 2 * std::abs(in.y - hen.straw_y) < hen.weight;
                    }
                    if (hit) {
                        g.held = static_cast<std::int16_t>(i);
                        io.play_sound(0);
                    }
                }
                // Reached with empty hands, so weigh finds no carried hen still listed on a perch.
                if (!hit) {
                    if (std::abs(in.x - 356) <= 11 && std::abs(in.y - 360) <= 11)
                        co_await weigh(g, io, host, 1);
                    else if (std::abs(in.x - 420) <= 11 && std::abs(in.y - 360) <= 11)
                        co_await weigh(g, io, host, -1);
                }
            }
        }
        io.draw_frame(g, 0, 0, 0);
        if (g.held >= 2)
            io.draw_sprite('1', in.x, in.y, (g.held - 2) * 31);
        host.draw_cursor(HensGame::in_corner(in.x, in.y) ? 11 : 6, in.x, in.y);
        co_await host.present();
        // Leaving by the corner keeps result at 2, which tells it apart from solved.
        if (g.leave || host.stop_condition())
            break;
        if (g.eggs_laid >= 4) {
            result = kSolved;
            break;
        }
    }
    engine.flow().puzzles.hens = g.eggs;
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
