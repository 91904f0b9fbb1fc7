// Vertex preparation and edge set-up of the exact-perspective path.
#include "quelvara2_engine/warp/pii.h"

#include "quelvara2_engine/warp/toward_zero.h"

namespace quelvara2_engine::warp::pii {

namespace {

double n(double v) { return tz::narrow(v); }

} // namespace

std::int32_t prepare(WarpVertex& vertex, double scale)
{
    double y = tz::add(vertex.y, 0.5);
    // The row is taken from the double sum, before y is narrowed to single precision: y = 10.75
    // gives 11.25 and row 11.
    std::int32_t row = trunc32(y);
    vertex.x = n(tz::add(vertex.x, 0.5));
    vertex.y = n(y);
    vertex.u = n(tz::mul(tz::mul(scale, vertex.u), vertex.w));
    vertex.v = n(tz::mul(vertex.w, tz::mul(scale, vertex.v)));
    return row;
}

WarpEdge edge(WarpVertex const& a, WarpVertex const& b, std::int32_t first, std::int32_t end, bool x_only)
{
    WarpEdge e;
    e.first = first;
    e.end = end;
    double r = tz::div(1.0, tz::sub(b.y, a.y));
    // Distance down from the upper vertex to the first row's sample at first + 1: a.y = 3.25 and
    // first = 3 give 0.75, so an x of 10 growing by 2 a row starts at 11.5.
    double p = tz::sub(static_cast<double>(first) + 1.0, a.y);
    auto set = [&](double from, double to, double& value, double& step) {
        double d = tz::mul(r, tz::sub(to, from));
        step = n(d);
        // Multiplies by d in double, not by the narrowed step, which could change the start's last
        // bits.
        value = n(tz::add(tz::mul(p, d), from));
    };
    set(a.x, b.x, e.x, e.dx);
    if (!x_only) {
        set(a.w, b.w, e.w, e.dw);
        set(a.u, b.u, e.uw, e.duw);
        set(a.v, b.v, e.vw, e.dvw);
    }
    return e;
}

} // namespace quelvara2_engine::warp::pii
