// The two geometry paths: node placement, camera-space vertices and clip
// codes, and back faces, against a double-precision reference and the
// rules that set the paths apart.
#include "quelvara2_engine/head/head.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace head_transform_test {

namespace {

using namespace quelvara2_engine::head;
namespace db = quelvara2_data::db;

// ---- Reference in double ----

Quat hamilton(Quat const& a, Quat const& b)
{
    // Quaternions are stored x, y, z, w with the scalar last. The product a·b turns by b first and
    // then by a, so a parent's rotation goes on the left. As a check, {1, 0, 0, 0} times {0, 1, 0,
    // 0} gives {0, 0, 1, 0}.
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
        a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
        a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2],
    };
}
// This is the inverse only for a quaternion of length 1, which is why the random rotations go
// through unit first.
Quat conj(Quat const& q) { return { -q[0], -q[1], -q[2], q[3] }; }
Vec rotate(Quat const& q, Vec const& v)
{
    // The vector becomes a quaternion with scalar 0 and is multiplied as q·v·q*. The half turn {0,
    // 1, 0, 0} takes {1, 0, 0} to {-1, 0, 0}.
    Quat r = hamilton(hamilton(q, { v[0], v[1], v[2], 0 }), conj(q));
    return { r[0], r[1], r[2] };
}

// Normalizes in double and then rounds to float, so the reference and the tested code start from
// the same float values. The input must not be all zero, as the length is a divisor.
Quat unit(float x, float y, float z, float w)
{
    double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    return q64(float(x / n), float(y / n), float(z / n), float(w / n));
}

Camera camera_of(Quat rotation, Vec position, float near = 1, float far = 100, std::uint8_t fpu = 0)
{
    db::Camera c;
    // The position is split: x and y follow the four rotation values, and z goes into extra. The
    // tests pass values that are already exact floats, so narrowing them here loses nothing.
    c.points = { float(rotation[0]), float(rotation[1]), float(rotation[2]), float(rotation[3]), float(position[0]), float(position[1]) };
    c.extra = float(position[2]);
    c.fov = 1.5707963705062866f;
    c.near = near;
    c.far = far;
    return Camera::create(fpu, c);
}

// The parent stays at its default, which makes the node a root; tests that need a child set the
// parent afterwards.
Node root_at(Vec position, Quat rotation = { 0, 0, 0, 1 }, double scale = 1)
{
    Node n;
    n.rotation = rotation;
    n.position = position;
    n.scale = scale;
    return n;
}

// A head of one node whose mesh is the given vertices and faces.
Head head_of(std::vector<Node> nodes, std::size_t head_node, std::vector<Vec> vertices, std::uint8_t fpu, bool c_path)
{
    Head h;
    h.nodes = std::move(nodes);
    h.head_node = head_node;
    h.vertices = std::move(vertices);
    h.fpu = fpu;
    h.c_path = c_path ? 1 : 0;
    return h;
}

// Runs either path from node placement to camera-space points. The head is changed: its nodes
// receive their world values.
Transformed transform(Head& h, Camera const& c)
{
    if (h.c_path)
        return h.transform_c(c);
    // On this path placement is a separate step and must come first: transform_pii is handed only
    // the one node, not the list in which its parent would be found.
    update_asm_node(h.fpu, h.nodes, h.head_node);
    return transform_pii(h.fpu, c, h.nodes[h.head_node], h.vertices);
}

TEST(HeadTransform, WorkedPointBothPaths)
{
    for (bool c_path : { false, true })
        for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
            Head h = head_of({ root_at({ 0, 0, 10 }) }, 0, { { 1, 2, 3 } }, fpu, c_path);
            auto t = transform(h, camera_of({ 0, 0, 0, 1 }, { 0, 0, 0 }));
            ASSERT_EQ(t.points.size(), 1u);
            // The root's depth of 10 is added to the vertex's 3; x and y pass through unchanged.
            EXPECT_EQ(t.points[0], (Vec { 1, 2, 13 }));
            EXPECT_EQ(t.stages.camera_points[0], (std::array<float, 3> { 1, 2, 13 }));
            EXPECT_EQ(t.stages.clip_codes[0], 0);
            EXPECT_FALSE(t.stages.outside);
            EXPECT_TRUE(t.stages.projected.empty());
            EXPECT_TRUE(h.nodes[0].updated);
        }
}

