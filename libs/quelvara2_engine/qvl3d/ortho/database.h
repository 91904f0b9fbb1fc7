// Scenes of the orthographic module: the library of textures, materials and
// meshes shared by all scenes of a puzzle, and one loaded scene database.
#pragma once

#include "quelvara2_data/db.h"
#include "quelvara2_engine/head/track.h"
#include "quelvara2_engine/qvl3d/ortho/nodes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_engine::qvl3d::ortho {

struct Texture3 {
    std::vector<std::uint16_t> pixels; // RGB565, row after row
    std::size_t width = 0;
    std::size_t height = 0;
};

struct Material {
    bool textured = false;
    std::size_t texture = 0; // index into Library::textures when textured
    double opacity = 1;      // single(1 − transparency)
};

struct Mesh3 {
    std::vector<Vec> vertices;                            // object coordinates
    std::vector<std::array<std::uint16_t, 3>> faces;      // vertex indices
    std::vector<std::array<double, 4>> planes;            // unit normal and distance per face
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> runs; // face count, material
    Vec centre {};                                        // of the bounding box
    double radius = 0;                                    // of the sphere around the box
};

// Entries are appended only, and a name occurs once in its list.
struct Library {
    std::vector<std::pair<std::string, Texture3>> textures;
    std::vector<std::pair<std::string, Material>> materials;
    std::vector<std::pair<std::string, Mesh3>> meshes;

    std::optional<std::size_t> texture_index(std::string_view name) const;
    std::optional<std::size_t> material_index(std::string_view name) const;
    std::optional<std::size_t> mesh_index(std::string_view name) const;
};

struct Object3 {
    std::optional<std::size_t> mesh;        // into Library::meshes
    std::optional<head::Track> track;       // of the scene node of the object's name
    std::size_t node = 0;                   // in the Nodes
};

// Gives the picture of a texture file name, none when it cannot be had.
using TextureLoader = std::function<std::optional<Texture3>(std::string_view name)>;

struct Database {
    std::vector<Object3> objects; // depth-first, siblings in name order
    std::size_t root = 0;         // the node that places and turns the whole scene
    double frame = 0;             // current animation frame, a single value
    double frames = 0;            // frame count: `frame` wraps to 0 at it
    std::uint32_t delay = 0;      // counted down by the owner

    // Appends the scene's nodes to `nodes` and its new textures, materials
    // and meshes to `library`. Never fails.
    static Database load(Nodes& nodes, Library& library, quelvara2_data::db::Scene const& scene, TextureLoader const& textures);

    void next_frame(std::uint8_t fpu);
};

// The drawable form of a scene mesh, against the library's materials.
Mesh3 build_mesh(std::uint8_t fpu, Library const& library, quelvara2_data::db::Mesh const& mesh);

} // namespace quelvara2_engine::qvl3d::ortho
