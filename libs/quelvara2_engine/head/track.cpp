// Quaternions, rotation matrices, slerp and key tracks in the precision modes.
#include "quelvara2_engine/head/track.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/portable_math.h"

namespace quelvara2_engine::head {

namespace {

using camera::Fpu;
namespace pm = quelvara_base::pm;


// Bisection: the number of keys whose time is below t (0 for a NaN t).
template<class Key>
std::size_t key_index(std::vector<Key> const& keys, double t)
{
    // Needs at least one key, since keys[lo] is read even when the loop doesn't run, and times in
    // ascending order. The loop narrows the range starting at lo to one key, and the last
    // comparison decides whether that key counts. For times 0, 10, 20 and t = 10 the answer is 1,
    // the index of the key hit exactly.
    std::size_t lo = 0, n = keys.size();
    while (n > 1) {
        std::size_t h = n / 2;
        if (keys[lo + h].first < t)
            lo += h;
        n -= h;
    }
    return keys[lo].first < t ? lo + 1 : lo;
}

} // namespace

Quat q64(float x, float y, float z, float w) { return { x, y, z, w }; }

Vec v64(float x, float y, float z) { return { x, y, z }; }

// Expects a unit quaternion, as nothing here normalises. A quarter turn about z, (0, 0, 0.707,
// 0.707), gives zz = wz = 1 and so the rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
Matrix qmat(std::uint8_t fpu, Quat const& q)
{
    Fpu f(fpu);
    auto [x, y, z, w] = q;
    // x2 stays as f.add leaves it while y2 and z2 also pass through nr. Which terms get the extra
    // nr differs from entry to entry and decides the last bits, so the formulas can't be made
    // uniform without changing results.
    double x2 = f.add(x, x), y2 = nr(f, f.add(y, y)), z2 = nr(f, f.add(z, z));
    double xx = f.mul(x, x2), xy = f.mul(x, y2), xz = f.mul(x, z2), yy = f.mul(y, y2), yz = f.mul(y, z2), zz = f.mul(z, z2);
    double wx = f.mul(w, x2), wy = f.mul(w, y2), wz = f.mul(w, z2);
    return {
        nr(f, f.sub(1.0, f.add(zz, nr(f, yy)))),
        nr(f, f.sub(xy, nr(f, wz))),
        nr(f, f.add(nr(f, wy), nr(f, xz))),
        nr(f, f.add(xy, nr(f, wz))),
        nr(f, f.sub(1.0, f.add(xx, nr(f, zz)))),
        nr(f, f.sub(nr(f, yz), nr(f, wx))),
        nr(f, f.sub(nr(f, xz), nr(f, wy))),
        nr(f, f.add(nr(f, wx), nr(f, yz))),
        nr(f, f.sub(1.0, f.add(xx, nr(f, yy)))),
    };
}

Quat matq(std::uint8_t fpu, Matrix const& m)
{
    Fpu f(fpu);
    auto at = [&](int r, int c) { return m[static_cast<std::size_t>(3 * r + c)]; };
    double T = f.add(f.add(at(1, 1), at(0, 0)), at(2, 2));
    // For a rotation matrix the trace plus 1 is 4w², so r is 2w and s is 1 / (4w); the difference
    // at(2, 1) - at(1, 2) is 4wx, which s reduces to x.
    if (T > 0.0) {
        double r = f.sqrt(f.add(T, 1.0));
        double s = f.div(0.5, r);
        return { nr(f, f.mul(f.sub(at(2, 1), at(1, 2)), s)), nr(f, f.mul(f.sub(at(0, 2), at(2, 0)), s)),
            nr(f, f.mul(f.sub(at(1, 0), at(0, 1)), s)), nr(f, f.mul(r, 0.5)) };
    }
    // With a trace of 0 or less w may be near 0 and useless as a divisor, so the largest diagonal
    // entry picks the component to take the root for. Ties keep the lower index.
    int i = at(1, 1) > at(0, 0) ? 1 : 0;
    if (at(2, 2) > at(i, i))
        i = 2;
    // j and k follow i cyclically, which gives the difference for w its right sign for each i. The
    // half turn diag(1, -1, -1) has i = 0, r = 2, s = 0.25 and yields (1, 0, 0, 0).
    int j = (i + 1) % 3, k = (j + 1) % 3;
    double r = f.sqrt(f.add(f.sub(at(i, i), f.add(at(k, k), at(j, j))), 1.0));
    double s = f.div(0.5, r);
    Quat q {};
    q[static_cast<std::size_t>(i)] = nr(f, f.mul(r, 0.5));
    q[static_cast<std::size_t>(j)] = nr(f, f.mul(s, f.add(at(j, i), at(i, j))));
    q[static_cast<std::size_t>(k)] = nr(f, f.mul(s, f.add(at(k, i), at(i, k))));
    q[3] = nr(f, f.mul(s, f.sub(at(k, j), at(j, k))));
    return q;
}

Quat qmul(std::uint8_t fpu, Quat const& a, Quat const& b)
{
    Fpu f(fpu);
    auto [ax, ay, az, aw] = a;
    auto [bx, by, bz, bw] = b;
    return {
        nr(f, f.sub(f.add(f.add(f.mul(ax, bw), f.mul(ay, bz)), f.mul(aw, bx)), f.mul(az, by))),
        nr(f, f.sub(f.add(f.add(f.mul(ay, bw), f.mul(aw, by)), f.mul(az, bx)), f.mul(ax, bz))),
        nr(f, f.sub(f.add(f.add(f.mul(aw, bz), f.mul(az, bw)), f.mul(ax, by)), f.mul(ay, bx))),
        nr(f, f.sub(f.sub(f.sub(f.mul(aw, bw), f.mul(ax, bx)), f.mul(ay, by)), f.mul(az, bz))),
    };
}

// This gives the rotation b as seen from a; for equal unit inputs it is (0, 0, 0, 1). The terms
// are added in another order than in qmul, so calling qmul with a conjugated a could differ in the
// last bits.
Quat qcmul(std::uint8_t fpu, Quat const& a, Quat const& b)
{
    Fpu f(fpu);
    auto [ax, ay, az, aw] = a;
    auto [bx, by, bz, bw] = b;
    return {
        nr(f, f.add(f.sub(f.sub(f.mul(aw, bx), f.mul(ax, bw)), f.mul(ay, bz)), f.mul(az, by))),
        nr(f, f.add(f.sub(f.sub(f.mul(aw, by), f.mul(ay, bw)), f.mul(az, bx)), f.mul(ax, bz))),
        nr(f, f.add(f.sub(f.sub(f.mul(aw, bz), f.mul(az, bw)), f.mul(ax, by)), f.mul(ay, bx))),
        nr(f, f.add(f.add(f.add(f.mul(aw, bw), f.mul(ax, bx)), f.mul(az, bz)), f.mul(ay, by))),
    };
}

Quat slerp(std::uint8_t fpu, Quat const& q0, Quat const& q1, double a)
{
    Fpu f(fpu);
    double d = nr(f, f.add(f.add(f.add(f.mul(q0[0], q1[0]), f.mul(q0[2], q1[2])), f.mul(q0[1], q1[1])), f.mul(q0[3], q1[3])));
    // q and -q are the same rotation, so the angle is taken from the absolute dot product and wb
    // is negated further down, which makes the blend follow the shorter arc.
    double c = d < 0.0 ? -d : d;
    double e = f.sub(1.0, c);
    double wa, wb;
    // Nearly equal inputs have a sine close to 0 that the weights would be divided by, so they are
    // blended linearly instead. A dot product rounded above 1 lands there too, which keeps the
    // root's argument from going negative.
    if (e > 0x1p-23) {
        // The root is taken to nearest in modes 0 and 2 alike.
        Fpu const root(fpu == camera::kFpuSingle ? camera::kFpuSingle : camera::kFpuDouble);
        double s = root.sqrt(root.mul(root.add(c, 1.0), root.sub(1.0, c)));
        // s = sqrt((1 + c)(1 - c)) is the sine of the angle whose cosine is c. For c = 0.707 and a
        // = 0.5 the angle is 45 degrees and both weights are sin 22.5 / sin 45 = 0.541.
        double theta = pm::atan2(s, c);
        double theta_f = nr(f, theta);
        double sigma = nr(f, pm::sin(theta));
        // Single mode passes the scaled angles and the quotients through nr; the other modes leave
        // them as they are.
        if (fpu == camera::kFpuSingle) {
            wa = nr(f, f.div(pm::sin(nr(f, f.mul(theta_f, f.sub(1.0, a)))), sigma));
            wb = nr(f, f.div(pm::sin(nr(f, f.mul(a, theta_f))), sigma));
        } else {
            wa = f.div(pm::sin(f.mul(f.sub(1.0, a), theta_f)), sigma);
            wb = f.div(pm::sin(f.mul(a, theta_f)), sigma);
        }
    } else {
        wa = f.sub(1.0, a);
        wb = a;
    }
    if (d < 0.0)
        wb = -wb;
    Quat out;
    for (std::size_t n = 0; n < 4; ++n)
        out[n] = nr(f, f.add(f.mul(q0[n], wa), f.mul(q1[n], wb)));
    return out;
}

std::optional<Track> Track::of(KeySet const& first, KeySet const& second)
{
    // The sets are never merged: a first set with positions alone hides the rotations of the
    // second.
    KeySet const& keys = first.empty() ? second : first;
    // Times pass through float, so from 2^24 on neighbouring values can merge: 16777217 becomes
    // 16777216. Keys keep the order of the KeySet, which has to be ascending for key_index.
    auto time = [](std::uint32_t t) { return static_cast<double>(static_cast<float>(t)); };
    Track track;
    for (auto const& k : keys.rotations)
        track.rotations.emplace_back(time(k.time), q64(k.x, k.y, k.z, k.w));
    for (auto const& k : keys.positions)
        track.positions.emplace_back(time(k.time), v64(k.x, k.y, k.z));
    for (auto const& k : keys.scales)
        track.scales.emplace_back(time(k.time), k.value == 0.0f ? 1.0 : static_cast<double>(k.value));
    if (track.rotations.empty() && track.positions.empty() && track.scales.empty())
        return std::nullopt;
    return track;
}

// The three channels are evaluated independently, and one without keys stays empty in the result.
// Before the first key its value holds, after the last key the last one does; a NaN time gets
// index 0 and so the first key.
TrackValue eval_track(std::uint8_t fpu, Track const& track, double t)
{
    Fpu f(fpu);
    TrackValue out;
    if (!track.rotations.empty()) {
        auto const& keys = track.rotations;
        std::size_t i = key_index(keys, t);
        if (i == keys.size())
            out.rotation = keys.back().second;
        else if (i == 0 || keys[i].first == t)
            out.rotation = keys[i].second;
        else {
            double t0 = keys[i - 1].first, t1 = keys[i].first;
            // Here t lies strictly between the two key times, so the divisor is positive even if
            // the track holds several keys of equal time.
            double frac = nr(f, f.div(f.sub(t, t0), f.sub(t1, t0)));
            out.rotation = slerp(fpu, keys[i - 1].second, keys[i].second, frac);
        }
    }
    if (!track.positions.empty()) {
        auto const& keys = track.positions;
        std::size_t i = key_index(keys, t);
        if (i == keys.size())
            out.position = keys.back().second;
        else if (i == 0 || keys[i].first == t)
            out.position = keys[i].second;
        else {
            double t0 = keys[i - 1].first, t1 = keys[i].first;
            auto const& p0 = keys[i - 1].second;
            auto const& p1 = keys[i].second;
            double u = nr(f, f.sub(t, t0));
            double g = f.div(1.0, f.sub(t1, t0));
            double gn = nr(f, g);
            Vec v;
            // The x component multiplies by g as divided and applies nr once at the end, whereas y
            // and z use gn and apply nr after each operation. Folding x into the loop would change
            // its bits.
            v[0] = nr(f, f.add(p0[0], f.mul(g, f.mul(f.sub(p1[0], p0[0]), u))));
            for (std::size_t n = 1; n < 3; ++n)
                v[n] = nr(f, f.add(p0[n], nr(f, f.mul(nr(f, f.mul(nr(f, f.sub(p1[n], p0[n])), u)), gn))));
            out.position = v;
        }
    }
    if (!track.scales.empty()) {
        auto const& keys = track.scales;
        std::size_t i = key_index(keys, t);
        if (i == keys.size())
            out.scale = keys.back().second;
        else if (i == 0 || keys[i].first == t)
            out.scale = keys[i].second;
        else {
            double t0 = keys[i - 1].first, t1 = keys[i].first;
            double s0 = keys[i - 1].second, s1 = keys[i].second;
            double r = f.add(s0, f.div(f.mul(f.sub(t, t0), f.sub(s1, s0)), f.sub(t1, t0)));
            // Interpolating from -1 to 1 passes through 0 halfway; that value is replaced by 1.0,
            // matching how Track::of treats stored zeros.
            out.scale = r == 0.0 ? 1.0 : nr(f, r);
        }
    }
    return out;
}

} // namespace quelvara2_engine::head
