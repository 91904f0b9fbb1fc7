// The panorama's and the mesh ray test's four-pixel forms against their
// one-pixel forms, bit for bit: views on the faces' diagonals and poles
// (where the face choice ties), widths that leave a remainder, meshes whose
// triangles meet the eye or overflow, and pictures of noise so that every
// filter weight shows.
#include "quelvara4_engine/draw/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace draw_render_lanes_test {

namespace {

namespace render = quelvara4_engine::render;
namespace camera = quelvara4_engine::camera;
namespace cube = quelvara4_engine::cube;

struct View {
    float yaw;
    float pitch;
    std::uint32_t width;
    std::uint32_t height;
    float fov;
};

class Q4RenderLanes : public ::testing::TestWithParam<View> { };

std::array<cube::FacePicture, cube::kFaces> const& noise()
{
    static auto const faces = [] {
        std::array<cube::FacePicture, cube::kFaces> f;
        for (std::uint32_t k = 0; k < cube::kFaces; ++k) {
            f[k].resize(std::size_t(cube::kFacePixels) * cube::kFacePixels);
            for (std::size_t i = 0; i < f[k].size(); ++i)
                f[k][i] = std::uint32_t(i * 2654435761u + k * 977u) & 0xFFFFFF;
        }
        return f;
    }();
    return faces;
}

TEST_P(Q4RenderLanes, SamePixelsAsOneAtATime)
{
    auto const& v = GetParam();
    auto cam = camera::Camera::frame(v.yaw, v.pitch, v.width, v.height, v.fov);
    render::FaceViews views;
    for (std::size_t f = 0; f < views.size(); ++f)
        views[f] = noise()[f];
    std::vector<std::uint32_t> lanes(std::size_t(v.width) * v.height, 1), plain(lanes.size(), 2);
    render::render(cam, views, lanes);
    render::render_plain(cam, views, plain);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < lanes.size(); ++i)
        differ += lanes[i] != plain[i];
    EXPECT_EQ(differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Views, Q4RenderLanes,
    ::testing::Values(View { 0, 0, 97, 61, 1.1f }, View { 45, 0, 64, 48, 1.5f }, View { -135, 35.26439f, 101, 77, 1.2f },
        View { 135, -35.26439f, 66, 50, 2.5f }, View { 12.7f, 90, 63, 47, 1.0f }, View { 179.9f, -90, 40, 30, 3.0f },
        View { -90, 0.001f, 3, 2, 0.7f }, View { 33, 12, 400, 300, 1.0471976f }));

// A face shorter than a whole picture gives black in both forms.
TEST(Q4RenderLanesShort, ShortFaceIsBlackInBoth)
{
    auto cam = camera::Camera::frame(0, 0, 41, 31, 1.2f);
    render::FaceViews views;
    for (std::size_t f = 0; f < views.size(); ++f)
        views[f] = noise()[f];
    views[2] = views[2].first(100); // the face ahead
    std::vector<std::uint32_t> lanes(41 * 31, 1), plain(lanes.size(), 2);
    render::render(cam, views, lanes);
    render::render_plain(cam, views, plain);
    EXPECT_EQ(lanes, plain);
    EXPECT_EQ(lanes[15 * 41 + 20], 0u);
}

// Meshes for the ray test's two forms: a ring of quads around the viewer
// (triangles beside and behind the eye, whose boxes are the whole frame), a
// square ahead whose triangles share pixels, triangles through the eye, flat
// ones, indices past the lists, and corners far or odd enough that the
// test's numbers overflow or are not finite; two triangles meet on the
// view's middle column, where rays run along their shared edge.
struct Mesh {
    std::vector<camera::Vec3> positions;
    std::vector<std::array<float, 2>> coords;
    std::vector<std::uint32_t> indices;
};

Mesh ring(int quads, float low, float high, float radius)
{
    Mesh m;
    for (int k = 0; k <= quads; ++k) {
        double const a = 2 * std::numbers::pi * k / quads;
        float const x = float(radius * std::cos(a)), z = float(radius * std::sin(a));
        m.positions.push_back({ x, low, z });
        m.positions.push_back({ x, high, z });
        m.coords.push_back({ float(k) / float(quads), 0 });
        m.coords.push_back({ float(k) / float(quads), 1 });
    }
    for (std::uint32_t k = 0; k < std::uint32_t(quads); ++k) {
        std::uint32_t const i = 2 * k;
        m.indices.insert(m.indices.end(), { i, i + 2, i + 1, i + 2, i + 3, i + 1 });
    }
    return m;
}

Mesh odd()
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Mesh m;
    m.positions = { { -20, -20, -100 }, { 20, -20, -100 }, { -20, 20, -100 }, { 20, 20, -100 }, // the square ahead
        { -5, -5, -10 }, { 5, -5, -10 }, { 0, 0, 50 },                                          // reaching behind
        { 3e38f, 1, -1 }, { -3e38f, 2, -1 }, { 0, 3e38f, -2 },                                   // overflowing
        { inf, 0, -5 }, { 0, nan, -5 }, { 1, 1, -1e-30f },                                       // not finite
        { 1e-30f, 0, -1e-30f }, { 0, 1e-30f, -1e-30f },                                         // tiny
        { -20, 0, -100 }, { 0, -20, -100 }, { 0, 20, -100 }, { 20, 0, -100 } }; // an edge on the middle column
    for (std::size_t i = 0; i < m.positions.size(); ++i)
        m.coords.push_back({ float(i % 4) / 3, float(i % 3) / 2 });
    m.indices = { 15, 16, 17, 18, 17, 16, 0, 1, 2, 0, 1, 2, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 1, 2, 11, 0, 3, 12, 13, 14, 0, 99, 3, 0, 0,
        1, 6, 5, 4 };
    return m;
}

