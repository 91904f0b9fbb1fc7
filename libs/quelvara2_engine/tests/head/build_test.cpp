// Building heads from generated scene databases: tree order, loops, the head
// object of each game, tracks, morph targets, face flags, cameras, errors.
#include "quelvara2_engine/head/head.h"

#include "quelvara_test_support/head_scene.h"

#include <gtest/gtest.h>

namespace head_build_test {

namespace {

using namespace quelvara2_engine::head;
namespace hs = quelvara_test_support::head_scene;
namespace db = quelvara2_data::db;

// Turns the scene description into bytes and parses them, so the tests build heads from real
// parser output. A failed parse is reported with its error and yields an empty scene, so the
// result is not dereferenced.
db::Scene parsed(hs::Scene const& s)
{
    auto r = db::Scene::parse(s.bytes());
    EXPECT_TRUE(r.has_value()) << (r ? "" : db::debug_string(r.error()));
    return r ? *r : db::Scene {};
}

Tga texture(std::uint16_t w = 4, std::uint16_t h = 4, std::uint16_t colour = 0x1234)
{
    Tga t;
    t.width = w;
    t.height = h;
    t.pixels.assign(std::size_t(w) * h, colour);
    return t;
}

// A mesh of one triangle whose three texture coordinates match its corners. Tests that need list
// lengths which disagree start from it and change the counts.
hs::Mesh tri(std::string name)
{
    hs::Mesh m;
    m.name = std::move(name);
    m.vertices = { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 } };
    m.faces = { 0, 1, 2 };
    m.uvs = { { 0, 0 }, { 0, 1 }, { 1, 0 } };
    m.face_count = 1;
    return m;
}

// The node names in stored order, which lets a test check the order of the tree in one comparison.
std::vector<std::string> names(Head const& h)
{
    std::vector<std::string> out;
    for (auto const& n : h.nodes)
        out.push_back(n.name);
    return out;
}

TEST(HeadBuild, GameTwoTreeAndHeadObject)
{
    hs::Scene s;
    s.meshes = { tri("tete-d1") };
    // The fields are object name, mesh and parent. The list is out of name order on purpose, and
    // "c-x", a root by its empty parent, gets no node in the head.
    s.objects = { { "c-x", "", "" }, { "b-d", "tete-d1", "a" }, { "a", "", "" }, { "z", "", "" }, { "a2", "", "a" } };
    s.cameras = { { "cam" } };
    auto const scene = parsed(s);
    // The result pairs the name of the object with the mesh it carries, here the only object that
    // has one.
    auto found = head_object(scene);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "b-d");
    EXPECT_EQ(found->second->name, "tete-d1");
    auto h = Head::create(0, false, scene, texture(), std::nullopt, std::nullopt);
    ASSERT_TRUE(h) << message(h.error());
    // Roots in name order first, then the children of the first popped root.
    EXPECT_EQ(names(*h), (std::vector<std::string> { "a", "z", "a2", "b-d" }));
    // Parents are indices into the same node list: 0 is "a", the parent of both "a2" and "b-d".
    EXPECT_EQ(h->nodes[2].parent, 0u);
    EXPECT_EQ(h->nodes[3].parent, 0u);
    EXPECT_FALSE(h->nodes[1].parent);
    EXPECT_EQ(h->head_node, 3u);
    // The first key is the name of the head's mesh, not that of the object carrying it.
    EXPECT_EQ(h->key, "tete-d1");
    // No eye pictures were given, and the counter rests at 1.
    EXPECT_EQ(h->blink, 1);
    // Tracks run parallel to the nodes, so a node and its track share one index; nodes without
    // keys hold an empty entry.
    EXPECT_EQ(h->tracks.size(), h->nodes.size());
    EXPECT_EQ(h->idle_step, 0.5);
}

