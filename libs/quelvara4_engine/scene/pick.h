// What lies under the pointer in a 3D-edition scene: a ray from the viewer
// tested against the animations' pick meshes, then the exits' blocks. The
// order of the lists decides, not the distance.
#pragma once

#include "quelvara4_data/scene.h"
#include "quelvara4_engine/scene/camera.h"
#include "quelvara4_engine/scene/cube.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quelvara4_engine::pick {

using cube::Corner;
using cube::Triangle;

// The pick triangles of one animation entry for its current frame.
struct AnimPick {
    std::string name;
    std::vector<Triangle> triangles;
    bool pickable = false;
};

// The triangles of one exit's blocks on the cube.
struct ExitMesh {
    std::string name; // the exit's linked warp
    std::vector<Triangle> triangles;

    // Two triangles per block on the exit's grid (16 × 16 when it names
    // none); blocks on faces past 5 are left out.
    static ExitMesh from_exit(quelvara4_data::scene::Exit const& exit);
};

struct Hit {
    enum class Kind : std::uint8_t { Degenerate = 0, Miss = 1, Hit = 2, InPlane = 3 };
    Kind kind = Kind::Miss;
    float t = 0; // Hit: the hit point is origin + t × direction
    friend bool operator==(Hit const&, Hit const&) = default;
};

// A two-sided ray and triangle test.
Hit ray_triangle(Corner const& origin, Corner const& direction, Triangle const& triangle);

struct Pick {
    enum class Kind : std::uint8_t { ObjectHit, ExitHit, Nothing };
    Kind kind = Kind::Nothing;
    std::string name;
    friend bool operator==(Pick const&, Pick const&) = default;
};

// The pickable animation drawn last under pointer (x, y) (frame pixels, y
// from the top), else the exit listed last under it, else nothing.
Pick click(camera::Camera const& camera, std::int32_t x, std::int32_t y, std::span<const AnimPick> picks,
    std::span<const ExitMesh> exits);

} // namespace quelvara4_engine::pick
