// The kerning map's tree: lower bound, hinted and plain insertion, linking
// and the red-black fix-up, step for step as the fonts' map does them.
#include "quelvara4_engine/gui/kernmap.h"

#include <utility>

namespace quelvara4_engine::gui::kernmap {

// Builds a red-black tree of kerning pairs in one vector, with indices for links, and finally
// spreads it into a flat table. Node 0 is the header: its parent is the root, its left and right
// are the smallest and largest nodes, and index 0 elsewhere means no node. Setting a pair searches
// for its lower bound, uses that as the hint for insertion, links a red node and repairs the
// colours. Nodes are only ever appended, so an index stays good while the vector grows, though a
// reference does not.
KernMap KernMap::from_pairs(std::span<const quelvara4_data::font::Kerning> pairs)
{
    KernMap map;
    map.m_nodes.reserve(pairs.size() + 1);
    // A pair that occurs twice keeps one node, and the later value replaces the earlier one.
    for (auto const& k : pairs)
        map.set({ k.first, k.second }, { k.x, k.y });
    return map;
}

std::uint32_t KernMap::lower_bound(Pair key) const
{
    // Remembers the last node that does not precede the key, then looks left for a smaller one.
    // The result is 0 when every key precedes the one sought, which insert_hint takes as the
    // header.
    std::uint32_t candidate = 0;
    for (std::uint32_t n = root(); n != 0;) {
        if (precedes(m_nodes[n].key, key)) {
            n = m_nodes[n].right;
        } else {
            candidate = n;
            n = m_nodes[n].left;
        }
    }
    return candidate;
}

std::optional<Kerning> KernMap::find(Pair key) const
{
    std::uint32_t c = lower_bound(key);
    // The lower bound does not precede the key; if the key does not precede it either, the two are
    // equal.
    if (c != 0 && !precedes(key, m_nodes[c].key))
        return m_nodes[c].value;
    return std::nullopt;
}

void KernMap::set(Pair key, Kerning value)
{
    std::uint32_t c = lower_bound(key);
    if (c != 0 && !precedes(key, m_nodes[c].key)) {
        m_nodes[c].value = value;
        return;
    }
    // insert_hint may grow the vector, but it yields an index that is applied only afterwards, so
    // the value lands in the present storage.
    m_nodes[insert_hint(key, c)].value = value;
}

std::uint32_t KernMap::predecessor(std::uint32_t n) const
{
    // The neighbour below is the rightmost node of the left subtree or, without one, the first
    // ancestor reached from its right side. For the smallest node the climb ends at the header and
    // gives 0.
    if (m_nodes[n].left != 0) {
        n = m_nodes[n].left;
        while (m_nodes[n].right != 0)
            n = m_nodes[n].right;
        return n;
    }
    std::uint32_t p = m_nodes[n].parent;
    while (p != 0 && n == m_nodes[p].left) {
        n = p;
        p = m_nodes[p].parent;
    }
    return p;
}

std::uint32_t KernMap::successor(std::uint32_t n) const
{
    // The mirror of predecessor; the largest node gives 0, which is what ends the walk in keys.
    if (m_nodes[n].right != 0) {
        n = m_nodes[n].right;
        while (m_nodes[n].left != 0)
            n = m_nodes[n].left;
        return n;
    }
    std::uint32_t p = m_nodes[n].parent;
    while (p != 0 && n == m_nodes[p].right) {
        n = p;
        p = m_nodes[p].parent;
    }
    return p;
}

// Inserts near `hint` (0 for the header); gives the node that takes the value.
std::uint32_t KernMap::insert_hint(Pair key, std::uint32_t hint)
{
    if (root() == 0)
        return link(key, 0, true);
    std::uint32_t const leftmost = m_nodes[0].left;
    std::uint32_t const rightmost = m_nodes[0].right;
    // Coming from set, a hint of 0 means the key lies beyond all others, so it goes to the right
    // of the largest without a second descent.
    if (hint == 0) {
        if (precedes(m_nodes[rightmost].key, key))
            return link(key, rightmost, false);
        return insert_plain(key);
    }
    if (hint == leftmost) {
        if (precedes(key, m_nodes[hint].key))
            return link(key, hint, true);
        return insert_plain(key);
    }
    if (precedes(key, m_nodes[hint].key)) {
        std::uint32_t p = predecessor(hint);
        // The key fits between two neighbours, and one of the two places is always free: if p has
        // a right subtree, the hint is its leftmost node and so has no left child.
        if (precedes(m_nodes[p].key, key))
            return m_nodes[p].right == 0 ? link(key, p, false) : link(key, hint, true);
        return insert_plain(key);
    }
    if (precedes(m_nodes[hint].key, key)) {
        std::uint32_t s = hint == rightmost ? 0 : successor(hint);
        // With s 0 the hint is the largest node, whose right side is empty, so link is never asked
        // to hang a node to the left of the header here.
        if (s == 0 || precedes(key, m_nodes[s].key))
            return m_nodes[hint].right == 0 ? link(key, hint, false) : link(key, s, true);
        return insert_plain(key);
    }
    return insert_plain(key);
}

std::uint32_t KernMap::insert_plain(Pair key)
{
    std::uint32_t y = 0;
    bool went_left = true;
    for (std::uint32_t x = root(); x != 0;) {
        y = x;
        // An equal key counts as not preceding and goes right, so a duplicate can only be the
        // in-order neighbour just below the place reached.
        went_left = precedes(key, m_nodes[x].key);
        x = went_left ? m_nodes[x].left : m_nodes[x].right;
    }
    std::uint32_t j = y;
    if (went_left) {
        // Left of the smallest node there is no predecessor to compare with, so the key is
        // certainly new.
        if (y == m_nodes[0].left)
            return link(key, y, true);
        j = predecessor(y);
    }
    // If j does not precede the key the two are equal, and j itself is returned without a new
    // node.
    if (precedes(m_nodes[j].key, key))
        return link(key, y, went_left);
    return j;
}

std::uint32_t KernMap::link(Pair key, std::uint32_t parent, bool left)
{
    auto z = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.push_back(Node { 0, parent, 0, key, {}, true });
    // Taken after the push_back, which may move the nodes and would leave an earlier reference
    // dangling. The child place on the chosen side must be empty, or its subtree would be cut off.
    Node& header = m_nodes[0];
    if (parent == 0) {
        header.parent = header.left = header.right = z;
    } else if (left) {
        m_nodes[parent].left = z;
        // The header's smallest node changes only when the new one hangs to the left of the old
        // smallest. Rotations keep the order, so rebalance need not touch it.
        if (parent == header.left)
            header.left = z;
    } else {
        m_nodes[parent].right = z;
        if (parent == header.right)
            header.right = z;
    }
    rebalance(z);
    return z;
}

void KernMap::rotate_left(std::uint32_t x)
{
    // Needs a right child on x. That child takes x's place, x becomes its left child, and the
    // child's former left subtree, whose keys lie between the two, moves under x.
    std::uint32_t y = m_nodes[x].right;
    m_nodes[x].right = m_nodes[y].left;
    if (m_nodes[y].left != 0)
        m_nodes[m_nodes[y].left].parent = x;
    m_nodes[y].parent = m_nodes[x].parent;
    std::uint32_t p = m_nodes[x].parent;
    // The root must be tested first: its parent is the header, whose left and right are the
    // extremes and not children, so the side tests could overwrite them.
    if (x == root())
        m_nodes[0].parent = y;
    else if (x == m_nodes[p].left)
        m_nodes[p].left = y;
    else
        m_nodes[p].right = y;
    m_nodes[y].left = x;
    m_nodes[x].parent = y;
}

void KernMap::rotate_right(std::uint32_t x)
{
    std::uint32_t y = m_nodes[x].left;
    m_nodes[x].left = m_nodes[y].right;
    if (m_nodes[y].right != 0)
        m_nodes[m_nodes[y].right].parent = x;
    m_nodes[y].parent = m_nodes[x].parent;
    std::uint32_t p = m_nodes[x].parent;
    if (x == root())
        m_nodes[0].parent = y;
    else if (x == m_nodes[p].right)
        m_nodes[p].right = y;
    else
        m_nodes[p].left = y;
    m_nodes[y].right = x;
    m_nodes[x].parent = y;
}

// The classic insertion fix-up: recolour while the uncle is red, else rotate
// once or twice; the root ends black.
void KernMap::rebalance(std::uint32_t x)
{
    auto& n = m_nodes;
    // The root is black between insertions, so a red parent is not the root and a real grandparent
    // exists.
    while (x != root() && n[n[x].parent].red) {
        std::uint32_t const xp = n[x].parent;
        std::uint32_t const xpp = n[xp].parent;
        if (xp == n[xpp].left) {
            std::uint32_t const y = n[xpp].right;
            // A missing uncle counts as black; the test for 0 keeps the header's colour out of it.
            // A red uncle lets the clash be recoloured and moved two levels up.
            if (y != 0 && n[y].red) {
                n[xp].red = false;
                n[y].red = false;
                n[xpp].red = true;
                x = xpp;
            } else {
                // A node on the inner side is first turned to the outer side. That makes x the
                // former parent, which is why the parent is read again below instead of using xp.
                if (x == n[xp].right) {
                    x = xp;
                    rotate_left(x);
                }
                n[n[x].parent].red = false;
                n[xpp].red = true;
                rotate_right(xpp);
            }
        } else {
            // Keys 1, 2, 3 set in order come here: 3 and its parent 2 are red and there is no
            // uncle, so 2 turns black, 1 turns red, and turning left about 1 makes 2 the root.
            std::uint32_t const y = n[xpp].left;
            if (y != 0 && n[y].red) {
                n[xp].red = false;
                n[y].red = false;
                n[xpp].red = true;
                x = xpp;
            } else {
                if (x == n[xp].left) {
                    x = xp;
                    rotate_right(x);
                }
                n[n[x].parent].red = false;
                n[xpp].red = true;
                rotate_left(xpp);
            }
        }
    }
    // Recolouring may have reached the root and left it red. Blackening it adds one to every path
    // alike, so the paths stay equal.
    n[root()].red = false;
}

std::vector<Pair> KernMap::keys() const
{
    std::vector<Pair> out;
    if (root() == 0)
        return out;
    for (std::uint32_t n = m_nodes[0].left; n != 0; n = successor(n))
        out.push_back(m_nodes[n].key);
    return out;
}

std::optional<std::size_t> KernMap::black_height() const
{
    // Walks with an explicit stack: a hostile font's tree is still shallow,
    // but a broken one must not recurse without end.
    if (root() == 0)
        return 0;
    // An empty tree has height 0 and a single black root 1; no value means that a rule is broken.
    if (m_nodes[root()].red)
        return std::nullopt;
    std::optional<std::size_t> height;
    struct Item {
        std::uint32_t node;
        std::size_t blacks;
    };
    std::vector<Item> stack { { root(), 0 } };
    std::size_t visited = 0;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        // The size includes the header, so a proper tree never reaches the limit, while links that
        // form a loop soon pass it.
        if (++visited > m_nodes.size())
            return std::nullopt; // a cycle
        Node const& node = m_nodes[item.node];
        std::size_t blacks = item.blacks + (node.red ? 0 : 1);
        for (std::uint32_t child : { node.left, node.right }) {
            if (child == 0) {
                // The first path that ends sets the height, and every other missing child must be
                // reached through as many black nodes.
                if (height && *height != blacks)
                    return std::nullopt;
                height = blacks;
                continue;
            }
            if (node.red && m_nodes[child].red)
                return std::nullopt;
            // Checks the upward links too, as the neighbour walks and the rotations depend on
            // them.
            if (m_nodes[child].parent != item.node)
                return std::nullopt;
            stack.push_back({ child, blacks });
        }
    }
    return height;
}

KernTable::KernTable(KernMap map)
    : m_map(std::move(map))
    , m_table(65536)
{
    // An empty map leaves the table at its default entries and spares 65536 searches.
    if (m_map.size() == 0)
        return;
    // The entry for a pair is its first code times 256 plus its second: 65 and 86 give 16726.
    // Pairs with a code above 255 have no place here and are found only in the map.
    for (std::uint32_t j = 0; j < 256; ++j)
        for (std::uint32_t k = 0; k < 256; ++k)
            if (auto v = m_map.find({ j, k }))
                m_table[j * 256 + k] = *v;
}

} // namespace quelvara4_engine::gui::kernmap
