// The spider web's chase: the creatures each stage starts with, the
// pick-ups of the player's arrival, one chase step of every chaser and the
// choice of the view each one walks to next.
#include "quelvara2_engine/engine/puzzles/web/web.h"

#include "quelvara2_engine/camera/precision.h"

#include "quelvara_base/portable_math.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace quelvara2_engine::engine::web {

namespace {

constexpr float kHalfPi = 1.57079637f;
constexpr float kBigSpiderStart = -1.42f;
constexpr float kTurnStep = 0.07f;
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kFar = 999999.0;
constexpr std::size_t kMaxNeighbours = 256;

// The counter stops at the largest value instead of overflowing, which is undefined for signed
// integers. It therefore stays above the thresholds that rests() compares it with.
void grow(std::int32_t& counter)
{
    if (counter < std::numeric_limits<std::int32_t>::max())
        ++counter;
}

// Where the second small spider starts, by the player's view.
std::int32_t second_start(std::int32_t player)
{
    switch (player) {
    case 212:
        return 263;
    case 213:
        return 264;
    case 214:
        return 249;
    case 215:
        return 250;
    default:
        return kCentreView;
    }
}

// A view seen as (x, -z, y) for the chase's distances.
Vec3 flat(camera::Fpu const& f, Vec3 p) { return Vec3 { p.x, f.narrow(-static_cast<double>(p.z)), p.y }; }

// Each operation goes through f and the squares are summed z, y, then x; changing the order could
// change the rounding, and with it which neighbour counts as nearest.
double distance(camera::Fpu const& f, Vec3 a, Vec3 b)
{
    double const d1 = f.sub(a.x, b.x), d2 = f.sub(a.y, b.y), d3 = f.sub(a.z, b.z);
    return f.sqrt(f.add(f.add(f.mul(d3, d3), f.mul(d2, d2)), f.mul(d1, d1)));
}

// A move along the ring: the next view down or up, with the web's own joins.
std::int32_t ring_move(std::int32_t c, bool down, std::int32_t player_ring)
{
    // Each ring is sixteen consecutive numbers, so its ends are joined by hand: 216 up gives 201,
    // and 249 down gives 264. Views 230 and 231 are not linked to each other; a move between them
    // is diverted to a neighbouring ring chosen by the player's ring.
    switch (c) {
    case 201:
        return down ? 216 : 202;
    case 216:
        return down ? 215 : 201;
    case 217:
        return down ? 232 : 218;
    case 230:
        return down ? 229 : (player_ring == 1 ? 213 : 247);
    case 231:
        return down ? (player_ring == 1 ? 214 : 248) : 232;
    case 232:
        return down ? 231 : 217;
    case 233:
        return down ? 248 : 234;
    case 248:
        return down ? 247 : 233;
    case 249:
        return down ? 264 : 250;
    case 264:
        return down ? 263 : 249;
    default:
        return down ? c - 1 : c + 1;
    }
}

// The inward move from 230, by the player's view 217 to 232.
constexpr std::array<std::int32_t, 16> kInward230 { 214, 214, 214, 214, 230, 230, 230, 230, 230, 230, 230, 230, 230, 230, 214, 214 };

} // namespace

// Brings an angle into the range from -pi to pi by whole turns: 4.0 becomes about -2.28. An angle
// already inside comes back unchanged.
double wrap_angle(std::uint8_t fpu, double angle)
{
    camera::Fpu const f(fpu);
    // Headings stay within a few turns of the range; the bound only keeps
    // a value that is not finite from looping.
    for (int k = 0; k < 64 && angle > kPi; ++k)
        angle = f.sub(angle, kTwoPi);
    for (int k = 0; k < 64 && angle < -kPi; ++k)
        angle = f.add(angle, kTwoPi);
    return angle;
}

// ---- Set-up and pick-ups

void Web::add(WebHost& host, Creature creature)
{
    // A full list drops the creature without a word, so a caller that needs the new index has to
    // check the size first, as step() does for the second spider.
    if (creatures.size() >= kMaxCreatures)
        return;
    creatures.push_back(creature);
    heading_to(host, creatures.size() - 1, creature.to);
}

