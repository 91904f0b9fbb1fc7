// The orthographic camera's set-up, depth values and projection.
#include "quelvara2_engine/qvl3d/ortho/camera3.h"

#include "quelvara2_engine/camera/precision.h"

namespace quelvara2_engine::qvl3d::ortho {

namespace {

using camera::Fpu;


} // namespace

// Appends the camera's own node under node 0, so each call adds one to `nodes`. derive comes last
// because it reads `near` and `far`.
Camera3 Camera3::orthographic(Nodes& nodes, std::array<float, 2> scale, std::int32_t width, std::int32_t height)
{
    Camera3 c;
    c.node = nodes.append(0, kIdentity, {}, 1);
    c.top = 0;
    c.bottom = height - 1;
    c.right = width - 1;
    c.left = 0;
    c.scale = { scale[0], scale[1] };
    // Half the size, taken in single precision: 640 × 480 gives 320 and 240.
    c.centre = { static_cast<double>(static_cast<float>(width) * 0.5f), static_cast<double>(static_cast<float>(height) * 0.5f) };
    c.near = 1.5;
    c.far = 20000;
    c.derive(nodes.fpu);
    return c;
}

void Camera3::derive(std::uint8_t fpu)
{
    Fpu const f(fpu);
    double const d = f.sub(far, near);
    double const q = f.div(far, d);
    depth_scale = nr(f, q);
    depth_offset = nr(f, f.mul(near, q));
}

std::array<double, 3> Camera3::project(std::uint8_t fpu, Vec const& p) const
{
    Fpu const f(fpu);
    // x and y do not depend on the depth: x = 10 with scale 2 and centre 320 gives 340.
    return {
        nr(f, f.add(f.mul(p[0], scale[0]), centre[0])),
        nr(f, f.add(f.mul(p[1], scale[1]), centre[1])),
        nr(f, f.div(1.0, p[2])),
    };
}

} // namespace quelvara2_engine::qvl3d::ortho
