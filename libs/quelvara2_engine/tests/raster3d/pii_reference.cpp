// The keyed perspective and the linear Pentium II rasterisers written the
// straightforward way, kept as the oracle of the faster library paths: every
// step one call of the precision module, the texture positions of a row
// gathered before its pixels are written.
#include "pii_reference.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace pii_reference {

using namespace quelvara2_engine;
using quelvara2_engine::raster3d::EdgeSetup;
using quelvara2_engine::raster3d::RasterTarget;
using quelvara2_engine::raster3d::RasterTexture;
using quelvara2_engine::raster3d::RasterVertex;
using quelvara2_engine::raster3d::TexMapping;

namespace {

// Draws a polygon as a fan of triangles around its first vertex, with a depth test and a wrapping
// texture. A draw call converts the caller's vertices in place, fan orders each triangle by pixel
// row, and Scan steps the edges down the rows and fills between them. The perspective form
// interpolates u and v times w and divides by w once per span of up to 32 pixels; the linear form
// steps u and v directly. Most arithmetic goes through kZ, and where a value is narrowed decides
// its last bits, so moving either can change pixels.
camera::Fpu const kZ(camera::kFpuTowardZero);

// Edge values pass through here after each step, while many locals keep the wider result. Adding
// or dropping a call shifts low bits, which can carry a value across a whole number before a
// truncation.
double n32(double v) { return static_cast<double>(kZ.narrow(v)); }

constexpr double kTwo31 = 2147483648.0;

// Truncated to i32 and shifted left by 6; 0 when out of range.
// Buffers kept per thread from one polygon to the next, so that drawing
// allocates nothing once warm (the HD workers draw on threads of their own).
struct Scratch {
    std::vector<std::uint32_t> u, v;
    std::vector<std::int32_t> rows;
};

// The next polygon drawn on the same thread overwrites the contents, so nothing read from here may
// be kept past a draw call.
Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

// The shift is made on the unsigned value, so the top six bits fall away and negative steps work
// by wrapping: -1.0 becomes 0xFFFFFFC0, and adding that takes 64 off.
std::uint32_t step_of(double v) { return static_cast<std::uint32_t>(quelvara_base::checked_cast<std::int32_t>(v).value_or(0)) << 6; }

// Slot numbers of the edges below the middle vertex. present stays false when one pair of edges
// covers all the visible rows.
struct Second {
    bool present = false;
    int left = 0, right = 0;
};

// Fills one triangle, from slots set by general or by the caller before scan. The map, texture and
// target are held by reference and must outlive the object.
template<class T, bool Linear>
class Scan {
public:
    Scan(TexMapping const& map, RasterTexture<T> const& texture, RasterTarget<T>& target, bool keyed, T key)
        : m_map(map)
        , m_texture(texture)
        , m_target(target)
        , m_keyed(keyed)
        , m_key(key)
    {
    }

    // In general, slot 0 is the long edge from top to bottom vertex, slot 1 the first short edge
    // and slot 2 the one below the middle vertex. Scanning steps these values in place, so a
    // second scan needs fresh edges.
    std::array<EdgeSetup, 3> slots {};

    std::int32_t height() const { return static_cast<std::int32_t>(m_target.height); }

