// The second path's node update, transform and back faces and the
// projection, compared bit for bit with the same formulas written in the
// processor's own arithmetic: f64 to nearest (mode 0), f32 (mode 1), and f64
// with the rounding direction set toward zero (mode 2).
#include "quelvara2_engine/head/head.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <random>

namespace head_exact_test {

namespace {

using namespace quelvara2_engine::head;

// Runs the reference in mode 2's rounding direction, restoring it after.
template<class F>
auto toward_zero_if(bool on, F&& f)
{
    // The caller's direction is saved rather than assumed to be nearest, so that the rest of the
    // test runs as before. With on false nothing changes, and f runs in whatever direction is
    // already set.
    int const old = std::fegetround();
    if (on)
        std::fesetround(FE_TOWARDZERO);
    // f has to return a value, as its result is held here until the old direction is back. This is
    // why the check lambdas below end in return 0.
    auto r = f();
    std::fesetround(old);
    return r;
}

// T: double for modes 0 and 2, float for mode 1. f32() narrows (by the
// current rounding direction).
template<class T>
struct Ref {
    // Through memory, so that the compiler cannot fold the narrowing into
    // the operations around it.
    static double f32(T v)
    {
        // For T = float the cast changes nothing. For T = double this is where a value loses its
        // extra bits, and in mode 2 they are cut off toward zero.
        volatile float f = static_cast<float>(v);
        return static_cast<double>(f);
    }
    // Brings an engine value into the arithmetic type. Each formula converts its inputs first, so
    // that in mode 1 no operation is carried out in double by accident.
    static T in(double v) { return static_cast<T>(v); }

    // p, P and sp are the parent's rotation, position and scale; l, pos and scale are the child's
    // own. The result holds position in 0 to 2, rotation as x, y, z, w in 3 to 6 and scale in 7.
    // Floating-point addition is not associative, so the parentheses belong to the expected
    // result: regrouping a sum can change its last bit and fail the test.
    static std::array<double, 8> node(Quat const& p, Vec const& P, double sp, Quat const& l, Vec const& pos, double scale)
    {
        T const px = in(p[0]), py = in(p[1]), pz = in(p[2]), pw = in(p[3]);
        T const lx = in(l[0]), ly = in(l[1]), lz = in(l[2]), lw = in(l[3]);
        T const s = in(sp);
        double const ws = f32(s * in(scale));
        // The child's offset is stretched by the parent's scale alone; the child's own scale only
        // enters ws.
        T const qx = s * in(pos[0]), qy = s * in(pos[1]), qz = s * in(pos[2]);
        // First half of rotating q by p: a = pw * q + p x q, and dot = p . q. The return adds P +
        // pw * a + dot * p + p x a. With p = (0, 0, 1, 0), a half turn about z, and q = (1, 0, 0),
        // a is (0, 1, 0) and dot is 0, so x becomes P[0] - 1.
        T const ax = ((qx * pw - pz * qy) + py * qz);
        T const ay = ((qy * pw - px * qz) + pz * qx);
        T const az = (px * qy + (qz * pw - py * qx));
        T const dot = (px * qx + (py * qy + pz * qz));
        return {
            f32(in(P[0]) + (pw * ax + ((px * dot + py * az) - pz * ay))),
            f32(in(P[1]) + (pw * ay + ((pz * ax + py * dot) - px * az))),
            f32(in(P[2]) + (pw * az + ((px * ay + pz * dot) - py * ax))),
            f32(((pw * lx + lw * px) + py * lz) - pz * ly),
            f32(((py * lw + pw * ly) + pz * lx) - px * lz),
            f32(((pz * lw + pw * lz) + px * ly) - py * lx),
            f32(((pw * lw - lx * px) - py * ly) - pz * lz),
            ws,
        };
    }

