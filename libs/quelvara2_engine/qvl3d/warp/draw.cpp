// Drawing panorama models: the pose of the node tree, the object-to-eye
// transform, the bounding box against the view's six planes, and the
// projection of the vertices that front faces use.
#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/qvl3d/ortho/vec.h"
#include "quelvara2_engine/qvl3d/warp/faces.h"
#include "quelvara2_engine/qvl3d/warp/model.h"

#include <cmath>

namespace quelvara2_engine::qvl3d::warp {

namespace {

using camera::Fpu;
using head::Quat;
using V3 = std::array<double, 3>;


Quat wide(std::array<float, 4> const& q) { return { q[0], q[1], q[2], q[3] }; }

// The object-to-eye transform: eye = M·o + T.
struct Transform {
    std::array<double, 9> m {};
    V3 t {};

    // Row r of M·o, summed ((m_r0·x + m_r1·y) + m_r2·z).
    double row(Fpu const& f, std::size_t r, V3 const& o) const
    {
        // The translation is left to the caller, so the same sum serves points, which add t, and
        // the box axes, which are directions and must not.
        double const* mr = &m[3 * r];
        return f.add(f.add(f.mul(mr[0], o[0]), f.mul(mr[1], o[1])), f.mul(mr[2], o[2]));
    }
};

// The eye stands at the world origin: the node's world position is only turned by the inverse view
// orientation, with no eye position subtracted.
Transform object_to_eye(Fpu const& f, Quat const& qc, head::Node const& node)
{
    std::uint8_t const fpu = f.mode();
    Transform tr;
    auto const& p = node.world_position;
    Quat const turned = ortho::hamilton(fpu, ortho::hamilton(fpu, ortho::conjugate(qc), { p[0], p[1], p[2], 0.0 }), qc);
    tr.t = { nr(f, turned[0]), nr(f, turned[1]), nr(f, turned[2]) };

    // The combined rotation is narrowed before it is expanded, so the matrix entries inherit the
    // rounded components.
    Quat r = ortho::hamilton(fpu, ortho::conjugate(qc), node.world_rotation);
    for (auto& c : r)
        c = nr(f, c);
    auto const [x, y, z, w] = r;
    double const x2 = f.mul(2.0, x), y2 = f.mul(2.0, y), z2 = f.mul(2.0, z);
    // The expansion expects a unit quaternion. A quarter turn about z, z = w = √½, gives z2·z =
    // z2·w = 1 and so a first row of (0, −1, 0).
    std::array<double, 9> const m {
        f.sub(1.0, f.add(f.mul(y2, y), f.mul(z2, z))),
        f.sub(f.mul(y2, x), f.mul(z2, w)),
        f.add(f.mul(z2, x), f.mul(y2, w)),
        f.add(f.mul(y2, x), f.mul(z2, w)),
        f.sub(1.0, f.add(f.mul(z2, z), f.mul(x2, x))),
        f.sub(f.mul(z2, y), f.mul(x2, w)),
        f.sub(f.mul(z2, x), f.mul(y2, w)),
        f.add(f.mul(z2, y), f.mul(x2, w)),
        f.sub(1.0, f.add(f.mul(x2, x), f.mul(y2, y))),
    };
    // The scale is folded in after the entries are narrowed, and the products are narrowed again.
    // From here on m gives eye-space lengths directly.
    double const s = nr(f, node.world_scale);
    for (std::size_t k = 0; k < 9; ++k)
        tr.m[k] = nr(f, f.mul(nr(f, m[k]), s));
    return tr;
}

// The eye in object coordinates: conj(q)·(−p)·q scaled by 1/s.
std::array<float, 3> eye_in_object(Fpu const& f, head::Node const& node)
{
    std::uint8_t const fpu = f.mode();
    auto const& p = node.world_position;
    // With the eye at the world origin, −p leads from the node to the eye. For p = (0, 0, 10), no
    // turn and a scale of 2, the eye is at z = −5 in object coordinates.
    Quat const minus { nr(f, -p[0]), nr(f, -p[1]), nr(f, -p[2]), 0.0 };
    Quat const q = node.world_rotation;
    Quat const e = ortho::hamilton(fpu, ortho::hamilton(fpu, ortho::conjugate(q), minus), q);
    double k = f.div(1.0, node.world_scale);
    if (fpu != camera::kFpuDouble)
        k = nr(f, k);
    return { f.narrow(f.mul(e[0], k)), f.narrow(f.mul(e[1], k)), f.narrow(f.mul(e[2], k)) };
}

// The box's clip code, or none when it lies wholly outside one plane.
std::optional<std::uint8_t> box_code(Fpu const& f, View const& view, Transform const& tr, Mesh const& mesh)
{
    // The box becomes an eye-space centre c and three axes, e[a][r] being component r of axis a.
    // The tests below use these axes as half extents.
    V3 c {};
    std::array<V3, 3> e {};
    for (std::size_t r = 0; r < 3; ++r) {
        c[r] = nr(f, f.add(tr.row(f, r, mesh.box_centre), tr.t[r]));
        for (std::size_t a = 0; a < 3; ++a)
            e[a][r] = nr(f, tr.row(f, r, mesh.box_axes[a]));
    }
    // Half the box's extent in depth: the absolute z parts of its three axes added up.
    double const depth = f.add(f.add(std::fabs(e[1][2]), std::fabs(e[0][2])), std::fabs(e[2][2]));
    std::uint8_t code = 0;
    // With near = 5 and depth = 3, a centre at z = 1 is 4 before the plane and the box is out. At
    // z = 4 it crosses, and at z = 9 it lies wholly beyond, so no bit is set.
    double const to_near = f.sub(view.near, c[2]);
    if (depth < to_near)
        return std::nullopt;
    if (to_near > -depth)
        code |= kNear;
    double const past_far = f.sub(c[2], view.far);
    if (depth < past_far)
        return std::nullopt;
    if (past_far > -depth)
        code |= kFar;
    struct Side {
        std::size_t plane;
        std::uint8_t bit;
        std::size_t axis;
    };
    static constexpr std::array<Side, 4> kSidesInOrder { { { 0, kLeft, 0 }, { 1, kRight, 0 }, { 2, kTop, 1 }, { 3, kBottom, 1 } } };
    // The side planes pass through the eye, so no distance term appears, and each is tested with z
    // and one other component only. d is positive on the outer side, and rho is the box's half
    // extent along the normal. The box is out when d exceeds rho, and a bit is set when the plane
    // cuts it.
    for (auto const& side : kSidesInOrder) {
        auto const& n = view.planes[side.plane];
        std::size_t const k = side.axis;
        double const d = f.add(f.mul(n[2], c[2]), f.mul(n[k], c[k]));
        double rho = 0;
        for (std::size_t a = 0; a < 3; ++a) {
            double const along = std::fabs(f.add(f.mul(n[2], e[a][2]), f.mul(n[k], e[a][k])));
            rho = a == 0 ? along : f.add(rho, along);
        }
        if (rho < d)
            return std::nullopt;
        if (std::fabs(d) < rho)
            code |= side.bit;
    }
    return code;
}

template<class T>
void refill(std::vector<T>& list, std::size_t n, T value)
{
    // assign() overwrites old entries and can reuse the vector's storage when a stage is filled
    // again on a later draw.
    list.assign(n, value);
}

} // namespace

void Model::draw(std::uint8_t fpu, View const& view, std::int32_t keyed, Target& target, std::vector<ObjectStage>& stages, DeferredFaces* later)
{
    // The placement is written to the root again on each draw. The tracks follow, so a track for
    // node 0 replaces the channels it gives.
    nodes[0].rotation = wide(placement_rotation);
    nodes[0].position = { placement_position[0], placement_position[1], placement_position[2] };
    nodes[0].scale = root_scale;
    double const t = time;
    for (std::size_t i = 0; i < nodes.size() && i < tracks.size(); ++i) {
        if (!tracks[i])
            continue;
        auto const value = head::eval_track(fpu, *tracks[i], t);
        if (value.rotation)
            nodes[i].rotation = *value.rotation;
        if (value.position)
            nodes[i].position = *value.position;
        if (value.scale)
            nodes[i].scale = *value.scale;
    }
    // Cleared once all local poses are set, so that no world pose of an earlier draw counts as
    // current. Clearing inside the track loop would miss nodes past the end of `tracks`.
    for (auto& node : nodes)
        node.updated = false;
    // Counts the objects that pass the checks and numbers their stages without gaps: if only
    // objects 0 and 2 of three qualify, they fill stages 0 and 1. Objects that turn out to lie
    // outside the view still take a stage.
    std::size_t drawn = 0;
    for (auto const& object : objects) {
        if (!object.has_mesh || object.mesh >= meshes.size() || object.node >= nodes.size())
            continue;
        head::update_asm_node(fpu, nodes, object.node);
        if (stages.size() <= drawn)
            stages.emplace_back();
        draw_object(fpu, view, object.node, object.mesh, keyed, target, stages[drawn], later);
        ++drawn;
    }
    // Drops stages left over from an earlier draw with more objects.
    stages.resize(drawn);
}

std::vector<ObjectStage> Model::draw(std::uint8_t fpu, View const& view, std::int32_t keyed, Target& target)
{
    std::vector<ObjectStage> stages;
    draw(fpu, view, keyed, target, stages);
    return stages;
}

// Chooses between two ways by the box's clip code: a box that crosses no plane skips vertex
// clipping, while one that does has its vertices coded first. Both end with projected vertices and
// face flags in `stage`, which draw_faces() takes over.
void Model::draw_object(std::uint8_t fpu, View const& view, std::size_t node_index, std::size_t mesh_index, std::int32_t keyed,
    Target& target, ObjectStage& stage, DeferredFaces* later)
{
    Fpu const f(fpu);
    head::Node const& node = nodes[node_index];
    Mesh const& mesh = meshes[mesh_index];
    std::size_t const vertex_count = mesh.vertices.size();

    // The stage may hold the previous draw's data, so it is reset before the first return. Faces
    // start hidden and stay so if the object is outside.
    refill(stage.projected, vertex_count, std::array<float, 3> {});
    refill(stage.vertex_flags, vertex_count, std::uint8_t(0));
    refill(stage.face_flags, mesh.faces.size(), kHidden);
    stage.crossing = 0;
    stage.eye = {};
    stage.outside = false;
    stage.codes_union = 0;
    stage.codes_intersection = 0;
    stage.reach = {};

    Transform const tr = object_to_eye(f, wide(view.orientation), node);
    auto const code = box_code(f, view, tr, mesh);
    if (!code) {
        stage.outside = true;
        // No vertex was coded on this path, so the full mask is set by hand, while the union stays
        // 0.
        stage.codes_intersection = kSides;
        return;
    }
    stage.eye = eye_in_object(f, node);
    V3 const eye { stage.eye[0], stage.eye[1], stage.eye[2] };

    if (*code == 0) {
        // Wholly inside: only the front faces' vertices, through a matrix
        // with the focal lengths folded in.
        back_faces(fpu, mesh, eye, false, stage.vertex_flags, stage.face_flags);
        std::array<double, 3> p0 {}, p1 {};
        for (std::size_t k = 0; k < 3; ++k) {
            p0[k] = nr(f, f.mul(view.fx, tr.m[k]));
            p1[k] = nr(f, f.mul(view.fy, tr.m[3 + k]));
        }
        double const fx_tx = nr(f, f.mul(view.fx, tr.t[0]));
        double const fy_ty = nr(f, f.mul(view.fy, tr.t[1]));
        for (std::size_t i = 0; i < vertex_count; ++i) {
            if ((stage.vertex_flags[i] & kUsed) == 0)
                continue;
            auto const [ox, oy, oz] = mesh.vertices[i];
            // w is 1 / Z. For fx = 100, X = 2, Z = 4 and cx = 50, x is 200 and the picture
            // coordinate 50 + 200 · 0.25 = 100.
            double const w = f.div(1.0, f.add(f.mul(tr.m[8], oz), f.add(f.add(f.mul(tr.m[6], ox), f.mul(tr.m[7], oy)), tr.t[2])));
            double const x = f.add(f.mul(p0[2], oz), f.add(f.add(f.mul(p0[0], ox), f.mul(p0[1], oy)), fx_tx));
            double const y = f.add(f.mul(p1[1], oy), f.add(f.add(f.mul(p1[0], ox), f.mul(p1[2], oz)), fy_ty));
            stage.projected[i] = { f.narrow(f.add(view.cx, f.mul(x, w))), f.narrow(f.add(view.cy, f.mul(y, w))), f.narrow(w) };
        }
    } else {
        // The box crosses a plane: every vertex gets its clip code.
        eye_points.resize(vertex_count);
        // `all` starts with every bit set so that it can be narrowed by AND. A mesh without
        // vertices keeps 0xFF and is therefore treated as outside below.
        std::uint8_t all = 0xFF, any = 0;
        for (std::size_t i = 0; i < vertex_count; ++i) {
            V3 const& o = mesh.vertices[i];
            // The clip tests use these unnarrowed values; narrowing happens only when the point is
            // stored.
            double const X = f.add(tr.row(f, 0, o), tr.t[0]);
            double const Y = f.add(tr.row(f, 1, o), tr.t[1]);
            double const Z = f.add(tr.row(f, 2, o), tr.t[2]);
            std::uint8_t c = 0;
            if (Z < view.near)
                c |= kNear;
            if (Z > view.far)
                c |= kFar;
            // The side limits are slopes that grow with depth: with t0 = 1 and Z = 4, X = 5 lies
            // past the right side and X = 4 does not.
            if (X < f.mul(view.r0, Z))
                c |= kLeft;
            if (X > f.mul(view.t0, Z))
                c |= kRight;
            if (Y < f.mul(view.r1, Z))
                c |= kTop;
            if (Y > f.mul(view.t1, Z))
                c |= kBottom;
            eye_points[i] = { nr(f, X), nr(f, Y), nr(f, Z) };
            stage.vertex_flags[i] = c;
            any |= c;
            all &= c;
        }
        stage.codes_union = any;
        stage.codes_intersection = all;
        // The box test can let a mesh through whose vertices are nevertheless all past one plane;
        // this catches it before the face work.
        if (all != 0) {
            stage.outside = true;
            return;
        }
        // The box can cross a plane while no vertex does, so the vertices' own union is passed on
        // and not the box code.
        back_faces(fpu, mesh, eye, any != 0, stage.vertex_flags, stage.face_flags);
        for (std::size_t i = 0; i < vertex_count; ++i) {
            std::uint8_t const c = stage.vertex_flags[i];
            // Vertices before the near plane are not divided by their depth and keep zeros in
            // `projected`. Their kNear bit stays in the flags, so they can be told from projected
            // ones.
            if ((c & kUsed) == 0 || (c & kNear) != 0)
                continue;
            auto const [X, Y, Z] = eye_points[i];
            double const w = f.div(1.0, Z);
            // Starts from the narrowed eye points and multiplies by the focal length first, so its
            // rounding can differ from the path with the folded matrix.
            stage.projected[i] = { f.narrow(f.add(view.cx, f.mul(f.mul(view.fx, X), w))),
                f.narrow(f.add(view.cy, f.mul(f.mul(view.fy, Y), w))), f.narrow(w) };
        }
    }
    draw_faces(*this, mesh, keyed, target, stage, later);
}

} // namespace quelvara2_engine::qvl3d::warp
