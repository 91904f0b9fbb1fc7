// The talking head's scanline renderer: row lists of shared edges, span
// entries kept in x order, visibility decided by inverse depth along the row
// (no depth buffer), and flat, linear-textured and perspective-textured spans.
#include "quelvara_engine/game1/head_model.h"

#include "quelvara_base/log.h"

#include <climits>
#include <cmath>

namespace quelvara_engine::head {

namespace {

// Turns the edges prepared by transform into pixels. build_lists sorts edges into start, end and
// switch lists per row by their role bits; rasterise then goes down the rows with one entry per
// active surface and settles which surface shows along x before it writes that row's pixels. An
// edge's next leads to the edge on its right, so one entry can cover a strip of adjoining faces.
// Both steps use up what transform left in the edges (roles are cleared, positions are stepped),
// so each frame needs transform, build_lists and rasterise in that order.
constexpr char kHeadRasterLog[] = "quelvara_engine::head::raster";

// The sum is done unsigned so that it wraps modulo 2^32 (INT32_MAX + 1 gives INT32_MIN); signed
// overflow would be undefined.
std::int32_t wadd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wmul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The listed roles have an end code of 0x04 (upper corner) or 0x10 (lower corner). 0x26, for
// instance, is a left edge (0x02) with its upper corner at 0x04 and its lower corner at 0x20.
// Roles with both 0x04 and 0x10 are not listed, so build_lists leaves those edges out without a
// message.
bool top_clipped(std::uint32_t role)
{
    switch (role) {
    case 0x05: case 0x06: case 0x07: case 0x11: case 0x12: case 0x13: case 0x19: case 0x1A: case 0x1B:
    case 0x25: case 0x26: case 0x27: case 0x45: case 0x47: case 0x51: case 0x53: case 0x59: case 0x5B:
    case 0x65: case 0x67:
        return true;
    default:
        return false;
    }
}

// Round half to even through the double-precision magic number, then the
// low 32 bits of the 64-bit integer.
std::int32_t round_i32(double a)
{
    // The constant is 1.5 * 2^52: adding it pushes the fraction out of the mantissa, so the
    // addition itself does the rounding. 2.5 gives 2 and 3.5 gives 4. The two operations must not
    // be folded together.
    double const r = (a + 6755399441055744.0) - 6755399441055744.0;
    // Written as a negated test so that NaN, which fails both comparisons, gives 0 too. An
    // infinity from a division by zero inverse depth also ends here, because the 64-bit conversion
    // needs a value in range.
    if (!(r > -9.2e18 && r < 9.2e18))
        return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(r))));
}

} // namespace

// Each role is read once and cleared, since a zero role tells the edge set-up that no face has
// positioned the edge yet; a second call in the same frame would build empty lists. An edge with
// both the left and the right bit (0x03) enters no list: a chain reaches it through the next of
// the edge to its left.
void DialogHead::build_lists()
{
    std::size_t const rows = height > 0 ? std::size_t(height) : 0;
    for (auto* list : { &raster.rows_start, &raster.rows_end, &raster.rows_switch }) {
        list->resize(rows);
        for (auto& row : *list)
            row.clear();
    }
    bool warned = false;
    // The last kBorderEdges edges belong to rasterise as picture borders and never take part in
    // the lists.
    std::size_t const count = edges.size() >= kBorderEdges ? edges.size() - kBorderEdges : 0;
    for (std::size_t i = 0; i < count; ++i) {
        Edge& e = edges[i];
        std::uint32_t const role = e.role;
        e.role = 0;
        if (role == 0)
            continue;
        // An edge whose recorded node was not drawn this frame has no
        // positions of this frame: it is left out of the lists.
        if (e.node < 0 || std::size_t(e.node) >= nodes.size() || !nodes[std::size_t(e.node)].drawn) {
            e.next = kNone;
            continue;
        }
        auto const& screen = nodes[std::size_t(e.node)].screen;
        if (e.from < 0 || e.to < 0 || std::size_t(e.from) >= screen.size() || std::size_t(e.to) >= screen.size()) {
            e.next = kNone;
            continue;
        }
        std::int32_t const ya = screen[std::size_t(e.from)].y;
        std::int32_t const yb = screen[std::size_t(e.to)].y;
        std::int32_t const y0 = std::min(ya, yb), y1 = std::max(ya, yb);
        // Rows outside the picture are dropped, so an edge whose start row lies below the picture
        // never gets an entry.
        auto add = [&](std::vector<std::vector<std::int32_t>>& list, std::int32_t y) {
            if (y >= 0 && y < height)
                list[std::size_t(y)].push_back(static_cast<std::int32_t>(i));
        };
        switch (role) {
        // A plain left edge opens a surface. Its end row is exclusive, because rasterise unlinks
        // before it draws: corners at y 10 and 14 cover rows 10 to 13.
        case 0x02:
            e.prev = kNone;
            add(raster.rows_start, y0);
            add(raster.rows_end, y1);
            break;
        // One corner is past the bottom limit. With 0x22 it is the lower one, so no end row is
        // listed and the surface runs on to the last row.
        case 0x0A:
        case 0x22:
            e.prev = kNone;
            add(raster.rows_start, y0);
            break;
        // With no face to its right this edge closes the chain. The next has to be cut, as it may
        // still hold a link from a frame in which the edge was also a left edge.
        case 0x01: case 0x09: case 0x21:
            e.next = kNone;
            break;
        // The lower of two right edges: from row y0 it replaces the upper one in the chain of its
        // left edge.
        case 0x41: case 0x49: case 0x61:
            add(raster.rows_switch, y0);
            e.next = kNone;
            break;
        // As above, but the edge is also the left edge of another face, so its next stays and the
        // chain goes on.
        case 0x43: case 0x4B: case 0x63:
            add(raster.rows_switch, y0);
            break;
        default:
            if (top_clipped(role)) {
                if (!warned) {
                    warned = true;
                    quelvara_base::log::warn(kHeadRasterLog, "dialog head: top-clipped edge kind {:#x} not ported; edge dropped", role);
                }
                e.next = kNone;
            }
            break;
        }
    }
    for (auto& e : edges)
        e.role = 0;
}