    // Turns the vertices into camera space and gives each a clip code. The node's world fields
    // must already be filled in, as the parent is not looked at here.
    static std::pair<std::vector<Vec>, std::vector<std::uint8_t>> transform(Camera const& c, Node const& n, std::vector<Vec> const& vs)
    {
        T const qx = in(c.rotation[0]), qy = in(c.rotation[1]), qz = in(c.rotation[2]), qw = in(c.rotation[3]);
        T const nx = in(n.world_rotation[0]), ny = in(n.world_rotation[1]), nz = in(n.world_rotation[2]), nw = in(n.world_rotation[3]);
        T const dx = in(n.world_position[0]) - in(c.position[0]);
        T const dy = in(n.world_position[1]) - in(c.position[1]);
        T const dz = in(n.world_position[2]) - in(c.position[2]);
        // The same two-step rotation as in node, but with the cross products negated, which
        // applies the inverse of the camera's rotation to the offset d.
        T const ax = ((qw * dx + qz * dy) - qy * dz);
        T const ay = ((qw * dy + qx * dz) - qz * dx);
        T const az = ((qy * dx + qw * dz) - qx * dy);
        T const dot = (qx * dx + (qy * dy + qz * dz));
        T const tx = in(f32(qw * ax + (qz * ay + (qx * dot - qy * az))));
        T const ty = in(f32(qw * ay + (qx * az + (qy * dot - qz * ax))));
        T const tz = in(f32(qw * az + (qy * ax + (qz * dot - qx * ay))));
        T const s = in(f32(in(n.world_scale)));
        // Conjugate of the camera's rotation times the node's, giving the node's rotation as seen
        // from the camera. The w part is therefore the plain dot product of the two.
        T const rx = in(f32(ny * qz + ((qw * nx - qx * nw) - nz * qy)));
        T const ry = in(f32(qx * nz + ((ny * qw - qy * nw) - qz * nx)));
        T const rz = in(f32(qy * nx + ((nz * qw - qz * nw) - qx * ny)));
        T const rw = in(f32(nz * qz + ((qx * nx + qw * nw) + ny * qy)));
        T const x2 = rx + rx, y2 = ry + ry, z2 = rz + rz;
        // Rotation matrix by rows, from the doubled components. It assumes a quaternion of unit
        // length, since nothing here divides by the length.
        T const m[9] = {
            T(1) - (y2 * ry + z2 * rz), y2 * rx - rw * z2, y2 * rw + z2 * rx,
            y2 * rx + rw * z2, T(1) - (x2 * rx + z2 * rz), ry * z2 - x2 * rw,
            z2 * rx - y2 * rw, ry * z2 + x2 * rw, T(1) - (x2 * rx + y2 * ry),
        };
        T M[9];
        // Each entry is narrowed twice, before and after the scale. Dropping the inner narrowing
        // would leave one rounding instead of two and could change the last bit in modes 0 and 2.
        for (int k = 0; k < 9; ++k)
            M[k] = in(f32(in(f32(m[k])) * s));
        std::vector<Vec> out;
        std::vector<std::uint8_t> codes;
        for (auto const& v : vs) {
            T const x = in(v[0]), y = in(v[1]), z = in(v[2]);
            T const X = ((M[0] * x + M[1] * y) + M[2] * z) + tx;
            T const Y = ((M[3] * x + M[4] * y) + M[5] * z) + ty;
            T const Z = ((M[6] * x + M[7] * y) + M[8] * z) + tz;
            std::uint8_t code = 0;
            // The six tests are independent and strict, so a point exactly on a plane gets no bit.
            // They use X, Y and Z before narrowing, unlike the stored points. Opposite bits can
            // meet when Z is negative: with left -1, right 1, X = 0 and Z = -2, the limits are 2
            // and -2, and both 1 and 4 are set.
            code |= in(c.near) > Z ? 16 : 0;
            code |= in(c.far) < Z ? 32 : 0;
            code |= in(c.left) * Z > X ? 1 : 0;
            code |= in(c.right) * Z < X ? 4 : 0;
            code |= in(c.top) * Z > Y ? 2 : 0;
            code |= in(c.bottom) * Z < Y ? 8 : 0;
            out.push_back({ f32(X), f32(Y), f32(Z) });
            codes.push_back(code);
        }
        return { out, codes };
    }

