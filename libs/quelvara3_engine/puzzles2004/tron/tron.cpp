// The light-cycle duel: the hit rule, the two cycles' steering and moves,
// and the drawing of the arena and the trails.
#include "quelvara3_engine/puzzles2004/tron/tron.h"

#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara_base/checked.h"

#include <algorithm>

namespace quelvara3_engine::puzzles2004::tron {

namespace {
// Runs the duel on whole-pixel line segments. Each cycle has a trail of finished segments and a
// current one that grows with its movement; a turn moves the current segment into the trail and
// starts a new one at its end. step steers and moves the player first and the computer second,
// testing each with blocked after its move. The computer steers by sending probe segments through
// the same test. A crash of the computer wins, while a crash of the player restarts both cycles.
constexpr std::string_view kTurnSound = "tron_sfx.wav";
constexpr std::string_view kLostSound = "tron_perdu.wav";
constexpr std::string_view kWon = "TRON_GAGNE";
constexpr std::string_view kQuit = "TRON_QUIT";
constexpr std::int32_t kQuitX = 50;
constexpr std::int32_t kQuitY = 50;

// Segments may run in either direction, so both range tests accept their bounds in either order.
bool within(std::int32_t v, std::int32_t a, std::int32_t b) { return v >= std::min(a, b) && v <= std::max(a, b); }
bool strictly(std::int32_t v, std::int32_t a, std::int32_t b) { return v > std::min(a, b) && v < std::max(a, b); }

// Start, end and fixed coordinate of a segment along its axis.
struct Along {
    std::int32_t s;
    std::int32_t e;
    std::int32_t fixed;
};
Along along(Segment const& g) { return g.axis == 0 ? Along { g.x0, g.x1, g.y0 } : Along { g.y0, g.y1, g.x0 }; }

// The player starts at the bottom heading up, the computer at the top heading down. The first
// segment is already one pixel long, because hits ignores a segment without length.
Cycle start_of(std::int32_t computer)
{
    Cycle c;
    c.computer = computer;
    if (computer == 0) {
        c.current = { 400, 451, 400, 450, 1 };
        c.speed = -50.0f;
        c.x = 400.0f;
        c.y = 450.0f;
    } else {
        c.current = { 400, 149, 400, 150, 1 };
        c.speed = 50.0f;
        c.x = 400.0f;
        c.y = 150.0f;
    }
    return c;
}

float with_sign(float magnitude, float sign_of) { return sign_of < 0.0f ? -magnitude : magnitude; }

template<class P>
void put_line(std::span<P> pixels, Segment const& g, P colour)
{
    // Pixels outside the surface are skipped one by one, so a line may run past its edge.
    auto plot = [&](std::int32_t x, std::int32_t y) {
        if (x >= 0 && y >= 0 && x < std::int32_t(kSurfaceWidth) && y < std::int32_t(kSurfaceHeight))
            pixels[static_cast<std::size_t>(y) * kSurfaceWidth + static_cast<std::size_t>(x)] = colour;
    };
    if (g.axis == 0) {
        for (std::int32_t x = std::min(g.x0, g.x1); x <= std::max(g.x0, g.x1); ++x)
            plot(x, g.y0);
    } else {
        for (std::int32_t y = std::min(g.y0, g.y1); y <= std::max(g.y0, g.y1); ++y)
            plot(g.x0, y);
    }
}
} // namespace

std::array<Segment, 4> const kWalls { {
    { 241, 141, 558, 141, 0 },
    { 558, 141, 558, 461, 1 },
    { 558, 461, 241, 461, 0 },
    { 241, 461, 241, 141, 1 },
} };

// Tests the moving segment m against an obstacle w; the two are not interchangeable, because m's
// start is treated differently from its end.
bool hits(Segment const& m, Segment const& w)
{
    auto const a = along(m);
    // Directly after a turn the new segment is a single point on the old one and must not count as
    // a crash.
    if (a.s == a.e)
        return false;
    auto const b = along(w);
    if (w.axis == m.axis)
        return b.fixed == a.fixed && (within(b.s, a.s, a.e) || within(b.e, a.s, a.e));
    // Leaves out m's start, where it touches the segment it turned off from. After a turn at (400,
    // 300) towards x 390, the old segment's fixed 400 is neither the end 390 nor strictly between
    // 400 and 390, so there is no hit.
    return within(a.fixed, b.s, b.e) && (b.fixed == a.e || strictly(b.fixed, a.s, a.e));
}

std::unique_ptr<Tron> Tron::init(Host& host)
{
    auto t = std::make_unique<Tron>();
    t->restart(false);
    t->m_bank = host.bank("tron.spr");
    host.set_var(kWon, 0);
    host.set_var(kQuit, 0);
    auto const [w, h] = host.display_size();
    host.set_pointer(w / 2, h / 2);
    host.sfx_load(kTurnSound);
    host.sfx_load(kLostSound);
    return t;
}

void Tron::free(Host& host)
{
    m_bank.reset();
    host.sfx_remove(kTurnSound);
    host.sfx_remove(kLostSound);
}

void Tron::restart(bool keep_counters)
{
    for (std::int32_t k = 0; k < 2; ++k) {
        auto& c = m_cycles[static_cast<std::size_t>(k)];
        Cycle fresh = start_of(k);
        // After a crash the computer's counters carry on, while trails, positions and speeds start
        // afresh.
        if (keep_counters) {
            fresh.decisions = c.decisions;
            fresh.look_ahead = c.look_ahead;
            fresh.turn_timer = c.turn_timer;
        }
        c = std::move(fresh);
    }
}

bool Tron::blocked(Segment const& m, std::size_t cycle) const
{
    for (auto const& w : kWalls)
        if (hits(m, w))
            return true;
    for (auto const& c : m_cycles)
        for (auto const& w : c.trail)
            if (hits(m, w))
                return true;
    // The cycle's own current segment is left out, since m is that segment or extends from it. The
    // index works only for cycles 0 and 1.
    return hits(m, m_cycles[1 - cycle].current);
}

// Ends the current segment and starts one without length at the same point. The speed keeps its
// size and takes its sign from the new direction; the axis must be the other one, as both callers
// ensure.
void Tron::turn(Cycle& c, std::int32_t axis, bool positive)
{
    c.trail.push_back(c.current);
    c.current = { c.current.x1, c.current.y1, c.current.x1, c.current.y1, axis };
    c.speed = positive ? std::abs(c.speed) : -std::abs(c.speed);
}

// Measures the free way from the head in one unit direction by lengthening a probe until it is
// blocked. A result of 49 means blocked at 49 or not at all.
std::int32_t Tron::ai(std::size_t cycle, std::int32_t dx, std::int32_t dy) const
{
    auto const& head = m_cycles[cycle].current;
    std::int32_t const axis = dx != 0 ? 0 : 1;
    for (std::int32_t len = 1; len < 50; ++len) {
        Segment const probe { head.x1, head.y1, head.x1 + dx * len, head.y1 + dy * len, axis };
        if (blocked(probe, cycle))
            return len;
    }
    return 49;
}

void Tron::computer(Host& host)
{
    auto& c = m_cycles[1];
    c.decisions += 1;
    c.turn_timer += host.frame_time();
    // Leaves at least 0.1 seconds between two turns.
    if (c.turn_timer < 0.1f)
        return;
    // Straight ahead: the first of 8, 9, 10 pixels that is blocked.
    std::int32_t const sign = c.speed > 0.0f ? 1 : -1;
    // 0 means the way ahead is free. The probe covers the whole stretch, so an obstacle nearer
    // than 8 pixels also gives 8.
    std::int32_t l = 0;
    for (std::int32_t d = 8; d <= 10 && l == 0; ++d) {
        Segment probe = c.current;
        if (probe.axis == 0)
            probe.x1 += sign * d;
        else
            probe.y1 += sign * d;
        if (blocked(probe, 1))
            l = d;
    }
    if (l == 0) {
        l = c.look_ahead;
        if (l == 0) {
            auto const r = host.rand();
            // With nothing ahead and no remembered distance, the computer turns only after a
            // random number of calls: the threshold lies between 600 * 0.4 = 240 and 899 * 0.4 =
            // 359.6.
            if (!(double(r % 300 + 600) * 0.4 < double(c.decisions)))
                return;
        }
    }
    c.decisions = 0;
    // Side A and the opposite side as unit steps.
    std::int32_t ax = 0;
    // Side A is the left as seen from the cycle: heading down it is +x, heading right it is -y.
    std::int32_t ay = 0;
    if (c.current.axis == 1)
        ax = c.speed > 0.0f ? 1 : -1;
    else
        ay = c.speed > 0.0f ? -1 : 1;
    std::int32_t const o = ai(1, ax, ay);
    std::int32_t const t = ai(1, -ax, -ay);
    // Both sides are tighter than the way ahead, so it keeps straight on and remembers one pixel
    // less. For an unprompted turn l is 0 and this cannot apply.
    if (o < l && t < l) {
        c.look_ahead = l - 1;
        return;
    }
    bool towards_a = false;
    // One side must be more than 1.3 times as free to be chosen outright: 40 against 30 passes
    // since 30 * 1.3 = 39, while 30 against 25 is left to chance.
    if (float(o) > float(t) * 1.3f)
        towards_a = true;
    else if (float(o) * 1.3f < float(t))
        towards_a = false;
    else
        towards_a = host.rand() % 100 < 51;
    std::int32_t const dx = towards_a ? ax : -ax;
    std::int32_t const dy = towards_a ? ay : -ay;
    // Exactly one of dx and dy is nonzero, so the sum carries the sign of the new direction.
    turn(c, 1 - c.current.axis, (dx + dy) > 0);
    c.look_ahead = 0;
    c.turn_timer = 0.0f;
}

void Tron::step(Host& host)
{
    for (std::size_t k = 0; k < 2; ++k) {
        auto& c = m_cycles[k];
        if (k == 0) {
            // Ctrl triples the player's speed without changing its direction.
            c.speed = with_sign(host.key_ctrl() ? 150.0f : 50.0f, c.speed);
            auto const code = host.key_code();
            bool const arrow = code == 109 || code == 114 || code == 111 || code == 112;
            bool turned = false;
            // A key works only across the present axis, so the cycle cannot reverse into its own
            // trail.
            if (code == 109 && c.current.axis == 0) {
                turn(c, 1, false);
                turned = true;
            } else if (code == 114 && c.current.axis == 0) {
                turn(c, 1, true);
                turned = true;
            } else if (code == 111 && c.current.axis == 1) {
                turn(c, 0, false);
                turned = true;
            } else if (code == 112 && c.current.axis == 1) {
                turn(c, 0, true);
                turned = true;
            }
            // Cleared even when no turn followed, so that an old press does not take effect after
            // a later turn.
            if (arrow)
                host.set_key_code(0);
            if (turned)
                host.sfx_play(kTurnSound);
        } else {
            computer(host);
        }
        // The move along the axis, in double precision.
        double const moved = double(host.frame_time()) * double(c.speed);
        // The position is kept as a float because a frame may move less than a pixel: 50 * 0.016 =
        // 0.8. The whole-pixel end is derived from it each time.
        if (c.current.axis == 0) {
            c.x = static_cast<float>(double(c.x) + moved);
            c.current.x1 = quelvara_base::saturate_cast<std::int32_t>(c.x);
        } else {
            c.y = static_cast<float>(double(c.y) + moved);
            c.current.y1 = quelvara_base::saturate_cast<std::int32_t>(c.y);
        }
        // Tests the whole current segment, not just its end, so a fast move cannot jump over a
        // line.
        if (blocked(c.current, k)) {
            if (k == 1) {
                host.set_var(kWon, 1);
            } else {
                host.sfx_play(kLostSound);
                restart(true);
            }
            // Ends the step at the first crash; when the player crashes, the computer does not
            // move in this frame.
            return;
        }
    }
}

void Tron::frame(Host& host)
{
    if (!host.script_prologue())
        return;
    if (host.var(kWon) != 0 || host.var(kQuit) != 0)
        return;
    if (host.click()) {
        auto const [px, py] = host.pointer();
        if (m_bank && opaque(m_bank, 1, kQuitX, kQuitY, px, py)) {
            host.set_var(kQuit, 1);
            host.set_click(false);
            return;
        }
        // A click beside the button is used up too, and the duel goes on.
        host.set_click(false);
    }
    step(host);

    auto& picture = host.surface();
    core::px::on_pixels(picture, [](auto pixels) { std::ranges::fill(pixels, 0); });
    if (m_bank) {
        if (auto const info = m_bank->info(0))
            aff(host, "tron", m_bank, 0, 400 - info->width / 2, 300 - info->height / 2, 1.0f);
    }
    aff(host, "tron", m_bank, 1, kQuitX, kQuitY, 1.0f);
    for (std::size_t k = 0; k < 2; ++k) {
        auto const& c = m_cycles[k];
        core::px::on_pixels(picture, [&](auto pixels) {
            using P = typename decltype(pixels)::value_type;
            // put_line checks coordinates but not the size of the span, so a smaller surface gets
            // no lines.
            if (pixels.size() < kSurfacePixels)
                return;
            P colour = 0;
            // The colour must match the pixel size, so the branch is chosen per pixel type at
            // compile time.
            if constexpr (sizeof(P) == 4)
                colour = k == 0 ? 0x00FF00u : 0x0000FFu;
            else
                colour = static_cast<P>(k == 0 ? 0x07E0u : 0x001Fu);
            for (auto const& g : c.trail)
                put_line(pixels, g, colour);
            put_line(pixels, c.current, colour);
        });
    }
    host.draw_pointer();
    host.flip();
}

} // namespace quelvara3_engine::puzzles2004::tron