TEST(HeadBuild, LoopsAndOrphansEndTheTree)
{
    hs::Scene s;
    s.meshes = { tri("m-d") };
    // Two objects named "x": the second, a child of "x", would loop forever.
    s.objects = { { "x", "m-d", "" }, { "x", "", "x" }, { "orphan", "", "nobody" } };
    s.cameras = { { "cam" } };
    auto h = Head::create(0, false, parsed(s), texture(), std::nullopt, std::nullopt);
    ASSERT_TRUE(h);
    // Children find their parent by name, so the second "x" fits as a child of itself again and
    // again. The bound only asks that the building stops early, not for an exact count.
    EXPECT_LE(h->nodes.size(), 5u);
    // The tree is walked down from the roots, and an object whose parent does not exist is not
    // reached.
    for (auto const& n : h->nodes)
        EXPECT_NE(n.name, "orphan");
    for (std::size_t i = 0; i < h->nodes.size(); ++i)
        if (h->nodes[i].parent) {
            // A parent comes before its children in the list. A single pass from front to back can
            // therefore rely on the parent's transform being ready.
            EXPECT_LT(*h->nodes[i].parent, i);
        }
}

TEST(HeadBuild, Errors)
{
    // An object alone is not enough: without a mesh on it there is no head to find.
    hs::Scene none;
    none.objects = { { "a", "", "" } };
    auto e1 = Head::create(0, false, parsed(none), texture(), std::nullopt, std::nullopt);
    ASSERT_FALSE(e1);
    EXPECT_EQ(e1.error(), HeadError::NoHeadMesh);
    EXPECT_EQ(message(e1.error()), "no head mesh in the scene");
    hs::Scene nocam;
    // The head mesh is found here, so the only thing left to fail is the empty camera list.
    nocam.meshes = { tri("m-d") };
    nocam.objects = { { "a", "m-d", "" } };
    auto e2 = Head::create(0, false, parsed(nocam), texture(), std::nullopt, std::nullopt);
    ASSERT_FALSE(e2);
    EXPECT_EQ(e2.error(), HeadError::NoCamera);
    EXPECT_EQ(message(e2.error()), "no camera in the scene");
    // Neither mesh nor camera: the mesh is reported.
    auto e3 = Head::create(0, false, parsed(hs::Scene {}), texture(), std::nullopt, std::nullopt);
    EXPECT_EQ(e3.error(), HeadError::NoHeadMesh);
}

TEST(HeadBuild, TracksMorphsAndQuaternions)
{
    hs::Scene s = hs::game2_head();
    // A non-unit quaternion is normalised by the matrix round trip.
    s.objects[0].rotation = { 0, 0, 0, 2 };
    // These keys belong to the head's own object. Building only stores them: the position checked
    // below is still the object's (0, 0, 10), not the key at time 0.
    hs::Node keys;
    keys.name = "tete";
    keys.positions = { { 0, { 1, 2, 3 } }, { 10, { 2, 3, 4 } } };
    s.nodes.push_back(keys);
    hs::Node second;
    second.name = "other";
    // This node has its keys in the second set of lists, and they have to arrive in the same track
    // fields as keys of the first set.
    second.second_set = true;
    second.rotations2 = { { 5, { 0, 0, 0, 1 } } };
    second.scales2 = { { 6, 2.0f } };
    second.positions2 = { { 7, { 1, 1, 1 } } };
    s.nodes.push_back(second);
    // The node's keys are attached through an object of the same name. As a child of "tete" it
    // comes second in the tree, at index 1.
    s.objects.push_back({ "other", "", "tete" });
    // A later morph target of the same name replaces the earlier.
    s.nodes[0].morphs.push_back({ "tet0-a", std::vector<hs::V3>(25, hs::V3 { 9, 9, 9 }) });
    auto h = Head::create(0, false, parsed(s), texture(), std::nullopt, std::nullopt);
    ASSERT_TRUE(h);
    // The length 2 of the stored quaternion is gone: (0, 0, 0, 2) has become the unit (0, 0, 0,
    // 1).
    EXPECT_EQ(h->nodes[0].rotation, (Quat { 0, 0, 0, 1 }));
    EXPECT_EQ(h->nodes[0].position, (Vec { 0, 0, 10 }));
    ASSERT_TRUE(h->tracks[0]);
    EXPECT_EQ(h->tracks[0]->positions.size(), 2u);
    ASSERT_TRUE(h->tracks[1]);
    ASSERT_EQ(h->tracks[1]->scales.size(), 1u);
    EXPECT_EQ(h->tracks[1]->scales[0].second, 2.0);
    ASSERT_EQ(h->tracks[1]->positions.size(), 1u);
    EXPECT_EQ(h->tracks[1]->positions[0].first, 7.0);
    // The repeated "tet0-a" replaces its entry and adds none, so the count stays at seven.
    EXPECT_EQ(h->morphs.size(), 7u);
    EXPECT_EQ(h->morphs.at("tet0-a")[0], (Vec { 9, 9, 9 }));
    // A grid of 4 × 4 cells with two triangles each gives 32 faces, and its 5 × 5 corners are the
    // 25 vertices the replaced target was made with.
    EXPECT_EQ(h->faces.size(), 32u);
    EXPECT_EQ(h->uvs.size(), 32u);
    EXPECT_EQ(h->face_flags, std::vector<std::uint8_t>(32, 0));
}

