// Panorama models, drawing: the box and vertex clip codes, back faces, the
// refused faces and their warnings, keyed texels, the z-buffer between
// objects, faces drawn later by rows on several threads, and pictures
// checked against a slow f64 projection.
#include "quelvara2_engine/qvl3d/warp/model.h"

#include "allocation_meter.h"
#include "quelvara_test_support/q2_models.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace qvl3d_warp_draw_test {

namespace {

using namespace quelvara2_engine::qvl3d::warp;
namespace hs = quelvara_test_support::head_scene;
namespace qm = quelvara_test_support::q2_models;
namespace db = quelvara2_data::db;
using Bytes = std::vector<std::uint8_t>;
using Q = std::array<double, 4>;
using V = std::array<double, 3>;

// None of the textures drawn here yields this value: solid red becomes 0xF800, solid green 0x07E0,
// and the checkerboard gives 0 and 0xFFFF. A pixel that still holds it was therefore never
// written, which is how the tests tell untouched from drawn.
constexpr std::uint16_t kBackground = 0x1234;

// The tests read pixels and zbuf after drawing through target(), so a Target writes into these
// vectors and the Picture must outlive it. A depth of 0 means nothing was drawn there. Width and
// height are plain numbers beside the vectors: changing them does not resize the 64 · 48 = 3072
// entries.
struct Picture {
    std::uint32_t width = 64, height = 48;
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(64 * 48, kBackground);
    std::vector<std::uint32_t> zbuf = std::vector<std::uint32_t>(64 * 48, 0);
    Target target() { return { pixels, zbuf, width, height }; }
    std::size_t count(std::uint16_t colour) const { return std::size_t(std::count(pixels.begin(), pixels.end(), colour)); }
};

// fx = fy = 40 on a 64 × 48 picture centred at (32, 24).
View small_view(std::array<float, 4> const& orientation = { 0, 0, 0, 1 })
{
    // Mode 0, with the camera at the origin looking along +z and y growing downwards in the
    // picture. With a focal length of 40, the 64 pixels span 1.6 times the depth: at z = 10 the
    // picture covers about x = -8..8 and y = -6..6.
    return View::with(0, orientation, 40, 40, 32, 24, 64, 48);
}

Bytes solid(std::array<std::uint8_t, 3> bgr)
{
    // The bytes are in the file's order, blue first: { 0, 0, 255 } is red and is drawn as 0xF800,
    // { 0, 255, 0 } is green and is drawn as 0x07E0.
    return qm::tga24(4, 4, [&](std::uint16_t, std::uint16_t) { return bgr; });
}

Bytes checkerboard()
{
    return qm::tga24(4, 4, [](std::uint16_t x, std::uint16_t y) {
        // The texel at (0, 0) is white and its direct neighbours are black, eight of each over the
        // 4 × 4 map. Pure black is what the keyed drawing leaves out, so one map serves both the
        // keyed and the plain tests.
        return (x + y) % 2 ? std::array<std::uint8_t, 3> { 0, 0, 0 } : std::array<std::uint8_t, 3> { 255, 255, 255 };
    });
}

// Goes through the scene's byte form and the parser instead of filling a Model by hand. A scene
// that fails to parse is recorded as a test failure and replaced by an empty one, so the optional
// is never read while empty.
Model load(hs::Scene const& s, std::map<std::string, Bytes> const& files, std::uint8_t fpu = 0, float scale = 1)
{
    auto scene = db::Scene::parse(s.bytes());
    EXPECT_TRUE(scene.has_value());
    auto loader = [&](std::string_view name) -> std::optional<Tga> {
        auto it = files.find(std::string(name));
        // A name absent from the map and a file that fails to parse both end as nullopt, so a test
        // can ask for a material without its map just by leaving the file out.
        if (it == files.end())
            return std::nullopt;
        auto t = Tga::parse(it->second);
        return t ? std::optional<Tga>(*t) : std::nullopt;
    };
    return Model::load(fpu, scene ? *scene : db::Scene {}, loader, scale);
}

// Takes the model by value and hands back the changed copy, so a freshly loaded model can be
// placed and drawn in one expression. Rotations are quaternions with the scalar last; the default
// turns nothing.
Model placed(Model m, std::array<float, 3> at, std::array<float, 4> rotation = { 0, 0, 0, 1 })
{
    m.placement_position = at;
    m.placement_rotation = rotation;
    return m;
}

// ---- The slow f64 oracle ----

Q qmul(Q const& a, Q const& b)
{
    // The Hamilton product with the scalar last: the vector part is aw·b + bw·a + a × b and the
    // scalar part is aw·bw - a · b. For example { 1, 0, 0, 0 } times { 0, 1, 0, 0 } gives { 0, 0,
    // 1, 0 }. Swapping the arguments flips the cross product, so the order matters.
    return { a[3] * b[0] + b[3] * a[0] + (a[1] * b[2] - a[2] * b[1]), a[3] * b[1] + b[3] * a[1] + (a[2] * b[0] - a[0] * b[2]),
        a[3] * b[2] + b[3] * a[2] + (a[0] * b[1] - a[1] * b[0]), a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) };
}
// This is the inverse only for a quaternion of length one, which the tests' rotations are up to
// single rounding.
Q conj(Q const& q) { return { -q[0], -q[1], -q[2], q[3] }; }
V turn(Q const& q, V const& v)
{
    // Computes q · v · conj(q) with v as a quaternion of scalar 0. For q = { 0, 0, 0.7071, 0.7071
    // } the vector (1, 0, 0) becomes (0, 1, 0), a quarter turn about z. A q of another length
    // would also scale v by its squared length.
    Q const r = qmul(qmul(q, { v[0], v[1], v[2], 0 }), conj(q));
    return { r[0], r[1], r[2] };
}
// Widening comes before any arithmetic, so the oracle's products and sums are done in double and
// share no single-precision rounding with the drawing.
Q wide(std::array<float, 4> const& q) { return { q[0], q[1], q[2], q[3] }; }

