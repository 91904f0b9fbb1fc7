// Drawing the orthographic scenes: posing a database's objects at its frame
// and drawing their meshes through the camera into a picture with a depth
// buffer, with the heads' polygon rasterisers.
#pragma once

#include "quelvara2_engine/qvl3d/ortho/camera3.h"
#include "quelvara2_engine/qvl3d/ortho/database.h"
#include "quelvara2_engine/raster3d/polygon.h"

#include <array>
#include <cstdint>

namespace quelvara2_engine::qvl3d::ortho {

using Target = raster3d::RasterTarget<std::uint16_t>;
// Texture coordinates (u, v) of the three corners of every face; the
// rasterisers leave their rescaled values in them.
using Corners = std::array<double, 6>;

// Poses the objects with tracks at the current frame and draws every object
// with a mesh. `general` picks the general rasteriser; clear, the keyed one
// draws and leaves the tree in mode 2.
void draw_database(Nodes& nodes, Camera3 const& camera, Library const& library, Database const& database, bool general, Target& target,
    Corners& corners);

void draw_object(Nodes& nodes, Camera3 const& camera, Library const& library, Mesh3 const& mesh, std::size_t node, bool general,
    Target& target, Corners& corners);

} // namespace quelvara2_engine::qvl3d::ortho