TEST(HeadBuild, ShortListsAndFaceFlags)
{
    // One mesh with its slots and the flags expected for its four faces, where 0 means textured
    // and 1 means flat.
    struct Case {
        std::vector<std::string> mesh_materials;
        std::vector<std::uint8_t> face_materials;
        std::vector<hs::Material> materials;
        // One flag for each face the mesh declares. Faces beyond the runs keep 0.
        std::vector<std::uint8_t> flags;
    };
    std::vector<Case> const cases {
        // One run over all faces, texture named by the first material.
        { { "skin" }, {}, { { "skin", "Face.TGA" } }, { 0, 0, 0, 0 } },
        // Runs from the slot bytes: slot 1's texture differs from the reference.
        { { "skin", "eye" }, { 0, 1, 1 }, { { "skin", "face.tga" }, { "eye", "eye.tga" } }, { 0, 1, 1, 0 } },
        // Same texture under another name and case: drawn textured.
        { { "skin", "skin2" }, { 0, 1, 0, 1 }, { { "skin", "face.tga" }, { "skin2", "FACE.tga" } }, { 0, 0, 0, 0 } },
        // The slots' counts are runs of consecutive faces, whatever face uses them.
        { { "skin", "skin2" }, { 0, 1, 0, 1 }, { { "skin", "face.tga" }, { "skin2", "other.tga" } }, { 0, 0, 1, 1 } },
        // No materials in the scene: every covered face gets 1.
        { { "skin" }, { 0, 0 }, {}, { 1, 1, 0, 0 } },
        // A material without texture.
        { { "skin" }, {}, { { "skin", "" } }, { 1, 1, 1, 1 } },
    };
    // The slot bytes are only counted. For { 0, 1, 1 } slot 0 has one face and slot 1 two, so face
    // 0 takes slot 0, faces 1 and 2 take slot 1, and face 3 is not covered. For { 0, 1, 0, 1 } the
    // counts are 2 and 2, so faces 0 and 1 go to slot 0 although byte 1 names slot 1.
    for (auto const& c : cases) {
        hs::Scene s;
        hs::Mesh m = tri("m-d");
        m.face_count = 4; // more faces than the lists hold
        m.materials = c.mesh_materials;
        m.face_materials = c.face_materials;
        s.meshes = { m };
        s.materials = c.materials;
        s.objects = { { "root", "m-d", "" } };
        s.cameras = { { "cam" } };
        auto h = Head::create(0, false, parsed(s), texture(), std::nullopt, std::nullopt);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->face_flags, c.flags);
        ASSERT_EQ(h->faces.size(), 4u);
        // Faces past the end of the list are filled with vertex 0 at each corner, and their
        // texture coordinates with 0, so the arrays keep the declared length.
        EXPECT_EQ(h->faces[1], (std::array<std::uint16_t, 3> { 0, 0, 0 }));
        EXPECT_EQ(h->uvs[3][2], (std::array<double, 2> { 0, 0 }));
    }
}

