// The unicorn's run: the board's clock in steps of 1/30 s, the figures'
// animation cycles, the unicorn galloping along its way from cell edge to
// cell edge with quarter turns at the corners, the beast behind it, the
// pounce when the unicorn stops short of the exit, the gallop sound, and the
// reward sent to the script when it reaches the exit.
#include "quelvara3_engine/figure/board.h"

#include "quelvara3_engine/figure/tz.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/portable_math.h"

namespace quelvara3_engine::licorne {

using figure::A;
using figure::F;
using figure::M;
using figure::S;

namespace {

// Turns elapsed time into fixed steps and carries the run from its start to a win or a loss. frame
// collects the time and calls step, which animates both figures and, while running is set, moves
// the unicorn, then the beast, and starts a requested pounce last. Both figures follow the same
// path through numbered states: legs join at cell edges, and state 2 picks the next leg there. The
// flags pounce, won and lost connect the parts: run_unicorn and animate raise them, start_pounce
// and frame act on them.
constexpr char kLog[] = "quelvara3_engine::licorne";
constexpr char kGallop[] = "sfx\\sound810.apc";
constexpr char kSetDown[] = "sfx\\sound809.apc";
constexpr char kWin[] = "sfx\\sound803.apc";
constexpr char kLose[] = "sfx\\sound804.apc";
// Ticks (and animation frames) per step: 25 times the single 1/30.
constexpr double kTick = 0.8333333767950535;
constexpr float kStepSeconds = 0.033333335f;
constexpr double kStepSecondsWide = 0.03333333507180214;
// A frame catches up at most this many steps; a longer delay is dropped.
constexpr int kMaxSteps = 30;
constexpr double kQuarterTurnPerTick = 0.09817477315664291;
constexpr std::array<std::string_view, 6> kReward { "(Flag147=0)", "(Flag149=1)", "(Flag146=1)", "(StopMusik=1)", "(SacADos=BAG_CORNE_LICORNE)",
    "(ObjetEnMain=BAG_CORNE_LICORNE)" };

// The unicorn eases in over its first half cell and out over its last; the beast's straight moves
// are linear throughout, the pounce included.
enum Kind : std::int32_t { kLinear = 0, kEaseIn = 1, kEaseOut = 2 };

void sound(Host& host, std::string_view name)
{
    host.load(name);
    host.play(name);
}

float advance(float tick) { return static_cast<float>(F(A(tick, kTick))); }
// Takes a finished leg or cycle off the counter instead of zeroing it, so the surplus carries
// over: 16.67 less 16 leaves 0.67 for the next leg.
float less(float tick, double d) { return static_cast<float>(F(S(tick, d))); }

float facing(std::int32_t d) { return d >= 0 && d <= 3 ? kFacing[static_cast<std::size_t>(d)] : 0.0f; }

float anim_length(Scene3 const& s, std::int32_t anim)
{
    // An unknown animation number counts as length 0, which animate treats as a cycle that ends at
    // once.
    if (anim < 0 || static_cast<std::size_t>(anim) >= s.anims.size())
        return 0;
    return static_cast<float>(s.anims[static_cast<std::size_t>(anim)].length);
}

// A quarter turn from direction a to direction b. fx and fz are signed half cells, scaled by the
// board's pitch into the arc's radii. Without swap the arc starts beside the centre along z and
// ends along x; with swap it starts along x and ends along z.
struct Turn {
    std::int32_t a, b;
    float fx, fz;
    bool swap;
};

constexpr std::array<Turn, 8> kTurns { {
    { 1, 0, -0.5f, -0.5f, false },
    { 3, 0, 0.5f, -0.5f, false },
    { 0, 1, 0.5f, 0.5f, true },
    { 2, 1, 0.5f, -0.5f, true },
    { 0, 3, -0.5f, 0.5f, true },
    { 2, 3, -0.5f, -0.5f, true },
    { 1, 2, -0.5f, 0.5f, false },
    { 3, 2, 0.5f, 0.5f, false },
} };

} // namespace

PathNode Board::path_node(std::int32_t i) const
{
    // Indices outside the path stand for the exit cell, with target 4, which run_unicorn also
    // reads as the exit.
    if (i < 0 || static_cast<std::size_t>(i) >= path.size())
        return PathNode { kExit.first, kExit.second, 0, 4 };
    return path[static_cast<std::size_t>(i)];
}

Vec Board::node_position(std::int32_t i) const
{
    PathNode const n = path_node(i);
    if (n.column < 0 || n.column >= kColumns || n.row < 0 || n.row > 7 || cells.size() < 88)
        return kOutOfSight;
    // Cells are stored column by column, eight rows each: column 2, row 3 is entry 19. The check
    // above keeps the index inside the first 88.
    return cells[static_cast<std::size_t>(n.column * 8 + n.row)];
}

void Board::place(int which, Vec const& at)
{
    Scene3& s = figure(which);
    if (s.nodes.size() < 2)
        return;
    // Objects hang below node 0 and bones below node 1, so both roots must move together or the
    // skinned and the plain parts would separate.
    s.set_position(1, at);
    s.set_position(0, at);
}

void Board::turn_setup(int which, Vec const& p, Vec const& q, Vec const& r, std::int32_t a, std::int32_t b)
{
    Actor& act = actor(which);
    // The sum comes to the point halfway between p and r, the centre of the arc that joins the two
    // edge midpoints. With p (0,0), q (1,0) and r (1,1) it is (0.5,0.5). The x term is narrowed
    // once, y and z after each operation; the last bits depend on this, so the three lines are not
    // interchangeable.
    act.centre = {
        F(A(A(p[0], M(S(q[0], p[0]), 0.5)), M(S(r[0], q[0]), 0.5))),
        F(A(F(M(F(S(r[1], q[1])), 0.5)), F(A(p[1], F(M(F(S(q[1], p[1])), 0.5)))))),
        F(A(F(M(F(S(r[2], q[2])), 0.5)), F(A(p[2], F(M(F(S(q[2], p[2])), 0.5)))))),
    };
    act.heading_from = facing(a);
    act.heading_to = facing(b);
    // Lists the eight quarter turns; a pair that is not in the table leaves swap and the radii as
    // they were.
    for (Turn const& t : kTurns)
        if (t.a == a && t.b == b) {
            act.swap = t.swap;
            act.radius_x = static_cast<float>(F(M(t.fx, pitch_x)));
            act.radius_z = static_cast<float>(F(M(t.fz, pitch_z)));
        }
}

void Board::turn_step(int which)
{
    Actor& act = actor(which);
    // Tick 16 gives a quarter circle, about 1.571. At tick 0 the sine is 0 and the cosine 1, so
    // one axis starts at the centre and the other at its full radius; swap decides which.
    double const theta = M(act.tick, kQuarterTurnPerTick);
    double const s = quelvara_base::pm::sin(theta), c = quelvara_base::pm::cos(theta);
    double const c1 = act.swap ? c : s, c2 = act.swap ? s : c;
    Vec const at { F(A(M(c1, act.radius_x), act.centre[0])), act.centre[1], F(A(M(c2, act.radius_z), act.centre[2])) };
    act.heading = static_cast<float>(F(blend(act.heading_from, act.heading_to, act.tick, 16)));
    place(which, at);
    set_actor_heading(which, act.heading);
}

void Board::animate(int which)
{
    Actor& act = actor(which);
    Scene3& s = figure(which);
    act.anim_time = advance(act.anim_time);
    // next_anim is a queue of one: it takes over when the current cycle ends and stays set, so a
    // running cycle repeats. At length 10, a time of 9.5 grows to 10.33 and the next cycle starts
    // at 0.33.
    std::int32_t n = act.next_anim;
    for (;;) {
        float const length = anim_length(s, act.anim);
        if (!(act.anim_time > length))
            break;
        // An animation without frames ends its cycle at once, once a step.
        bool const empty = !(length > 0);
        act.anim_time = empty ? 0.0f : less(act.anim_time, length);
        // The unicorn's animation 3 plays once. Both n and next_anim must change, since n was read
        // before the loop and next_anim serves the later steps.
        if (which == 0 && act.anim == 3) {
            n = 0;
            act.next_anim = 0;
        }
        // The game is lost when the beast's pounce animation has played out, not when the beast
        // arrives; frame picks the flag up after the steps.
        if (which == 1 && act.anim == 1)
            lost = true;
        act.anim = n;
        if (empty)
            break;
    }
    s.pose(act.anim, quelvara_base::checked_cast<std::int32_t>(act.anim_time).value_or(0));
}

void Board::run_unicorn(Host& host)
{
    Actor& u = uni;
    // A continue runs the new state within the same step. A leg ending at 16.67 keeps 0.67, state
    // 2 chooses the next leg, and that leg advances to 1.5 and places the unicorn, so the
    // overshoot past the edge is not what remains on screen.
    for (;;) {
        switch (u.state) {
        case 0: {
            quelvara_base::log::debug(kLog, "Licorne Debut");
            u.anim_time = 0;
            u.anim = 2;
            u.next_anim = 1;
            u.prev = 0;
            u.next = 1;
            Vec const a = node_position(0), b = node_position(1);
            // The first leg covers half a cell, from the centre of the start cell to the edge of
            // the next.
            u.from = a;
            u.to = mid(a, b);
            u.tick = 0;
            u.state = 1;
            continue;
        }
        case 1:
            u.tick = advance(u.tick);
            place(0, motion(u.from, u.to, kEaseIn, u.tick, 16));
            if (u.tick > 16) {
                quelvara_base::log::debug(kLog, "Licorne Fin Depart");
                u.tick = less(u.tick, 16);
                u.state = 2;
                continue;
            }
            return;
        case 2: {
            std::int32_t const i = u.next;
            PathNode const node = path_node(i);
            // The unicorn is at the edge of this cell, not its centre, so a pawn standing here
            // disappears as the unicorn enters.
            u.cell = { node.column, node.row };
            std::int32_t const t = node.target;
            Cell const target = t >= 0 && t <= 3 ? pawn_cells[static_cast<std::size_t>(t)] : kExit;
            if (u.cell == target) {
                // The exit has no pawn: its empty name finds the first object.
                std::string_view const pawn = t >= 0 && t <= 3 ? kPawnNames[static_cast<std::size_t>(t)] : std::string_view {};
                if (auto n = balises.object_node(pawn))
                    balises.set_position(*n, kOutOfSight);
                sound(host, kSetDown);
            }
            if (static_cast<std::size_t>(i) + 1 < path.size()) {
                // Positions and directions are read before prev and next move on; afterwards prev
                // would already name the current cell.
                Vec const p = node_position(u.prev), q = node_position(i), r = node_position(i + 1);
                std::int32_t const a = path_node(u.prev).direction, b = path_node(i).direction;
                u.prev = i;
                u.next = i + 1;
                u.next_anim = 1;
                // The same direction in and out is a straight leg of a whole cell, edge to edge,
                // in 20 ticks; a corner takes 16.
                if (a == b) {
                    quelvara_base::log::debug(kLog, "Licorne Ligne droite");
                    u.from = mid(p, q);
                    u.to = mid(q, r);
                    u.state = 5;
                } else {
                    quelvara_base::log::debug(kLog, "Licorne Ca tourne");
                    turn_setup(0, p, q, r, a, b);
                    u.state = 4;
                }
                continue;
            }
            // On the last cell the unicorn brakes from the edge to the centre. next stays on this
            // cell, because state 3 reads it to tell a win from a loss.
            Vec const p = node_position(u.prev), q = node_position(i);
            u.to = q;
            u.from = mid(p, q);
            u.state = 3;
            u.next_anim = 3;
            // Raised as braking begins, so the beast springs while the unicorn is still slowing
            // down.
            if (Cell { node.column, node.row } != kExit)
                pounce = true;
            continue;
        }
        case 3:
            u.tick = advance(u.tick);
            place(0, motion(u.from, u.to, kEaseOut, u.tick, 16));
            if (u.tick > 16) {
                quelvara_base::log::debug(kLog, "Licorne Arret complet");
                u.tick = less(u.tick, 16);
                u.next_anim = 0;
                PathNode const last = path_node(u.next);
                if (Cell { last.column, last.row } != kExit) {
                    quelvara_base::log::debug(kLog, "Perdu !");
                    // State 8 has no case, so the unicorn stands still until the beast's animation
                    // raises lost.
                    u.state = 8;
                } else {
                    quelvara_base::log::debug(kLog, "Gagné !");
                    // State 7 raises won on the following step, and state 6 has no case in
                    // run_beast, which halts the beast.
                    u.state = 7;
                    tri.state = 6;
                }
            }
            return;
        case 4:
            u.tick = advance(u.tick);
            turn_step(0);
            if (u.tick > 16) {
                quelvara_base::log::debug(kLog, "Licorne Fin course en courbe");
                u.tick = less(u.tick, 16);
                u.state = 2;
                continue;
            }
            return;
        case 5:
            u.tick = advance(u.tick);
            place(0, motion(u.from, u.to, kLinear, u.tick, 20));
            if (u.tick > 20) {
                quelvara_base::log::debug(kLog, "Licorne Fin course en ligne droite");
                u.tick = less(u.tick, 20);
                u.state = 2;
                continue;
            }
            return;
        case 7:
            won = true;
            return;
        default:
            return;
        }
    }
}

// Returns false when the beast has used up its path; step then leaves out start_pounce for that
// step.
bool Board::run_beast()
{
    Actor& b = tri;
    for (;;) {
        switch (b.state) {
        case 0: {
            // The beast waits before it enters: a count from 0 passes 12 on the fifteenth step, at
            // about 12.5.
            if (!(run_ticks > 12))
                return true;
            Vec const p = node_position(0), q = node_position(1);
            PathNode const first = path_node(0);
            b.cell = { first.column, first.row };
            b.anim = 0;
            b.next_anim = 0;
            b.prev = 0;
            b.next = 1;
            // Starts half a cell before the first cell, found by extending the first leg
            // backwards: p at 0 and q at 10 give a run from -5 to 5.
            b.from = {
                F(S(p[0], M(S(q[0], p[0]), 0.5))),
                F(S(p[1], F(M(F(S(q[1], p[1])), 0.5)))),
                F(S(p[2], F(M(F(S(q[2], p[2])), 0.5)))),
            };
            b.to = mid(p, q);
            b.tick = 0;
            b.state = 1;
            continue;
        }
        case 1:
        case 5:
            b.tick = advance(b.tick);
            place(1, motion(b.from, b.to, kLinear, b.tick, 20));
            if (b.tick > 20) {
                b.tick = less(b.tick, 20);
                b.state = 2;
                continue;
            }
            return true;
        case 2: {
            std::int32_t const i = b.next;
            PathNode const node = path_node(i);
            b.cell = { node.column, node.row };
            // The last path cell has no onward leg. The state stays 2, so each later step ends
            // here too until another state is set from outside.
            if (i < 0 || static_cast<std::size_t>(i) + 1 >= path.size())
                return false;
            Vec const p = node_position(b.prev), q = node_position(i), r = node_position(i + 1);
            std::int32_t const a = path_node(b.prev).direction, d = path_node(i).direction;
            b.prev = i;
            b.next = i + 1;
            if (a == d) {
                b.from = mid(p, q);
                b.to = mid(q, r);
                b.state = 5;
            } else {
                turn_setup(1, p, q, r, a, d);
                b.state = 4;
            }
            continue;
        }
        case 3:
            b.tick = advance(b.tick);
            place(1, motion(b.from, b.to, kLinear, b.tick, 12));
            set_actor_heading(1, static_cast<float>(F(blend(b.heading_from, b.heading_to, b.tick, 12))));
            // The unicorn may still be braking and is placed again by run_unicorn each step. The
            // beast moves after it, so this later placement wins and the unicorn stays hidden.
            if (b.tick > 8)
                place(0, kOutOfSight);
            if (b.tick > 16)
                b.state = 7;
            return true;
        case 4:
            b.tick = advance(b.tick);
            turn_step(1);
            if (b.tick > 16) {
                b.state = 2;
                b.tick = less(b.tick, 16);
                continue;
            }
            return true;
        default:
            return true;
        }
    }
}

void Board::start_pounce()
{
    if (!pounce)
        return;
    // Cleared on use so that one request starts one pounce; a second start would set the animation
    // and the leg back to their beginning.
    pounce = false;
    Vec const beast = tribete.nodes.empty() ? Vec {} : tribete.world_position(0);
    Vec const unicorn_at = unicorn.nodes.empty() ? Vec {} : unicorn.world_position(0);
    tri.anim = 1;
    tri.next_anim = 0;
    tri.state = 3;
    tri.anim_time = 0;
    tri.from = beast;
    // Aims at where the unicorn is at this moment, just past the cell edge, not at the centre
    // where it would stop.
    tri.to = unicorn_at;
    tri.heading_from = tri.heading;
    tri.heading_to = uni.heading;
    tri.tick = 0;
}

void Board::step(Host& host)
{
    // Uses the same value that frame compares with, so the remainder cannot fall below zero. This
    // subtraction is also what brings frame's loop to its end.
    step_acc = static_cast<float>(F(S(step_acc, kStepSecondsWide)));
    animate(0);
    animate(1);
    // The figures keep animating while the board waits; the movement needs running.
    if (!running)
        return;
    run_ticks = advance(run_ticks);
    run_unicorn(host);
    if (!run_beast())
        return;
    start_pounce();
}

bool Board::frame(BoardInput const& in, Host& host, double now)
{
    input(in, host);

    if (A(S(now, cursor_time), 0) > 0.039999999999999994) {
        cursor_time = now;
        // Moving cursors count up to 24 and then return to 13; the plain cursor and -1 stay as
        // they are.
        if (cursor != kPlainCursor && cursor != -1)
            cursor = cursor >= 24 ? 13 : cursor + 1;
    }
    double const e = A(S(now, start_time), 0);
    // elapsed holds the last time cut to a single, and subtracting it brings the cut part back in
    // on the next frame, so the clock does not drift.
    step_acc = static_cast<float>(F(A(S(e, elapsed), step_acc)));
    elapsed = static_cast<float>(F(e));
    int steps = 0;
    while (step_acc >= kStepSeconds) {
        // Thirty steps make one second. After a pause of 2.5 seconds the board plays one second
        // and forgets the rest.
        if (steps == kMaxSteps) {
            step_acc = 0;
            break;
        }
        step(host);
        ++steps;
    }

    bool const gallop = host.playing(kGallop);
    if (!running) {
        if (gallop)
            host.stop(kGallop);
        return true;
    }
    if (!gallop)
        sound(host, kGallop);
    // The result false reports the win to the caller, after the commands have gone out in the
    // table's order.
    if (won) {
        sound(host, kWin);
        for (auto command : kReward)
            host.command(command);
        return false;
    }
    // A loss keeps the result true: the board is reset and goes on.
    if (lost) {
        sound(host, kLose);
        reset(now);
    }
    return true;
}

} // namespace quelvara3_engine::licorne
