// The C-path polygon rasteriser: vertex conversion, fan, triangle and edge
// set-up, and the row scanner with its 32-pixel perspective spans.
#include "quelvara2_engine/raster3d/polygon.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace quelvara2_engine::raster3d {

namespace {

using camera::Fpu;

// Turns w into depth units for both the starting z and its step per pixel, so w = 0.5 becomes
// 1073741824.
constexpr double kTwo31 = 2147483648.0;

// Marks where a value is rounded to the narrow format; everything else stays at the Fpu's
// precision. Adding, dropping or moving a call changes the rounding and can change pixels.
double n32(Fpu const& f, double v) { return static_cast<double>(f.narrow(v)); }

// The smallest n with 2^n >= v: 256 gives 8, 257 gives 9, and both 0 and 1 give 0.
std::uint32_t ceil_log2(std::uint64_t v) { return v <= 1 ? 0 : static_cast<std::uint32_t>(std::bit_width(v - 1)); }

// Changes along a row, per pixel and per 32 pixels. They are constant over a triangle's plane, so
// one set serves its upper and lower halves.
struct Gradients {
    double dwdx = 0, dwdx32 = 0, dudx = 0, dvdx = 0, dudx32 = 0, dvdx32 = 0;
    std::int32_t dz = 0;
};

// Draws triangles one after another, replacing m_g for each. It keeps references to the mapping,
// texture and target, which must outlive it.
class Triangle {
public:
    Triangle(Fpu f, TexMapping const& map, RasterTexture<std::uint16_t> const& texture, bool flat, std::uint16_t colour, RasterTarget<std::uint16_t>& target)
        : m_f(f)
        , m_map(map)
        , m_texture(texture)
        , m_flat(flat)
        , m_colour(colour)
        , m_target(target)
    {
    }

    void draw(RasterVertex const& a, RasterVertex const& b, RasterVertex const& c);

private:
    void scan(std::array<EdgeSetup, 3>& edges, int left, int right, std::int32_t& row, std::int32_t rows);
    void row_pixels(EdgeSetup const& left, EdgeSetup const& right, std::int32_t row);

    Fpu m_f;
    TexMapping const& m_map;
    RasterTexture<std::uint16_t> const& m_texture;
    bool m_flat;
    std::uint16_t m_colour;
    RasterTarget<std::uint16_t>& m_target;
    Gradients m_g;
};

void Triangle::draw(RasterVertex const& a, RasterVertex const& b, RasterVertex const& c)
{
    RasterVertex const *top, *mid, *bot;
    if (a.y > b.y) {
        if (b.y > c.y)
            top = &c, mid = &b, bot = &a;
        else if (c.y > a.y)
            top = &b, mid = &a, bot = &c;
        else
            top = &b, mid = &c, bot = &a;
    } else {
        if (b.y < c.y)
            top = &a, mid = &b, bot = &c;
        else if (c.y < a.y)
            top = &c, mid = &a, bot = &b;
        else
            top = &a, mid = &c, bot = &b;
    }
    // With a level top or bottom side, the two swaps put the top-to-bottom edge on the left,
    // whatever order the vertices came in.
    if (top->y == mid->y && mid->x < top->x)
        std::swap(top, mid);
    if (mid->y == bot->y && mid->x < bot->x)
        std::swap(mid, bot);

    auto const height = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_target.height));
    std::uint8_t const mode = m_f.mode();
    auto long_edge = edge(mode, *top, *bot, true, height);
    if (!long_edge)
        return;
    std::array<EdgeSetup, 3> edges {};
    edges[0] = *long_edge;
    int left = 0, right = 0;
    int lower_left = -1, lower_right = -1;
    if (auto top_edge = edge(mode, *top, *mid, true, height)) {
        edges[1] = *top_edge;
        // A middle vertex right of both others puts the lower short edge on the right. Rows take
        // w, u and v from the left edge alone, so that edge then needs only x.
        bool middle_right = mid->x > top->x && mid->x > bot->x;
        auto bottom_edge = edge(mode, *mid, *bot, !middle_right, height);
        // Both edges leave the same vertex, so the one with the smaller x step per row is the left
        // one.
        bool long_left = edges[0].dxdy < edges[1].dxdy;
        left = long_left ? 0 : 1;
        right = long_left ? 1 : 0;
        if (bottom_edge) {
            edges[2] = *bottom_edge;
            // The edge that ends later is the long one. It carries on into the lower half on its
            // own side, and edge 2 takes over from the short one.
            if (edges[left].end > edges[right].end) {
                lower_left = left;
                lower_right = 2;
            } else {
                lower_left = 2;
                lower_right = right;
            }
        }
    } else {
        auto bottom_edge = edge(mode, *mid, *bot, true, height);
        if (bottom_edge) {
            edges[1] = *bottom_edge;
        } else {
            edges[1] = EdgeSetup {};
            edges[1].dxdy = static_cast<double>(std::numeric_limits<float>::max());
        }
        // No rows come from the upper short edge, so the remaining two start in the same row and
        // their x there tells left from right.
        bool long_left = edges[0].x < edges[1].x;
        left = long_left ? 0 : 1;
        right = long_left ? 1 : 0;
    }

    Fpu const& f = m_f;
    EdgeSetup const& l = edges[left];
    EdgeSetup const& r = edges[right];
    // The edges move apart by r.dxdy − l.dxdy pixels a row while their attributes differ by dw, so
    // the quotient is the change per pixel. With x steps −1 and 3 and w steps 0.25 and 0.5, k is
    // 0.25 and dwdx 0.0625.
    double k = f.div(1.0, f.sub(r.dxdy, l.dxdy));
    double dw = f.sub(r.dwdy, l.dwdy);
    m_g.dwdx = n32(f, f.mul(dw, k));
    m_g.dudx = n32(f, f.mul(f.sub(r.dudy, l.dudy), k));
    m_g.dvdx = n32(f, f.mul(f.sub(r.dvdy, l.dvdy), k));
    // Built from the product before narrowing, while the u and v steps below scale the narrowed
    // per-pixel values; the roundings differ.
    m_g.dwdx32 = n32(f, f.mul(f.mul(dw, k), 32.0));
    m_g.dudx32 = n32(f, f.mul(m_g.dudx, 32.0));
    m_g.dvdx32 = n32(f, f.mul(m_g.dvdx, 32.0));
    m_g.dz = trunc_low32(f.mul(m_g.dwdx, kTwo31));

    std::int32_t row = edges[left].start;
    std::int32_t upper_end = std::min(edges[left].end, edges[right].end);
    if (upper_end - row > 0)
        scan(edges, left, right, row, upper_end - row);
    if (lower_left < 0)
        return;
    // The first scan has already stepped the long edge to this row, which is also where edge 2
    // starts.
    row = upper_end;
    std::int32_t rows = edges[lower_left].end - row;
    if (rows > 0)
        scan(edges, lower_left, lower_right, row, rows);
}

