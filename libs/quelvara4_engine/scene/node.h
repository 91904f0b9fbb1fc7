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

} // namespace quelvara4_engine::node