    // Needs rt < rm < rb. Equal rows belong to the flat cases in fan.
    void general(RasterVertex const& t, RasterVertex const& m, RasterVertex const& b, std::int32_t rt, std::int32_t rm, std::int32_t rb)
    {
        std::int32_t const H = height();
        if (rb <= 0 || rt >= H)
            return;
        // Rows are half open: a triangle from row -5 to row 100 in a picture of 60 rows fills rows
        // 0 to 59.
        std::int32_t t1 = std::max(rt, 0), b1 = std::min(rb, H);
        slots[0] = ii::edge(t, b, t1, b1, true);
        std::int32_t m1 = std::min(rm, H);
        Second second;
        int left, right;
        std::int32_t first_end;
        // With the middle vertex at or above row 0, only the part below it shows, so a single pair
        // of edges is enough.
        if (m1 <= 0) {
            slots[1] = ii::edge(m, b, 0, b1, true);
            // These edges meet at the bottom vertex, so the one with the greater slope is the left
            // one: ending at x = 10 after ten rows, slope 1 comes from x = 0 and slope -1 from x =
            // 20.
            bool one_left = slots[1].dxdy > slots[0].dxdy;
            left = one_left ? 1 : 0;
            right = one_left ? 0 : 1;
            first_end = slots[0].end;
        } else {
            slots[1] = ii::edge(t, m, t1, m1, true);
            first_end = m1;
            // Here the edges leave the same top vertex, so the greater slope is on the right, the
            // reverse of the case above.
            if (slots[1].dxdy > slots[0].dxdy) {
                left = 0;
                right = 1;
                if (rm < H) {
                    // A right edge below the middle vertex needs only its x: the row's w, u and v
                    // start from the left edge, and the gradients are already set.
                    slots[2] = ii::edge(m, b, m1, b1, false);
                    second = { true, 0, 2 };
                }
            } else {
                left = 1;
                right = 0;
                if (rm < H) {
                    // This edge takes over on the left, so it must carry w, u and v as well.
                    slots[2] = ii::edge(m, b, m1, b1, true);
                    second = { true, 2, 0 };
                }
            }
        }
        scan(left, right, first_end, second);
    }

    void scan(int left, int right, std::int32_t end_row, Second second)
    {
        // The gradients are the same over the whole triangle, so they are taken once from the
        // first pair and serve the second pair too.
        gradients(slots[left], slots[right]);
        std::int32_t row = slots[left].start;
        for (; row < end_row; ++row)
            one_row(left, right, row);
        if (!second.present)
            return;
        // row runs on from the first loop, which ended at the row where slot 2 starts. The long
        // edge keeps its stepped values across the change.
        std::int32_t end = slots[second.right].end;
        for (; row < end; ++row)
            one_row(second.left, second.right, row);
    }

private:
    void gradients(EdgeSetup const& l, EdgeSetup const& r)
    {
        // The two edges share a vertex, so their gap in x and their gap in w grow in proportion,
        // and the ratio of the slopes is the change per pixel. With x slopes -1 and 2 and w slopes
        // 0 and 0.6, w changes by 0.2 a pixel.
        double k = kZ.div(1.0, kZ.sub(r.dxdy, l.dxdy));
        double gw = kZ.mul(k, kZ.sub(r.dwdy, l.dwdy));
        double gu = kZ.mul(k, kZ.sub(r.dudy, l.dudy));
        double gv = kZ.mul(k, kZ.sub(r.dvdy, l.dvdy));
        m_dwdx = n32(gw);
        m_dudx = n32(gu);
        m_dvdx = n32(gv);
        if constexpr (Linear) {
            m_du = step_of(gu);
            m_dv = step_of(gv);
            // The linear path scaled w by 2^31 at the vertices, so it is only truncated here; the
            // perspective path scales it below. A negative step wraps as unsigned and still lowers
            // z when added.
            m_dz = static_cast<std::uint32_t>(x86_trunc(gw));
        } else {
            m_dwdx32 = n32(kZ.mul(gw, 32.0));
            m_dudx32 = n32(kZ.mul(gu, 32.0));
            m_dvdx32 = n32(kZ.mul(gv, 32.0));
            m_dz = static_cast<std::uint32_t>(x86_trunc(kZ.mul(gw, kTwo31)));
        }
    }

    void one_row(int left, int right, std::int32_t row)
    {
        EdgeSetup& L = slots[left];
        EdgeSetup& R = slots[right];
        // The row is drawn before the edges move. They move even when nothing was drawn, since
        // each narrowed addition feeds the next row.
        draw_row(L, R, row);
        R.x = n32(kZ.add(R.x, R.dxdy));
        L.x = n32(kZ.add(L.x, L.dxdy));
        L.w = n32(kZ.add(L.w, L.dwdy));
        L.u = n32(kZ.add(L.u, L.dudy));
        L.v = n32(kZ.add(L.v, L.dvdy));
    }

    void put(std::size_t at, std::uint32_t z, std::uint32_t U, std::uint32_t V)
    {
        // A larger z is nearer, and an equal one overwrites, so the later of two polygons at the
        // same depth wins.
        if (z >= m_target.zbuf[at]) {
            m_target.zbuf[at] = z;
            m_target.pixels[at] = m_texture.texels[m_map.index(U, V)];
        }
    }

