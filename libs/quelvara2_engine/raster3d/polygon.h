// The software polygon rasteriser of the talking heads and the set-piece
// models (the games' own C path): convex polygons as fans of projected
// vertices, textured with perspective correction from a power-of-two texture
// or in one flat colour, into 16-bit pixels with a 32-bit z-buffer.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <span>

namespace quelvara2_engine::raster3d {

// One polygon corner: target pixels (y down), inverse depth, normalised
// texture coordinates. The draw operations convert the array in place.
struct RasterVertex {
    double x = 0, y = 0, w = 0, u = 0, v = 0;
};

template<class T>
struct RasterTexture {
    std::span<const T> texels;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

template<class T>
struct RasterTarget {
    std::span<T> pixels;
    std::span<std::uint32_t> zbuf;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The texture's 26-bit fixed-point mapping.
struct TexMapping {
    float su = 0;
    float sv = 0;
    std::uint32_t mask = 0;
    std::uint32_t inv_mask = 0;
    std::uint32_t shift = 0;

    static TexMapping of(std::uint64_t width, std::uint64_t height);
    // The texel index of fixed-point positions U and V.
    std::size_t index(std::uint32_t u, std::uint32_t v) const { return ((u & mask) | (v & inv_mask)) >> (shift % 32); }
};

// An edge prepared for scanning.
struct EdgeSetup {
    double x = 0, w = 0, dxdy = 0, dwdy = 0, u = 0, v = 0, dudy = 0, dvdy = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

// Truncation to a 64-bit integer keeping the low 32 bits; NaN and
// magnitudes of 2^63 or more give 0.
std::int32_t trunc_low32(double v);

std::optional<EdgeSetup> edge(std::uint8_t fpu, RasterVertex const& a, RasterVertex const& b, bool with_attributes, std::int32_t height);

// Whether a texture and target can be drawn with: a power-of-two texture of
// 2 to 2^26 texels that its slice holds, target slices of width × height.
template<class T>
bool usable(RasterTexture<T> const& t)
{
    return std::has_single_bit(t.width) && std::has_single_bit(t.height) && t.width <= (1u << 26) && t.height <= (1u << 26)
        && t.width * t.height >= 2 && t.width * t.height <= (1u << 26) && t.texels.size() >= t.width * t.height;
}

template<class T>
bool usable(RasterTarget<T> const& t)
{
    std::uint64_t w = static_cast<std::uint32_t>(t.width), h = static_cast<std::uint32_t>(t.height);
    return w == t.width && h == t.height && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF && t.pixels.size() / (w ? w : 1) >= h
        && t.zbuf.size() / (w ? w : 1) >= h;
}

// Draws the polygon textured and z-buffered. Fewer than 3 vertices, or a
// texture or target that breaks the limits above, draw nothing.
void draw_polygon(std::uint8_t fpu, std::span<RasterVertex> vertices, RasterTexture<std::uint16_t> const& texture, RasterTarget<std::uint16_t>& target);

// Fills the polygon with one colour; the z-buffer is neither read nor written.
void draw_polygon_flat(std::uint8_t fpu, std::span<RasterVertex> vertices, std::uint16_t colour, RasterTarget<std::uint16_t>& target);

} // namespace quelvara2_engine::raster3d
