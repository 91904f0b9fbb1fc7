// The sway's arithmetic in the three precision modes, each step rounded as
// the game rounds it.
#include "quelvara3_engine/core/sway.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"
#include "quelvara_base/portable_math.h"

#include <algorithm>

namespace quelvara3_engine::core::sway {

namespace {

using quelvara2_engine::camera::add_toward_zero;
using quelvara2_engine::camera::Fpu;
using quelvara2_engine::camera::kFpuSingle;
using quelvara2_engine::camera::kFpuTowardZero;
using quelvara2_engine::camera::mul_toward_zero;
using quelvara2_engine::camera::narrow_toward_zero;

// Turns horizontal mouse motion into a decaying energy, and that energy into small camera turns
// and a field of view. `mouse` may add energy between steps; `tick` first decays it and advances
// the phase, then uses the updated values for the pitch, yaw and field of view. The precision mode
// decides where intermediate results are rounded, so the order of operations and the places of
// narrowing are part of the result.
constexpr float kDecay = 0.95f;               // 0.949999988079071
constexpr float kPhaseStep = 0.08f;           // 0.07999999821186066
constexpr float kTurn = 6.2831855f;           // 6.2831854820251465
constexpr float kPlainSway = 0.00017f;        // 0.00016999999934341758
constexpr float kEnergyScale = 0.0001f;       // 0.00009999999747378752
constexpr float kEnergySway = 0.01683f;       // 0.016830001026391983
constexpr float kFovSway = 0.0015f;           // 0.001500000013038516
constexpr double kFovBase = 130.0;
constexpr double kMaxGain = 1000.0;
constexpr float kMaxEnergy = 10000.0f;

double w(float v) { return static_cast<double>(v); }
float f32(double v) { return static_cast<float>(v); }

// The small turn t × 0.00017 + t × (E × 0.0001) × 0.01683.
float delta(std::uint8_t mode, double t, float energy)
{
    // Single mode rounds to 32 bits after each product, while the other path keeps the wider
    // values and narrows once. At energy 10000 the factor is about t × (0.00017 + 0.01683) = t ×
    // 0.017, a hundred times the turn at rest.
    if (mode == kFpuSingle) {
        float const a = f32(w(energy) * w(kEnergyScale));
        float const b = f32(t * w(a));
        return f32(w(f32(w(b) * w(kEnergySway))) + w(f32(t * w(kPlainSway))));
    }
    Fpu const f(mode);
    double const plain = f.mul(t, w(kPlainSway));
    double const gained = f.mul(f.mul(t, f.mul(w(energy), w(kEnergyScale))), w(kEnergySway));
    return f.narrow(f.add(plain, gained));
}

} // namespace

void Sway::mouse(std::uint8_t mode, std::int32_t dx)
{
    Fpu const f(mode);
    double const x = w(f.from_int(dx));
    double d = 0.0;
    if (mode == kFpuTowardZero)
        d = mul_toward_zero(x, x);
    else if (mode == kFpuSingle)
        d = w(f32(x * x));
    else
        d = x * x;
    // The cap limits a single motion: 20 pixels add 400, while 40 pixels would give 1600 and add
    // 1000.
    double const gain = std::min(d, kMaxGain);
    float const sum = mode == kFpuTowardZero ? narrow_toward_zero(add_toward_zero(w(energy), gain)) : f32(w(energy) + gain);
    energy = std::min(sum, kMaxEnergy);
}

float Sway::tick(quelvara2_engine::camera::Camera& camera, std::uint8_t mode, bool move_camera)
{
    Fpu const f(mode);
    // The product of two floats is exact in a double, so the narrowing is the one rounding here.
    energy = f.narrow(w(energy) * w(kDecay));
    phase = f.narrow(f.add(w(phase), w(kPhaseStep)));
    // One subtraction is enough because a step adds only 0.08: a phase of 6.32 becomes about
    // 0.037.
    if (phase > kTurn)
        phase = f.narrow(f.sub(w(phase), w(kTurn)));

    // Sine drives the pitch and cosine the yaw, a quarter turn apart, so the view circles instead
    // of rocking along a line.
    double const s = quelvara_base::pm::sin(w(phase));
    double const c = quelvara_base::pm::cos(w(phase));
    if (move_camera) {
        camera.pitch(delta(mode, s, energy));
        camera.yaw(delta(mode, c, energy));
    }
    if (mode == kFpuSingle) {
        float const p = f32(s * w(energy));
        return f32(w(f32(w(p) * w(kFovSway))) + kFovBase);
    }
    // The field of view swings around 130 degrees with the sine alone. A full energy of 10000 has
    // decayed to 9500 by now, and 9500 × 0.0015 = 14.25 gives about 115.75 to 144.25.
    return f.narrow(f.add(kFovBase, f.mul(f.mul(s, w(energy)), w(kFovSway))));
}

float fov_radians(std::uint8_t mode, float degrees)
{
    Fpu const f(mode);
    return f.narrow(f.div(f.mul(w(degrees), w(quelvara2_engine::camera::kPi32)), 180.0));
}

} // namespace quelvara3_engine::core::sway
