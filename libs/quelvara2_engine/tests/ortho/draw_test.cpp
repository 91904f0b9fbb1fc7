// The orthographic camera and drawing: projection, depth values, sphere and
// vertex culling, back faces, refused faces and the rasteriser's mode.
#include "quelvara2_engine/qvl3d/ortho/draw.h"

#include "quelvara_test_support/head_scene.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ortho_draw_test {

namespace {

using namespace quelvara2_engine::qvl3d::ortho;
namespace hs = quelvara_test_support::head_scene;
namespace db = quelvara2_data::db;

// Rounds an expected value to single precision through `single` in mode 0, so the tables can state
// it in decimal and still be compared exactly with what the camera returns.
double f32(double v) { return single(0, v); }

// The camera takes node 1 as a child of node 0, and its screen limits are inclusive: 480 rows end
// at 479. The scale expected is the float 1.52 widened to double, hence 1.5199999809265137 and not
// 1.52.
TEST(OrthoCamera, CanoeCameraSetUp)
{
    Nodes nodes(0);
    Camera3 const c = Camera3::orthographic(nodes, { 1.52f, 1.52f }, 640, 480);
    EXPECT_EQ(c.node, 1u);
    EXPECT_EQ(nodes.nodes[0].children, (std::vector<std::size_t> { 1 }));
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.bottom, 479);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.right, 639);
    EXPECT_EQ(c.scale[0], 1.5199999809265137);
    EXPECT_EQ(c.centre[0], 320.0);
    EXPECT_EQ(c.centre[1], 240.0);
    EXPECT_EQ(c.depth_scale, 1.0000749826431274);
    EXPECT_EQ(c.depth_offset, 1.500112533569336);
}

// A point lands at the centre plus scale times its coordinate, with no division by distance: x =
// 10 gives 320 + 1.52 * 10 = 335.2 and y = -5 gives 240 - 7.6 = 232.4. The third value is 1/z, so
// z = 100 gives 0.01 and z = 0 gives infinity, which is an accepted result.
TEST(OrthoCamera, Projection)
{
    struct Case {
        Vec p;
        std::array<double, 3> want;
    };
    Case const cases[] = {
        { { 0, 0, 10 }, { 320, 240, f32(0.1) } },
        { { 10, -5, 100 }, { f32(335.2), f32(232.4), f32(0.01) } },
        { { 3, 4, 0 }, { f32(324.56), f32(246.08), INFINITY } },
    };
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Nodes nodes(mode);
        Camera3 const c = Camera3::orthographic(nodes, { 1.52f, 1.52f }, 640, 480);
        for (auto const& k : cases) {
            auto const got = c.project(mode, k.p);
            if (mode == 2) {
                // Toward zero: at most one single step below.
                for (std::size_t i = 0; i < 3; ++i) {
                    // Infinity needs the exact comparison: the difference of two infinities is
                    // NaN, which no tolerance accepts.
                    if (std::isinf(k.want[i]))
                        EXPECT_EQ(got[i], k.want[i]);
                    else
                        EXPECT_NEAR(got[i], k.want[i], std::fabs(k.want[i]) * 2e-7);
                }
            } else {
                EXPECT_EQ(got, k.want) << int(mode);
            }
        }
    }
    Nodes nodes(0);
    Camera3 c = Camera3::orthographic(nodes, { 1.52f, 1.52f }, 640, 480);
    // Unequal scales show that each axis uses its own: 320 + 2 = 322 and 240 + 3 = 243.
    c.scale = { 2, 3 };
    EXPECT_EQ(c.project(0, { 1, 1, 1 }), (std::array<double, 3> { 322, 243, 1 }));
}

// A textured square of side 10 facing the camera at distance `z`, drawn
// through the identity camera.
struct Stage {
    // Declaration order matters here. The camera is made from `nodes`, and `target` from `pixels`
    // and `zbuf`, so those must be initialised first.
    Nodes nodes;
    Library library;
    Camera3 camera;
    Database scene;
    // Both buffers are zeroed only at construction, so a zero pixel means that no draw so far has
    // touched it.
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(640 * 480, 0);
    std::vector<std::uint32_t> zbuf = std::vector<std::uint32_t>(640 * 480, 0);
    Target target { pixels, zbuf, 640, 480 };
    Corners corners {};

