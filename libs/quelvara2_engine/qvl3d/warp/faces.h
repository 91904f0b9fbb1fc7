// The face stage of the panorama models: the material runs' triangles handed
// to the keyed rasteriser, and the refused faces counted and logged.
#pragma once

#include "quelvara2_engine/qvl3d/warp/model.h"

namespace quelvara2_engine::qvl3d::warp {

// Draws the drawable faces of an object whose vertices are projected (adds
// them to `later` instead when given).
void draw_faces(Model& model, Mesh const& mesh, std::int32_t keyed, Target& target, ObjectStage& stage, DeferredFaces* later);

} // namespace quelvara2_engine::qvl3d::warp
