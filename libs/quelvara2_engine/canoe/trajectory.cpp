// The canoe's river path: chaining the tiles' waypoint sequences into one
// travel order, standing the stones on it, placing the canoe, and the depth
// factors measured from the camera.
#include "quelvara2_engine/canoe/canoe.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::canoe {

namespace {

using camera::Fpu;
using ortho::Vec;

// Turns the loose waypoint sequences into one travel order and works out poses and depth factors
// for the puzzle. The rebuild copies a sequence from one end marker to the other, hops to the
// nearest unused end and repeats until the waypoints are used up, marking long hops in tag, where
// run_step later stops. It then swaps in the new path, stands the stones on their waypoints and
// resets the run's counters. Placing the canoe reads the path at path_pos, while measuring depends
// only on the camera and the squares.
constexpr std::string_view kLog = "quelvara2_engine::canoe";
// The travel order must open with the start marker's sequence end.
constexpr std::string_view kStart = "X9E1";

std::uint8_t letter_of(Waypoint const& w) { return w.name[2]; }
bool is_end(std::uint8_t l) { return l == 'S' || l == 'E'; }
Vec position_of(Waypoint const& w) { return { w.x, w.y, w.z }; }

// Compares the whole array, with zeros after the shorter name, so "W9A2" does not match a waypoint
// called "W9A279". A name longer than the array matches nothing.
bool named(Waypoint const& w, std::string_view name)
{
    for (std::size_t i = 0; i < w.name.size(); ++i) {
        char const want = i < name.size() ? name[i] : '\0';
        if (static_cast<char>(w.name[i]) != want)
            return false;
    }
    return name.size() <= w.name.size();
}

// Fixed depth factors of piece p (rows) on square s (columns); 0 keeps the
// measured ratio.
constexpr float kFixedRatios[8][8] = {
    { 0, 0, 1.195093f, 1.125212f, 1.236716f, 1.360679f, 1.277032f, 1.412819f },
    { 0, 0, 1.095611f, 0, 0, 1.273784f, 1.180045f, 1.308002f },
    { 0.836696f, 0.915473f, 0, 0.947123f, 1.048288f, 1.160302f, 1.08138f, 1.203559f },
    { 0.8905f, 0.975317f, 1.070707f, 1.009036f, 1.110136f, 1.23615f, 1.147472f, 1.280954f },
    { 0, 0, 0.946339f, 0.915312f, 0, 1.11574f, 1.026425f, 1.152718f },
    { 0.711793f, 0.78193f, 0.870502f, 0.813016f, 0.902559f, 0, 0.927336f, 0 },
    { 0.766035f, 0.839836f, 0.927521f, 0.868871f, 0.96553f, 1.067633f, 0, 1.105225f },
    { 0.66461f, 0.735959f, 0, 0.767515f, 0.84273f, 0, 0.865f, 0 },
};

} // namespace

// Logs each failure but keeps only the first text, so callers see the cause and not what followed
// from it.
void Canoe::fail(std::string text)
{
    quelvara_base::log::error(kLog, "{}", text);
    if (!error)
        error = std::move(text);
}

