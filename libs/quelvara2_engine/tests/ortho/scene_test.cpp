// Scene databases in the orthographic module: object order, the shared
// library, mesh planes and runs, frame counting, and hostile object trees.
#include "quelvara2_engine/qvl3d/ortho/database.h"

#include "quelvara_test_support/head_scene.h"

#include <gtest/gtest.h>

#include <string>

namespace ortho_scene_test {

namespace {

using namespace quelvara2_engine::qvl3d::ortho;
namespace hs = quelvara_test_support::head_scene;
namespace db = quelvara2_data::db;

// A failed parse is recorded as a test failure and yields an empty scene, so the caller can go on
// without reading an empty optional.
db::Scene parsed(hs::Scene const& s)
{
    auto scene = db::Scene::parse(s.bytes());
    EXPECT_TRUE(scene.has_value());
    return scene ? *scene : db::Scene {};
}

// The loader keeps the pointer, so the vector must outlive it; null turns recording off. Names are
// recorded before the outcome is decided, so requests that find no texture are listed too.
TextureLoader loader_of(std::vector<std::string>* asked)
{
    return [asked](std::string_view name) -> std::optional<Texture3> {
        if (asked)
            asked->emplace_back(name);
        if (name.starts_with("missing"))
            return std::nullopt;
        return Texture3 { std::vector<std::uint16_t>(4, 0xF800), 2, 2 };
    };
}

hs::Mesh triangle(std::string name, std::string material)
{
    hs::Mesh m;
    m.name = std::move(name);
    m.materials = { std::move(material) };
    // In the order 0, 1, 2 the edges (0, 1, 0) and (1, 0, 0) have the cross product (0, 0, -1), so
    // this triangle faces -z.
    m.vertices = { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 } };
    m.faces = { 0, 1, 2 };
    m.face_materials = { 0 };
    m.face_count = 1;
    return m;
}

// The library after loading a scene of one object carrying `mesh`.
Library library_of(hs::Mesh const& mesh)
{
    // The scene lists no materials, so the mesh's material name resolves to nothing and its runs
    // carry nullopt.
    hs::Scene s;
    s.meshes = { mesh };
    s.objects = { { "o", mesh.name, "", { 0, 0, 0, 1 }, {}, 1 } };
    Nodes nodes(0);
    Library library;
    Database::load(nodes, library, parsed(s), loader_of(nullptr));
    return library;
}

// Node 0 belongs to the tree itself and the scene's root is appended below it, so even a scene
// without objects leaves two nodes.
TEST(OrthoScene, EmptySceneStillGetsItsRoot)
{
    Nodes nodes(0);
    Library library;
    Database const d = Database::load(nodes, library, parsed({}), loader_of(nullptr));
    EXPECT_TRUE(d.objects.empty());
    EXPECT_EQ(d.root, 1u);
    ASSERT_EQ(nodes.nodes.size(), 2u);
    EXPECT_EQ(nodes.nodes[0].children, (std::vector<std::size_t> { 1 }));
    EXPECT_EQ(d.frames, 0.0);
}

TEST(OrthoScene, ObjectsComeDepthFirstInNameOrder)
{
    hs::Scene s;
    // The file order is b, c, a, with c below b. Loading visits the top objects by name, each
    // followed by its children, which gives a, b, c. The distinct positions serve to tell the
    // objects apart.
    s.objects = { { "b", "", "", { 0, 0, 0, 1 }, { 1, 0, 0 }, 1 }, { "c", "", "b", { 0, 0, 0, 1 }, { 0, 2, 0 }, 1 },
        { "a", "", "", { 0, 0, 0, 2 }, { 0, 0, 3 }, 4 } };
    Nodes nodes(0);
    Library library;
    Database const d = Database::load(nodes, library, parsed(s), loader_of(nullptr));
    ASSERT_EQ(d.objects.size(), 3u);
    std::vector<Vec> positions;
    for (auto const& o : d.objects)
        positions.push_back(nodes.nodes[o.node].position);
    EXPECT_EQ(positions, (std::vector<Vec> { { 0, 0, 3 }, { 1, 0, 0 }, { 0, 2, 0 } }));
    EXPECT_EQ(nodes.nodes[d.objects[2].node].parent, d.objects[1].node);
    EXPECT_EQ(nodes.nodes[d.objects[0].node].parent, d.root);
    // The stored (0, 0, 0, 2) comes out normalised.
    EXPECT_EQ(nodes.nodes[d.objects[0].node].rotation, kIdentity);
    EXPECT_EQ(nodes.nodes[d.objects[0].node].scale, 4.0);
}

// Placement starts at objects with an empty parent name and follows names downwards. Objects that
// are reached only through themselves, through a cycle or through an unknown name are left out, so
// the walk ends on such input.
TEST(OrthoScene, HostileObjectTreesPlaceEachObjectOnce)
{
    struct Case {
        char const* what;
        std::vector<std::pair<std::string, std::string>> objects; // name, parent
        std::size_t placed;
    };
    std::vector<Case> cases = {
        { "self-named parent", { { "a", "a" } }, 0 },
        { "cycle", { { "a", "b" }, { "b", "a" } }, 0 },
        { "cycle below a top object", { { "t", "" }, { "a", "b" }, { "b", "a" } }, 1 },
        { "orphan", { { "a", "nobody" } }, 0 },
    };
    // Forty objects of one name under a top object of that name: a walk per
    // name would branch 40^40 times.
    Case dup { "duplicate names", { { "n", "" } }, 41 };
    // The top object plus these forty make the 41 expected placements: each object is placed once
    // although every one of them matches the name n.
    for (int i = 0; i < 40; ++i)
        dup.objects.emplace_back("n", "n");
    cases.push_back(dup);
    for (auto const& c : cases) {
        hs::Scene s;
        for (auto const& [name, parent] : c.objects)
            s.objects.push_back({ name, "", parent, { 0, 0, 0, 1 }, {}, 1 });
        Nodes nodes(0);
        Library library;
        Database const d = Database::load(nodes, library, parsed(s), loader_of(nullptr));
        EXPECT_EQ(d.objects.size(), c.placed) << c.what;
        // The extra two are node 0 and the scene's root, so a dropped object leaves no stray node
        // behind.
        EXPECT_EQ(nodes.nodes.size(), 2 + c.placed) << c.what;
    }
}

TEST(OrthoScene, LibrarySharesMaterialsTexturesAndMeshesByName)
{
    hs::Scene first;
    first.materials = { { "wood", "bark.tga", 0.25f }, { "ghost", "missing.tga", 0 } };
    first.meshes = { triangle("tri", "wood") };
    first.objects = { { "o", "tri", "", { 0, 0, 0, 1 }, {}, 1 } };
    hs::Scene second;
    second.materials = { { "wood", "other.tga", 0.75f }, { "stone", "bark.tga", 0 } };
    second.meshes = { triangle("tri", "stone") };
    second.objects = { { "p", "tri", "", { 0, 0, 0, 1 }, {}, 1 } };
    Nodes nodes(0);
    Library library;
    std::vector<std::string> asked;
    Database const a = Database::load(nodes, library, parsed(first), loader_of(&asked));
    Database const b = Database::load(nodes, library, parsed(second), loader_of(&asked));
    // Materials are taken by name, so ghost asks before wood. The second scene asks for nothing:
    // bark.tga is already loaded, and wood keeps the texture it has, so other.tga is not
    // requested.
    EXPECT_EQ(asked, (std::vector<std::string> { "missing.tga", "bark.tga" }));
    // New materials go to the end of the library, so stone comes after wood despite its name, and
    // the indices held by meshes already built stay valid.
    ASSERT_EQ(library.materials.size(), 3u);
    EXPECT_EQ(library.materials[0].first, "ghost");
    EXPECT_FALSE(library.materials[0].second.textured);
    EXPECT_EQ(library.materials[1].first, "wood");
    EXPECT_TRUE(library.materials[1].second.textured);
    // The later scene overwrites the opacity of a known material, 0.25 becoming 0.75, while its
    // texture stays.
    EXPECT_EQ(library.materials[1].second.opacity, 0.75);
    EXPECT_EQ(library.materials[2].second.texture, library.materials[1].second.texture);
    ASSERT_EQ(library.meshes.size(), 1u);
    // The second mesh called tri is not built; both databases refer to the first one.
    EXPECT_EQ(a.objects[0].mesh, b.objects[0].mesh);
    // The mesh was built with the first scene's material.
    ASSERT_EQ(library.meshes[0].second.runs.size(), 1u);
    // A run's second value is an index into library.materials, where 1 is wood.
    EXPECT_EQ(library.meshes[0].second.runs[0].second, std::optional<std::size_t>(1));
}

TEST(OrthoScene, MeshPlanesRunsCentreAndRadius)
{
    hs::Mesh m;
    m.name = "m";
    m.materials = { "x", "unknown" };
    m.vertices = { { 0, 0, 0 }, { 0, 2, 0 }, { 2, 0, 0 }, { 5, 5, 5 } };
    // The three faces are a triangle facing -z, a degenerate one using vertex 3 three times, and
    // the first triangle with its winding reversed.
    m.faces = { 0, 1, 2, 3, 3, 3, 0, 2, 1 };
    m.face_materials = { 0, 1, 0 };
    m.face_count = 3;
    m.planes = { { 9, 9, 9, 9 }, { 9, 9, 9, 9 } }; // one short: every plane is computed
    m.centre = { 1, 2, 3 };
    // The radius is the length of the half extents: √(4 + 9 + 36) = 7.
    m.half = { 2, 3, 6 };
    hs::Scene s;
    s.materials = { { "x", "t.tga", 0 } };
    s.meshes = { m };
    s.objects = { { "o", "m", "", { 0, 0, 0, 1 }, {}, 1 } };
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Nodes nodes(mode);
        Library library;
        Database::load(nodes, library, parsed(s), loader_of(nullptr));
        Mesh3 const& mesh = library.meshes.at(0).second;
        ASSERT_EQ(mesh.planes.size(), 3u);
        // A plane is the unit normal followed by its dot product with a point of the face. The
        // degenerate face at (5, 5, 5) with normal (0, 0, 1) therefore gets 5 as its last value.
        EXPECT_EQ(mesh.planes[0], (std::array<double, 4> { 0, 0, -1, 0 }));
        EXPECT_EQ(mesh.planes[1], (std::array<double, 4> { 0, 0, 1, 5 })) << "a degenerate face faces +z";
        EXPECT_EQ(mesh.planes[2], (std::array<double, 4> { 0, 0, 1, 0 }));
        ASSERT_EQ(mesh.runs.size(), 2u);
        // Runs pair a face count with a material and are grouped by slot: faces 0 and 2 share slot
        // 0 although face 1 lies between them. The unknown name still gets its run, with no
        // material.
        EXPECT_EQ(mesh.runs[0], (std::pair<std::size_t, std::optional<std::size_t>> { 2, 0 }));
        EXPECT_EQ(mesh.runs[1], (std::pair<std::size_t, std::optional<std::size_t>> { 1, std::nullopt }));
        EXPECT_EQ(mesh.centre, (Vec { 1, 2, 3 }));
        EXPECT_EQ(mesh.radius, 7.0);
    }
}

