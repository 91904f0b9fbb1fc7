// The orthographic rotations in the double-precision mode against Eigen's,
// within single-precision tolerance: turns about an axis, turned vectors,
// Rodrigues' matrix, the look rotation and the node tree's world poses.
#include "quelvara2_engine/qvl3d/ortho/nodes.h"

#include <gtest/gtest.h>

#if defined(QUELVARA_HAVE_EIGEN)
#include <Eigen/Geometry>
#endif

namespace ortho_eigen_test {

namespace {

#if !defined(QUELVARA_HAVE_EIGEN)

// A skipped test keeps the absent comparison visible in the test report, where an empty file would
// simply pass unnoticed.
TEST(OrthoEigen, OracleIsInstalled) { GTEST_SKIP() << "Eigen is not installed (libeigen3-dev, or eigen from Homebrew)"; }

#else

using namespace quelvara2_engine::qvl3d::ortho;

Eigen::Vector3d eig(Vec const& v) { return { v[0], v[1], v[2] }; }
// Eigen's constructor takes w first while Quat stores x, y, z, w, so q[3] leads. The identity (0,
// 0, 0, 1) becomes (1, 0, 0, 0) in the argument list.
Eigen::Quaterniond eig(Quat const& q) { return Eigen::Quaterniond(q[3], q[0], q[1], q[2]); }

struct Turn {
    Vec axis;
    double angle;
};
Turn const kTurns[] = {
    { { 0, 0, 1 }, 1.5707963705062866 },
    { { 1, 0, 0 }, -1.5707963705062866 },
    { { 0.3, -0.5, 0.8 }, 2.3561945 },
    { { -4, 2, 7 }, -0.16964599 },
    { { 0, 1, 0 }, -2.3707964 },
};
Vec const kVectors[] = { { 1, 0, 0 }, { 3, -4, 12 }, { 396.495, -487.656, 250.764 }, { -0.01, 0.2, -7 } };

// The tolerance grows with scale because single-precision error is relative to magnitude: (3, -4,
// 12) has length 13, so each component may be off by 3.9e-6.
void expect_near(Eigen::Vector3d const& want, Vec const& got, double scale)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[i], 3e-7 * scale) << "component " << i;
}

TEST(OrthoEigen, TurnsAboutAnAxis)
{
    for (auto const& t : kTurns) {
        // AngleAxisd needs a unit axis, so it is normalised here; axis_angle gets the raw axis and
        // must divide by the length itself, as with (-4, 2, 7).
        Eigen::AngleAxisd const aa(t.angle, eig(t.axis).normalized());
        Eigen::Quaterniond const want(aa);
        Quat const q = axis_angle(0, t.axis, t.angle);
        // The same turn: q or −q.
        double const sign = (q[3] * want.w() < 0) ? -1 : 1;
        EXPECT_NEAR(sign * q[0], want.x(), 3e-7);
        EXPECT_NEAR(sign * q[1], want.y(), 3e-7);
        EXPECT_NEAR(sign * q[2], want.z(), 3e-7);
        EXPECT_NEAR(sign * q[3], want.w(), 3e-7);
        Matrix const m = axis_angle_matrix(0, t.axis, t.angle);
        Eigen::Matrix3d const r = aa.toRotationMatrix();
        // Matrix is stored row by row, so index 5 is row 1, column 2.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[static_cast<std::size_t>(i)], r(i / 3, i % 3), 3e-7);
        for (auto const& v : kVectors) {
            double const scale = eig(v).norm();
            expect_near(want * eig(v), rotate(0, q, v), scale);
            expect_near(r * eig(v), mat_vec(0, m, v), scale);
        }
    }
}

TEST(OrthoEigen, LookRotationPointsZAlongTheDirection)
{
    struct Case {
        Vec dir, up;
    };
    Case const cases[] = {
        { { -280.448, 381.083, -288.1086 }, { 0, -1, 0 } },
        { { 1, 2, 0 }, { 0, 0, 1 } },
        { { 0, 0, 5 }, { 0, 1, 0 } },
    };
    for (auto const& c : cases) {
        Quat const q = look_rotation(0, c.dir, c.up);
        Eigen::Quaterniond const e = eig(q);
        EXPECT_NEAR(e.norm(), 1.0, 1e-6);
        Eigen::Vector3d const f = eig(c.dir).normalized();
        // The up vector need be neither unit nor perpendicular to the direction. For direction (0,
        // 0, 5) and up (0, 1, 0), s is (-1, 0, 0) and f × s is (0, -1, 0), so the local Y axis
        // points away from up.
        Eigen::Vector3d const s = f.cross(eig(c.up)).normalized();
        expect_near(f, rotate(0, q, { 0, 0, 1 }), 1);
        expect_near(s, rotate(0, q, { 1, 0, 0 }), 1);
        expect_near(f.cross(s), rotate(0, q, { 0, 1, 0 }), 1);
    }
}

TEST(OrthoEigen, WorldPosesComposeScaleTurnAndMove)
{
    Nodes t(0);
    std::size_t const a = t.append(0, axis_angle(0, kTurns[2].axis, kTurns[2].angle), { 10, -20, 30 }, 2);
    std::size_t const b = t.append(a, axis_angle(0, kTurns[3].axis, kTurns[3].angle), { 1, 2, 3 }, 0.5);
    std::size_t const c = t.append(b, axis_angle(0, kTurns[4].axis, kTurns[4].angle), { -4, 0.25, 7 }, 3);
    // Updating the deepest node is enough: its world pose is built from those of a and b, so an
    // error in either ancestor shows in the comparison below.
    t.update(c);
    Eigen::Affine3d world = Eigen::Affine3d::Identity();
    for (std::size_t n : { a, b, c }) {
        Node const& node = t.nodes[n];
        // Multiplying on the right puts each node inside its parent's frame. Within a node the
        // scale acts first, then the turn, then the move.
        world = world * Eigen::Translation3d(eig(node.position)) * eig(node.rotation) * Eigen::Scaling(node.scale);
    }
    expect_near(world.translation(), t.nodes[c].world_position, 100);
    Eigen::Quaterniond const q = eig(t.nodes[c].world_rotation);
    // Dividing out the product of the scales leaves a pure rotation, which can be compared with
    // the quaternion's matrix.
    Eigen::Matrix3d const linear = world.linear() / 3.0; // scales 2 × 0.5 × 3
    EXPECT_NEAR(t.nodes[c].world_scale, 3.0, 1e-7);
    EXPECT_TRUE(q.toRotationMatrix().isApprox(linear, 1e-6));
}

#endif

} // namespace

} // namespace ortho_eigen_test
