// The orthographic node tree: appending nodes, invalidation and the lazy world poses.
#include "quelvara2_engine/qvl3d/ortho/nodes.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/log.h"

namespace quelvara2_engine::qvl3d::ortho {

namespace {

using camera::Fpu;

constexpr std::string_view kLog = "quelvara2_engine::qvl3d::ortho";


} // namespace

// Node 0 is the world node: its own parent, identity pose, valid from the start. The setters and
// update() return early for index 0, so its pose stays the fixed base of the tree.
Nodes::Nodes(std::uint8_t mode)
    : fpu(mode)
{
    Node world;
    world.valid = true;
    nodes.push_back(std::move(world));
}

// `parent` must already be in the tree. The new index is therefore higher than its parent's, which
// is what makes the walk up in update() end.
std::size_t Nodes::append(std::size_t parent, Quat const& rotation, Vec const& position, double scale)
{
    Node n;
    n.parent = parent;
    n.rotation = rotation;
    n.position = position;
    n.scale = scale;
    std::size_t const index = nodes.size();
    nodes.push_back(std::move(n));
    // The parent is looked up again by index, since push_back may have moved the nodes and would
    // leave an earlier reference dangling.
    nodes[parent].children.push_back(index);
    return index;
}

// Stopping at an invalid node is sound because append() adds nodes invalid and update() validates
// from the top down, so a valid node does not sit below an invalid one.
void Nodes::invalidate(std::size_t i)
{
    // A node that is already invalid has an invalid subtree: it stops the walk.
    std::vector<std::size_t> pending { i };
    while (!pending.empty()) {
        std::size_t const n = pending.back();
        pending.pop_back();
        if (!nodes[n].valid)
            continue;
        nodes[n].valid = false;
        auto const& children = nodes[n].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

void Nodes::update(std::size_t i)
{
    if (i == 0 || nodes[i].valid)
        return;
    // The invalid part of the parent chain, from the top down; parents are
    // always older than their children, so the chain ends.
    std::vector<std::size_t> chain;
    for (std::size_t n = i; n != 0 && !nodes[n].valid; n = nodes[n].parent)
        chain.push_back(n);
    Fpu const f(fpu);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Node& n = nodes[*it];
        // Directly under the world node the local pose is copied without arithmetic or rounding. A
        // scale of 0 therefore stays 0 here, unlike in the product below.
        if (n.parent == 0) {
            n.world_rotation = n.rotation;
            n.world_position = n.position;
            n.world_scale = n.scale;
            n.valid = true;
            continue;
        }
        Node const& p = nodes[n.parent];
        Quat const& q = p.world_rotation;
        double const s = p.world_scale;
        n.world_rotation = head::qmul(fpu, q, n.rotation);
        // Mode 0 keeps v.z and the product's scalar part in the wide register.
        double vz = f.mul(s, n.position[2]);
        if (fpu == camera::kFpuTowardZero)
            vz = nr(f, vz);
        // The local position is scaled, turned and then offset by the parent: an unturned parent
        // at (10, 0, 0) with scale 2 puts a child at (3, 0, 0) on world x = 16.
        Quat const v { nr(f, f.mul(s, n.position[0])), nr(f, f.mul(s, n.position[1])), vz, 0.0 };
        Quat t = hamilton(fpu, q, v);
        for (std::size_t k = 0; k < 3; ++k)
            t[k] = nr(f, t[k]);
        if (fpu == camera::kFpuTowardZero)
            t[3] = nr(f, t[3]);
        Quat const r = hamilton(fpu, t, conjugate(q));
        for (std::size_t k = 0; k < 3; ++k)
            n.world_position[k] = nr(f, f.add(p.world_position[k], nr(f, r[k])));
        double const ws = f.mul(s, n.scale);
        // A product of 0 is replaced by 1, so nodes further down do not inherit a zero scale.
        n.world_scale = ws == 0.0 ? 1.0 : nr(f, ws);
        n.valid = true;
    }
}

void Nodes::set_position(std::size_t i, Vec const& p)
{
    if (i == 0)
        return;
    nodes[i].position = p;
    invalidate(i);
}

void Nodes::rotate_self(std::size_t i, Quat const& q)
{
    if (i == 0)
        return;
    // Multiplying on the right applies q in the node's own frame, before its existing rotation.
    nodes[i].rotation = head::qmul(fpu, nodes[i].rotation, q);
    invalidate(i);
}

void Nodes::set_rotation(std::size_t i, std::size_t frame, Quat const& q)
{
    if (i == 0)
        return;
    std::size_t const parent = nodes[i].parent;
    // In the parent's frame q already is the local rotation, so it is stored unrounded and no
    // world pose is needed.
    if (frame == parent) {
        nodes[i].rotation = q;
    } else {
        // Both world rotations must be current before they are combined. Passing the node itself
        // as `frame` uses its old pose, as it is invalidated only at the end.
        update(parent);
        update(frame);
        Quat const r = head::qmul(fpu, nodes[frame].world_rotation, q);
        nodes[i].rotation = head::qcmul(fpu, nodes[parent].world_rotation, r);
    }
    invalidate(i);
}

void Nodes::translate_self(std::size_t i, Vec const& d)
{
    if (i == 0)
        return;
    // The step is worked out from the world fields, so they must be current.
    update(i);
    Fpu const f(fpu);
    Node& n = nodes[i];
    // The node's origin and the point d go through the same steps, and their difference is the
    // move in world space. With scale 2 and no turn, d = (1, 0, 0) moves the node by 2.
    Vec const a = vadd(fpu, n.world_position, rotate(fpu, n.world_rotation, vscale(fpu, { 0, 0, 0 }, n.world_scale)));
    Vec const b = vadd(fpu, n.world_position, rotate(fpu, n.world_rotation, vscale(fpu, d, n.world_scale)));
    Vec const delta { nr(f, f.sub(b[0], a[0])), nr(f, f.sub(b[1], a[1])), nr(f, f.sub(b[2], a[2])) };
    // Under the world node the parent's frame is the world frame, so the world-space move can be
    // added to the local position directly.
    if (n.parent == 0)
        n.position = vadd(fpu, delta, n.position);
    else
        quelvara_base::log::warn(kLog, "Qvl3D translate in its own frame of a node not under the root");
    invalidate(i);
}

} // namespace quelvara2_engine::qvl3d::ortho
