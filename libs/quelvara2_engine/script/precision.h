// The arithmetic of the precision modes that the scripts' angles and clock
// follow: mode 0 rounds in double, mode 1 works in float, mode 2 rounds
// every operation toward zero.
#pragma once

#include "quelvara2_engine/camera/precision.h"

#include <cstdint>

namespace quelvara2_engine::script::precision {

// Exact operations in double, rounded toward zero, and double to float
// toward zero (a finite value beyond float's range becomes the largest
// finite float): the panorama camera's own.
using camera::add_toward_zero;
using camera::div_toward_zero;
using camera::mul_toward_zero;
inline double sub_toward_zero(double a, double b) { return camera::add_toward_zero(a, -b); }
inline float to_f32_toward_zero(double value) { return camera::narrow_toward_zero(value); }

// Whole degrees from radians for the script (0 to 359 for small angles;
// a negative result has 360 added once).
std::int32_t degrees(std::uint8_t mode, float radians);
// Game 2's angle commands: degrees to radians through float's pi/180.
float deg_to_rad(std::uint8_t mode, std::int32_t degrees);
// Game 3's and the 2004 edition's angle commands.
float deg_to_rad_q3(std::uint8_t mode, std::int32_t degrees);

// One step of the script clock's accumulator: previous sum plus elapsed
// time (now − previous), stored as float; `wide` receives the double sum
// that decides whether too long a pause passed.
float clock_add(std::uint8_t mode, float clock, double now, double previous, double& wide);
// The accumulator less one second, in the same mode.
float clock_sub_one(std::uint8_t mode, float clock);

} // namespace quelvara2_engine::script::precision
