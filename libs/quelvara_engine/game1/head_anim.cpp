// Posing a talking head: mouth shapes blended by the lip-sync timing, and
// every node moved along its head-movement track.
#include "quelvara_engine/game1/head_model.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>

namespace quelvara_engine::head {

namespace {

// Poses the head in place: mouth shapes overwrite node vertices, and head tracks overwrite node
// positions and rotations, in 32-bit fixed point. Both ways to pose, the resting face and the
// lip-sync step, blend their shapes first and finish by applying the tracks for the current
// anim_frame, which nothing here advances. The lip-sync cursor, its two visemes and the blend last
// from one call to the next, until the end of the timing or a return to rest resets them.
constexpr char kHeadAnimLog[] = "quelvara_engine::head";

// The arithmetic goes through unsigned because signed overflow is undefined in C++, while unsigned
// wraps; wadd and wsub do the same.
std::int32_t wmul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t wadd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wsub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// An index outside the 4,096 entries reads as 0, so computed angles need no check by the caller.
std::int32_t table_at(std::array<std::int32_t, 4096> const& table, std::int64_t index)
{
    return index >= 0 && index < 4096 ? table[std::size_t(index)] : 0;
}

} // namespace

void DialogHead::reset_sync()
{
    // Starts at 1, not 0, because lipsync reads the entry before the cursor as well. A viseme of
    // -1 makes lipsync use the rest viseme.
    sync_cursor = 1;
    target_viseme = source_viseme = -1;
    blend = 127;
}

// Blends one shape into the node's current vertices with weight w in 256ths. The result is written
// back, so successive calls build on each other and their order matters. With w = 128, a
// coordinate at 100 and a shape value of 200 give (200 * 128 + 100 * 128) >> 8 = 150.
void DialogHead::morph(std::size_t node_index, std::int32_t shape, std::int32_t w)
{
    // Tested before the shape number, so an unused slot with no weight logs nothing.
    if (w == 0)
        return;
    if (shape < 0 || std::size_t(shape) >= mouth_shapes.size()) {
        quelvara_base::log::warn(kHeadAnimLog, "dialog head: no mouth shape {}", shape);
        return;
    }
    if (node_index >= nodes.size())
        return;
    auto const& s = mouth_shapes[std::size_t(shape)];
    auto& vertices = nodes[node_index].model.vertices;
    // Entry 0 of a shape is skipped: vertex i takes entry i + 1. Vertices beyond the end of the
    // shape keep their values.
    for (std::size_t i = 0; i < vertices.size() && i + 1 < s.size(); ++i) {
        // The top weight callers pass is 255, not 256, so it is taken as a full copy; the blend
        // would leave 1/256 of the old pose.
        if (w == 255) {
            vertices[i] = s[i + 1];
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c)
            vertices[i][c] = wadd(wmul(s[i + 1][c], w), wmul(vertices[i][c], 256 - w)) >> 8;
    }
}

namespace {

// The mouth shape of slot `k` in a scene row, or -1.
std::int32_t shape_of(std::vector<std::int32_t> const& row, std::int32_t k)
{
    return k >= 0 && std::size_t(k) < row.size() ? row[std::size_t(k)] : -1;
}

} // namespace

// Lays the first rest shape down whole, which clears the earlier mouth pose, then mixes in up to
// two more. In a viseme, items 0, 2 and 4 are slots in a node's shape row, and items 3 and 5 are
// the weights of the second and third shapes.
void DialogHead::neutral()
{
    auto const& R = visemes[kRestViseme];
    auto const r = [&](std::size_t i) { return static_cast<std::int32_t>(R[i]); };
    for (std::size_t j = 0; j < scene_nodes.size(); ++j) {
        std::size_t const node = std::size_t(scene_nodes[j]);
        auto const empty = std::vector<std::int32_t> {};
        auto const& row = j < shape_rows.size() ? shape_rows[j] : empty;
        morph(node, shape_of(row, r(0)), 255);
        if (r(2) >= 0 && r(3) >= 0 && shape_of(row, r(2)) >= 0)
            morph(node, shape_of(row, r(2)), r(3));
        if (r(4) >= 0 && r(5) >= 0 && shape_of(row, r(4)) >= 0)
            morph(node, shape_of(row, r(4)), r(5));
    }
    head_anim();
    reset_sync();
}

// Poses the mouth for time t and returns 0 while timing entries remain, or -1 when finished. With
// fewer than two entries, or t at or past the last time, it only resets and leaves the pose alone.
std::int32_t DialogHead::lipsync(std::int32_t t)
{
    std::size_t const n = sync.size();
    if (n < 2 || t >= sync[n - 1].time) {
        reset_sync();
        return -1;
    }
    std::size_t c = std::min(sync_cursor, n - 1);
    // The cursor moves forward only, to the first entry whose time is not before t. Going back in
    // time needs reset_sync first.
    if (t != 0)
        while (c < n - 1 && t > sync[c].time)
            ++c;
    c = std::max<std::size_t>(std::min(c, n - 1), 1);
    sync_cursor = c;
    // A viseme number outside 0 to 26 is ignored, and the one from earlier calls stays in use.
    if (sync[c].viseme >= 0 && sync[c].viseme <= 26)
        target_viseme = sync[c].viseme;
    if (sync[c - 1].viseme >= 0 && sync[c - 1].viseme <= 26)
        source_viseme = sync[c - 1].viseme;
    // How far t lies between the two entries, in 255ths: t = 150 between 100 and 200 gives 127.5,
    // cut to 127.
    double const quotient = double(wsub(t, sync[c - 1].time)) / double(wsub(sync[c].time, sync[c - 1].time)) * 255.0;
    std::int32_t b = trunc(quotient);
    // INT32_MIN is how trunc reports a value that does not fit, such as after a division by a zero
    // interval; it counts as no progress.
    if (b == INT32_MIN)
        b = 0;
    blend = std::clamp(b, 0, 255);

    auto const& S = visemes[std::size_t(source_viseme < 0 ? kRestViseme : source_viseme)];
    auto const& T = visemes[std::size_t(target_viseme < 0 ? kRestViseme : target_viseme)];
    auto const i32 = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    constexpr double kInv255 = 0.00392156862745098;
    // The source shapes fade out by 255 - blend and the target shapes fade in by blend, source
    // first since morph mixes over what is there. Secondary weights are scaled down: with blend
    // 127, a source weight of 200 becomes 200 * 128 / 255, cut to 100.
    std::array<std::pair<std::int32_t, double>, 6> const pairs { {
        { i32(S[0]), double(255 - blend) },
        { i32(S[2]), wmul(i32(S[3]), 255 - blend) * kInv255 },
        { i32(S[4]), wmul(i32(S[5]), 255 - blend) * kInv255 },
        { i32(T[0]), double(blend) },
        { i32(T[2]), wmul(i32(T[3]), blend) * kInv255 },
        { i32(T[4]), wmul(i32(T[5]), blend) * kInv255 },
    } };
    for (std::size_t j = 0; j < scene_nodes.size(); ++j) {
        if (j >= shape_rows.size())
            break;
        auto const& row = shape_rows[j];
        for (auto const& [slot, weight] : pairs) {
            if (weight < 0.0 || slot < 0 || std::size_t(slot) >= row.size())
                continue;
            std::int32_t const g = trunc(weight);
            if (g == 0)
                continue;
            morph(std::size_t(scene_nodes[j]), row[std::size_t(slot)], g);
        }
    }
    head_anim();
    // A call that lands in the last interval still poses the head, then resets and reports the
    // end.
    if (c < n - 1)
        return 0;
    reset_sync();
    return -1;
}

// Interpolates each node's rotation and position at anim_frame from the track with the same index.
// From anim_frames on, nodes keep their last pose, and so does a node whose track has fewer than
// two keys.
void DialogHead::head_anim()
{
    if (anim_frame >= anim_frames)
        return;
    double const e = static_cast<double>(static_cast<float>(anim_frame));
    auto const& trig = TrigTables::get();
    std::size_t const count = std::min(nodes.size(), tracks.size());
    for (std::size_t i = 0; i < count; ++i) {
        for (int which = 0; which < 2; ++which) {
            bool const rotation = which == 0;
            auto const& keys = rotation ? tracks[i].rotation_keys : tracks[i].position_keys;
            std::size_t const m = keys.size();
            if (m < 2)
                continue;
            std::size_t hi = 1;
            // Binary search for the key pair around e; the keys must be sorted by time. With times
            // 0, 10, 20, 30 and e = 15, lo goes to 1, then hi to 2, so keys 1 and 2 are used.
            if (m != 2) {
                std::size_t lo = 0;
                hi = m - 1;
                while (lo + 1 < hi) {
                    std::size_t const mid = (lo + hi) / 2;
                    if (e > keys[mid].time)
                        lo = mid;
                    else
                        hi = mid;
                }
            }
            auto const& p0 = keys[hi - 1].value;
            auto const& p1 = keys[hi].value;
            // On or after the later key's time, that key is taken as it is, which holds the last
            // key past the track's end.
            bool const between = e < keys[hi].time;
            std::int32_t E = 0;
            if (between) {
                double const t0 = keys[hi - 1].time;
                double const t1 = keys[hi].time;
                // Fraction of the interval in 256ths: e = 15 between 10 and 20 gives 128.
                E = trunc((e - t0) * 256.0 / (t1 - t0));
            }
            auto& node = nodes[i].model;
            if (!rotation) {
                for (std::size_t c = 0; c < 3; ++c)
                    node.position[c] = between ? wadd(wmul(p1[c], E), wmul(p0[c], 256 - E)) >> 8 : p1[c];
                continue;
            }
            std::array<std::int32_t, 4> q = p1;
            if (between) {
                std::int32_t N = 0;
                for (std::size_t c = 0; c < 4; ++c)
                    N = wadd(N, wmul(p0[c], p1[c]));
                // The dot product of the two quaternions, with 32768 as one: the cosine of the
                // angle between them.
                std::int32_t const P = N >> 15;
                std::int32_t h = 0;
                std::int32_t g = 0;
                if (P <= -32748)
                    quelvara_base::log::warn(kHeadAnimLog,
                        "dialog head: FUN_0045d460 opposite-quaternion branch (0x0045d5ab) not ported");
                // Nearly equal rotations are mixed linearly, since the sine divided by below would
                // be close to zero. E = 64 gives weights 24576 and 8192, which add up to 32768.
                if (P >= 32748) {
                    h = wmul(wsub(256, E), 128);
                    g = wmul(E, 128);
                } else {
                    // Spherical interpolation: each weight is the sine of its share of the angle
                    // over the sine of the whole. For P = 0 the index is 2048 and theta about
                    // 1024, a quarter turn; E = 128 then makes both weights about 23170.
                    std::int32_t const idx = trunc(P / 32768.0 * 2048.0 + 2048.0);
                    std::int64_t const theta = table_at(trig.acos, idx);
                    std::int64_t const S = table_at(trig.sin, theta);
                    std::int64_t const X = std::int64_t(table_at(trig.sin, theta * (256 - std::int64_t(E)) / 256)) * 32768;
                    std::int64_t const Y = std::int64_t(table_at(trig.sin, theta * std::int64_t(E) / 256)) * 32768;
                    h = S == 0 ? 0 : static_cast<std::int32_t>(X / S);
                    g = S == 0 ? 0 : static_cast<std::int32_t>(Y / S);
                }
                for (std::size_t c = 0; c < 4; ++c)
                    q[c] = wadd(wmul(p0[c], h), wmul(p1[c], g)) >> 15;
            }
            // Quaternion to 3x3 matrix. Products carry 30 fraction bits, so a shift by 14 rather
            // than 15 also supplies the formula's factor of two. For x = 32768 and the rest 0, the
            // second diagonal term is 32768 - 65536 = -32768, a half turn about x.
            std::int32_t const x = q[0], y = q[1], z = q[2], w = q[3];
            auto sq = [](std::int32_t a, std::int32_t b) { return wmul(a, b); };
            node.rotation = {
                wsub(32768, wadd(sq(y, y), sq(z, z)) >> 14), wsub(sq(x, y), sq(w, z)) >> 14, wadd(sq(x, z), sq(w, y)) >> 14,
                wadd(sq(x, y), sq(w, z)) >> 14, wsub(32768, wadd(sq(x, x), sq(z, z)) >> 14), wsub(sq(y, z), sq(w, x)) >> 14,
                wsub(sq(x, z), sq(w, y)) >> 14, wadd(sq(y, z), sq(w, x)) >> 14, wsub(32768, wadd(sq(x, x), sq(y, y)) >> 14),
            };
        }
    }
}

} // namespace quelvara_engine::head