// Works directly on path, writing over the names of used waypoints. After an early failure path
// therefore holds partly marked names, and callers must look at error before using it.
void Canoe::rebuild()
{
    std::size_t const n = path.size();
    if (n == 0) {
        fail("recalc_trajet() : premier point déplacé!!");
        return;
    }
    Fpu const f(fpu());
    // Old tags describe the junctions of the previous order and would stop the run in the wrong
    // places.
    for (auto& w : path)
        w.tag = 0;
    std::vector<Waypoint> out;
    out.reserve(n);
    std::size_t m = 0;
    for (;;) {
        std::uint8_t const start = letter_of(path[m]);
        if (!is_end(start)) {
            fail(fmt::format("recalc_trajet() err Debut de sequence {}", path[m].name_str()));
            return;
        }
        std::ptrdiff_t step = 1;
        // Chooses the direction to walk from a sequence end; the first sequence runs forward. In
        // the letters S A B E S A E, index 3 is followed by another end marker, so its sequence is
        // walked backward as E B A S. Index 4 is followed by A and preceded by an end marker, so
        // it is walked forward.
        if (m != 0) {
            if (m + 1 < n) {
                std::uint8_t const next = letter_of(path[m + 1]);
                if (next == 0 || is_end(next)) {
                    step = -1;
                } else if (!is_end(letter_of(path[m - 1]))) {
                    fail(fmt::format("recalc_trajet() err Direction Debut de sequence {} case {}", path[m].name_str(),
                        static_cast<char>(path[m].name[1])));
                    return;
                }
            } else {
                step = -1;
            }
        }
        // A sequence may be entered from either end, so the walk finishes at the opposite marker.
        std::uint8_t const other = start == 'S' ? 'E' : 'S';
        for (std::size_t i = m;;) {
            out.push_back(path[i]);
            // Marks the waypoint as used. This must follow the copy, so that out keeps the real
            // name.
            path[i].name[0] = '_';
            if (letter_of(out.back()) == other)
                break;
            auto const next = static_cast<std::ptrdiff_t>(i) + step;
            // Stops a sequence that has no closing marker before it leaves the array or makes out
            // longer than the path.
            if (next < 0 || static_cast<std::size_t>(next) >= n || out.size() >= n) {
                fail(fmt::format("recalc_trajet(): segment de {} sans fin (port)", out.back().name_str()));
                return;
            }
            i = static_cast<std::size_t>(next);
        }
        if (out.size() >= n)
            break;
        // The nearest free sequence end joins next; a junction of 20 or more is a gap.
        std::optional<std::size_t> best;
        double best_distance = 9999;
        Vec const last = position_of(out.back());
        for (std::size_t i = 0; i < n; ++i) {
            if (path[i].name[0] == '_' || !is_end(letter_of(path[i])))
                continue;
            double const d = ortho::single(fpu(), f.sqrt(ortho::len2(fpu(), ortho::vsub(fpu(), position_of(path[i]), last))));
            // The strict comparison gives a tie to the lower index, and an end 9999 or more away
            // is not taken.
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        if (!best) {
            quelvara_base::log::warn(kLog, "----err-----recalc_trajet");
            // Waypoints remain but none is a free end. The joined part becomes the path, filled up
            // with blank waypoints to the old length, and the failure is recorded.
            std::size_t const joined = out.size();
            std::string const last_name = out.back().name_str();
            out.resize(n);
            path = std::move(out);
            fail(fmt::format("recalc_trajet(): p_trajet = NULL pour last_trajet={} n={} ", last_name, joined));
            return;
        }
        // Set before the waypoint is copied on the next round, so the tag travels into the new
        // order. A distance of 19.9 gives 0, and exactly 20 gives 1.
        path[*best].tag = best_distance >= 20 ? 1 : 0;
        m = *best;
    }
    path = std::move(out);
    if (!std::equal(kStart.begin(), kStart.end(), path[0].name.begin())) {
        fail("recalc_trajet() : premier point déplacé!!");
        return;
    }
    // Bounded by the stones actually loaded, so the rebuild also works when there are none.
    for (std::size_t s = 0; s < kStones && s < stones.size(); ++s) {
        std::size_t const limit = std::min<std::size_t>(path.size(), quelvara2_data::canoe::kMaxWaypoints);
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < limit && !at; ++i)
            if (named(path[i], kStoneTable[s].waypoint))
                at = i;
        if (!at) {
            fail(fmt::format("find_mesh_name(): {} non trouvé", kStoneTable[s].waypoint));
            return;
        }
        tree.set_position(stones[s].root, position_of(path[*at]));
    }
    // A new path voids the progress of the last run: the counters start at zero and the stones are
    // shown again.
    in_order = passed = 0;
    all_in_order = false;
    stone_shown.fill(1);
}

void Canoe::place_hero()
{
    Fpu const f(fpu());
    Vec const p = path_pos < path.size() ? position_of(path[path_pos]) : Vec {};
    std::size_t const hero = scenes.empty() ? 0 : scenes[scene].root;
    // Index 0 stands for no scene here, and nothing is moved.
    if (hero == 0)
        return;
    tree.set_position(hero, p);
    double nx = 0, ny = 0;
    if (path_pos + 1 < path.size()) {
        nx = path[path_pos + 1].x;
        ny = path[path_pos + 1].y;
    }
    Vec const dir { ortho::single(fpu(), f.sub(nx, p[0])), ortho::single(fpu(), f.sub(ny, p[1])), 0 };
    tree.set_rotation(hero, 0, ortho::look_rotation(fpu(), dir, { 0, 0, 1 }));
    // The same turn as in run_step, so the heading does not jump when the run begins. The value
    // differs in its last digit with the rounding mode.
    double const turn = fpu() == quelvara2_engine::camera::kFpuTowardZero ? static_cast<double>(-2.3707962f) : static_cast<double>(-2.3707964f);
    tree.rotate_self(hero, ortho::axis_angle(fpu(), { 0, 1, 0 }, turn));
}

void Canoe::measure()
{
    Fpu const f(fpu());
    Vec const c = tree.nodes[camera.node].position;
    auto const& places = square_places();
    for (std::size_t s = 0; s < kSquares; ++s) {
        Vec const d = ortho::vsub(fpu(), c, { places[s].centre_x, places[s].centre_y, kBoardZ });
        // Narrowed before it is stored, so the ratios below are quotients of rounded distances.
        distances[s] = f.narrow(f.sqrt(ortho::len2(fpu(), d)));
    }
    for (std::size_t p = 0; p < 8; ++p)
        for (std::size_t s = 0; s < 8; ++s) {
            float const fixed = kFixedRatios[p][s];
            // Row p, column s. Piece 2 on square 0 takes the fixed 0.836696, while piece 2 on
            // square 2 has 0 in the table and gets its distance divided by itself, which is 1.
            // Square 8 has a distance but no entry here.
            depth_ratios[p * 8 + s] = fixed != 0.0f ? static_cast<double>(fixed) : f.div(distances[p], distances[s]);
        }
}

} // namespace quelvara2_engine::canoe