// A point of a one-object model (the object at its own origin under the root).
std::array<double, 2> oracle(Model const& m, View const& view, V const& o)
{
    // The order is scale, turn, move, then into the camera's frame, then the perspective divide.
    // With no rotations and scale 1, a point at (1, 0, 0) placed at z = 8 lands at x = 32 + 40 ·
    // 1/8 = 37. The divide has no guard, so callers must keep points off eye depth 0.
    double const s = m.root_scale;
    V const placed = turn(wide(m.placement_rotation), { s * o[0], s * o[1], s * o[2] });
    V const world { placed[0] + m.placement_position[0], placed[1] + m.placement_position[1], placed[2] + m.placement_position[2] };
    // The camera's orientation turns eye directions into world ones, so the way back uses its
    // conjugate. No camera position is subtracted, because the camera sits at the origin.
    V const eye = turn(conj(wide(view.orientation)), world);
    return { view.cx + view.fx * eye[0] / eye[2], view.cy + view.fy * eye[1] / eye[2] };
}

// The most a pixel centre lies inside any of the triangles (negative: how far
// outside the nearest one), in pixels.
double inside_by(std::vector<std::array<std::array<double, 2>, 3>> const& triangles, double x, double y)
{
    // This start value survives when the list is empty or holds only flat triangles, and then
    // reads as far outside.
    double best = -1e9;
    for (auto const& t : triangles) {
        // Twice the signed area; its sign gives the winding, which decides below whether the
        // inside lies at positive or negative d. A nonzero area also means no two corners
        // coincide, so the division by the edge length cannot be by zero.
        double area = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]);
        if (area == 0)
            continue;
        double worst = 1e9;
        for (int k = 0; k < 3; ++k) {
            auto const& a = t[k];
            auto const& b = t[(k + 1) % 3];
            double const ex = b[0] - a[0], ey = b[1] - a[1];
            // The signed distance from the edge's line. For (0,0), (4,0), (0,4) and the point (1,
            // 1) the area is 16 and d is -1, -1.41 and -1; negated, the smallest is 1, so the
            // point lies one pixel inside. Beyond a sharp corner the line distance is at most the
            // true distance, so a pixel reported 1.5 outside is at least that far away.
            double const d = ((x - a[0]) * ey - (y - a[1]) * ex) / std::hypot(ex, ey);
            worst = std::min(worst, area < 0 ? d : -d);
        }
        best = std::max(best, worst);
    }
    return best;
}

