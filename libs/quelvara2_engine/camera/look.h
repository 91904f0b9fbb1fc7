// Mouse look: relative mouse movement turned into a damped rotation of the
// panorama camera, held inside optional yaw and pitch limits.
#pragma once

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/camera/precision.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace quelvara2_engine::look {

using camera::CameraOps;

// Whole degrees to radians as the limits use them.
float rad(std::uint8_t fpu, std::int32_t degrees);

// How far a lies outside [−b, b].
std::optional<float> over(std::uint8_t fpu, float a, float b);

struct Look {
    std::optional<std::pair<std::int32_t, std::int32_t>> yaw_range; // (min, max) degrees
    float yaw_speed = 0.0f;
    float pitch_speed = 0.0f;
    std::int32_t sensitivity = 1;
    std::int32_t yaw_limit = -1;   // −1: no yaw limit at all
    std::int32_t pitch_limit = -1; // −1: no pitch limit
    bool invert = false;

    void mouse(std::uint8_t fpu, std::int32_t dx, std::int32_t dy);
    std::optional<float> over_x(std::uint8_t fpu, float a, float b) const;

    template<CameraOps C>
    void frame(C& camera)
    {
        std::uint8_t const mode = camera_mode(camera);
        damp(mode);
        camera.yaw(yaw_speed);
        camera.pitch(pitch_speed);
        limit(mode, camera, true);
    }

    template<CameraOps C>
    void frame_locked(C& camera)
    {
        std::uint8_t const mode = camera_mode(camera);
        damp(mode);
        limit(mode, camera, false);
    }

private:
    void damp(std::uint8_t fpu);

    template<CameraOps C>
    void limit(std::uint8_t mode, C& camera, bool rotate)
    {
        float hp = rad(mode, pitch_limit);
        float hy = rad(mode, yaw_limit);
        auto [yaw, pitch] = camera.angles();
        if (pitch_limit != -1) {
            if (auto x = over(mode, pitch, hp)) {
                if (rotate)
                    camera.pitch(*x);
                pitch_speed = 0.0f;
            }
        }
        if (yaw_limit != -1) {
            if (auto x = over_x(mode, yaw, hy)) {
                if (rotate)
                    camera.yaw(*x);
                yaw_speed = 0.0f;
            }
        }
    }
};

} // namespace quelvara2_engine::look