TEST(HeadBuild, EyeMapAndTextureNames)
{
    // The suffix goes before the last dot, as "a.b.tga" shows, or at the end when there is no dot.
    // The case of the name is kept.
    EXPECT_EQ(Head::eye_map_names("PERSO.TGA"), (std::pair<std::string, std::string> { "PERSOyf.TGA", "PERSOymf.TGA" }));
    EXPECT_EQ(Head::eye_map_names("face"), (std::pair<std::string, std::string> { "faceyf", "faceymf" }));
    EXPECT_EQ(Head::eye_map_names("a.b.tga"), (std::pair<std::string, std::string> { "a.byf.tga", "a.bymf.tga" }));
    auto const scene = parsed(hs::game2_head());
    EXPECT_EQ(Head::texture_name(scene), "face.tga");
    hs::Scene plain = hs::game2_head();
    plain.materials[0].texture = "";
    // An empty texture name counts as no texture and gives an empty optional, not an empty string.
    EXPECT_FALSE(Head::texture_name(parsed(plain)));
}

TEST(HeadBuild, GameThreeCamerasAndBase)
{
    hs::Scene s;
    s.meshes = { tri("hero-base"), tri("other") };
    s.objects = { { "hero-base", "hero-base", "" }, { "hero-basex", "other", "hero-base" }, { "skipped", "hero-base", "" } };
    // Camera names match whatever their case, and numbering has to start at 1 without a gap:
    // "hero-c4" is not counted because "hero-c3" is absent, which leaves two.
    s.cameras = { { "Hero-C1" }, { "hero-c2" }, { "hero-c4" } };
    auto h = Head::create_q3(2, parsed(s), "hero", 640, 480, texture(), {});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->cameras.size(), 2u);
    // The head is the object named "hero-base". The others have similar names or share its mesh,
    // but are not chosen.
    EXPECT_EQ(h->head_node, 0u);
    EXPECT_EQ(h->key, "hero-base");
    EXPECT_EQ(h->blink, 0);
    EXPECT_EQ(h->fpu, 2);
    ASSERT_TRUE(h->q3);
    EXPECT_EQ(h->q3->name, "hero");
    // Without a "morphing" node the head starts from the mesh's own vertices.
    EXPECT_EQ(h->vertices[1], (Vec { 0, 1, 0 }));
    // The "-base" target replaces the mesh's own vertices.
    hs::Node morphing;
    morphing.name = "morphing";
    morphing.morphs = { { "hero-base", { { 5, 5, 5 }, { 6, 6, 6 }, { 7, 7, 7 } } } };
    s.nodes = { morphing };
    auto h2 = Head::create_q3(2, parsed(s), "hero", 640, 480, texture(), {});
    ASSERT_TRUE(h2);
    EXPECT_EQ(h2->vertices[1], (Vec { 6, 6, 6 }));
    // A second camera without a first counts as no camera at all.
    s.cameras = { { "hero-c2" } };
    auto e = Head::create_q3(2, parsed(s), "hero", 640, 480, texture(), {});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), HeadError::NoCamera);
    s.objects = { { "nobase", "hero-base", "" } };
    // The scene still lacks "hero-c1" as well, so this also shows that the missing head is
    // reported before the missing camera.
    EXPECT_EQ(Head::create_q3(2, parsed(s), "hero", 640, 480, texture(), {}).error(), HeadError::NoHeadMesh);
}

} // namespace

} // namespace head_build_test
