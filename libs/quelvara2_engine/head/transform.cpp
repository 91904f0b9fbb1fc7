// The two geometry paths of the heads: node placement, vertices into camera
// space with clip codes, and back faces, each with its own rounding.
#include "quelvara2_engine/head/head.h"

#include "quelvara2_engine/camera/precision.h"

namespace quelvara2_engine::head {

namespace {

using camera::Fpu;


// Places nodes in the world, carries vertices into camera space with a clip code each, and sorts
// out the faces turned away from the eye. The work exists twice, as free functions on spans and as
// Head methods on the head's own data, and the two differ in rounding and in edge cases, so a
// change to one must not be copied blindly to the other. transform_pii reads a node's world values
// as they stand and needs them updated beforehand; transform_c updates its node itself. The
// back-face functions work on camera-space points and overwrite clip codes, so they run after the
// transform.
void append(Transformed& out, double X, double Y, double Z, std::uint8_t code, std::uint8_t& all)
{
    out.stages.camera_points.push_back({ static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z) });
    out.points.push_back({ X, Y, Z });
    out.stages.clip_codes.push_back(code);
    // Only bits set in every code survive, so a nonzero result means that all vertices lie beyond
    // one common plane.
    all &= code;
}

// An index past the end reads as the origin instead of failing.
Vec corner(std::span<const Vec> points, std::uint16_t i) { return i < points.size() ? points[i] : Vec {}; }

// The code is replaced, not or-ed, so the clip bits of a front face's corners are lost here;
// whatever needs them has to read them first. A vertex shared with a back face is marked all the
// same.
void mark_front(std::span<std::uint8_t> codes, std::array<std::uint16_t, 3> const& face)
{
    for (auto i : face)
        if (i < codes.size())
            codes[i] = kClipFront;
}

} // namespace

// ---- PII path ----

void update_asm_node(std::uint8_t fpu, std::span<Node> nodes, std::size_t i)
{
    // The flag lets each node be computed once however many children ask for it. After a change to
    // a local or parent value it has to be cleared again, or the old world values stay.
    if (i >= nodes.size() || nodes[i].updated)
        return;
    Node& n = nodes[i];
    // A parent is built before its children; anything else is a root.
    if (!n.parent || *n.parent >= i) {
        n.world_rotation = n.rotation;
        n.world_position = n.position;
        n.world_scale = n.scale;
        n.updated = true;
        return;
    }
    // The parent's index is strictly smaller, so the recursion ends, even if the stored links form
    // a loop.
    update_asm_node(fpu, nodes, *n.parent);
    Fpu const f(fpu);
    Node const& p = nodes[*n.parent];
    auto const [px, py, pz, pw] = p.world_rotation;
    auto const [lx, ly, lz, lw] = n.rotation;
    double const sp = p.world_scale;
    n.world_scale = nr(f, f.mul(sp, n.scale));
    // The child's offset is scaled by the parent and then rotated without building a matrix: a =
    // pw·q + p × q, and the rotated offset is pw·a + p·dot + p × a. A parent turned a quarter
    // about z takes (1, 0, 0) to (0, 1, 0).
    double const qx = f.mul(sp, n.position[0]), qy = f.mul(sp, n.position[1]), qz = f.mul(sp, n.position[2]);
    double const ax = f.add(f.sub(f.mul(qx, pw), f.mul(pz, qy)), f.mul(py, qz));
    double const ay = f.add(f.sub(f.mul(qy, pw), f.mul(px, qz)), f.mul(pz, qx));
    double const az = f.add(f.mul(px, qy), f.sub(f.mul(qz, pw), f.mul(py, qx)));
    double const dot = f.add(f.mul(px, qx), f.add(f.mul(py, qy), f.mul(pz, qz)));
    auto const& P = p.world_position;
    n.world_position = {
        nr(f, f.add(P[0], f.add(f.mul(pw, ax), f.sub(f.add(f.mul(px, dot), f.mul(py, az)), f.mul(pz, ay))))),
        nr(f, f.add(P[1], f.add(f.mul(pw, ay), f.sub(f.add(f.mul(pz, ax), f.mul(py, dot)), f.mul(px, az))))),
        nr(f, f.add(P[2], f.add(f.mul(pw, az), f.sub(f.add(f.mul(px, ay), f.mul(pz, dot)), f.mul(py, ax))))),
    };
    // The parent's rotation stands on the left of the product, so the local rotation acts first.
    n.world_rotation = {
        nr(f, f.sub(f.add(f.add(f.mul(pw, lx), f.mul(lw, px)), f.mul(py, lz)), f.mul(pz, ly))),
        nr(f, f.sub(f.add(f.add(f.mul(py, lw), f.mul(pw, ly)), f.mul(pz, lx)), f.mul(px, lz))),
        nr(f, f.sub(f.add(f.add(f.mul(pz, lw), f.mul(pw, lz)), f.mul(px, ly)), f.mul(py, lx))),
        nr(f, f.sub(f.sub(f.sub(f.mul(pw, lw), f.mul(lx, px)), f.mul(py, ly)), f.mul(pz, lz))),
    };
    n.updated = true;
}