// Steps the edges in place, so a later call continues from where this one stopped. The right edge
// moves only in x, since its attributes are not read after the gradients are set.
void Triangle::scan(std::array<EdgeSetup, 3>& edges, int left, int right, std::int32_t& row, std::int32_t rows)
{
    Fpu const& f = m_f;
    for (std::int32_t i = 0; i < rows; ++i) {
        row_pixels(edges[left], edges[right], row);
        ++row;
        EdgeSetup& r = edges[right];
        r.x = n32(f, f.add(r.x, r.dxdy));
        EdgeSetup& l = edges[left];
        l.x = n32(f, f.add(l.x, l.dxdy));
        l.w = n32(f, f.add(l.w, l.dwdy));
        l.u = n32(f, f.add(l.u, l.dudy));
        l.v = n32(f, f.add(l.v, l.dvdy));
    }
}

void Triangle::row_pixels(EdgeSetup const& left, EdgeSetup const& right, std::int32_t row)
{
    auto const width = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_target.width));
    auto const height = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_target.height));
    // Columns run from xl to xr − 1: edges at 2.7 and 5.2 cover 2, 3 and 4. Leaving out the right
    // end keeps triangles that share an edge from both drawing its column.
    std::int32_t xl = std::max(trunc_low32(left.x), 0);
    std::int32_t xr = std::min(trunc_low32(right.x), width);
    // Compared, not subtracted: an edge far outside the target gives ends
    // whose difference does not fit 32 bits.
    if (xr <= xl || row < 0 || row >= height)
        return;
    std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(xl);
    std::uint16_t* pixels = m_target.pixels.data() + at;
    if (m_flat) {
        std::fill(pixels, pixels + (xr - xl), m_colour);
        return;
    }
    std::uint32_t* zbuf = m_target.zbuf.data() + at;
    Fpu const& f = m_f;
    // Distance from the edge to the first pixel's centre, x having been shifted by 0.5. When xl
    // was clamped to 0 it also carries the attributes over the cut-off columns: left.x = −4.5
    // gives 5.5.
    double p = f.sub(static_cast<double>(xl) + 1.0, left.x);
    double p32 = n32(f, p);
    double u = f.add(left.u, f.mul(p, m_g.dudx));
    double v = n32(f, f.add(left.v, f.mul(m_g.dvdx, p32)));
    double w = f.add(left.w, f.mul(m_g.dwdx, p32));
    auto z = static_cast<std::uint32_t>(trunc_low32(f.mul(w, kTwo31)));
    double r = f.div(1.0, w);
    auto us = static_cast<std::uint32_t>(trunc_low32(f.mul(u, r)));
    auto vs = static_cast<std::uint32_t>(trunc_low32(f.mul(r, v)));
    auto const dz = static_cast<std::uint32_t>(m_g.dz);
    auto write = [&](std::uint32_t U, std::uint32_t V) {
        // Larger depth wins, and a tie goes to the later pixel. Depth and pointers advance even
        // when the pixel is rejected, keeping them in step with the column.
        if (z >= *zbuf) {
            *zbuf = z;
            *pixels = m_texture.texels[m_map.index(U, V)];
        }
        ++zbuf;
        ++pixels;
        z += dz;
    };
    std::int32_t const count = xr - xl;
    for (std::int32_t span = 0; span < count >> 5; ++span) {
        // Moves to the span's far end before dividing, so both ends have exact positions and the
        // pixels between are interpolated.
        w = f.add(w, m_g.dwdx32);
        u = f.add(u, m_g.dudx32);
        v = f.add(v, m_g.dvdx32);
        r = f.div(1.0, w);
        auto ue = static_cast<std::uint32_t>(trunc_low32(f.mul(u, r)));
        auto ve = static_cast<std::uint32_t>(trunc_low32(f.mul(r, v)));
        // The difference times 64, divided by 32, with the fraction cleared: 100 gives 192, three
        // units a pixel, and −100 gives −256, four back. The rounding error ends with the span, as
        // the next starts from ue.
        std::uint32_t du = ((ue - us) * 2) & ~63u;
        std::uint32_t dv = ((ve - vs) * 2) & ~63u;
        std::uint32_t U = us << 6, V = vs << 6;
        for (int i = 0; i < 32; ++i) {
            write(U, V);
            U += du;
            V += dv;
        }
        us = ue;
        vs = ve;
    }
    v = n32(f, v);
    std::int32_t const rest = count & 31;
    if (rest > 0) {
        double nd = static_cast<double>(rest);
        double r_end = n32(f, f.div(1.0, f.add(w, f.mul(m_g.dwdx, nd))));
        double inv_n = n32(f, f.div(1.0, nd));
        auto ue = static_cast<std::uint32_t>(trunc_low32(f.mul(f.add(f.mul(m_g.dudx, nd), u), r_end)));
        // The difference is read as signed so that backward steps work, and the quotient is
        // truncated toward zero: −10 over 4 pixels steps by −2.
        auto du = static_cast<std::uint32_t>(trunc_low32(f.mul(static_cast<double>(static_cast<std::int32_t>(ue - us)), inv_n))) << 6;
        auto ve = static_cast<std::uint32_t>(trunc_low32(f.mul(f.add(f.mul(m_g.dvdx, nd), v), r_end)));
        auto dv = static_cast<std::uint32_t>(trunc_low32(f.mul(static_cast<double>(static_cast<std::int32_t>(ve - vs)), inv_n))) << 6;
        std::uint32_t U = us << 6, V = vs << 6;
        for (std::int32_t i = 0; i < rest; ++i) {
            write(U, V);
            U += du;
            V += dv;
        }
    }
}