    void draw_row(EdgeSetup const& L, EdgeSetup const& R, std::int32_t row)
    {
        if (std::isnan(L.x) || row < 0 || row >= height())
            return;
        std::int32_t xl = x86_trunc(std::max(L.x, 0.0));
        // An R.x past the i32 range truncates to INT32_MIN, so the row is dropped, not clipped to
        // the width. A NaN ends the same way.
        std::int32_t xr = std::min(x86_trunc(R.x), static_cast<std::int32_t>(m_target.width));
        if (xl < 0 || xl >= xr)
            return;
        std::size_t const base = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_target.width);
        // Positions were moved by half a pixel, so the centre of pixel xl lies at xl + 1. With L.x
        // = 2.25 and R.x = 5.75, pixels 2 to 4 are filled and p is 0.75.
        double p = kZ.sub(static_cast<double>(xl) + 1.0, L.x);
        std::int32_t const count = xr - xl;
        if constexpr (Linear) {
            auto z = static_cast<std::uint32_t>(x86_trunc(kZ.add(L.w, kZ.mul(p, m_dwdx))));
            std::uint32_t U = step_of(kZ.add(L.u, kZ.mul(p, m_dudx)));
            std::uint32_t V = step_of(kZ.add(L.v, kZ.mul(p, m_dvdx)));
            for (std::int32_t i = 0; i < count; ++i) {
                put(base + static_cast<std::size_t>(xl + i), z, U, V);
                z += m_dz;
                U += m_du;
                V += m_dv;
            }
        } else {
            perspective_row(L, base + static_cast<std::size_t>(xl), p, count);
        }
    }

