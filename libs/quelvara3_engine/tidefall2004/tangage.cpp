// The ship camera: quaternion products and normalisations in the three
// precision modes, the rolling motion, and the view on the ship.
#include "quelvara3_engine/tidefall2004/tangage.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"
#include "quelvara_base/portable_math.h"

namespace quelvara3_engine::tangage {

using quelvara2_engine::camera::Fpu;
namespace cam = quelvara2_engine::camera;

namespace {

// Widening a float to double is exact, so rounding happens only in the Fpu steps and when a result
// is narrowed back to f32.
double w(float v) { return static_cast<double>(v); }

constexpr float kPi = 3.1415927f;
constexpr float kInv180 = 0.0055555557f;
constexpr float kSwingBase = 0.6f;
constexpr Quat kIdentity {};

struct Wide {
    double x, y, z, w;
};

Wide widen(Quat q) { return { w(q.x), w(q.y), w(q.z), w(q.w) }; }

Quat narrow(Fpu const& f, double x, double y, double z, double ww) { return { f.narrow(x), f.narrow(y), f.narrow(z), f.narrow(ww) }; }

// The x, y and z of conj(A)·B, shared by the three conjugate products.
std::array<double, 3> conj_vector(Fpu const& f, Wide a, Wide b)
{
    // Each product is rounded on its own before it enters a sum. When A equals B the terms cancel
    // in pairs, for x as aw·ax − ax·aw and then az·ay − ay·az, so the vector part is zero in every
    // mode.
    return {
        f.add(f.mul(a.z, b.y), f.sub(f.sub(f.mul(a.w, b.x), f.mul(a.x, b.w)), f.mul(a.y, b.z))),
        f.add(f.mul(a.x, b.z), f.sub(f.sub(f.mul(a.w, b.y), f.mul(a.y, b.w)), f.mul(a.z, b.x))),
        f.add(f.mul(a.y, b.x), f.sub(f.sub(f.mul(a.w, b.z), f.mul(a.z, b.w)), f.mul(a.x, b.y))),
    };
}

// w of A·B, the same in both groupings.
double product_w(Fpu const& f, Wide a, Wide b) { return f.sub(f.sub(f.sub(f.mul(a.w, b.w), f.mul(a.x, b.x)), f.mul(a.y, b.y)), f.mul(a.z, b.z)); }

// Each component by a 64-bit inverse length s, or by its 32-bit value.
float by_wide(Fpu const& f, float c, double s) { return f.narrow(f.mul(w(c), s)); }
float by_narrow(Fpu const& f, float c, float s32) { return f.narrow(f.mul(w(c), w(s32))); }

double square(Fpu const& f, float c) { return f.mul(w(c), w(c)); }

} // namespace

// ---- Arithmetic ------------------------------------------------------------

Quat mul(std::uint8_t mode, Quat qa, Quat qb)
{
    Fpu const f(mode);
    Wide const a = widen(qa), b = widen(qb);
    return narrow(f, f.sub(f.add(f.mul(a.y, b.z), f.add(f.mul(a.w, b.x), f.mul(a.x, b.w))), f.mul(a.z, b.y)),
        f.sub(f.add(f.mul(a.z, b.x), f.add(f.mul(a.w, b.y), f.mul(a.y, b.w))), f.mul(a.x, b.z)),
        f.sub(f.add(f.mul(a.x, b.y), f.add(f.mul(a.w, b.z), f.mul(a.z, b.w))), f.mul(a.y, b.x)), product_w(f, a, b));
}

Quat mul_self(std::uint8_t mode, Quat qa, Quat qb)
{
    Fpu const f(mode);
    Wide const a = widen(qa), b = widen(qb);
    // Addition is commutative, so z and w round exactly as in mul; only x and y can differ. For x,
    // mul sums aw·bx and ax·bw first, while here ay·bz and ax·bw come first.
    return narrow(f, f.sub(f.add(f.mul(a.w, b.x), f.add(f.mul(a.y, b.z), f.mul(a.x, b.w))), f.mul(a.z, b.y)),
        f.sub(f.add(f.mul(a.y, b.w), f.add(f.mul(a.z, b.x), f.mul(a.w, b.y))), f.mul(a.x, b.z)),
        f.sub(f.add(f.add(f.mul(a.w, b.z), f.mul(a.z, b.w)), f.mul(a.x, b.y)), f.mul(a.y, b.x)), product_w(f, a, b));
}

Quat rebase(std::uint8_t mode, Quat qa, Quat qb)
{
    Fpu const f(mode);
    Wide const a = widen(qa), b = widen(qb);
    auto const v = conj_vector(f, a, b);
    // The scalar part starts from y + z, then takes in w and last x. conj_mul starts from the same
    // pair but adds x before w, so the two may differ in the last bit.
    return narrow(f, v[0], v[1], v[2], f.add(f.mul(a.x, b.x), f.add(f.add(f.mul(a.y, b.y), f.mul(a.z, b.z)), f.mul(a.w, b.w))));
}

Quat conj_mul(std::uint8_t mode, Quat qa, Quat qb)
{
    Fpu const f(mode);
    Wide const a = widen(qa), b = widen(qb);
    auto const v = conj_vector(f, a, b);
    return narrow(f, v[0], v[1], v[2], f.add(f.mul(a.w, b.w), f.add(f.mul(a.x, b.x), f.add(f.mul(a.y, b.y), f.mul(a.z, b.z)))));
}

Quat conj_mul_set(std::uint8_t mode, Quat qa, Quat qb)
{
    Fpu const f(mode);
    Wide const a = widen(qa), b = widen(qb);
    auto const v = conj_vector(f, a, b);
    return narrow(f, v[0], v[1], v[2], f.add(f.mul(a.y, b.y), f.add(f.mul(a.z, b.z), f.add(f.mul(a.x, b.x), f.mul(a.w, b.w)))));
}

double inv_sqrt(std::uint8_t mode, double n)
{
    // Mode 1 narrows the root to f32 and divides in f32; mode 2 takes the
    // root and the quotient toward zero.
    Fpu const f(mode);
    // n must be above zero: for n = 0 the quotient is infinite, and a zero component multiplied by
    // it becomes NaN.
    return f.div(1.0, f.sqrt(n));
}

Quat normalize_cam(std::uint8_t mode, Quat q)
{
    Fpu const f(mode);
    double const n = f.add(f.add(f.add(square(f, q.x), square(f, q.y)), square(f, q.z)), square(f, q.w));
    double const s = inv_sqrt(mode, n);
    return { by_wide(f, q.x, s), by_wide(f, q.y, s), by_wide(f, q.z, s), by_wide(f, q.w, s) };
}

Quat normalize_ship(std::uint8_t mode, Quat q)
{
    Fpu const f(mode);
    // The y, z and w squares are summed before x joins them, while normalize_cam runs from x to w.
    // Folding the two functions into one would change last bits.
    double const n = f.add(square(f, q.x), f.add(f.add(square(f, q.y), square(f, q.z)), square(f, q.w)));
    double const s = inv_sqrt(mode, n);
    return { by_wide(f, q.x, s), by_wide(f, q.y, s), by_wide(f, q.z, s), by_wide(f, q.w, s) };
}

Quat normalize_446350(std::uint8_t mode, Quat q)
{
    Fpu const f(mode);
    double const n = f.add(f.add(f.add(square(f, q.x), square(f, q.y)), square(f, q.z)), square(f, q.w));
    double const s = inv_sqrt(mode, n);
    // In mode 1, s is already an f32 value, so this narrowing changes nothing and the result
    // equals normalize_cam's. In modes 0 and 2 the scale for x, y and z is rounded once more than
    // the one for w.
    float const s32 = f.narrow(s);
    return { by_narrow(f, q.x, s32), by_narrow(f, q.y, s32), by_narrow(f, q.z, s32), by_wide(f, q.w, s) };
}

Vec3 normalize_axis(std::uint8_t mode, Vec3 v)
{
    Fpu const f(mode);
    double const n = f.add(f.add(square(f, v.x), square(f, v.y)), square(f, v.z));
    double const s = inv_sqrt(mode, n);
    float const s32 = f.narrow(s);
    return { by_narrow(f, v.x, s32), by_narrow(f, v.y, s32), by_wide(f, v.z, s) };
}

Quat axis_angle_quat(std::uint8_t mode, Vec3 axis, float angle)
{
    Fpu const f(mode);
    double const len = f.sqrt(f.add(f.add(square(f, axis.x), square(f, axis.y)), square(f, axis.z)));
    // A length under about 1.2e-7 gives no usable direction and would make the quotient below
    // huge, so the answer is no turn at all.
    if (len < 0x1p-23)
        return kIdentity;
    float const len32 = f.narrow(len);
    double const h = f.mul(w(angle), 0.5);
    // Dividing the sine by the length lets the axis have any length above the limit. For axis (0,
    // 0, 2) and angle π, h is π/2 and g is 0.5, so z becomes 1 and w about 0.
    double const g = f.div(quelvara_base::pm::sin(h), w(len32));
    return narrow(f, f.mul(g, w(axis.x)), f.mul(g, w(axis.y)), f.mul(g, w(axis.z)), quelvara_base::pm::cos(h));
}

float degrees_to_radians(std::uint8_t mode, std::int32_t degrees)
{
    Fpu const f(mode);
    // The product with π comes before the scaling by 1/180, and only the end result is stored as
    // f32: 90 gives about 1.5708.
    return f.narrow(f.mul(f.mul(static_cast<double>(degrees), w(kPi)), w(kInv180)));
}

// ---- The ship --------------------------------------------------------------

namespace {

constexpr Vec3 kYawAxis { 0, 1, 0 };
constexpr Vec3 kPitchAxis { 1, 0, 0 };
constexpr Vec3 kRollAxis { 0, 0, 1 };

} // namespace

// Stores the view relative to the ship and derives the camera from it. The product reads `ship`,
// so a caller that moves the ship must assign it before this call or recompute the orientation
// afterwards.
void Ship::based_write(Camera& camera, Quat view)
{
    based = 1;
    local = view;
    camera.orientation = mul(camera.fpu, ship, local);
}

void Ship::unbase(Camera& camera)
{
    std::uint8_t const mode = camera.fpu;
    // The orientation must be computed from `ship` and `local` before the flag is cleared. `local`
    // keeps its old value; `based` decides whether it counts.
    camera.orientation = rebase(mode, kIdentity, mul(mode, ship, local));
    based = 0;
}

// The tilt is multiplied onto `ship` from the right, and a right-hand factor acts in the ship's
// own axes, so the world axis goes through the ship's orientation first.
Vec3 Ship::axis_in_ship(std::uint8_t mode) const
{
    Vec3 a;
    cam::rotb_q3(mode, ship, axis, a);
    return a;
}

void Ship::set(Camera const& camera, bool switch_on, std::array<std::int32_t, 6> const& values)
{
    // Switching off stops the motion where it is: `ship` keeps the tilt it has at that moment, and
    // clearing `angle` makes that attitude the new rest position.
    if (!switch_on) {
        on = false;
        angle = 0.0f;
        return;
    }
    std::uint8_t const mode = camera.fpu;
    Fpu const f(mode);
    Vec3 const a = normalize_axis(mode, { f.from_int(values[0]), f.from_int(values[1]), f.from_int(values[2]) });
    float const amp = degrees_to_radians(mode, values[3]);
    float const sp = f.from_int(values[4]);
    std::int32_t const n = values[5];
    if (on) {
        // A running motion gives way only to one that fades. A request without half swings leaves
        // the current motion untouched, and one with them saves the current motion so that step
        // can resume it.
        if (n == 0)
            return;
        prev_axis = axis;
        prev_amplitude = amplitude;
        prev_speed = speed;
    } else {
        // Zero here tells step that there is nothing to resume once this motion has faded out.
        prev_amplitude = 0.0f;
    }
    axis = a;
    amplitude = amp;
    speed = sp;
    fading = n;
    angle = 0.0f;
    on = true;
    rising = true;
}

// Takes the old tilt off the ship, advances the angle, shrinks the amplitude at a turning point if
// the motion fades, then puts the new tilt on. Between calls `ship` contains the tilt `angle`, and
// the first product relies on that.
void Ship::step(Camera& camera, float dt)
{
    // A motion of amplitude 0 would divide π by 0 and tilt the ship by the
    // resulting NaN; such a motion does not move the ship.
    if (!on || amplitude == 0.0f)
        return;
    std::uint8_t const mode = camera.fpu;
    Fpu const f(mode);
    // The swing's sum and its test are 64-bit in modes 0 and 1.
    Fpu const wide(mode == cam::kFpuTowardZero ? mode : cam::kFpuDouble);

    // Fastest (1.1 × speed) through the middle, slowest (0.1 × speed) at the ends.
    double const phase = f.mul(f.div(w(kPi), w(amplitude)), w(angle));
    float const c = f.narrow(f.add(f.mul(quelvara_base::pm::cos(phase), 0.5), w(kSwingBase)));
    // The speed is in degrees a second, so the step is converted to radians here. With dt 0.1,
    // speed 15 and the tilt at the middle, c is 1.1 and the step 1.65 degrees, about 0.0288
    // radians.
    float const inc = f.narrow(f.mul(f.mul(f.mul(f.mul(w(dt), w(speed)), w(c)), w(kPi)), w(kInv180)));

    // One axis serves both the removal and the new tilt: a rotation leaves its own axis in place,
    // so `a` stays valid after the old tilt is gone.
    Vec3 const a = axis_in_ship(mode);
    ship = mul_self(mode, ship, axis_angle_quat(mode, a, -angle));

    bool turned = false;
    if (rising) {
        double const v = wide.add(w(angle), w(inc));
        angle = f.narrow(v);
        // The upper end is tested on the sum before it is narrowed, the lower end on the stored
        // f32. Both ends clamp the angle, so a swing never overshoots its amplitude.
        if (v >= w(amplitude)) {
            rising = false;
            angle = amplitude;
            turned = true;
        }
    } else {
        angle = f.narrow(wide.sub(w(angle), w(inc)));
        if (angle <= -amplitude) {
            rising = true;
            angle = -amplitude;
            turned = true;
        }
    }
    if (turned && fading != 0) {
        std::int32_t const k = fading;
        fading = k - 1;
        // Taking away 1/k at each turning point shrinks the swing in equal steps: 12 degrees with
        // fading 3 goes to 8, 4 and 0. The last step assigns 0 outright because the branches below
        // compare the amplitude with exactly 0.
        amplitude = k == 1 ? 0.0f : f.narrow(f.sub(w(amplitude), f.div(w(amplitude), static_cast<double>(k))));
    }

    if (amplitude != 0.0f) {
        // The ship is multiplied twice in each such frame, so it is brought back to unit length
        // here before rounding errors add up.
        ship = normalize_ship(mode, mul_self(mode, ship, axis_angle_quat(mode, a, angle)));
        if (based != 0)
            camera.orientation = mul(mode, ship, local);
    } else if (prev_amplitude == 0.0f) {
        // Nothing to resume: the old tilt was taken off above and no new one is put on, so the
        // ship comes to rest level with its untilted position.
        on = false;
        angle = 0.0f;
        if (based != 0)
            camera.orientation = mul(mode, ship, local);
    } else {
        // The fading motion has died out: the earlier one resumes.
        ship = normalize_446350(mode, mul_self(mode, ship, axis_angle_quat(mode, a, -angle)));
        if (based == 0)
            based_write(camera, camera.orientation);
        based_write(camera, normalize_cam(mode, local));
        // `fading` has counted down to 0 by now, so the resumed motion keeps its amplitude instead
        // of dying out again.
        axis = prev_axis;
        speed = prev_speed;
        amplitude = prev_amplitude;
        angle = 0.0f;
        rising = true;
    }
}

// A right-hand factor turns about the view's own axes. Since C = S·L, applying q to `local` or to
// the orientation gives the same visible turn, but a based view must change `local` or the next
// step would discard the turn.
void Ship::turn_in_view(Camera& camera, Quat q)
{
    if (based != 0)
        based_write(camera, mul_self(camera.fpu, local, q));
    else
        camera.orientation = mul_self(camera.fpu, camera.orientation, q);
}

void Ship::pitch(Camera& camera, float x) { turn_in_view(camera, cam::rotation(camera.fpu, kPitchAxis, x)); }

void Ship::roll(Camera& camera, float x) { turn_in_view(camera, cam::rotation(camera.fpu, kRollAxis, x)); }

void Ship::rotate(Camera& camera, std::int32_t kind, Quat r)
{
    std::uint8_t const mode = camera.fpu;
    // The products with the identity keep the original's sequence: they
    // change no value but the sign of a zero.
    if (based != 0) {
        // The last branch takes any kind not named before it, and that is world axes here but ship
        // axes in the unbased case below, so `kind` must be 0, 1 or 2.
        if (kind == 2)
            based_write(camera, mul_self(mode, local, r));
        else if (kind == 1)
            based_write(camera, mul(mode, r, local));
        else
            based_write(camera, conj_mul(mode, ship, mul(mode, kIdentity, mul(mode, r, conj_mul(mode, kIdentity, mul(mode, ship, local))))));
        return;
    }
    Quat& c = camera.orientation;
    if (kind == 2)
        c = mul_self(mode, c, r);
    else if (kind == 0)
        c = mul(mode, r, c);
    else
        c = conj_mul(mode, kIdentity, mul(mode, ship, mul(mode, r, conj_mul(mode, ship, mul(mode, kIdentity, c)))));
}

void Ship::set_rotation(Camera& camera, std::int32_t kind, Quat r)
{
    std::uint8_t const mode = camera.fpu;
    if (kind == based) {
        if (based == 0)
            camera.orientation = r;
        else
            based_write(camera, r);
        return;
    }
    // q is the frame the view is stored in. Each case forms the wanted world orientation and
    // multiplies it by conj(q), so for a based view with kind 0, L = conj(S)·r and S·L gives r
    // back. This needs a ship of unit length, as only then is the conjugate the inverse.
    Quat const q = based != 0 ? ship : kIdentity;
    Quat f;
    if (kind == 0)
        f = conj_mul_set(mode, q, r);
    else if (kind == 1)
        f = conj_mul(mode, q, mul(mode, ship, r));
    else
        f = conj_mul(mode, q, mul(mode, camera.orientation, r));
    if (based != 0)
        based_write(camera, f);
    else
        camera.orientation = f;
}

// Replaces the whole view, pitch and roll included, with a pure yaw: relative to the ship while it
// rolls, in world axes otherwise.
void Ship::set_yaw(Camera& camera, float x) { set_rotation(camera, on ? 1 : 0, cam::rotation(camera.fpu, kYawAxis, x)); }

void Ship::enter(Camera& camera, bool turn, float yaw0, float pitch0)
{
    std::uint8_t const mode = camera.fpu;
    auto turn_to = [&](float yaw, float pitch) {
        rotate(camera, 0, cam::rotation(mode, kYawAxis, yaw));
        turn_in_view(camera, cam::rotation(mode, kPitchAxis, pitch));
    };
    if (on) {
        if (turn) {
            // Both angles are read before the first turn, because turning changes what the camera
            // reports.
            auto const [y, p] = camera.angles();
            turn_to(y, p);
        }
        if (based != 0)
            unbase(camera);
        // The ship now stands where the view stood, and the view is held
        // relative to it.
        Quat const c = camera.orientation;
        ship = normalize_ship(mode, c);
        based_write(camera, rebase(mode, ship, mul(mode, kIdentity, c)));
        based_write(camera, normalize_cam(mode, local));
        // `ship` was just set without any tilt, yet the next step will remove a tilt of `angle`.
        // Putting it on here keeps that removal correct, and the orientation must then be
        // recomputed because the ship moved after based_write.
        ship = normalize_ship(mode, mul_self(mode, ship, axis_angle_quat(mode, axis_in_ship(mode), angle)));
        camera.orientation = mul(mode, ship, local);
        if (turn) {
            rotate(camera, 1, cam::rotation(mode, kYawAxis, -yaw0));
            turn_in_view(camera, cam::rotation(mode, kPitchAxis, -pitch0));
        }
        return;
    }
    if (based != 0)
        unbase(camera);
    camera.orientation = normalize_446350(mode, camera.orientation);
    if (turn) {
        auto const [y, p] = camera.angles();
        turn_to(y, p);
        rotate(camera, 0, cam::rotation(mode, kYawAxis, -yaw0));
        turn_in_view(camera, cam::rotation(mode, kPitchAxis, -pitch0));
    }
}

// The sign is reversed here, while pitch and roll pass their angle on unchanged.
void ShipCamera::yaw(float a) { m_ship.rotate(m_camera, m_ship.on ? 1 : 0, cam::rotation(m_camera.fpu, kYawAxis, -a)); }

} // namespace quelvara3_engine::tangage
