// Picking: the ray and triangle test, the exits' block meshes and the order
// in which a click tries objects and exits.
#include "quelvara4_engine/scene/pick.h"

#include <gtest/gtest.h>

#include <numbers>

namespace scene_pick_test {

namespace {

namespace pick = quelvara4_engine::pick;
namespace camera = quelvara4_engine::camera;
using Kind = pick::Hit::Kind;
using pick::Corner;
using pick::Triangle;

// A triangle in the plane z = −10 around the line of sight.
constexpr Triangle kAhead { { { -1, -1, -10 }, { 3, -1, -10 }, { -1, 3, -10 } } };
constexpr Corner kOrigin { 0, 0, 0 };

struct RayCase {
    char const* name;
    Corner origin;
    Corner direction;
    Triangle triangle;
    Kind kind;
    float t;
};

class Q4PickRay : public ::testing::TestWithParam<RayCase> { };

TEST_P(Q4PickRay, Classifies)
{
    auto const& p = GetParam();
    auto hit = pick::ray_triangle(p.origin, p.direction, p.triangle);
    EXPECT_EQ(hit.kind, p.kind);
    if (p.kind == Kind::Hit) {
        EXPECT_FLOAT_EQ(hit.t, p.t);
    }
}

INSTANTIATE_TEST_SUITE_P(Rays, Q4PickRay,
    ::testing::Values(
        RayCase { "Ahead", kOrigin, { 0, 0, -1 }, kAhead, Kind::Hit, 10 },
        RayCase { "WindingDoesNotMatter", kOrigin, { 0, 0, -1 }, { { kAhead[0], kAhead[2], kAhead[1] } }, Kind::Hit, 10 },
        RayCase { "Behind", kOrigin, { 0, 0, 1 }, kAhead, Kind::Miss, 0 },
        RayCase { "Beside", kOrigin, { 0.5f, 0, -0.1f }, kAhead, Kind::Miss, 0 },
        RayCase { "TwoEqualCorners", kOrigin, { 0, 0, -1 }, { { { -1, -1, -10 }, { -1, -1, -10 }, { 3, 3, -10 } } }, Kind::Degenerate, 0 },
        RayCase { "ParallelOffThePlane", kOrigin, { 1, 0, 0 }, kAhead, Kind::Miss, 0 },
        RayCase { "InThePlane", { 0, 0, -10 }, { 1, 0, 0 }, kAhead, Kind::InPlane, 0 },
        RayCase { "ThroughACorner", kOrigin, { -0.1f, -0.1f, -1 }, kAhead, Kind::Hit, 10 },
        RayCase { "ThroughTheLongEdgeMiddle", kOrigin, { 0.1f, 0.1f, -1 }, kAhead, Kind::Hit, 10 },
        RayCase { "JustPastTheLongEdge", kOrigin, { 0.1001f, 0.1001f, -1 }, kAhead, Kind::Miss, 0 }),
    [](auto const& info) { return std::string(info.param.name); });

quelvara4_data::scene::Exit exit_of(std::string warp, std::uint32_t grid, std::vector<quelvara4_data::scene::Block> blocks)
{
    quelvara4_data::scene::Exit e;
    e.linked_warp = std::move(warp);
    e.nb_warp_block = grid;
    e.blocks = std::move(blocks);
    return e;
}

TEST(Q4PickExit, DefaultGridIsSixteen)
{
    auto mesh = pick::ExitMesh::from_exit(exit_of("3D\\Harbour\\Pier.wp", 0, { { 2, 3, 4 } }));
    EXPECT_EQ(mesh.name, "3D\\Harbour\\Pier.wp");
    ASSERT_EQ(mesh.triangles.size(), 2u);
    // u from 0.1875 to 0.25 and v from 0.25 to 0.3125 on face 2 (z = −500).
    EXPECT_EQ(mesh.triangles[0], (Triangle { { { -312.5f, -250, -500 }, { -250, -250, -500 }, { -312.5f, -187.5f, -500 } } }));
    EXPECT_EQ(mesh.triangles[1], (Triangle { { { -250, -250, -500 }, { -250, -187.5f, -500 }, { -312.5f, -187.5f, -500 } } }));
}

TEST(Q4PickExit, BlocksPastTheFacesAreLeftOut)
{
    auto mesh = pick::ExitMesh::from_exit(exit_of("x", 4, { { 6, 0, 0 }, { 1, 1, 1 }, { 200, 0, 0 } }));
    EXPECT_EQ(mesh.triangles.size(), 2u);
    auto none = pick::ExitMesh::from_exit(exit_of("y", 4, { { 6, 0, 0 }, { 7, 1, 1 } }));
    EXPECT_TRUE(none.triangles.empty());
    auto cam = camera::Camera::frame(0, 0, 640, 480, float(std::numbers::pi / 3));
    std::vector<pick::ExitMesh> exits { none };
    EXPECT_EQ(pick::click(cam, 320, 240, {}, exits).kind, pick::Pick::Kind::Nothing);
}

// Looking straight ahead (−z): face 2's middle block of a 2 × 2 grid lies
// around the line of sight; a small square before it at distance 100 and a
// larger one at 400.
pick::AnimPick square(std::string name, float distance, bool pickable)
{
    Triangle a { { { -50, -50, -distance }, { 50, -50, -distance }, { -50, 50, -distance } } };
    Triangle b { { { 50, -50, -distance }, { 50, 50, -distance }, { -50, 50, -distance } } };
    return { std::move(name), { a, b }, pickable };
}

class Q4PickClick : public ::testing::Test {
protected:
    camera::Camera cam = camera::Camera::frame(0, 0, 640, 480, float(std::numbers::pi / 3));
    std::vector<pick::ExitMesh> exits {
        pick::ExitMesh::from_exit(exit_of("3D\\Harbour\\Quay.wp", 2, { { 2, 0, 0 }, { 2, 1, 0 }, { 2, 0, 1 }, { 2, 1, 1 } })),
        pick::ExitMesh::from_exit(exit_of("3D\\Harbour\\Pier.wp", 2, { { 2, 1, 1 } })),
    };
};

TEST_F(Q4PickClick, LaterObjectWinsWhateverTheDistance)
{
    std::vector<pick::AnimPick> picks { square("near", 100, true), square("far", 400, true) };
    EXPECT_EQ(pick::click(cam, 320, 240, picks, exits), (pick::Pick { pick::Pick::Kind::ObjectHit, "far" }));
}

TEST_F(Q4PickClick, UnpickableObjectDoesNotHideTheExit)
{
    std::vector<pick::AnimPick> picks { square("crate", 100, false) };
    // The later exit of the two wins where both lie (the block of the top
    // right quarter of face 2 is in both).
    EXPECT_EQ(pick::click(cam, 330, 230, picks, exits), (pick::Pick { pick::Pick::Kind::ExitHit, "3D\\Harbour\\Pier.wp" }));
    EXPECT_EQ(pick::click(cam, 310, 250, picks, exits), (pick::Pick { pick::Pick::Kind::ExitHit, "3D\\Harbour\\Quay.wp" }));
}

TEST_F(Q4PickClick, BackgroundIsNeverPicked)
{
    std::vector<pick::AnimPick> picks { square("background", 100, true) };
    EXPECT_EQ(pick::click(cam, 320, 240, picks, {}).kind, pick::Pick::Kind::Nothing);
}

TEST_F(Q4PickClick, ObjectBeatsExitAndMissesGoOn)
{
    std::vector<pick::AnimPick> picks { square("gull", 100, true), square("crate", 400, false) };
    EXPECT_EQ(pick::click(cam, 320, 240, picks, exits), (pick::Pick { pick::Pick::Kind::ObjectHit, "gull" }));
    // Beside the small square (its edge at 50 of 100 ahead): the exit.
    EXPECT_EQ(pick::click(cam, 630, 240, picks, exits).kind, pick::Pick::Kind::ExitHit);
}

TEST_F(Q4PickClick, PointerYCountsFromTheTop)
{
    // An object only above the line of sight: y near the top of the frame.
    Triangle up { { { -50, 20, -100 }, { 50, 20, -100 }, { 0, 60, -100 } } };
    std::vector<pick::AnimPick> picks { { "kite", { up }, true } };
    EXPECT_EQ(pick::click(cam, 320, 150, picks, {}).kind, pick::Pick::Kind::ObjectHit);
    EXPECT_EQ(pick::click(cam, 320, 330, picks, {}).kind, pick::Pick::Kind::Nothing);
}

} // namespace

} // namespace scene_pick_test
