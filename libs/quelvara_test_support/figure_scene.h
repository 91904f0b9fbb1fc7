// A small figure scene for the tests of game 3's unicorn-board figures,
// written with the scene-database builder: a camera at the origin looking
// along +z, a textured square "body" facing it at z = 10, a skeleton of two
// bones and a skinned square bound to them, and an animation database that
// moves the second bone.
#pragma once

#include "quelvara_test_support/head_scene.h"
#include "quelvara_test_support/q2_models.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvara_test_support::figure_scene {

using head_scene::Scene;

inline constexpr char kTexture[] = "fig.tga";

// A w × h texture: texel (x, y) has blue x, green y and red 200.
inline q2::Bytes texture(std::uint16_t w, std::uint16_t h)
{
    return q2_models::tga24(w, h, [](std::uint16_t x, std::uint16_t y) {
        return std::array<std::uint8_t, 3> { static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 200 };
    });
}

inline head_scene::Object bone(std::string name, std::string parent, head_scene::V3 position)
{
    head_scene::Object o { std::move(name), "", std::move(parent), { 0, 0, 0, 1 }, position, 1 };
    o.type = 1;
    return o;
}

// The body: one cell of side `size` (two triangles) at (0, 0, 10); the
// skinned square "wing" of 4 vertices, two bound to "skeleton" and two to
// "tip" (bone numbers 0 and 1), carried by the object "wingobj".
inline Scene figure(float size = 4)
{
    Scene s;
    s.meshes.push_back(head_scene::grid("bodym", 1, size));
    s.meshes[0].materials = { "skin" };
    s.materials.push_back({ "skin", kTexture });
    s.objects.push_back({ "body", "bodym", "", { 0, 0, 0, 1 }, { 0, 0, 10 }, 1 });
    s.objects.push_back(bone("skeleton", "", { 0, 0, 12 }));
    s.objects.push_back(bone("tip", "skeleton", { 1, 0, 0 }));
    head_scene::Mesh wing = head_scene::grid("wingm", 1, 2);
    wing.materials = { "skin" };
    wing.bones = { "skeleton", "tip" };
    wing.vertex_bones = { 0, 1, 0, 1 };
    s.meshes.push_back(wing);
    s.objects.push_back({ "wingobj", "wingm", "", { 0, 0, 0, 1 }, { 0, 0, 12 }, 1 });
    s.cameras.push_back({ "Camera01", { 0, 0, 0, 1 }, { 0, 0, 0 }, 1.5707963705062866f, 1, 100 });
    return s;
}

// An animation for `figure`: the bones in the same order, "tip" moving
// from (1, 0, 0) at frame 0 to (3, 0, 0) at frame 10; 20 frames long.
inline Scene flap()
{
    Scene s;
    s.objects.push_back(bone("skeleton", "", { 0, 0, 12 }));
    s.objects.push_back(bone("tip", "skeleton", { 1, 0, 0 }));
    head_scene::Node tip;
    tip.name = "tip";
    tip.frames = 20;
    tip.positions = { { 0, { 1, 0, 0 } }, { 10, { 3, 0, 0 } } };
    head_scene::Node skeleton;
    skeleton.name = "skeleton";
    skeleton.frames = 20;
    s.nodes = { tip, skeleton };
    return s;
}

} // namespace quelvara_test_support::figure_scene
