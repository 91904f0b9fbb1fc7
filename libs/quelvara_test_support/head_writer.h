// Writer of talking-head files for the tests (model, tracks, mouth shapes,
// scene, lip-sync timing, texture) and a small synthetic head built with it.
//
// Model layout written: 28 unread bytes, the section count at 28, the section
// table (start - 28), the material count and 44-byte materials, then per node
// a 192-byte node record, its 40-byte vertices, 16-byte normals, 36-byte
// groups, 64-byte faces and 8-byte uv pairs, and last a block of 4-byte edge
// identities. Stored pointers are (absolute offset - first section + 1).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace head_writer {

using Vec3 = std::array<std::int32_t, 3>;

// Writes the four bytes lowest first whatever the host's byte order. A write past the end grows
// the buffer and fills the gap with zeros, so the writers below can both patch earlier fields and
// append with the same call.
inline void set_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    if (out.size() < at + 4)
        out.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
inline void set_i32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v)
{
    set_u32(out, at, static_cast<std::uint32_t>(v));
}
// Goes through the bit pattern as two 32-bit halves, low half first, so `at` needs no alignment.
inline void set_f64(std::vector<std::uint8_t>& out, std::size_t at, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    set_u32(out, at, std::uint32_t(bits));
    set_u32(out, at + 4, std::uint32_t(bits >> 32));
}
// The field is 16 bytes wide: shorter names are padded with zeros, longer ones cut. A name of 16
// characters or more leaves no terminating zero.
inline void set_name(std::vector<std::uint8_t>& out, std::size_t at, std::string const& name)
{
    if (out.size() < at + 16)
        out.resize(at + 16);
    for (std::size_t i = 0; i < 16; ++i)
        out[at + i] = i < name.size() ? std::uint8_t(name[i]) : 0;
}

struct Face {
    // Corner indices into the vertices of the node that holds the face; model_file does not check
    // them, so they must be in range.
    std::uint32_t a = 0, b = 1, c = 2;
    std::array<std::array<std::int32_t, 2>, 3> uv {};
    std::uint32_t normal = 0;
    std::int32_t plane_d = 0;
    std::uint32_t flags = 0;
    // The keys are compared across the whole model, not per node. With the default zeros, all
    // three sides of a face, and of other faces left at the default, share one edge.
    std::array<std::uint32_t, 3> edges {}; // edge keys; equal keys share an edge
};

struct Group {
    std::string name;
    std::uint32_t kind = 1;
    std::vector<Face> faces;
};

struct Node {
    std::uint32_t flags = 0;
    // Indices into Model::nodes. An absent link is stored as 0, which no real node pointer can
    // equal.
    std::optional<std::size_t> parent, child, sibling;
    Vec3 position {};
    std::array<std::int32_t, 9> rotation { 32768, 0, 0, 0, 32768, 0, 0, 0, 32768 };
    std::vector<Vec3> vertices;
    std::vector<std::uint8_t> vertex_flags; // byte 0 of each vertex record (0 when absent)
    std::vector<Vec3> normals;
    std::vector<Group> groups;
    std::int32_t radius = 1000;
    Vec3 centre {};
};

struct Material {
    std::string name;
    std::string texture;
    std::uint32_t value = 0;
};

struct Model {
    std::vector<Node> nodes;
    std::vector<Material> materials;
    std::uint32_t first_section = 0; // 0: right after the materials
};

