// The cube background: the cell checks of a background animation, the face
// pictures against a ray-caster over a cube whose texels say where they lie,
// and the cube's coordinate mapping.
#include "quelvara4_engine/scene/cube.h"

#include "quelvara_test_support/q4_scene_files.h"

#include "quelvara_base/parallelism.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace scene_cube_test {

namespace {

namespace cube = quelvara4_engine::cube;
namespace scene_files = quelvara_test_support::q4scene;
using Kind = cube::CubeError::Kind;
using Size = std::pair<std::uint32_t, std::uint32_t>;

std::vector<Size> sizes(std::uint32_t size = 1024) { return std::vector<Size>(6, { size, size }); }

// The range and first point of cell (r, c) of face f in the builder's cube.
quelvara4_data::anim::TileRange& range_of(quelvara4_data::anim::Anim& anim, int f) { return anim.tiles[std::size_t(f)].ranges[0]; }
std::size_t first_point(int r, int c) { return std::size_t(r * 13 + c) * 4; }

TEST(Q4Cube, WholeCubeGivesEveryCellItsSlot)
{
    auto background = cube::Background::from_anim(scene_files::cube_anim(), sizes());
    ASSERT_TRUE(background) << cube::message(background.error());
    for (std::uint32_t f = 0; f < 6; ++f) {
        for (std::uint32_t r = 0; r < 13; ++r) {
            for (std::uint32_t c = 0; c < 13; ++c) {
                auto const& cell = background->cell(f, r, c);
                EXPECT_EQ(cell, (cube::Cell { std::uint16_t(f), std::uint16_t(64 * c), std::uint16_t(scene_files::slot_row(int(r))) }))
                    << f << " " << r << " " << c;
            }
        }
    }
}

TEST(Q4Cube, MissingCellIsCounted)
{
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 3);
    range.indices.resize(range.indices.size() - 6); // face 3's last cell
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_FALSE(background);
    EXPECT_EQ(background.error(), (cube::CubeError { Kind::CellCount, {}, 1013 }));
    EXPECT_EQ(cube::message(background.error()), "1013 distinct cells, not 1014");
}

TEST(Q4Cube, EmptyAnimationHasNoCells)
{
    auto background = cube::Background::from_anim(quelvara4_data::anim::Anim {}, {});
    ASSERT_FALSE(background);
    EXPECT_EQ(cube::message(background.error()), "0 distinct cells, not 1014");
}

TEST(Q4Cube, CellMetTwiceKeepsTheLaterQuadAndCountsOnce)
{
    auto anim = scene_files::cube_anim();
    // Face 2's cell (0, 0) once more at the end of tile 5, pointing into
    // tile 5's slot of its cell (4, 7): the later quad wins.
    auto& range = range_of(anim, 5);
    quelvara4_data::anim::TileRange extra;
    scene_files::add_cell(extra, 2, 0, 0, 1024);
    scene_files::add_cell(extra, 5, 4, 7, 1024);
    auto base = std::uint32_t(range.points.size());
    range.points.insert(range.points.end(), extra.points.begin(), extra.points.begin() + 4);
    range.coords.insert(range.coords.end(), extra.coords.begin() + 4, extra.coords.end());
    for (std::uint32_t i : { 0u, 1u, 2u, 1u, 3u, 2u })
        range.indices.push_back(base + i);
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_TRUE(background) << cube::message(background.error());
    EXPECT_EQ(background->cell(2, 0, 0), (cube::Cell { 5, 64 * 7, std::uint16_t(scene_files::slot_row(4)) }));
}

TEST(Q4Cube, QuadOffThePlaneIsNotACell)
{
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 5);
    // All four corners of face 5's cells lie on x = 500: one at 499.99 is off it.
    range.points[first_point(6, 6) + 3][0] = 499.99f;
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_FALSE(background);
    EXPECT_EQ(background.error().kind, Kind::NotACell);
    EXPECT_EQ(cube::message(background.error()),
        "quad not a cube cell: face5.jpg [[500.0, -38.461548, -38.461548], [500.0, -38.461548, 38.461548], "
        "[500.0, 38.461548, -38.461548], [499.99, 38.461548, 38.461548]]");
}

TEST(Q4Cube, QuadOnPlaneFiveIsFaceFive)
{
    auto background = cube::Background::from_anim(scene_files::cube_anim(), sizes());
    ASSERT_TRUE(background);
    EXPECT_EQ(background->cell(5, 6, 6).tile, 5);
}

struct SpanCase {
    char const* name;
    double u_span; // in cells
    bool accepted;
};

class Q4CubeSpan : public ::testing::TestWithParam<SpanCase> { };

