// The camera of a 3D-edition frame: the view's angles turned into an
// orientation, and the rays through frame pixels and the projections of
// world points that the renderers, the running scene and picking use.
#pragma once

#include <array>
#include <cstdint>

namespace quelvara4_engine::camera {

using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>; // x, y, z, w

// The rotation about y by yaw followed by the rotation about x by pitch
// (degrees); yaw 0 and pitch 0 look along −z.
Quat view_quat(float yaw, float pitch);

// The projection's depth entries: near plane 0.5, far plane 2048.
inline constexpr float kDepthScale = -1.0004884f;     // P[10], bits BF801001
inline constexpr float kDepthTranslate = -1.0002443f; // P[11], bits BF800801

struct Camera {
    std::array<float, 16> projection {}; // P[0] .. P[15]
    Quat orientation { 0, 0, 0, 1 };
    std::uint32_t width = 0;  // frame pixels
    std::uint32_t height = 0; // frame pixels
    float field_of_view = 0;  // radians

    // The camera a frame is drawn and clicked with.
    static Camera frame(float yaw, float pitch, std::uint32_t width, std::uint32_t height, float field_of_view);

    // The unit direction in world space through frame pixel (x, y), y
    // counted from the bottom edge.
    Vec3 ray(std::int32_t x, std::int32_t y) const;
    // Frame coordinates from the bottom-left and normalised depth; a depth
    // above 1 lies behind the viewer.
    Vec3 project(Vec3 const& point) const;
    // A view-space vector turned into world space.
    std::array<double, 3> to_world(std::array<double, 3> const& vector) const;
};

} // namespace quelvara4_engine::camera
