// The head camera's construction in the three precision modes and the
// projection of camera-space vertices.
#include "quelvara2_engine/head/camera.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/portable_math.h"

namespace quelvara2_engine::head {

namespace {

using camera::Fpu;

// Rounds to single precision by a trip through float, which is how the single mode imitates
// arithmetic done in f32.
double f32n(double v) { return static_cast<double>(static_cast<float>(v)); }

// Twice the tangent of half the field of view.
double tan_twice(Fpu const& f, float fov)
{
    // Single mode rounds after each step, the other modes only as Fpu does. A quarter-turn field
    // of view has a half-angle tangent of 1, so the result is 2 and a 640-pixel view gets a focal
    // length of 320.
    if (f.mode() == camera::kFpuSingle) {
        double half = f32n(static_cast<double>(fov) * 0.5);
        double t = quelvara_base::pm::tan(half);
        return f32n(t + t);
    }
    double half = f.mul(static_cast<double>(fov), 0.5);
    double t = quelvara_base::pm::tan(half);
    return f.add(t, t);
}

// The fields both constructors share: planes, depth constants, pose.
void common(Fpu const& f, quelvara2_data::db::Camera const& c, Camera& out)
{
    out.near = c.near;
    out.far = c.far;
    // Projection computes depth as z_scale - z_offset / z. Near 1 and far 5 give 1.25 for both
    // constants, hence 0 at depth 1 and 1 at depth 5. The planes must differ, or the division has
    // no finite result.
    if (f.mode() == camera::kFpuSingle) {
        out.z_scale = f.div(out.far, f.sub(out.far, out.near));
        out.z_offset = f.mul(out.z_scale, out.near);
    } else {
        // The offset is formed from the quotient before it is narrowed; using the stored z_scale
        // instead could change its last bits.
        double s = f.div(out.far, f.sub(out.far, out.near));
        out.z_scale = nr(f, s);
        out.z_offset = nr(f, f.mul(s, out.near));
    }
    // The pose is packed: four words of rotation, then x and y, with z kept in the separate extra
    // field.
    out.rotation = { c.points[0], c.points[1], c.points[2], c.points[3] };
    out.position = { c.points[4], c.points[5], c.extra };
}

} // namespace

Camera Camera::create(std::uint8_t fpu, quelvara2_data::db::Camera const& c)
{
    Fpu const f(fpu);
    Camera out;
    double t2 = tan_twice(f, c.fov);
    out.fx = nr(f, f.div(640.0, t2));
    out.fy = out.fx;
    out.cx = 320;
    out.cy = 240;
    // Modes 0 and 1 divide in f32 (the f64 quotient rounded once is the
    // same); mode 2 divides toward zero and narrows toward zero.
    Fpu const edge(fpu == camera::kFpuTowardZero ? camera::kFpuTowardZero : camera::kFpuDouble);
    // The edges lie one pixel outside the picture, at columns -1 and 640 and rows -1 and 480. With
    // fx 320 the left slope is -321 / 320 and the right slope is 1.
    out.left = nr(edge, edge.div(-321.0, out.fx));
    out.top = nr(edge, edge.div(-241.0, out.fy));
    out.right = nr(edge, edge.div(320.0, out.fx));
    out.bottom = nr(edge, edge.div(240.0, out.fy));
    common(f, c, out);
    return out;
}

Camera Camera::sized(std::uint8_t fpu, quelvara2_data::db::Camera const& c, double w, double h)
{
    Fpu const f(fpu);
    Camera out;
    double t2 = tan_twice(f, c.fov);
    bool const single = fpu == camera::kFpuSingle;
    out.fx = single ? f32n(w / t2) : nr(f, f.div(w, t2));
    // The aspect ratio is divided by itself, so fy equals fx and pixels are square. Width and
    // height must not be zero, or the quotient is not a number.
    double a = f.div(w, h);
    out.fy = f.mul(out.fx, f.div(a, a));
    out.cx = w * 0.5;
    out.cy = h * 0.5;
    if (single) {
        // The same one-pixel margin as in create: a width of 640 gives -321 and 639 - 320 + 1 =
        // 320 before the division. The order of the steps matters, as each one may round.
        out.left = f.div(f.sub(f32n(-out.cx), 1.0), out.fx);
        out.top = f.div(f.sub(f32n(-out.cy), 1.0), out.fy);
        out.right = f.div(f.add(f32n((w - 1) - out.cx), 1.0), out.fx);
        out.bottom = f.div(f.add(f32n((h - 1) - out.cy), 1.0), out.fy);
    } else {
        out.left = nr(f, f.div(f.sub(-1.0, out.cx), out.fx));
        out.top = nr(f, f.div(f.sub(-1.0, out.cy), out.fy));
        out.right = nr(f, f.div(f.add(f.sub(f.sub(w, 1.0), out.cx), 1.0), out.fx));
        out.bottom = nr(f, f.div(f.add(f.sub(f.sub(h, 1.0), out.cy), 1.0), out.fy));
    }
    common(f, c, out);
    return out;
}

std::vector<Projected> project(std::uint8_t fpu, Camera const& cam, std::span<const Vec> points, std::span<const std::uint8_t> codes)
{
    Fpu const f(fpu);
    // One entry per point, skipped ones included, so face indices can be used on the result
    // directly.
    std::vector<Projected> out(points.size(), Projected {});
    for (std::size_t i = 0; i < points.size() && i < codes.size(); ++i) {
        if ((codes[i] & 0x90) != 0x80)
            continue;
        auto const [x, y, z] = points[i];
        // Single mode rounds every intermediate, the others narrow only the finished value, so the
        // two branches cannot be merged. With fx and cx both 320, x = 1 and z = 2 give u = 0.5 and
        // X = 480.
        if (fpu == camera::kFpuSingle) {
            double u = f32n(1.0 / z);
            double X = f32n(cam.cx + f32n(f32n(cam.fx * x) * u));
            double Y = f32n(cam.cy + f32n(f32n(cam.fy * y) * u));
            double D = f32n(cam.z_scale - f32n(cam.z_offset * u));
            out[i] = { X, Y, D, u };
        } else {
            double u = f.div(1.0, z);
            out[i] = {
                nr(f, f.add(cam.cx, f.mul(f.mul(cam.fx, x), u))),
                nr(f, f.add(cam.cy, f.mul(f.mul(cam.fy, y), u))),
                nr(f, f.sub(cam.z_scale, f.mul(cam.z_offset, u))),
                nr(f, u),
            };
        }
    }
    return out;
}

} // namespace quelvara2_engine::head