// An empty texture name gives a material without a map, and a name missing from the file map gives
// one whose map fails to load; the refusal test uses both.
hs::Scene cube_scene(std::string const& texture = "skin.tga") { return qm::one_object(qm::cube("cube", 1, "skin"), "box", texture); }

// ---- Box and clip codes ----

TEST(WarpDraw, BoxAgainstTheView)
{
    struct Case {
        char const* what;
        std::array<float, 3> at;
        bool outside;
        std::uint8_t codes_union, codes_intersection;
        std::size_t front_faces;
    };
    // Outside rows expect the neutral results of an OR and an AND over no vertices: union 0 and
    // intersection 0x3F, all six low bits set. Straight ahead one side of the cube faces the
    // camera, which is two triangles; moved off along one axis a second side shows, making four.
    Case const cases[] = {
        { "behind the camera", { 0, 0, -10 }, true, 0, 0x3F, 0 },
        { "nearer than the near plane", { 0, 0, 0.2f }, true, 0, 0x3F, 0 },
        { "beyond the far plane", { 0, 0, 200000 }, true, 0, 0x3F, 0 },
        { "far off to the right", { 100, 0, 10 }, true, 0, 0x3F, 0 },
        { "wholly inside", { 0, 0, 10 }, false, 0, 0, 2 },
        { "across the left edge", { -8.25f, 0, 10 }, false, kLeft, 0, 4 },
        { "across the bottom edge", { 0, 6, 10 }, false, kBottom, 0, 4 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Model m = placed(load(cube_scene(), { { "skin.tga", solid({ 0, 0, 255 }) } }), c.at);
        Picture p;
        Target t = p.target();
        auto const stages = m.draw(0, small_view(), 0, t);
        ASSERT_EQ(stages.size(), 1u);
        ObjectStage const& s = stages[0];
        EXPECT_EQ(s.outside, c.outside);
        EXPECT_EQ(s.codes_union, c.codes_union);
        EXPECT_EQ(s.codes_intersection, c.codes_intersection);
        EXPECT_EQ(std::count_if(s.face_flags.begin(), s.face_flags.end(), [](std::uint8_t f) { return (f & kHidden) == 0; }),
            std::ptrdiff_t(c.front_faces));
        EXPECT_EQ(s.crossing, 0u);
        if (c.outside) {
            // An object rejected by its box must leave the picture untouched and the stage's eye
            // position at its default, so these fields carry no result to read in that case.
            EXPECT_EQ(p.count(kBackground), p.pixels.size());
            EXPECT_EQ(s.eye, (std::array<float, 3> {}));
        } else {
            EXPECT_LT(p.count(kBackground), p.pixels.size());
        }
        // Without a clip code a face's flag is either 0 or kHidden alone. An object across an edge
        // differs: its visible faces carry kUsed and the edge bits, as the next test shows.
        if (c.codes_union == 0 && !c.outside) {
            for (auto f : s.face_flags)
                EXPECT_TRUE(f == 0 || f == kHidden);
        }
    }
}

TEST(WarpDraw, VertexCodesAndFaceFlags)
{
    // At z = 8 the left edge is X = r0·8: triangle A lies wholly left of
    // the picture, triangle B has one corner left of it; vertex 6 lies
    // exactly on the edge, vertex 7 just past it.
    View const view = small_view();
    // The model is placed at x = 0, z = 8, so mesh x equals eye x and this edge applies directly
    // to the vertices below. r0 already has single precision and multiplying by 8 changes only the
    // exponent, so the cast loses nothing; the ASSERT_EQ below confirms it.
    float const edge = float(view.r0 * 8);
    hs::Mesh mesh;
    mesh.name = "two";
    mesh.materials = { "skin" };
    mesh.vertices = { { -30, -1, 0 }, { -29, 1, 0 }, { -28, -1, 0 }, { -12, -1, 0 }, { 0, 1, 0 }, { 2, -1, 0 }, { edge, 3, 0 },
        { std::nextafter(edge, -100.0f), 3, 0 } };
    mesh.faces = { 0, 1, 2, 3, 4, 5 };
    mesh.uvs = std::vector<std::array<float, 2>>(6, { 0.5f, 0.5f });
    mesh.face_materials = { 0, 0 };
    mesh.face_count = 2;
    qm::wound_planes(mesh);
    // A centre and half sizes: x runs from -30 to 2 and y from -3 to 3, which holds all eight
    // vertices. The box has to reach into the picture, or the object would be dropped whole and no
    // vertex coded.
    qm::box(mesh, { -14, 0, 0 }, { 16, 3, 0.5f });
    ASSERT_EQ(double(edge), view.r0 * 8);
    Model m = placed(load(qm::one_object(mesh, "o", "skin.tga"), { { "skin.tga", solid({ 0, 255, 0 }) } }), { 0, 0, 8 });
    Picture p;
    Target t = p.target();
    auto const s = m.draw(0, view, 0, t).at(0);
    EXPECT_FALSE(s.outside);
    EXPECT_EQ(s.codes_union, kLeft);
    EXPECT_EQ(s.codes_intersection, 0);
    // The corners of the first face share kLeft, so it is hidden without being drawn. The second
    // face has only vertex 3 past the edge, so it stays visible and carries the union of its
    // corners' flags.
    EXPECT_EQ(s.face_flags, (std::vector<std::uint8_t> { kHidden, kUsed | kLeft }));
    // Vertices 6 and 7 belong to no face and are coded all the same, without kUsed. The edge
    // itself counts as inside: vertex 6 gets 0, and the next float beyond it gets kLeft.
    EXPECT_EQ(s.vertex_flags, (std::vector<std::uint8_t> { kLeft, kLeft, kLeft, kUsed | kLeft, kUsed, kUsed, 0, kLeft }));
    EXPECT_EQ(s.crossing, 0u);
    // Only the used vertices inside the near plane are projected.
    EXPECT_EQ(s.projected[0], (std::array<float, 3> {}));
    // The third component is the reciprocal of the depth: 1/8 = 0.125.
    EXPECT_EQ(s.projected[4][2], 0.125f);
    EXPECT_LT(p.count(kBackground), p.pixels.size());
}

// ---- Refused faces ----

hs::Scene near_triangle_scene()
{
    hs::Mesh mesh;
    mesh.name = "tri";
    mesh.materials = { "skin" };
    // Placed at z = 3, the first corner lies at depth 1 and the others at depth 3, with the near
    // plane at 1.5 between them. The box below spans depths 1 to 3, so the object passes the box
    // check and the refusal happens at the face.
    mesh.vertices = { { -1, -1, -2 }, { -1, 1, 0 }, { 1, -1, 0 } };
    mesh.faces = { 0, 1, 2 };
    mesh.uvs = std::vector<std::array<float, 2>>(3, { 0, 0 });
    mesh.face_materials = { 0 };
    mesh.face_count = 1;
    qm::wound_planes(mesh);
    qm::box(mesh, { 0, 0, -1 }, { 1, 1, 1 });
    return qm::one_object(mesh, "o", "skin.tga");
}

TEST(WarpDraw, RefusedFacesAreLoggedOncePerMaterialUntilTheNextView)
{
    struct Case {
        char const* what;
        hs::Scene scene;
        std::array<float, 3> at;
        std::string message;
        std::uint64_t crossing;
        std::uint64_t refused_a_frame;
    };
    Case const cases[] = {
        { "a corner nearer than the near plane", near_triangle_scene(), { 0, 0, 3 }, "Qvl3D face crossing the near or far plane: not drawn", 1,
            1 },
        { "a material without its map", cube_scene(""), { 0, 0, 10 }, "Qvl3D material without its map: face not drawn", 0, 2 },
        { "a map that fails to load", cube_scene("missing.tga"), { 0, 0, 10 }, "Qvl3D material without its map: face not drawn", 0, 2 },
    };
    auto occurrences = [](std::string const& text, std::string const& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Model m = placed(load(c.scene, { { "skin.tga", solid({ 0, 255, 0 }) } }), c.at);
        Picture p;
        Target t = p.target();
        std::vector<ObjectStage> stages;
        std::string const frames = quelvara_testing::warnings_while([&] {
            for (int frame = 0; frame < 3; ++frame) {
                m.draw(0, small_view(), 0, t, stages);
                // The stage's count covers one frame and does not grow over the three; what adds
                // up across frames is refusals.unlogged.
                EXPECT_EQ(stages.at(0).crossing, c.crossing);
            }
        });
        EXPECT_EQ(occurrences(frames, c.message), 1u);
        // The first refusal is written to the log and the rest are only counted. The near triangle
        // gives 3 · 1 - 1 = 2, the cube with two visible faces 3 · 2 - 1 = 5.
        EXPECT_EQ(m.refusals.unlogged, 3 * c.refused_a_frame - 1);
        EXPECT_EQ(p.count(kBackground), p.pixels.size());
        // The summary must carry the number of refusals that were held back. After it the same
        // material may warn again, which the draw below proves with one new message.
        std::string const entry = quelvara_testing::warnings_while([&] { m.report_refusals(); });
        EXPECT_NE(entry.find(": " + std::to_string(3 * c.refused_a_frame - 1)), std::string::npos) << entry;
        std::string const next = quelvara_testing::warnings_while([&] { m.draw(0, small_view(), 0, t, stages); });
        EXPECT_EQ(occurrences(next, c.message), 1u);
        quelvara_base::log::install_stderr("");
    }
}

// ---- Texels and the z-buffer ----

TEST(WarpDraw, BlackTexelsAreKeyedOnlyWithTheFlag)
{
    hs::Scene const s = qm::one_object(qm::quad("q", 4, "skin"), "o", "board.tga");
    std::map<std::string, Bytes> const files { { "board.tga", checkerboard() } };
    Picture plain, keyed;
    Target tp = plain.target(), tk = keyed.target();
    placed(load(s, files), { 0, 0, 5 }).draw(0, small_view(), 0, tp);
    placed(load(s, files), { 0, 0, 5 }).draw(0, small_view(), 1, tk);
    std::size_t black = 0, white = 0;
    for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
        if (plain.pixels[i] == 0) {
            ++black;
            // A keyed texel must leave the depth alone as well as the colour; a depth written
            // there would hide whatever is drawn behind the hole later.
            EXPECT_EQ(keyed.pixels[i], kBackground) << i;
            EXPECT_EQ(keyed.zbuf[i], 0u) << i;
            EXPECT_NE(plain.zbuf[i], 0u) << i;
        } else {
            // This branch also covers background pixels, which must agree in both pictures too;
            // only true white is counted.
            white += plain.pixels[i] == 0xFFFF;
            EXPECT_EQ(keyed.pixels[i], plain.pixels[i]) << i;
            EXPECT_EQ(keyed.zbuf[i], plain.zbuf[i]) << i;
        }
    }
    // Without these counts the loop above would also pass on an empty picture.
    EXPECT_GT(black, 50u);
    EXPECT_GT(white, 50u);
    // Only bit 0 of the flag counts.
    Picture even;
    Target te = even.target();
    placed(load(s, files), { 0, 0, 5 }).draw(0, small_view(), 2, te);
    EXPECT_EQ(even.pixels, plain.pixels);
}