    Stage(std::uint8_t mode, hs::Scene const& s)
        : nodes(mode)
        , camera(Camera3::orthographic(nodes, { 1.52f, 1.52f }, 640, 480))
    {
        auto parsed = db::Scene::parse(s.bytes());
        EXPECT_TRUE(parsed.has_value());
        // Only "red.tga" resolves, to a 4 by 4 texture of one colour. Any other name yields no
        // texture, which is how a test gets an untextured face.
        scene = Database::load(nodes, library, *parsed, [](std::string_view name) -> std::optional<Texture3> {
            if (name != "red.tga")
                return std::nullopt;
            return Texture3 { std::vector<std::uint16_t>(16, 0xF800), 4, 4 };
        });
    }

    void draw(bool general) { draw_database(nodes, camera, library, scene, general, target, corners); }
    std::uint16_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * 640 + x)]; }
};

// The square is a grid of one cell, thus two triangles, and `face_materials` has one entry for
// each. `half` must agree with the side of 10 and the flat z. The object stands unrotated at
// distance `z`.
hs::Scene square_scene(float z, std::string texture = "red.tga", float transparency = 0)
{
    hs::Mesh m = hs::grid("sq", 1, 10);
    m.materials = { "mat" };
    m.face_materials = { 0, 0 };
    m.half = { 5, 5, 0 };
    hs::Scene s;
    s.materials = { { "mat", std::move(texture), transparency } };
    s.meshes = { m };
    s.objects = { { "square", "sq", "", { 0, 0, 0, 1 }, { 0, 0, z }, 1 } };
    return s;
}

// Two faces drawn are the square's two triangles. Half its side is 5 * 1.52 = 7.6 pixels, so
// column 330 stays empty. This rasteriser leaves the mode as it found it, whichever of the three
// that was.
TEST(OrthoDraw, FacingSquareIsDrawnWithTheGeneralRasteriser)
{
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Stage stage(mode, square_scene(100));
        stage.draw(true);
        EXPECT_EQ(stage.nodes.drawn, 2u);
        EXPECT_EQ(stage.at(320, 240), 0xF800);
        EXPECT_EQ(stage.at(320 + 10, 240), 0) << "the square is 7.6 pixels wide on each side";
        EXPECT_NE(stage.zbuf[240 * 640 + 320], 0u);
        EXPECT_EQ(stage.nodes.fpu, mode);
        EXPECT_EQ(stage.nodes.refused, (std::array<std::uint64_t, kRefusals> {}));
    }
}

// Unlike the general rasteriser, this one changes state that outlives the draw: the tree starts in
// mode 0 and stays in mode 2.
TEST(OrthoDraw, KeyedRasteriserLeavesTheTreeInModeTwo)
{
    Stage stage(0, square_scene(100));
    stage.draw(false);
    EXPECT_EQ(stage.nodes.drawn, 2u);
    EXPECT_EQ(stage.at(320, 240), 0xF800);
    EXPECT_EQ(stage.nodes.fpu, 2);
}

// A culled face leaves no trace in the counters, while a refused one is counted under its kind.
TEST(OrthoDraw, CulledAndRefusedFaces)
{
    struct Case {
        char const* what;
        hs::Scene scene;
        Quat turn;
        // A 1 marks the kind expected. The loop below scales it to the real count, so { 1, 0, 0, 0
        // } becomes { 4, 0, 0, 0 }.
        std::array<std::uint64_t, kRefusals> refused;
    };
    Quat const half_turn = axis_angle(0, { 0, 1, 0 }, std::numbers::pi);
    Case const cases[] = {
        { "wholly past far", square_scene(30000), kIdentity, {} },
        { "wholly before near", square_scene(-100), kIdentity, {} },
        { "all corners before near", square_scene(1), kIdentity, {} },
        { "turned away", square_scene(100), half_turn, {} },
        { "transparent", square_scene(100, "red.tga", 0.5f), kIdentity, { 1, 0, 0, 0 } },
        { "untextured", square_scene(100, "missing.tga"), kIdentity, { 0, 0, 1, 0 } },
    };
    for (auto const& c : cases) {
        Stage stage(0, c.scene);
        stage.nodes.nodes[stage.scene.root].rotation = c.turn;
        stage.draw(true);
        stage.draw(true);
        EXPECT_EQ(stage.nodes.drawn, 0u) << c.what;
        // Two facing faces refused in each of two frames: counted, not logged each time.
        auto want = c.refused;
        for (auto& n : want)
            n *= 4;
        EXPECT_EQ(stage.nodes.refused, want) << c.what;
        EXPECT_EQ(stage.at(320, 240), 0) << c.what;
    }
}