void Web::setup(WebHost& host, std::int32_t view)
{
    // The chaser is added before the still creatures in every stage, because step() treats
    // creatures[0] as the leading chaser. Creatures are appended to whatever the list already
    // holds.
    auto spider = [&](std::int32_t to) {
        return Creature { .kind = Kind::SmallSpider, .from = kCentreView, .to = to, .facing_offset = kHalfPi, .slot = Slot::SmallStand };
    };
    auto still = [](Kind kind, std::int32_t at, Slot slot) { return Creature { .kind = kind, .from = at, .to = at, .slot = slot }; };
    switch (stage) {
    case 1:
        got_caterpillar = 0;
        add(host, spider(view == 215 ? 250 : 264));
        add(host, still(Kind::Caterpillar, kCentreView, Slot::Caterpillar));
        break;
    case 2:
    case 4:
        add(host, spider(view == 213 ? 264 : 250));
        got_grasshopper = 0;
        // With the grasshopper already in the bag it counts as taken and no creature is added, so
        // arriving at view 251 does not give it a second time.
        if (stage == 4 && host.in_bag("SAUTERELLE"))
            got_grasshopper = 1;
        else
            add(host, still(Kind::Grasshopper, 251, Slot::Grasshopper));
        break;
    case 3: {
        got_skull = 0;
        sword = 0;
        bait = 0;
        feather_cell = 0;
        Creature big { .kind = Kind::BigSpider, .from = kCentreView, .to = view == 215 ? 250 : 264, .heading = kBigSpiderStart,
            .facing_offset = kHalfPi, .slot = Slot::BigStand };
        add(host, big);
        creatures.back().extra_steps = 1;
        creatures.back().slot = Slot::BigWalk;
        add(host, still(Kind::Skull, kCentreView, Slot::Skull));
        add(host, still(Kind::Skull, 257, Slot::Skull));
        add(host, still(Kind::Sword, 247, Slot::Sword));
        break;
    }
    default:
        break;
    }
    put_at(host.fpu(), view, false, 0);
    caught = 0;
}

void Web::pickups(WebHost& host, std::int32_t view)
{
    // Every creature of the kind goes at once, so taking the skull at the centre also removes the
    // one at 257. They are marked Gone rather than erased, which keeps second_index and the other
    // indices valid.
    auto take = [&](Kind kind, std::string_view object) {
        for (auto& c : creatures)
            if (c.kind == kind)
                c.kind = Kind::Gone;
        host.run("(sacados=" + std::string(object) + ")");
        pending_object = std::string(object);
    };
    if (view == 251) {
        if ((stage == 2 || stage == 4) && got_grasshopper == 0) {
            got_grasshopper = 1;
            take(Kind::Grasshopper, "SAUTERELLE");
            host.run("(NewSound=105)");
        }
    } else if (view == kCentreView) {
        if (stage == 1 && got_caterpillar == 0) {
            got_caterpillar = 1;
            take(Kind::Caterpillar, "CHENILLE");
            host.run("(NewSound=104)");
        } else if (stage == 3 && got_skull == 0) {
            got_skull = 1;
            take(Kind::Skull, "CRANE_ARAIG2");
        }
    }
    if (view == 247 && stage == 3 && sword == 0) {
        sword = 1;
        take(Kind::Sword, "EPEE");
    }
}

// ---- One chase step

bool Web::rests()
{
    // This is more than a question: each call advances the counters, and a chaser asks once in
    // step() and again in chase(). A bait of 2 gives one resting call and becomes 3; a sword of 2
    // gives four, through 3, 4 and 5 to 6, after which it only counts.
    if (bait == 2) {
        bait = 3;
        if (sword >= 2)
            grow(sword);
        return true;
    }
    if (bait >= 3)
        grow(bait);
    if (sword >= 2 && sword <= 5) {
        grow(sword);
        return true;
    }
    if (sword >= 6)
        grow(sword);
    return false;
}

void Web::after_choice(std::size_t index, std::int32_t choice)
{
    // Here second only goes from 0 to 2, a request. step() creates the spider once the loop over
    // the chasers is done and then sets it to 1, so the newcomer does not move in the step that
    // called for it.
    if ((choice == -1 || choice < 217) && player_ring == 1 && second == 0 && (stage == 2 || stage == 4))
        second = 2;
    if (choice == player_view)
        caught = 1;
    Creature& c = creatures[index];
    if (c.kind == Kind::BigSpider) {
        c.extra_steps -= 1;
        c.slot = Slot::BigWalk;
        c.frame = 0;
    } else if (c.kind == Kind::SmallSpider && c.from != c.to) {
        c.slot = Slot::SmallWalk;
        c.frame = 0;
    }
}

