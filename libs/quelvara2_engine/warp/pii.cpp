// Vertex preparation and edge set-up of the exact-perspective path.
#include "quelvara2_engine/warp/pii.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"

namespace quelvara2_engine::warp::pii {

namespace {

camera::Fpu const kZ(camera::kFpuTowardZero);

double n(double v) { return static_cast<double>(kZ.narrow(v)); }

} // namespace

std::int32_t trunc32(double v) { return quelvara_base::checked_cast<std::int32_t>(v).value_or(INT32_MIN); }

std::int32_t prepare(WarpVertex& vertex, double scale)
{
    double y = kZ.add(vertex.y, 0.5);
    std::int32_t row = trunc32(y);
    vertex.x = n(kZ.add(vertex.x, 0.5));
    vertex.y = n(y);
    vertex.u = n(kZ.mul(kZ.mul(scale, vertex.u), vertex.w));
    vertex.v = n(kZ.mul(vertex.w, kZ.mul(scale, vertex.v)));
    return row;
}

WarpEdge edge(WarpVertex const& a, WarpVertex const& b, std::int32_t first, std::int32_t end, bool x_only)
{
    WarpEdge e;
    e.first = first;
    e.end = end;
    double r = kZ.div(1.0, kZ.sub(b.y, a.y));
    double p = kZ.sub(static_cast<double>(first) + 1.0, a.y);
    auto set = [&](double from, double to, double& value, double& step) {
        double d = kZ.mul(r, kZ.sub(to, from));
        step = n(d);
        value = n(kZ.add(kZ.mul(p, d), from));
    };
    set(a.x, b.x, e.x, e.dx);
    if (!x_only) {
        set(a.w, b.w, e.w, e.dw);
        set(a.u, b.u, e.uw, e.duw);
        set(a.v, b.v, e.vw, e.dvw);
    }
    return e;
}

void step_left(WarpEdge& e)
{
    e.x = n(kZ.add(e.x, e.dx));
    e.w = n(kZ.add(e.w, e.dw));
    e.uw = n(kZ.add(e.uw, e.duw));
    e.vw = n(kZ.add(e.vw, e.dvw));
}

void step_right(WarpEdge& e) { e.x = n(kZ.add(e.x, e.dx)); }

} // namespace quelvara2_engine::warp::pii
