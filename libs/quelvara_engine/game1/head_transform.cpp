// Posing a talking head in the camera's space: world transforms down the
// node tree, sphere culling, clip codes, face culling, projection and the
// per-face gradients and edge stepping values of the scanline renderer.
#include "quelvara_engine/game1/head_model.h"

#include "quelvara_base/log.h"

#include <climits>
#include <cmath>

namespace quelvara_engine::head {

namespace {

// Places the node tree in camera space and prepares the shared edges for the scanline renderer.
// transform walks the tree from node 0 through visit, which combines rotations and positions,
// culls and projects each node, and hands the drawable ones to setup_faces. There each remaining
// face writes its gradients into its left edges and links them to its right edges. Edges are
// shared between faces, and a role of zero marks one that no face has positioned yet, so
// build_lists must have cleared the roles of the frame before.
constexpr char kHeadTransformLog[] = "quelvara_engine::head";

// Products keep their low 32 bits, as the fixed-point sums below rely on wrapping instead of
// undefined signed overflow.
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
// With Q15 factors the result is Q30 and the caller scales it back. 1.0 times 1.0 is 32768 * 32768
// = 2^30, so a sum of 2 or more already wraps.
std::int32_t dot3(std::int32_t a0, std::int32_t a1, std::int32_t a2, std::int32_t b0, std::int32_t b1, std::int32_t b2)
{
    return wadd(wadd(wmul(a0, b0), wmul(a1, b1)), wmul(a2, b2));
}
// Shifting unsigned keeps negative input defined: -2 gives -131072. Values outside -32768 to 32767
// lose their upper bits.
std::int32_t shl16(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16); }

// Truncation of a gradient held in single precision, with the game's range
// test (its low bound on the f32 value, its high bound on the double).
std::int32_t trunc_f32_gradient(double value)
{
    float const f = static_cast<float>(value);
    // The first test is negated so that NaN also gives INT32_MIN. The largest float that passes is
    // 2147483520, which makes the conversion below valid.
    if (!(double(f) > -2147483649.0) || double(f) >= 2147483584.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(f);
}

// The per-face values the face's edges copy.
struct FaceSetup {
    double dizdx = 0.0, dizdy = 0.0;
    float dizdx_f = 0.0f;
    std::array<float, 3> uz {}, vz {};
    float duzdx = 0.0f, dvzdx = 0.0f;
    std::int32_t texture = kNone;
    std::uint32_t kind = 1;
    std::array<std::int32_t, 3> x {}, y {}, u {}, v {};
    std::array<std::uint32_t, 3> code {};
    std::array<float, 3> iz {};
    std::int32_t dudx = 0, dvdx = 0;
    std::uint16_t colour = 0;

    // Sets up a left edge from upper corner i to lower corner j.
    void left(Edge& e, std::size_t i, std::size_t j, float g) const
    {
        double const slope = kind == 1 ? double(x[j] - x[i]) / double(y[j] - y[i]) : double(g) * double(x[j] - x[i]);
        if (e.role == 0) {
            e.dx = trunc(slope * 65536.0);
            // Starts half a step early because the renderer steps before it draws. For x = 10 and
            // a slope of 1, e.x is 622592 (9.5) and the first row uses 10.5.
            e.x = trunc(double(shl16(x[i])) - double(e.dx) / 2.0);
            // Change along the edge for one row down: the row's own change plus that of the
            // sideways move.
            e.diz = static_cast<float>(slope * dizdx + dizdy);
            e.iz = static_cast<float>(double(iz[i]) - double(e.diz) / 2.0);
            // Bits 0x0C hold the upper corner's code and 0x30 the lower corner's. A lower corner
            // with code 0x08 gives 0x20, and with the left bit 0x22, which build_lists starts
            // without an end row.
            e.role = (code[i] & 0x0C) | (code[j] & 0x0C) << 2;
        }
        e.kind = kind;
        e.role |= 0x02;
        e.dizdx = dizdx_f;
        if (kind == 1)
            e.colour = colour;
        if (kind == 2 || kind == 9) {
            e.texture = texture;
            e.shade = 15;
        }
        if (kind == 2) {
            e.du = trunc(double(g) * double(static_cast<float>(wsub(u[j], u[i]))));
            e.dv = trunc(double(g) * double(static_cast<float>(wsub(v[j], v[i]))));
            e.u = trunc(double(u[i]) - double(e.du) / 2.0);
            e.v = trunc(double(v[i]) - double(e.dv) / 2.0);
            e.dudx = dudx;
            e.dvdx = dvdx;
        }
        if (kind == 9) {
            e.duz = static_cast<float>(double(g) * (double(uz[j]) - double(uz[i])));
            e.dvz = static_cast<float>(double(g) * (double(vz[j]) - double(vz[i])));
            e.uz = static_cast<float>(double(uz[i]) - double(e.duz) / 2.0);
            e.vz = static_cast<float>(double(vz[i]) - double(e.dvz) / 2.0);
            e.duzdx = duzdx;
            e.dvzdx = dvzdx;
            // Steps for 16 pixels, which the renderer uses between its divisions.
            e.diz16 = static_cast<float>(16.0 * double(e.dizdx));
            e.duz16 = static_cast<float>(16.0 * double(e.duzdx));
            e.dvz16 = static_cast<float>(16.0 * double(e.dvzdx));
        }
    }

    // Sets up a right edge from upper corner i to lower corner j, unless a
    // face set it up earlier this frame.
    void right(Edge& e, std::size_t i, std::size_t j, bool continuation) const
    {
        if (e.role == 0) {
            double const slope = double(x[j] - x[i]) / double(y[j] - y[i]);
            e.dx = trunc(slope * 65536.0);
            e.x = trunc(double(shl16(x[i])) - double(e.dx) / 2.0);
            e.diz = static_cast<float>(slope * dizdx + dizdy);
            e.iz = static_cast<float>(double(iz[i]) - double(e.diz) / 2.0);
            e.kind = kind;
            e.role = (code[i] & 0x0C) | (code[j] & 0x0C) << 2;
        }
        e.role |= continuation ? 0x41 : 0x01;
    }
};

} // namespace

// The drawn marks are cleared for all nodes first, because the walk may not reach every node and
// build_lists trusts the mark. Afterwards main_node is the drawn node with the most vertices; on a
// tie the lower index wins, and it stays empty if nothing was drawn.
void DialogHead::transform()
{
    for (auto& node : nodes)
        node.drawn = false;
    if (!nodes.empty())
        visit(0, view_rotation, view_translation);
    main_node.reset();
    std::size_t best = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].drawn && (!main_node || nodes[i].model.vertices.size() > best)) {
            main_node = i;
            best = nodes[i].model.vertices.size();
        }
}