TEST(HeadTransform, AgainstDoubleReference)
{
    // The fixed seed repeats the same rounds on every run, so a failing round number can be found
    // again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int round = 0; round < 40; ++round) {
        Quat const cam_rot = unit(u(rng), u(rng), u(rng), u(rng));
        Vec const cam_pos = v64(u(rng) * 5, u(rng) * 5, u(rng) * 5);
        Quat const root_rot = unit(u(rng), u(rng), u(rng), u(rng));
        Quat const child_rot = unit(u(rng), u(rng), u(rng), u(rng));
        Vec const root_pos = v64(u(rng) * 5, u(rng) * 5, u(rng) * 5);
        Vec const child_pos = v64(u(rng) * 2, u(rng) * 2, u(rng) * 2);
        // The root's scale stays within 0.5 to 2.5 and the child's within 0.7 to 1.7, which keeps
        // this test away from the special case of a parent scale of 0.
        double const root_scale = float(1.5 + u(rng)), child_scale = float(1.2 + 0.5 * u(rng));
        std::vector<Vec> vertices;
        for (int i = 0; i < 8; ++i)
            vertices.push_back(v64(u(rng), u(rng), u(rng)));
        // Reference: world = parent ∘ child, camera space = inverse camera.
        Quat const world_rot = hamilton(root_rot, child_rot);
        // The child's position is scaled and turned by the root alone. The child's own rotation
        // and scale act only on the vertices.
        Vec const rp = rotate(root_rot, { child_pos[0] * root_scale, child_pos[1] * root_scale, child_pos[2] * root_scale });
        Vec const world_pos { root_pos[0] + rp[0], root_pos[1] + rp[1], root_pos[2] + rp[2] };
        double const world_scale = root_scale * child_scale;
        for (bool c_path : { false, true })
            for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
                Node root = root_at(root_pos, root_rot, root_scale);
                Node child = root_at(child_pos, child_rot, child_scale);
                child.parent = 0;
                // The head is built anew for each path and mode, because a node that is already
                // marked as updated keeps its old placement.
                Head h = head_of({ root, child }, 1, vertices, fpu, c_path);
                auto const t = transform(h, camera_of(cam_rot, cam_pos, 1, 100, fpu));
                // The bound grows with the coordinate: at a reference value of 9 it is ten times
                // tol. Mode 1 is allowed ten times the error of the others.
                double const tol = fpu == 1 ? 2e-4 : 2e-5;
                EXPECT_NEAR(h.nodes[1].world_scale, world_scale, 1e-5);
                // Compared component by component, so the sign counts as well: -q is the same
                // rotation but would fail.
                for (std::size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(h.nodes[1].world_rotation[k], world_rot[k], 1e-5);
                for (std::size_t i = 0; i < vertices.size(); ++i) {
                    Vec const wv = rotate(world_rot, vertices[i]);
                    Vec const d { world_pos[0] + world_scale * wv[0] - cam_pos[0], world_pos[1] + world_scale * wv[1] - cam_pos[1],
                        world_pos[2] + world_scale * wv[2] - cam_pos[2] };
                    Vec const ref = rotate(conj(cam_rot), d);
                    for (std::size_t k = 0; k < 3; ++k)
                        EXPECT_NEAR(t.points[i][k], ref[k], tol * (1 + std::fabs(ref[k])))
                            << "round " << round << " path " << c_path << " mode " << int(fpu);
                }
            }
    }
}

