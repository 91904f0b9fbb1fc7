// The panorama's four-pixel form against the one-pixel form, bit for bit:
// views on the faces' diagonals and poles (where the face choice ties),
// widths that leave a remainder, and faces of noise so that every filter
// weight shows.
#include "quelvara4_engine/draw/render.h"

#include <gtest/gtest.h>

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

} // namespace

} // namespace draw_render_lanes_test