// One plane for one face is a complete list, so it is used without being recomputed. The slot
// count of 7 is kept too, although the mesh has one face, so a run's count may exceed the number
// of faces.
TEST(OrthoScene, StoredPlanesAndSlotCountsAreTakenAsTheyAre)
{
    hs::Mesh m = triangle("m", "x");
    m.planes = { { 0.5f, 0.25f, 0.125f, 3 } };
    m.slot_counts = { 7 };
    Library const library = library_of(m);
    Mesh3 const& mesh = library.meshes.at(0).second;
    EXPECT_EQ(mesh.planes, (std::vector<std::array<double, 4>> { { 0.5, 0.25, 0.125, 3 } }));
    EXPECT_EQ(mesh.runs, (std::vector<std::pair<std::size_t, std::optional<std::size_t>>> { { 7, std::nullopt } }));
}

TEST(OrthoScene, LyingFaceCountIsBoundedByTheIndexList)
{
    hs::Mesh m = triangle("m", "x");
    // Three indices make one face, whatever the count claims. Without that bound, loading would
    // size its work by four billion faces and read past the index list.
    m.face_count = 0xFFFFFFFF;
    EXPECT_EQ(library_of(m).meshes.at(0).second.faces.size(), 1u);
}

TEST(OrthoScene, FrameCountComesFromTheFirstNodeByName)
{
    hs::Scene s;
    hs::Node b;
    b.name = "b";
    b.frames = 9;
    hs::Node a;
    a.name = "a";
    a.frames = 3;
    a.positions = { { 0, { 1, 1, 1 } } };
    // Node b comes first in the list and has 9 frames, but a comes first by name, so the count is
    // 3.
    s.nodes = { b, a };
    s.objects = { { "a", "", "", { 0, 0, 0, 1 }, {}, 1 } };
    Nodes nodes(0);
    Library library;
    Database d = Database::load(nodes, library, parsed(s), loader_of(nullptr));
    EXPECT_EQ(d.frames, 3.0);
    ASSERT_EQ(d.objects.size(), 1u);
    // The object shares its name with node a, which holds a position key, and so gets a track.
    EXPECT_TRUE(d.objects[0].track.has_value());
    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) {
        d.next_frame(0);
        seen.push_back(d.frame);
    }
    // With 3 frames the counter runs over 0, 1 and 2, and the step after 2 returns to 0.
    EXPECT_EQ(seen, (std::vector<double> { 1, 2, 0, 1 }));

    // With a frame count of zero there is nothing to wrap around, and the counter must stay at 0
    // and not run away or become NaN.
    Database still = Database::load(nodes, library, parsed({}), loader_of(nullptr));
    still.next_frame(0);
    EXPECT_EQ(still.frame, 0.0);
}

} // namespace

} // namespace ortho_scene_test
