// The frame camera: orientation from the view's angles, rays and projections.
#include "quelvara4_engine/scene/camera.h"

#include "quelvara_base/portable_math.h"

#include <cmath>
#include <numbers>

namespace quelvara4_engine::camera {

namespace {

// The rotation matrix of an orientation, in double precision from its
// single-precision components; row-major.
std::array<double, 9> rotation(Quat const& q)
{
    double x = q[0], y = q[1], z = q[2], w = q[3];
    return {
        1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
        2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
        2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y),
    };
}

} // namespace

Quat view_quat(float yaw, float pitch)
{
    // Each step is rounded to single precision. The result is the yaw quaternion times the pitch
    // quaternion, so a vector is pitched about x first and then yawed about y. Yaw 90 and pitch 0
    // give about (0, 0.7071, 0, 0.7071), which turns the view direction -z to -x.
    float a = float(double(yaw) * std::numbers::pi / 180.0);
    float b = float(double(pitch) * std::numbers::pi / 180.0);
    float sa = float(quelvara_base::pm::sin(double(a) / 2));
    float ca = float(quelvara_base::pm::cos(double(a) / 2));
    float sb = float(quelvara_base::pm::sin(double(b) / 2));
    float cb = float(quelvara_base::pm::cos(double(b) / 2));
    auto product = [](float p, float q) { return float(double(p) * double(q)); };
    return { product(ca, sb), product(sa, cb), -product(sa, sb), product(ca, cb) };
}

Camera Camera::frame(float yaw, float pitch, std::uint32_t width, std::uint32_t height, float field_of_view)
{
    Camera camera;
    // The field of view is the vertical angle, and the horizontal scale follows from the aspect.
    // With π/2 and 800 × 600, t and u are 1 and P[0] is 1 / 1.3333 = 0.75.
    double t = quelvara_base::pm::tan(double(field_of_view) * 0.5);
    float u = float(1.0 / t);
    camera.projection[0] = float(double(u) / (double(width) / double(height)));
    camera.projection[5] = u;
    camera.projection[10] = kDepthScale;
    camera.projection[11] = kDepthTranslate;
    camera.projection[14] = -1.0f;
    Quat q = view_quat(yaw, pitch);
    float length = float(std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]));
    // Rounding can leave the quaternion slightly off unit length, which rotation() relies on; the
    // guard avoids dividing by a length near zero.
    if (double(length) > 1e-9) {
        for (auto& c : q)
            c /= length;
    }
    camera.orientation = q;
    camera.width = width;
    camera.height = height;
    camera.field_of_view = field_of_view;
    return camera;
}

std::array<double, 3> Camera::to_world(std::array<double, 3> const& v) const
{
    auto m = rotation(orientation);
    return {
        m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
        m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
        m[6] * v[0] + m[7] * v[1] + m[8] * v[2],
    };
}

Vec3 Camera::ray(std::int32_t x, std::int32_t y) const
{
    auto const& p = projection;
    // Inverts the x and y mapping of project(). The factor 1 / k cancels in the normalisation, but
    // k is positive (about 0.000244), so vz keeps the negative sign of P[11]. In an 800 × 600
    // frame, pixel (400, 300) gives vx = vy = 0 and the view direction (0, 0, -1).
    double k = double(p[10]) / double(p[11]) - 1;
    double vx = ((2.0 * x / double(width) - 1) / double(p[0])) / k;
    double vy = ((2.0 * y / double(height) - 1) / double(p[5])) / k;
    double vz = (1 / double(p[11])) / k;
    double length = std::sqrt(vx * vx + vy * vy + vz * vz);
    std::array<double, 3> unit { double(float(vx / length)), double(float(vy / length)), double(float(vz / length)) };
    auto world = to_world(unit);
    return { float(world[0]), float(world[1]), float(world[2]) };
}

Vec3 Camera::project(Vec3 const& point) const
{
    auto m = rotation(orientation);
    double px = point[0], py = point[1], pz = point[2];
    // The inverse rotation: the transposed matrix.
    double vx = m[0] * px + m[3] * py + m[6] * pz;
    double vy = m[1] * px + m[4] * py + m[7] * pz;
    double vz = m[2] * px + m[5] * py + m[8] * pz;
    auto const& p = projection;
    // P[11] is negative, so w is positive for points in front of the viewer, where view z is below
    // 0.
    double w = vz * double(p[11]);
    // Halved as integers before the conversion: a width of 801 gives 400.
    double half_width = double(width / 2);
    double half_height = double(height / 2);
    double sx = (vx * double(p[0]) / w + 1) * half_width;
    double sy = (vy * double(p[5]) / w + 1) * half_height;
    double depth = (vz * double(p[10]) + double(p[14])) / w;
    return { float(sx), float(sy), float(depth) };
}

} // namespace quelvara4_engine::camera
