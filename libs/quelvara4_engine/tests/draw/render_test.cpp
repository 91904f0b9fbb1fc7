// The processor's renderer: row bands, the panorama against the cube's
// mapping, meshes painted once a call, and sprites.
#include "quelvara4_engine/draw/render.h"
#include "quelvara4_engine/draw/render_sprite.h"

#include "quelvara_base/parallelism.h"

#include "test_pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

namespace draw_render_test {

namespace {

namespace render = quelvara4_engine::render;
namespace sprite = quelvara4_engine::sprite;
namespace camera = quelvara4_engine::camera;
namespace cube = quelvara4_engine::cube;
using quelvara4_engine::package::Picture;

constexpr float kFov = float(std::numbers::pi / 3);

struct BandCase {
    std::uint32_t width;
    std::uint32_t height;
    std::optional<std::size_t> threads;
    std::size_t bands;
};

class Q4RenderBands : public ::testing::TestWithParam<BandCase> { };

TEST_P(Q4RenderBands, CutsLargeImagesOnly)
{
    auto const& p = GetParam();
    quelvara_base::ParallelismOverride threads(p.threads);
    std::vector<std::uint32_t> pixels(std::size_t(p.width) * p.height);
    std::vector<std::atomic<int>> calls(p.height);
    auto bands = render::rows_of(pixels, p.width, p.height, std::uint64_t(p.width) * p.height,
        [&](std::uint32_t r, std::span<std::uint32_t> row) {
            calls[r]++;
            for (auto& px : row)
                px = r;
        });
    EXPECT_EQ(bands, p.bands);
    for (std::uint32_t r = 0; r < p.height; ++r) {
        ASSERT_EQ(calls[r].load(), 1) << r;
        ASSERT_EQ(pixels[std::size_t(r) * p.width], r);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Q4RenderBands,
    ::testing::Values(BandCase { 316, 316, 8, 1 }, BandCase { 317, 316, 8, 8 }, BandCase { 317, 316, 2, 2 },
        BandCase { 317, 316, 16, 8 }, BandCase { 317, 316, 1, 1 }, BandCase { 317, 316, std::nullopt, 1 },
        BandCase { 20000, 7, 8, 7 }));

TEST(Q4RenderBands, ShortBufferDrawsNothing)
{
    std::vector<std::uint32_t> pixels(10);
    int calls = 0;
    EXPECT_EQ(render::rows_of(pixels, 4, 4, 16, [&](std::uint32_t, std::span<std::uint32_t>) { ++calls; }), 0u);
    EXPECT_EQ(calls, 0);
}

// Face pictures whose every cell block is one colour: (40f, 19c, 19r).
std::array<cube::FacePicture, cube::kFaces> flat_cells()
{
    std::array<cube::FacePicture, cube::kFaces> faces;
    for (std::uint32_t f = 0; f < 6; ++f) {
        faces[f].resize(832 * 832);
        for (std::uint32_t y = 0; y < 832; ++y) {
            for (std::uint32_t x = 0; x < 832; ++x) {
                std::uint32_t r = 12 - y / 64, c = x / 64;
                faces[f][y * 832 + x] = (40 * f << 16) | (19 * c << 8) | (19 * r);
            }
        }
    }
    return faces;
}

struct View {
    float yaw;
    float pitch;
};

class Q4RenderPanorama : public ::testing::TestWithParam<View> { };

TEST_P(Q4RenderPanorama, PixelsShowTheCellTheirRayMeets)
{
    auto faces = flat_cells();
    constexpr std::uint32_t kW = 160, kH = 120;
    auto cam = camera::Camera::frame(GetParam().yaw, GetParam().pitch, kW, kH, kFov);
    std::vector<std::uint32_t> out(kW * kH, 0xDEADBEEF);
    render::render(cam, faces, out);
    int checked = 0;
    for (std::uint32_t r = 0; r < kH; ++r) {
        for (std::uint32_t c = 0; c < kW; ++c) {
            // The camera's own ray through the pixel centre, its y from the bottom.
            double vx = ((c + 0.5) / kW * 2 - 1) / cam.projection[0];
            double vy = (1 - (r + 0.5) / kH * 2) / cam.projection[5];
            // The same direction up to scale: the view-space z is 1 / P[11].
            auto d = cam.to_world({ vx, vy, 1 / double(cam.projection[11]) });
            auto point = cube::face_point(d[0], d[1], d[2]);
            ASSERT_TRUE(point);
            double u13 = point->u * 13, v13 = point->v * 13;
            // Away from cell edges, where the filter mixes two cells.
            if (std::fabs(u13 - std::round(u13)) < 0.1 || std::fabs(v13 - std::round(v13)) < 0.1)
                continue;
            std::uint32_t cc = std::uint32_t(u13), cr = std::uint32_t(v13);
            ASSERT_EQ(out[r * kW + c], (40 * point->face << 16) | (19 * cc << 8) | (19 * cr)) << r << " " << c;
            ++checked;
        }
    }
    EXPECT_GT(checked, int(kW * kH / 2));
}

INSTANTIATE_TEST_SUITE_P(Views, Q4RenderPanorama,
    ::testing::Values(View { 0, 0 }, View { 45, 10 }, View { -100, 44 }, View { 170, -55 }, View { 300, 30 }));

TEST(Q4RenderPanorama, BandsDrawTheSameAsOneThread)
{
    auto faces = flat_cells();
    auto cam = camera::Camera::frame(33, 12, 400, 300, kFov);
    std::vector<std::uint32_t> one(400 * 300), many(400 * 300);
    {
        quelvara_base::ParallelismOverride threads(1);
        render::render(cam, faces, one);
    }
    {
        quelvara_base::ParallelismOverride threads(8);
        render::render(cam, faces, many);
    }
    EXPECT_EQ(one, many);
}

TEST(Q4RenderPanorama, FilterBlendsNeighbouringTexels)
{
    // A face whose texels alternate columns of 0 and 200 red: the filter
    // gives values between, never outside.
    std::array<cube::FacePicture, cube::kFaces> faces;
    for (auto& f : faces) {
        f.resize(832 * 832);
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = (i % 2 == 0 ? 200u : 0u) << 16;
    }
    auto cam = camera::Camera::frame(0, 0, 64, 48, kFov);
    std::vector<std::uint32_t> out(64 * 48);
    render::render(cam, faces, out);
    bool between = false;
    for (auto px : out) {
        EXPECT_LE(px >> 16, 200u);
        EXPECT_EQ(px & 0xFFFF, 0u);
        between |= (px >> 16) > 0 && (px >> 16) < 200;
    }
    EXPECT_TRUE(between);
}

using quelvara4_engine::test_pictures::solid;

// Two triangles covering the middle of the view at depth 100, the first
// the left half-square, the second the whole square.
const std::vector<camera::Vec3> kSquare { { -20, -20, -100 }, { 20, -20, -100 }, { -20, 20, -100 }, { 20, 20, -100 } };
const std::vector<std::array<float, 2>> kCoords { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };

TEST(Q4RenderMesh, EarlierTriangleOwnsSharedPixels)
{
    auto cam = camera::Camera::frame(0, 0, 64, 48, kFov);
    std::vector<std::uint32_t> pixels(64 * 48, 0);
    render::MeshCache cache;
    auto half_red = solid(2, 2, 0x800000FF); // red at half alpha
    std::vector<std::uint32_t> indices { 0, 1, 2, 0, 1, 2, 1, 3, 2 };
    render::draw_mesh(cam, kSquare, kCoords, indices, half_red, pixels, cache);
    EXPECT_EQ(cache.stamp, 1u);
    // The centre lies on both (the diagonal and twice the first triangle):
    // blended once.
    auto centre = pixels[24 * 64 + 31];
    EXPECT_EQ(centre, 0x800000u);
    std::size_t painted = std::count(pixels.begin(), pixels.end(), 0x800000u);
    EXPECT_GT(painted, 20u);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u) + painted, pixels.size());
    // A second call blends over again.
    render::draw_mesh(cam, kSquare, kCoords, indices, half_red, pixels, cache);
    EXPECT_EQ(cache.stamp, 2u);
    EXPECT_EQ(pixels[24 * 64 + 31], 0xC00000u);
}

TEST(Q4RenderMesh, CornerBehindTheViewerPaintsOnlyWhereItsRaysMeet)
{
    auto cam = camera::Camera::frame(0, 0, 64, 48, kFov);
    std::array<camera::Vec3, 3> corners { camera::Vec3 { -5, -5, -10 }, camera::Vec3 { 5, -5, -10 }, camera::Vec3 { 0, 0, 50 } };
    auto box = render::triangle_box(cam, corners);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (render::PixelBox { 0, 64, 0, 48 }));
    std::vector<std::uint32_t> pixels(64 * 48, 0);
    render::MeshCache cache;
    std::vector<camera::Vec3> positions(corners.begin(), corners.end());
    render::draw_mesh(cam, positions, kCoords, std::vector<std::uint32_t> { 0, 1, 2 }, solid(1, 1, 0xFF00FF00), pixels, cache);
    std::size_t painted = std::count(pixels.begin(), pixels.end(), 0x00FF00u);
    EXPECT_GT(painted, 0u);
    EXPECT_LT(painted, pixels.size() / 2);
    // The top rows look above the triangle, which stays below the line of sight.
    for (std::uint32_t c = 0; c < 64; ++c)
        EXPECT_EQ(pixels[c], 0u);
}

