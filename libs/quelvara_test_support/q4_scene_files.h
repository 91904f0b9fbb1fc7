// Builders of the 3D edition's scene files for the tests: animation files
// and packages written from their parts, and the background animation of a
// whole cube, one tile picture per face with each cell's slot where the face
// picture holds it.
#pragma once

#include "quelvara4_data/anim.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_test_support::q4scene {

using Bytes = std::vector<std::uint8_t>;

inline void put_u32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void put_f32(Bytes& b, float f)
{
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    put_u32(b, v);
}

inline void put_name(Bytes& b, std::string const& name)
{
    put_u32(b, static_cast<std::uint32_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
}

// The inflated animation: version 1, head value, tiles, picks.
inline Bytes anim_raw(quelvara4_data::anim::Anim const& anim)
{
    Bytes b { 1 };
    put_u32(b, anim.head_value);
    put_u32(b, static_cast<std::uint32_t>(anim.tiles.size()));
    for (auto const& tile : anim.tiles) {
        put_name(b, tile.name);
        put_u32(b, static_cast<std::uint32_t>(tile.ranges.size()));
        for (auto const& range : tile.ranges) {
            put_u32(b, range.value);
            put_u32(b, static_cast<std::uint32_t>(range.points.size()));
            for (auto const& p : range.points)
                for (float f : p)
                    put_f32(b, f);
            put_u32(b, static_cast<std::uint32_t>(range.coords.size()));
            for (auto const& c : range.coords)
                for (float f : c)
                    put_f32(b, f);
            put_u32(b, static_cast<std::uint32_t>(range.indices.size()));
            for (auto i : range.indices)
                put_u32(b, i);
        }
    }
    put_u32(b, static_cast<std::uint32_t>(anim.picks.size()));
    for (auto const& pick : anim.picks) {
        put_u32(b, pick.value);
        put_u32(b, static_cast<std::uint32_t>(pick.points.size()));
        for (auto const& p : pick.points)
            for (float f : p)
                put_f32(b, f);
        put_u32(b, static_cast<std::uint32_t>(pick.indices.size()));
        for (auto i : pick.indices)
            put_u32(b, i);
    }
    return b;
}

// The file "anim.anim": version 1, packed and raw lengths, zlib stream.
inline Bytes anim_file(quelvara4_data::anim::Anim const& anim)
{
    Bytes raw = anim_raw(anim);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    Bytes out { 1 };
    put_u32(out, static_cast<std::uint32_t>(packed.size()));
    put_u32(out, static_cast<std::uint32_t>(raw.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// A package: version 1, the directory, then the entries' bytes in order.
inline Bytes package(std::vector<std::pair<std::string, Bytes>> const& entries)
{
    Bytes directory { 1 };
    put_u32(directory, static_cast<std::uint32_t>(entries.size()));
    std::uint32_t offset = 5;
    for (auto const& [name, bytes] : entries)
        offset += 4 + static_cast<std::uint32_t>(name.size()) + 8;
    Bytes body;
    for (auto const& [name, bytes] : entries) {
        put_name(directory, name);
        put_u32(directory, offset);
        put_u32(directory, static_cast<std::uint32_t>(bytes.size()));
        offset += static_cast<std::uint32_t>(bytes.size());
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    directory.insert(directory.end(), body.begin(), body.end());
    return directory;
}

// The cube's face table: origin corner, U edge, V edge.
struct FaceFrame {
    std::array<float, 3> origin;
    std::array<float, 3> u;
    std::array<float, 3> v;
};

inline std::array<FaceFrame, 6> const& face_frames()
{
    static std::array<FaceFrame, 6> const frames { {
        { { -500, 500, -500 }, { 1000, 0, 0 }, { 0, 0, 1000 } },
        { { -500, -500, 500 }, { 1000, 0, 0 }, { 0, 0, -1000 } },
        { { -500, -500, -500 }, { 1000, 0, 0 }, { 0, 1000, 0 } },
        { { 500, -500, 500 }, { -1000, 0, 0 }, { 0, 1000, 0 } },
        { { -500, -500, 500 }, { 0, 0, -1000 }, { 0, 1000, 0 } },
        { { 500, -500, -500 }, { 0, 0, 1000 }, { 0, 1000, 0 } },
    } };
    return frames;
}

// The corner (a, b) of the 13 × 13 grid on a face (a along U, b along V).
inline quelvara4_data::anim::Vec3 grid_corner(int face, int a, int b)
{
    auto const& f = face_frames()[static_cast<std::size_t>(face)];
    quelvara4_data::anim::Vec3 p;
    for (std::size_t k = 0; k < 3; ++k)
        p[k] = f.origin[k] + f.u[k] * (float(a) / 13.0f) + f.v[k] * (float(b) / 13.0f);
    return p;
}

// The top-left texel row of cell row r's slot: the tile picture is laid out
// as the face picture is, cell row 0 at the bottom of the 832 rows.
inline std::uint32_t slot_row(int r) { return 768u - 64u * std::uint32_t(r); }

// Appends the quad of cell (r, c) of `face` to `range`: four corners, six
// indices, texture coordinates pointing at the slot at (64c, slot_row(r)) of
// a `size` × `size` tile picture.
inline void add_cell(quelvara4_data::anim::TileRange& range, int face, int r, int c, std::uint32_t size)
{
    auto base = static_cast<std::uint32_t>(range.points.size());
    double s0 = (64.0 * c + 2) / size;
    double t0 = (double(size) - slot_row(r) - 62) / size;
    for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < 2; ++a) {
            range.points.push_back(grid_corner(face, c + a, r + b));
            range.coords.push_back({ float(s0 + 60.0 * a / size), float(t0 + 60.0 * b / size) });
        }
    }
    for (std::uint32_t i : { 0u, 1u, 2u, 1u, 3u, 2u })
        range.indices.push_back(base + i);
}

// The background animation of the whole cube: tile f ("face<f>.jpg") holds
// face f's 169 cells on a `size` × `size` picture.
inline quelvara4_data::anim::Anim cube_anim(std::uint32_t size = 1024)
{
    quelvara4_data::anim::Anim anim;
    anim.head_value = 1;
    for (int f = 0; f < 6; ++f) {
        quelvara4_data::anim::AnimTile tile;
        tile.name = "face" + std::to_string(f) + ".jpg";
        tile.ranges.emplace_back();
        for (int r = 0; r < 13; ++r)
            for (int c = 0; c < 13; ++c)
                add_cell(tile.ranges.back(), f, r, c, size);
        anim.tiles.push_back(std::move(tile));
    }
    return anim;
}

} // namespace quelvara_test_support::q4scene