// Splits the polygon into triangles around vertex 0, five vertices giving three, so it must be
// convex to be filled correctly.
void fan(Fpu f, TexMapping const& map, std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, bool flat,
    std::uint16_t colour, RasterTarget<std::uint16_t>& target)
{
    Triangle tri(f, map, texture, flat, colour, target);
    for (std::size_t i = 0; i + 2 < vertices.size(); ++i)
        tri.draw(vertices[0], vertices[i + 1], vertices[i + 2]);
}

} // namespace

// Keeps the low 32 bits instead of saturating, so 4294967301.0 gives 5. A value the checked cast
// refuses gives 0.
std::int32_t trunc_low32(double v)
{
    auto wide = quelvara_base::checked_cast<std::int64_t>(v);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide.value_or(0))));
}

// Positions have 26 bits and row_pixels shifts them up by 6. At 256 by 256, su is 2^18 and sv
// 2^26, so after the shift a u of 1.0 spans 2^24, matching mask 0x00FFFFFF, and a v of 1.0 spans
// 2^32 and wraps by itself.
TexMapping TexMapping::of(std::uint64_t width, std::uint64_t height)
{
    std::uint32_t la = ceil_log2(width), lb = ceil_log2(height);
    TexMapping m;
    m.su = static_cast<float>(static_cast<double>(width) * static_cast<double>(1ull << ((26u - la - lb) % 64)));
    m.sv = static_cast<float>(static_cast<double>(height) * static_cast<double>(1ull << ((26u - lb) % 64)));
    // Shifting a 32-bit value by 32 or more is undefined, hence the test.
    m.mask = lb < 32 ? 0xFFFFFFFFu >> lb : 0;
    m.inv_mask = ~m.mask;
    m.shift = 32u - la - lb;
    return m;
}

