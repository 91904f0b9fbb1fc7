// The spider web's click zones: four directions around the first chaser
// (and the second small spider) as seen from the player's view, tested
// against the ray through the centre of the view.
#include "quelvara2_engine/engine/puzzles/web/web.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"

namespace quelvara2_engine::engine::web {

namespace {
constexpr double kPi = 3.1415927410125732;
constexpr double kHeightOffset = 80.0;
constexpr double kAim = 20.0; // the zone is centred this much above the creature's feet

// Gives four directions around p, each reached by turning p about b or its negative, then about a
// or its negative. a is level and at right angles to p, and b is the cross product of p and a.
Zone corners(std::uint8_t fpu, Wide3 p, std::int32_t stage)
{
    camera::Fpu const f(fpu);
    double const d = f.sqrt(f.add(f.add(f.mul(p[0], p[0]), f.mul(p[1], p[1])), f.mul(p[2], p[2])));
    double const k = stage == 3 ? 8.0 : 6.0;
    // The turn shrinks as the distance grows, so the zone covers about the same width around the
    // creature near or far. With k at 6 and d at 600 the angle is about -0.0314, and at 1200 it is
    // half that.
    float const w = f.narrow(-f.div(f.mul(k, kPi), d));
    Vec3 const a { f.narrow(-p[2]), 0.0f, f.narrow(p[0]) };
    Vec3 const b { f.narrow(f.mul(p[1], a.z)), f.narrow(f.sub(f.mul(p[2], a.x), f.mul(p[0], a.z))), f.narrow(-f.mul(p[1], a.x)) };
    Vec3 const na { -a.x, -a.y, -a.z }, nb { -b.x, -b.y, -b.z };
    auto r = [&](Vec3 outer, Vec3 inner) {
        Vec3 const v = turn(fpu, inner, p, w);
        return turn(fpu, outer, Wide3 { v.x, v.y, v.z }, w);
    };
    // Neighbouring corners differ in the sign of one axis only, which walks the outline in one
    // direction. inside() depends on that order.
    return Zone { r(a, nb), r(a, b), r(na, b), r(na, nb) };
}
} // namespace

Vec3 turn(std::uint8_t fpu, Vec3 axis, Wide3 const& v, float angle)
{
    camera::Fpu const f(fpu);
    camera::Mat3Wide const m = camera::axis_angle(fpu, axis, angle);
    // Each row is summed in its own order. A rounded sum depends on it, so regrouping the terms
    // can change the last bits.
    double const x = f.add(f.add(f.mul(m[2], v[2]), f.mul(m[1], v[1])), f.mul(m[0], v[0]));
    double const y = f.add(f.add(f.mul(m[3], v[0]), f.mul(m[5], v[2])), f.mul(m[4], v[1]));
    double const z = f.add(f.add(f.mul(m[6], v[0]), f.mul(m[8], v[2])), f.mul(m[7], v[1]));
    return Vec3 { f.narrow(x), f.narrow(y), f.narrow(z) };
}

// The ray is inside when it lies on the inner side of each plane through the eye and two
// neighbouring points, or on the plane itself. Only the sign counts, so the points need no unit
// length. An empty span or all-zero points give true, so the zone has to be built first.
bool inside(std::uint8_t fpu, Vec3 ray, std::span<const Vec3> points)
{
    camera::Fpu const f(fpu);
    // Mode 0 keeps the cross product's z wide, as the original's registers did.
    auto single = [&](double v) { return fpu == camera::kFpuDouble ? static_cast<double>(static_cast<float>(v)) : v; };
    for (std::size_t i = 0; i < points.size(); ++i) {
        Vec3 const p = points[i], q = points[(i + 1) % points.size()];
        double const cx = single(f.sub(f.mul(p.y, q.z), f.mul(p.z, q.y)));
        double const cy = single(f.sub(f.mul(p.z, q.x), f.mul(p.x, q.z)));
        double const cz = f.sub(f.mul(p.x, q.y), f.mul(p.y, q.x));
        double const s = f.add(f.mul(ray.x, cx), f.add(f.mul(cz, ray.z), f.mul(ray.y, cy)));
        // The negated test makes a NaN count as outside.
        if (!(s >= 0.0))
            return false;
    }
    return true;
}

Wide3 Web::creature_pos(std::uint8_t fpu, std::int32_t view, std::size_t index) const
{
    camera::Fpu const f(fpu);
    Vec3 const c = position(view);
    Vec3 a {}, b {};
    double t = 0.0;
    if (index < creatures.size()) {
        a = position(creatures[index].from);
        b = position(creatures[index].to);
        t = creatures[index].progress;
    }
    auto along = [&](double from, double to) { return f.add(from, f.mul(t, f.sub(to, from))); };
    double const ax = f.sub(a.x, c.x), bx = f.sub(b.x, c.x);
    // Height is the view's z less the creature's, so equal z gives 80, or 60 once build_quads has
    // taken off kAim.
    double const ah = f.add(f.sub(c.z, a.z), kHeightOffset), bh = f.add(f.sub(c.z, b.z), kHeightOffset);
    double const ay = f.sub(a.y, c.y), by = f.sub(b.y, c.y);
    return Wide3 { along(ax, bx), along(ah, bh), along(ay, by) };
}

void Web::build_quads(std::uint8_t fpu, std::int32_t view)
{
    camera::Fpu const f(fpu);
    Wide3 p = creature_pos(fpu, view, 0);
    p[1] = f.sub(p[1], kAim);
    zone = corners(fpu, p, stage);
    // zone2 keeps its earlier points when this does not hold; zone_click tests it under the same
    // condition.
    if (stage == 2 || (stage == 4 && second != 0)) {
        Wide3 q = creature_pos(fpu, view, second_index);
        q[1] = f.sub(q[1], kAim);
        zone2 = corners(fpu, q, stage);
    }
}

bool Web::zone_click(WebHost& host, camera::Camera const& camera, bool& pending)
{
    std::uint8_t const fpu = host.fpu();
    if (!active || !pending)
        return false;
    Vec3 const ray = camera.ray(camera.cx, camera.cy);
    bool const a = inside(fpu, ray, zone);
    bool b = false;
    if (!a) {
        if (!(stage == 2 || (stage == 4 && second != 0)))
            return false;
        b = inside(fpu, ray, zone2);
        if (!b)
            return false;
    }
    // A hit in zone2 uses up the click only while second is not zero.
    if (a || ((stage == 2 || stage == 4) && second != 0 && b))
        pending = false;
    switch (stage) {
    case 1:
        host.run("(dial=187)");
        break;
    case 2:
    case 4:
        host.run("(dial=188)");
        break;
    case 3:
        if (host.hand() != host.object_id("EPEE"))
            host.run("(dial=189)");
        else
            sword = 2; // the sword strikes
        break;
    default:
        break;
    }
    return true;
}

bool Web::hover(std::uint8_t fpu, camera::Camera const& camera) const
{
    if (!active)
        return false;
    Vec3 const ray = camera.ray(camera.cx, camera.cy);
    if (inside(fpu, ray, zone))
        return true;
    if ((stage == 2 || stage == 4) && second != 0)
        return inside(fpu, ray, zone2);
    return false;
}

} // namespace quelvara2_engine::engine::web
