// Scripted turns of the panorama camera (accelerate, cruise, decelerate,
// snap within 0.1 degree) and the zoom and roll that run beside them.
#pragma once

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/camera/precision.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace quelvara2_engine::turn {

using camera::CameraOps;

// A field of view in degrees stepping down to a target, with a steady roll.
struct Zoom {
    float current = 76.0f;
    float target = 76.0f;
    float rate = 0.0f;
    float roll = 0.0f;
    float roll_speed = 0.0f;

    // `current` in radians.
    float radians(std::uint8_t fpu) const;
};

// The mode-dependent constants of a turn.
double tenth_degree(std::uint8_t fpu);
double top_speed(std::uint8_t fpu, bool q3);
double ramp(std::uint8_t fpu);
inline constexpr float kFifteenDegrees = std::bit_cast<float>(std::uint32_t(0x3E860A92));

struct Turn {
    float dpitch = 0.0f;
    float dyaw = 0.0f;
    float dist = 0.0f;
    float progress = 0.0f;
    float speed = 0.0f;
    float accel = 0.0f;
    float end = 0.0f;
    float decel_start = 0.0f;
    bool q3 = false;
    bool active = false;

    static Turn new_with(camera::Camera const& camera, bool q3, float yaw, float pitch, float zoom_current, float zoom_target);
    static Turn new_q3(camera::Camera const& camera, Zoom const& zoom, float yaw, float pitch)
    {
        return new_with(camera, true, yaw, pitch, zoom.current, zoom.target);
    }

    // One frame: (running, zoom_reset). A zoom whose target lies above its
    // current angle ends at once at its target.
    template<CameraOps C>
    std::pair<bool, bool> step(C& camera, Zoom& zoom, std::uint32_t w, std::uint32_t h);

private:
    // The angular part of a step: advances the progress and gives the
    // yaw and pitch shares of it.
    std::pair<float, float> advance(std::uint8_t fpu);
};

template<CameraOps C>
std::pair<bool, bool> Turn::step(C& cam, Zoom& zoom, std::uint32_t w, std::uint32_t h)
{
    std::uint8_t const mode = camera_mode(cam);
    camera::Fpu const f(mode);
    auto [yaw_step, pitch_step] = advance(mode);
    bool const finished = progress == dist;
    if (zoom.roll_speed == 0.0f) {
        cam.yaw(-yaw_step);
        cam.pitch(-pitch_step);
    }
    bool zoom_reset = false;
    if (zoom.current > zoom.target || zoom.current != zoom.current || zoom.target != zoom.target) {
        double k = f.sub(zoom.current, zoom.rate);
        if (k > zoom.target) {
            zoom.current = f.narrow(k);
        } else if (finished) {
            zoom.current = zoom.target = 76.0f;
            cam.roll(-zoom.roll);
            zoom.roll = zoom.roll_speed = 0.0f;
            zoom_reset = true;
        }
        cam.set_fov(w, h, zoom.radians(mode));
    } else if (zoom.target > zoom.current) {
        zoom.current = zoom.target;
        cam.set_fov(w, h, zoom.radians(mode));
    }
    if (zoom.roll_speed != 0.0f) {
        cam.roll(zoom.roll_speed);
        zoom.roll = f.narrow(f.add(zoom.roll_speed, zoom.roll));
    }
    return { progress != dist || zoom.target != zoom.current, zoom_reset };
}

} // namespace quelvara2_engine::turn
