// Figure scenes built from scene databases: the depth-first node order, the
// meshes with their textures, faces and skins, animations and posing.
#include "quelvara3_engine/dialog/db.h"
#include "quelvara3_engine/figure/scene.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/figure_scene.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

namespace figure_load_test {

namespace {

namespace figure = quelvara3_engine::figure;
namespace fs = quelvara_test_support::figure_scene;
namespace hs = quelvara_test_support::head_scene;
using figure::Scene3;
using figure::Vec;

quelvara2_data::db::Scene parsed(hs::Scene const& s)
{
    auto scene = quelvara3_engine::db::parse(s.bytes());
    EXPECT_TRUE(scene.has_value());
    return scene ? *scene : quelvara2_data::db::Scene {};
}

quelvara3_data::Q3Files files_with(std::vector<std::pair<std::string, quelvara_data::ByteVec>> const& files)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    for (auto const& [path, bytes] : files)
        mem->insert("Datas/" + path, bytes);
    return quelvara3_data::Q3Files(mem);
}

quelvara3_data::Q3Files no_files() { return files_with({}); }

std::vector<std::string> names(Scene3 const& s, std::vector<std::size_t> const& list)
{
    std::vector<std::string> out;
    for (auto i : list)
        out.push_back(s.nodes[i].name);
    return out;
}

TEST(FigureLoad, BuildsNodesMeshesTexturesAndSkins)
{
    Scene3 s = Scene3::load(files_with({ { "map/fig.tga", fs::texture(4, 4) } }), parsed(fs::figure()));
    ASSERT_EQ(s.nodes.size(), 6u);
    EXPECT_EQ(names(s, s.objects), (std::vector<std::string> { "body", "wingobj" }));
    EXPECT_EQ(names(s, s.bones), (std::vector<std::string> { "skeleton", "tip" }));
    EXPECT_EQ(s.nodes[s.objects[0]].parent, 0u);
    EXPECT_EQ(s.nodes[s.bones[0]].parent, 1u);
    EXPECT_EQ(s.nodes[s.bones[1]].parent, s.bones[0]);
    for (auto const& n : s.nodes)
        EXPECT_FALSE(n.updated && n.name == "body") << n.name;

    ASSERT_EQ(s.meshes.size(), 2u);
    auto const& body = s.meshes[0];
    EXPECT_EQ(body.name, "bodym");
    EXPECT_EQ(body.node, s.objects[0]);
    EXPECT_EQ(body.faces.size(), 2u);
    EXPECT_FALSE(body.skin.has_value());
    ASSERT_TRUE(body.tex.has_value());
    EXPECT_EQ(body.tex->width, 4);
    EXPECT_EQ(body.tex->height, 4);
    EXPECT_EQ(body.tex->pixels32[1 * 4 + 2], 0x00C81020u); // red 200, green 16, blue 32
    EXPECT_EQ(body.tex->pixels16.size(), 16u);

    // The wing's vertices carried into the frames of the bones they follow.
    auto const& wing = s.meshes[1];
    ASSERT_TRUE(wing.skin.has_value());
    EXPECT_EQ(*wing.skin, (std::vector<std::size_t> { s.bones[0], s.bones[1], s.bones[0], s.bones[1] }));
    EXPECT_EQ(wing.vertices[0], (Vec { -1, -1, 0 }));
    EXPECT_EQ(wing.vertices[1], (Vec { 0, -1, 0 }));
    EXPECT_EQ(wing.vertices[3], (Vec { 0, 1, 0 }));
}

TEST(FigureLoad, DepthFirstOrderSortsSiblingsByBytesAndFollowsEachSubtree)
{
    hs::Scene s;
    s.objects = { { "a2", "", "", {}, {}, 1 }, { "a10", "", "", {}, {}, 1 }, { "a10-kid", "", "a10", {}, {}, 1 }, { "B", "", "", {}, {}, 1 },
        { "lost", "", "nobody", {}, {}, 1 } };
    // "skeleton" is a bone whatever its type; a bone under a plain object is
    // left out with its subtree.
    s.objects.push_back({ "skeleton", "", "", {}, {}, 1 });
    s.objects.push_back(fs::bone("orphan", "a2", {}));
    s.objects.push_back(fs::bone("orphan-kid", "orphan", {}));
    s.objects.push_back(fs::bone("hip", "skeleton", {}));
    Scene3 const scene = Scene3::load(no_files(), parsed(s));
    EXPECT_EQ(names(scene, scene.objects), (std::vector<std::string> { "B", "a10", "a10-kid", "a2" }));
    EXPECT_EQ(names(scene, scene.bones), (std::vector<std::string> { "skeleton", "hip" }));
    EXPECT_EQ(scene.nodes[scene.objects[2]].parent, scene.objects[1]);
}

TEST(FigureLoad, ALoopOfRepeatedNamesEndsAndALongChainLoads)
{
    hs::Scene s;
    s.objects = { { "x", "", "", {}, {}, 1 }, { "x", "", "x", {}, {}, 1 } };
    Scene3 const looped = Scene3::load(no_files(), parsed(s));
    EXPECT_LE(looped.objects.size(), 5u);

    hs::Scene chain;
    for (int i = 0; i < 20000; ++i)
        chain.objects.push_back({ fmt::format("n{}", i), "", i == 0 ? std::string() : fmt::format("n{}", i - 1), {}, { 1, 0, 0 }, 1 });
    Scene3 scene = Scene3::load(no_files(), parsed(chain));
    ASSERT_EQ(scene.objects.size(), 20000u);
    EXPECT_EQ(scene.world_position(scene.objects.back()), (Vec { 20000, 0, 0 }));
}

TEST(FigureLoad, MeshLookupByObjectNameAndFacePadding)
{
    hs::Scene s;
    hs::Mesh m;
    m.name = "tri";
    m.vertices = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };
    m.faces = { 0, 1, 2, 2 };
    m.uvs = { { 0.5f, 0.25f } };
    m.face_count = 2;
    s.meshes.push_back(m);
    s.objects = { { "same", "tri", "", {}, {}, 1 }, { "same", "nothing", "", {}, {}, 1 }, { "nomesh", "nothing", "", {}, {}, 1 } };
    Scene3 const scene = Scene3::load(no_files(), parsed(s));
    // Both nodes named "same" take the first object's mesh; "nomesh" has none.
    ASSERT_EQ(scene.meshes.size(), 2u);
    EXPECT_EQ(scene.nodes[scene.meshes[0].node].name, "same");
    EXPECT_EQ(scene.nodes[scene.meshes[1].node].name, "same");
    auto const& mesh = scene.meshes[0];
    EXPECT_EQ(mesh.faces, (std::vector<std::array<std::uint16_t, 3>> { { 0, 1, 2 }, { 2, 0, 0 } }));
    EXPECT_EQ(mesh.uvs[0][0], (std::array<float, 2> { 0.5f, 0.25f }));
    EXPECT_EQ(mesh.uvs[0][1], (std::array<float, 2> { 0, 0 }));
    EXPECT_FALSE(mesh.tex.has_value());
}