    // Takes camera-space points, so the eye is at the origin and the sign of a . (e1 x e2) tells
    // which way the face is turned. For a = (0, 0, 2), b = (1, 0, 2), c = (0, 1, 2) the normal is
    // (0, 0, 1) and v = 2, giving 0x40; with b and c swapped v = -2, giving 0.
    static std::vector<std::uint8_t> back_faces(std::vector<std::array<std::uint16_t, 3>> const& faces, std::vector<Vec> const& p)
    {
        std::vector<std::uint8_t> marks;
        for (auto const& f : faces) {
            auto const& a = p[f[0]];
            auto const& b = p[f[1]];
            auto const& c = p[f[2]];
            T const e1x = in(b[0]) - in(a[0]), e1y = in(b[1]) - in(a[1]), e1z = in(b[2]) - in(a[2]);
            T const e2x = in(c[0]) - in(a[0]), e2y = in(c[1]) - in(a[1]), e2z = in(c[2]) - in(a[2]);
            T const nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
            T const v = in(a[0]) * nx + (in(a[2]) * nz + in(a[1]) * ny);
            // A face seen edge on or without area has v = 0 and is marked 0 here, whereas
            // RefC::back_faces marks it 0x40.
            marks.push_back(v <= 0 ? 0 : 0x40);
        }
        return marks;
    }
};


// The first path's formulas in the processor's arithmetic.
template<class T>
struct RefC {
    using R = Ref<T>;
    // Rounds to float precision but stays in T. In float it changes nothing; in double, each place
    // with or without n decides whether an intermediate keeps its extra bits, so the calls cannot
    // be added or removed for tidiness.
    static T n(T v) { return R::in(R::f32(v)); }

    // Product a * b with components in x, y, z, w order; for a node, a is the parent's rotation
    // and b the child's.
    static std::array<T, 4> qmul(std::array<T, 4> a, std::array<T, 4> b)
    {
        auto [ax, ay, az, aw] = a;
        auto [bx, by, bz, bw] = b;
        return { n(((ax * bw + ay * bz) + aw * bx) - az * by), n(((ay * bw + aw * by) + az * bx) - ax * bz),
            n(((aw * bz + az * bw) + ax * by) - ay * bx), n(((aw * bw - ax * bx) - ay * by) - az * bz) };
    }
    // Conjugate of a times b, so with the camera's rotation as a it gives the node's rotation
    // relative to the camera.
    static std::array<T, 4> qcmul(std::array<T, 4> a, std::array<T, 4> b)
    {
        auto [ax, ay, az, aw] = a;
        auto [bx, by, bz, bw] = b;
        return { n(((aw * bx - ax * bw) - ay * bz) + az * by), n(((aw * by - ay * bw) - az * bx) + ax * bz),
            n(((aw * bz - az * bw) - ax * by) + ay * bx), n(((aw * bw + ax * bx) + az * bz) + ay * by) };
    }
    static std::array<T, 9> qmat(std::array<T, 4> q)
    {
        auto [x, y, z, w] = q;
        T const x2 = x + x, y2 = n(y + y), z2 = n(z + z);
        // The products stay wide here and are narrowed where they are used, not always alike: zz
        // enters the first entry wide but the fifth one narrowed. Narrowing them once on this line
        // would change results in double.
        T const xx = x * x2, xy = x * y2, xz = x * z2, yy = y * y2, yz = y * z2, zz = z * z2, wx = w * x2, wy = w * y2, wz = w * z2;
        return { n(T(1) - (zz + n(yy))), n(xy - n(wz)), n(n(wy) + n(xz)), n(xy + n(wz)), n(T(1) - (xx + n(zz))), n(n(yz) - n(wx)),
            n(n(xz) - n(wy)), n(n(wx) + n(yz)), n(T(1) - (xx + n(yy))) };
    }
    static std::array<T, 4> q(Quat const& v) { return { R::in(v[0]), R::in(v[1]), R::in(v[2]), R::in(v[3]) }; }

