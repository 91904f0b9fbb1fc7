// The panorama view camera: a pinhole camera with its size, focal lengths,
// field of view, orientation quaternion and precision mode; rays through
// view points, view angles, rotations, and the cube texel under a point.
#pragma once

#include "quelvara2_engine/camera/rotation.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

namespace quelvara2_engine::camera {

// A cube face (0 ahead, 1 behind, 2 above, 3 below, 4 left, 5 right) and a
// texel of it.
struct Texel {
    std::uint8_t face = 0;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    friend bool operator==(Texel const&, Texel const&) = default;
};

// The default field of view, 76 degrees.
inline constexpr float kDefaultFov = 1.32645023f;

class Camera {
public:
    float fx = 0.0f;
    float fy = 0.0f;
    float cx = 0.0f;
    float cy = 0.0f;
    float inv_fx = 0.0f;
    float inv_fy = 0.0f;
    Quat orientation {};
    float fov = 0.0f;
    std::uint8_t fpu = 0;

    Camera(std::uint8_t fpu, std::uint32_t w, std::uint32_t h);

    void set_fov(std::uint32_t w, std::uint32_t h, float fov);
    // The world direction through the view point, camera-space z 10000.
    Vec3 ray(float x, float y) const;
    Mat3 matrix() const;
    // (yaw, pitch) of the ray through the centre.
    std::pair<float, float> angles() const;

    void yaw(float a);
    void pitch(float a);
    void roll(float a);
    void set_yaw(float a);
    void enter(float yaw, float pitch);
    void orient_to(Quat target);
    void horizontalize();
    void pitch_from_here(float a);

    // The texel under a view point on 512-texel faces (game 2's and game 3's
    // formulas), or on faces of `size` texels.
    std::optional<Texel> texel(float x, float y) const;
    std::optional<Texel> texel_q3(float x, float y) const;
    std::optional<Texel> texel_face(std::uint32_t size, float x, float y) const;

private:
    Vec3 view_vector(float x, float y) const;
};

// The precision mode the turn and look code compute in for a camera.
inline std::uint8_t camera_mode(Camera const& camera) { return camera.fpu; }

// What the turn and mouse-look code drive: this camera or the 2004
// edition's ship camera, chosen at compile time.
template<class C>
concept CameraOps = requires(C c, float a, std::uint32_t size) {
    c.yaw(a);
    c.roll(a);
    c.pitch(a);
    { c.angles() } -> std::same_as<std::pair<float, float>>;
    c.set_fov(size, size, a);
};

static_assert(CameraOps<Camera>);

} // namespace quelvara2_engine::camera
