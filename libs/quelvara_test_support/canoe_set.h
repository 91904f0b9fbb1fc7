// Builder of the canoe puzzle's data set for the tests: six canoe scenes and
// seven stone models (scene databases of one textured square each), 33
// depth tiles, the trajectory text, the three sprite banks and the 640 × 480
// background. The trajectory is written for the board's start layout: its
// sequences lie end to end along x, 5 units apart, so that in that layout
// the river is one path without gaps that passes the stones in order.
#pragma once

#include "quelvara_test_support/head_scene.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quelvara_test_support::canoe_set {

using q2::Bytes;

// A 24-bit uncompressed TGA of one colour (blue, green, red).
inline Bytes tga24(std::uint16_t width, std::uint16_t height, std::array<std::uint8_t, 3> bgr)
{
    q2::LeWriter w;
    w.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(width).u16(height).u8(24).u8(0x20);
    for (std::uint32_t i = 0; i < std::uint32_t(width) * height; ++i)
        w.u8(bgr[0]).u8(bgr[1]).u8(bgr[2]);
    return w.out;
}

// A scene of one object carrying a textured square of side `size` in the
// plane z = 0, animated over `frames` frames.
inline Bytes square_scene(std::string const& object, float size, std::uint32_t frames)
{
    head_scene::Scene s;
    head_scene::Mesh m = head_scene::grid(object + "-m", 1, size);
    m.materials = { "bois" };
    m.face_materials = { 0, 0 };
    m.half = { size / 2, size / 2, 0 };
    s.meshes = { m };
    s.materials = { { "bois", "bois.tga", 0 } };
    s.objects = { { object, object + "-m", "", { 0, 0, 0, 1 }, {}, 1 } };
    head_scene::Node n;
    n.name = object;
    n.frames = frames;
    s.nodes = { n };
    return s.bytes();
}

struct Point {
    std::string name;
    float x;
};

// The river in travel order: the start sequence of piece 8, then the stones'
// pieces 7, 3, 6, 5, 2, 1, 0, then piece 4 and piece 8's closing sequence
// with the check point.
inline std::vector<std::vector<Point>> river(std::vector<int> const& order = { 7, 3, 6, 5, 2, 1, 0 })
{
    std::map<int, std::string> const stone { { 7, "019" }, { 3, "040" }, { 6, "062" }, { 5, "123" }, { 2, "131" }, { 1, "157" },
        { 0, "175" } };
    std::vector<std::vector<Point>> sequences;
    float x = 0;
    auto next = [&] { float const at = x; x += 5; return at; };
    sequences.push_back({ { "X9E1", next() }, { "X9A002", next() }, { "X9S003", next() } });
    std::vector<int> pieces = order;
    pieces.push_back(4);
    for (int p : pieces) {
        std::string const d(1, char('1' + p));
        std::string const middle = stone.contains(p) ? stone.at(p) : "200";
        sequences.push_back({ { "W" + d + "S", next() }, { "W" + d + "A" + middle, next() }, { "W" + d + "E", next() } });
    }
    sequences.push_back({ { "W9S", next() }, { "W9A279", next() }, { "W9E", next() } });
    return sequences;
}

inline Bytes trajectory(std::vector<std::vector<Point>> const& sequences)
{
    std::string text = "trajet\n";
    char line[128];
    for (auto const& seq : sequences)
        for (auto const& p : seq) {
            std::snprintf(line, sizeof line, "$Mesh:%s [%.3f, %.3f, %.3f] fin\n", p.name.c_str(), double(p.x), 0.0, 0.0);
            text += line;
        }
    return Bytes(text.begin(), text.end());
}

struct Set {
    std::map<std::string, Bytes> three_d; // by name, "pz_pirog\..."
    std::map<std::string, Bytes> banks;   // by sprite bank name
};

inline constexpr std::uint16_t kTileWidth = 40;
inline constexpr std::uint16_t kTileHeight = 20;

inline Set make(std::vector<std::vector<Point>> const& sequences = river())
{
    Set set;
    for (char const* name : { "C1", "g1", "h1", "a1", "b1", "e1" })
        set.three_d[std::string("pz_pirog\\") + name + ".db"] = square_scene(std::string("canoe-") + name, 6, 12);
    for (char const* name : { "PRbc", "PRbf", "PRjn", "PRog", "PRrg", "PRve", "PRvi" })
        set.three_d[std::string("pz_pirog\\") + name + ".db"] = square_scene(name, 4, 1);
    set.three_d["pz_pirog\\bois.tga"] = tga24(4, 4, { 0x20, 0x60, 0xC0 });
    for (unsigned n = 0; n < 33; ++n) {
        q2::LeWriter w;
        for (unsigned i = 0; i < unsigned(kTileWidth) * kTileHeight; ++i)
            w.f32(0.001f);
        char name[64];
        std::snprintf(name, sizeof name, "pz_pirog\\zbf\\pz%c%u0001.zb", 'A' + n % 4, n / 4 + 1);
        set.three_d[name] = w.out;
    }
    set.three_d["pz_pirog\\traj_pirog.txt"] = trajectory(sequences);
    set.three_d["pz_pirog\\fdpuzzle.tga"] = tga24(640, 480, { 0x10, 0x20, 0x30 });
    std::vector<q2::BankSprite> tiles(33, q2::BankSprite { kTileWidth, kTileHeight, 5, 0, 0 });
    set.banks["SolPirog.spr"] = q2::spr_bank_bytes(tiles);
    set.banks["ponPirog.spr"] = q2::spr_bank_bytes(std::vector<q2::BankSprite>(7, q2::BankSprite { 8, 8, 6, 0, 0 }));
    set.banks["interfac.spr"] = q2::spr_bank_bytes(std::vector<q2::BankSprite>(41, q2::BankSprite { 6, 6, 7, 0, 0 }));
    return set;
}

} // namespace quelvara_test_support::canoe_set
