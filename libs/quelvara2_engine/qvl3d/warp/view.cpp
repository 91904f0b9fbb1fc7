// The panorama models' view: edge slopes and side planes from the camera's
// focal lengths and centre, in the camera's precision mode.
#include "quelvara2_engine/qvl3d/warp/view.h"

#include "quelvara2_engine/camera/precision.h"

namespace quelvara2_engine::qvl3d::warp {

namespace {

using camera::Fpu;


// The raw normal scaled to unit length: k = 1 / √((x² + y²) + z²), each
// component times k, all narrowed.
std::array<double, 3> unit(Fpu const& f, double x, double y, double z)
{
    double const k = nr(f, f.div(1.0, f.sqrt(f.add(f.add(f.mul(x, x), f.mul(y, y)), f.mul(z, z)))));
    return { nr(f, f.mul(x, k)), nr(f, f.mul(y, k)), nr(f, f.mul(z, k)) };
}

} // namespace

View View::with(std::uint8_t fpu, std::array<float, 4> const& orientation, double fx, double fy, double cx, double cy, std::uint32_t width,
    std::uint32_t height)
{
    Fpu const f(fpu);
    View v;
    v.r0 = nr(f, f.div(f.sub(-cx, 1.0), fx));
    v.r1 = nr(f, f.div(f.sub(-cy, 1.0), fy));
    // width − 1 on the integers: a width of 0 gives −1.
    double const last_column = static_cast<double>(static_cast<std::int64_t>(width) - 1);
    double const last_row = static_cast<double>(static_cast<std::int64_t>(height) - 1);
    v.t0 = nr(f, f.div(f.add(f.sub(last_column, cx), 1.0), fx));
    v.t1 = nr(f, f.div(f.add(f.sub(last_row, cy), 1.0), fy));
    v.planes[0] = unit(f, -1.0, 0.0, v.r0);
    v.planes[1] = unit(f, 1.0, 0.0, -v.t0);
    v.planes[2] = unit(f, 0.0, -1.0, v.r1);
    v.planes[3] = unit(f, 0.0, 1.0, -v.t1);
    v.orientation = orientation;
    v.fx = fx;
    v.fy = fy;
    v.cx = cx;
    v.cy = cy;
    return v;
}

View View::scaled(View const& view, std::uint8_t fpu, std::uint32_t n, std::uint32_t dx, std::uint32_t width, std::uint32_t height)
{
    Fpu const f(fpu);
    double const s = static_cast<double>(n) / 16.0; // exact
    double const fx = nr(f, f.mul(s, view.fx));
    double const fy = nr(f, f.mul(s, view.fy));
    double cx = f.add(f.mul(s, view.cx), static_cast<double>(dx));
    double cy = f.mul(s, view.cy);
    if (fpu != camera::kFpuDouble) {
        cx = nr(f, cx);
        cy = nr(f, cy);
    }
    return with(fpu, view.orientation, fx, fy, cx, cy, width, height);
}

} // namespace quelvara2_engine::qvl3d::warp
