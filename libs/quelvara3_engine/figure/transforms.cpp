// Node transforms of the figure scenes: the cached world transform, its
// invalidation, placing and scaling a node in world terms, all rounded toward
// zero and narrowed to single precision where the board's code stores floats.
#include "quelvara3_engine/figure/scene.h"

#include "quelvara3_engine/figure/tz.h"

namespace quelvara3_engine::figure {

// Keeps each node's position, rotation and scale relative to its parent and works out world values
// on demand. set_position and set_scale take world values, bring the parent up to date, convert
// into its frame and then call invalidate; update_c rebuilds stale nodes from the top down through
// compose. The updated flags carry one rule: a node marked up to date has ancestors that are up to
// date too. Code that changes a node's local values directly must call invalidate, or the old
// world values stay in use.
Vec vsub(Vec const& a, Vec const& b) { return { F(S(a[0], b[0])), F(S(a[1], b[1])), F(S(a[2], b[2])) }; }

// Rotates v by the inverse of q as conjugate(q) * (v * q), which holds for unit quaternions, as
// nothing is normalised here. For a quarter turn about z, (0, 1, 0) comes back as about (1, 0, 0).
Vec qrot_inv(Quat const& q, Vec const& v)
{
    auto const [x, y, z, w] = q;
    double const tx = F(S(A(M(v[0], w), M(v[1], z)), M(v[2], y)));
    double const ty = F(S(A(M(v[2], x), M(v[1], w)), M(v[0], z)));
    double const tz = F(S(A(M(v[0], y), M(v[2], w)), M(v[1], x)));
    double const tw = F(S(S(-M(v[1], y), M(v[0], x)), M(v[2], z)));
    return {
        F(A(S(S(M(w, tx), M(x, tw)), M(y, tz)), M(z, ty))),
        F(A(S(S(M(w, ty), M(y, tw)), M(z, tx)), M(x, tz))),
        F(A(S(S(M(w, tz), M(z, tw)), M(x, ty)), M(y, tx))),
    };
}

Scene3 Scene3::empty()
{
    Scene3 s;
    // The order fixes the numbers: the object root must be node 0 and the bone root node 1, as
    // Board::place relies on both.
    s.add_node(std::nullopt, kObjectRoot, { 0, 0, 0, 1 }, {}, 1.0);
    s.add_node(std::nullopt, kBoneRoot, { 0, 0, 0, 1 }, {}, 1.0);
    return s;
}

std::size_t Scene3::add_node(std::optional<std::size_t> parent, std::string name, Quat rot, Vec pos, double scale)
{
    Node n;
    n.parent = parent;
    n.name = std::move(name);
    n.rotation = rot;
    n.position = pos;
    n.scale = scale;
    n.world_rotation = { 0, 0, 0, 1 };
    n.world_position = {};
    n.world_scale = 1.0;
    // The world values above are placeholders until update_c runs. Appending may also move the
    // node list in memory, so references to nodes do not survive this call.
    n.updated = false;
    nodes.push_back(std::move(n));
    return nodes.size() - 1;
}

std::optional<std::size_t> Scene3::object_node(std::string_view name) const
{
    for (std::size_t i : objects)
        if (i < nodes.size() && nodes[i].name == name)
            return i;
    if (objects.empty())
        return std::nullopt;
    return objects.front();
}

namespace {

// One node's world transform from its parent's, which is up to date.
void compose(Node& n, Node const& p)
{
    auto const [px, py, pz, pw] = p.world_rotation;
    double const s = p.world_scale;
    auto const [lx, ly, lz, lw] = n.rotation;
    // The quaternion product parent times local, in that order; swapping the factors would apply
    // the turns in the wrong frame.
    double const w = F(S(S(S(M(pw, lw), M(px, lx)), M(py, ly)), M(pz, lz)));
    double const z = F(S(A(A(M(pw, lz), M(pz, lw)), M(px, ly)), M(py, lx)));
    double const y = F(S(A(A(M(pw, ly), M(py, lw)), M(pz, lx)), M(px, lz)));
    double const x = F(S(A(A(M(pw, lx), M(px, lw)), M(py, lz)), M(pz, ly)));

    // The parent's rotation (px, py, pz, pw) applied to the scaled position.
    double const sx = F(M(s, n.position[0])), sy = F(M(s, n.position[1])), sz = M(s, n.position[2]);
    // sz, d and rz stay in double while their neighbours are narrowed. Making the three axes alike
    // would change the last bits of the result.
    double const tx = F(A(S(M(pw, sx), M(pz, sy)), M(py, sz)));
    double const ty = F(A(S(M(pw, sy), M(px, sz)), M(pz, sx)));
    double const tz = F(A(S(M(pw, sz), M(py, sx)), M(px, sy)));
    double const d = A(A(M(px, sx), M(pz, sz)), M(py, sy));
    double const rx = F(S(A(A(M(px, d), M(pw, tx)), M(py, tz)), M(pz, ty)));
    double const ry = F(S(A(A(M(pz, tx), M(pw, ty)), M(py, d)), M(px, tz)));
    double const rz = S(A(A(M(px, ty), M(pz, d)), M(pw, tz)), M(py, tx));
    auto const& P = p.world_position;
    n.world_position = { F(A(P[0], rx)), F(A(P[1], ry)), F(A(P[2], rz)) };
    n.world_rotation = { x, y, z, w };

    double const g = M(s, n.scale);
    // A product of 0 becomes 1, which keeps a zero from passing down to the children and into the
    // divisions by a parent's world scale. Otherwise scales multiply: 2 above 0.5 gives 1.
    n.world_scale = g == 0.0 ? 1.0 : F(g);
}

} // namespace

void Scene3::update_c(std::size_t i)
{
    if (i >= nodes.size() || nodes[i].updated)
        return;
    // The stale part of the chain, nearest first; worked from the top down.
    std::vector<std::size_t> chain { i };
    for (;;) {
        Node const& n = nodes[chain.back()];
        // The climb stops at a root, at an up-to-date parent, or once the chain is longer than the
        // node list, which ends it even if parents form a ring.
        if (!n.parent || *n.parent >= nodes.size() || nodes[*n.parent].updated || chain.size() > nodes.size())
            break;
        chain.push_back(*n.parent);
    }
    for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
        Node& n = nodes[*k];
        if (n.updated)
            continue;
        // A missing, out-of-range or self-referring parent makes the node a root, whose local
        // values are its world values.
        if (!n.parent || *n.parent >= nodes.size() || *n.parent == *k) {
            n.world_rotation = n.rotation;
            n.world_position = n.position;
            n.world_scale = n.scale;
        } else {
            compose(n, nodes[*n.parent]);
        }
        n.updated = true;
    }
}

