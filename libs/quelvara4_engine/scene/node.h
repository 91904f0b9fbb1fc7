// A 3D-edition scene node, loaded whole when the game enters a warp: its
// scene description, the cube background checked cell by cell, the six face
// pictures and the exits' pick meshes.
#pragma once

#include "quelvara4_data/files.h"
#include "quelvara4_data/scene.h"
#include "quelvara4_engine/scene/cube.h"
#include "quelvara4_engine/scene/pick.h"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_engine::node {

// Why a node or an object package did not load.
struct NodeError {
    enum class Kind : std::uint8_t {
        Missing = 0, // a file or a package entry is absent or cannot be read
        BadData = 1, // a file was read but its content is refused
    };
    Kind kind = Kind::Missing;
    std::string text;
    friend bool operator==(NodeError const&, NodeError const&) = default;
};

// "missing: …" or "bad data: …".
std::string message(NodeError const& error);

NodeError missing(std::string text);
// A refusal of the file at `path`: "<path>: <error>".
NodeError data(std::string_view path, std::string_view error);

// The decoded tile pictures of one node or package may hold at most this
// many bytes together: a real background needs some 13 MB, and a hostile
// package could otherwise make every one of its tiles a large picture.
inline constexpr std::uint64_t kPictureBudget = std::uint64_t(256) << 20;

struct Node {
    quelvara4_data::files::WarpPath path;
    quelvara4_data::scene::Scene scene;
    cube::Background background;
    std::array<cube::FacePicture, cube::kFaces> faces;
    std::vector<pick::ExitMesh> exit_meshes; // one per scene exit, in order

    static std::expected<Node, NodeError> load(quelvara4_data::files::Q4Files const& files,
        quelvara4_data::files::WarpPath const& path);
};

// Loads node after node as `Node::load` does, keeping what a load needs
// from one node to the next: a JPEG decoder for each share of the worker
// pool, the buffers of the decoded tile pictures and, handed back through
// `recycle`, the face pictures of the node left. The tiles are decoded and
// the faces built on the shared pool, so that entering a warp takes no
// fresh memory once a node of its size has been seen.
class NodeLoader {
public:
    NodeLoader();
    ~NodeLoader();
    NodeLoader(NodeLoader&&) noexcept;
    NodeLoader& operator=(NodeLoader&&) noexcept;

    std::expected<Node, NodeError> load(quelvara4_data::files::Q4Files const& files,
        quelvara4_data::files::WarpPath const& path);
    // Keeps the face pictures of a node no longer shown for the next load.
    void recycle(Node&& node);
    // Prepares the node at `path` ahead of its load, a slice a call, so that
    // the game can go on drawing the warp it shows meanwhile: the first call
    // reads the node's files, each further call decodes up to `pictures`
    // tile pictures on the pool (one, and more while they decode to 2 MB
    // together), and the call after the last builds the
    // faces. True once the node is ready: its `load` then only hands it
    // over (a load of a node begun finishes it). A node whose preparation
    // fails is not begun again (its load says why); preparing another path
    // drops what was begun or made ready.
    bool prepare(quelvara4_data::files::Q4Files const& files, quelvara4_data::files::WarpPath const& path,
        std::size_t pictures);
    // Why the last preparation failed, given once: the game tells a damaged
    // file of the next node before the player goes there.
    std::optional<NodeError> take_refusal();
    // The node at `path` once `prepare` made it ready (until its load).
    Node const* prepared(quelvara4_data::files::WarpPath const& path) const;

private:
    struct Kept;
    static std::expected<Node, NodeError> load_with(quelvara4_data::files::Q4Files const& files,
        quelvara4_data::files::WarpPath const& path, Kept& kept);
    std::unique_ptr<Kept> m_kept;
};

} // namespace quelvara4_engine::node
