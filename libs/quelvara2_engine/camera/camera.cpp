// The panorama view camera, every step in the camera's precision mode.
#include "quelvara2_engine/camera/camera.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/portable_math.h"

#include <array>
#include <bit>
#include <cmath>

namespace quelvara2_engine::camera {

namespace pm = quelvara_base::pm;

namespace {

// Widening f32 to f64 is exact, so operands enter a step unrounded in any mode.
double w(float v) { return static_cast<double>(v); }

// The f32 nearest the square root of one half, the sine and cosine of 45 degrees. A quarter turn
// needs half-angle terms, hence its use in four of the faces.
constexpr float kS = std::bit_cast<float>(std::uint32_t(0x3F3504F3));

// The faces' orientations; the zeros written -0.0f are negative zeros.
constexpr std::array<Quat, 6> kFaces { {
    { 0.0f, 0.0f, 0.0f, 1.0f },
    { -0.0f, 1.0f, 0.0f, 0.0f },
    { kS, 0.0f, 0.0f, kS },
    { -kS, 0.0f, 0.0f, kS },
    { -0.0f, -kS, 0.0f, kS },
    { 0.0f, kS, 0.0f, kS },
} };

// Just under 255. With the centre at 256, a direction at 45 degrees lands near texel 511 and the
// opposite edge near 1, so neighbouring faces overlap slightly and the first one tried wins.
constexpr float kFocal2 = std::bit_cast<float>(std::uint32_t(0x437EFFFF));
constexpr float kFocal3 = std::bit_cast<float>(std::uint32_t(0x437EFFFD));
// Slightly over 45 degrees; its tangent is about 1.0039, so a 512-texel face gets a focal length
// of about 255, in line with the two constants above.
constexpr float kFaceHalfAngle = std::bit_cast<float>(std::uint32_t(0x3F49901C));

// The texel coordinate's integer: truncated, NaN and huge values 0, the low 32 bits.
std::uint32_t texel_index(float v) { return static_cast<std::uint32_t>(quelvara_base::checked_cast<std::int64_t>(v).value_or(0)); }

// The inverse rotation into a face frame with the intermediates kept wide,
// as game 2 computes it.
Vec3 rotate_back_wide(Fpu const& f, Quat q, Vec3 v)
{
    // Computes conj(q) ⊗ v ⊗ q, which is the inverse rotation only for a unit q. Unlike
    // rotate_back_q3, it narrows nothing before the three results.
    double qx = w(q.x), qy = w(q.y), qz = w(q.z), qw = w(q.w);
    double vx = w(v.x), vy = w(v.y), vz = w(v.z);
    double ux = f.sub(f.add(f.mul(qw, vx), f.mul(qz, vy)), f.mul(qy, vz));
    double uy = f.sub(f.add(f.mul(qw, vy), f.mul(qx, vz)), f.mul(qz, vx));
    double uz = f.sub(f.add(f.mul(qy, vx), f.mul(qw, vz)), f.mul(qx, vy));
    // Holds the scalar part negated, which is why the results below subtract its products.
    double uw = f.sub(f.sub(-f.mul(qy, vy), f.mul(qx, vx)), f.mul(qz, vz));
    return {
        f.narrow(f.add(f.mul(qz, uy), f.sub(f.sub(f.mul(qw, ux), f.mul(qx, uw)), f.mul(qy, uz)))),
        f.narrow(f.add(f.mul(qx, uz), f.sub(f.sub(f.mul(qw, uy), f.mul(qy, uw)), f.mul(qz, ux)))),
        f.narrow(f.add(f.mul(qy, ux), f.sub(f.sub(f.mul(qw, uz), f.mul(qz, uw)), f.mul(qx, uy)))),
    };
}

// 1 / 0.0001 with 0.0001 taken as f32, in the mode.
double ray_scale(Fpu const& f) { return f.div(1.0, w(0.0001f)); }

} // namespace

// The centre uses integer halves: a width of 641 gives cx 320. Later set_fov calls leave cx and cy
// as they are.
Camera::Camera(std::uint8_t mode, std::uint32_t width, std::uint32_t height)
    : cx(static_cast<float>(width / 2))
    , cy(static_cast<float>(height / 2))
    , fpu(mode)
{
    // fpu must already hold the mode here, because set_fov computes in it.
    set_fov(width, height, kDefaultFov);
}

// The angle is the horizontal field of view. For width 640 and the default angle, the half angle's
// tangent is about 0.781, so fx is 640 / 1.563, about 409.6.
void Camera::set_fov(std::uint32_t width, std::uint32_t height, float angle)
{
    Fpu f(fpu);
    fov = angle;
    double W = width;
    double H = height;
    double half = f.mul(w(angle), 0.5);
    double t = pm::tan(half);
    double d = f.add(t, t);
    double B = f.div(W, d);
    fx = f.narrow(B);
    double ratio = f.div(W, H);
    // For finite nonzero sizes this quotient is exactly 1, so fy equals fx and the pixels are
    // square.
    double one = f.div(ratio, ratio);
    fy = f.narrow(f.mul(B, one));
    // The inverses come from the narrowed focal lengths, so changing fx or fy directly means
    // updating these as well.
    inv_fx = f.narrow(f.div(1.0, w(fx)));
    inv_fy = f.narrow(f.div(1.0, w(fy)));
}

// Scales the pinhole direction to a depth of 10000: a point fx pixels right of the centre gives x
// of about 10000, which is 45 degrees. The texel lookups rely on this large scale when they
// compare depth with 1.
Vec3 Camera::view_vector(float x, float y) const
{
    Fpu f(fpu);
    double s = ray_scale(f);
    float vx = f.narrow(f.mul(f.mul(f.sub(w(x), w(cx)), w(inv_fx)), s));
    float vy = f.narrow(f.mul(f.mul(f.sub(w(y), w(cy)), w(inv_fy)), s));
    return { vx, vy, 10000.0f };
}

Vec3 Camera::ray(float x, float y) const
{
    Fpu f(fpu);
    Vec3 v = view_vector(x, y);
    // Rays go through the matrix, while the texel lookups rotate by the quaternion directly, so
    // the two can differ in the last bits.
    Mat3 m = matrix();
    float out[3];
    // Each row is summed z, then y, then x. Another order can round differently.
    for (int i = 0; i < 3; ++i)
        out[i] = f.narrow(f.add(f.add(f.mul(w(v.z), w(m[3 * i + 2])), f.mul(w(v.y), w(m[3 * i + 1]))), f.mul(w(v.x), w(m[3 * i]))));
    return { out[0], out[1], out[2] };
}

Mat3 Camera::matrix() const { return quat_to_matrix(fpu, orientation); }

// With the identity orientation the central ray points along +z, so the yaw is a quarter turn and
// the pitch 0. A positive yaw() turn lowers the reported yaw.
std::pair<float, float> Camera::angles() const { return direction_angles(fpu, ray(cx, cy)); }

// Multiplying on the left turns about the world's vertical axis, so the pitch is kept whatever the
// view.
void Camera::yaw(float a) { orientation = quat_mul(fpu, rotation(fpu, { 0, 1, 0 }, a), orientation); }

// Multiplying on the right turns about the camera's own sideways axis. From a level view, a
// positive angle lowers the pitch that angles() reports.
void Camera::pitch(float a) { orientation = quat_mul(fpu, orientation, rotation(fpu, { 1, 0, 0 }, a)); }

// Turns about the viewing axis, so the central direction stays put, apart from rounding.
void Camera::roll(float a) { orientation = quat_mul(fpu, orientation, rotation(fpu, { 0, 0, 1 }, a)); }

// Replaces the whole orientation, dropping pitch and roll. The angle is counted from +z, so 0
// reads back from angles() as a quarter turn.
void Camera::set_yaw(float a) { orientation = rotation(fpu, { 0, 1, 0 }, a); }

void Camera::enter(float new_yaw, float new_pitch)
{
    // Both angles are read before any turn, since the turns below change them.
    auto [y0, p0] = angles();
    // Applying the angles just read brings an unrolled view to yaw 0 and pitch 0, that is +x. The
    // negated new angles then make angles() report them: entering at yaw 0.5 turns by -0.5.
    orientation = quat_mul(fpu, rotation(fpu, { 0, 1, 0 }, y0), orientation);
    orientation = quat_mul(fpu, orientation, rotation(fpu, { 1, 0, 0 }, p0));
    orientation = quat_mul(fpu, rotation(fpu, { 0, 1, 0 }, -new_yaw), orientation);
    orientation = quat_mul(fpu, orientation, rotation(fpu, { 1, 0, 0 }, -new_pitch));
}

void Camera::pitch_from_here(float a)
{
    Fpu f(fpu);
    Quat p = quat_mul(fpu, orientation, rotation(fpu, { 1, 0, 0 }, a));
    double px = w(p.x), py = w(p.y), pz = w(p.z), pw = w(p.w);
    Quat out;
    // Multiplies by the identity quaternion term by term. Finite components keep their values,
    // though a zero may change sign; an infinite or NaN component spreads NaN through its zero
    // products.
    out.x = f.narrow(f.add(f.mul(py, 0.0), f.sub(f.sub(px, f.mul(pw, 0.0)), f.mul(pz, 0.0))));
    out.y = f.narrow(f.add(f.mul(pz, 0.0), f.sub(f.sub(py, f.mul(pw, 0.0)), f.mul(px, 0.0))));
    out.z = f.narrow(f.add(f.mul(px, 0.0), f.sub(f.sub(pz, f.mul(pw, 0.0)), f.mul(py, 0.0))));
    out.w = f.narrow(f.add(f.mul(px, 0.0), f.add(f.mul(pz, 0.0), f.add(f.mul(py, 0.0), pw))));
    orientation = out;
}

namespace {

Mat3Wide widened(Mat3 const& m)
{
    Mat3Wide out;
    for (std::size_t i = 0; i < 9; ++i)
        out[i] = static_cast<double>(m[i]);
    return out;
}

} // namespace

// Keeps the heading and removes pitch and roll. The forward direction needs a horizontal part,
// which look_matrix then normalises.
void Camera::horizontalize()
{
    Vec3 g = quat_rotate(fpu, orientation, { 0, 0, 1 });
    // World y points down in this camera, so up is -1: looking along +z with this up gives the
    // identity matrix.
    orientation = matrix_to_quat(fpu, widened(look_matrix(fpu, { g.x, 0.0f, g.z }, { 0, -1, 0 })));
}

// Keeps the current heading and takes only the pitch from target. Facing (1, 0, 0) with a target
// direction of (0, 0.6, 0.8), the horizontal length is 0.8 and the new direction is (0.8, 0.6, 0).
void Camera::orient_to(Quat target)
{
    Fpu f(fpu);
    Vec3 a = quat_rotate(fpu, target, { 0, 0, 1 });
    Vec3 b = quat_rotate(fpu, orientation, { 0, 0, 1 });
    double inv = w(inv_len(fpu, w(b.x), 0.0, w(b.z)));
    double hx = w(f.narrow(f.mul(w(b.x), inv)));
    double hz = w(f.narrow(f.mul(w(b.z), inv)));
    double L = f.sqrt(f.add(f.mul(w(a.x), w(a.x)), f.mul(w(a.z), w(a.z))));
    float dx = f.narrow(f.mul(L, hx));
    float dz = f.narrow(f.mul(L, hz));
    // Turns a negative zero into a positive one, so its sign can't carry into the matrix and
    // quaternion.
    if (dx == 0.0f)
        dx = 0.0f;
    if (dz == 0.0f)
        dz = 0.0f;
    orientation = matrix_to_quat(fpu, widened(look_matrix(fpu, { dx, a.y, dz }, { 0, -1, 0 })));
}

std::optional<Texel> Camera::texel(float x, float y) const
{
    Fpu f(fpu);
    Vec3 world = quat_rotate(fpu, orientation, view_vector(x, y));
    for (std::uint8_t face = 0; face < 6; ++face) {
        Vec3 p = rotate_back_wide(f, kFaces[face], world);
        // Written as a negation so that NaN is skipped too. It also drops directions behind or
        // edge-on to the face before the division.
        if (!(p.z > 1.0f))
            continue;
        double r = f.div(1.0, w(p.z));
        auto column = texel_index(f.narrow(f.add(f.mul(f.mul(w(p.x), w(kFocal2)), r), 256.0)));
        auto row = texel_index(f.narrow(f.add(f.mul(f.mul(w(p.y), w(kFocal2)), r), 256.0)));
        // One unsigned test covers both sides: a coordinate of -3.2 truncates to -3 and wraps to a
        // huge value. Values between -1 and 0 truncate to 0 and are accepted.
        if (column < 512 && row < 512)
            return Texel { face, column, row };
    }
    return std::nullopt;
}

// Follows texel, but rotates with narrowed intermediates and multiplies by the reciprocal depth
// last. The results can differ beside a texel border, so the two are not interchangeable.
std::optional<Texel> Camera::texel_q3(float x, float y) const
{
    Fpu f(fpu);
    Vec3 world = rotate_q3(fpu, orientation, view_vector(x, y));
    for (std::uint8_t face = 0; face < 6; ++face) {
        Vec3 p = rotate_back_q3(fpu, kFaces[face], world);
        if (!(p.z > 1.0f))
            continue;
        double r = f.div(1.0, w(p.z));
        auto column = texel_index(f.narrow(f.add(f.mul(r, f.mul(w(p.x), w(kFocal3))), 256.0)));
        auto row = texel_index(f.narrow(f.add(f.mul(r, f.mul(w(p.y), w(kFocal3))), 256.0)));
        if (column < 512 && row < 512)
            return Texel { face, column, row };
    }
    return std::nullopt;
}

// Derives centre and focal length from the size: 1024 texels give a centre of 512 and a focal
// length of about 510.
std::optional<Texel> Camera::texel_face(std::uint32_t size, float x, float y) const
{
    Fpu f(fpu);
    double t = pm::tan(w(kFaceHalfAngle));
    double d = f.add(t, t);
    double centre = w(f.narrow(f.mul(double(size), 0.5)));
    double focal = w(f.narrow(f.div(double(size), d)));
    Vec3 world = rotate_q3(fpu, orientation, view_vector(x, y));
    for (std::uint8_t face = 0; face < 6; ++face) {
        Vec3 p = rotate_back_q3(fpu, kFaces[face], world);
        if (!(p.z > 1.0f))
            continue;
        double r = f.div(1.0, w(p.z));
        auto column = texel_index(f.narrow(f.add(f.mul(r, f.mul(focal, w(p.x))), centre)));
        auto row = texel_index(f.narrow(f.add(f.mul(r, f.mul(focal, w(p.y))), centre)));
        if (column < size && row < size)
            return Texel { face, column, row };
    }
    return std::nullopt;
}

} // namespace quelvara2_engine::camera