TEST_P(Q4CubeSpan, QuadMustSpanOneCell)
{
    auto const& param = GetParam();
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 2);
    // Face 2's cell (0, 0): U runs along x from −500; move the far corners.
    float far_x = float(-500.0 + 1000.0 / 13.0 * param.u_span);
    range.points[first_point(0, 0) + 1][0] = far_x;
    range.points[first_point(0, 0) + 3][0] = far_x;
    // The texture coordinates follow, at 60 texels a cell.
    float far_s = float((2.0 + 60.0 * param.u_span) / 1024.0);
    range.coords[first_point(0, 0) + 1][0] = far_s;
    range.coords[first_point(0, 0) + 3][0] = far_s;
    auto background = cube::Background::from_anim(anim, sizes());
    if (param.accepted) {
        EXPECT_TRUE(background) << cube::message(background.error());
    } else {
        ASSERT_FALSE(background);
        EXPECT_EQ(background.error().kind, Kind::NotACell);
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, Q4CubeSpan,
    ::testing::Values(SpanCase { "TwoCells", 2.0, false }, SpanCase { "JustOver", 1.0 + 0.00005, true },
        SpanCase { "JustUnder", 1.0 - 0.00005, true }, SpanCase { "TooShort", 0.999, false },
        SpanCase { "Half", 0.5, false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Q4Cube, SlotOffTheGridIsRefusedWithItsPlace)
{
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 1);
    // Cell (0, 1) of face 1: slot x 64 moved to 66.
    for (std::size_t k = 0; k < 4; ++k)
        range.coords[first_point(0, 1) + k][0] += 2.0f / 1024.0f;
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_FALSE(background);
    EXPECT_EQ(background.error(), (cube::CubeError { Kind::NotASlot, "face1.jpg at 66 768", 0 }));
    EXPECT_EQ(cube::message(background.error()), "cell texels not a slot: face1.jpg at 66 768");
}

TEST(Q4Cube, SlotOnTheGridIsStoredAsItIs)
{
    auto background = cube::Background::from_anim(scene_files::cube_anim(), sizes());
    ASSERT_TRUE(background);
    EXPECT_EQ(background->cell(1, 0, 1).x, 64);
}

TEST(Q4Cube, TexelsRunningRightToLeftAreRefused)
{
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 0);
    auto at = first_point(3, 4);
    std::swap(range.coords[at][0], range.coords[at + 1][0]);
    std::swap(range.coords[at + 2][0], range.coords[at + 3][0]);
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_FALSE(background);
    EXPECT_EQ(cube::message(background.error()), "cell texels not a slot: face0.jpg orientation");
}

TEST(Q4Cube, TileWithoutPictureIsRefused)
{
    auto few = sizes();
    few.resize(4);
    auto background = cube::Background::from_anim(scene_files::cube_anim(), few);
    ASSERT_FALSE(background);
    EXPECT_EQ(background.error(), (cube::CubeError { Kind::NotASlot, "tile 4 has no picture", 0 }));
}

// Indices past the points or the texture coordinates name no corner: the
// quad is refused before anything is read through them.
struct IndexCase {
    char const* name;
    std::size_t points_kept; // of face 4's range
    std::size_t coords_kept;
    std::uint32_t index;     // put in place of the first cell's third index
};

class Q4CubeIndex : public ::testing::TestWithParam<IndexCase> { };

TEST_P(Q4CubeIndex, IndexPastTheListsIsNotACell)
{
    auto const& param = GetParam();
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 4);
    range.points.resize(param.points_kept);
    range.coords.resize(param.coords_kept);
    range.indices[2] = param.index;
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_FALSE(background);
    EXPECT_EQ(background.error().kind, Kind::NotACell);
    EXPECT_NE(background.error().text.find("face4.jpg index"), std::string::npos) << background.error().text;
}

INSTANTIATE_TEST_SUITE_P(Indices, Q4CubeIndex,
    ::testing::Values(IndexCase { "PastPoints", 676, 676, 676 }, IndexCase { "Huge", 676, 676, 0xFFFFFFFF },
        IndexCase { "PastCoords", 676, 3, 3 }, IndexCase { "NoPoints", 0, 676, 2 }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Q4Cube, ShortLastChunkMustStillBeACell)
{
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 0);
    range.indices.push_back(0); // a chunk of one index: one corner is no cell
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_FALSE(background);
    EXPECT_EQ(background.error().kind, Kind::NotACell);
}

TEST(Q4Cube, NotANumberCornersAreRefused)
{
    auto anim = scene_files::cube_anim();
    auto& range = range_of(anim, 2);
    range.points[first_point(5, 5) + 2][1] = std::nanf("");
    range.coords[first_point(5, 6)][0] = std::nanf("");
    auto background = cube::Background::from_anim(anim, sizes());
    ASSERT_FALSE(background);
}

