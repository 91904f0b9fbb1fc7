// Precision modes: round-to-nearest steps, f32 steps, and round-toward-zero
// steps (the shared ones of quelvara_base/toward_zero.h).
#include "quelvara2_engine/camera/precision.h"

#include "quelvara_base/toward_zero.h"

#include <cmath>

namespace quelvara2_engine::camera {

// These forwarders let camera code use the shared steps without including their header.
double toward_zero_neighbour(double x) { return quelvara_base::toward_zero_neighbour(x); }
double add_toward_zero(double a, double b) { return quelvara_base::add_toward_zero(a, b); }
double mul_toward_zero(double a, double b) { return quelvara_base::mul_toward_zero(a, b); }
double div_toward_zero(double a, double b) { return quelvara_base::div_toward_zero(a, b); }
double sqrt_toward_zero(double a) { return quelvara_base::sqrt_toward_zero(a); }
float narrow_toward_zero(double e) { return quelvara_base::narrow_toward_zero(e); }

double Fpu::round_step(double r) const
{
    // Rounding the f64 result again matches a direct f32 operation when the operands are f32
    // values. For example, 1 + 2^-30 becomes 1 here but stays distinct in mode 0.
    if (m_mode == kFpuSingle)
        return static_cast<double>(static_cast<float>(r));
    return r;
}

double Fpu::add(double a, double b) const { return m_mode == kFpuTowardZero ? add_toward_zero(a, b) : round_step(a + b); }

// Negation is exact, so subtraction can reuse the toward-zero addition without a second rounding.
double Fpu::sub(double a, double b) const { return m_mode == kFpuTowardZero ? add_toward_zero(a, -b) : round_step(a - b); }

double Fpu::mul(double a, double b) const { return m_mode == kFpuTowardZero ? mul_toward_zero(a, b) : round_step(a * b); }

double Fpu::div(double a, double b) const { return m_mode == kFpuTowardZero ? div_toward_zero(a, b) : round_step(a / b); }

double Fpu::sqrt(double a) const { return m_mode == kFpuTowardZero ? sqrt_toward_zero(a) : round_step(std::sqrt(a)); }

// Modes 0 and 1 both round to nearest here. The f64 value 0.1 becomes about 0.1000000015, while
// mode 2 gives about 0.0999999940, the f32 below it.
float Fpu::narrow(double e) const { return m_mode == kFpuTowardZero ? narrow_toward_zero(e) : static_cast<float>(e); }

} // namespace quelvara2_engine::camera
