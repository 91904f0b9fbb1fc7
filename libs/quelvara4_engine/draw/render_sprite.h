// Atlas sprites drawn by the processor: a region of a picture placed at a
// frame position, sampled bilinearly as the graphics card's padded sprite
// textures are, and alpha-blended onto the frame.
#pragma once

#include "quelvara4_engine/scene/package.h"

#include <cstdint>
#include <span>

namespace quelvara4_engine::sprite {

// A region of a picture in texels.
struct Region {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The bilinear sample at (px, py): texels past the right edge or above the
// top read transparent, past the left and bottom edges repeat the edge.
std::uint32_t sample(package::Picture const& picture, double px, double py);

// Draws `region` of `picture` with its top-left corner at (x, y) into a
// width × height frame of 0x00RRGGBB pixels.
void draw(package::Picture const& picture, Region const& region, double x, double y, std::span<std::uint32_t> pixels,
    std::uint32_t width, std::uint32_t height);

} // namespace quelvara4_engine::sprite