TEST(WarpDraw, TheZBufferSettlesOverlapsWhateverTheOrder)
{
    auto scene = [](float a_depth, float b_depth) {
        hs::Scene s;
        hs::Mesh red = qm::quad("red", 4, "red"), green = qm::quad("green", 4, "green");
        s.meshes = { red, green };
        s.materials = { { "red", "red.tga", 0 }, { "green", "green.tga", 0 } };
        // The depths sit in the objects' own positions, so the model itself is placed at the
        // origin. Red is moved to x = -1 and green to x = 1, which makes them overlap only in
        // part.
        s.objects = { { "a", "red", "", { 0, 0, 0, 1 }, { -1, 0, a_depth }, 1 }, { "b", "green", "", { 0, 0, 0, 1 }, { 1, 0, b_depth }, 1 } };
        return s;
    };
    std::map<std::string, Bytes> const files { { "red.tga", solid({ 0, 0, 255 }) }, { "green.tga", solid({ 0, 255, 0 }) } };
    // Red nearer, drawn first and drawn last.
    Picture first, last;
    Target t1 = first.target(), t2 = last.target();
    placed(load(scene(5, 7), files), { 0, 0, 0 }).draw(0, small_view(), 0, t1);
    hs::Scene swapped = scene(5, 7);
    // Brothers are walked in name order, so exchanging the names changes the drawing order while
    // the quads keep their places and depths.
    std::swap(swapped.objects[0].name, swapped.objects[1].name);
    Model m = placed(load(swapped, files), { 0, 0, 0 });
    ASSERT_EQ(m.nodes[1].name, "a");
    ASSERT_EQ(m.nodes[1].position[0], 1.0); // green is drawn first now
    m.draw(0, small_view(), 0, t2);
    EXPECT_EQ(first.pixels, last.pixels);
    // Red is both nearer, hence larger by 7/5 in the picture, and in front where the two overlap;
    // green must still show beside it.
    EXPECT_GT(first.count(0xF800), first.count(0x07E0));
    EXPECT_GT(first.count(0x07E0), 0u);
}