// The ray-caster oracle: every texel of tile f at (x, y) says where it is:
// R = 13f + x / 64, G = (y / 64) × 16 + (x mod 64) / 4, B = (y mod 64) × 4 + x mod 4.
std::vector<std::uint8_t> telling_tile(std::uint32_t f, std::uint32_t size)
{
    std::vector<std::uint8_t> rgb(std::size_t(size) * size * 3);
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            auto* t = &rgb[(std::size_t(y) * size + x) * 3];
            t[0] = std::uint8_t(13 * f + x / 64);
            t[1] = std::uint8_t((y / 64) * 16 + (x % 64) / 4);
            t[2] = std::uint8_t((y % 64) * 4 + x % 4);
        }
    }
    return rgb;
}

// Where a ray from the origin meets the cube, found by testing the six face
// squares one by one (no axis shortcut): face and (u, v).
std::optional<std::tuple<int, double, double>> cast(double dx, double dy, double dz)
{
    std::optional<std::tuple<int, double, double>> best;
    double best_t = 1e300;
    for (int f = 0; f < 6; ++f) {
        auto const& frame = scene_files::face_frames()[std::size_t(f)];
        // Plane normal: U × V; the plane holds the origin corner.
        std::array<double, 3> u { frame.u[0], frame.u[1], frame.u[2] };
        std::array<double, 3> v { frame.v[0], frame.v[1], frame.v[2] };
        std::array<double, 3> n { u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0] };
        double denom = n[0] * dx + n[1] * dy + n[2] * dz;
        if (denom == 0)
            continue;
        double t = (n[0] * frame.origin[0] + n[1] * frame.origin[1] + n[2] * frame.origin[2]) / denom;
        if (t <= 0)
            continue;
        std::array<double, 3> p { t * dx - frame.origin[0], t * dy - frame.origin[1], t * dz - frame.origin[2] };
        double fu = (p[0] * u[0] + p[1] * u[1] + p[2] * u[2]) / 1e6;
        double fv = (p[0] * v[0] + p[1] * v[1] + p[2] * v[2]) / 1e6;
        if (fu < 0 || fu > 1 || fv < 0 || fv > 1 || t >= best_t)
            continue;
        best_t = t;
        best = std::tuple { f, fu, fv };
    }
    return best;
}

TEST(Q4Cube, FacePicturesAgreeWithARayCaster)
{
    constexpr std::uint32_t kSize = 1024;
    auto background = cube::Background::from_anim(scene_files::cube_anim(kSize), sizes(kSize));
    ASSERT_TRUE(background);
    std::vector<std::vector<std::uint8_t>> tiles;
    std::vector<cube::RgbPicture> pictures;
    for (std::uint32_t f = 0; f < 6; ++f)
        tiles.push_back(telling_tile(f, kSize));
    for (auto const& t : tiles)
        pictures.push_back({ t, kSize, kSize });
    auto faces = cube::face_pictures(*background, pictures);

    std::mt19937 random(58);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    int checked = 0;
    for (int n = 0; n < 20000; ++n) {
        double dx = component(random), dy = component(random), dz = component(random);
        auto expected = cast(dx, dy, dz);
        auto point = cube::face_point(dx, dy, dz);
        ASSERT_TRUE(expected && point);
        auto [face, u, v] = *expected;
        ASSERT_EQ(int(point->face), face);
        ASSERT_NEAR(point->u, u, 1e-9);
        ASSERT_NEAR(point->v, v, 1e-9);
        // The cell and the texel within its 60 × 60 picture; texels near a
        // texel edge are left out, where rounding may pick either side.
        double cu = u * 13 * 60, cv = v * 13 * 60;
        if (std::fabs(cu - std::round(cu)) < 1e-6 || std::fabs(cv - std::round(cv)) < 1e-6)
            continue;
        int c = std::min(int(u * 13), 12), r = std::min(int(v * 13), 12);
        int l = 2 + int(cu - c * 60.0);
        int k = 2 + 59 - int(cv - r * 60.0);
        std::uint32_t pixel = faces[std::size_t(face)][std::size_t(768 - 64 * r + k) * 832 + std::size_t(64 * c + l)];
        std::uint32_t tile_row = scene_files::slot_row(r) / 64;
        ASSERT_EQ(pixel >> 16, std::uint32_t(13 * face + c));
        ASSERT_EQ((pixel >> 8) & 0xFF, tile_row * 16 + std::uint32_t(l) / 4);
        ASSERT_EQ(pixel & 0xFF, std::uint32_t(k) * 4 + std::uint32_t(l) % 4);
        ++checked;
    }
    EXPECT_GT(checked, 19000);
}