TEST(HeadTransform, ClipCodeTable)
{
    struct Case {
        Vec vertex;
        float near, far;
        std::uint8_t c_code, pii_code;
    };
    // As the rows show, 1 and 4 are the low and high x sides, 2 and 8 the low and high y sides, 16
    // is near and 32 far. Codes add up: x -5 at depth 0.5 is 16 + 1 = 17. The last row has depth
    // 7, which is both nearer than 10 and farther than 5.
    std::vector<Case> const cases {
        { { 0, 0, 10 }, 1, 100, 0, 0 },
        { { 0, 0, 0.5 }, 1, 100, 16, 16 },
        { { -20, 0, 10 }, 1, 100, 1, 1 },
        { { 20, 0, 10 }, 1, 100, 4, 4 },
        { { 0, -20, 10 }, 1, 100, 2, 2 },
        { { 0, 20, 10 }, 1, 100, 8, 8 },
        { { 0, 0, 200 }, 1, 100, 32, 32 },
        { { -5, 0, 0.5 }, 1, 100, 17, 17 },
        // Behind the camera the second path tests every plane on its own.
        { { 0, 0, -10 }, 1, 100, 16 | 1 | 2, 16 | 1 | 2 | 4 | 8 },
        // Near beyond far: the first path keeps only the near bit.
        { { 0, 0, 7 }, 10, 5, 16, 16 | 32 },
    };
    for (auto const& c : cases)
        for (bool c_path : { false, true })
            for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
                Head h = head_of({ root_at({ 0, 0, 0 }) }, 0, { c.vertex }, fpu, c_path);
                auto t = transform(h, camera_of({ 0, 0, 0, 1 }, { 0, 0, 0 }, c.near, c.far, fpu));
                EXPECT_EQ(t.stages.clip_codes[0], c_path ? c.c_code : c.pii_code)
                    << c.vertex[0] << ',' << c.vertex[1] << ',' << c.vertex[2] << " path " << c_path << " mode " << int(fpu);
                // With a single vertex, the planes shared by all vertices are just its own code,
                // so any bit puts the mesh outside.
                EXPECT_EQ(t.stages.outside, t.stages.clip_codes[0] != 0);
            }
}

TEST(HeadTransform, OutsideNeedsOnePlaneForAll)
{
    for (bool c_path : { false, true }) {
        // All three vertices are past the low x side, so they share bit 1, although their y values
        // differ.
        Head left = head_of({ root_at({ 0, 0, 0 }) }, 0, { { -30, 0, 10 }, { -40, 5, 10 }, { -50, -5, 20 } }, 0, c_path);
        EXPECT_TRUE(transform(left, camera_of({ 0, 0, 0, 1 }, { 0, 0, 0 })).stages.outside);
        // Three vertices are outside, but past different sides, and the first is in view with code
        // 0; no bit is common to all four.
        Head spread = head_of({ root_at({ 0, 0, 0 }) }, 0, { { 0, 0, 10 }, { -40, 0, 10 }, { 40, 0, 10 }, { 0, 40, 10 } }, 0, c_path);
        EXPECT_FALSE(transform(spread, camera_of({ 0, 0, 0, 1 }, { 0, 0, 0 })).stages.outside);
        // With no vertices there is none to rule a plane out, so an empty mesh counts as outside.
        Head empty = head_of({ root_at({ 0, 0, 0 }) }, 0, {}, 0, c_path);
        EXPECT_TRUE(transform(empty, camera_of({ 0, 0, 0, 1 }, { 0, 0, 0 })).stages.outside);
    }
}