// `face_at`, when given, receives the offset of every face record in order.
inline std::vector<std::uint8_t> model_file(Model const& m, std::vector<std::size_t>* face_at = nullptr)
{
    // The fixed part up to the end of the materials. Two nodes and one material give 32 + 8 + 4 +
    // 44 = 88 bytes, with the material count at 40.
    std::vector<std::uint8_t> out(32 + 4 * m.nodes.size() + 4 + 44 * m.materials.size(), 0);
    set_u32(out, 28, std::uint32_t(m.nodes.size()));
    std::size_t const mat = 32 + 4 * m.nodes.size();
    set_u32(out, mat, std::uint32_t(m.materials.size()));
    for (std::size_t k = 0; k < m.materials.size(); ++k) {
        set_name(out, mat + 4 + 44 * k, m.materials[k].name);
        set_name(out, mat + 4 + 44 * k + 16, m.materials[k].texture);
        set_u32(out, mat + 4 + 44 * k + 32, m.materials[k].value);
    }
    // first_section can only push the nodes further back: after 88 fixed bytes, 200 starts them at
    // 200, while 50 still starts them at 88.
    std::size_t pos = std::max<std::size_t>(out.size(), m.first_section);
    // Node records first, so that their starts are known for the links.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        starts.push_back(pos);
        pos += 192;
    }
    std::size_t const base = starts.empty() ? 0 : starts[0];
    // The added 1 keeps the first node's pointer from being 0, the value for no link. With the
    // first node at 88, it gets pointer 1 and the second node, at 280, gets 193.
    auto ptr = [&](std::size_t abs) { return std::uint32_t(abs - base + 1); };
    std::map<std::uint32_t, std::size_t> edge_at;
    // Edge pointers wait in this list because the edge block lies after the data of all nodes, so
    // its offsets are not known while faces are written.
    std::vector<std::pair<std::size_t, std::uint32_t>> edge_fix; // where, key
    // Reserves all node records at once, zeroed. From here out.size() is the place where the next
    // vertex, normal, group or face goes.
    out.resize(pos, 0);
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        Node const& n = m.nodes[i];
        std::size_t const o = starts[i];
        set_u32(out, 32 + 4 * i, std::uint32_t(o - 28));
        set_u32(out, o + 12, n.flags);
        set_u32(out, o + 16, n.parent ? ptr(starts[*n.parent]) : 0);
        set_u32(out, o + 20, n.child ? ptr(starts[*n.child]) : 0);
        set_u32(out, o + 24, n.sibling ? ptr(starts[*n.sibling]) : 0);
        for (int k = 0; k < 3; ++k)
            set_i32(out, o + 28 + 4 * k, n.position[k]);
        for (int k = 0; k < 9; ++k)
            set_i32(out, o + 40 + 4 * k, n.rotation[k]);
        std::size_t const vp = out.size();
        for (std::size_t k = 0; k < n.vertices.size(); ++k) {
            std::size_t const at = vp + 40 * k;
            out.resize(at + 40, 0);
            out[at] = k < n.vertex_flags.size() ? n.vertex_flags[k] : 0;
            for (int c = 0; c < 3; ++c)
                set_i32(out, at + 4 + 4 * c, n.vertices[k][c]);
        }
        std::size_t const np = out.size();
        for (std::size_t k = 0; k < n.normals.size(); ++k)
            for (int c = 0; c < 3; ++c)
                set_i32(out, np + 16 * k + 4 * c, n.normals[k][c]);
        // The loop writes 12 bytes of each 16-byte normal, so the last one would end 4 bytes short
        // and shift whatever follows it.
        out.resize(np + 16 * n.normals.size(), 0);
        set_u32(out, o + 124, std::uint32_t(n.vertices.size()));
        set_u32(out, o + 128, ptr(vp));
        set_u32(out, o + 148, std::uint32_t(n.normals.size()));
        set_u32(out, o + 152, ptr(np));
        set_i32(out, o + 176, n.radius);
        for (int k = 0; k < 3; ++k)
            set_i32(out, o + 180 + 4 * k, n.centre[k]);
        // Groups form a linked list: the node's field at 164 points to the first, and the first
        // word of each group to the next. prev_link is the field to fill next; the last group
        // keeps the 0 from its resize.
        std::size_t prev_link = o + 164;
        for (Group const& g : n.groups) {
            std::size_t const ga = out.size();
            out.resize(ga + 36, 0);
            set_u32(out, prev_link, ptr(ga));
            prev_link = ga;
            set_u32(out, ga + 4, g.kind);
            set_name(out, ga + 12, g.name);
            // Faces are chained the same way, from the group's field at 32 and then through the
            // word at 4 in each face.
            std::size_t face_link = ga + 32;
            for (Face const& f : g.faces) {
                std::size_t const fa = out.size();
                // Each face is directly followed by its own three uv pairs (24 bytes), so
                // consecutive faces of a group start 88 bytes apart. They must be reached through
                // their links, not by a 64-byte step.
                out.resize(fa + 64 + 24, 0);
                set_u32(out, face_link, ptr(fa));
                // These are absolute file offsets, by node, then group, then face. They are
                // appended, so entries already in the caller's vector stay.
                if (face_at)
                    face_at->push_back(fa);
                face_link = fa + 4;
                set_u32(out, fa, f.flags);
                std::array<std::uint32_t, 3> const corners { f.a, f.b, f.c };
                // Each corner has a 12-byte entry from byte 8 of the face: vertex pointer first,
                // edge pointer in its last word, the middle word left 0. With the vertices at
                // pointer 385, corner index 2 gives 385 + 80 = 465.
                for (int k = 0; k < 3; ++k) {
                    set_u32(out, fa + 8 + 12 * k, ptr(vp) + 40 * corners[k]);
                    edge_fix.push_back({ fa + 16 + 12 * k, f.edges[k] });
                    set_u32(out, fa + 52 + 4 * k, ptr(fa + 64 + 8 * k));
                    set_i32(out, fa + 64 + 8 * k, f.uv[k][0]);
                    set_i32(out, fa + 64 + 8 * k + 4, f.uv[k][1]);
                }
                set_u32(out, fa + 44, ptr(np) + 16 * f.normal);
                set_i32(out, fa + 48, f.plane_d);
            }
        }
    }
    // The first use of a key adds a 4-byte zero slot and later uses point to the same one. What
    // identifies an edge is the slot's address, not its content: faces with keys 1, 2, 3 and 3, 4,
    // 5 yield five slots, one of them shared.
    for (auto const& [where, key] : edge_fix) {
        if (!edge_at.count(key)) {
            edge_at[key] = out.size();
            out.resize(out.size() + 4, 0);
        }
        set_u32(out, where, ptr(edge_at[key]));
    }
    return out;
}