    // Child world fields from the parent's: position, rotation, scale.
    static std::array<double, 8> node(Node const& p, Node const& c)
    {
        auto const [px, py, pz, pw] = q(p.world_rotation);
        T const bx = R::in(p.world_position[0]), by = R::in(p.world_position[1]), bz = R::in(p.world_position[2]);
        T const cs = R::in(p.world_scale);
        // X and Y are narrowed but Z is not, and the terms below inherit that difference.
        T const X = n(cs * R::in(c.position[0])), Y = n(cs * R::in(c.position[1])), Z = cs * R::in(c.position[2]);
        // The same rotation as Ref::node under other names: D, E and A are the x, y and z parts of
        // the half-way vector, and B is the dot product.
        T const A = n(px * Y + (pw * Z - X * py));
        T const B = px * X + (Z * pz + Y * py);
        T const D = n(Z * py + (pw * X - Y * pz));
        T const E = n(X * pz + (pw * Y - px * Z));
        auto const r = qmul(q(p.world_rotation), q(c.rotation));
        T const s = cs * R::in(c.scale);
        // The inner sum is narrowed for x and y before the parent's position is added, but not for
        // z. A scale product of zero is replaced by 1, which Ref::node does not do.
        return { R::f32(bx + n((A * py + (px * B + pw * D)) - E * pz)), R::f32(by + n((B * py + (D * pz + pw * E)) - px * A)),
            R::f32(bz + ((px * E + (B * pz + pw * A)) - D * py)), double(r[0]), double(r[1]), double(r[2]), double(r[3]),
            s == 0 ? 1.0 : R::f32(s) };
    }

    static std::pair<std::vector<Vec>, std::vector<std::uint8_t>> transform(Camera const& c, Node const& nd, std::vector<Vec> const& vs)
    {
        auto const [qx, qy, qz, qw] = q(c.rotation);
        T const dx = R::in(nd.world_position[0]) - R::in(c.position[0]);
        T const dy = n(R::in(nd.world_position[1]) - R::in(c.position[1]));
        T const dz = n(R::in(nd.world_position[2]) - R::in(c.position[2]));
        T const px = n((qz * dy + qw * dx) - qy * dz), py = n((qx * dz + dy * qw) - dx * qz), pz = n((qw * dz + qy * dx) - qx * dy);
        // Here the dot product is carried negated, so the lines below subtract pw where
        // Ref::transform adds dot.
        T const pw = n(((-dy) * qy - dx * qx) - qz * dz);
        T const tx = n(py * qz + ((qw * px - pw * qx) - pz * qy));
        T const ty = n(qx * pz + ((py * qw - qy * pw) - qz * px));
        T const tz = n(qy * px + ((pz * qw - qz * pw) - qx * py));
        auto const m = qmat(qcmul(q(c.rotation), q(nd.world_rotation)));
        T const s = R::in(nd.world_scale);
        T M[9];
        for (int k = 0; k < 9; ++k)
            M[k] = n(m[static_cast<std::size_t>(k)] * s);
        std::vector<Vec> out;
        std::vector<std::uint8_t> codes;
        for (auto const& v : vs) {
            T const x = R::in(v[0]), y = R::in(v[1]), z = R::in(v[2]);
            // Narrowed before the clip tests, so codes and stored points come from the same
            // values, unlike in Ref::transform.
            T const X = n(((M[0] * x + M[1] * y) + M[2] * z) + tx);
            T const Y = n(((M[3] * x + M[4] * y) + M[5] * z) + ty);
            T const Z = n(((M[6] * x + M[7] * y) + M[8] * z) + tz);
            // Each pair is a chain, so at most one bit per axis is set and near, left and top win.
            // With left -1, right 1, X = 0 and Z = -2, only 1 is set for x, where Ref::transform
            // sets 1 and 4.
            std::uint8_t code = Z < R::in(c.near) ? 16 : Z > R::in(c.far) ? 32 : 0;
            code |= X < R::in(c.left) * Z ? 1 : X > R::in(c.right) * Z ? 4 : 0;
            code |= Y < R::in(c.top) * Z ? 2 : Y > R::in(c.bottom) * Z ? 8 : 0;
            out.push_back({ double(X), double(Y), double(Z) });
            codes.push_back(code);
        }
        return { out, codes };
    }

