// The HD panorama's eight- and sixteen-pixel forms against the one-pixel
// form, bit for bit: cameras in each precision mode, yaws and pitches on the
// faces' diagonals and poles (where the face choice ties), zooms from wide to
// narrow, rolled views, views with positions right on texel boundaries,
// widths that leave every tail length after the groups, plain and doubled faces of noise (sharpened too, so that every
// filter weight shows), views along the axes whose rays meet whole
// positions or have zero, tiny or huge components, and one against several
// workers.
#include "quelvara2_engine/hd/panorama.h"

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/hd/workers.h"

#include "noise_faces.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace hd_panorama_lanes_test {

namespace {

using namespace quelvara2_engine;
using namespace hd::testing;

struct View {
    std::uint8_t fpu;
    float yaw, pitch, roll;
    float fov; // 0: the camera's own
    std::size_t width, height;
    double scale, x_offset;
    bool doubled;
};

class Q2HdPanoramaLanes : public ::testing::TestWithParam<View> { };

hd::HdPanorama const& panorama(bool doubled)
{
    static auto const make = [](bool d) {
        static Faces const faces = noise_faces(128, 4242);
        auto pano = std::make_unique<hd::HdPanorama>(128);
        std::array<std::uint8_t, 6> options {};
        options[0] = d;
        options[1] = 1;
        (void)pano->update(spans(faces), options);
        return pano;
    };
    static auto const plain = make(false), twice = make(true);
    return doubled ? *twice : *plain;
}

std::size_t differing(std::vector<std::uint32_t> const& a, std::vector<std::uint32_t> const& b)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

TEST_P(Q2HdPanoramaLanes, SamePixelsAsOneAtATime)
{
    auto const& v = GetParam();
    camera::Camera cam(v.fpu, 640, 480);
    if (v.fov != 0)
        cam.set_fov(640, 480, v.fov);
    cam.enter(v.yaw, v.pitch);
    if (v.roll != 0)
        cam.roll(v.roll);
    auto const view = hd::hd_view(cam, v.scale, v.x_offset);
    auto const& pano = panorama(v.doubled);
    std::vector<std::uint32_t> one(v.width * v.height, 1);
    ASSERT_TRUE(pano.render_with(hd::HdLanes::One, view, v.width, v.height, one));
    for (auto lanes : { hd::HdLanes::Avx2, hd::HdLanes::Avx512, hd::HdLanes::Widest }) {
        SCOPED_TRACE(static_cast<int>(lanes));
        std::vector<std::uint32_t> wide(one.size(), 2);
        ASSERT_TRUE(pano.render_with(lanes, view, v.width, v.height, wide));
        EXPECT_EQ(differing(wide, one), 0u);
    }
    // Pictures large enough for the workers: one, two and seven of them.
    if (v.width * v.height >= hd::kParallelPixels) {
        for (std::size_t workers : { 1u, 2u, 7u }) {
            hd::ParallelismOverride override(workers);
            std::vector<std::uint32_t> shared(one.size(), 3);
            ASSERT_TRUE(pano.render(view, v.width, v.height, shared));
            EXPECT_EQ(differing(shared, one), 0u) << workers << " workers";
        }
    }
}

// The eight- and sixteen-pixel forms draw `view` at width × height on plain
// and doubled faces with the one-pixel form's pixels.
void expect_same_pixels(hd::HdView const& view, std::size_t width, std::size_t height)
{
    for (bool doubled : { false, true }) {
        auto const& pano = panorama(doubled);
        std::vector<std::uint32_t> one(width * height, 1);
        ASSERT_TRUE(pano.render_with(hd::HdLanes::One, view, width, height, one));
        for (auto lanes : { hd::HdLanes::Avx2, hd::HdLanes::Avx512 }) {
            std::vector<std::uint32_t> wide(one.size(), 2);
            ASSERT_TRUE(pano.render_with(lanes, view, width, height, wide));
            EXPECT_EQ(differing(wide, one), 0u) << static_cast<int>(lanes) << (doubled ? " doubled" : " plain");
        }
    }
}

// Views whose rays are not all usable: no direction at all, an infinite or
// a NaN entry in the rotation, a huge and a tiny one: every width draws the
// same pixels (black where a ray meets no face).
TEST(Q2HdPanoramaLanesDegenerate, SamePixelsAsOneAtATime)
{
    double const inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    camera::Camera cam(camera::kFpuDouble, 640, 480);
    cam.enter(0.5f, 0.2f);
    auto const base = hd::hd_view(cam, 0.3, 5);
    struct Change {
        std::size_t entry;
        double value;
    };
    Change const changes[] = { { 9, 0 }, { 4, inf }, { 0, nan }, { 8, -inf }, { 2, 1e300 }, { 3, 1e-300 }, { 6, 5e-324 } };
    for (auto const& change : changes) {
        SCOPED_TRACE(testing::Message() << "entry " << change.entry << " = " << change.value);
        auto view = base;
        if (change.entry == 9)
            view.m = {};
        else
            view.m[change.entry] = change.value;
        expect_same_pixels(view, 133, 41);
    }
}

// Views looking straight along each axis with focal lengths of 8 to 64
// pixels: the slopes are multiples of 1/f, so with f a power of two every
// ray's face coordinates are exact and its positions whole 1/64 texels (on
// plain and doubled faces alike), and the middle column and row have a zero
// component. A focal length of 8 reaches into the four faces around, where
// the rays at slopes ±1 tie between two faces; 48 puts positions near
// whole ones without meeting them. The tiny and huge forms scale every
// direction (subnormal components, or components near overflow), which
// changes no face coordinate.
struct AxisView {
    char const* name;
    std::array<double, 9> m; // right, down and forward as columns
    double focal, scale = 1.0;
};

hd::HdView axis_view(AxisView const& a)
{
    hd::HdView view;
    for (std::size_t k = 0; k < 9; ++k)
        view.m[k] = a.m[k] * a.scale;
    view.fx = view.fy = a.focal;
    // Pixel i of 65 gives the slope (i − 32) / f, on both axes.
    view.cx = 32;
    view.cy = 32.5;
    view.x_offset = 0.5;
    return view;
}

constexpr std::array<double, 9> kAhead { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, kBehind { -1, 0, 0, 0, 1, 0, 0, 0, -1 };
constexpr std::array<double, 9> kRight { 0, 0, 1, 0, 1, 0, -1, 0, 0 }, kLeft { 0, 0, -1, 0, 1, 0, 1, 0, 0 };
constexpr std::array<double, 9> kDown { 1, 0, 0, 0, 0, 1, 0, 1, 0 }, kUp { 1, 0, 0, 0, 0, -1, 0, -1, 0 };

AxisView const kAxisViews[] = {
    { "ahead", kAhead, 32 },
    { "behind", kBehind, 32 },
    { "right", kRight, 32 },
    { "left", kLeft, 32 },
    { "down", kDown, 32 },
    { "up", kUp, 32 },
    { "ahead, half the face", kAhead, 64 },
    { "ahead, the faces around", kAhead, 8 },
    { "up, the faces around", kUp, 8 },
    { "left, near whole positions", kLeft, 48 },
    { "ahead, tiny", kAhead, 32, 1e-310 },
    { "down, tiny", kDown, 8, 5e-324 },
    { "behind, huge", kBehind, 8, 1e307 },
};

TEST(Q2HdPanoramaLanesAxes, SamePixelsAsOneAtATime)
{
    for (auto const& a : kAxisViews) {
        SCOPED_TRACE(a.name);
        expect_same_pixels(axis_view(a), 65, 65);
    }
}

// The axis views with a power-of-two focal length do meet whole 1/64
// texels: every ray of the view ahead at f = 32 has slopes that are
// multiples of 1/32, which cube_point_with maps to multiples of 1/64.
TEST(Q2HdPanoramaLanesAxes, RaysMeetWholeSixtyFourths)
{
    for (int i = 0; i <= 64; ++i) {
        for (int j = 0; j <= 64; ++j) {
            double const sx = (i - 32) / 32.0, sy = (j - 32) / 32.0;
            auto const point = hd::cube_point_with({ sx, sy, 1.0 }, 1.0, 126.0);
            ASSERT_TRUE(point.has_value());
            EXPECT_EQ(point->column * 64, std::floor(point->column * 64)) << i << ", " << j;
            EXPECT_EQ(point->row * 64, std::floor(point->row * 64)) << i << ", " << j;
        }
    }
}

std::vector<View> views()
{
    std::vector<View> out;
    float const yaws[] = { 0.0f, 0.7853982f, -2.3561945f, 1.5707964f, 3.1f };
    float const pitches[] = { 0.0f, 0.6154797f, -0.6154797f, 1.5707964f, -1.2f };
    float const fovs[] = { 0.0f, 0.35f, 1.9f };
    std::size_t const widths[] = { 161, 97, 250, 67, 203 };
    std::size_t n = 0;
    for (std::uint8_t fpu : { camera::kFpuDouble, camera::kFpuSingle, camera::kFpuTowardZero }) {
        for (float yaw : yaws) {
            for (float pitch : pitches) {
                float const fov = fovs[n % 3];
                std::size_t const width = widths[n % 5];
                out.push_back({ fpu, yaw, pitch, n % 4 == 3 ? 0.3f : 0.0f, fov, width, 37 + n % 11, 0.25 + 0.1 * double(n % 7),
                    double(n % 9) * 7.5 - 30, n % 2 == 1 });
                ++n;
            }
        }
    }
    // A window-sized picture for the workers, and the narrowest pictures.
    out.push_back({ camera::kFpuDouble, 0.83f, 0.41f, 0.0f, 0.0f, 1283, 721, 2.0, 1.5, true });
    out.push_back({ camera::kFpuSingle, -0.4f, 0.2f, 0.1f, 0.0f, 1031, 499, 1.6, -3.0, false });
    // Steeply rolled rows on doubled faces, enlarged: eight neighbouring
    // pixels spanning three and four texel rows.
    out.push_back({ camera::kFpuDouble, 0.5f, -0.3f, 1.0f, 0.0f, 401, 67, 0.8, 0.0, true });
    out.push_back({ camera::kFpuSingle, 2.2f, 0.9f, -1.2f, 0.0f, 333, 59, 1.2, 2.5, true });
    for (std::size_t w = 1; w <= 18; ++w)
        out.push_back({ camera::kFpuTowardZero, 0.2f * float(w), 0.1f, 0.0f, 0.0f, w, 3, 0.05, 0.0, w % 2 == 0 });
    // Views whose positions fall right on texel and 1/64 boundaries:
    // straight ahead, quarter and half turns and the pole, with scales and
    // offsets that send a ray exactly through the view centre (column 10 and
    // row 7 at 1/32, column 640 at 2, column 320 at 1), so that a face
    // coordinate of exactly 0 gives a whole position, and a quarter-turn
    // field of view.
    struct Framing {
        double scale, x_offset;
        std::size_t width, height;
    };
    Framing const framings[] = { { 0.03125, 0.5, 23, 17 }, { 2.0, 0.5, 1283, 9 }, { 1.0, 0.5, 647, 11 } };
    std::size_t k = 0;
    for (std::uint8_t fpu : { camera::kFpuDouble, camera::kFpuSingle, camera::kFpuTowardZero }) {
        for (float yaw : { 0.0f, 1.5707964f, -1.5707964f, 3.1415927f }) {
            for (float pitch : { 0.0f, 1.5707964f }) {
                for (auto const& f : framings) {
                    out.push_back({ fpu, yaw, pitch, 0.0f, k % 2 == 0 ? 0.0f : 1.5707964f, f.width, f.height, f.scale, f.x_offset, k % 3 == 1 });
                    ++k;
                }
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Views, Q2HdPanoramaLanes, ::testing::ValuesIn(views()));

} // namespace

namespace {

// The boundary views above do meet whole positions: the ray through the
// view centre of a camera straight ahead meets the face's middle row
// exactly (face coordinate 0) and its middle column nearly.
TEST(Q2HdPanoramaLanesBoundaries, CentreRayMeetsTheFaceMiddle)
{
    for (std::uint8_t fpu : { camera::kFpuDouble, camera::kFpuSingle, camera::kFpuTowardZero }) {
        camera::Camera cam(fpu, 640, 480);
        cam.enter(0.0f, 0.0f);
        auto const view = hd::hd_view(cam, 0.03125, 0.5);
        double const sx = (((10.0 - view.x_offset) + 0.5) / view.scale - view.cx) / view.fx;
        double const sy = ((7.0 + 0.5) / view.scale - view.cy) / view.fy;
        EXPECT_EQ(sx, 0.0);
        EXPECT_EQ(sy, 0.0);
        auto const point = hd::cube_point_with({ view.m[2], view.m[5], view.m[8] }, 1.0, 126.0);
        ASSERT_TRUE(point.has_value());
        // The camera's single-precision angles leave the sideways component a
        // little way from 0.
        EXPECT_NEAR(point->column, 64.0, 1e-4) << int(fpu);
        EXPECT_EQ(point->row, 64.0) << int(fpu);
    }
}

} // namespace

} // namespace hd_panorama_lanes_test
