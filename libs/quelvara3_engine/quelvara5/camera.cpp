// Game 5's quaternion helpers and the eased camera turn.
#include "quelvara3_engine/quelvara5/camera.h"

#include "quelvara_base/portable_math.h"

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::quelvara5_camera {

namespace pm = quelvara_base::pm;

namespace {

// Converts between rotation matrices, unit quaternions and pitch and yaw angles, and uses them to
// ease the camera from one direction to another. Each step of a turn builds an orientation for the
// start and the target, blends the two by an eased fraction of the elapsed time, and reads pitch
// and yaw back from the blend's forward axis. The helpers keep no state; only the turn's own clock
// moves between calls.
double wide(float v) { return static_cast<double>(v); }

// 1 / length of a vector, the squares summed as (z² + y²) + x² and the
// reciprocal taken in double precision.
float inv_length(Vec3 v)
{
    // The vector must not be all zeros: the sum would be 0, the reciprocal infinite and the scaled
    // components NaN.
    double const sum = (wide(v.z) * wide(v.z) + wide(v.y) * wide(v.y)) + wide(v.x) * wide(v.x);
    return static_cast<float>(1.0 / std::sqrt(sum));
}

// The sine and cosine of a single-precision angle, rounded to single.
float sin_of(float angle) { return static_cast<float>(pm::sin(wide(angle))); }
float cos_of(float angle) { return static_cast<float>(pm::cos(wide(angle))); }

} // namespace

// The product does not commute, so swapping the arguments swaps the order of the two rotations.
// The sums are bracketed because single-precision addition rounds differently in another order.
Quat quat_mul(Quat a, Quat b)
{
    Quat q;
    q.x = ((a.y * b.z + a.x * b.w) + a.w * b.x) - a.z * b.y;
    q.y = ((a.y * b.w + a.z * b.x) + a.w * b.y) - a.x * b.z;
    q.z = ((a.z * b.w + a.x * b.y) + a.w * b.z) - a.y * b.x;
    q.w = ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z;
    return q;
}

// This equals the inverse only for a quaternion of unit length.
Quat conjugate(Quat q) { return { -q.x, -q.y, -q.z, q.w }; }

Quat matrix_quat(Rows const& m)
{
    auto at = [&](int r, int c) { return m[static_cast<std::size_t>(r * 3 + c)]; };
    float const t = (at(1, 1) + at(0, 0)) + at(2, 2);
    if (t > 0.0f) {
        float const r = std::sqrt(t + 1.0f);
        float const g = 0.5f / r;
        return { (at(2, 1) - at(1, 2)) * g, (at(0, 2) - at(2, 0)) * g, (at(1, 0) - at(0, 1)) * g, r * 0.5f };
    }
    // With a trace of 0 or less, w may be near zero and unfit as a divisor, so the largest
    // diagonal element picks the component to solve first. A half turn about y has the diagonal
    // (-1, 1, -1): i is 1, r is sqrt(1 + 2 + 1) = 2, and y comes out as 1.
    int i = at(0, 0) < at(1, 1) ? 1 : 0;
    if (at(i, i) < at(2, 2))
        i = 2;
    static constexpr int kNext[3] = { 1, 2, 0 };
    int const j = kNext[i];
    int const k = kNext[j];
    float const r = std::sqrt(at(i, i) - (at(k, k) + at(j, j)) + 1.0f);
    float q[3] {};
    q[i] = r * 0.5f;
    float const g = 0.5f / r;
    q[j] = (at(j, i) + at(i, j)) * g;
    q[k] = (at(k, i) + at(i, k)) * g;
    return { q[0], q[1], q[2], (at(k, j) - at(j, k)) * g };
}

Vec3 normalized(Vec3 v)
{
    float const inv = inv_length(v);
    return { v.x * inv, v.y * inv, v.z * inv };
}

Quat look_rotation(Vec3 v, Vec3 up)
{
    Vec3 const f = normalized(v);
    Vec3 r { up.z * f.y - up.y * f.z, up.x * f.z - up.z * f.x, up.y * f.x - up.x * f.y };
    // A view within about 0.2° of a unit up hint leaves almost no cross product to normalise. The
    // hint with its components cycled, (0, -1, 0) becoming (-1, 0, 0), then stands in for it.
    if ((r.x * r.x + r.y * r.y) + r.z * r.z < 0.00001f)
        r = { up.x * f.y - up.z * f.z, up.y * f.z - up.x * f.x, up.z * f.x - up.y * f.y };
    r = normalized(r);
    Vec3 const u { f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x };
    return matrix_quat({ r.x, u.x, f.x, r.y, u.y, f.y, r.z, u.z, f.z });
}

Quat camera_rotation(float pitch, float yaw)
{
    float const ay = -yaw * kPi * kOver180;
    float const cy = cos_of(ay), sy = sin_of(ay);
    Quat const qy = matrix_quat({ cy, 0.0f, sy, 0.0f, 1.0f, 0.0f, -sy, 0.0f, cy });
    float const ax = pitch * kPi * kOver180;
    float const cx = cos_of(ax), sx = sin_of(ax);
    Quat const qx = matrix_quat({ 1.0f, 0.0f, 0.0f, 0.0f, cx, -sx, 0.0f, sx, cx });
    // Pitch is applied first, about the unturned x axis, then yaw about the vertical, so the view
    // never rolls.
    return quat_mul(qy, qx);
}

Quat slerp(Quat a, Quat b, float t)
{
    float const d = ((a.w * b.w + a.y * b.y) + a.z * b.z) + a.x * b.x;
    float const c = std::fabs(d);
    double w0 = 0, w1 = 0;
    // Nearly equal orientations get linear weights, since the sine below would be close to 0. The
    // test also catches a dot product rounded above 1, which acos could not take.
    if (1.0f - c <= 1.1920929e-7f) {
        w0 = wide(1.0f - t);
        w1 = wide(t);
    } else {
        double const theta_wide = pm::acos(wide(c));
        float const theta = static_cast<float>(theta_wide);
        float const s = static_cast<float>(pm::sin(theta_wide));
        w0 = pm::sin(wide(1.0f - t) * wide(theta)) / wide(s);
        w1 = pm::sin(wide(t) * wide(theta)) / wide(s);
    }
    // q and -q are the same rotation; negating b's weight takes the shorter way round.
    if (d < 0.0f)
        w1 = -w1;
    auto blend = [&](float x, float y) { return static_cast<float>(wide(x) * w0 + wide(y) * w1); };
    return { blend(a.x, b.x), blend(a.y, b.y), blend(a.z, b.z), blend(a.w, b.w) };
}

Vec3 forward(Quat q)
{
    return { 2.0f * (q.x * q.z + q.y * q.w), 2.0f * (q.y * q.z - q.x * q.w), 1.0f - 2.0f * (q.x * q.x + q.y * q.y) };
}

Vec3 rotate_back(Quat q, Vec3 v)
{
    // The rows of q's matrix, applied transposed.
    float const xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float const xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float const wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Rows const m { 1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy),
                   2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx),
                   2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy) };
    return { (m[0] * v.x + m[3] * v.y) + m[6] * v.z, (m[1] * v.x + m[4] * v.y) + m[7] * v.z,
             (m[2] * v.x + m[5] * v.y) + m[8] * v.z };
}

