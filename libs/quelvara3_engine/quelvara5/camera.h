// Game 5's camera arithmetic: quaternion products, rotation frames, the
// spherical blend and the eased timed turn, all in single precision with
// the double-precision steps where game 5 takes them.
#pragma once

#include "quelvara2_engine/camera/rotation.h"

#include <array>
#include <cstdint>

namespace quelvara3_engine::quelvara5_camera {

using Vec3 = quelvara2_engine::camera::Vec3;
using Quat = quelvara2_engine::camera::Quat;
// A 3 × 3 rotation stored row by row; it rotates column vectors.
using Rows = std::array<float, 9>;

// π and 1/180 as game 5 multiplies them.
inline constexpr float kPi = 3.1415927f;
inline constexpr float kOver180 = 0.0055555557f;

// a ⊗ b (b applied first).
Quat quat_mul(Quat a, Quat b);
Quat conjugate(Quat q);
Quat matrix_quat(Rows const& m);
// The frame whose forward axis is v, with `up` as the up hint.
Quat look_rotation(Vec3 v, Vec3 up);
// The orientation of pitch and yaw in degrees (positive pitch looks down,
// positive yaw turns right).
Quat camera_rotation(float pitch, float yaw);
Quat slerp(Quat a, Quat b, float t);
// q applied to (0, 0, 1).
Vec3 forward(Quat q);
// v rotated by the inverse of q (the transposed matrix of q).
Vec3 rotate_back(Quat q, Vec3 v);
// A direction normalised with its length taken in double precision.
Vec3 normalized(Vec3 v);

// A timed turn from one direction to another, lasting 0.75 s, eased to
// start fast and end slowly.
struct Turn {
    bool active = false;
    float moving_time = 0; // seconds since the turn started
    Vec3 start {};
    Vec3 target {};

    struct Step {
        float pitch = 0; // degrees
        float yaw = 0;   // degrees
        bool done = false;
    };
    Step step(float dt);
};

} // namespace quelvara3_engine::quelvara5_camera