TEST(Q4Cube, FacePicturesLeaveTexelsOutsideTheTileBlack)
{
    // Tiles of 832 × 800: the slots of the top cell row reach past the
    // picture's 800 rows... and of 900 × 900 every texel is there.
    auto anim = scene_files::cube_anim(1024);
    auto background = cube::Background::from_anim(anim, sizes(1024));
    ASSERT_TRUE(background);
    std::vector<std::uint8_t> white(std::size_t(832) * 800 * 3, 0xFF);
    std::vector<cube::RgbPicture> pictures(6, cube::RgbPicture { white, 832, 800 });
    auto faces = cube::face_pictures(*background, pictures);
    EXPECT_EQ(faces[0].size(), std::size_t(832) * 832);
    // Cell row 0 sits at rows 768 .. 831 of the tile, past its 800 rows from row 800 on.
    EXPECT_EQ(faces[0][std::size_t(799) * 832], 0xFFFFFFu);
    EXPECT_EQ(faces[0][std::size_t(800) * 832], 0u);
    // A picture whose bytes fall short gives only what it holds.
    std::vector<cube::RgbPicture> short_pictures(6, cube::RgbPicture { std::span(white).first(10), 832, 800 });
    auto shorted = cube::face_pictures(*background, short_pictures);
    EXPECT_EQ(shorted[0][0], 0u);
}

TEST(Q4Cube, FillFacePicturesWritesOverKeptBuffersAlike)
{
    // Buffers kept from a former warp, full of other pixels (and one of the
    // wrong size), give the fresh pictures with 1, 2 and 8 threads: the texels
    // outside the tile pictures are written black, not left as they were.
    auto background = cube::Background::from_anim(scene_files::cube_anim(1024), sizes(1024));
    ASSERT_TRUE(background);
    std::vector<std::uint8_t> tile(std::size_t(832) * 800 * 3);
    for (std::size_t i = 0; i < tile.size(); ++i)
        tile[i] = static_cast<std::uint8_t>(i * 7 + i / 2497);
    std::vector<cube::RgbPicture> pictures(6, cube::RgbPicture { tile, 832, 800 });
    pictures[4] = cube::RgbPicture { std::span(tile).first(1000), 832, 800 };
    auto const fresh = cube::face_pictures(*background, pictures);
    for (std::size_t threads : { 1, 2, 8 }) {
        quelvara_base::ParallelismOverride parallelism(threads);
        std::array<cube::FacePicture, cube::kFaces> kept;
        for (auto& face : kept)
            face.assign(std::size_t(832) * 832, 0xDEADBEEF);
        kept[3].assign(17, 0x12345678);
        auto const* data = kept[0].data();
        cube::fill_face_pictures(*background, pictures, kept);
        EXPECT_EQ(kept[0].data(), data) << "a kept buffer of the right size is reused";
        for (std::size_t f = 0; f < cube::kFaces; ++f)
            EXPECT_EQ(kept[f], fresh[f]) << "face " << f << ", " << threads << " threads";
    }
    EXPECT_EQ(fresh[0][std::size_t(800) * 832], 0u);
    EXPECT_EQ(fresh[4][std::size_t(700) * 832], 0u);
}

TEST(Q4Cube, FacePointTiesGoToYThenZ)
{
    auto p = cube::face_point(1, 1, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->face, 0u);
    auto z = cube::face_point(0, 0, -2);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->face, 2u);
    EXPECT_EQ(z->u, 0.5);
    EXPECT_EQ(z->v, 0.5);
    auto xz = cube::face_point(1, 0, 1);
    ASSERT_TRUE(xz);
    EXPECT_EQ(xz->face, 3u);
    EXPECT_FALSE(cube::face_point(0, 0, 0));
    EXPECT_FALSE(cube::face_point(std::nan(""), 0, 0));
}

TEST(Q4Cube, BlockTrianglesOfAGrid)
{
    auto t = cube::block_triangles(2, 0, 0, 16);
    using T = cube::Triangle;
    EXPECT_EQ(t[0], (T { { { -500, -500, -500 }, { -437.5f, -500, -500 }, { -500, -437.5f, -500 } } }));
    EXPECT_EQ(t[1], (T { { { -437.5f, -500, -500 }, { -437.5f, -437.5f, -500 }, { -500, -437.5f, -500 } } }));
    auto past = cube::block_triangles(6, 0, 0, 16);
    EXPECT_EQ(past[0], T {});
}

} // namespace

} // namespace scene_cube_test