void DialogHead::visit(std::size_t index, Matrix const& R, Vec3 const& T)
{
    // An iterative walk over the children keeps hostile trees (long sibling
    // chains, cycles) from exhausting the stack: every node is visited at
    // most once per frame.
    struct Job {
        std::size_t node;
        Matrix rotation;
        Vec3 translation;
    };
    std::vector<Job> jobs { { index, R, T } };
    std::vector<bool> visited(nodes.size(), false);
    while (!jobs.empty()) {
        // Copied before the pop, as the job's storage goes away and later pushes may reallocate
        // the vector.
        Job job = jobs.back();
        jobs.pop_back();
        if (job.node >= nodes.size() || visited[job.node])
            continue;
        visited[job.node] = true;
        Node& node = nodes[job.node];
        auto const& m = node.model.rotation;
        auto const& Rp = job.rotation;
        Matrix W {};
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                W[3 * r + c] = dot3(Rp[3 * r], Rp[3 * r + 1], Rp[3 * r + 2], m[c], m[3 + c], m[6 + c]) >> 15;
        Vec3 Tw {};
        auto const& P = node.model.position;
        // The node's position is turned by the parent's rotation, not by its own.
        for (std::size_t r = 0; r < 3; ++r)
            Tw[r] = wadd(job.translation[r], dot3(Rp[3 * r], Rp[3 * r + 1], Rp[3 * r + 2], P[0], P[1], P[2]) / 32768);
        node.world_rotation = W;
        node.world_translation = Tw;

        // A hidden or culled node is not drawn, yet its transform is complete and its children are
        // still visited.
        if (!(node.model.flags & kNodeHidden)) {
            std::int32_t const r = node.model.bound_radius;
            auto const& c = node.model.bound_center;
            auto cam = [&](std::size_t row) {
                return wadd(Tw[row], dot3(c[0], c[1], c[2], W[3 * row], W[3 * row + 1], W[3 * row + 2]) / 32768);
            };
            std::int32_t const cx = cam(0), cy = cam(1), cz = cam(2);
            // Keeps a sphere that reaches into the depth range. With near at 128 and r = 50, a
            // centre at 100 passes (150) and one at 70 does not (120).
            bool visible = (wsub(cz, r) < far || cz < far) && (near < cz || near < wadd(cz, r));
            std::int32_t const rr = std::max(r, 0);
            for (int p = 3; p >= 0 && visible; --p) {
                auto const& n = clip_planes[std::size_t(p)];
                // The plane normals point out of the view, so a centre further along one than the
                // radius lies wholly outside.
                if (rr < (dot3(cx, cy, cz, n[0], n[1], n[2]) >> 15))
                    visible = false;
            }
            if (visible) {
                auto const& verts = node.model.vertices;
                std::vector<Vec3> camera_space(verts.size());
                std::vector<std::uint32_t> codes(verts.size());
                for (std::size_t k = 0; k < verts.size(); ++k) {
                    auto const& v = verts[k];
                    Vec3 p {};
                    for (std::size_t row = 0; row < 3; ++row)
                        p[row] = wadd(Tw[row], dot3(W[3 * row], W[3 * row + 1], W[3 * row + 2], v[0], v[1], v[2]) / 32768);
                    std::uint32_t code = 0;
                    if (p[2] < near)
                        code = 0x10;
                    else if (p[2] >= far)
                        code = 0x20;
                    // The limit grows with depth. A slope of -32768 at z = 1000 gives S = -1000,
                    // so x = -1001 gets 0x02 and x = 1001 gets 0x01.
                    std::int32_t const S = wmul(slope[0], p[2]) >> 15;
                    if (p[0] < S)
                        code |= 0x02;
                    else if (p[0] > wsub(0, S))
                        code |= 0x01;
                    std::int32_t const Z = wmul(slope[1], p[2]) >> 15;
                    // Unlike the x test this one includes the limit itself: with the same numbers,
                    // y = -1000 already gets 0x04.
                    if (p[1] <= Z)
                        code |= 0x04;
                    else if (p[1] > wsub(0, Z))
                        code |= 0x08;
                    camera_space[k] = p;
                    codes[k] = code;
                }
                std::array<std::int32_t, 3> E {};
                for (std::size_t k = 0; k < 3; ++k)
                    E[k] = wsub(0, dot3(Tw[0], Tw[1], Tw[2], W[k], W[3 + k], W[6 + k])) >> 15;
                auto plane = [&](Vec3 const& n) {
                    return wadd(wadd(wmul(n[0], E[0]) / 32768, wmul(n[1], E[1]) / 32768), wmul(n[2], E[2]) / 32768);
                };
                for (auto& face : node.model.faces) {
                    bool pass;
                    // These faces do not use the stored plane: the normal comes from the
                    // camera-space corners, and the face passes if it points back toward the
                    // camera at the origin.
                    if (face.flags & 0x08) {
                        auto const& a = camera_space[face.a];
                        auto const& b = camera_space[face.b];
                        auto const& cc = camera_space[face.c];
                        Vec3 const ab { wsub(a[0], b[0]), wsub(a[1], b[1]), wsub(a[2], b[2]) };
                        Vec3 const bc { wsub(b[0], cc[0]), wsub(b[1], cc[1]), wsub(b[2], cc[2]) };
                        Vec3 const cross { wsub(wmul(ab[1], bc[2]), wmul(ab[2], bc[1])),
                            wsub(wmul(ab[2], bc[0]), wmul(ab[0], bc[2])), wsub(wmul(ab[0], bc[1]), wmul(ab[1], bc[0])) };
                        pass = dot3(a[0], a[1], a[2], cross[0], cross[1], cross[2]) < 0;
                    } else {
                        pass = wsub(plane(node.model.normals[face.normal]), face.plane_d) >= 0;
                    }
                    if (pass) {
                        std::uint32_t const ca = codes[face.a], cb = codes[face.b], cc = codes[face.c];
                        // A face is rejected when its three corners share an outside bit or one of
                        // them is beyond far. Codes 0x02, 0x02 and 0 pass; three times 0x02 does
                        // not. The mask 0x3F leaves out the 0x40 set by earlier faces.
                        bool const inside = (ca & cb & cc & 0x3F) == 0 && !((ca | cb | cc) & 0x20);
                        if (inside && !((ca | cb | cc) & 0x10)) {
                            // Marks the corners for projection; vertices used by no passing face
                            // skip that work.
                            codes[face.a] |= 0x40;
                            codes[face.b] |= 0x40;
                            codes[face.c] |= 0x40;
                            // Drops the skip bit 0x01 left from the last frame and keeps 0x08.
                            face.flags &= 0x08;
                            continue;
                        }
                        if (inside)
                            quelvara_base::log::warn(kHeadTransformLog, "dialog head: near-plane clipping FUN_00461ecc not ported; face skipped");
                    }
                    face.flags = (face.flags & 0x08) | 0x01;
                }
                node.screen.assign(verts.size(), ProjectedVertex {});
                for (std::size_t k = 0; k < verts.size(); ++k) {
                    auto& s = node.screen[k];
                    s.code = codes[k];
                    if (!(codes[k] & 0x40))
                        continue;
                    std::int32_t const z = camera_space[k][2];
                    // The quotient is taken in 64 bits, as INT32_MIN / -1 does not fit in 32. With
                    // focal 500, x = 100 and z = 1000 it is 50, which puts the vertex at 370 for a
                    // centre of 320.
                    std::int64_t const qx = z == 0 ? 0 : std::int64_t(wmul(focal[0], camera_space[k][0])) / z;
                    std::int64_t const qy = z == 0 ? 0 : std::int64_t(wmul(focal[1], camera_space[k][1])) / z;
                    s.x = wadd(centre[0], static_cast<std::int32_t>(qx));
                    s.y = wadd(centre[1], static_cast<std::int32_t>(qy));
                    s.inv_depth = static_cast<float>(1073741824.0 / double(z));
                }
                // Set once the screen positions are current, which is what build_lists relies on
                // when it reads them.
                node.drawn = true;
                setup_faces(job.node, camera_space);
            }
        }
        // Children, pushed so that the first child is visited first.
        std::vector<std::size_t> children;
        std::optional<std::uint32_t> child = node.model.first_child;
        // The count limit ends a sibling chain that loops back on itself.
        while (child && *child < nodes.size() && children.size() < nodes.size()) {
            children.push_back(*child);
            child = nodes[*child].model.next_sibling;
        }
        // A skipped child loses its subtree, but its siblings were already collected above and
        // remain.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (!(nodes[*it].model.flags & kNodeSkipped))
                jobs.push_back({ *it, W, Tw });
    }
}