TEST(FigureLoad, LyingFaceCountIsBounded)
{
    hs::Scene s;
    hs::Mesh m;
    m.name = "tri";
    m.vertices = { { 0, 0, 0 } };
    m.face_count = 0xFFFFFFFF;
    s.meshes.push_back(m);
    s.objects = { { "o", "tri", "", {}, {}, 1 } };
    // The count is cut to the faces listed, the last one listed in part.
    struct Case {
        std::vector<std::uint16_t> faces;
        std::size_t kept;
    };
    for (auto const& c : { Case { {}, 0 }, Case { { 0, 0, 0, 0 }, 2 }, Case { { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 3 } }) {
        s.meshes[0].faces = c.faces;
        Scene3 const scene = Scene3::load(no_files(), parsed(s));
        ASSERT_EQ(scene.meshes.size(), 1u);
        EXPECT_EQ(scene.meshes[0].faces.size(), c.kept) << c.faces.size();
    }
}

struct TextureCase {
    char const* label;
    std::string name;
    quelvara_data::ByteVec file;
    std::optional<std::size_t> padded; // pixel list length; none: no texture
};

class FigureTexture : public ::testing::TestWithParam<TextureCase> {};

TEST_P(FigureTexture, LoadsOrLeavesTheMeshBare)
{
    auto const& c = GetParam();
    hs::Scene s = fs::figure();
    s.materials[0].texture = c.name;
    Scene3 const scene = Scene3::load(files_with({ { "map/fig.tga", c.file }, { "secret.tga", fs::texture(2, 2) } }), parsed(s));
    auto const& tex = scene.meshes[0].tex;
    ASSERT_EQ(tex.has_value(), c.padded.has_value());
    if (tex) {
        EXPECT_EQ(tex->pixels16.size(), *c.padded);
        EXPECT_EQ(tex->pixels32.size(), *c.padded);
    }
}

quelvara_data::ByteVec huge_header()
{
    // 8192 × 16384 claimed (lw + lh = 27) with no pixels behind.
    auto bytes = fs::texture(1, 1);
    bytes[12] = 0x00, bytes[13] = 0x20, bytes[14] = 0x00, bytes[15] = 0x40;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Cases, FigureTexture,
    ::testing::Values(TextureCase { "plain", "fig.tga", fs::texture(4, 4), 16 }, TextureCase { "odd_sides_padded", "fig.tga", fs::texture(100, 60), 8192 },
        TextureCase { "missing", "other.tga", fs::texture(4, 4), std::nullopt },
        TextureCase { "climbing_out", "../secret.tga", fs::texture(4, 4), std::nullopt },
        TextureCase { "undecodable", "fig.tga", { 1, 2, 3 }, std::nullopt }, TextureCase { "too_large_to_map", "fig.tga", huge_header(), std::nullopt },
        TextureCase { "single_texel", "fig.tga", fs::texture(1, 1), std::nullopt }, TextureCase { "no_name", "", fs::texture(4, 4), std::nullopt }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(FigureLoad, MissingBonesAndMismatchedSkinsStayWithTheirObject)
{
    hs::Scene s = fs::figure();
    s.meshes[1].bones = { "skeleton", "ghost" };
    s.meshes[1].vertex_bones = { 0, 1, 7, 0 };
    Scene3 const scene = Scene3::load(no_files(), parsed(s));
    auto const& wing = scene.meshes[1];
    ASSERT_TRUE(wing.skin.has_value());
    std::size_t const obj = wing.node;
    EXPECT_EQ(*wing.skin, (std::vector<std::size_t> { scene.bones[0], obj, obj, scene.bones[0] }));
    EXPECT_EQ(wing.vertices[1], (Vec { 1, -1, 0 }));

    s.meshes[1].vertex_bones = { 0, 1, 0 };
    EXPECT_FALSE(Scene3::load(no_files(), parsed(s)).meshes[1].skin.has_value());
    s.meshes[1].bones = {};
    s.meshes[1].vertex_bones = { 0, 0, 0, 0 };
    EXPECT_FALSE(Scene3::load(no_files(), parsed(s)).meshes[1].skin.has_value());
}

TEST(FigureAnim, AddAnimMatchesTracksByBonePosition)
{
    Scene3 s = Scene3::load(no_files(), parsed(fs::figure()));
    s.add_anim(parsed(fs::flap()));
    ASSERT_EQ(s.anims.size(), 1u);
    EXPECT_EQ(s.anims[0].length, 20);
    ASSERT_EQ(s.anims[0].tracks.size(), 2u);
    EXPECT_FALSE(s.anims[0].tracks[0].has_value()); // "skeleton" has no keys
    EXPECT_TRUE(s.anims[0].tracks[1].has_value());

    // Fewer bones: the rest get no track; an empty database is 0 frames long.
    hs::Scene one = fs::flap();
    one.objects.pop_back();
    s.add_anim(parsed(one));
    EXPECT_EQ(s.anims[1].tracks.size(), 2u);
    EXPECT_FALSE(s.anims[1].tracks[1].has_value());
    s.add_anim(parsed(hs::Scene {}));
    EXPECT_EQ(s.anims[2].length, 0);

    // A differently named bone still drives the scene bone at its position.
    hs::Scene renamed = fs::flap();
    renamed.objects[1].name = "claw";
    renamed.nodes[0].name = "claw";
    s.add_anim(parsed(renamed));
    EXPECT_TRUE(s.anims[3].tracks[1].has_value());
}

TEST(FigureAnim, PoseInterpolatesRoundingTowardZero)
{
    Scene3 s = Scene3::load(no_files(), parsed(fs::figure()));
    s.add_anim(parsed(fs::flap()));
    std::size_t const tip = s.bones[1];
    s.update_c(tip);
    s.pose(0, 5);
    EXPECT_FALSE(s.nodes[tip].updated);
    // 1 ⊕ F(F(2 ⊗ 5) ⊗ (1 ⊘ 10)) narrowed toward zero: just below 2.
    EXPECT_EQ(s.nodes[tip].position, (Vec { 2.0 - std::ldexp(1.0, -23), 0, 0 }));
    s.pose(0, -3);
    EXPECT_EQ(s.nodes[tip].position, (Vec { 1, 0, 0 }));
    s.pose(0, 99);
    EXPECT_EQ(s.nodes[tip].position, (Vec { 3, 0, 0 }));
    s.pose(0, 10);
    EXPECT_EQ(s.nodes[tip].position, (Vec { 3, 0, 0 }));

    // Out-of-range animation numbers change nothing.
    s.update_c(tip);
    for (std::int32_t anim : { -1, 1, 1000 }) {
        s.pose(anim, 5);
        EXPECT_EQ(s.nodes[tip].position, (Vec { 3, 0, 0 }));
        EXPECT_TRUE(s.nodes[tip].updated);
    }
}

TEST(FigureAnim, TrackEvaluationEdgeCases)
{
    figure::Track t;
    t.positions = { { 0, { 1, 1, 1 } }, { 5, { 2, 2, 2 } }, { 5, { 3, 3, 3 } }, { 10, { 4, 4, 4 } } };
    t.scales = { { 0, -1.0 }, { 10, 1.0 } };
    auto at5 = figure::eval(t, 5);
    ASSERT_TRUE(at5.position && at5.scale);
    EXPECT_EQ(*at5.position, (Vec { 2, 2, 2 })); // the first of the keys at t
    EXPECT_EQ(*at5.scale, 1.0);                 // an interpolated 0 becomes 1.0
    EXPECT_FALSE(at5.rotation.has_value());

    figure::Track z;
    z.scales = { { 2, 0.0 }, { 4, 0.5 } };
    EXPECT_EQ(*figure::eval(z, 0).scale, 0.0); // a key's own 0 stays
    EXPECT_EQ(*figure::eval(z, 2).scale, 0.0);
    EXPECT_EQ(*figure::eval(z, 9).scale, 0.5);

    // The database's own zero scale keys are kept as they are.
    quelvara2_data::db::Node node;
    node.scalar_keys.push_back({ 3, 0.0f });
    auto track = figure::figure_track(node);
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->scales[0], (std::pair<double, double> { 3.0, 0.0 }));
    EXPECT_FALSE(figure::figure_track(quelvara2_data::db::Node {}).has_value());
}

} // namespace

} // namespace figure_load_test
