// The orthographic drawing: object poses, sphere and vertex culling, back
// faces, projection and the material runs' polygons.
#include "quelvara2_engine/qvl3d/ortho/draw.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/raster3d/pii.h"
#include "quelvara_base/log.h"

#include <cmath>
#include <vector>

namespace quelvara2_engine::qvl3d::ortho {

namespace {

using camera::Fpu;

constexpr std::string_view kLog = "quelvara2_engine::qvl3d::ortho";

constexpr std::uint8_t kSides = 63; // clip bits 1 to 32
// The low six bits are clip codes: 1 left, 2 top, 4 right, 8 bottom, 16 near, 32 far, together 63.
// kHidden marks faces and kUsed marks vertices; both lie outside kSides, so masking with it keeps
// a vertex already used by one face from looking clipped in the next.
constexpr std::uint8_t kNear = 16, kFar = 32, kHidden = 64, kUsed = 128;


// Logs the first refused face of a kind; the rest are only counted.
void refuse(Nodes& nodes, Refusal kind)
{
    if (!nodes.refuse(kind))
        return;
    switch (kind) {
    case Refusal::Transparent:
        quelvara_base::log::warn(kLog, "Qvl3D: a transparent material's faces are not drawn");
        break;
    case Refusal::NearFar:
        quelvara_base::log::warn(kLog, "Qvl3D: a face across the near or far plane is not drawn");
        break;
    case Refusal::Untextured:
        quelvara_base::log::warn(kLog, "Qvl3D: a face without texture is not drawn");
        break;
    case Refusal::BadCorner:
        quelvara_base::log::warn(kLog, "Qvl3D: a face with a corner past its mesh's vertices is not drawn");
        break;
    }
}

// The vector part of q̄·((v, 0)·q), narrowed; mode 0 keeps the first
// product wide unless `narrow_first`.
Vec unturn(std::uint8_t fpu, Quat const& q, Vec const& v, bool narrow_first)
{
    Fpu const f(fpu);
    // For a unit q this is the inverse of rotate(): the conjugate stands on the left here and on
    // the right there.
    Quat t = hamilton(fpu, { v[0], v[1], v[2], 0.0 }, q);
    if (narrow_first)
        for (auto& c : t)
            c = nr(f, c);
    Quat const r = hamilton(fpu, conjugate(q), t);
    return { nr(f, r[0]), nr(f, r[1]), nr(f, r[2]) };
}

} // namespace

void draw_database(Nodes& nodes, Camera3 const& camera, Library const& library, Database const& database, bool general, Target& target,
    Corners& corners)
{
    if (database.objects.empty())
        return;
    std::uint8_t const fpu = nodes.fpu;
    double const t = nr(Fpu(camera::kFpuDouble), database.frame);
    // The tracks are applied to all objects before the first one is drawn. A drawn object's world
    // pose depends on its ancestors and on the camera node, so a pose set later in the list would
    // come too late for it.
    for (auto const& object : database.objects) {
        if (!object.track)
            continue;
        // A channel that the track does not give leaves the node's earlier local value in place.
        auto const r = head::eval_track(fpu, *object.track, t);
        Node& n = nodes.nodes[object.node];
        if (r.rotation)
            n.rotation = *r.rotation;
        if (r.position)
            n.position = *r.position;
        if (r.scale)
            n.scale = *r.scale;
        // The local fields were written directly, so the cached world poses of the node and its
        // subtree must be dropped here.
        nodes.invalidate(object.node);
    }
    for (auto const& object : database.objects)
        if (object.mesh && *object.mesh < library.meshes.size())
            draw_object(nodes, camera, library, library.meshes[*object.mesh].second, object.node, general, target, corners);
}

// Works in stages that each narrow the work: the sphere can reject the whole mesh, the vertex
// codes can reject it again, then single faces are hidden, and only corners of the remaining faces
// are projected. An early return leaves `corners`, the counters and the precision mode as they
// were.
void draw_object(Nodes& nodes, Camera3 const& camera, Library const& library, Mesh3 const& mesh, std::size_t node, bool general,
    Target& target, Corners& corners)
{
    // Read on entry, so an object drawn after a keyed polygon is already posed and projected in
    // the mode that polygon left behind.
    std::uint8_t const fpu = nodes.fpu;
    Fpu const f(fpu);

    // 1. Poses.
    nodes.update(camera.node);
    nodes.update(node);
    Node const& cn = nodes.nodes[camera.node];
    Node const& on = nodes.nodes[node];
    Quat const qc = cn.world_rotation, qo = on.world_rotation;
    Vec const pc = cn.world_position, po = on.world_position;
    double const sc = cn.world_scale, so = on.world_scale;

    // 2. The object's origin and scale in camera space; mode 0 keeps the x
    // difference wide.
    double const k = nr(f, f.div(1.0, sc));
    // Dividing by the camera's scale puts the offset in camera units: with a camera scale of 2, an
    // object 4 away in x gives d[0] = 2.
    Vec const d { f.mul(f.sub(po[0], pc[0]), k), f.mul(nr(f, f.sub(po[1], pc[1])), k), f.mul(nr(f, f.sub(po[2], pc[2])), k) };
    Vec const o = unturn(fpu, qc, d, true);
    double const relative = f.mul(so, k);

    // 3. Object to camera.
    Matrix m = head::qmat(fpu, head::qcmul(fpu, qc, qo));
    for (auto& e : m)
        e = nr(f, f.mul(e, relative));

    // 4. The bounding sphere.
    double r1 = nr(f, f.mul(so == 0.0 ? 1.0 : so, f.div(1.0, sc)));
    if (r1 == 0.0)
        r1 = 1.0;
    // With an object scale of 2, a camera scale of 4 and a mesh radius of 10, r1 is 0.5 and the
    // radius in camera space is 5.
    double radius = nr(f, f.mul(r1, mesh.radius == 0.0 ? 1.0 : mesh.radius));
    if (radius == 0.0)
        radius = 1.0;
    Vec const c = vadd(fpu, mat_vec(fpu, m, mesh.centre), o);
    auto const [sx, sy, sw] = camera.project(fpu, c);
    (void)sw;
    double const rx = nr(f, f.mul(radius, camera.scale[0])), ry = nr(f, f.mul(radius, camera.scale[1]));
    double const left = camera.left, right = camera.right, top = camera.top, bottom = camera.bottom;
    double const z = c[2];
    // The mesh is dropped when its sphere lies wholly past one limit. With far = 100 and radius 5,
    // a centre at z = 106 is dropped (101 > 100), while one at 104 goes on (99).
    if ((z > camera.near && camera.far <= z && camera.far < f.sub(z, radius)) || (z <= camera.near && f.add(z, radius) <= camera.near)
        || (sx >= left && sx > right && f.sub(sx, rx) > right) || (sx < left && f.add(sx, rx) < left)
        || (sy >= top && sy > bottom && f.sub(sy, ry) > bottom) || (sy < top && f.add(sy, ry) < top))
        return;
    // Near and far take the radius into account, because step 8 refuses faces that cross them. The
    // picture's sides look at the centre alone: a mesh centred in the picture gets no side codes
    // even if it reaches past an edge. A NaN in the centre fails the comparisons and so turns the
    // tests on.
    bool const tests = !(camera.near < f.sub(z, radius) && f.add(z, radius) <= camera.far && left <= sx && sx <= right && top <= sy
        && sy <= bottom);

    // 5. Vertices into camera space, with clip codes when the sphere asks.
    std::size_t const vertex_count = mesh.vertices.size();
    std::vector<Vec> points(vertex_count);
    std::vector<std::uint8_t> codes(vertex_count, 0);
    std::uint8_t all = kSides;
    for (std::size_t i = 0; i < vertex_count; ++i) {
        Vec const& v = mesh.vertices[i];
        for (std::size_t row = 0; row < 3; ++row) {
            double const* r = &m[3 * row];
            // The sum runs x, z, y, then the origin. Rounded sums depend on their order, so
            // regrouping the terms can change the last bits of a point.
            points[i][row] = nr(f, f.add(f.add(f.add(f.mul(r[0], v[0]), f.mul(r[2], v[2])), f.mul(r[1], v[1])), o[row]));
        }
        if (!tests)
            continue;
        auto const [px, py, pw] = camera.project(fpu, points[i]);
        (void)pw;
        double const pz = points[i][2];
        // A NaN depth counts as near, which keeps the vertex out of the projection and its faces
        // out of the rasteriser.
        std::uint8_t code = (std::isnan(pz) || pz < camera.near) ? kNear : (pz > camera.far ? kFar : 0);
        // The negated comparison gives a NaN coordinate the left bit. A point right of the picture
        // and above it gets 4 | 2 = 6.
        code |= !(left <= px) ? 1 : (px > right ? 4 : 0);
        code |= !(top <= py) ? 2 : (py > bottom ? 8 : 0);
        codes[i] = code;
        all &= code;
    }
    // A bit left in `all` means that every vertex is past the same side, so no face can reach the
    // picture.
    if (tests && (vertex_count == 0 || (all & kSides) != 0))
        return;

    // 6. Faces turned away or wholly outside one side are hidden.
    Vec const e = unturn(fpu, qo, rotate(fpu, qc, { 0, 0, 1 }), false);
    // Faces start hidden, so each `continue` below leaves its face undrawn without touching the
    // flag.
    std::vector<std::uint8_t> flags(mesh.faces.size(), kHidden);
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        auto const& face = mesh.faces[i];
        // This check must precede the reads of `codes`, which has one entry per vertex.
        if (face[0] >= vertex_count || face[1] >= vertex_count || face[2] >= vertex_count) {
            refuse(nodes, Refusal::BadCorner);
            continue;
        }
        Vec const n = i < mesh.planes.size() ? Vec { mesh.planes[i][0], mesh.planes[i][1], mesh.planes[i][2] } : Vec { 0, 0, 1 };
        double const dot = fpu == camera::kFpuDouble ? (n[0] * e[0] + n[1] * e[1]) + n[2] * e[2]
                                                     : f.add(f.add(f.mul(n[1], e[1]), f.mul(n[2], e[2])), f.mul(n[0], e[0]));
        // A normal of (0, 0, −1) against e = (0, 0, 1) gives −1 and is kept; a face seen edge-on
        // gives 0 and is hidden.
        if (dot >= 0.0)
            continue;
        std::uint8_t const c0 = codes[face[0]], c1 = codes[face[1]], c2 = codes[face[2]];
        if (!tests) {
            flags[i] = 0;
        } else if ((c0 & c1 & c2 & kSides) != 0) {
            continue;
        } else {
            flags[i] = static_cast<std::uint8_t>((c0 | c1 | c2) & kSides);
        }
        for (auto corner : face)
            codes[corner] |= kUsed;
    }