    static std::vector<std::uint8_t> back_faces(std::vector<std::array<std::uint16_t, 3>> const& faces, std::vector<Vec> const& p)
    {
        std::vector<std::uint8_t> marks;
        for (auto const& f : faces) {
            auto const& a = p[f[0]];
            auto const& b = p[f[1]];
            auto const& c = p[f[2]];
            // Edges and normal are narrowed at each step, while Ref::back_faces keeps them in T up
            // to the sign test.
            T const e1x = n(R::in(b[0]) - R::in(a[0])), e1y = n(R::in(b[1]) - R::in(a[1])), e1z = n(R::in(b[2]) - R::in(a[2]));
            T const e2x = n(R::in(c[0]) - R::in(a[0])), e2y = n(R::in(c[1]) - R::in(a[1])), e2z = n(R::in(c[2]) - R::in(a[2]));
            T const nx = n(e1y * e2z - e1z * e2y), ny = n(e1z * e2x - e1x * e2z), nz = n(e1x * e2y - e1y * e2x);
            T v;
            // Both branches add the z and y terms first and the x term last.
            if constexpr (sizeof(T) == 4)
                v = (R::in(a[2]) * nz + R::in(a[1]) * ny) + R::in(a[0]) * nx;
            else
                v = R::in(a[0]) * nx + (R::in(a[2]) * nz + R::in(a[1]) * ny);
            // Strictly less, so v = 0 gives 0x40.
            marks.push_back(v < 0 ? 0 : 0x40);
        }
        return marks;
    }
};

// Projects each point without regard to clip codes, including those behind the camera. With cx =
// 160, fx = 100, x = 1 and z = 2, u is 0.5 and the result is 210.
template<class T>
std::vector<Projected> ref_project(Camera const& c, std::vector<Vec> const& pts)
{
    std::vector<Projected> out;
    for (auto const& [x, y, z] : pts) {
        double const u = 1.0 / z; // f64 in every mode
        if constexpr (sizeof(T) == 4) {
            float const uf = static_cast<float>(u);
            // Mode 1 is not float throughout: fx * x is narrowed, then multiplied by uf and added
            // to cx in double, and only the sum is narrowed again.
            float const X = static_cast<float>(c.cx + double(static_cast<float>(c.fx * x) * uf));
            float const Y = static_cast<float>(c.cy + double(static_cast<float>(c.fy * y) * uf));
            float const D = static_cast<float>(c.z_scale - double(static_cast<float>(c.z_offset * uf)));
            out.push_back({ X, Y, D, uf });
        } else {
            // Here u keeps its full precision in the three formulas and is narrowed only when
            // stored.
            out.push_back({ Ref<T>::f32(c.cx + (c.fx * x) * u), Ref<T>::f32(c.cy + (c.fy * y) * u), Ref<T>::f32(c.z_scale - c.z_offset * u),
                Ref<T>::f32(u) });
        }
    }
    return out;
}

Quat unit(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1, 1);
    // Separate declarators are evaluated in order, so x, y, z and w take four successive draws.
    // The length is one only to float precision.
    float x = u(rng), y = u(rng), z = u(rng), w = u(rng);
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    return q64(x / n, y / n, z / n, w / n);
}

// One random round of the bit-for-bit tests: the camera's placement, a root
// node, its child and twelve vertices, drawn in that order.
struct Scene {
    Node root;
    Node child;
    std::vector<Vec> vertices;
};

// Writes only points and extra of sc; fov, near and far stay as the test set them, so one sc
// serves all rounds.
Scene random_scene(std::mt19937& rng, std::uniform_real_distribution<float>& u, quelvara2_data::db::Camera& sc)
{
    Quat const cq = unit(rng);
    sc.points = { float(cq[0]), float(cq[1]), float(cq[2]), float(cq[3]), u(rng) * 3, u(rng) * 3 };
    sc.extra = u(rng) * 3;
    Node root;
    root.rotation = unit(rng);
    root.position = v64(u(rng) * 4, u(rng) * 4, u(rng) * 4 + 8);
    // Root scales lie around 1.1 to 1.5 and child scales around 0.7 to 1.1, so their product stays
    // well away from zero.
    root.scale = float(1.3 + u(rng) * 0.2);
    Node child;
    // Index of the root in the node lists that the tests build, so the root has to come first
    // there.
    child.parent = 0;
    child.rotation = unit(rng);
    child.position = v64(u(rng), u(rng), u(rng));
    child.scale = float(0.9 + u(rng) * 0.2);
    std::vector<Vec> vs;
    for (int i = 0; i < 12; ++i)
        vs.push_back(v64(u(rng) * 2, u(rng) * 2, u(rng) * 2));
    return { root, child, vs };
}

TEST(HeadExact, SecondPathBitForBit)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    quelvara2_data::db::Camera sc;
    sc.fov = 1.1f;
    sc.near = 0.5f;
    sc.far = 40;
    // Counts the rounds in which mode 2 gives other points than mode 0. Without it, the test could
    // pass even if the rounding direction had no effect on either side.
    std::size_t modes_differ = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<Vec> nearest;
        Scene const scene = random_scene(rng, u, sc);
        Node const& root = scene.root;
        Node const& child = scene.child;
        std::vector<Vec> const& vs = scene.vertices;
        std::vector<std::array<std::uint16_t, 3>> faces;
        // A strip of ten overlapping triangles, (0, 1, 2) up to (9, 10, 11), so each of the twelve
        // vertices belongs to at least one face.
        for (std::uint16_t i = 0; i + 2 < 12; ++i)
            faces.push_back({ i, std::uint16_t(i + 1), std::uint16_t(i + 2) });
        for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
            Camera const cam = Camera::create(fpu, sc);
            // Fresh copies for each mode, so that world fields written in one mode do not reach
            // the next.
            std::vector<Node> nodes { root, child };
            update_asm_node(fpu, nodes, 1);
            auto t = transform_pii(fpu, cam, nodes[1], vs);
            auto marks = back_faces_pii(fpu, faces, t.points, t.stages.clip_codes);
            // The projection gets its own codes, the same for each vertex, so its result does not
            // depend on the back face step.
            std::vector<std::uint8_t> all_front(vs.size(), 0x80);
            auto projected = project(fpu, cam, t.points, all_front);
            // Relies on mode 0 running before mode 2 in the same round.
            if (fpu == 0)
                nearest = t.points;
            if (fpu == 2)
                modes_differ += nearest != t.points;
            // The argument only selects T. The engine's calls are already done by now, so the
            // rounding direction set around check affects the reference alone.
            auto check = [&]<class T>(T) {
                // The root's own rotation, position and scale stand in for the parent's world
                // fields, since it has no parent.
                auto const n = Ref<T>::node(root.rotation, root.position, root.scale, child.rotation, child.position, child.scale);
                EXPECT_EQ(nodes[1].world_position, (Vec { n[0], n[1], n[2] }));
                EXPECT_EQ(nodes[1].world_rotation, (Quat { n[3], n[4], n[5], n[6] }));
                EXPECT_EQ(nodes[1].world_scale, n[7]);
                // Uses the engine's node, which was compared just above, so an error in the node
                // update does not also show up as a transform error.
                auto const [pts, codes] = Ref<T>::transform(cam, nodes[1], vs);
                EXPECT_EQ(t.points, pts);
                auto ref_codes = codes;
                auto const ref_marks = Ref<T>::back_faces(faces, pts);
                // A face marked 0 replaces the codes of its three vertices with 128, clip bits
                // included. A vertex shared with a face marked 0x40 still gets 128, as one face
                // marked 0 is enough.
                for (std::size_t j = 0; j < faces.size(); ++j)
                    if (ref_marks[j] == 0)
                        for (auto i : faces[j])
                            ref_codes[i] = 128;
                EXPECT_EQ(t.stages.clip_codes, ref_codes);
                EXPECT_EQ(marks, ref_marks);
                EXPECT_EQ(projected, ref_project<T>(cam, pts));
                return 0;
            };
            // Mode 1 needs no change of direction; mode 0 goes through the helper with on false
            // and runs as is.
            if (fpu == 1)
                check(float {});
            else
                toward_zero_if(fpu == 2, [&] { return check(double {}); });
        }
    }
    // Rounding toward zero shows in the results.
    EXPECT_GT(modes_differ, 30u);
}