void DialogHead::render(std::span<std::uint16_t> pixels, std::size_t stride)
{
    build_lists();
    rasterise(pixels, stride);
}

// The row lists must have been built for the same height, as they are indexed without a further
// check. Pixels that no surface covers keep their value, because the border and back entries have
// kinds the drawing loop skips. The mask gets 1 under drawn spans and is not cleared here.
void DialogHead::rasterise(std::span<std::uint16_t> pixels, std::size_t stride, std::span<std::uint8_t> mask)
{
    auto& entries = raster.entries;
    auto& spans = raster.spans;
    entries.clear();
    if (edges.size() < kBorderEdges || height <= 0)
        return;
    std::size_t const b = edges.size() - kBorderEdges;
    for (std::size_t k = 0; k < kBorderEdges; ++k) {
        Edge& e = edges[b + k];
        e = Edge {};
        e.kind = 0;
        if (k % 2 == 0)
            e.next = static_cast<std::int32_t>(b + k + 1);
    }
    // Inverse depth is 2^30 / z, so for z of 1 or more it stays at or below 2^30. The 2^31 of the
    // two side borders therefore puts them in front of every such surface, which clips spans to
    // the picture; the back pair keeps 0 and lies behind.
    constexpr float kBorderDepth = 2147483648.0f;
    edges[b + 0].x = -2147483647;
    edges[b + 1].x = 0;
    edges[b + 2].x = static_cast<std::int32_t>(static_cast<std::uint32_t>(width) << 16);
    edges[b + 3].x = 2147483646;
    edges[b + 4].x = -2147483647;
    edges[b + 5].x = 2147483647;
    edges[b + 0].iz = edges[b + 1].iz = edges[b + 2].iz = edges[b + 3].iz = kBorderDepth;
    // Positions in the entry vector, so the four border calls below must stay in this order. Along
    // x the list runs back, left, right, tail.
    constexpr std::int32_t kLeft = 0, kRight = 1, kBack = 2, kTail = 3;
    auto border = [&](std::int32_t edge, std::int32_t kind, std::int32_t x0, std::int32_t x1) {
        Entry e;
        e.edge = e.current = edge;
        e.kind = kind;
        e.x0 = x0;
        e.x1 = x1;
        entries.push_back(e);
    };
    border(static_cast<std::int32_t>(b), 4, -2147483647, 0);
    border(static_cast<std::int32_t>(b + 2), 4, edges[b + 2].x, 2147483646);
    border(static_cast<std::int32_t>(b + 4), 0, -2147483647, 2147483647);
    border(kNone, 16, 2147483646, 2147483647);
    entries[kBack].x_next = kLeft;
    entries[kLeft].x_prev = kBack;
    entries[kLeft].x_next = kRight;
    entries[kRight].x_prev = kLeft;
    entries[kRight].x_next = kTail;
    entries[kTail].x_prev = kRight;

    std::size_t const chain_cap = edges.size() + 1;
    // Takes an entry out of the x list but leaves it in the vector, so the indices held by edges
    // and other entries stay valid.
    auto unlink = [&](std::int32_t n) {
        Entry& e = entries[std::size_t(n)];
        if (e.x_prev != kNone)
            entries[std::size_t(e.x_prev)].x_next = e.x_next;
        if (e.x_next != kNone)
            entries[std::size_t(e.x_next)].x_prev = e.x_prev;
        e.x_prev = e.x_next = kNone;
    };
    auto edge_of = [&](std::int32_t i) -> Edge& { return edges[std::size_t(i)]; };
    // Inverse depth at x, counted in whole pixels from the edge. The difference is taken in 64
    // bits because border positions lie near both ends of the 32-bit range.
    auto z_at = [&](Edge const& e, std::int32_t x) {
        return double(e.dizdx) * double((std::int64_t(x) - std::int64_t(e.x)) >> 16) + double(e.iz);
    };
    // Moves current along the chain to the face that contains x. The guard ends the walk should
    // the links form a loop.
    auto advance = [&](Entry& n, std::int32_t x) {
        std::size_t guard = 0;
        while (n.current != kNone && edge_of(n.current).next != kNone && x > edge_of(edge_of(n.current).next).x
            && guard++ < chain_cap)
            n.current = edge_of(n.current).next;
    };
    // Places entry N, which starts at x, in the depth list headed by F and returns the new front
    // entry. A larger inverse depth is nearer; within a margin of 100 the surface whose inverse
    // depth grows faster to the right wins.
    auto depth_insert = [&](std::int32_t F, std::int32_t N, std::int32_t x) -> std::int32_t {
        Entry& nn = entries[std::size_t(N)];
        if (nn.edge == kNone || entries[std::size_t(F)].current == kNone)
            return F;
        Edge const& first = edge_of(nn.edge);
        double const zN = first.iz;
        double const gN = first.dizdx;
        Edge const& fc = edge_of(entries[std::size_t(F)].current);
        float const zF = static_cast<float>(z_at(fc, x));
        double const gF = fc.dizdx;
        std::size_t guard = 0;
        if (zN > zF || (gF < gN && zN + 100.0 > zF)) {
            // N becomes the front. Entries that end no later than N cannot show again after it, so
            // N links to the first one that reaches further: if N ends at 20 and those behind end
            // at 15 and 30, the one ending at 30 follows.
            std::int32_t h = F;
            while (h != kNone && entries[std::size_t(h)].x1 <= nn.x1 && guard++ < entries.size())
                h = entries[std::size_t(h)].depth_next;
            nn.depth_next = h;
            return N;
        }
        std::int32_t h = F;
        while (guard++ < 4 * entries.size() + 16) {
            Entry& he = entries[std::size_t(h)];
            if (he.depth_next == kNone)
                return F;
            // An entry that reaches at least as far as N will not uncover it, so the search goes
            // on behind that entry.
            if (he.x1 >= nn.x1) {
                h = he.depth_next;
                continue;
            }
            std::int32_t const n = he.depth_next;
            Entry& ne = entries[std::size_t(n)];
            // This entry ended before x, so it is dropped from the depth list on the way.
            if (x >= ne.x1) {
                he.depth_next = ne.depth_next;
                continue;
            }
            advance(ne, x);
            if (ne.current == kNone) {
                h = n;
                continue;
            }
            Edge const& ce = edge_of(ne.current);
            double const zn = z_at(ce, x);
            if (zn < zN || (ce.dizdx < gN && static_cast<float>(zn) < static_cast<float>(zN + 100.0))) {
                he.depth_next = N;
                nn.depth_next = n;
                return F;
            }
            h = n;
        }
        return F;
    };

    for (std::int32_t y = 0; y < height; ++y) {
        auto const row = std::size_t(y);
        // The depth list is rebuilt on each row, starting as the left border with the back behind
        // it.
        entries[kRight].depth_next = kNone;
        entries[kLeft].depth_next = kBack;
        auto const& ends = raster.rows_end[row];
        // Ends come before starts. Two left edges of one face share its right edge, and with both
        // active on the middle row that right edge would be stepped twice.
        for (auto it = ends.rbegin(); it != ends.rend(); ++it)
            if (edge_of(*it).entry != kNone)
                unlink(edge_of(*it).entry);
        auto const& starts = raster.rows_start[row];
        // Each new entry goes directly behind the right border, so the reversed walk keeps list
        // order: for 3, 7 it inserts 7 and then 3, leaving 3 before 7. The sort below moves them
        // to their place.
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            Edge& e = edge_of(*it);
            Entry n;
            n.edge = n.current = *it;
            n.kind = static_cast<std::int32_t>(e.kind);
            n.x0 = e.x;
            std::int32_t const index = static_cast<std::int32_t>(entries.size());
            e.entry = index;
            n.x_prev = kRight;
            n.x_next = entries[kRight].x_next;
            entries.push_back(n);
            if (n.x_next != kNone)
                entries[std::size_t(n.x_next)].x_prev = index;
            entries[kRight].x_next = index;
        }
        auto const& switches = raster.rows_switch[row];
        // Must come before the stepping, so that the continuation edge gets its half-row
        // correction on its first row.
        for (auto it = switches.rbegin(); it != switches.rend(); ++it) {
            Edge const& e = edge_of(*it);
            if (e.prev != kNone)
                edge_of(e.prev).next = *it;
        }
        // Step every chain one row.
        for (std::int32_t n = entries[kLeft].x_next; n != kNone && n != kTail; n = entries[std::size_t(n)].x_next) {
            Entry& en = entries[std::size_t(n)];
            std::int32_t last = en.edge;
            std::size_t guard = 0;
            // Set-up placed the values half a step above the upper corner, so the first step lands
            // on the middle of the first row: a start of 9.5 with a step of 1 gives 10.5.
            for (std::int32_t c = en.edge; c != kNone && guard++ < chain_cap; c = edge_of(c).next) {
                Edge& e = edge_of(c);
                e.x = wadd(e.x, e.dx);
                e.iz = e.iz + e.diz;
                if (en.kind == 2) {
                    e.u = wadd(e.u, e.du);
                    e.v = wadd(e.v, e.dv);
                } else if (en.kind == 9) {
                    e.uz = e.uz + e.duz;
                    e.vz = e.vz + e.dvz;
                }
                last = c;
            }
            en.x0 = edge_of(en.edge).x;
            en.x1 = edge_of(last).x;
            en.current = en.edge;
        }
        // Stable sort by x0 of the entries after the left border.
        {
            std::int32_t n = entries[kLeft].x_next;
            while (n != kNone) {
                std::int32_t const next = entries[std::size_t(n)].x_next;
                std::int32_t p = entries[std::size_t(n)].x_prev;
                // The strict comparison keeps entries with equal x0 in their order. The walk back
                // stops at the left border, so entries starting at a negative x still come after
                // it.
                if (p != kLeft && p != kNone && entries[std::size_t(p)].x0 > entries[std::size_t(n)].x0) {
                    unlink(n);
                    while (p != kLeft && entries[std::size_t(p)].x0 > entries[std::size_t(n)].x0)
                        p = entries[std::size_t(p)].x_prev;
                    Entry& en = entries[std::size_t(n)];
                    en.x_prev = p;
                    en.x_next = entries[std::size_t(p)].x_next;
                    entries[std::size_t(en.x_next)].x_prev = n;
                    entries[std::size_t(p)].x_next = n;
                }
                n = next;
            }
        }
        // Visible spans.
        spans.clear();
        std::int32_t F = kLeft;
        std::int32_t s = entries[kLeft].x1 >> 16;
        std::int32_t c = entries[kLeft].current;
        std::int32_t E = entries[kLeft].x_next;
        std::size_t guard = 0;
        std::size_t const cap = 8 * (entries.size() + edges.size()) + 64;
        // Surfaces that begin left of column 0 are queued by depth under the left border and can
        // appear once it ends.
        while (E != kNone && entries[std::size_t(E)].x0 < entries[kLeft].x1 && guard++ < cap) {
            F = depth_insert(F, E, entries[std::size_t(E)].x0);
            E = entries[std::size_t(E)].x_next;
        }
        c = entries[std::size_t(F)].current;
        while (F != kRight && guard++ < cap && c != kNone && E != kNone) {
            std::int32_t const r = edge_of(c).next;
            if (r == kNone)
                break;
            std::int32_t const rx = edge_of(r).x;
            Entry& Ee = entries[std::size_t(E)];
            // E starts at least one whole pixel before the current face ends, so depth decides
            // now. Otherwise the face is finished first. That also keeps ends inside the picture:
            // an rx less than one pixel past column 640 still shifts down to 640.
            if (std::int64_t(rx) - std::int64_t(Ee.x0) >= 65536) {
                entries[std::size_t(F)].current = c;
                std::int32_t const G = depth_insert(F, E, Ee.x0);
                if (G != F) {
                    spans.push_back({ c, s, Ee.x0 >> 16, entries[std::size_t(F)].kind });
                    s = Ee.x0 >> 16;
                }
                F = G;
                c = entries[std::size_t(G)].current;
                E = Ee.x_next;
                continue;
            }
            entries[std::size_t(F)].current = c;
            spans.push_back({ c, s, rx >> 16, entries[std::size_t(F)].kind });
            c = r;
            s = rx >> 16;
            // The chain has another face, so the same surface goes on with r as its left edge.
            if (edge_of(r).next != kNone)
                continue;
            std::int64_t const p = std::int64_t(s) << 16;
            // The front surface has ended: the next one in depth that still reaches p takes over,
            // moved on to its face at that column.
            std::int32_t n = entries[std::size_t(F)].depth_next;
            while (n != kNone && p > entries[std::size_t(n)].x1 && guard++ < cap)
                n = entries[std::size_t(n)].depth_next;
            if (n == kNone)
                break;
            entries[std::size_t(F)].depth_next = entries[std::size_t(n)].depth_next;
            Entry& ne = entries[std::size_t(n)];
            std::size_t walk = 0;
            while (ne.current != kNone && edge_of(ne.current).next != kNone
                && p > edge_of(edge_of(ne.current).next).x && walk++ < chain_cap)
                ne.current = edge_of(ne.current).next;
            F = n;
            c = ne.current;
        }
        // Draw, last emitted first.
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            Span const& sp = *it;
            if (sp.xe - sp.xs < 1 || (sp.kind != 1 && sp.kind != 2 && sp.kind != 9) || sp.xs < 0 || sp.edge == kNone)
                continue;
            std::size_t const at = row * stride + std::size_t(sp.xs);
            std::size_t const n = std::size_t(sp.xe - sp.xs);
            // A span that does not fit the buffer is dropped whole, not shortened.
            if (row * stride + std::size_t(sp.xe) > pixels.size())
                continue;
            Edge const& e = edge_of(sp.edge);
            if (sp.kind != 1 && (e.texture < 0 || std::size_t(e.texture) >= textures.size()))
                continue;
            if (!mask.empty() && at + n <= mask.size())
                std::fill_n(mask.begin() + std::ptrdiff_t(at), n, std::uint8_t(1));
            std::uint16_t* out = pixels.data() + at;
            if (sp.kind == 1) {
                std::fill_n(out, n, e.colour);
                continue;
            }
            HeadTexture const& tex = textures[std::size_t(e.texture)];
            // Selects a block of 256 shade entries; the set-up's shade of 15 starts at 3840. The
            // upper 16 bits of an entry are the pixel.
            std::size_t const h = (e.shade & 0x1F) * 256;
            auto colour = [&](std::uint32_t texel) { return static_cast<std::uint16_t>(tex.shades[h + texel] >> 16); };
            if (sp.kind == 2) {
                std::int32_t u = e.u, v = e.v;
                std::int32_t const d = sp.xs - (e.x >> 16);
                if (d > 0) {
                    u = wadd(u, wmul(d, e.dudx));
                    v = wadd(v, wmul(d, e.dvdx));
                }
                for (std::size_t k = 0; k < n; ++k) {
                    // Row times 256 plus column: u = 5 and v = 3 give 773. Coordinates do not wrap
                    // here, and an index outside 0 to 65535 uses texel 0.
                    std::int32_t const i = wadd(static_cast<std::int32_t>((v >> 8) & 0xFFFFFF00), u >> 16);
                    std::uint32_t const texel = static_cast<std::uint32_t>(i) < 65536 ? tex.pixels[std::size_t(i)] : 0;
                    out[k] = colour(texel);
                    u = wadd(u, e.dudx);
                    v = wadd(v, e.dvdx);
                }
                continue;
            }
            // Kind 9: exact divisions every 16 pixels, linear 24.8 in between.
            auto t1616 = [](std::int32_t u, std::int32_t v) {
                return static_cast<std::uint32_t>(((u >> 16) & 0xFF) | ((v >> 8) & 0xFF00));
            };
            auto t248 = [](std::int32_t u, std::int32_t v) {
                return static_cast<std::uint32_t>(((u >> 8) & 0xFF) | (v & 0xFF00));
            };
            // Distance in pixels from the edge to the right side of pixel xs: an edge at 10.5 and
            // xs = 10 give 0.5.
            double const sx = double((std::int64_t(sp.xs) + 1) * 65536 - std::int64_t(e.x)) / 65536.0;
            double iz = sx * double(e.dizdx) + double(e.iz);
            double U = sx * double(e.duzdx) + double(e.uz);
            double V = sx * double(e.dvzdx) + double(e.vz);
            auto divide = [](double a, double b, double z) {
                double const r = 1.0 / z;
                return std::pair { a * r, b * r };
            };
            // The last 1..16 pixels from (iz, U, V) with a given start.
            auto tail = [&](std::uint16_t* o, std::size_t count, double start_u, double start_v, bool exact) {
                // The 16-pixel steps scaled by t reach the last pixel: for 4 pixels t is 3/16, or
                // three single steps. count must be at least 1, which the callers ensure.
                double const t = double(count - 1) / 16.0;
                auto const [eu, ev] = divide(U + t * double(e.duz16), V + t * double(e.dvz16), iz + t * double(e.diz16));
                float const inv = static_cast<float>(1.0 / double(count));
                double const su = exact ? start_u : double(static_cast<float>(start_u));
                double const sv = exact ? start_v : double(static_cast<float>(start_v));
                std::int32_t const step_u = round_i32((eu - su) * double(inv)) >> 8;
                std::int32_t const step_v = round_i32((ev - sv) * double(inv)) >> 8;
                std::int32_t pu = (exact ? static_cast<std::int32_t>(start_u) : round_i32(start_u)) >> 8;
                std::int32_t pv = (exact ? static_cast<std::int32_t>(start_v) : round_i32(start_v)) >> 8;
                for (std::size_t k = 0; k < count; ++k) {
                    o[k] = colour(t248(pu, pv));
                    pu = wadd(pu, step_u);
                    pv = wadd(pv, step_v);
                }
            };
            if (n == 1 || n == 2) {
                auto const [a, bq] = divide(U, V, iz);
                out[0] = colour(t1616(round_i32(a), round_i32(bq)));
                if (n == 2) {
                    auto const [a2, b2] = divide(U + double(e.duzdx), V + double(e.dvzdx), iz + double(e.dizdx));
                    out[1] = colour(t1616(round_i32(a2), round_i32(b2)));
                }
                continue;
            }
            if (n <= 16) {
                auto const [su, sv] = divide(U, V, iz);
                tail(out, n, su, sv, false);
                continue;
            }
            auto [cu0, cv0] = divide(U, V, iz);
            std::int32_t cu = round_i32(cu0), cv = round_i32(cv0);
            std::size_t remaining = n;
            std::uint16_t* o = out;
            while (remaining > 16) {
                iz += double(e.diz16);
                U += double(e.duz16);
                V += double(e.dvz16);
                auto const [nu0, nv0] = divide(U, V, iz);
                std::int32_t const nu = round_i32(nu0), nv = round_i32(nv0);
                // The shift by 12 divides by the 16 pixels and turns 16.16 into 24.8: a difference
                // of 16 texels, 1048576, gives 256, one texel per pixel.
                std::int32_t const step_u = static_cast<std::int32_t>(static_cast<std::uint32_t>(nu) - static_cast<std::uint32_t>(cu)) >> 12;
                std::int32_t const step_v = static_cast<std::int32_t>(static_cast<std::uint32_t>(nv) - static_cast<std::uint32_t>(cv)) >> 12;
                std::int32_t pu = cu >> 8, pv = cv >> 8;
                for (std::size_t k = 0; k < 16; ++k) {
                    o[k] = colour(t248(pu, pv));
                    pu = wadd(pu, step_u);
                    pv = wadd(pv, step_v);
                }
                // Each block starts from its own division, so stepping errors do not build up
                // across blocks.
                cu = nu;
                cv = nv;
                o += 16;
                remaining -= 16;
            }
            tail(o, remaining, double(cu), double(cv), true);
        }
    }
    // Entry indices are valid for this call alone; a stale one would make a later end row unlink a
    // different surface.
    for (auto& e : edges)
        e.entry = kNone;
}

} // namespace quelvara_engine::head