    // The positions of a row's pixels, then their writes.
    void perspective_row(EdgeSetup const& L, std::size_t at, double p, std::int32_t count)
    {
        double w = kZ.add(L.w, kZ.mul(p, m_dwdx));
        double u = kZ.add(L.u, kZ.mul(p, m_dudx));
        double v = kZ.add(L.v, kZ.mul(p, m_dvdx));
        double r = kZ.div(1.0, w);
        // A w of 1.0 scales to 2147483648, one past the i32 range; the INT32_MIN that x86_trunc
        // returns reads as that same number when unsigned. A larger w starts the row at that depth
        // too.
        auto z = static_cast<std::uint32_t>(x86_trunc(kZ.mul(n32(w), kTwo31)));
        std::array<std::array<std::uint32_t, 2>, 136> knots {};
        knots[0] = { static_cast<std::uint32_t>(x86_trunc(kZ.mul(r, u))), static_cast<std::uint32_t>(x86_trunc(kZ.mul(r, v))) };
        double uf = n32(kZ.mul(r, u)), vf = n32(kZ.mul(r, v));
        std::int32_t spans = 0, m = count;
        if (count > 32) {
            // The last segment holds 1 to 32 pixels and is never empty: 70 pixels make two spans
            // and a segment of 6, while 64 make one span and a segment of 32.
            spans = (count >> 5) - ((count & 31) == 0 ? 1 : 0);
            m = (count & 31) == 0 ? 32 : (count & 31);
        }
        for (std::int32_t k = 1; k <= spans && k < 136; ++k) {
            w = kZ.add(w, m_dwdx32);
            r = kZ.div(1.0, w);
            v = kZ.add(v, m_dvdx32);
            u = kZ.add(u, m_dudx32);
            knots[k] = { static_cast<std::uint32_t>(x86_trunc(kZ.mul(r, u))), static_cast<std::uint32_t>(x86_trunc(kZ.mul(r, v))) };
            uf = n32(kZ.mul(r, u));
            vf = n32(kZ.mul(r, v));
        }
        m_u.resize(static_cast<std::size_t>(count));
        m_v.resize(static_cast<std::size_t>(count));
        std::size_t i = 0;
        for (std::int32_t k = 0; k < spans; ++k) {
            // Each end is shifted before the subtraction, so ends of 31 and 32 give a step of 1,
            // not 0. The bits lost by shifting a negative position as unsigned are ones the shift
            // by 6 discards anyway.
            std::uint32_t su = ((knots[k + 1][0] >> 5) - (knots[k][0] >> 5)) << 6;
            std::uint32_t sv = ((knots[k + 1][1] >> 5) - (knots[k][1] >> 5)) << 6;
            for (std::uint32_t j = 0; j < 32; ++j, ++i) {
                m_u[i] = (knots[k][0] << 6) + j * su;
                m_v[i] = (knots[k][1] << 6) + j * sv;
            }
        }
        // The segment is divided by its m - 1 steps, so 6 pixels take a fifth each, and a single
        // pixel avoids the division by zero. This is a plain float division, not one of kZ's.
        double inv = m == 1 ? 0.0 : static_cast<double>(1.0f / static_cast<float>(m - 1));
        double m1 = static_cast<double>(m - 1);
        // The end is the last pixel itself, not the one after it, so w is not evaluated beyond the
        // row.
        double w_e = kZ.add(w, kZ.mul(m_dwdx, m1));
        double r_e = kZ.div(1.0, w_e);
        double v_e = kZ.add(v, kZ.mul(m_dvdx, m1));
        double u_e = kZ.add(u, kZ.mul(m_dudx, m1));
        std::uint32_t dv = step_of(kZ.mul(inv, kZ.sub(kZ.mul(r_e, v_e), vf)));
        std::uint32_t du = step_of(kZ.mul(inv, kZ.sub(kZ.mul(r_e, u_e), uf)));
        auto const& last = knots[static_cast<std::size_t>(spans)];
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(m); ++j, ++i) {
            m_u[i] = (last[0] << 6) + j * du;
            m_v[i] = (last[1] << 6) + j * dv;
        }
        if (!m_keyed) {
            for (std::size_t k = 0; k < i; ++k) {
                put(at + k, z, m_u[k], m_v[k]);
                z += m_dz;
            }
            return;
        }
        // Keyed runs: each full span, then the last segment, in pairs.
        std::size_t k = 0;
        // k and z live outside the lambda and carry on from one run to the next.
        auto run = [&](std::size_t length) {
            std::size_t const stop = k + length;
            for (; k + 1 < stop; k += 2) {
                auto texel = [&](std::size_t q) { return m_texture.texels[m_map.index(m_u[q], m_v[q])]; };
                // Only the depth test counts here. A pixel hidden by the key colour still counts
                // as passed, which matters for z below.
                bool passed = z >= m_target.zbuf[at + k];
                if (passed && texel(k) != m_key) {
                    m_target.zbuf[at + k] = z;
                    m_target.pixels[at + k] = texel(k);
                }
                std::uint32_t z2 = z + m_dz;
                if (z2 < m_target.zbuf[at + k + 1]) {
                    z += 2 * m_dz;
                } else {
                    if (texel(k + 1) != m_key) {
                        m_target.zbuf[at + k + 1] = z2;
                        m_target.pixels[at + k + 1] = texel(k + 1);
                    }
                    // z moves two steps for a pair, except when the first pixel fails the depth
                    // test and the second passes; then it moves one. From z = 100 with m_dz = 10,
                    // the next pair starts at 110 in that case and at 120 otherwise.
                    z = passed ? z2 + m_dz : z2;
                }
            }
            // Full spans are even, so only the last segment can leave a single pixel, and z needs
            // no further step after it.
            if (k < stop) {
                auto t = m_texture.texels[m_map.index(m_u[k], m_v[k])];
                if (z >= m_target.zbuf[at + k] && t != m_key) {
                    m_target.zbuf[at + k] = z;
                    m_target.pixels[at + k] = t;
                }
                ++k;
            }
        };
        for (std::int32_t s = 0; s < spans; ++s)
            run(32);
        run(static_cast<std::size_t>(m));
    }

    TexMapping const& m_map;
    RasterTexture<T> const& m_texture;
    RasterTarget<T>& m_target;
    bool m_keyed;
    T m_key;
    double m_dwdx = 0, m_dudx = 0, m_dvdx = 0, m_dwdx32 = 0, m_dudx32 = 0, m_dvdx32 = 0;
    std::uint32_t m_du = 0, m_dv = 0, m_dz = 0;
    // Bound to the buffers of the thread that builds the Scan, so it must also draw on that
    // thread.
    std::vector<std::uint32_t>& m_u = scratch().u;
    std::vector<std::uint32_t>& m_v = scratch().v;
};

