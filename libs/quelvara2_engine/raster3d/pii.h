// The two Pentium II paths of the rasteriser: the keyed perspective path
// (RGB565, exact texture positions every 32 pixels, an optional transparent
// key colour) and the linear path (affine texture and depth, 16-bit or
// 32-bit pixels). Both compute every step rounded toward zero.
#pragma once

#include "quelvara2_engine/raster3d/polygon.h"

#include <cstdint>
#include <span>

namespace quelvara2_engine::raster3d {

// The x86 truncating conversion: NaN and values outside [−2^31, 2^31) give −2^31.
std::int32_t x86_trunc(double v);

namespace ii {

// The columns of a row that drawings covered.
struct RowSpan {
    std::uint32_t left = 0xFFFFFFFFu; // the first column, or more than the last when none
    std::uint32_t right = 0;          // one past the last
};

// The rows of the target a drawing writes: those from `begin` to `end` − 1.
// Drawings of the same polygons in the same order, one for each band of the
// rows, write what one drawing of every row writes: each row sees the same
// polygons in the same order, and the edges step through the rows left out
// all the same. A drawing stops at `end`, and skips the polygons that lie
// wholly outside its rows.
struct RowShare {
    std::uint32_t begin = 0;
    std::uint32_t end = 0xFFFFFFFFu;
    // Where given (one for each row of the target), the span of each row
    // drawn is widened to hold the pixels the drawing covers.
    RowSpan* spans = nullptr;
    // The picture row that the target's first row of pixels and depths (and
    // the first span) stand for, at most `begin`: a target may hold only the
    // rows from there to `end` (or to its height) while the polygons are
    // placed and clipped in a picture of its full height.
    std::uint32_t origin = 0;
};

EdgeSetup edge(RasterVertex const& upper, RasterVertex const& lower, std::int32_t start, std::int32_t end, bool with_attributes);

// Whether the keyed path steps its rows with the processor's instructions
// that round toward zero (AVX-512's embedded rounding where it has them,
// else SSE's rounding mode set toward zero for the polygon), instead of the
// exact steps built from rounding to nearest: on by default,
// the pixels the same either way (tests turn it off to compare). Gives the
// setting it replaces; it holds for the whole process.
bool use_rounding_instructions(bool on);

// Textured, z-buffered, perspective-correct; with bit 0 of `keyed` set,
// texels equal to `key` leave pixel and z untouched.
void draw_polygon_keyed(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, std::uint16_t keyed, std::uint16_t key,
    RasterTarget<std::uint16_t>& target, RowShare share = {});

} // namespace ii

namespace linear_ii {

// Textured and z-buffered with texture and depth interpolated along the
// screen; 16-bit or 32-bit pixels with textures of the same type.
void draw_polygon(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, RasterTarget<std::uint16_t>& target);
void draw_polygon(std::span<RasterVertex> vertices, RasterTexture<std::uint32_t> const& texture, RasterTarget<std::uint32_t>& target);

// The same for textures of any side length (not only powers of two) whose
// texel slice is padded to the power-of-two area the mapping addresses,
// 2^(lw + lh) texels with lw + lh from 1 to 26; other textures draw nothing.
void draw_padded(std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, RasterTarget<std::uint16_t>& target);
void draw_padded(std::span<RasterVertex> vertices, RasterTexture<std::uint32_t> const& texture, RasterTarget<std::uint32_t>& target);

} // namespace linear_ii

} // namespace quelvara2_engine::raster3d