    // 7. Projection of the used vertices.
    std::vector<std::array<double, 3>> projected(vertex_count);
    // Near corners keep zeros here. That does no harm, since a face with such a corner carries
    // kNear and is refused before its projection is read.
    for (std::size_t i = 0; i < vertex_count; ++i)
        if ((codes[i] & kUsed) != 0 && (codes[i] & kNear) == 0)
            projected[i] = camera.project(fpu, points[i]);

    // 8. The material runs' polygons.
    std::size_t cursor = 0;
    std::uint8_t raster_mode = fpu;
    // Runs cover the faces in order, and `cursor` moves on for skipped faces too. Runs of 2 and 3
    // faces give the first material faces 0 and 1, the second faces 2 to 4.
    for (auto const& [count, material] : mesh.runs) {
        Texture3 const* texture = nullptr;
        bool transparent = false;
        if (material && *material < library.materials.size()) {
            Material const& mat = library.materials[*material].second;
            if (mat.textured && mat.texture < library.textures.size())
                texture = &library.textures[mat.texture].second;
            transparent = f.sub(1.0, mat.opacity) > 0.0;
        }
        for (std::size_t n = 0; n < count; ++n, ++cursor) {
            // Run counts that add up to more than the mesh's faces are ignored past the end; faces
            // beyond the last run are not drawn.
            if (cursor >= flags.size())
                continue;
            std::uint8_t const flag = flags[cursor];
            if ((flag & kHidden) != 0)
                continue;
            // The order of these checks decides which counter rises: a transparent face that also
            // crosses the near plane counts as Transparent only.
            if (transparent) {
                refuse(nodes, Refusal::Transparent);
                continue;
            }
            if ((flag & (kNear | kFar)) != 0) {
                refuse(nodes, Refusal::NearFar);
                continue;
            }
            if (!texture) {
                refuse(nodes, Refusal::Untextured);
                continue;
            }
            auto const& face = mesh.faces[cursor];
            std::array<raster3d::RasterVertex, 3> corner;
            for (std::size_t j = 0; j < 3; ++j) {
                auto const& p = projected[face[j]];
                corner[j] = { p[0], p[1], p[2], corners[2 * j], corners[2 * j + 1] };
            }
            raster3d::RasterTexture<std::uint16_t> const tex { texture->pixels, texture->width, texture->height };
            if (general) {
                raster3d::draw_polygon(raster_mode, corner, tex, target);
            } else {
                raster3d::ii::draw_polygon_keyed(corner, tex, 0, 0, target);
                raster_mode = camera::kFpuTowardZero;
            }
            // The rewritten coordinates are the input of the next polygon, including one of a
            // later object that shares `corners`. Refused faces do not change them.
            for (std::size_t j = 0; j < 3; ++j) {
                corners[2 * j] = corner[j].u;
                corners[2 * j + 1] = corner[j].v;
            }
            ++nodes.drawn;
        }
    }
    // Written back even when nothing was drawn; the value then equals the one read on entry.
    nodes.fpu = raster_mode;
}

} // namespace quelvara2_engine::qvl3d::ortho
