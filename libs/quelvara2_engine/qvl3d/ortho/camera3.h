// The orthographic camera: a node of the tree, a screen scale and centre
// without perspective, the near and far distances and the clip rectangle.
#pragma once

#include "quelvara2_engine/qvl3d/ortho/nodes.h"

#include <array>
#include <cstdint>

namespace quelvara2_engine::qvl3d::ortho {

struct Camera3 {
    std::int32_t top = 0;     // top clip row
    std::int32_t bottom = 0;  // bottom clip row (height − 1)
    std::int32_t right = 0;   // right clip column (width − 1)
    std::int32_t left = 0;    // left clip column
    std::array<double, 2> scale {};  // pixels per camera-space unit, x and y
    std::array<double, 2> centre {}; // picture position of the camera-space origin
    double near = 1.5;
    double far = 20000;
    double depth_scale = 0;   // far / (far − near), single
    double depth_offset = 0;  // near × far / (far − near), single
    std::size_t node = 0;     // the camera's node

    // A camera with a new node under the world node, for a picture of
    // width × height.
    static Camera3 orthographic(Nodes& nodes, std::array<float, 2> scale, std::int32_t width, std::int32_t height);

    void derive(std::uint8_t fpu);
    // Picture x, y and the inverse depth of a camera-space point.
    std::array<double, 3> project(std::uint8_t fpu, Vec const& p) const;
};

} // namespace quelvara2_engine::qvl3d::ortho