TEST(WarpDraw, DeferredFacesDrawTheSamePixelsOnAnyNumberOfThreads)
{
    // Overlapping cubes, keyed and not, one across the picture's edges,
    // drawn one after another into one picture.
    std::map<std::string, Bytes> const files { { "skin.tga", checkerboard() } };
    struct Placed {
        std::array<float, 3> at;
        std::array<float, 4> rotation;
        std::int32_t keyed;
    };
    Placed const placements[] = {
        { { 0, 0, 6 }, { 0.18301270f, 0.18301270f, 0.0f, 0.96592583f }, 0 },
        { { 0.4f, 0.2f, 5.5f }, { 0, 0.38268343f, 0, 0.9238795f }, 1 },
        { { 2.5f, 1.5f, 4 }, { 0.13052619f, 0, 0, 0.99144486f }, 1 },
        { { -0.3f, -0.4f, 7 }, { 0, 0, 0, 1 }, 0 },
    };
    std::vector<Model> models;
    for (auto const& p : placements)
        models.push_back(placed(load(cube_scene(), files), p.at, p.rotation));
    // Runs the same draws in both modes: with a null pointer the faces are drawn at once,
    // otherwise they are queued in later and the picture stays untouched. The written boxes are
    // gathered after each draw, while stages still describes that model, and must come out equal
    // in both modes.
    auto draw_all = [&](Picture& picture, DeferredFaces* later) {
        Target t = picture.target();
        PixelBox box;
        std::vector<ObjectStage> stages;
        for (std::size_t i = 0; i < models.size(); ++i) {
            models[i].draw(0, small_view(), placements[i].keyed, t, stages, later);
            for (auto const& stage : stages)
                box.add(written_box(stage, picture.width, picture.height));
        }
        return box;
    };
    Picture at_once;
    PixelBox const box = draw_all(at_once, nullptr);
    ASSERT_GT(at_once.count(0xFFFF), 100u);
    ASSERT_GT(at_once.count(0), 100u);
    // One queue serves all worker counts and tile sizes, so the passes also show that draw_tiles
    // leaves it empty and fit for the next frame.
    DeferredFaces later;
    for (std::size_t workers : { 1, 2, 3, 8 }) {
        SCOPED_TRACE(workers);
        // In tiles of rows, each into the share's own buffers: the pixels
        // whose depth is set, put into a picture, give the same picture;
        // outside each row's span the tile's depths are clear. Tiles of 5
        // rows end short of the picture's 48 and split the faces between
        // them; tiles of 1000 rows are larger than any share's band.
        for (std::uint32_t tile_rows : { 5u, 32u, 1000u }) {
            SCOPED_TRACE(tile_rows);
            Picture tiled;
            EXPECT_EQ(draw_all(tiled, &later), box);
            EXPECT_FALSE(later.faces.empty());
            EXPECT_EQ(tiled.count(kBackground), tiled.pixels.size()); // nothing drawn yet
            // The callback writes into tiled without a lock, which works because tiles cover
            // separate rows. A failed ASSERT inside it leaves only that one call, so the remaining
            // tiles still run.
            later.draw_tiles(tiled.width, tiled.height, workers, [&](Tile const& tile) {
                ASSERT_LE(tile.end - tile.first, tile_rows);
                ASSERT_EQ(tile.spans.size(), tile.end - tile.first);
                for (std::uint32_t y = tile.first; y < tile.end; ++y) {
                    auto const& span = tile.spans[y - tile.first];
                    for (std::uint32_t x = 0; x < tile.width; ++x) {
                        // Tile buffers are indexed from the tile's own first row: picture row 12
                        // in a tile that starts at row 10 begins at 2 · 64 = 128. The copies below
                        // use the picture's row instead.
                        std::size_t const at = std::size_t(y - tile.first) * tile.width + x;
                        if (x < span.left || x >= span.right) {
                            ASSERT_EQ(tile.depths[at], 0u) << x << "," << y;
                        } else if (tile.depths[at] != 0) {
                            // A depth of 0 inside the span means no face wrote there, or its texel
                            // was keyed out, so the picture keeps what it had.
                            tiled.pixels[std::size_t(y) * tiled.width + x] = tile.pixels[at];
                            tiled.zbuf[std::size_t(y) * tiled.width + x] = tile.depths[at];
                        }
                    }
                }
            }, tile_rows);
            EXPECT_TRUE(later.faces.empty());
            EXPECT_EQ(tiled.pixels, at_once.pixels);
            EXPECT_EQ(tiled.zbuf, at_once.zbuf);
        }
    }
}