Turn::Step Turn::step(float dt)
{
    Vec3 const up { 0.0f, -1.0f, 0.0f };
    Quat const q0 = look_rotation(start, up);
    Quat const q1 = look_rotation(target, up);
    moving_time += dt;
    float const u = moving_time * 1.3333334f;
    // This is the sine of u quarter turns. Halfway, at 0.375 s, its square is 0.5 and k is ln 3.5
    // / ln 6, about 0.70.
    double const c = pm::cos(wide(u) * wide(kPi) * wide(0.5f) - wide(1.5707964f));
    // ln(5c² + 1) / ln 6: 0 at the start, 1 at the end, fast first.
    float const k = static_cast<float>(pm::log(5.0 * (c * c) + 1.0) / 1.791759469228055);
    Vec3 const f = forward(slerp(q0, q1, k));
    Step out;
    // Rounding can put the blend's forward axis a hair beyond ±1 in y near
    // straight up or down, where asin has no value.
    out.pitch = static_cast<float>(-pm::asin(std::clamp(wide(f.y), -1.0, 1.0)) * 180.0 / wide(kPi));
    out.yaw = static_cast<float>(-pm::atan2(wide(f.x), wide(f.z)) * 180.0 / wide(kPi));
    // The end is only reported here; `active` is left as it is.
    out.done = u >= 1.0f;
    return out;
}

} // namespace quelvara3_engine::quelvara5_camera