std::vector<std::vector<std::size_t>> const& Scene3::children()
{
    // The child lists are rebuilt when the number of nodes changes. Giving an existing node
    // another parent would not be noticed here.
    if (m_children.size() != nodes.size()) {
        m_children.assign(nodes.size(), {});
        for (std::size_t j = 0; j < nodes.size(); ++j)
            if (auto p = nodes[j].parent; p && *p < nodes.size())
                m_children[*p].push_back(j);
    }
    return m_children;
}

void Scene3::invalidate(std::size_t i)
{
    if (i >= nodes.size())
        return;
    auto const& kids = children();
    nodes[i].updated = false;
    std::vector<std::size_t> stack { i };
    while (!stack.empty()) {
        std::size_t const at = stack.back();
        stack.pop_back();
        for (std::size_t c : kids[at]) {
            // A child that is already stale is skipped with its whole subtree, which by the flag
            // rule is stale as well. Each push clears a flag, so the walk ends.
            if (nodes[c].updated) {
                nodes[c].updated = false;
                stack.push_back(c);
            }
        }
    }
}

void Scene3::set_position(std::size_t i, Vec const& p)
{
    if (i >= nodes.size())
        return;
    if (auto const parent = nodes[i].parent; parent && *parent < nodes.size()) {
        // The parent's world values must be current before they are used; a stale parent would put
        // the node in the wrong place.
        update_c(*parent);
        Node const& P = nodes[*parent];
        Vec const r = qrot_inv(P.world_rotation, vsub(p, P.world_position));
        // Undoes compose: with an unrotated parent at 10 and scale 2, a target of 16 gives (16 -
        // 10) * 0.5 = 3, and compose returns 10 + 2 * 3 = 16. Rounding can shift the last bits.
        double const k = D(1.0, P.world_scale);
        nodes[i].position = { F(M(r[0], k)), F(M(r[1], k)), F(M(r[2], k)) };
    } else {
        nodes[i].position = p;
    }
    invalidate(i);
}

void Scene3::set_scale(std::size_t i, double s)
{
    if (i >= nodes.size())
        return;
    if (auto const parent = nodes[i].parent; parent && *parent < nodes.size()) {
        update_c(*parent);
        double const k = D(1.0, nodes[*parent].world_scale);
        double const g = M(s, k);
        // A world scale of 3 below a parent of 2 is stored as 1.5. A result of 0 is stored as 1,
        // whereas a root keeps the 0 it is given.
        nodes[i].scale = g == 0.0 ? 1.0 : F(g);
    } else {
        nodes[i].scale = s;
    }
    invalidate(i);
}

Vec Scene3::world_position(std::size_t i)
{
    if (i >= nodes.size())
        return {};
    update_c(i);
    return nodes[i].world_position;
}

} // namespace quelvara3_engine::figure
