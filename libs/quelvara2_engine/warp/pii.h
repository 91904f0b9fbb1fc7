// The exact-perspective span path's vertex and edge set-up, in the
// round-toward-zero precision mode.
#pragma once

#include "quelvara2_engine/warp/renderer.h"
#include "quelvara2_engine/warp/toward_zero.h"

#include <array>
#include <cstdint>
#include <climits>
#include <cmath>

namespace quelvara2_engine::warp::pii {

// Truncation to a signed 32-bit integer; NaN and values out of range give
// −2^31.
inline std::int32_t trunc32(double v)
{
    // A value truncates into range exactly when it lies strictly between
    // −2^31 − 1 and 2^31; NaN fails both tests.
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<std::int32_t>(v);
    return INT32_MIN;
}

// trunc32 of the toward-zero product a·b. The nearest product p and the
// toward-zero one are equal or neighbours with the exact product between
// them, so an integer can lie between their truncations only when p itself is
// one: only then is the toward-zero product needed.
inline std::int32_t truncated_product(double a, double b)
{
    double const p = a * b;
    if (p != std::trunc(p))
        return trunc32(p);
    return trunc32(tz::mul(a, b));
}

// trunc32 of the toward-zero products z·uw and z·vw, z being the toward-zero
// quotient 1/w, as a block start of a span needs them. The nearest quotient
// and products lie within a few units in the last place of the toward-zero
// ones, so where the nearest product is farther than that from every
// integer both truncate alike; only the rare product close to an integer,
// and anything out of range or not finite, takes the exact steps.
inline std::array<std::int32_t, 2> truncated_block_point(double w, double uw, double vw)
{
    double const z = 1.0 / w;
    double const pu = z * uw, pv = z * vw;
    // The fraction p − trunc(p) is exact; it must keep a margin from 0 and
    // from 1 well above the few units in the last place that separate the
    // nearest product from the toward-zero one.
    auto clear = [](double p, std::int32_t t) {
        double const fraction = std::fabs(p - static_cast<double>(t));
        double const margin = std::fabs(p) * 0x1p-46;
        return fraction > margin && 1.0 - fraction > margin;
    };
    // NaN fails the range tests.
    if (std::fabs(pu) < 2147483647.0 && std::fabs(pv) < 2147483647.0) {
        auto const tu = static_cast<std::int32_t>(pu), tv = static_cast<std::int32_t>(pv);
        if (clear(pu, tu) && clear(pv, tv))
            return { tu, tv };
    }
    double const exact = tz::div(1.0, w);
    return { trunc32(tz::mul(exact, uw)), trunc32(tz::mul(exact, vw)) };
}

// Moves the vertex half a pixel right and down and replaces u and v by
// scale·u·w and scale·v·w; gives the vertex's row.
std::int32_t prepare(WarpVertex& vertex, double scale);

// The edge from the upper to the lower prepared vertex over rows first to
// end − 1; with `x_only`, w, uw and vw stay 0.
WarpEdge edge(WarpVertex const& upper, WarpVertex const& lower, std::int32_t first, std::int32_t end, bool x_only);

// One row down: the left edge steps all its values, the right one only x.
inline void step_left(WarpEdge& e)
{
    e.x = tz::narrow(tz::add(e.x, e.dx));
    e.w = tz::narrow(tz::add(e.w, e.dw));
    e.uw = tz::narrow(tz::add(e.uw, e.duw));
    e.vw = tz::narrow(tz::add(e.vw, e.dvw));
}

inline void step_right(WarpEdge& e) { e.x = tz::narrow(tz::add(e.x, e.dx)); }

} // namespace quelvara2_engine::warp::pii