// One corner at z = 1 lies before the near plane and two at 50 lie beyond it. Such a face is
// neither culled silently nor clipped: it is refused whole and counted as NearFar.
TEST(OrthoDraw, FaceAcrossTheNearPlaneIsRefused)
{
    hs::Mesh m;
    m.name = "slope";
    m.materials = { "mat" };
    m.vertices = { { -5, -5, 1 }, { -5, 5, 50 }, { 5, -5, 50 } };
    m.faces = { 0, 1, 2 };
    m.face_materials = { 0 };
    m.face_count = 1;
    // The bounds must enclose the corners, z 1 to 50 here, so that the mesh is not culled before
    // its face is looked at.
    m.centre = { 0, 0, 25.5f };
    m.half = { 5, 5, 25 };
    hs::Scene s;
    s.materials = { { "mat", "red.tga", 0 } };
    s.meshes = { m };
    s.objects = { { "slope", "slope", "", { 0, 0, 0, 1 }, {}, 1 } };
    Stage stage(0, s);
    stage.draw(true);
    EXPECT_EQ(stage.nodes.drawn, 0u);
    EXPECT_EQ(stage.nodes.refused[static_cast<std::size_t>(Refusal::NearFar)], 1u);
}

// A corner index outside the mesh costs only its own face; the other triangle is still drawn.
TEST(OrthoDraw, BadCornersAndShortRunsLimitWhatIsDrawn)
{
    hs::Scene s = square_scene(100);
    s.meshes[0].faces[3] = 200; // the second face's first corner
    Stage bad(0, s);
    bad.draw(true);
    EXPECT_EQ(bad.nodes.drawn, 1u);
    EXPECT_EQ(bad.nodes.refused[static_cast<std::size_t>(Refusal::BadCorner)], 1u);

    hs::Scene shortened = square_scene(100);
    // A run of one face for the material slot leaves the second triangle undrawn.
    shortened.meshes[0].slot_counts = { 1 };
    Stage partial(0, shortened);
    partial.draw(true);
    EXPECT_EQ(partial.nodes.drawn, 1u);
}

// The track is tied to the object by the name "square" and overrides the object's own position:
// the scene places it at 100, yet frame 0 puts it at 30000. Frame 5 falls exactly on the second
// key.
TEST(OrthoDraw, TracksPoseTheObjectsAtTheCurrentFrame)
{
    hs::Scene s = square_scene(100);
    hs::Node n;
    n.name = "square";
    n.frames = 10;
    n.positions = { { 0, { 0, 0, 30000 } }, { 5, { 0, 0, 100 } } };
    s.nodes = { n };
    Stage stage(0, s);
    stage.draw(true);
    EXPECT_EQ(stage.nodes.drawn, 0u) << "at frame 0 the square is past far";
    stage.scene.frame = 5;
    stage.draw(true);
    EXPECT_EQ(stage.nodes.drawn, 2u);
}

} // namespace

namespace {

// The warning appears once over three frames, while the counter goes on: 2 faces * 3 frames = 6.
TEST(OrthoDrawLog, EachKindOfRefusedFaceIsLoggedOnceAndCounted)
{
    Stage stage(0, square_scene(100, "missing.tga"));
    std::string const log = quelvara_testing::warnings_while([&] {
        for (int i = 0; i < 3; ++i)
            stage.draw(true);
    });
    std::size_t n = 0;
    // Each search resumes one character after the last match, so a repeated warning would be
    // counted too.
    for (auto at = log.find("Qvl3D: a face without texture is not drawn"); at != std::string::npos;
         at = log.find("Qvl3D: a face without texture is not drawn", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << log;
    EXPECT_EQ(stage.nodes.refused[static_cast<std::size_t>(Refusal::Untextured)], 6u);
}

} // namespace

} // namespace ortho_draw_test
