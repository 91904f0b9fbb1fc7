// The orthographic module's vector and rotation arithmetic in the three precision modes.
#include "quelvara2_engine/qvl3d/ortho/vec.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/portable_math.h"

#include <cmath>

namespace quelvara2_engine::qvl3d::ortho {

namespace {

using camera::Fpu;
namespace pm = quelvara_base::pm;


// a × b with each component narrowed; mode 0 keeps the products and the
// difference in double before narrowing.
Vec cross(Fpu const& f, Vec const& a, Vec const& b)
{
    return {
        nr(f, f.sub(f.mul(a[1], b[2]), f.mul(a[2], b[1]))),
        nr(f, f.sub(f.mul(a[2], b[0]), f.mul(a[0], b[2]))),
        nr(f, f.sub(f.mul(a[0], b[1]), f.mul(a[1], b[0]))),
    };
}

} // namespace

double single(std::uint8_t fpu, double v) { return nr(Fpu(fpu), v); }

// Each component has its own order of sums. Rounded addition is not associative, so rewriting them
// in one uniform pattern could change the last bits of poses built on this.
Quat hamilton(std::uint8_t fpu, Quat const& a, Quat const& b)
{
    Fpu const f(fpu);
    auto [ax, ay, az, aw] = a;
    auto [bx, by, bz, bw] = b;
    return {
        f.sub(f.add(f.add(f.mul(ax, bw), f.mul(ay, bz)), f.mul(aw, bx)), f.mul(az, by)),
        f.sub(f.add(f.add(f.mul(ay, bw), f.mul(aw, by)), f.mul(az, bx)), f.mul(ax, bz)),
        f.sub(f.add(f.add(f.mul(aw, bz), f.mul(az, bw)), f.mul(ax, by)), f.mul(ay, bx)),
        f.sub(f.sub(f.sub(f.mul(aw, bw), f.mul(ax, bx)), f.mul(ay, by)), f.mul(az, bz)),
    };
}

double len2(std::uint8_t fpu, Vec const& v)
{
    Fpu const f(fpu);
    // The callers here take the square root of this unnarrowed sum, so narrowing it would alter
    // their lengths.
    return f.add(f.add(f.mul(v[0], v[0]), f.mul(v[1], v[1])), f.mul(v[2], v[2]));
}

Vec vadd(std::uint8_t fpu, Vec const& a, Vec const& b)
{
    Fpu const f(fpu);
    return { nr(f, f.add(a[0], b[0])), nr(f, f.add(a[1], b[1])), nr(f, f.add(a[2], b[2])) };
}

Vec vsub(std::uint8_t fpu, Vec const& a, Vec const& b)
{
    Fpu const f(fpu);
    return { nr(f, f.sub(a[0], b[0])), nr(f, f.sub(a[1], b[1])), nr(f, f.sub(a[2], b[2])) };
}

Vec vscale(std::uint8_t fpu, Vec const& v, double s)
{
    Fpu const f(fpu);
    if (fpu == camera::kFpuTowardZero)
        return { nr(f, f.mul(s, v[0])), nr(f, f.mul(s, v[1])), nr(f, f.mul(s, v[2])) };
    // The games keep the third product in the wide register. The narrowing
    // goes through the precision module: GCC 12's vectoriser drops an
    // inline double-float-double round trip of paired products.
    Fpu const nearest(camera::kFpuDouble);
    // The result can mix precisions: x and y are singles, z is a full double. Code that uses the
    // vector, such as normalize(), carries that wider z onwards.
    return { nr(nearest, s * v[0]), nr(nearest, s * v[1]), s * v[2] };
}

Vec mat_vec(std::uint8_t fpu, Matrix const& m, Vec const& v)
{
    Fpu const f(fpu);
    // The matrix is stored row after row. The first row sums z, y, x, the other two x, z, y, and
    // the order affects rounding.
    return {
        nr(f, f.add(f.add(f.mul(v[2], m[2]), f.mul(v[1], m[1])), f.mul(v[0], m[0]))),
        nr(f, f.add(f.add(f.mul(v[0], m[3]), f.mul(v[2], m[5])), f.mul(v[1], m[4]))),
        nr(f, f.add(f.add(f.mul(v[0], m[6]), f.mul(v[2], m[8])), f.mul(v[1], m[7]))),
    };
}

Vec rotate(std::uint8_t fpu, Quat const& q, Vec const& v)
{
    Fpu const f(fpu);
    // q is expected to be of unit length; otherwise the result is also scaled by |q|². The
    // intermediate product stays unnarrowed, unlike the one in Nodes::update().
    Quat const t = hamilton(fpu, q, { v[0], v[1], v[2], 0.0 });
    Quat const r = hamilton(fpu, t, conjugate(q));
    return { nr(f, r[0]), nr(f, r[1]), nr(f, r[2]) };
}

Vec normalize(std::uint8_t fpu, Vec const& v)
{
    Fpu const f(fpu);
    // The reciprocal is narrowed before it scales the vector, so its rounding error reaches all
    // three components. A length of 4 gives k = 0.25.
    double const k = nr(f, f.div(1.0, f.sqrt(len2(fpu, v))));
    return vscale(fpu, v, k);
}

Quat axis_angle(std::uint8_t fpu, Vec const& axis, double angle)
{
    Fpu const f(fpu);
    double const n = f.sqrt(len2(fpu, axis));
    double const m = nr(f, n);
    // The test uses the wide length and the division below the narrowed one. A NaN axis also ends
    // here and gives the identity.
    if (std::isnan(n) || n < 0x1p-23)
        return kIdentity;
    double const h = f.mul(angle, 0.5);
    // Dividing by the length here means that the axis need not be a unit vector: a half turn about
    // (0, 0, 2) gives s = 1 / 2 and a z component of 1.
    double const s = f.div(pm::sin(h), m);
    return { nr(f, f.mul(axis[0], s)), nr(f, f.mul(axis[1], s)), nr(f, f.mul(axis[2], s)), nr(f, pm::cos(h)) };
}

Quat look_rotation(std::uint8_t fpu, Vec const& dir, Vec const& up)
{
    Fpu const f(fpu);
    Vec const fw = normalize(fpu, dir);
    Vec side = cross(f, fw, up);
    double const size = f.add(f.mul(side[0], side[0]), f.add(f.mul(side[2], side[2]), f.mul(side[1], side[1])));
    // When `dir` runs almost along `up`, their cross product vanishes and gives no usable
    // direction. The components of `up` are then cycled, (0, 1, 0) becoming (1, 0, 0). The limit
    // applies to the squared length: with a unit `up` it is a sine of about 0.003.
    if (std::isnan(size) || size < 1e-5)
        side = cross(f, fw, { up[1], up[2], up[0] });
    Vec const s = normalize(fpu, side);
    Vec const u = cross(f, fw, s);
    // The three axes form the columns, with the viewing direction as the third.
    return head::matq(fpu, { s[0], u[0], fw[0], s[1], u[1], fw[1], s[2], u[2], fw[2] });
}

Matrix axis_angle_matrix(std::uint8_t fpu, Vec const& axis, double angle)
{
    Fpu const f(fpu);
    // Normalising first lets the axis have any usable length.
    auto const [x, y, z] = normalize(fpu, axis);
    double const s = pm::sin(angle);
    double const c = nr(f, pm::cos(angle));
    double const t = nr(f, f.sub(1.0, c));
    double const xy = nr(f, f.mul(x, y)), xz = nr(f, f.mul(x, z)), yz = nr(f, f.mul(y, z));
    // zs stays unnarrowed while xs and ys are narrowed, so the entries that use it round
    // differently in the last bits.
    double const xs = nr(f, f.mul(x, s)), ys = nr(f, f.mul(y, s)), zs = f.mul(z, s);
    // A quarter turn about z has s = 1, c ≈ 0 and t ≈ 1, which gives the rows (0, −1, 0), (1, 0,
    // 0) and (0, 0, 1).
    return {
        nr(f, f.add(f.mul(f.mul(x, x), t), c)),
        nr(f, f.sub(f.mul(xy, t), zs)),
        nr(f, f.add(f.mul(xz, t), ys)),
        nr(f, f.add(zs, f.mul(xy, t))),
        nr(f, f.add(f.mul(f.mul(y, y), t), c)),
        nr(f, f.sub(f.mul(yz, t), xs)),
        nr(f, f.sub(nr(f, f.mul(xz, t)), ys)),
        nr(f, f.add(f.mul(yz, t), xs)),
        nr(f, f.add(f.mul(f.mul(z, z), t), c)),
    };
}

} // namespace quelvara2_engine::qvl3d::ortho
