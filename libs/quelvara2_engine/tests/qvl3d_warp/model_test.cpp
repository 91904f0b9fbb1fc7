// Panorama models, loading: the depth-first object walk, the node tree,
// drawable meshes (runs, short lists, lying counts, planes, boxes), textures
// and frame counts; and the view's slopes and side planes.
#include "quelvara2_engine/qvl3d/warp/model.h"

#include "quelvara_test_support/q2_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qvl3d_warp_model_test {

namespace {

using namespace quelvara2_engine::qvl3d::warp;
namespace hs = quelvara_test_support::head_scene;
namespace qm = quelvara_test_support::q2_models;
namespace db = quelvara2_data::db;

// Writes the scene to bytes and parses it back, so the tests see lists as the parser delivers
// them. On failure it records the error and returns an empty scene, and the calling test goes on.
db::Scene parsed(hs::Scene const& s)
{
    auto scene = db::Scene::parse(s.bytes());
    EXPECT_TRUE(scene.has_value());
    return scene ? *scene : db::Scene {};
}

// Builds objects from (name, parent) pairs with no mesh, no turn, no offset and scale 1. An empty
// parent puts an object at the top level. The objects keep the order of the list, so their indices
// can be used in expected results.
hs::Scene objects_named(std::vector<std::pair<std::string, std::string>> const& names)
{
    hs::Scene s;
    for (auto const& [name, parent] : names)
        s.objects.push_back({ name, "", parent, { 0, 0, 0, 1 }, {}, 1 });
    return s;
}

TEST(WarpModel, DepthFirstOrder)
{
    struct Case {
        char const* what;
        std::vector<std::pair<std::string, std::string>> objects; // name, parent
        std::vector<WalkEntry> want;
    };
    // An entry starts with the object's index in the scene, not its place in the walk: c, a, b
    // gives 1, 2, 0. Parents are matched by name, so the two objects called X each lead to object
    // 2. An object with an empty name and an empty parent is its own child; the limit of n + 1,
    // here 3, ends that descent.
    Case const cases[] = {
        { "flat: brothers in name order", { { "c", "" }, { "a", "" }, { "b", "" } }, { { 1, false, 0 }, { 2, false, 0 }, { 0, false, 0 } } },
        { "a, b, then b's child c", { { "b", "" }, { "a", "" }, { "c", "b" } }, { { 1, false, 0 }, { 0, false, 0 }, { 2, true, 0 } } },
        { "a prefix sorts first", { { "ab", "" }, { "a", "" } }, { { 1, false, 0 }, { 0, false, 0 } } },
        { "missing parent drops the branch", { { "a", "" }, { "x", "nobody" }, { "y", "x" } }, { { 0, false, 0 } } },
        { "a cycle of names is never reached", { { "a", "b" }, { "b", "a" }, { "t", "" } }, { { 2, false, 0 } } },
        { "a child under each parent of its parent's name", { { "X", "" }, { "X", "" }, { "c", "X" } },
            { { 0, false, 0 }, { 2, true, 0 }, { 1, false, 0 }, { 2, true, 0 } } },
        { "a walk of empty names stops after n + 1 entries", { { "", "" }, { "", "" } },
            { { 0, true, 0 }, { 0, true, 0 }, { 0, true, 0 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(objects_depth_first(parsed(objects_named(c.objects))), c.want);
    }
}

TEST(WarpModel, NodesFollowTheWalk)
{
    hs::Scene s = objects_named({ { "b", "" }, { "a", "" }, { "c", "b" }, { "lost", "none" } });
    s.objects[2].position = { 1, 2, 3 };
    s.objects[2].scale = 0.5f;
    s.objects[2].rotation = { 0, 0, 0.70710677f, 0.70710677f };
    // The loader is left empty, as the scene has no materials and so names no map to ask for.
    Model const m = Model::load(0, parsed(s), {}, 2.0f);
    ASSERT_EQ(m.nodes.size(), 4u);
    std::vector<std::string> names;
    for (auto const& n : m.nodes)
        names.push_back(n.name);
    // Node 0 is the nameless root that carries the scale given to load; the objects follow in walk
    // order, so node i + 1 belongs to object i. The object with an unknown parent gets no node.
    EXPECT_EQ(names, (std::vector<std::string> { "", "a", "b", "c" }));
    EXPECT_FALSE(m.nodes[0].parent);
    EXPECT_EQ(m.nodes[0].scale, 2.0);
    EXPECT_EQ(m.nodes[1].parent, 0u);
    EXPECT_EQ(m.nodes[2].parent, 0u);
    // Parent links are node indices, not scene indices: c hangs under b, which is object 0 in the
    // scene but node 2 here.
    EXPECT_EQ(m.nodes[3].parent, 2u);
    EXPECT_EQ(m.nodes[3].position, (quelvara2_engine::head::Vec { 1, 2, 3 }));
    EXPECT_EQ(m.nodes[3].scale, 0.5);
    EXPECT_NEAR(m.nodes[3].rotation[2], 0.70710677, 1e-6);
    EXPECT_NEAR(m.nodes[3].rotation[3], 0.70710677, 1e-6);
    EXPECT_EQ(m.objects.size(), 3u);
    for (auto const& o : m.objects)
        EXPECT_FALSE(o.has_mesh); // no mesh names
    EXPECT_EQ(m.placement_rotation, (std::array<float, 4> { 0, 0, 0, 1 }));
    EXPECT_EQ(m.time, 0.0f);
}

TEST(WarpModel, FrameCountAndTracks)
{
    struct Case {
        char const* what;
        std::vector<std::pair<std::string, std::uint32_t>> nodes;
        float want;
    };
    // The count comes from the node whose name sorts first, not the one listed first: a with 3
    // wins over b with 7. 16777217 is 2^24 + 1, which single precision cannot hold, so it becomes
    // 16777216.
    Case const cases[] = {
        { "no nodes", {}, 0.0f },
        { "the first node in name order", { { "b", 7 }, { "a", 3 } }, 3.0f },
        { "a large count rounds to single", { { "n", 16777217u } }, 16777216.0f },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        hs::Scene s = objects_named({ { "a", "" } });
        for (auto const& [name, frames] : c.nodes) {
            hs::Node n;
            n.name = name;
            n.frames = frames;
            n.positions = { { 0, { 1, 1, 1 } } };
            s.nodes.push_back(n);
        }
        Model const m = Model::load(0, parsed(s), {}, 1.0f);
        EXPECT_EQ(m.frame_count, c.want);
        // Tracks run parallel to the nodes: the root has none, and object a has one only if a
        // scene node bears its name.
        ASSERT_EQ(m.tracks.size(), 2u);
        EXPECT_FALSE(m.tracks[0]);
        // Looking at the last entry is enough, because in the one case that has a node named a, it
        // is listed last.
        bool const named_a = !c.nodes.empty() && c.nodes.back().first == "a";
        EXPECT_EQ(m.tracks[1].has_value(), named_a);
    }
}

TEST(WarpModel, TexturesPerMaterialInOrder)
{
    hs::Scene s = objects_named({});
    s.materials = { { "plain", "", 0 }, { "skin", "skin.tga", 0 }, { "broken", "broken.tga", 0 } };
    std::vector<std::string> asked;
    auto loader = [&](std::string_view name) -> std::optional<Tga> {
        asked.emplace_back(name);
        if (name == "skin.tga")
            return Tga { std::vector<std::uint16_t>(4, 0x1234), 2, 2 };
        return std::nullopt;
    };
    Model const m = Model::load(0, parsed(s), loader, 1.0f);
    // A material with an empty map name is not asked for at all. It still takes a slot in
    // textures, as does one that fails to load, so a material's index fits textures and
    // material_names alike.
    EXPECT_EQ(asked, (std::vector<std::string> { "skin.tga", "broken.tga" }));
    ASSERT_EQ(m.textures.size(), 3u);
    EXPECT_FALSE(m.textures[0]);
    ASSERT_TRUE(m.textures[1]);
    EXPECT_EQ(m.textures[1]->width, 2);
    EXPECT_FALSE(m.textures[2]);
    EXPECT_EQ(m.material_names, (std::vector<std::string> { "plain", "skin", "broken" }));
}

TEST(WarpModel, MeshRunsAndLists)
{
    using Run = Mesh::Run;
    struct Case {
        char const* what;
        std::vector<std::string> names;
        std::vector<std::uint8_t> bytes;
        std::vector<Run> want;
    };
    // Scene materials: m1 then m0, so the run's index is the scene's.
    Case const cases[] = {
        { "runs (2, 1)", { "m0", "m1" }, { 0, 0, 1 }, { { 2, 1 }, { 1, 0 } } },
        { "no bytes: runs of no face", { "m0" }, {}, { { 0, 1 } } },
        { "no bytes nor names: one empty run", {}, {}, { { 0, std::nullopt } } },
        { "a byte past the names", { "m0" }, { 0, 3, 0 }, { { 2, 1 }, { 0, std::nullopt }, { 0, std::nullopt }, { 1, std::nullopt } } },
        { "a name with no material", { "m9", "m0" }, { 1, 1, 1 }, { { 0, std::nullopt }, { 3, 1 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        hs::Scene s;
        hs::Mesh mesh = qm::quad("q", 2, "m0");
        // Replaces the quad's own names and bytes, so the runs depend only on the case.
        mesh.materials = c.names;
        mesh.face_materials = c.bytes;
        s.meshes = { mesh };
        s.materials = { { "m1", "", 0 }, { "m0", "", 0 } };
        db::Scene const scene = parsed(s);
        EXPECT_EQ(Mesh::build(0, scene, scene.meshes[0]).runs, c.want);
    }
}

TEST(WarpModel, MeshFacesPlanesAndBox)
{
    hs::Scene s;
    hs::Mesh mesh;
    mesh.name = "m";
    mesh.vertices = { { 0, 0, 5 }, { 1, 0, 5 }, { 0, 1, 5 }, { 1, 1, 7 }, { 2, 2, 2 } };
    mesh.faces = { 1, 2, 3, 4 };           // the second face lacks two corners
    mesh.uvs = { { 0.5f, 0.25f } };        // only the first corner's
    mesh.face_count = 1000000000;          // a lying header: two faces are listed
    mesh.planes = { { 0, 0, -1, -5 } };    // only the first face's
    qm::box(mesh, { 1, 2, 3 }, { 2, 3, 4 });
    // The box's stored axis is multiplied by its half size: 3 · 0.5 gives the 1.5 expected below,
    // while the other two axes have length one and keep 2 and 4.
    mesh.axes[1] = { 0, 0.5f, 0 };
    s.meshes = { mesh };
    db::Scene const scene = parsed(s);
    Mesh const m = Mesh::build(0, scene, scene.meshes[0]);
    // The count follows the four listed indices, rounded up to two faces, and not the header's
    // number, which would ask for a thousand million. Missing corners become vertex 0 and missing
    // texture coordinates (0, 0).
    ASSERT_EQ(m.faces.size(), 2u);
    EXPECT_EQ(m.faces[0], (std::array<std::uint16_t, 3> { 1, 2, 3 }));
    EXPECT_EQ(m.faces[1], (std::array<std::uint16_t, 3> { 4, 0, 0 }));
    ASSERT_EQ(m.corner_uvs.size(), 2u);
    EXPECT_EQ(m.corner_uvs[0][0], (std::array<double, 2> { 0.5, 0.25 }));
    EXPECT_EQ(m.corner_uvs[0][1], (std::array<double, 2> { 0, 0 }));
    ASSERT_EQ(m.planes.size(), 2u);
    // The fourth number is the normal times a point on the plane: -1 · 5 = -5 here. For the second
    // face, vertex 4 is (2, 2, 2), so (0, 0, 1) gives 2.
    EXPECT_EQ(m.planes[0], (std::array<double, 4> { 0, 0, -1, -5 }));
    // No stored plane nor normal: (0, 0, 1) through the first corner, vertex 4.
    EXPECT_EQ(m.planes[1], (std::array<double, 4> { 0, 0, 1, 2 }));
    EXPECT_EQ(m.box_centre, (std::array<double, 3> { 1, 2, 3 }));
    EXPECT_EQ(m.box_axes[0], (std::array<double, 3> { 2, 0, 0 }));
    EXPECT_EQ(m.box_axes[1], (std::array<double, 3> { 0, 1.5, 0 }));
    EXPECT_EQ(m.box_axes[2], (std::array<double, 3> { 0, 0, 4 }));
}

TEST(WarpModel, ObjectsWithoutMeshesStillHoldTheirChildren)
{
    hs::Scene s = objects_named({ { "empty", "" }, { "child", "empty" } });
    s.objects[1].mesh = "q";
    s.meshes = { qm::quad("q", 2, "skin") };
    s.materials = { { "skin", "", 0 } };
    Model const m = Model::load(0, parsed(s), {}, 1.0f);
    ASSERT_EQ(m.objects.size(), 2u);
    // The object without a mesh keeps its entry and its node, since its child needs it as a
    // parent: the child is node 2 under node 1, with the root at 0.
    EXPECT_FALSE(m.objects[0].has_mesh);
    EXPECT_TRUE(m.objects[1].has_mesh);
    EXPECT_EQ(m.objects[1].node, 2u);
    EXPECT_EQ(m.nodes[2].parent, 1u);
    EXPECT_EQ(m.meshes.size(), 1u);
}

// ---- View ----

TEST(WarpView, SlopesAndPlanes)
{
    View const v = View::with(0, { 0, 0, 0, 1 }, 400, 400, 320, 240, 640, 480);
    // The low sides lie one pixel beyond the picture: -(320 + 1)/400 = -0.8025 on the left, but
    // (640 - 320)/400 = 0.8 on the right. Slopes are rounded to single precision and kept in
    // doubles, so exact comparison needs the same cast.
    EXPECT_EQ(v.r0, double(float(-321.0 / 400)));
    EXPECT_EQ(v.t0, double(float(320.0 / 400)));
    EXPECT_EQ(v.r1, double(float(-241.0 / 400)));
    EXPECT_EQ(v.t1, double(float(240.0 / 400)));
    // The first two planes have no y part and opposite x signs; the other two have no x part and
    // opposite y signs. Components are rounded to single precision, so the length is one only to
    // within 2e-7.
    EXPECT_EQ(v.planes[0][1], 0.0);
    EXPECT_EQ(v.planes[2][0], 0.0);
    EXPECT_LT(v.planes[0][0], 0.0);
    EXPECT_GT(v.planes[1][0], 0.0);
    EXPECT_LT(v.planes[2][1], 0.0);
    EXPECT_GT(v.planes[3][1], 0.0);
    for (auto const& n : v.planes) {
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 2e-7);
        for (double c : n)
            EXPECT_EQ(c, double(float(c)));
    }
    EXPECT_EQ(v.near, 1.5);
    EXPECT_EQ(v.far, 100000.0);
    // Mode 2 rounds toward zero: never larger in magnitude, within one step.
    View const z = View::with(2, { 0, 0, 0, 1 }, 400, 400, 320, 240, 640, 480);
    EXPECT_LE(std::fabs(z.r0), std::fabs(v.r0));
    EXPECT_NEAR(z.r0, v.r0, 1e-7);
}

TEST(WarpView, Scaled)
{
    std::array<float, 4> const q { 0, 0.38268343f, 0, 0.9238795f };
    View const v = View::with(0, q, 400.5, 401.25, 320, 240, 640, 480);
    // The third argument is a scale in sixteenths: 16 leaves the view as it was, and 32 doubles
    // the focal lengths and the centre.
    View const same = View::scaled(v, 0, 16, 0, 640, 480);
    EXPECT_EQ(same.r0, v.r0);
    EXPECT_EQ(same.t1, v.t1);
    EXPECT_EQ(same.planes, v.planes);
    EXPECT_EQ(same.orientation, q);
    View const twice = View::scaled(v, 0, 32, 0, 1280, 960);
    EXPECT_EQ(twice.fx, 801.0);
    EXPECT_EQ(twice.fy, 802.5);
    EXPECT_EQ(twice.cx, 640.0);
    EXPECT_EQ(twice.cy, 480.0);
    // 24 sixteenths is 1.5, and 80 is added to the horizontal centre: 320 · 1.5 + 80 = 560. The
    // width fits this with the same 80 on both sides, 640 · 1.5 + 160 = 1120. The vertical centre
    // is only scaled, 240 · 1.5 = 360.
    View const moved = View::scaled(v, 0, 24, 80, 1120, 720);
    EXPECT_EQ(moved.cx, 560.0);
    EXPECT_EQ(moved.cy, 360.0);
    EXPECT_EQ(moved.fx, double(float(1.5 * 400.5)));
}

} // namespace

} // namespace qvl3d_warp_model_test
