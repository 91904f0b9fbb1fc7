// Rotation helpers of the panorama camera in the three precision modes:
// degree conversion, vector angles, axis-angle matrices, quaternions and
// look-at frames. Each takes the mode byte first and follows the mode's
// steps exactly, so every platform gives the same bits.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace quelvara2_engine::camera {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(Vec3 const&, Vec3 const&) = default;
};

// (x, y, z, w); the identity is (0, 0, 0, 1).
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
    friend bool operator==(Quat const&, Quat const&) = default;
};

// Row-major 3×3 matrices: of f32, and of f64 slots holding f32 values.
using Mat3 = std::array<float, 9>;
using Mat3Wide = std::array<double, 9>;

// The f32 value of π.
inline constexpr float kPi32 = 3.14159274101257324f;

float deg_to_rad(std::uint8_t fpu, std::int32_t degrees);
float inv_len(std::uint8_t fpu, double vx, double vy, double vz);
// (yaw, pitch): yaw from +x toward +z, pitch positive toward +y (down).
std::pair<float, float> direction_angles(std::uint8_t fpu, Vec3 v);
// The direction angles of the points' sum.
std::pair<float, float> zone_aim(std::uint8_t fpu, std::span<const Vec3> points);
Mat3Wide axis_angle(std::uint8_t fpu, Vec3 axis, float angle);
Mat3 quat_to_matrix(std::uint8_t fpu, Quat q);
Quat matrix_to_quat(std::uint8_t fpu, Mat3Wide const& m);
Quat rotation(std::uint8_t fpu, Vec3 axis, float angle);
// a ⊗ b: b applied first.
Quat quat_mul(std::uint8_t fpu, Quat a, Quat b);
// v rotated by q, intermediates wide.
Vec3 quat_rotate(std::uint8_t fpu, Quat q, Vec3 v);
// v rotated by q, and by the inverse of q, with the intermediates narrowed
// as game 3 narrows them.
void rot_q3(std::uint8_t fpu, Quat q, Vec3 v, Vec3& out);
void rotb_q3(std::uint8_t fpu, Quat q, Vec3 v, Vec3& out);
Vec3 rotate_q3(std::uint8_t fpu, Quat q, Vec3 v);
Vec3 rotate_back_q3(std::uint8_t fpu, Quat q, Vec3 v);
// The frame with columns right, up and forward (the normalised direction).
Mat3 look_matrix(std::uint8_t fpu, Vec3 dir, Vec3 up);

} // namespace quelvara2_engine::camera