void Web::step(WebHost& host)
{
    if (!active)
        return;
    camera::Fpu const f(host.fpu());
    std::int32_t const p = host.view();
    // The player's and the centre's places are fixed once here; chase() measures every neighbour
    // against them, so they must be set before the first choice.
    player_pos = flat(f, position(p));
    centre_pos = points.size() == kWebViews ? flat(f, points[kWebViews - 1]) : Vec3 {};
    player_view = p;
    player_ring = ring_of(p);
    player_spoke = spoke_of(p);

    std::int32_t last = -1;
    if (!creatures.empty() && creatures[0].chaser() && !rests()) {
        std::int32_t r = chase(host, 0, -1);
        if (r == feather_cell && feather_cell != 0)
            bait = 1;
        // The second spider's choice is tried in advance. If both want the same view, the leader
        // chooses again with that view to avoid; should it still insist, the loop below leaves the
        // second spider's goal as it was.
        if (second == 1 && (stage == 2 || stage == 4)) {
            std::int32_t const w = chase(host, second_index, -1);
            if (w == r)
                r = chase(host, 0, r);
        }
        if (r != -1) {
            creatures[0].to = r;
            heading_to(host, 0, r);
        }
        // This comes after the new goal is stored, because after_choice() compares from and to in
        // deciding whether a small spider walks.
        after_choice(0, r);
        last = r;
    }
    for (std::size_t i = 1; i < creatures.size(); ++i) {
        // The kind is tested first so that creatures that are not chasers do not advance the
        // counters in rests().
        if (!creatures[i].chaser() || rests())
            continue;
        std::int32_t const v = chase(host, i, -1);
        if (v == feather_cell && feather_cell != 0)
            bait = 1;
        // A chaser never takes the view the chaser before it just chose.
        if (v != last) {
            creatures[i].to = v;
            heading_to(host, i, v);
            last = v;
        }
        after_choice(i, v);
    }
    if (second == 2) {
        second = 1;
        if (creatures.size() < kMaxCreatures) {
            add(host, Creature { .kind = Kind::SmallSpider, .from = kCentreView, .to = second_start(player_view), .facing_offset = kHalfPi,
                           .slot = Slot::SmallStand });
            second_index = creatures.size() - 1;
        }
    }
    if (caught == 1 && second != 0) {
        // Only the first small spider coming at the player goes on.
        bool catcher_found = false;
        for (auto& c : creatures) {
            if (c.kind != Kind::SmallSpider)
                continue;
            if (!catcher_found && c.to == player_view) {
                catcher_found = true;
                continue;
            }
            // The others get their own view back as goal, so they stand still instead of finishing
            // a move.
            c.to = c.from;
            c.slot = Slot::SmallStand;
            c.frame = 0;
        }
    }
}