Transformed transform_pii(std::uint8_t fpu, Camera const& cam, Node const& node, std::span<const Vec> vertices)
{
    Fpu const f(fpu);
    auto const [qx, qy, qz, qw] = cam.rotation;
    auto const [nx, ny, nz, nw] = node.world_rotation;
    double const dx = f.sub(node.world_position[0], cam.position[0]);
    double const dy = f.sub(node.world_position[1], cam.position[1]);
    double const dz = f.sub(node.world_position[2], cam.position[2]);
    // The signs of the cross product are the reverse of those in update_asm_node, so the offset is
    // turned by the inverse of the camera's rotation. T is thus the node's origin as the camera
    // sees it.
    double const ax = f.sub(f.add(f.mul(qw, dx), f.mul(qz, dy)), f.mul(qy, dz));
    double const ay = f.sub(f.add(f.mul(qw, dy), f.mul(qx, dz)), f.mul(qz, dx));
    double const az = f.sub(f.add(f.mul(qy, dx), f.mul(qw, dz)), f.mul(qx, dy));
    double const dot = f.add(f.mul(qx, dx), f.add(f.mul(qy, dy), f.mul(qz, dz)));
    double const Tx = nr(f, f.add(f.mul(qw, ax), f.add(f.mul(qz, ay), f.sub(f.mul(qx, dot), f.mul(qy, az)))));
    double const Ty = nr(f, f.add(f.mul(qw, ay), f.add(f.mul(qx, az), f.sub(f.mul(qy, dot), f.mul(qz, ax)))));
    double const Tz = nr(f, f.add(f.mul(qw, az), f.add(f.mul(qy, ax), f.sub(f.mul(qz, dot), f.mul(qx, ay)))));
    double const s = nr(f, node.world_scale);
    // r is the conjugate of the camera's rotation times the node's, the product qcmul forms, but
    // with its own order of additions. It takes node directions straight to camera directions.
    double const rx = nr(f, f.add(f.mul(ny, qz), f.sub(f.sub(f.mul(qw, nx), f.mul(qx, nw)), f.mul(nz, qy))));
    double const ry = nr(f, f.add(f.mul(qx, nz), f.sub(f.sub(f.mul(ny, qw), f.mul(qy, nw)), f.mul(qz, nx))));
    double const rz = nr(f, f.add(f.mul(qy, nx), f.sub(f.sub(f.mul(nz, qw), f.mul(qz, nw)), f.mul(qx, ny))));
    double const rw = nr(f, f.add(f.mul(nz, qz), f.add(f.add(f.mul(qx, nx), f.mul(qw, nw)), f.mul(ny, qy))));
    double const x2 = f.add(rx, rx), y2 = f.add(ry, ry), z2 = f.add(rz, rz);
    double const m[9] = {
        f.sub(1.0, f.add(f.mul(y2, ry), f.mul(z2, rz))),
        f.sub(f.mul(y2, rx), f.mul(rw, z2)),
        f.add(f.mul(y2, rw), f.mul(z2, rx)),
        f.add(f.mul(y2, rx), f.mul(rw, z2)),
        f.sub(1.0, f.add(f.mul(x2, rx), f.mul(z2, rz))),
        f.sub(f.mul(ry, z2), f.mul(x2, rw)),
        f.sub(f.mul(z2, rx), f.mul(y2, rw)),
        f.add(f.mul(ry, z2), f.mul(x2, rw)),
        f.sub(1.0, f.add(f.mul(x2, rx), f.mul(y2, ry))),
    };
    double M[9];
    for (int k = 0; k < 9; ++k)
        M[k] = nr(f, f.mul(nr(f, m[k]), s));
    Transformed out;
    out.stages.camera_points.reserve(vertices.size());
    out.stages.clip_codes.reserve(vertices.size());
    out.points.reserve(vertices.size());
    // Starts with all bits set, as the neutral value for the and in append.
    std::uint8_t all = 255;
    for (auto const& [x, y, z] : vertices) {
        double const X = f.add(f.add(f.add(f.mul(M[0], x), f.mul(M[1], y)), f.mul(M[2], z)), Tx);
        double const Y = f.add(f.add(f.add(f.mul(M[3], x), f.mul(M[4], y)), f.mul(M[5], z)), Ty);
        double const Z = f.add(f.add(f.add(f.mul(M[6], x), f.mul(M[7], y)), f.mul(M[8], z)), Tz);
        std::uint8_t code = 0;
        // The tests use X, Y and Z before nr, while the stored point gets the values after it; a
        // vertex right on a plane can therefore have a code that its stored coordinates would not
        // give.
        if (cam.near > Z)
            code |= kClipNear;
        if (cam.far < Z)
            code |= kClipFar;
        // The side limits are slopes, X per unit of Z, so multiplying by Z avoids a division: left
        // = -0.5 and Z = 4 put the limit at -2, and X = -3 is outside. Each side is tested on its
        // own, so at a negative Z a point can carry both the left and the right bit.
        if (f.mul(cam.left, Z) > X)
            code |= kClipLeft;
        if (f.mul(cam.right, Z) < X)
            code |= kClipRight;
        if (f.mul(cam.top, Z) > Y)
            code |= kClipTop;
        if (f.mul(cam.bottom, Z) < Y)
            code |= kClipBottom;
        append(out, nr(f, X), nr(f, Y), nr(f, Z), code, all);
    }
    out.stages.outside = vertices.empty() || all != 0;
    return out;
}