// The fan and the dispatch by rows shared by both paths.
template<class T, bool Linear>
void fan(std::span<RasterVertex> vs, std::vector<std::int32_t> const& rows, TexMapping const& map, RasterTexture<T> const& texture,
    RasterTarget<T>& target, bool keyed, T key)
{
    auto const H = static_cast<std::int32_t>(target.height);
    for (std::size_t j = 0; j + 2 < vs.size(); ++j) {
        RasterVertex const &P = vs[0], &Q = vs[j + 1], &R = vs[j + 2];
        std::int32_t a = rows[0], b = rows[j + 1], c = rows[j + 2];
        Scan<T, Linear> scan(map, texture, target, keyed, key);
        auto flat = [&](RasterVertex const& from_l, RasterVertex const& to_l, RasterVertex const& from_r, RasterVertex const& to_r, std::int32_t top,
                        std::int32_t bottom) {
            // bottom is exclusive, so a triangle ending at row 0 covers nothing visible.
            if (!(top < H && bottom >= 1))
                return;
            std::int32_t first = std::max(top, 0), end = std::min(bottom, H);
            scan.slots[0] = ii::edge(from_l, to_l, first, end, true);
            scan.slots[1] = ii::edge(from_r, to_r, first, end, true);
            scan.scan(0, 1, end, {});
        };
        // Flat bottom: apex X, lower vertices Y and Z.
        auto flat_bottom = [&](RasterVertex const& X, RasterVertex const& Y, RasterVertex const& Z, bool y_left, std::int32_t top, std::int32_t bottom) {
            RasterVertex const& l = y_left ? Y : Z;
            RasterVertex const& r = y_left ? Z : Y;
            flat(X, l, X, r, top, bottom);
        };
        // Flat top: upper vertices Y and Z, apex X below.
        auto flat_top = [&](RasterVertex const& Y, RasterVertex const& Z, RasterVertex const& X, bool y_left, std::int32_t top, std::int32_t bottom) {
            if constexpr (Linear) {
                // Slot 1 from the first-listed top vertex, slot 0 from the other;
                // left is slot 1 when its first-row x is not greater.
                if (!(top < H && bottom >= 1))
                    return;
                (void)y_left;
                std::int32_t first = std::max(top, 0), end = std::min(bottom, H);
                scan.slots[1] = ii::edge(Y, X, first, end, true);
                scan.slots[0] = ii::edge(Z, X, first, end, true);
                if (scan.slots[1].x <= scan.slots[0].x)
                    scan.scan(1, 0, end, {});
                else
                    scan.scan(0, 1, end, {});
            } else {
                RasterVertex const& l = y_left ? Y : Z;
                RasterVertex const& r = y_left ? Z : Y;
                flat(l, X, r, X, top, bottom);
            }
        };
        // Vertices are compared by truncated row, not by y, so 3.2 and 3.9 count as level. Either
        // winding is accepted, and three vertices on one row match no branch and draw nothing.
        if (a < b && b < c)
            scan.general(P, Q, R, a, b, c);
        else if (a < c && c < b)
            scan.general(P, R, Q, a, c, b);
        else if (c < a && a < b)
            scan.general(R, P, Q, c, a, b);
        else if (b < a && a < c)
            scan.general(Q, P, R, b, a, c);
        else if (b < c && c < a)
            scan.general(Q, R, P, b, c, a);
        else if (c < b && b < a)
            scan.general(R, Q, P, c, b, a);
        else if (a < b && b == c)
            flat_bottom(P, Q, R, Q.x < R.x, a, b);
        else if (a == c && c < b)
            flat_top(P, R, Q, !(R.x < P.x), a, b);
        else if (a == b && b < c)
            flat_top(P, Q, R, !(Q.x < P.x), a, c);
        else if (c < a && a == b)
            flat_bottom(R, Q, P, Q.x < P.x, c, a);
        else if (b < a && a == c)
            flat_bottom(Q, P, R, P.x < R.x, b, a);
        else if (b == c && c < a)
            flat_top(Q, R, P, !(R.x < Q.x), b, a);
    }
}

} // namespace

// NaN and values out of range give INT32_MIN, as the x86 conversion instructions do; the callers
// rely on that to reject rows.
std::int32_t x86_trunc(double v) { return quelvara_base::checked_cast<std::int32_t>(v).value_or(INT32_MIN); }

