// The canoe's run down the river: paddling from waypoint to waypoint, the
// scene changes of the river's segments, the stones passed, and the end.
#include "quelvara2_engine/canoe/canoe.h"

#include "quelvara2_engine/camera/precision.h"

#include <fmt/format.h>

namespace quelvara2_engine::canoe {

namespace {

using camera::Fpu;
using ortho::Node;
using ortho::Vec;

// The stones' required order, by stone index, and the sound of the k-th
// stone passed in a run.
constexpr std::array<std::size_t, kStones> kRequiredOrder { 6, 1, 0, 5, 2, 3, 4 };
constexpr std::array<int, kStones> kStoneSounds { 107, 108, 109, 106, 107, 108, 109 };
// Six characters long, matching the only name length that run_step hands to stone_rule.
constexpr std::string_view kCheckPoint = "W9A279";

Vec position_of(Waypoint const& w) { return { w.x, w.y, w.z }; }

bool is_any_of(std::uint8_t l, std::string_view set) { return l != 0 && set.find(static_cast<char>(l)) != std::string_view::npos; }

// Stops at the first zero byte or at the end of the array, so a name that fills the array needs no
// terminator.
std::size_t name_length(Waypoint const& w)
{
    std::size_t n = 0;
    while (n < w.name.size() && w.name[n] != 0)
        ++n;
    return n;
}

} // namespace

// Leaves path_pos, letter and the stone counters as they are; the counters start again in rebuild.
void Canoe::stop_run()
{
    running = false;
    scene = 0;
    scenes[0].frame = 1.0;
}

// Picks the scene from the letter just reached and the one after it. On the letters A, G, H, A the
// step to G selects scene 1 because H follows, the step to H returns to scene 0, and the last A
// finds scene 0 already active and changes nothing.
void Canoe::letter_rule(std::uint8_t l, std::uint8_t following)
{
    std::uint8_t const current = letter;
    // The end markers S and E do not replace the remembered letter, so the first letter of the
    // next sequence is compared with the last river letter before the junction.
    if (l == 'S' || l == 'E' || l == current)
        return;
    std::optional<std::size_t> target;
    if (current == 'A') {
        if (l == 'B')
            target = 1;
        else if (l == 'C')
            target = 3;
        else if (l == 'D')
            target = 2;
        else if (l == 'G' && following == 'H')
            target = 1;
        else if (l == 'H' && following == 'G')
            target = 3;
    } else if ((l == 'A' && is_any_of(current, "BCDGH")) || (l == 'H' && current == 'G') || (l == 'G' && current == 'H')) {
        target = 0;
    }
    if (target && *target != scene && *target < scenes.size()) {
        ortho::Database& d = scenes[*target];
        d.frame = 1.0;
        if (scene_change_keeps_place && scene < scenes.size()) {
            // The new scene's root takes the canoe's place and heading, so
            // the journey goes on from where the canoe is (both roots hang
            // under the world node: their local poses are their world poses).
            Node const& from = tree.nodes[scenes[scene].root];
            Vec const position = from.position;
            ortho::Quat const rotation = from.rotation;
            tree.set_position(d.root, position);
            tree.set_rotation(d.root, tree.nodes[d.root].parent, rotation);
        } else {
            // As sold: the new scene's root stays where it was (at first the
            // origin, from where every later waypoint counts as reached).
            tree.set_position(d.root, tree.nodes[d.root].position);
        }
        scene = *target;
        // The next five calls of run_step only count this down; the sixth moves the canoe again.
        d.delay = 5;
    }
    // Remembered even when no scene was chosen, since the next change is judged against it.
    letter = l;
}

void Canoe::stone_rule(Waypoint const& w, CanoeHost& host)
{
    for (std::size_t i = 0; i < kStones; ++i) {
        std::string_view const name = kStoneTable[i].waypoint;
        if (!std::equal(name.begin(), name.end(), w.name.begin()))
            continue;
        stone_shown[i] = 0;
        // The sound goes by how many stones were passed, not by which one. Stone 6 first plays 107
        // and raises in_order; stone 0 second plays 108 but does not, because stone 1 was due.
        // With only kStones turns counted, one stone out of turn keeps in_order from reaching
        // kStones.
        if (passed < kStones) {
            if (kRequiredOrder[passed] == i)
                ++in_order;
            host.run_command(fmt::format("(NewSound={})", kStoneSounds[passed]));
        }
        ++passed;
        if (in_order == kStones)
            all_in_order = true;
        return;
    }
    if (std::equal(kCheckPoint.begin(), kCheckPoint.end(), w.name.begin()) && !all_in_order)
        stop_run();
}

// Moves the canoe by one step of length 1.5. The loop repeats only while waypoints are being
// reached, so one call can pass several of them before it moves.
void Canoe::run_step(CanoeHost& host)
{
    if (scene >= scenes.size())
        return;
    ortho::Database& d = scenes[scene];
    if (d.delay > 0) {
        --d.delay;
        return;
    }
    d.next_frame(fpu());
    // Scene 0 goes on from frame 6 whenever it lands on 0, so frames 1 to 5 play only after a
    // reset to 1.
    if (scene == 0 && d.frame == 0.0)
        d.frame = 6.0;
    Fpu const f(fpu());
    for (;;) {
        // Read again on each pass, because letter_rule may have switched to a scene with another
        // root.
        std::size_t const hero = scenes[scene].root;
        Vec const h = tree.nodes[hero].position;
        Vec const c = path_pos < path.size() ? position_of(path[path_pos]) : Vec {};
        Vec const n = path_pos + 1 < path.size() ? position_of(path[path_pos + 1]) : Vec {};
        Vec const step = ortho::vscale(fpu(), ortho::normalize(fpu(), ortho::vsub(fpu(), n, h)), 1.5);
        Vec const p = ortho::vadd(fpu(), h, step);
        auto length = [&](Vec const& a, Vec const& b) { return ortho::single(fpu(), f.sqrt(ortho::len2(fpu(), ortho::vsub(fpu(), a, b)))); };
        // Compares distances from the previous waypoint to see whether the step stays short of the
        // next. With waypoints at 0 and 10, a canoe at 8 moves to 9.5; from there the step would
        // end at 11, so the waypoint counts as reached and the canoe aims at the following one.
        if (f.sub(length(n, c), length(p, c)) >= 0.0) {
            tree.set_position(hero, p);
            // The height is left out, so the canoe turns with the river but does not pitch.
            Vec const dir { ortho::single(fpu(), f.sub(p[0], h[0])), ortho::single(fpu(), f.sub(p[1], h[1])), 0 };
            tree.set_rotation(hero, 0, ortho::look_rotation(fpu(), dir, { 0, 0, 1 }));
            double const turn = fpu() == quelvara2_engine::camera::kFpuTowardZero ? static_cast<double>(-2.3707962f) : static_cast<double>(-2.3707964f);
            tree.rotate_self(hero, ortho::axis_angle(fpu(), { 0, 1, 0 }, turn));
            return;
        }
        // A tag of 1 marks a gap in the path. The run ends before the rules of the waypoint ahead
        // are applied, and path_pos does not advance.
        if (path_pos + 2 < path.size() && path[path_pos + 2].tag == 1) {
            stop_run();
            return;
        }
        Waypoint const r = path_pos + 1 < path.size() ? path[path_pos + 1] : Waypoint {};
        std::uint8_t const following = path_pos + 2 < path.size() ? path[path_pos + 2].name[2] : 0;
        letter_rule(r.name[2], following);
        if (name_length(r) == 6)
            stone_rule(r, host);
        ++path_pos;
        if (path_pos + 1 >= path.size()) {
            host.write_var("finpirogue", 1);
            // The variable and the scan are handled only the first time, while finpirogue is
            // written at every arrival.
            if (host.read_var("Pirogue_JustFinished") == 0) {
                host.write_var("Pirogue_JustFinished", 1);
                host.scan();
            }
            running = false;
            finished = true;
            scene = 0;
            scenes[0].frame = 1.0;
            return;
        }
    }
}

} // namespace quelvara2_engine::canoe