// The square mirrored behind the viewer at yaw 0, and a triangle reaching
// from the front to behind: the back square paints nothing unless the view
// turns to it, and adds nothing to the front's pixels.
struct BehindCase {
    float yaw;
    bool back_seen;
};

class Q4RenderMeshBehind : public ::testing::TestWithParam<BehindCase> { };

TEST_P(Q4RenderMeshBehind, TrianglesBehindTheEyePaintNothing)
{
    auto cam = camera::Camera::frame(GetParam().yaw, 0, 64, 48, kFov);
    std::vector<camera::Vec3> positions = kSquare;
    for (auto const& p : kSquare)
        positions.push_back({ p[0], p[1], -p[2] });
    positions.push_back({ 0, 0, 50 });
    std::vector<std::array<float, 2>> coords = kCoords;
    coords.insert(coords.end(), kCoords.begin(), kCoords.end());
    coords.push_back({ 0.5f, 0.5f });
    auto const picture = solid(2, 2, 0xFF4080FF);
    std::vector<std::uint32_t> const back { 4, 5, 6, 5, 7, 6 };
    std::vector<std::uint32_t> const front { 0, 1, 8 };
    std::vector<std::uint32_t> both = front;
    both.insert(both.end(), back.begin(), back.end());

    auto draw = [&](std::vector<std::uint32_t> const& indices) {
        std::vector<std::uint32_t> pixels(64 * 48, 0x123456);
        render::MeshCache cache;
        render::draw_mesh(cam, positions, coords, indices, picture, pixels, cache);
        return std::size_t(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0x123456u; }));
    };
    // The frame key's test of a triangle agrees: the back square's show
    // exactly when they paint; the one reaching from the front always may.
    auto const shows = [&](std::vector<std::uint32_t> const& indices, std::size_t i) {
        return render::triangle_shows(cam, { positions[indices[i]], positions[indices[i + 1]], positions[indices[i + 2]] });
    };
    EXPECT_EQ(shows(back, 0) || shows(back, 3), GetParam().back_seen);
    EXPECT_TRUE(shows(front, 0));
    std::size_t const back_painted = draw(back);
    if (GetParam().back_seen) {
        EXPECT_GT(back_painted, 100u);
    } else {
        EXPECT_EQ(back_painted, 0u);
        EXPECT_EQ(draw(both), draw(front));
        EXPECT_GT(draw(front), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Q4RenderMesh, Q4RenderMeshBehind,
    ::testing::Values(BehindCase { 0, false }, BehindCase { 180, true }, BehindCase { -180, true }, BehindCase { 10, false }));

TEST(Q4RenderMesh, IndicesPastTheListsAndFlatTrianglesAreSafe)
{
    auto cam = camera::Camera::frame(0, 0, 64, 48, kFov);
    std::vector<std::uint32_t> pixels(64 * 48, 0);
    render::MeshCache cache;
    auto picture = solid(1, 1, 0xFF0000FF);
    // Two indices past the positions read the origin: a triangle through the viewer.
    render::draw_mesh(cam, kSquare, kCoords, std::vector<std::uint32_t> { 0, 90, 4000000000u, 0, 0, 1, 7 }, picture, pixels, cache);
    render::draw_mesh(cam, {}, {}, std::vector<std::uint32_t> { 0, 1 }, picture, pixels, cache);
    render::draw_mesh(cam, kSquare, {}, std::vector<std::uint32_t> { 0, 1, 2 }, Picture {}, pixels, cache);
    EXPECT_EQ(cache.stamp, 3u);
    std::vector<std::uint32_t> short_frame(10);
    render::draw_mesh(cam, kSquare, kCoords, std::vector<std::uint32_t> { 0, 1, 2 }, picture, short_frame, cache);
    EXPECT_EQ(short_frame, std::vector<std::uint32_t>(10, 0));
}

TEST(Q4RenderMesh, StampRestartsBeforeItWraps)
{
    auto cam = camera::Camera::frame(0, 0, 8, 8, kFov);
    std::vector<std::uint32_t> pixels(64, 0);
    render::MeshCache cache;
    cache.stamps.assign(64, 0xFFFFFFFF);
    cache.stamp = 0xFFFFFFFF;
    render::draw_mesh(cam, kSquare, kCoords, std::vector<std::uint32_t> { 0, 1, 2, 1, 3, 2 }, solid(1, 1, 0xFFFFFFFF), pixels, cache);
    EXPECT_EQ(cache.stamp, 1u);
    EXPECT_EQ(pixels[4 * 8 + 4], 0xFFFFFFu);
}

TEST(Q4RenderSprite, HalfPixelPositionFilters)
{
    // A 2 × 1 sprite: an opaque white texel and an opaque black one.
    Picture p;
    p.width = 2;
    p.height = 1;
    p.texels = { 255, 255, 255, 255, 0, 0, 0, 255 };
    std::vector<std::uint32_t> at_whole(32 * 4, 0x0000FF), at_half(32 * 4, 0x0000FF);
    sprite::draw(p, { 0, 0, 2, 1 }, 10.0, 1.0, at_whole, 32, 4);
    EXPECT_EQ(at_whole[32 + 10], 0xFFFFFFu);
    EXPECT_EQ(at_whole[32 + 11], 0x000000u);
    EXPECT_EQ(at_whole[32 + 12], 0x0000FFu);
    sprite::draw(p, { 0, 0, 2, 1 }, 10.5, 1.0, at_half, 32, 4);
    // Columns 10 and 11 (their centres lie inside 10.5 .. 12.5) sample
    // half-way: column 10 between the repeated left edge and white, column 11
    // between white and black.
    EXPECT_EQ(at_half[32 + 9], 0x0000FFu);
    EXPECT_EQ(at_half[32 + 10], 0xFFFFFFu);
    EXPECT_EQ(at_half[32 + 11], 0x808080u);
    EXPECT_EQ(at_half[32 + 12], 0x0000FFu);
}

TEST(Q4RenderSprite, SampleFadesPastRightAndTopRepeatsLeftAndBottom)
{
    auto p = solid(2, 2, 0xFF102030);
    EXPECT_EQ(sprite::sample(p, 0, 0), 0xFF102030u);
    EXPECT_EQ(sprite::sample(p, 2, 0), 0u);       // past the right edge
    EXPECT_EQ(sprite::sample(p, 0, -1), 0u);      // above the top
    EXPECT_EQ(sprite::sample(p, -3, 0), 0xFF102030u); // the left edge repeats
    EXPECT_EQ(sprite::sample(p, 0, 9), 0xFF102030u);  // so does the bottom
    EXPECT_EQ(sprite::sample(Picture {}, 0, 0), 0u);
}

TEST(Q4RenderSprite, ClipsToTheFrame)
{
    auto p = solid(8, 8, 0xFF00FF00);
    std::vector<std::uint32_t> pixels(4 * 4, 0);
    sprite::draw(p, { 0, 0, 8, 8 }, -2, -2, pixels, 4, 4);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x00FF00u), 16);
    sprite::draw(p, { 0, 0, 8, 8 }, 1e300, -1e300, pixels, 4, 4);
}

TEST(Q4RenderSprite, BlendRoundsEachChannel)
{
    EXPECT_EQ(render::blend(0xFF0A141E, 0x123456), 0x1E140Au);
    EXPECT_EQ(render::blend(0x000A141E, 0x123456), 0x123456u);
    EXPECT_EQ(render::blend(0x80FFFFFF, 0x000000), 0x808080u);
}

} // namespace

} // namespace draw_render_test