EdgeSetup ii::edge(RasterVertex const& U, RasterVertex const& D, std::int32_t start, std::int32_t end, bool with_attributes)
{
    EdgeSetup e;
    e.start = start;
    e.end = end;
    double inv = kZ.div(1.0, kZ.sub(D.y, U.y));
    // Distance from the upper vertex to the centre of the first row, after the half-pixel move: a
    // vertex at 2.75 with start 2 gives 0.25. For an edge clipped at the top it also skips the
    // hidden rows.
    double pre = kZ.sub(static_cast<double>(start) + 1.0, U.y);
    double slope = kZ.mul(inv, kZ.sub(D.x, U.x));
    e.x = n32(kZ.add(U.x, kZ.mul(pre, slope)));
    e.dxdy = n32(slope);
    if (with_attributes) {
        auto attribute = [&](double a0, double a1, double& value, double& step) {
            double s = kZ.mul(inv, kZ.sub(a1, a0));
            value = n32(kZ.add(a0, kZ.mul(pre, s)));
            step = n32(s);
        };
        attribute(U.w, D.w, e.w, e.dwdy);
        attribute(U.u, D.u, e.u, e.dudy);
        attribute(U.v, D.v, e.v, e.dvdy);
    }
    return e;
}

namespace {

// Converts x and y and gives each vertex's row.
std::vector<std::int32_t> const& convert_positions(std::span<RasterVertex> vertices)
{
    std::vector<std::int32_t>& rows = scratch().rows;
    rows.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        auto& v = vertices[i];
        // The row comes from y before narrowing, while the edges use the narrowed y. An original y
        // of 5.25 gives row 5 and 5.75 gives row 6, the first row whose centre is not above the
        // vertex.
        double y = kZ.add(v.y, 0.5);
        v.x = n32(kZ.add(v.x, 0.5));
        v.y = n32(y);
        rows[i] = x86_trunc(y);
    }
    return rows;
}

template<class T>
void draw_linear(std::span<RasterVertex> vertices, RasterTexture<T> const& texture, RasterTarget<T>& target)
{
    if (vertices.size() < 3 || !usable(texture) || !usable(target))
        return;
    auto map = TexMapping::of(texture.width, texture.height);
    auto const& rows = convert_positions(vertices);
    for (auto& v : vertices) {
        v.u = n32(kZ.mul(v.u, map.su));
        v.v = n32(kZ.mul(v.v, map.sv));
        // The float conversion uses the ordinary rounding, not kZ's; scaling by a power of two is
        // then exact. A w of 0.5 becomes 2^30.
        v.w = static_cast<double>(static_cast<float>(v.w)) * kTwo31;
    }
    fan<T, true>(vertices, rows, map, texture, target, false, T(0));
}

} // namespace

// The vertices are overwritten, so drawing the same polygon again needs a fresh copy; input turned
// away by the first check is left as it was.
void ii::draw_polygon_keyed(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, std::uint16_t keyed, std::uint16_t key,
    RasterTarget<std::uint16_t>& target)
{
    if (vertices.size() < 3 || !usable(texture) || !usable(target))
        return;
    auto map = TexMapping::of(texture.width, texture.height);
    auto const& rows = convert_positions(vertices);
    for (auto& v : vertices) {
        // Multiplying by w makes the value linear across the screen, and perspective_row divides
        // it out again. It is narrowed once, after both products.
        v.u = n32(kZ.mul(kZ.mul(v.u, map.su), v.w));
        v.v = n32(kZ.mul(kZ.mul(v.v, map.sv), v.w));
    }
    // Only the lowest bit of keyed counts: 1 and 3 turn the key on, 2 leaves it off.
    fan<std::uint16_t, false>(vertices, rows, map, texture, target, (keyed & 1) != 0, key);
}

void linear_ii::draw_polygon(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, RasterTarget<std::uint16_t>& target)
{
    draw_linear(vertices, texture, target);
}

void linear_ii::draw_polygon(std::span<RasterVertex> vertices, RasterTexture<std::uint32_t> const& texture, RasterTarget<std::uint32_t>& target)
{
    draw_linear(vertices, texture, target);
}

} // namespace pii_reference
