// The transform tree of the orthographic scene graph: local poses, lazily
// updated world poses, the module's precision mode and its face counters.
#pragma once

#include "quelvara2_engine/qvl3d/ortho/vec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelvara2_engine::qvl3d::ortho {

struct Node {
    std::vector<std::size_t> children; // in the order they were added
    std::size_t parent = 0;            // 0 under the world node, and for it
    Quat rotation = kIdentity;         // local, x y z w
    Vec position {};                   // local, in the parent's scaled and turned frame
    double scale = 1;                  // local uniform scale
    Quat world_rotation = kIdentity;
    Vec world_position {};
    double world_scale = 1;
    bool valid = false; // the world fields are up to date
};

// Why a face was refused by the drawing; counted once per kind.
enum class Refusal : std::uint8_t {
    Transparent, // a material with an opacity below 1
    NearFar,     // a corner before the near or past the far distance
    Untextured,  // a material without a usable texture
    BadCorner,   // a corner index past the mesh's vertices
};
inline constexpr std::size_t kRefusals = 4;

class Nodes {
public:
    // The tree with its world node only.
    explicit Nodes(std::uint8_t fpu);

    std::vector<Node> nodes;
    std::uint64_t drawn = 0; // polygons drawn since the tree was made
    std::uint8_t fpu = 0;    // the precision mode every operation reads
    // Faces refused by kind; the first of a kind is logged, the rest counted.
    std::array<std::uint64_t, kRefusals> refused {};

    // Appends a node under `parent` with this local pose and identity world
    // values, not valid, and gives its index.
    std::size_t append(std::size_t parent, Quat const& rotation, Vec const& position, double scale);

    void invalidate(std::size_t i);
    void update(std::size_t i);
    void set_position(std::size_t i, Vec const& p);
    // A turn by q in the node's own frame.
    void rotate_self(std::size_t i, Quat const& q);
    // The rotation q as seen in the frame of node `frame`.
    void set_rotation(std::size_t i, std::size_t frame, Quat const& q);
    // A move by d in the node's own frame; only nodes under the world node move.
    void translate_self(std::size_t i, Vec const& d);

    // Counts a refused face; true for the first of its kind, which the
    // caller logs.
    bool refuse(Refusal kind) { return refused[static_cast<std::size_t>(kind)]++ == 0; }
};

} // namespace quelvara2_engine::qvl3d::ortho
