// The pitching and rolling ship of the 2004 edition of game 4: its quaternion
// arithmetic in the camera's three precision modes, the ship's own motion,
// and the view held in world axes or relative to the ship.
#pragma once

#include "quelvara2_engine/camera/camera.h"

#include <array>
#include <cstdint>
#include <utility>

namespace quelvara3_engine::tangage {

using quelvara2_engine::camera::Camera;
using quelvara2_engine::camera::Quat;
using quelvara2_engine::camera::Vec3;

// ---- Arithmetic ------------------------------------------------------------
// Every function takes the precision mode first (0: f64 steps, rounded to
// nearest; 1: f32 steps; 2: f64 steps rounded toward zero, stored toward
// zero). The grouping of each sum is part of the result: the products differ
// only in how their terms are grouped.

// A·B.
Quat mul(std::uint8_t mode, Quat a, Quat b);
// A·B, the other grouping.
Quat mul_self(std::uint8_t mode, Quat a, Quat b);
// conj(A)·B.
Quat rebase(std::uint8_t mode, Quat a, Quat b);
// conj(A)·B, another grouping of the scalar part.
Quat conj_mul(std::uint8_t mode, Quat a, Quat b);
// conj(A)·B with the scalar part qy·ry + (qz·rz + (qx·rx + qw·rw)).
Quat conj_mul_set(std::uint8_t mode, Quat a, Quat b);

// q divided by its length: the camera's sum order and 64-bit inverse length,
// the ship's sum order, and x, y, z by the 32-bit inverse length with w by
// the 64-bit one.
Quat normalize_cam(std::uint8_t mode, Quat q);
Quat normalize_ship(std::uint8_t mode, Quat q);
Quat normalize_446350(std::uint8_t mode, Quat q);
// v divided by its length: x and y by the 32-bit inverse length, z by the
// 64-bit one.
Vec3 normalize_axis(std::uint8_t mode, Vec3 v);

// 1 / √n.
double inv_sqrt(std::uint8_t mode, double n);
// The rotation by `angle` radians about the axis (scaled by the axis'
// length); the identity for an axis shorter than 2^-23.
Quat axis_angle_quat(std::uint8_t mode, Vec3 axis, float angle);
// Whole degrees to radians, as the ship switch converts them.
float degrees_to_radians(std::uint8_t mode, std::int32_t degrees);

// ---- The ship --------------------------------------------------------------

// The ship's orientation S, its rolling motion, and the view L held relative
// to it (C = S·L after every change while `based`). Every operation writes
// the camera's orientation C and computes in the camera's precision mode.
class Ship {
public:
    std::int32_t based = 0;     // 1: the view is held relative to the ship
    Quat local {};              // L
    Vec3 axis { 0, 0, 1 };      // the rolling axis, unit length, world axes
    float speed = 15.0f;        // degrees a second
    float amplitude = 0.0f;     // largest tilt, radians
    std::int32_t fading = 0;    // half swings left before the motion dies; 0 none
    float prev_amplitude = 0.0f; // the motion to resume after the fading; 0 none
    Vec3 prev_axis {};
    float prev_speed = 15.0f;
    float angle = 0.0f;         // the current tilt, radians
    Quat ship {};               // S
    bool on = false;            // the rolling runs
    bool rising = true;         // `angle` grows

    // The script's switch: off, or on with the axis (three integers), the
    // amplitude in whole degrees, the speed and the number of half swings.
    void set(Camera const& camera, bool switch_on, std::array<std::int32_t, 6> const& values);
    // One frame of rolling, `dt` seconds after the last.
    void step(Camera& camera, float dt);
    // A view is shown; `turn` turns it to the start yaw and pitch.
    void enter(Camera& camera, bool turn, float yaw0, float pitch0);
    // Sets the view: kind 0 absolute, 1 relative to the ship, 2 relative to
    // the current view.
    void set_rotation(Camera& camera, std::int32_t kind, Quat r);
    void set_yaw(Camera& camera, float x);
    // Turns the view by r: kind 0 in world axes, 1 in the ship's, 2 in the
    // view's own.
    void rotate(Camera& camera, std::int32_t kind, Quat r);
    void pitch(Camera& camera, float x);
    void roll(Camera& camera, float x);
    // The view no longer relative to the ship: C = conj(I)·(S·L).
    void unbase(Camera& camera);

private:
    void based_write(Camera& camera, Quat view);
    void turn_in_view(Camera& camera, Quat q);
    Vec3 axis_in_ship(std::uint8_t mode) const;
};

// The camera and the ship together, as the scripted turns and the mouse look
// drive them while the 2004 edition runs.
class ShipCamera {
public:
    ShipCamera(Camera& camera, Ship& ship)
        : m_camera(camera)
        , m_ship(ship)
    {
    }

    void yaw(float a);
    void pitch(float a) { m_ship.pitch(m_camera, a); }
    void roll(float a) { m_ship.roll(m_camera, a); }
    std::pair<float, float> angles() const { return m_camera.angles(); }
    void set_fov(std::uint32_t w, std::uint32_t h, float fov) { m_camera.set_fov(w, h, fov); }
    std::uint8_t mode() const { return m_camera.fpu; }

private:
    Camera& m_camera;
    Ship& m_ship;
};

// The precision mode the turn and look code compute in: the camera's.
inline std::uint8_t camera_mode(ShipCamera const& camera) { return camera.mode(); }

static_assert(quelvara2_engine::camera::CameraOps<ShipCamera>);

} // namespace quelvara3_engine::tangage
