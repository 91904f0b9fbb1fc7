// The unicorn board's files for the tests and benchmarks of game 3's
// board: the small figure scene for the unicorn and the beast with its
// animations, a pawn scene, a scene of dummies with the cells on a regular
// grid and the board camera, a background picture and its depth file.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/figure_scene.h"
#include "quelvara_test_support/q2_models.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_test_support::licorne_board {

inline constexpr std::array<std::string_view, 4> kPawnNames { "pion-bleu_80", "pion-jaune_80", "pion-rouge_80", "pion-vert_80" };

namespace fs = quelvara_test_support::figure_scene;
namespace hs = quelvara_test_support::head_scene;

using Files = std::map<std::string, quelvara_data::ByteVec>;

// A 36-byte header (28 unread bytes, width, height) and the depth values.
inline quelvara_data::ByteVec zbf(std::uint32_t w, std::uint32_t h, std::vector<float> const& values)
{
    quelvara_test_support::q2::LeWriter out;
    out.zeros(28).u32(w).u32(h);
    for (float v : values)
        out.f32(v);
    return out.out;
}

// Cell (column, row) at (2 column, 0.5, 20 − 3 row); box slot k at (2k, 0,
// −5); the camera "Camera01" at `camera`, looking along +z.
inline hs::Scene dummies(hs::V3 camera = { 0, 0, 0 })
{
    hs::Scene s;
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 11; ++column)
            s.objects.push_back({ fmt::format("pdp_{:02}", 1 + row * 11 + column), "", "", { 0, 0, 0, 1 },
                { float(column) * 2.0f, 0.5f, 20.0f - float(row) * 3.0f }, 1 });
    for (int k = 1; k <= 4; ++k)
        s.objects.push_back({ fmt::format("pdp-piou{:02}", k), "", "", { 0, 0, 0, 1 }, { float(k) * 2.0f, 0, -5 }, 1 });
    s.cameras.push_back({ "Camera02", { 0, 0, 0, 1 }, { 0, 0, 0 }, 1.0f, 1, 100 });
    s.cameras.push_back({ "Camera01", { 0, 0, 0, 1 }, camera, 1.5707963705062866f, 1, 100 });
    return s;
}

// The four pawns; with meshes, each carries a textured square of side 2.
inline hs::Scene pawns(bool meshes = false)
{
    hs::Scene s;
    for (auto name : kPawnNames) {
        std::string const mesh = meshes ? std::string(name) + "m" : "";
        s.objects.push_back({ std::string(name), mesh, "", { 0, 0, 0, 1 }, {}, 1 });
        if (meshes) {
            s.meshes.push_back(hs::grid(mesh, 1, 2));
            s.meshes.back().materials = { "skin" };
        }
    }
    if (meshes)
        s.materials.push_back({ "skin", fs::kTexture });
    return s;
}

// One colour all over.
inline quelvara_data::ByteVec plain_picture(std::uint16_t w, std::uint16_t h)
{
    return quelvara_test_support::q2_models::tga24(w, h, [](std::uint16_t, std::uint16_t) { return std::array<std::uint8_t, 3> { 40, 80, 120 }; });
}

inline Files board_files(std::uint16_t back_w = 800, std::uint16_t back_h = 600)
{
    Files f;
    for (auto name : { "PL_Licorne.DB", "PL_Tribete.DB" })
        f["mesh/" + std::string(name)] = fs::figure().bytes();
    for (auto name : { "PL_LiP.DB", "PL_LiG.DB", "PL_LiP-G.DB", "PL_LIG-P.DB", "PL_TrC.DB", "PL_TrS.DB", "PL_TrR.DB" })
        f["mesh/" + std::string(name)] = fs::flap().bytes();
    f["mesh/PL_Balises.db"] = pawns().bytes();
    f["mesh/PL_Dum&Cam.DB"] = dummies().bytes();
    f["map/PL_Fond800.tga"] = fs::texture(back_w, back_h);
    f["map/PL_Fond800.zbf"] = zbf(3, 2, { 0.25f, 2.0f, -1.0f, 0.5f, std::bit_cast<float>(0x7FC00000u), 1.0f });
    f["map/fig.tga"] = fs::texture(4, 4);
    return f;
}

inline quelvara3_data::Q3Files files_of(Files const& files)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    for (auto const& [path, bytes] : files)
        mem->insert("Datas/" + path, bytes);
    return quelvara3_data::Q3Files(mem);
}

} // namespace quelvara_test_support::licorne_board