TEST(HeadExact, FirstPathBitForBit)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1, 1);
    quelvara2_data::db::Camera sc;
    sc.fov = 0.9f;
    sc.near = 0.5f;
    sc.far = 40;
    for (int round = 0; round < 60; ++round) {
        Scene const scene = random_scene(rng, u, sc);
        Node const& root = scene.root;
        Node const& child = scene.child;
        std::vector<Vec> const& vs = scene.vertices;
        for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
            Head h;
            h.nodes = { root, child };
            h.head_node = 1;
            h.vertices = vs;
            h.fpu = fpu;
            h.c_path = 1;
            for (std::uint16_t i = 0; i + 2 < 12; ++i)
                h.faces.push_back({ i, std::uint16_t(i + 1), std::uint16_t(i + 2) });
            Camera const cam = Camera::create(fpu, sc);
            // There is no separate node update in this test: the world fields of nodes[1] are
            // compared after this call and must be filled in by then.
            auto t = h.transform_c(cam);
            auto marks = h.back_faces_c(t.points, t.stages.clip_codes);
            auto check = [&]<class T>(T) {
                // RefC::node reads the parent's world fields, so the root's local values are
                // copied there first.
                Node p = root;
                p.world_rotation = p.rotation;
                p.world_position = p.position;
                p.world_scale = p.scale;
                auto const n = RefC<T>::node(p, child);
                EXPECT_EQ(h.nodes[1].world_position, (Vec { n[0], n[1], n[2] }));
                EXPECT_EQ(h.nodes[1].world_rotation, (Quat { n[3], n[4], n[5], n[6] }));
                EXPECT_EQ(h.nodes[1].world_scale, n[7]);
                auto const [pts, codes] = RefC<T>::transform(cam, h.nodes[1], vs);
                EXPECT_EQ(t.points, pts) << "mode " << int(fpu);
                auto ref_codes = codes;
                auto const ref_marks = RefC<T>::back_faces(h.faces, pts);
                // Same stamping rule as in the second path's test, but with the marks of RefC,
                // where v = 0 does not stamp.
                for (std::size_t j = 0; j < h.faces.size(); ++j)
                    if (ref_marks[j] == 0)
                        for (auto i : h.faces[j])
                            ref_codes[i] = 128;
                EXPECT_EQ(t.stages.clip_codes, ref_codes);
                EXPECT_EQ(marks, ref_marks);
                return 0;
            };
            if (fpu == 1)
                check(float {});
            else
                toward_zero_if(fpu == 2, [&] { return check(double {}); });
        }
    }
}

} // namespace

} // namespace head_exact_test