std::int32_t Web::chase(WebHost& host, std::size_t index, std::int32_t avoid)
{
    if (rests() || index >= creatures.size())
        return -1;
    camera::Fpu const f(host.fpu());
    std::int32_t const c = creatures[index].from;
    auto d = host.destinations(c);
    if (!d) {
        host.fatal("pz_araig.cpp : find_connected_cases() : case " + std::to_string(c) + " non trouvée");
        // An empty list stands in for the unknown view, leaving near, inner and outer at -1
        // instead of reading through an empty optional.
        d.emplace();
    }
    std::int32_t near = -1, inner = -1, outer = -1;
    float best_near = static_cast<float>(kFar), best_inner = static_cast<float>(kFar), best_outer = 0.0f;
    for (std::size_t k = 0; k < std::min(d->size(), kMaxNeighbours); ++k) {
        std::int32_t const e = (*d)[k];
        Vec3 const q = flat(f, position(e));
        double const a = distance(f, q, player_pos);
        double const b = distance(f, q, centre_pos);
        if (a < best_near) {
            best_near = f.narrow(a);
            near = e;
        }
        if (b < best_inner) {
            best_inner = f.narrow(b);
            inner = e;
        }
        if (b > best_outer) {
            best_outer = f.narrow(b);
            outer = e;
        }
    }
    std::int32_t const t = ring_of(c), s = spoke_of(c), v = player_ring;
    // The distance in spokes is taken the shorter way round sixteen: spokes 15 and 2 differ by 13,
    // which counts as 3.
    std::int32_t const u = s - player_spoke;
    std::int32_t const au = std::abs(u);
    std::int32_t const spokes = au < 9 ? au : au < 16 ? 16 - au : au - 16;
    if (c == kCentreView)
        return near;
    // The sum (5 - t) + (5 - v) is the way in to the centre and out again, against the ring
    // difference plus the spokes. With both on ring 4 the centre costs 2, so it is taken from two
    // spokes apart; with both on ring 3 it costs 4.
    if (10 - t - v <= std::abs(t - v) + spokes)
        return inner; // the way through the centre is not longer
    if (t < v) {
        // The inward step to 230 depends on where the player stands: for a player at 217 the table
        // gives 214, for one at 221 it gives 230.
        if (inner == 230)
            return player_view >= 217 && player_view <= 232 ? kInward230[static_cast<std::size_t>(player_view - 217)] : 230;
        if (inner == 231)
            return player_view >= 225 && player_view <= 230 ? 213 : 231;
        return inner;
    }
    if (s == player_spoke)
        return near;
    // Down is chosen when it is the shorter way: spoke 5 against 2 gives 3 and goes down, 15
    // against 2 gives 13 and goes up over the join. A half turn, 8 or -8, goes down.
    bool const down = u < -7 || (u >= 1 && u <= 8);
    std::int32_t const along = ring_move(c, down, player_ring);
    // The view to avoid counts only when the chaser is on a higher ring than the player; in other
    // cases the same choice is returned again.
    if (along == avoid && t > v)
        return outer;
    return along;
}

void Web::heading_to(WebHost& host, std::size_t index, std::int32_t view)
{
    if (index >= creatures.size())
        return;
    std::uint8_t const fpu = host.fpu();
    camera::Fpu const f(fpu);
    Creature& c = creatures[index];
    Vec3 const to = position(view), from = position(c.from);
    double const dx = f.sub(to.x, from.x), dy = f.sub(to.y, from.y);
    // Two equal places give no direction, so a creature that stays put keeps its heading and gets
    // a turn step of 0.
    float const h = dx == 0.0 && dy == 0.0 ? c.heading : f.narrow(quelvara_base::pm::atan2(dy, dx));
    // Wrapping the difference makes the creature turn the short way: from 3.0 to -3.0 the raw
    // difference is -6.0, the wrapped one about 0.28, so it turns by +0.07.
    double const delta = wrap_angle(fpu, f.sub(h, c.heading));
    c.target_heading = h;
    c.turn_step = delta < 0.0 ? -kTurnStep : delta > 0.0 ? kTurnStep : 0.0f;
}

// ---- Placing

void Web::put_at(std::uint8_t fpu, std::int32_t view, bool one, std::size_t index)
{
    camera::Fpu const f(fpu);
    std::size_t const first = one ? index : 0;
    std::size_t const end = one ? std::min(index + 1, creatures.size()) : creatures.size();
    for (std::size_t i = first; i < end; ++i) {
        Creature const& c = creatures[i];
        Wide3 const p = creature_pos(fpu, view, i);
        // A rotation quaternion holds the sine and cosine of half the angle, hence the division.
        // Heading 0 with an offset of half pi gives -pi/4, so y is about -0.71 and w about 0.71.
        double const theta = f.div(-f.add(c.heading, c.facing_offset), 2.0);
        double s = quelvara_base::pm::sin(theta), co = quelvara_base::pm::cos(theta);
        if (!c.slot || !models[static_cast<std::size_t>(*c.slot)])
            continue;
        // Poses belong to slots, not creatures: two skulls or two standing spiders share one, and
        // the last placed wins. Drawing therefore has to place each creature just before its own
        // draw.
        poses[static_cast<std::size_t>(*c.slot)] = Pose { { 0.0f, f.narrow(s), 0.0f, f.narrow(co) },
            { f.narrow(p[0]), f.narrow(p[1]), f.narrow(p[2]) }, f.from_int(c.frame) };
    }
}

} // namespace quelvara2_engine::engine::web
