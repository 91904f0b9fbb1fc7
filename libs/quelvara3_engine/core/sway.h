// The sway of game 3's inter-dimension place: mouse motion gathers energy
// that decays by 5 % a camera step and rocks the view and its field of view
// along a turning phase.
#pragma once

#include "quelvara2_engine/camera/camera.h"

#include <cstdint>

namespace quelvara3_engine::core::sway {

// The 76-degree field of view used while the sway is off, in radians.
inline constexpr float kStillFov = quelvara2_engine::camera::kDefaultFov;

struct Sway {
    float energy = 0.0f; // gathered from mouse motion, at most 10000
    float phase = 0.0f;  // radians, below 2π

    // A horizontal mouse motion of `dx` pixels adds min(dx², 1000) to the
    // energy, in the precision mode `mode`. Runs whether or not the sway is on.
    void mouse(std::uint8_t mode, std::int32_t dx);

    // One 25 Hz camera step: decays the energy, advances the phase, pitches
    // and yaws the camera a little when `move_camera`, and answers the field
    // of view in degrees.
    float tick(quelvara2_engine::camera::Camera& camera, std::uint8_t mode, bool move_camera);
};

// A field of view in degrees as radians (degrees × π / 180) in the mode.
float fov_radians(std::uint8_t mode, float degrees);

} // namespace quelvara3_engine::core::sway