// Gives nothing when both ends truncate to the same row, the upper one is at row height − 1 or
// beyond, or the lower one is before row 1. The first test also keeps dy from being zero.
std::optional<EdgeSetup> edge(std::uint8_t fpu, RasterVertex const& a, RasterVertex const& b, bool with_attributes, std::int32_t height)
{
    Fpu f(fpu);
    if (trunc_low32(a.y) == trunc_low32(b.y))
        return std::nullopt;
    // Always working downward gives an edge shared by two triangles the same x values in both,
    // leaving no gaps or overlaps.
    RasterVertex const& upper = b.y < a.y ? b : a;
    RasterVertex const& lower = b.y < a.y ? a : b;
    std::int32_t h = trunc_low32(upper.y);
    if (h >= height - 1)
        return std::nullopt;
    std::int32_t m = trunc_low32(lower.y);
    if (m < 1)
        return std::nullopt;
    EdgeSetup e;
    e.start = std::max(h, 0);
    e.end = m < height - 1 ? m : height;
    double dx = f.sub(lower.x, upper.x);
    double dy = f.sub(lower.y, upper.y);
    double inv = n32(f, f.div(1.0, dy));
    // Distance down to the centre of the first row, y having been shifted by 0.5: an upper y of
    // 3.7 starts in row 3 with 0.3. For an edge cut at row 0 it also skips the rows above.
    double pre = n32(f, f.sub(static_cast<double>(e.start) + 1.0, upper.y));
    e.dxdy = n32(f, f.mul(dx, inv));
    e.x = n32(f, f.add(upper.x, f.mul(f.mul(dx, inv), pre)));
    if (with_attributes) {
        auto attribute = [&](double a0, double a1, double& value, double& step) {
            double d = f.mul(f.sub(a1, a0), inv);
            step = n32(f, d);
            value = n32(f, f.add(a0, f.mul(d, pre)));
        };
        attribute(upper.w, lower.w, e.w, e.dwdy);
        attribute(upper.u, lower.u, e.u, e.dudy);
        attribute(upper.v, lower.v, e.v, e.dvdy);
    }
    return e;
}

// Rewrites the caller's vertices, so passing the same span again would shift and scale them twice.
void draw_polygon(std::uint8_t fpu, std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, RasterTarget<std::uint16_t>& target)
{
    if (vertices.size() < 3 || !usable(texture) || !usable(target))
        return;
    Fpu f(fpu);
    auto map = TexMapping::of(texture.width, texture.height);
    for (auto& v : vertices) {
        v.x = n32(f, f.add(v.x, 0.5));
        v.y = n32(f, f.add(v.y, 0.5));
        // Multiplying by w makes the coordinate linear across the screen; row_pixels divides by
        // the interpolated w to get it back.
        v.u = n32(f, f.mul(n32(f, f.mul(v.u, map.su)), v.w));
        v.v = n32(f, f.mul(n32(f, f.mul(v.v, map.sv)), v.w));
    }
    fan(f, map, vertices, texture, false, 0, target);
}

void draw_polygon_flat(std::uint8_t fpu, std::span<RasterVertex> vertices, std::uint16_t colour, RasterTarget<std::uint16_t>& target)
{
    if (vertices.size() < 3 || !usable(target))
        return;
    Fpu f(fpu);
    for (auto& v : vertices) {
        v.x = n32(f, f.add(v.x, 0.5));
        v.y = n32(f, f.add(v.y, 0.5));
    }
    // The values TexMapping::of gives for a 1 by 1 texture. Flat rows return before the mapping,
    // texture or depth is used, so the empty texture is not read.
    TexMapping placeholder { 67108864.0f, 67108864.0f, 0xFFFFFFFFu, 0, 32 };
    RasterTexture<std::uint16_t> none;
    fan(f, placeholder, vertices, none, true, colour, target);
}

} // namespace quelvara2_engine::raster3d