void DialogHead::setup_faces(std::size_t node_index, std::vector<Vec3> const&)
{
    Node& node = nodes[node_index];
    auto const& groups = node.model.groups;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        auto const& group = groups[gi];
        if (group.kind != 1 && group.kind != 2 && group.kind != 9)
            continue;
        auto value = material_values.find(group.name);
        // Groups without a value start from 0.
        std::uint16_t colour = value == material_values.end() ? 0 : static_cast<std::uint16_t>(value->second);
        auto tex = texture_of.find(group.name);
        std::int32_t const texture = tex == texture_of.end() ? kNone : tex->second;
        for (std::size_t fi = 0; fi < node.model.faces.size(); ++fi) {
            auto const& face = node.model.faces[fi];
            if (face.group != gi)
                continue;
            // Advanced before the skip test, so a face's colour depends on its place in the group
            // and not on which others are visible. It wraps at 16 bits: 60536 + 5000 gives 0.
            colour = static_cast<std::uint16_t>(colour + 5000);
            if (face.flags & 0x01)
                continue;
            FaceSetup fs;
            fs.kind = group.kind;
            fs.texture = texture;
            fs.colour = colour;
            std::array<std::uint32_t, 3> const corner { face.a, face.b, face.c };
            for (std::size_t k = 0; k < 3; ++k) {
                auto const& s = node.screen[corner[k]];
                fs.x[k] = s.x;
                fs.y[k] = s.y;
                fs.code[k] = s.code & 0x0C;
                fs.iz[k] = s.inv_depth;
                fs.u[k] = face.uv[k][0];
                fs.v[k] = face.uv[k][1];
            }
            auto const& x = fs.x;
            auto const& y = fs.y;
            // Twice the signed screen area. Corners (0,0), (0,10), (10,10) give -100 and are kept;
            // zero or positive means edge-on or turned away. The test also keeps the division
            // below from meeting zero.
            std::int32_t const bw = wsub(wmul(wsub(y[2], y[1]), wsub(x[1], x[0])), wmul(wsub(x[2], x[1]), wsub(y[1], y[0])));
            if (bw >= 0)
                continue;
            double const rho = fs.kind == 1 ? 1.0 / double(static_cast<float>(bw))
                                            : double(1.0f / static_cast<float>(bw));
            if (fs.kind != 1) {
                auto grad = [&](std::array<std::int32_t, 3> const& t) {
                    // Solves for the change per pixel in x. With the corners above and u equal to
                    // x (0, 0, 10), it is -1/100 * (0 - 10 * 10) = 1.
                    return trunc_f32_gradient(rho * (double(y[2] - y[1]) * double(static_cast<float>(wsub(t[1], t[0])))
                        - double(y[1] - y[0]) * double(static_cast<float>(wsub(t[2], t[1])))));
                };
                fs.dudx = grad(fs.u);
                fs.dvdx = grad(fs.v);
            }
            auto const& iz = fs.iz;
            // Needed for flat faces too, since the renderer orders all surfaces by inverse depth.
            double const izab = double(iz[1]) - double(iz[0]);
            double const izbc = double(iz[2]) - double(iz[1]);
            fs.dizdx_f = static_cast<float>((izab * double(y[2] - y[1]) - izbc * double(y[1] - y[0])) * rho);
            float const dizdy_f = static_cast<float>(-rho * (izab * double(x[2] - x[1]) - izbc * double(x[1] - x[0])));
            fs.dizdx = fs.dizdx_f;
            fs.dizdy = dizdy_f;
            if (fs.kind == 9) {
                for (std::size_t k = 0; k < 3; ++k) {
                    // u times inverse depth changes linearly across the screen, while u itself
                    // does not; the renderer divides it out again.
                    fs.uz[k] = static_cast<float>(double(iz[k]) * double(fs.u[k]));
                    fs.vz[k] = static_cast<float>(double(iz[k]) * double(fs.v[k]));
                }
                auto grad = [&](std::array<float, 3> const& t) {
                    return static_cast<float>(rho * (double(y[2] - y[1]) * (double(t[1]) - double(t[0]))
                        - double(y[1] - y[0]) * (double(t[2]) - double(t[1]))));
                };
                fs.duzdx = grad(fs.uz);
                fs.dvzdx = grad(fs.vz);
            }

            // Edge roles: e0 = a->b, e1 = b->c, e2 = c->a.
            auto const& fe = node.face_edges[fi];
            std::array<std::size_t, 3> const start { 0, 1, 2 };
            std::array<std::size_t, 3> const end { 1, 2, 0 };
            std::vector<std::size_t> lefts, rights;
            for (std::size_t k = 0; k < 3; ++k) {
                // With the winding kept above, edges that go down the screen bound the face on the
                // left and those that go up bound it on the right. Horizontal edges are in neither
                // list.
                if (y[start[k]] < y[end[k]])
                    lefts.push_back(k);
                else if (y[start[k]] > y[end[k]])
                    rights.push_back(k);
            }
            if (lefts.empty() || rights.empty())
                continue;
            auto edge = [&](std::size_t k) -> Edge& { return edges[std::size_t(fe[k])]; };
            for (std::size_t k : lefts) {
                std::size_t const i = start[k], j = end[k];
                fs.left(edge(k), i, j, static_cast<float>(1.0 / double(y[j] - y[i])));
            }
            if (lefts.size() == 2) {
                std::size_t const r = rights[0];
                // A right edge runs upward, so its end is the upper corner and the two are passed
                // swapped.
                fs.right(edge(r), end[r], start[r], false);
                // The upper and the lower left edge are active on different rows, so both can lead
                // to the one right edge.
                for (std::size_t k : lefts)
                    edge(k).next = fe[r];
            } else {
                std::size_t const l = lefts[0];
                std::size_t const top = start[l]; // a left edge starts at the top corner
                std::size_t first = rights[0], second = rights.size() > 1 ? rights[1] : rights[0];
                // The right edge that touches the top corner must come first. For (0,0), (5,20),
                // (10,10) the rights are b->c and c->a; c->a ends at the top, so they are swapped.
                if (end[first] != top)
                    std::swap(first, second);
                fs.right(edge(first), end[first], start[first], false);
                edge(l).next = fe[first];
                if (second != first) {
                    fs.right(edge(second), end[second], start[second], true);
                    // Lets the renderer find the left edge whose next it must redirect at the row
                    // where this edge takes over, row 10 in that example.
                    edge(second).prev = fe[l];
                }
            }
        }
    }
}

} // namespace quelvara_engine::head