std::vector<std::uint8_t> back_faces_pii(std::uint8_t fpu, std::span<const std::array<std::uint16_t, 3>> faces, std::span<const Vec> points,
    std::span<std::uint8_t> codes)
{
    Fpu const f(fpu);
    std::vector<std::uint8_t> marks;
    marks.reserve(faces.size());
    for (auto const& face : faces) {
        Vec const p0 = corner(points, face[0]), p1 = corner(points, face[1]), p2 = corner(points, face[2]);
        double const e1x = f.sub(p1[0], p0[0]), e1y = f.sub(p1[1], p0[1]), e1z = f.sub(p1[2], p0[2]);
        double const e2x = f.sub(p2[0], p0[0]), e2y = f.sub(p2[1], p0[1]), e2z = f.sub(p2[2], p0[2]);
        // The normal is e1 × e2, and v is its dot product with a corner, the eye being at the
        // origin. Corners (0, 0, 5), (1, 0, 5), (0, 1, 5) give the normal (0, 0, 1) and v = 5, a
        // back face; swapping the last two gives -5, a front face.
        double const nx = f.sub(f.mul(e1y, e2z), f.mul(e1z, e2y));
        double const ny = f.sub(f.mul(e1z, e2x), f.mul(e1x, e2z));
        double const nz = f.sub(f.mul(e1x, e2y), f.mul(e1y, e2x));
        double const v = f.add(f.mul(p0[0], nx), f.add(f.mul(p0[2], nz), f.mul(p0[1], ny)));
        // Zero counts as front, so a face seen edge-on or without area stays here, while
        // back_faces_c marks it as back. A NaN fails the test and ends as a back face in both.
        if (v <= 0) {
            marks.push_back(0);
            mark_front(codes, face);
        } else {
            marks.push_back(kBackFace);
        }
    }
    return marks;
}

// ---- C path ----

