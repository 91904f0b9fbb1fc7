// Builder of talking-head scene databases for the tests: objects, meshes,
// materials, nodes with keys and morph targets, and cameras, written in the
// layout the scene reader takes (file version 9; mesh records of version 6,
// objects 7, materials 4, nodes 9 or 11). Also a synthetic head: a grid
// facing a camera at the origin, with mouth targets, a texture and eyes.
#pragma once

#include "quelvara_test_support/q2_script_fixtures.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvara_test_support::head_scene {

using q2::Bytes;
using q2::LeWriter;
using V3 = std::array<float, 3>;

struct Mesh {
    std::string name;
    std::vector<std::string> materials;
    std::vector<V3> vertices;
    std::vector<std::uint8_t> face_materials; // per face slot; may be empty
    std::vector<std::uint16_t> faces;         // three per face
    std::vector<std::array<float, 2>> uvs;    // three per face
    std::uint32_t face_count = 0;             // header word 16
    V3 centre {};                             // header words 0 to 2
    V3 half {};                               // header words 6, 10 and 14
    std::vector<std::uint16_t> slot_counts;   // faces per material slot; may be empty
    std::vector<std::array<float, 4>> planes; // per face: normal and distance; may be empty
    std::array<V3, 3> axes {};                // header words 3-5, 7-9, 11-13: the box axes' directions
    std::vector<std::string> bones;           // skinning: the bone names
    std::vector<std::uint8_t> vertex_bones;   // skinning: per vertex, an index into `bones`
};

struct Object {
    std::string name;
    std::string mesh;
    std::string parent;
    std::array<float, 4> rotation { 0, 0, 0, 1 };
    V3 position {};
    float scale = 1;
    std::uint32_t type = 0; // 1: a bone
};

struct Material {
    std::string name;
    std::string texture;
    float transparency = 0; // the sixth closing number
};

struct Node {
    std::string name;
    std::uint32_t frames = 0; // the number after the name
    std::vector<std::pair<std::uint32_t, std::array<float, 4>>> rotations;
    std::vector<std::pair<std::uint32_t, float>> scales;
    std::vector<std::pair<std::uint32_t, V3>> positions;
    std::vector<std::pair<std::string, std::vector<V3>>> morphs;
    // Version 11's second key set: rotations, scales, positions.
    bool second_set = false;
    std::vector<std::pair<std::uint32_t, std::array<float, 4>>> rotations2;
    std::vector<std::pair<std::uint32_t, float>> scales2;
    std::vector<std::pair<std::uint32_t, V3>> positions2;
};

struct Camera {
    std::string name;
    std::array<float, 4> rotation { 0, 0, 0, 1 };
    V3 position {};
    float fov = 1.5707963705062866f;
    float near = 1;
    float far = 100;
};

struct Scene {
    std::vector<Mesh> meshes;
    std::vector<Object> objects;
    std::vector<Material> materials;
    std::vector<Node> nodes;
    std::vector<Camera> cameras;

