// Rotation helpers of the panorama camera, step by step in the chosen mode.
#include "quelvara2_engine/camera/rotation.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/portable_math.h"

#include <bit>

namespace quelvara2_engine::camera {

namespace pm = quelvara_base::pm;

namespace {

// The f32 value of π/180.
constexpr float kDegree = std::bit_cast<float>(std::uint32_t(0x3C8EFA35));

double w(float v) { return static_cast<double>(v); }

} // namespace

float deg_to_rad(std::uint8_t fpu, std::int32_t degrees)
{
    Fpu f(fpu);
    // One multiplication by a ready-made constant, unlike look::rad, which takes two.
    return f.narrow(f.mul(static_cast<double>(degrees), w(kDegree)));
}

// The vector (3, 0, 4) gives 1 / 5 = 0.2. There is no guard for a zero length, so callers pass a
// vector with some extent.
float inv_len(std::uint8_t fpu, double vx, double vy, double vz)
{
    Fpu f(fpu);
    double sum = f.add(f.add(f.mul(vx, vx), f.mul(vy, vy)), f.mul(vz, vz));
    return f.narrow(f.div(1.0, f.sqrt(sum)));
}

// Yaw runs from +x towards +z, and pitch is positive towards +y: (0, 0, 1) gives a yaw of π/2 and
// a pitch of 0. Only the direction matters, so v need not be normalised.
std::pair<float, float> direction_angles(std::uint8_t fpu, Vec3 v)
{
    Fpu f(fpu);
    float yaw = f.narrow(pm::atan2(w(v.z), w(v.x)));
    double flat = f.sqrt(f.add(f.mul(w(v.x), w(v.x)), f.mul(w(v.z), w(v.z))));
    float pitch = f.narrow(pm::atan2(w(v.y), flat));
    return { yaw, pitch };
}

std::pair<float, float> zone_aim(std::uint8_t fpu, std::span<const Vec3> points)
{
    Fpu f(fpu);
    // The sum serves as the centre because direction_angles ignores length. Points (1, 0, 0) and
    // (0, 0, 1) give (1, 0, 1), a yaw of π/4. An empty span passes on the zero vector.
    Vec3 sum { 0.0f, 0.0f, 0.0f };
    for (auto const& p : points) {
        // The running sum is narrowed at each point, so the order of points can affect the last
        // bits.
        sum.x = f.narrow(f.add(w(sum.x), w(p.x)));
        sum.y = f.narrow(f.add(w(sum.y), w(p.y)));
        sum.z = f.narrow(f.add(w(sum.z), w(p.z)));
    }
    return direction_angles(fpu, sum);
}

// Builds the row-major matrix of a right-handed turn. The axis may have any nonzero length, as it
// is normalised first. A quarter turn about y gives m[2] near 1 and m[6] near -1, taking +z to +x.
Mat3Wide axis_angle(std::uint8_t fpu, Vec3 axis, float angle)
{
    Fpu f(fpu);
    double ax = w(axis.x), ay = w(axis.y), az = w(axis.z);
    double inv = w(f.narrow(f.div(1.0, f.sqrt(f.add(f.add(f.mul(ax, ax), f.mul(ay, ay)), f.mul(az, az))))));
    double nx = w(f.narrow(f.mul(ax, inv)));
    double ny = w(f.narrow(f.mul(ay, inv)));
    double nz = w(f.narrow(f.mul(az, inv)));
    // The sine stays wide while the cosine is narrowed at once; which values are narrowed decides
    // the final bits.
    double s = pm::sin(w(angle));
    double c = w(f.narrow(pm::cos(w(angle))));
    double xy = w(f.narrow(f.mul(nx, ny)));
    double yz = w(f.narrow(f.mul(ny, nz)));
    double xz = w(f.narrow(f.mul(nx, nz)));
    double sx = w(f.narrow(f.mul(s, nx)));
    double sy = w(f.narrow(f.mul(s, ny)));
    // Left wide, unlike sx and sy, so m[1] and m[3] use the unrounded product.
    double sz = f.mul(s, nz);
    double omc = w(f.narrow(f.sub(1.0, c)));
    Mat3Wide m;
    m[0] = w(f.narrow(f.add(f.mul(f.mul(nx, nx), omc), c)));
    m[1] = w(f.narrow(f.sub(f.mul(xy, omc), sz)));
    m[2] = w(f.narrow(f.add(f.mul(xz, omc), sy)));
    m[3] = w(f.narrow(f.add(sz, f.mul(xy, omc))));
    m[4] = w(f.narrow(f.add(f.mul(f.mul(ny, ny), omc), c)));
    m[5] = w(f.narrow(f.sub(f.mul(yz, omc), sx)));
    // The product is narrowed before the subtraction here, but not in its mirror entry m[2].
    m[6] = w(f.narrow(f.sub(w(f.narrow(f.mul(xz, omc))), sy)));
    m[7] = w(f.narrow(f.add(f.mul(yz, omc), sx)));
    m[8] = w(f.narrow(f.add(f.mul(f.mul(nz, nz), omc), c)));
    return m;
}

// Assumes a unit quaternion and writes row-major order. For a quarter turn about y, y and w are
// about 0.707, so yy and wy are about 1, giving m[0] = 0, m[2] = 1 and m[6] = -1.
Mat3 quat_to_matrix(std::uint8_t fpu, Quat q)
{
    Fpu f(fpu);
    double x = w(q.x), y = w(q.y), z = w(q.z), qw = w(q.w);
    double x2 = f.add(x, x);
    double y2 = f.add(y, y);
    double z2 = f.add(z, z);
    double wx = w(f.narrow(f.mul(x2, qw)));
    double wy = w(f.narrow(f.mul(y2, qw)));
    double wz = w(f.narrow(f.mul(qw, z2)));
    double xx = f.mul(x2, x);
    double xy = f.mul(x, y2);
    double xz = w(f.narrow(f.mul(x, z2)));
    double yy = w(f.narrow(f.mul(y, y2)));
    double yz = w(f.narrow(f.mul(y, z2)));
    double zz = f.mul(z, z2);
    // m[0] uses the wide zz and m[4] this narrowed one, so they can't share one variable without
    // changing results.
    double zzn = w(f.narrow(zz));
    return {
        f.narrow(f.sub(1.0, f.add(zz, yy))),
        f.narrow(f.sub(xy, wz)),
        f.narrow(f.add(wy, xz)),
        f.narrow(f.add(xy, wz)),
        f.narrow(f.sub(1.0, f.add(xx, zzn))),
        f.narrow(f.sub(yz, wx)),
        f.narrow(f.sub(xz, wy)),
        f.narrow(f.add(yz, wx)),
        f.narrow(f.sub(1.0, f.add(xx, yy))),
    };
}

Quat matrix_to_quat(std::uint8_t fpu, Mat3Wide const& m)
{
    Fpu f(fpu);
    double t = f.add(f.add(m[4], m[0]), m[8]);
    // With a positive trace, r is twice w and s is 1 / (4w). The identity has trace 3, so r = 2
    // and w = 1.
    if (t > 0.0) {
        double r = f.sqrt(f.add(t, 1.0));
        double s = f.div(0.5, r);
        Quat q;
        q.w = f.narrow(f.mul(r, 0.5));
        q.x = f.narrow(f.mul(f.sub(m[7], m[5]), s));
        q.y = f.narrow(f.mul(f.sub(m[2], m[6]), s));
        q.z = f.narrow(f.mul(s, f.sub(m[3], m[1])));
        return q;
    }
    // Otherwise the largest diagonal entry picks the component to take from the root, which keeps
    // the divisor away from zero. Entry 4 * i is the diagonal, and ties keep the lower index.
    int i = m[4] > m[0] ? 1 : 0;
    if (m[8] > m[4 * i])
        i = 2;
    int j = (i + 1) % 3;
    int k = (j + 1) % 3;
    // A half turn about y has diagonal (-1, 1, -1): i is 1, r is the square root of 1 + 2 + 1,
    // which is 2, and y becomes 1.
    double r = f.sqrt(f.add(f.sub(m[4 * i], f.add(m[4 * k], m[4 * j])), 1.0));
    double s = f.div(0.5, r);
    std::array<float, 3> v {};
    v[i] = f.narrow(f.mul(r, 0.5));
    v[j] = f.narrow(f.mul(s, f.add(m[3 * j + i], m[3 * i + j])));
    v[k] = f.narrow(f.mul(s, f.add(m[3 * k + i], m[3 * i + k])));
    // The index order fixes the sign; swapping j and k would reverse the turn.
    float qw = f.narrow(f.mul(s, f.sub(m[3 * k + j], m[3 * j + k])));
    return { v[0], v[1], v[2], qw };
}

// Going through the matrix settles the quaternion's sign: a turn of 270 degrees comes out as the
// quaternion for -90 degrees, which is the same rotation.
Quat rotation(std::uint8_t fpu, Vec3 axis, float angle) { return matrix_to_quat(fpu, axis_angle(fpu, axis, angle)); }

// The product applies b first, then a, so the operands can't be swapped. The result is not
// renormalised and keeps the product of the two lengths, apart from rounding.
Quat quat_mul(std::uint8_t fpu, Quat a, Quat b)
{
    Fpu f(fpu);
    double ax = w(a.x), ay = w(a.y), az = w(a.z), aw = w(a.w);
    double bx = w(b.x), by = w(b.y), bz = w(b.z), bw = w(b.w);
    Quat q;
    q.x = f.narrow(f.sub(f.add(f.mul(aw, bx), f.add(f.mul(ay, bz), f.mul(ax, bw))), f.mul(az, by)));
    q.y = f.narrow(f.sub(f.add(f.mul(az, bx), f.add(f.mul(aw, by), f.mul(ay, bw))), f.mul(ax, bz)));
    q.z = f.narrow(f.sub(f.add(f.mul(ax, by), f.add(f.mul(aw, bz), f.mul(az, bw))), f.mul(ay, bx)));
    q.w = f.narrow(f.sub(f.sub(f.sub(f.mul(aw, bw), f.mul(ax, bx)), f.mul(ay, by)), f.mul(az, bz)));
    return q;
}

namespace {

// The wide intermediates q ⊗ (v, 0), with tw the negated scalar part.
struct Half {
    double tx, ty, tz, tw;
};

// Takes w·v plus the cross product of q and v. The last field is the plain dot product of q and v.
Half half_rotate(Fpu const& f, Quat q, Vec3 v)
{
    double qx = w(q.x), qy = w(q.y), qz = w(q.z), qw = w(q.w);
    double vx = w(v.x), vy = w(v.y), vz = w(v.z);
    return {
        f.add(f.sub(f.mul(qw, vx), f.mul(qz, vy)), f.mul(qy, vz)),
        f.add(f.mul(qz, vx), f.sub(f.mul(qw, vy), f.mul(qx, vz))),
        f.add(f.mul(qx, vy), f.sub(f.mul(qw, vz), f.mul(qy, vx))),
        f.add(f.add(f.mul(qx, vx), f.mul(qy, vy)), f.mul(qz, vz)),
    };
}

// The second product with the intermediates given; tw01 serves the first two
// outputs and tw2 the third.
Vec3 finish_rotate(Fpu const& f, Quat q, double tx, double ty, double tz, double tw01, double tw2)
{
    // Multiplies by the conjugate of q. The two scalar arguments let rot_q3 pass a narrowed and a
    // wide copy of the same value.
    double qx = w(q.x), qy = w(q.y), qz = w(q.z), qw = w(q.w);
    return {
        f.narrow(f.sub(f.add(f.add(f.mul(tw01, qx), f.mul(tx, qw)), f.mul(tz, qy)), f.mul(ty, qz))),
        f.narrow(f.sub(f.add(f.mul(tw01, qy), f.add(f.mul(tx, qz), f.mul(ty, qw))), f.mul(tz, qx))),
        f.narrow(f.sub(f.add(f.mul(tz, qw), f.add(f.mul(tw2, qz), f.mul(ty, qx))), f.mul(tx, qy))),
    };
}

} // namespace

// Needs a unit q, or the result is scaled by its squared length. A quarter turn about y takes (0,
// 0, 1) to (1, 0, 0).
Vec3 quat_rotate(std::uint8_t fpu, Quat q, Vec3 v)
{
    Fpu f(fpu);
    auto t = half_rotate(f, q, v);
    return finish_rotate(f, q, t.tx, t.ty, t.tz, t.tw, t.tw);
}

void rot_q3(std::uint8_t fpu, Quat q, Vec3 v, Vec3& out)
{
    Fpu f(fpu);
    auto t = half_rotate(f, q, v);
    // The first two outputs get the narrowed scalar and the third the wide one. Passing the same
    // for both would change the last bits of z.
    out = finish_rotate(f, q, w(f.narrow(t.tx)), w(f.narrow(t.ty)), w(f.narrow(t.tz)), w(f.narrow(t.tw)), t.tw);
}

// Undoes rot_q3 for a unit q, up to rounding. All four intermediates are narrowed, and the one
// scalar value serves all three outputs.
void rotb_q3(std::uint8_t fpu, Quat q, Vec3 v, Vec3& out)
{
    Fpu f(fpu);
    double qx = w(q.x), qy = w(q.y), qz = w(q.z), qw = w(q.w);
    double vx = w(v.x), vy = w(v.y), vz = w(v.z);
    double ux = w(f.narrow(f.sub(f.add(f.mul(qw, vx), f.mul(qz, vy)), f.mul(qy, vz))));
    double uy = w(f.narrow(f.sub(f.add(f.mul(qw, vy), f.mul(qx, vz)), f.mul(qz, vx))));
    double uz = w(f.narrow(f.sub(f.add(f.mul(qy, vx), f.mul(qw, vz)), f.mul(qx, vy))));
    double uw = w(f.narrow(f.sub(f.sub(-f.mul(qy, vy), f.mul(qx, vx)), f.mul(qz, vz))));
    out.x = f.narrow(f.add(f.mul(qz, uy), f.sub(f.sub(f.mul(qw, ux), f.mul(qx, uw)), f.mul(qy, uz))));
    out.y = f.narrow(f.add(f.mul(qx, uz), f.sub(f.sub(f.mul(qw, uy), f.mul(qy, uw)), f.mul(qz, ux))));
    out.z = f.narrow(f.add(f.mul(qy, ux), f.sub(f.sub(f.mul(qw, uz), f.mul(qz, uw)), f.mul(qx, uy))));
}

Vec3 rotate_q3(std::uint8_t fpu, Quat q, Vec3 v)
{
    Vec3 out;
    rot_q3(fpu, q, v, out);
    return out;
}

Vec3 rotate_back_q3(std::uint8_t fpu, Quat q, Vec3 v)
{
    Vec3 out;
    rotb_q3(fpu, q, v, out);
    return out;
}

// Builds a frame with the right, down and forward axes as its columns. dir may have any nonzero
// length; it is normalised first.
Mat3 look_matrix(std::uint8_t fpu, Vec3 dir, Vec3 up)
{
    Fpu f(fpu);
    double inv = w(inv_len(fpu, w(dir.x), w(dir.y), w(dir.z)));
    double f0 = w(f.narrow(f.mul(w(dir.x), inv)));
    double f1 = w(f.narrow(f.mul(w(dir.y), inv)));
    double f2 = w(f.narrow(f.mul(w(dir.z), inv)));
    double u0 = w(up.x), u1 = w(up.y), u2 = w(up.z);
    double r0 = w(f.narrow(f.sub(f.mul(f1, u2), f.mul(f2, u1))));
    double r1 = w(f.narrow(f.sub(f.mul(f2, u0), f.mul(f0, u2))));
    double r2 = w(f.narrow(f.sub(f.mul(f0, u1), f.mul(f1, u0))));
    // Direction and up are nearly parallel, so their cross product can't give a usable axis. Up's
    // components are then cycled to (u1, u2, u0): for up (0, -1, 0) and direction (0, 1, 0), the
    // right axis becomes (0, 0, 1).
    if (f.add(f.mul(r0, r0), f.add(f.mul(r2, r2), f.mul(r1, r1))) < 1e-5) {
        r0 = w(f.narrow(f.sub(f.mul(f1, u0), f.mul(f2, u2))));
        r1 = w(f.narrow(f.sub(f.mul(f2, u1), f.mul(f0, u0))));
        r2 = w(f.narrow(f.sub(f.mul(f0, u2), f.mul(f1, u1))));
    }
    // The cross product's length shrinks with the angle between direction and up, so it needs
    // normalising.
    double inv2 = w(inv_len(fpu, r0, r1, r2));
    r0 = w(f.narrow(f.mul(r0, inv2)));
    r1 = w(f.narrow(f.mul(r1, inv2)));
    r2 = w(f.narrow(f.mul(r2, inv2)));
    // The cross product of two perpendicular unit vectors already has unit length, so it needs no
    // further scaling.
    double v0 = w(f.narrow(f.sub(f.mul(f1, r2), f.mul(f2, r1))));
    double v1 = w(f.narrow(f.sub(f.mul(f2, r0), f.mul(f0, r2))));
    double v2 = w(f.narrow(f.sub(f.mul(f0, r1), f.mul(f1, r0))));
    // Each value was narrowed above, so these casts are exact and add no rounding outside the
    // mode.
    return { float(r0), float(v0), float(f0), float(r1), float(v1), float(f1), float(r2), float(v2), float(f2) };
}

} // namespace quelvara2_engine::camera