// ---- Pictures against the f64 oracle ----

TEST(WarpDraw, PicturesMatchASlowProjection)
{
    struct Case {
        char const* what;
        std::array<float, 3> at;
        std::array<float, 4> rotation;
        std::array<float, 4> camera;
        float scale;
    };
    Case const cases[] = {
        { "ahead", { 0, 0, 8 }, { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, 1 },
        { "turned and tilted", { 0.3f, -0.2f, 6 }, { 0.18301270f, 0.18301270f, 0.0f, 0.96592583f }, { 0, 0, 0, 1 }, 1 },
        { "seen through a turned camera", { 1.2f, 0.4f, 7 }, { 0, 0.25881904f, 0, 0.96592583f }, { 0, 0.08715574f, 0, 0.9961947f }, 1 },
        { "scaled by two", { 0, 0, 12 }, { 0.13052619f, 0, 0, 0.99144486f }, { 0, 0, 0, 1 }, 2 },
        { "across the edges", { 2.5f, 1.5f, 4 }, { 0, 0.38268343f, 0, 0.9238795f }, { 0, 0, 0, 1 }, 1.5f },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Model m = placed(load(cube_scene(), { { "skin.tga", solid({ 0, 0, 255 }) } }, 0, c.scale), c.at, c.rotation);
        View const view = small_view(c.camera);
        Picture p;
        Target t = p.target();
        auto const s = m.draw(0, view, 0, t).at(0);
        ASSERT_FALSE(s.outside);
        Mesh const& mesh = m.meshes[0];
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            // Vertices without kUsed are not projected and keep zeros, so comparing them with the
            // oracle would fail.
            if ((s.vertex_flags[i] & kUsed) == 0)
                continue;
            auto const want = oracle(m, view, mesh.vertices[i]);
            EXPECT_NEAR(s.projected[i][0], want[0], 1e-3) << i;
            EXPECT_NEAR(s.projected[i][1], want[1], 1e-3) << i;
        }
        std::vector<std::array<std::array<double, 2>, 3>> triangles;
        // Back faces are included. The cube is convex, so they project inside the outline of the
        // front faces and do not enlarge the area expected to be red.
        for (auto const& f : mesh.faces)
            triangles.push_back({ oracle(m, view, mesh.vertices[f[0]]), oracle(m, view, mesh.vertices[f[1]]), oracle(m, view, mesh.vertices[f[2]]) });
        std::size_t checked = 0;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                // Pixels are sampled at their centres. Those within 1.5 pixels of an edge are left
                // unchecked, so the test does not depend on the exact rule for edge pixels.
                double const in = inside_by(triangles, x + 0.5, y + 0.5);
                std::uint16_t const got = p.pixels[y * p.width + x];
                if (in >= 1.5) {
                    EXPECT_EQ(got, 0xF800) << x << "," << y;
                    ++checked;
                } else if (in <= -1.5) {
                    EXPECT_EQ(got, kBackground) << x << "," << y;
                    ++checked;
                }
            }
        // Keeps the test from passing by skipping: more than 1536 of the 3072 pixels must have
        // been compared.
        EXPECT_GT(checked, p.pixels.size() / 2);
        EXPECT_GT(p.count(0xF800), 20u);
        if (c.scale == 2) {
            // The stage's eye position is in the object's own units: the camera is 12 away in the
            // world, and dividing by the scale of 2 gives 6. Rotation does not change the length.
            EXPECT_NEAR(std::hypot(s.eye[0], s.eye[1], s.eye[2]), 6.0, 1e-5);
        }
    }
}