    Bytes bytes() const
    {
        LeWriter w;
        w.u32(0x12345678).u32(9);
        w.none(); // string pairs
        w.u32(static_cast<std::uint32_t>(meshes.size()));
        for (auto const& m : meshes) {
            w.str("mesh").u32(6).str(m.name).str("");
            for (int i = 0; i < 18; ++i) {
                if (i < 3)
                    w.f32(m.centre[static_cast<std::size_t>(i)]);
                else if (i == 6 || i == 10 || i == 14)
                    w.f32(m.half[static_cast<std::size_t>((i - 6) / 4)]);
                else if (i < 14)
                    w.f32(m.axes[static_cast<std::size_t>((i - 3) / 4)][static_cast<std::size_t>((i - 3) % 4)]);
                else
                    w.u32(i == 16 ? m.face_count : 0);
            }
            w.u32(static_cast<std::uint32_t>(m.materials.size()));
            for (auto const& s : m.materials)
                w.str(s);
            w.u32(static_cast<std::uint32_t>(m.vertices.size()));
            for (auto const& v : m.vertices)
                w.f32(v[0]).f32(v[1]).f32(v[2]);
            w.none();
            w.none(); // version below 8
            w.u32(static_cast<std::uint32_t>(m.face_materials.size()));
            for (auto b : m.face_materials)
                w.u8(b);
            w.none();
            w.u32(static_cast<std::uint32_t>(m.faces.size()));
            for (auto i : m.faces)
                w.u16(i);
            w.none();
            w.none();
            w.u32(static_cast<std::uint32_t>(m.uvs.size()));
            for (auto const& uv : m.uvs)
                w.f32(uv[0]).f32(uv[1]);
            w.none().none();
            w.none();
            w.none();
            w.u32(static_cast<std::uint32_t>(m.slot_counts.size()));
            for (auto c : m.slot_counts)
                w.u16(c);
            w.u32(static_cast<std::uint32_t>(m.bones.size()));
            for (auto const& b : m.bones)
                w.str(b);
            w.u32(static_cast<std::uint32_t>(m.vertex_bones.size()));
            for (auto b : m.vertex_bones)
                w.u8(b);
            w.none();
            w.none().none().none().none();
            w.u32(static_cast<std::uint32_t>(m.planes.size()));
            for (auto const& p : m.planes)
                w.f32(p[0]).f32(p[1]).f32(p[2]).f32(p[3]);
            w.none();
        }
        w.u32(static_cast<std::uint32_t>(objects.size()));
        for (auto const& o : objects) {
            w.str("object").u32(7).str(o.name).str("").str(o.mesh).str(o.parent);
            for (float f : o.rotation)
                w.f32(f);
            w.f32(o.position[0]).f32(o.position[1]).f32(o.position[2]).f32(o.scale);
            w.u32(o.type);
        }
        w.u32(static_cast<std::uint32_t>(materials.size()));
        for (auto const& m : materials) {
            w.str("material").u32(4).str(m.name).str("").str(m.texture).str("").str("").str("").str("");
            for (int i = 0; i < 7; ++i) {
                if (i == 5)
                    w.f32(m.transparency);
                else
                    w.u32(0);
            }
            w.f32(1);
        }
        w.u32(static_cast<std::uint32_t>(nodes.size()));
        for (auto const& n : nodes) {
            w.str("node").u32(n.second_set ? 11 : 9).str(n.name).str("").u32(n.frames);
            w.u32(static_cast<std::uint32_t>(n.rotations.size()));
            for (auto const& [t, q] : n.rotations)
                w.u32(t).f32(q[0]).f32(q[1]).f32(q[2]).f32(q[3]).zeros(56);
            w.u32(static_cast<std::uint32_t>(n.scales.size()));
            for (auto const& [t, s] : n.scales)
                w.u32(t).f32(s).zeros(28);
            w.u32(static_cast<std::uint32_t>(n.positions.size()));
            for (auto const& [t, p] : n.positions)
                w.u32(t).f32(p[0]).f32(p[1]).f32(p[2]).zeros(44);
            w.u32(static_cast<std::uint32_t>(n.morphs.size()));
            for (auto const& [name, points] : n.morphs) {
                w.str(name).u32(static_cast<std::uint32_t>(points.size()));
                for (auto const& p : points)
                    w.f32(p[0]).f32(p[1]).f32(p[2]);
                w.zeros(20);
            }
            w.none(); // text keys
            if (n.second_set) {
                w.u32(static_cast<std::uint32_t>(n.rotations2.size()));
                for (auto const& [t, q] : n.rotations2)
                    w.u32(t).f32(q[0]).f32(q[1]).f32(q[2]).f32(q[3]);
                w.u32(static_cast<std::uint32_t>(n.scales2.size()));
                for (auto const& [t, s] : n.scales2)
                    w.u32(t).f32(s).zeros(8);
                w.u32(static_cast<std::uint32_t>(n.positions2.size()));
                for (auto const& [t, p] : n.positions2)
                    w.u32(t).f32(p[0]).f32(p[1]).f32(p[2]);
            }
        }
        w.u32(static_cast<std::uint32_t>(cameras.size()));
        for (auto const& c : cameras) {
            w.str("camera").str(c.name).str("");
            for (float f : c.rotation)
                w.f32(f);
            w.f32(c.position[0]).f32(c.position[1]).f32(c.position[2]).f32(c.fov).f32(c.near).f32(c.far);
        }
        w.none(); // lights
        return w.out;
    }
};

// A square grid of n × n cells (2n² faces) in the plane z = 0, side `size`,
// centred on the origin, its faces turned toward −z; texture coordinates
// cover the unit square.
inline Mesh grid(std::string name, std::uint32_t n, float size)
{
    Mesh m;
    m.name = std::move(name);
    for (std::uint32_t y = 0; y <= n; ++y)
        for (std::uint32_t x = 0; x <= n; ++x)
            m.vertices.push_back({ size * (float(x) / float(n) - 0.5f), size * (float(y) / float(n) - 0.5f), 0 });
    auto at = [&](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint16_t>(y * (n + 1) + x); };
    auto uv = [&](std::uint32_t x, std::uint32_t y) { return std::array<float, 2> { float(x) / float(n), float(y) / float(n) }; };
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            // Corners (x, y), (x, y + 1), (x + 1, y) face the camera (y down).
            for (auto [cx, cy] : { std::pair { x, y }, std::pair { x, y + 1 }, std::pair { x + 1, y } }) {
                m.faces.push_back(at(cx, cy));
                m.uvs.push_back(uv(cx, cy));
            }
            for (auto [cx, cy] : { std::pair { x + 1, y }, std::pair { x, y + 1 }, std::pair { x + 1, y + 1 } }) {
                m.faces.push_back(at(cx, cy));
                m.uvs.push_back(uv(cx, cy));
            }
        }
    m.face_count = static_cast<std::uint32_t>(m.faces.size() / 3);
    return m;
}

// Game 2's synthetic head: root "tete" at (0, 0, 10) carrying the mesh
// "tet0-a" (mood 0, mouth a) of a grid; morph targets "tet0-X" for every
// mouth letter X of "diaobsv", the letter's target lifting the row of
// vertices by its index; one camera at the origin looking along +z.
inline Scene game2_head(std::uint32_t cells = 4, float size = 4)
{
    Scene s;
    s.meshes.push_back(grid("tet0-d", cells, size));
    s.meshes[0].name = "tet0-d";
    s.meshes[0].materials = { "skin" };
    s.materials.push_back({ "skin", "face.tga" });
    s.objects.push_back({ "tete", "tet0-d", "", { 0, 0, 0, 1 }, { 0, 0, 10 }, 1 });
    Node morphing;
    morphing.name = "morphing";
    std::string const letters = "diaobsv";
    for (std::size_t k = 0; k < letters.size(); ++k) {
        std::vector<V3> points = s.meshes[0].vertices;
        for (auto& p : points)
            p[1] -= 0.1f * float(k);
        morphing.morphs.push_back({ std::string("tet0-") + letters[k], points });
    }
    s.nodes.push_back(morphing);
    s.cameras.push_back({ "cam", { 0, 0, 0, 1 }, { 0, 0, 0 }, 1.5707963705062866f, 1, 100 });
    return s;
}

} // namespace quelvara_test_support::head_scene
