// The straightforward form of the keyed perspective and linear rasterisers,
// the oracle that the library's fast paths must match pixel for pixel.
#pragma once

#include "quelvara2_engine/raster3d/polygon.h"

#include <cstdint>
#include <span>

namespace pii_reference {

std::int32_t x86_trunc(double v);

namespace ii {

quelvara2_engine::raster3d::EdgeSetup edge(quelvara2_engine::raster3d::RasterVertex const& upper, quelvara2_engine::raster3d::RasterVertex const& lower,
    std::int32_t start, std::int32_t end, bool with_attributes);

void draw_polygon_keyed(std::span<quelvara2_engine::raster3d::RasterVertex> vertices,
    quelvara2_engine::raster3d::RasterTexture<std::uint16_t> const& texture, std::uint16_t keyed, std::uint16_t key,
    quelvara2_engine::raster3d::RasterTarget<std::uint16_t>& target);

} // namespace ii

namespace linear_ii {

void draw_polygon(std::span<quelvara2_engine::raster3d::RasterVertex> vertices, quelvara2_engine::raster3d::RasterTexture<std::uint16_t> const& texture,
    quelvara2_engine::raster3d::RasterTarget<std::uint16_t>& target);
void draw_polygon(std::span<quelvara2_engine::raster3d::RasterVertex> vertices, quelvara2_engine::raster3d::RasterTexture<std::uint32_t> const& texture,
    quelvara2_engine::raster3d::RasterTarget<std::uint32_t>& target);

} // namespace linear_ii

} // namespace pii_reference