Transformed Head::transform_c(Camera const& cam)
{
    // Without a valid head node the result has no points and counts as outside.
    if (head_node >= nodes.size()) {
        Transformed none;
        none.stages.outside = true;
        return none;
    }
    // Has to come before the world values of the node are read below.
    update(head_node);
    Fpu const f(fpu);
    Node const& node = nodes[head_node];
    auto const [qx, qy, qz, qw] = cam.rotation;
    // dx is left without nr while dy and dz go through it; the asymmetry shows in the last bits of
    // everything that follows.
    double const dx = f.sub(node.world_position[0], cam.position[0]);
    double const dy = nr(f, f.sub(node.world_position[1], cam.position[1]));
    double const dz = nr(f, f.sub(node.world_position[2], cam.position[2]));
    double const px = nr(f, f.sub(f.add(f.mul(qz, dy), f.mul(qw, dx)), f.mul(qy, dz)));
    double const py = nr(f, f.sub(f.add(f.mul(qx, dz), f.mul(dy, qw)), f.mul(dx, qz)));
    double const pz = nr(f, f.sub(f.add(f.mul(qw, dz), f.mul(qy, dx)), f.mul(qx, dy)));
    // pw is the negated dot product of q and the offset, which is why it is subtracted in Tx, Ty
    // and Tz. The result is the same vector as in transform_pii, with nr applied to each
    // intermediate.
    double const pw = nr(f, f.sub(f.sub(f.mul(-dy, qy), f.mul(dx, qx)), f.mul(qz, dz)));
    double const Tx = nr(f, f.add(f.mul(py, qz), f.sub(f.sub(f.mul(qw, px), f.mul(pw, qx)), f.mul(pz, qy))));
    double const Ty = nr(f, f.add(f.mul(qx, pz), f.sub(f.sub(f.mul(py, qw), f.mul(qy, pw)), f.mul(qz, px))));
    double const Tz = nr(f, f.add(f.mul(qy, px), f.sub(f.sub(f.mul(pz, qw), f.mul(qz, pw)), f.mul(qx, py))));
    // Outside single mode the scale goes in without nr, unlike in transform_pii.
    double const s = fpu == camera::kFpuSingle ? nr(f, node.world_scale) : node.world_scale;
    Matrix const R = qmat(fpu, qcmul(fpu, cam.rotation, node.world_rotation));
    double M[9];
    for (int k = 0; k < 9; ++k)
        M[k] = nr(f, f.mul(R[static_cast<std::size_t>(k)], s));
    Transformed out;
    out.stages.camera_points.reserve(vertices.size());
    out.stages.clip_codes.reserve(vertices.size());
    out.points.reserve(vertices.size());
    std::uint8_t all = 255;
    for (auto const& [x, y, z] : vertices) {
        // Here nr comes before the clip tests, so the codes agree with the stored double
        // coordinates.
        double const X = nr(f, f.add(f.add(f.add(f.mul(M[0], x), f.mul(M[1], y)), f.mul(M[2], z)), Tx));
        double const Y = nr(f, f.add(f.add(f.add(f.mul(M[3], x), f.mul(M[4], y)), f.mul(M[5], z)), Ty));
        double const Z = nr(f, f.add(f.add(f.add(f.mul(M[6], x), f.mul(M[7], y)), f.mul(M[8], z)), Tz));
        std::uint8_t code = 0;
        // Near and far exclude each other, and so do left and right, and top and bottom. With left
        // = -0.5, right = 0.5, Z = -4 and X = 0, this path sets the left bit alone, where
        // transform_pii sets both.
        if (Z < cam.near)
            code = kClipNear;
        else if (Z > cam.far)
            code = kClipFar;
        if (X < f.mul(cam.left, Z))
            code |= kClipLeft;
        else if (X > f.mul(cam.right, Z))
            code |= kClipRight;
        if (Y < f.mul(cam.top, Z))
            code |= kClipTop;
        else if (Y > f.mul(cam.bottom, Z))
            code |= kClipBottom;
        append(out, X, Y, Z, code, all);
    }
    out.stages.outside = vertices.empty() || all != 0;
    return out;
}

std::vector<std::uint8_t> Head::back_faces_c(std::span<const Vec> points, std::span<std::uint8_t> codes) const
{
    Fpu const f(fpu);
    std::vector<std::uint8_t> marks;
    marks.reserve(faces.size());
    for (auto const& face : faces) {
        Vec const p0 = corner(points, face[0]), p1 = corner(points, face[1]), p2 = corner(points, face[2]);
        // Edges and normal pass through nr at each step here, which can tip the sign of v for a
        // face seen almost edge-on.
        double const e1x = nr(f, f.sub(p1[0], p0[0])), e1y = nr(f, f.sub(p1[1], p0[1])), e1z = nr(f, f.sub(p1[2], p0[2]));
        double const e2x = nr(f, f.sub(p2[0], p0[0])), e2y = nr(f, f.sub(p2[1], p0[1])), e2z = nr(f, f.sub(p2[2], p0[2]));
        double const nx = nr(f, f.sub(f.mul(e1y, e2z), f.mul(e1z, e2y)));
        double const ny = nr(f, f.sub(f.mul(e1z, e2x), f.mul(e1x, e2z)));
        double const nz = nr(f, f.sub(f.mul(e1x, e2y), f.mul(e1y, e2x)));
        double v;
        // The three products are added in a different order in single mode; with rounding after
        // each addition the order can decide the sign of a v close to 0.
        if (fpu == camera::kFpuSingle)
            v = f.add(f.add(f.mul(p0[2], nz), f.mul(p0[1], ny)), f.mul(p0[0], nx));
        else
            v = f.add(f.mul(p0[0], nx), f.add(f.mul(p0[2], nz), f.mul(p0[1], ny)));
        // Strictly below zero, so a face with v = 0 gets kBackFace and its corners keep their clip
        // codes.
        if (v < 0) {
            marks.push_back(0);
            mark_front(codes, face);
        } else {
            marks.push_back(kBackFace);
        }
    }
    return marks;
}

} // namespace quelvara2_engine::head
