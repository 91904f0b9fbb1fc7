// The panorama camera as the panorama models see it for one picture: its
// orientation, focal lengths and centre, the slopes of the picture's edges
// (one pixel outside the picture), the four side planes of the viewing
// pyramid and the near and far planes.
#pragma once

#include <array>
#include <cstdint>

namespace quelvara2_engine::qvl3d::warp {

// Eye space: +z ahead, +x right, +y down; (X, Y, Z) falls on column
// cx + fx·X/Z and row cy + fy·Y/Z.
struct View {
    double r0 = 0; // left slope, (−1 − cx) / fx, an f32 value
    double r1 = 0; // top slope, (−1 − cy) / fy
    double t0 = 0; // right slope, (width − cx) / fx
    double t1 = 0; // bottom slope, (height − cy) / fy
    // Outward unit normals: left, right, top, bottom; f32 values.
    std::array<std::array<double, 3>, 4> planes {};
    std::array<float, 4> orientation { 0, 0, 0, 1 }; // x, y, z, w
    double fx = 0, fy = 0; // focal lengths in pixels
    double cx = 0, cy = 0; // picture centre in pixels
    double near = 1.5;
    double far = 100000;

    static View with(std::uint8_t fpu, std::array<float, 4> const& orientation, double fx, double fy, double cx, double cy,
        std::uint32_t width, std::uint32_t height);
    // The view of a picture n/16 times as large whose centre moves right by dx.
    static View scaled(View const& view, std::uint8_t fpu, std::uint32_t n, std::uint32_t dx, std::uint32_t width, std::uint32_t height);
};

} // namespace quelvara2_engine::qvl3d::warp
