// The figure scenes' arithmetic: double operations rounded toward zero and
// the narrowing to single precision toward zero, from the camera's
// precision module.
#pragma once

#include "quelvara2_engine/camera/precision.h"

namespace quelvara3_engine::figure {

inline double A(double a, double b) { return quelvara2_engine::camera::add_toward_zero(a, b); }
inline double S(double a, double b) { return quelvara2_engine::camera::add_toward_zero(a, -b); }
inline double M(double a, double b) { return quelvara2_engine::camera::mul_toward_zero(a, b); }
inline double D(double a, double b) { return quelvara2_engine::camera::div_toward_zero(a, b); }
inline double F(double x) { return static_cast<double>(quelvara2_engine::camera::narrow_toward_zero(x)); }
// Narrowed to the nearest single.
inline double Fn(double x) { return static_cast<double>(static_cast<float>(x)); }

inline constexpr std::uint8_t kMode = quelvara2_engine::camera::kFpuTowardZero;

} // namespace quelvara3_engine::figure