TEST(HeadTransform, NodeUpdateOncePerPass)
{
    for (bool c_path : { false, true }) {
        Node root = root_at({ 1, 2, 3 }, { 0, 0, 0, 1 }, 2);
        Node child = root_at({ 1, 0, 0 }, { 0, 0, 0, 1 }, 1);
        child.parent = 0;
        Head h = head_of({ root, child }, 1, {}, 0, c_path);
        auto place = [&] {
            if (c_path)
                h.update(1);
            else
                update_asm_node(0, h.nodes, 1);
        };
        // Asking for node 1 places its parent as well. The child's x is 1 · 2 + 1 = 3, from the
        // root's scale and position.
        place();
        EXPECT_EQ(h.nodes[0].world_position, (Vec { 1, 2, 3 }));
        EXPECT_EQ(h.nodes[0].world_scale, 2.0);
        EXPECT_EQ(h.nodes[1].world_position, (Vec { 3, 2, 3 }));
        EXPECT_EQ(h.nodes[1].world_scale, 2.0);
        h.nodes[1].position = { 5, 5, 5 };
        place();
        // A second placement would give {11, 12, 13}; the old value stays because the node is
        // already marked as updated.
        EXPECT_EQ(h.nodes[1].world_position, (Vec { 3, 2, 3 }));
        // A parent of world scale 0: the first path keeps the child's at 1.
        Node zero = root_at({ 0, 0, 0 }, { 0, 0, 0, 1 }, 0);
        Node kid = root_at({ 1, 0, 0 });
        kid.parent = 0;
        Head z = head_of({ zero, kid }, 1, {}, 0, c_path);
        if (c_path) {
            z.update(1);
            EXPECT_EQ(z.nodes[1].world_scale, 1.0);
        } else {
            update_asm_node(0, z.nodes, 1);
            EXPECT_EQ(z.nodes[1].world_scale, 0.0);
        }
    }
}

TEST(HeadTransform, BackFaces)
{
    // Three faces seen from the origin at depth 10: toward the camera,
    // away from it, and edge-on (its plane holds the camera).
    std::vector<Vec> const points { { 0, 0, 10 }, { 0, 1, 10 }, { 1, 0, 10 }, { 0, 0, 5 }, { 0, 0, 20 }, { 3, 3, 3 } };
    // For 0, 1, 2 the normal (b - a) × (c - a) is {0, 0, -1}, and its dot product with a corner is
    // -10: a front face. The reversed order gives +10. Corners 0, 3 and 4 lie on one line through
    // the camera, so their product is 0, and there the two paths differ.
    std::vector<std::array<std::uint16_t, 3>> const faces { { 0, 1, 2 }, { 0, 2, 1 }, { 0, 3, 4 }, { 0, 1, 999 } };
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        std::vector<std::uint8_t> pii_codes { 1, 2, 4, 8, 16, 32 };
        auto const pii = back_faces_pii(fpu, faces, points, pii_codes);
        // The last face's missing corner is the origin: its plane holds the
        // camera, so it is edge-on too.
        EXPECT_EQ(pii, (std::vector<std::uint8_t> { 0, 0x40, 0, 0 }));
        // Each corner of a face that is kept has its clip code replaced by 128, not combined with
        // it. Here the edge-on faces are kept, so vertices 3 and 4 are marked too; vertex 5 is in
        // no face.
        EXPECT_EQ(pii_codes, (std::vector<std::uint8_t> { 128, 128, 128, 128, 128, 32 }));
        Head h;
        h.faces = faces;
        h.fpu = fpu;
        std::vector<std::uint8_t> c_codes { 1, 2, 4, 8, 16, 32 };
        auto const c = h.back_faces_c(points, c_codes);
        // This path drops edge-on faces, and the face with the missing corner as well. Only face 0
        // marks its corners, and the other codes stay.
        EXPECT_EQ(c, (std::vector<std::uint8_t> { 0, 0x40, 0x40, 0x40 }));
        EXPECT_EQ(c_codes, (std::vector<std::uint8_t> { 128, 128, 128, 8, 16, 32 }));
    }
    // A NaN corner makes a back face on both paths.
    std::vector<Vec> const nan_points { { NAN, 0, 10 }, { 0, 1, 10 }, { 1, 0, 10 } };
    std::vector<std::uint8_t> codes(3, 0);
    // A comparison with NaN is false, so the face can't pass as a front face, even on this path,
    // which keeps a product of 0.
    EXPECT_EQ(back_faces_pii(0, std::vector<std::array<std::uint16_t, 3>> { { 0, 1, 2 } }, nan_points, codes)[0], 0x40);
}

} // namespace

} // namespace head_transform_test
