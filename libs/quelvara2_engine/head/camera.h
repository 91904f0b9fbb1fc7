// The talking heads' pinhole camera (position, orientation, near and far
// planes, view edges as slopes) and the projection of camera-space vertices.
#pragma once

#include "quelvara2_data/db.h"
#include "quelvara2_engine/head/track.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara2_engine::head {

// Camera space: x right, y down, z the depth along the view direction.
struct Camera {
    double left = 0;   // x/z slope of the left edge (negative)
    double top = 0;    // y/z slope of the top edge (negative)
    double right = 0;  // x/z slope of the right edge
    double bottom = 0; // y/z slope of the bottom edge
    Quat rotation { 0, 0, 0, 1 };
    double fx = 0, fy = 0; // focal lengths in pixels
    double cx = 0, cy = 0; // view centre in pixels
    double near = 0, far = 0;
    double z_scale = 0;  // far / (far − near)
    double z_offset = 0; // z_scale × near
    Vec position {};

    // Game 2's camera: a 640-pixel-wide view centred at (320, 240).
    static Camera create(std::uint8_t fpu, quelvara2_data::db::Camera const& scene_camera);
    // A camera centred in a view of the given size.
    static Camera sized(std::uint8_t fpu, quelvara2_data::db::Camera const& scene_camera, double width, double height);
};

// X, Y (pixels), D (0 at near, 1 at far), W (inverse depth).
using Projected = std::array<double, 4>;

// Projects the vertices whose code has bit 7 set and bit 4 clear; the others
// (and vertices without a code) stay (0, 0, 0, 0).
std::vector<Projected> project(std::uint8_t fpu, Camera const& camera, std::span<const Vec> points, std::span<const std::uint8_t> codes);

} // namespace quelvara2_engine::head
