// Mouse look: speeds from mouse deltas, damping and limits.
#include "quelvara2_engine/camera/look.h"

#include <bit>

namespace quelvara2_engine::look {

namespace {

double w(float v) { return static_cast<double>(v); }

constexpr float kNinetieth = std::bit_cast<float>(std::uint32_t(0x3BB60B61)); // 1/180
// Applied once per damp call. A speed of 1 turns the view by 0.8, 0.64, 0.512 and so on, about 4
// in total.
constexpr float kDamping = 0.800000011920929f;

} // namespace

float rad(std::uint8_t fpu, std::int32_t degrees)
{
    camera::Fpu f(fpu);
    // Multiplies by π before dividing down, so the last bit can differ from camera::deg_to_rad.
    return f.narrow(f.mul(f.mul(w(camera::kPi32), static_cast<double>(degrees)), w(kNinetieth)));
}

// The excess is signed: with b = 1, 1.2 gives 0.2 and -1.2 gives -0.2. Turning the camera by it
// brings the angle back to the limit.
std::optional<float> over(std::uint8_t fpu, float a, float b)
{
    camera::Fpu f(fpu);
    if (a > b)
        return f.narrow(f.sub(w(a), w(b)));
    if (a < -b)
        return f.narrow(f.add(w(a), w(b)));
    return std::nullopt;
}

void Look::mouse(std::uint8_t fpu, std::int32_t dx, std::int32_t dy)
{
    // Sensitivity is a divisor and must not be 0: 20 counts at 400 add 0.05.
    camera::Fpu f(fpu);
    double s = static_cast<double>(sensitivity);
    yaw_speed = f.narrow(f.add(f.div(w(f.from_int(dx)), s), w(yaw_speed)));
    double g = f.div(static_cast<double>(dy), s);
    pitch_speed = invert ? f.narrow(f.add(w(pitch_speed), g)) : f.narrow(f.sub(w(pitch_speed), g));
}

std::optional<float> Look::over_x(std::uint8_t fpu, float a, float b) const
{
    if (!yaw_range)
        return over(fpu, a, b);
    camera::Fpu f(fpu);
    float hi = rad(fpu, yaw_range->second);
    // With a range set, b is ignored, and the excess has the same sign convention as over.
    if (hi < a)
        return f.narrow(f.sub(w(a), w(hi)));
    float lo = rad(fpu, yaw_range->first);
    if (a < lo)
        return f.narrow(f.sub(w(a), w(lo)));
    return std::nullopt;
}

void Look::damp(std::uint8_t fpu)
{
    camera::Fpu f(fpu);
    yaw_speed = f.narrow(f.mul(w(yaw_speed), w(kDamping)));
    pitch_speed = f.narrow(f.mul(w(pitch_speed), w(kDamping)));
}

} // namespace quelvara2_engine::look
