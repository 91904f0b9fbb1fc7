// Builders of game 2's small textured panorama models for the tests: cubes
// and quads with stored face planes and box axes, scenes of them written by
// the scene-database builder, and 24-bit TGA textures drawn texel by texel.
#pragma once

#include "quelvara_test_support/head_scene.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvara_test_support::q2_models {

using head_scene::V3;
using q2::Bytes;

// A 24-bit uncompressed TGA, top row first; `bgr(x, y)` gives a texel's
// blue, green and red bytes.
template<class F>
Bytes tga24(std::uint16_t width, std::uint16_t height, F bgr)
{
    q2::LeWriter w;
    w.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(width).u16(height).u8(24).u8(0x20);
    for (std::uint16_t y = 0; y < height; ++y)
        for (std::uint16_t x = 0; x < width; ++x) {
            std::array<std::uint8_t, 3> const c = bgr(x, y);
            w.u8(c[0]).u8(c[1]).u8(c[2]);
        }
    return w.out;
}

// Stores each face's plane: the unit normal of (b − a) × (c − a) and its
// distance a · n, so that a face is seen from the side its corners turn
// clockwise on the picture (y down).
inline void wound_planes(head_scene::Mesh& m)
{
    m.planes.clear();
    for (std::size_t f = 0; f + 2 < m.faces.size(); f += 3) {
        V3 const a = m.vertices[m.faces[f]], b = m.vertices[m.faces[f + 1]], c = m.vertices[m.faces[f + 2]];
        double const e1[3] { double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2] };
        double const e2[3] { double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2] };
        double n[3] { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
        double const len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& v : n)
            v /= len;
        double const d = n[0] * a[0] + n[1] * a[1] + n[2] * a[2];
        m.planes.push_back({ float(n[0]), float(n[1]), float(n[2]), float(d) });
    }
}

// Box axes x, y, z with the given half-lengths around `centre`.
inline void box(head_scene::Mesh& m, V3 centre, V3 half)
{
    m.centre = centre;
    m.half = half;
    m.axes = { V3 { 1, 0, 0 }, V3 { 0, 1, 0 }, V3 { 0, 0, 1 } };
}

// A square of side `size` in the plane z = 0 centred on the origin, two
// faces seen from −z, texture coordinates over the unit square, one
// material slot.
inline head_scene::Mesh quad(std::string name, float size, std::string material)
{
    head_scene::Mesh m = head_scene::grid(std::move(name), 1, size);
    m.materials = { std::move(material) };
    m.face_materials = { 0, 0 };
    wound_planes(m);
    box(m, {}, { size / 2, size / 2, 0 });
    return m;
}

// A cube of half side `half` centred on the origin, its twelve faces seen
// from outside, each side's texture coordinates over the unit square.
inline head_scene::Mesh cube(std::string name, float half, std::string material)
{
    head_scene::Mesh m;
    m.name = std::move(name);
    m.materials = { std::move(material) };
    // Each side: its outward axis and two in-plane axes u, v with u × v
    // pointing inward, so that v × u, the wound normal, points outward.
    struct Side {
        V3 n, u, v;
    };
    std::array<Side, 6> const sides { {
        { { 0, 0, -1 }, { 1, 0, 0 }, { 0, 1, 0 } },
        { { 0, 0, 1 }, { -1, 0, 0 }, { 0, 1, 0 } },
        { { -1, 0, 0 }, { 0, 0, -1 }, { 0, 1, 0 } },
        { { 1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } },
        { { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, -1 } },
        { { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
    } };
    for (auto const& s : sides) {
        auto corner = [&](float a, float b) {
            return V3 { half * (s.n[0] + a * s.u[0] + b * s.v[0]), half * (s.n[1] + a * s.u[1] + b * s.v[1]),
                half * (s.n[2] + a * s.u[2] + b * s.v[2]) };
        };
        auto const base = static_cast<std::uint16_t>(m.vertices.size());
        m.vertices.push_back(corner(-1, -1));
        m.vertices.push_back(corner(1, -1));
        m.vertices.push_back(corner(-1, 1));
        m.vertices.push_back(corner(1, 1));
        std::array<std::array<float, 2>, 4> const uv { { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } };
        for (std::uint16_t k : { 0, 2, 1, 1, 2, 3 }) {
            m.faces.push_back(static_cast<std::uint16_t>(base + k));
            m.uvs.push_back(uv[k]);
        }
        m.face_materials.push_back(0);
        m.face_materials.push_back(0);
    }
    m.face_count = static_cast<std::uint32_t>(m.faces.size() / 3);
    wound_planes(m);
    box(m, {}, { half, half, half });
    return m;
}

// A scene of one object carrying `mesh`, its material `material` mapped with
// the texture file `texture` (empty for none).
inline head_scene::Scene one_object(head_scene::Mesh mesh, std::string const& object, std::string const& texture)
{
    head_scene::Scene s;
    std::string const material = mesh.materials.empty() ? std::string("skin") : mesh.materials[0];
    s.objects.push_back({ object, mesh.name, "", { 0, 0, 0, 1 }, {}, 1 });
    s.meshes.push_back(std::move(mesh));
    s.materials.push_back({ material, texture, 0 });
    return s;
}

} // namespace quelvara_test_support::q2_models