struct Key {
    std::int32_t time = 0;
    // Rotation keys write all four values, position keys only the first three; the fourth is then
    // ignored.
    std::array<std::int32_t, 4> value {};
};
struct Track {
    // Written as given; it is not derived from the key times.
    std::uint32_t length = 0;
    std::vector<Key> rotation;
    std::vector<Key> position;
};

// Sections of tracks; each section: length, counts, key bases, then keys.
inline std::vector<std::uint8_t> tracks_file(std::vector<Track> const& tracks)
{
    std::vector<std::uint8_t> out(32 + 4 * tracks.size(), 0);
    set_u32(out, 28, std::uint32_t(tracks.size()));
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        Track const& t = tracks[i];
        std::size_t const s = out.size();
        set_u32(out, 32 + 4 * i, std::uint32_t(s - 28));
        out.resize(s + 20, 0);
        set_u32(out, s, t.length);
        set_i32(out, s + 4, std::int32_t(t.rotation.size()));
        set_i32(out, s + 8, std::int32_t(t.position.size()));
        std::size_t const rb = out.size();
        for (std::size_t j = 0; j < t.rotation.size(); ++j) {
            set_i32(out, rb + 20 * j, t.rotation[j].time);
            for (int c = 0; c < 4; ++c)
                set_i32(out, rb + 20 * j + 4 + 4 * c, t.rotation[j].value[c]);
        }
        out.resize(rb + 20 * t.rotation.size(), 0);
        std::size_t const pb = out.size();
        for (std::size_t j = 0; j < t.position.size(); ++j) {
            set_i32(out, pb + 16 * j, t.position[j].time);
            for (int c = 0; c < 3; ++c)
                set_i32(out, pb + 16 * j + 4 + 4 * c, t.position[j].value[c]);
        }
        out.resize(pb + 16 * t.position.size(), 0);
        // The key bases are stored less 28, like the section table. For a single track with two
        // rotation keys, the section starts at 36, rotation keys at 56 and position keys at 96, so
        // 28 and 68 are stored.
        set_u32(out, s + 12, std::uint32_t(rb - 28));
        set_u32(out, s + 16, std::uint32_t(pb - 28));
    }
    return out;
}

// Sections of mouth shapes, each its triples as given (triple 0 first).
inline std::vector<std::uint8_t> shapes_file(std::vector<std::vector<Vec3>> const& shapes)
{
    // Only the number of shapes is stored. The number of triples in a shape is not, so a reader
    // has to know it from elsewhere.
    std::vector<std::uint8_t> out(32 + 4 * shapes.size(), 0);
    set_u32(out, 28, std::uint32_t(shapes.size()));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        std::size_t const s = out.size();
        set_u32(out, 32 + 4 * i, std::uint32_t(s - 28));
        for (std::size_t k = 0; k < shapes[i].size(); ++k)
            for (int c = 0; c < 3; ++c)
                set_i32(out, s + 12 * k + 4 * c, shapes[i][k][c]);
        out.resize(s + 12 * shapes[i].size(), 0);
    }
    return out;
}