TEST(WarpDraw, EveryModeDrawsTheSamePicturePlaces)
{
    for (std::uint8_t mode : { 1, 2 }) {
        SCOPED_TRACE(int(mode));
        Model wide = placed(load(cube_scene(), { { "skin.tga", solid({ 0, 0, 255 }) } }, 0), { 0.3f, -0.2f, 6 },
            { 0.18301270f, 0.18301270f, 0.0f, 0.96592583f });
        Model other = placed(load(cube_scene(), { { "skin.tga", solid({ 0, 0, 255 }) } }, mode), { 0.3f, -0.2f, 6 },
            { 0.18301270f, 0.18301270f, 0.0f, 0.96592583f });
        Picture a, b;
        Target ta = a.target(), tb = b.target();
        auto const sa = wide.draw(0, small_view(), 0, ta).at(0);
        // The mode has to be the same in loading, in the view and in drawing. Flags must match
        // mode 0 exactly, while projected values may differ by the rounding, up to 1e-3.
        auto const sb = other.draw(mode, View::with(mode, { 0, 0, 0, 1 }, 40, 40, 32, 24, 64, 48), 0, tb).at(0);
        EXPECT_EQ(sa.face_flags, sb.face_flags);
        for (std::size_t i = 0; i < sa.projected.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(sa.projected[i][k], sb.projected[i][k], 1e-3);
    }
}

TEST(WarpDraw, AFrameAllocatesNothingOnceWarm)
{
    Model m = placed(load(cube_scene(), { { "skin.tga", solid({ 0, 0, 255 }) } }), { 2.5f, 1.5f, 4 }, { 0, 0.38268343f, 0, 0.9238795f });
    Picture p;
    Target t = p.target();
    std::vector<ObjectStage> stages;
    View const view = small_view();
    // Two draws let the stages and working buffers reach their size before the meter starts. The
    // cube crosses the picture's edges and is drawn keyed, so the buffers for those paths are
    // warmed up as well.
    m.draw(0, view, 1, t, stages);
    m.draw(0, view, 1, t, stages);
    quelvara_testing::allocation_meter::PeakScope scope;
    for (int frame = 0; frame < 3; ++frame) {
        // The time changes between frames, so the measured draws are not all for one moment.
        m.time = float(frame);
        m.draw(0, view, 1, t, stages);
    }
    EXPECT_EQ(scope.peak_above_start(), 0u);
}

} // namespace

} // namespace qvl3d_warp_draw_test