// A picture of noise, so that every weight shows in the filter.
quelvara4_engine::package::Picture noise_picture(std::uint32_t w, std::uint32_t h)
{
    quelvara4_engine::package::Picture p;
    p.width = w;
    p.height = h;
    for (std::uint32_t i = 0; i < w * h * 4; ++i)
        p.texels.push_back(std::uint8_t((i * 2654435761u) >> 13));
    return p;
}

// Views whose widths leave each remainder of four, so that a box's last
// pixels take the one-pixel form.
std::vector<View> mesh_views()
{
    return { { 0, 5, 97, 61, 1.1f }, { 7, -3, 64, 48, 1.1f }, { 90, 0, 101, 77, 1.1f }, { 181, 12, 3, 2, 1.1f }, { -45, 30, 66, 50, 1.1f },
        { 13, 0, 5, 9, 1.1f }, { 200, -8, 130, 70, 1.1f } };
}

std::vector<Mesh> meshes() { return { ring(16, 20, 60, 300), ring(5, -40, 30, 50), odd() }; }

class Q4RenderMeshLanes : public ::testing::TestWithParam<View> { };

TEST_P(Q4RenderMeshLanes, SamePixelsAndStampsAsOneAtATime)
{
    auto const& v = GetParam();
    auto cam = camera::Camera::frame(v.yaw, v.pitch, v.width, v.height, v.fov);
    auto const picture = noise_picture(7, 5);
    std::size_t painted = 0;
    for (auto const& m : meshes()) {
        std::vector<std::uint32_t> lanes(std::size_t(v.width) * v.height, 0x123456), plain(lanes);
        render::MeshCache lane_cache, plain_cache;
        // Twice: the second call blends over the first.
        for (int k = 0; k < 2; ++k) {
            render::draw_mesh(cam, m.positions, m.coords, m.indices, picture, lanes, lane_cache);
            render::draw_mesh_plain(cam, m.positions, m.coords, m.indices, picture, plain, plain_cache);
        }
        EXPECT_EQ(lanes, plain);
        EXPECT_EQ(lane_cache.stamps, plain_cache.stamps);
        painted += std::size_t(std::count_if(plain.begin(), plain.end(), [](std::uint32_t p) { return p != 0x123456u; }));
    }
    EXPECT_GT(painted, 0u);
}

INSTANTIATE_TEST_SUITE_P(Views, Q4RenderMeshLanes, ::testing::ValuesIn(mesh_views()));

} // namespace

} // namespace draw_render_lanes_test