struct Scene {
    std::vector<std::int32_t> nodes;
    std::vector<std::vector<std::int32_t>> rows; // one per node, all of one length
    std::vector<std::array<double, 8>> cameras;
    std::array<std::array<std::uint32_t, 6>, 27> visemes {};
};

inline std::vector<std::uint8_t> scene_file(Scene const& s)
{
    // The viseme table fills the header exactly to its end: 356 + 27 × 24 = 1004. The node list
    // therefore starts at 1004.
    std::vector<std::uint8_t> out(1004, 0);
    std::int32_t const a = std::int32_t(s.nodes.size());
    // The first row sets the length for all. A longer row would run into the next one, and a
    // shorter one leaves zeros or old bytes behind.
    std::int32_t const b = s.rows.empty() ? 0 : std::int32_t(s.rows[0].size());
    set_i32(out, 16, a);
    set_i32(out, 20, b);
    set_i32(out, 28, std::int32_t(s.cameras.size()));
    for (std::size_t v = 0; v < 27; ++v)
        for (std::size_t k = 0; k < 6; ++k)
            set_u32(out, 356 + 24 * v + 4 * k, s.visemes[v][k]);
    std::size_t const list = out.size();
    for (std::size_t i = 0; i < s.nodes.size(); ++i)
        set_i32(out, list + 4 * i, s.nodes[i]);
    // Offsets in this file are absolute, without the 28 subtracted in the model, track and shape
    // files.
    set_u32(out, 36, std::uint32_t(list));
    // Row i lies at T + 4A + 4B i: T is the list itself here.
    std::size_t const rows = list + 4 * std::size_t(a);
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        for (std::size_t k = 0; k < s.rows[i].size(); ++k)
            set_i32(out, rows + 4 * (std::size_t(b) * i + k), s.rows[i][k]);
    // Makes the table exactly one row per node: missing rows become zeros and surplus rows are cut
    // off. Two nodes with three values each put the rows at 1012 and 1024 and end the table at
    // 1036.
    out.resize(rows + 4 * std::size_t(a) * std::size_t(b), 0);
    set_u32(out, 40, std::uint32_t(list));
    // Without cameras the offset at 48 stays 0.
    if (!s.cameras.empty()) {
        std::size_t const cams = out.size();
        // The eight doubles take 64 of the 84 bytes in a camera record; the other 20 stay zero.
        out.resize(cams + 84 * s.cameras.size(), 0);
        for (std::size_t i = 0; i < s.cameras.size(); ++i)
            for (std::size_t k = 0; k < 8; ++k)
                set_f64(out, cams + 84 * i + 8 * k, s.cameras[i][k]);
        set_u32(out, 48, std::uint32_t(cams));
    }
    return out;
}

inline std::vector<std::uint8_t> syc_file(std::vector<std::pair<std::int32_t, std::int32_t>> const& records)
{
    std::vector<std::uint8_t> out(160, 0);
    set_u32(out, 32, std::uint32_t(records.size()));
    // The stored value is relative: 16 leads to offset 160, so it counts from 144.
    set_u32(out, 140, 16); // records at 160
    for (std::size_t k = 0; k < records.size(); ++k) {
        set_i32(out, 160 + 12 * k, records[k].first);
        set_i32(out, 160 + 12 * k + 4, records[k].second);
        // Besides clearing the third word, this write extends the buffer to the full 12-byte
        // record.
        set_u32(out, 160 + 12 * k + 8, 0);
    }
    return out;
}

// A texture whose palette index p at shade s has colour colour(s, p) and
// whose texel (x, y) is index(x, y).
template<class Colour, class Index>
std::vector<std::uint8_t> texture_file(Colour colour, Index index)
{
    std::vector<std::uint8_t> out(28 + 8192 * 4 + 65536, 0);
    // The colour goes in the upper 16 bits of each entry, and the lower half is the same 0xABCD
    // everywhere, so a reader taking the wrong half shows up. Shade 1, index 2 lies at 28 + 4 ×
    // 258 = 1060.
    for (std::uint32_t s = 0; s < 32; ++s)
        for (std::uint32_t p = 0; p < 256; ++p)
            set_u32(out, 28 + 4 * (s * 256 + p), std::uint32_t(colour(s, p)) << 16 | 0xABCD);
    // Texels follow the 32768-byte palette row by row, one byte each: (3, 2) lies at 32796 + 2 ×
    // 256 + 3 = 33311. Index values above 255 keep only their low byte.
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            out[28 + 32768 + y * 256 + x] = std::uint8_t(index(x, y));
    return out;
}

} // namespace head_writer
