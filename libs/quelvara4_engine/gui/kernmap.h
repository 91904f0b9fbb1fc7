// The kerning of the 3D edition's fonts: pairs kept in the map the game's
// fonts were built with, whose order ("a ≤ e and b < f") is not a total one,
// so that what a pair finds depends on the insertion order and the tree's
// shape; and the dense table of all byte pairs looked up from it.
#pragma once

#include "quelvara4_data/font.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvara4_engine::gui::kernmap {

struct Pair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    friend bool operator==(Pair const&, Pair const&) = default;
};

struct Kerning {
    float dx = 0;
    float dy = 0;
    friend bool operator==(Kerning const&, Kerning const&) = default;
};

// (a, b) precedes (e, f) when a ≤ e and b < f.
constexpr bool precedes(Pair const& x, Pair const& y) { return x.first <= y.first && x.second < y.second; }

// A red-black tree in one node array ordered by `precedes`; keys of which
// neither precedes the other are one key.
class KernMap {
public:
    // A map filled by `set` for every pair, in file order.
    static KernMap from_pairs(std::span<const quelvara4_data::font::Kerning> pairs);

    // Gives the pair's key its value, inserting it when the map has no key
    // equal to it where the search ends.
    void set(Pair key, Kerning value);

    // The value of the lower bound's node when the pair does not precede its
    // key; none otherwise.
    std::optional<Kerning> find(Pair key) const;

    std::size_t size() const { return m_nodes.size() - 1; }
    // The keys in order (for tests), and the tree's black height checked:
    // none when a red-black rule is broken.
    std::vector<Pair> keys() const;
    std::optional<std::size_t> black_height() const;

private:
    struct Node {
        std::uint32_t left = 0, parent = 0, right = 0;
        Pair key;
        Kerning value;
        bool red = false;
    };
    // Node 0 is the header: left = leftmost, parent = root, right = rightmost.
    std::vector<Node> m_nodes { Node {} };

    std::uint32_t root() const { return m_nodes[0].parent; }
    std::uint32_t lower_bound(Pair key) const;
    std::uint32_t predecessor(std::uint32_t n) const;
    std::uint32_t successor(std::uint32_t n) const;
    std::uint32_t insert_hint(Pair key, std::uint32_t hint);
    std::uint32_t insert_plain(Pair key);
    std::uint32_t link(Pair key, std::uint32_t parent, bool left);
    void rotate_left(std::uint32_t x);
    void rotate_right(std::uint32_t x);
    void rebalance(std::uint32_t x);
};

// The kerning of every pair of bytes, previous × 256 + current.
class KernTable {
public:
    explicit KernTable(KernMap map);
    KernTable() : KernTable(KernMap {}) { }

    Kerning at(std::uint8_t previous, std::uint8_t current) const { return m_table[previous * 256u + current]; }
    KernMap const& map() const { return m_map; }

private:
    KernMap m_map;
    std::vector<Kerning> m_table; // 65,536 entries
};

} // namespace quelvara4_engine::gui::kernmap
