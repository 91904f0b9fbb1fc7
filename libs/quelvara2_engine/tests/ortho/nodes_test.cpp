// The orthographic node tree: world poses, invalidation and the pose operations.
#include "quelvara2_engine/qvl3d/ortho/nodes.h"

#include <gtest/gtest.h>

#include <bit>
#include <numbers>

namespace ortho_nodes_test {

namespace {

using namespace quelvara2_engine::qvl3d::ortho;

// A zero scale is a special case that depends on the parent. Below a parent of scale 2 the plain
// product would be 0, but the expected world scale is 1; directly under node 0 the zero is kept.
TEST(OrthoNodes, WorldScaleOfAZeroScaleUnderAScaledParentIsOne)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Nodes t(mode);
        std::size_t const parent = t.append(0, kIdentity, {}, 2);
        std::size_t const child = t.append(parent, kIdentity, {}, 0);
        std::size_t const top = t.append(0, kIdentity, {}, 0);
        t.update(child);
        t.update(top);
        EXPECT_EQ(t.nodes[parent].world_scale, 2.0);
        EXPECT_EQ(t.nodes[child].world_scale, 1.0);
        EXPECT_EQ(t.nodes[top].world_scale, 0.0);
    }
}

TEST(OrthoNodes, ChildWorldPoseIsScaledTurnedAndMoved)
{
    // This is sin(π/4), the z component of the quaternion for a quarter turn about z.
    double const h = std::numbers::sqrt2 / 2;
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Nodes t(mode);
        std::size_t const parent = t.append(0, axis_angle(mode, { 0, 0, 1 }, std::numbers::pi / 2), { 1, 2, 3 }, 2);
        std::size_t const child = t.append(parent, kIdentity, { 1, 0, 0 }, 3);
        t.update(child);
        auto const& c = t.nodes[child];
        EXPECT_TRUE(c.valid);
        EXPECT_TRUE(t.nodes[parent].valid);
        // The child's offset (1, 0, 0) is doubled by the parent's scale to (2, 0, 0), turned to
        // (0, 2, 0) and moved by (1, 2, 3), giving (1, 4, 3). The child's own scale of 3 does not
        // touch its position.
        EXPECT_NEAR(c.world_position[0], 1.0, 1e-5);
        EXPECT_NEAR(c.world_position[1], 4.0, 1e-5);
        EXPECT_NEAR(c.world_position[2], 3.0, 1e-5);
        EXPECT_EQ(c.world_scale, 6.0);
        EXPECT_NEAR(c.world_rotation[2], h, 1e-6);
    }
}

// Node 0 exists as soon as Nodes is constructed and is the fixed frame of the tree, so the pose
// operations must leave both its values and its valid flag alone.
TEST(OrthoNodes, WorldNodeIgnoresPoseChanges)
{
    Nodes t(0);
    t.set_position(0, { 5, 5, 5 });
    t.rotate_self(0, { 1, 0, 0, 0 });
    t.translate_self(0, { 1, 1, 1 });
    EXPECT_EQ(t.nodes[0].position, (Vec { 0, 0, 0 }));
    EXPECT_EQ(t.nodes[0].rotation, kIdentity);
    EXPECT_TRUE(t.nodes[0].valid);
}

TEST(OrthoNodes, InvalidateStopsAtANodeAlreadyInvalid)
{
    Nodes t(0);
    std::size_t const a = t.append(0, kIdentity, {}, 1);
    std::size_t const b = t.append(a, kIdentity, {}, 1);
    std::size_t const c = t.append(b, kIdentity, {}, 1);
    t.update(c);
    ASSERT_TRUE(t.nodes[c].valid);
    // The change at a has to reach b and c as well, since their world poses were computed from
    // a's.
    t.set_position(a, { 1, 0, 0 });
    EXPECT_FALSE(t.nodes[a].valid);
    EXPECT_FALSE(t.nodes[b].valid);
    EXPECT_FALSE(t.nodes[c].valid);
    // Marked valid behind the tree's back: a second invalidate of the
    // already invalid node does not walk down to it.
    t.nodes[c].valid = true;
    // The early stop relies on the descendants of an invalid node being invalid too. Code that
    // sets the flag directly breaks that rule and leaves a stale pose marked as valid.
    t.invalidate(a);
    EXPECT_TRUE(t.nodes[c].valid);
}

TEST(OrthoNodes, TranslateSelfMovesAlongTheNodesOwnAxes)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Nodes t(mode);
        std::size_t const n = t.append(0, axis_angle(mode, { 0, 1, 0 }, std::numbers::pi / 2), { 10, 0, 0 }, 2);
        t.translate_self(n, { 0, 0, 1 });
        // The step (0, 0, 1) is doubled by the node's own scale to (0, 0, 2), and the quarter turn
        // about y takes z to x, so 10 becomes 12.
        EXPECT_NEAR(t.nodes[n].position[0], 12.0, 1e-5) << int(mode);
        EXPECT_NEAR(t.nodes[n].position[1], 0.0, 1e-5);
        EXPECT_NEAR(t.nodes[n].position[2], 0.0, 1e-5);
        EXPECT_FALSE(t.nodes[n].valid);
    }
}

// Below a parent other than node 0 the step is not applied: the stored position stays exactly as
// it was, and the node ends up invalid.
TEST(OrthoNodes, TranslateSelfOfANestedNodeOnlyInvalidates)
{
    Nodes t(0);
    std::size_t const a = t.append(0, kIdentity, {}, 1);
    std::size_t const b = t.append(a, kIdentity, { 1, 2, 3 }, 1);
    t.translate_self(b, { 5, 5, 5 });
    EXPECT_EQ(t.nodes[b].position, (Vec { 1, 2, 3 }));
    EXPECT_FALSE(t.nodes[b].valid);
}

TEST(OrthoNodes, SetRotationInTheParentFrameKeepsTheBits)
{
    Nodes t(1);
    std::size_t const a = t.append(0, kIdentity, {}, 1);
    // The value is neither of unit length nor made of singles, so normalising it, or rounding it
    // in mode 1, would change the bits.
    Quat const q { 0.1234567890123, -0.3, 0.7, 0.2 };
    t.set_rotation(a, 0, q);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(t.nodes[a].rotation[i]), std::bit_cast<std::uint64_t>(q[i]));
}

TEST(OrthoNodes, SetRotationInAnotherFrameGivesThatWorldRotation)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Nodes t(mode);
        std::size_t const parent = t.append(0, axis_angle(mode, { 1, 0, 0 }, 0.5), {}, 1);
        std::size_t const child = t.append(parent, kIdentity, {}, 1);
        Quat const want = axis_angle(mode, { 0, 0, 1 }, 1.0);
        // Frame 0 is not the child's parent, so the parent's turn of 0.5 about x has to be taken
        // out before storing; update then puts it back. Components are compared directly, so the
        // negated quaternion, though the same turn, would fail.
        t.set_rotation(child, 0, want);
        t.update(child);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(t.nodes[child].world_rotation[i], want[i], 1e-6);
    }
}

} // namespace

} // namespace ortho_nodes_test
