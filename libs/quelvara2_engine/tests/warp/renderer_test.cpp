// The cube renderer: a cube whose texels encode their own face, column and
// row, drawn for many orientations and compared with a ray caster written
// here; the fixed-point span rules; the refusals; the precision byte.
#include "quelvara2_engine/warp/renderer.h"

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/warp/pii.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace warp_renderer_test {

namespace {

using namespace quelvara2_engine;
using camera::Camera;
using warp::Renderer;
using warp::Sampling;

constexpr std::uint32_t kUnset = 0xFFFFFFFF;

struct Cube {
    std::size_t side;
    std::array<std::vector<std::uint32_t>, 6> texels;

    explicit Cube(std::size_t s)
        : side(s)
    {
        for (std::uint32_t f = 0; f < 6; ++f) {
            texels[f].resize(s * s);
            for (std::uint32_t y = 0; y < s; ++y)
                for (std::uint32_t x = 0; x < s; ++x)
                    texels[f][y * s + x] = f << 20 | y << 10 | x;
        }
    }

    std::array<std::span<const std::uint32_t>, 6> spans() const
    {
        std::array<std::span<const std::uint32_t>, 6> out;
        for (std::size_t f = 0; f < 6; ++f)
            out[f] = texels[f];
        return out;
    }
};

// The texel a ray through view point (x, y) meets, by the cube's layout:
// face by the largest component, u and v along the face's axes, 1/512
// inside every edge.
struct Hit {
    int face;
    double u, v;
};

Hit cast(camera::Mat3 const& m, Camera const& c, double x, double y)
{
    double cam[3] = { (x - c.cx) / c.fx, (y - c.cy) / c.fy, 1.0 };
    double d[3];
    for (int r = 0; r < 3; ++r)
        d[r] = m[3 * r] * cam[0] + m[3 * r + 1] * cam[1] + m[3 * r + 2] * cam[2];
    double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    int face;
    double s, t; // the face's u and v axes, from -1 to 1
    if (az >= ax && az >= ay) {
        face = d[2] > 0 ? 0 : 1;
        s = (d[2] > 0 ? d[0] : -d[0]) / az;
        t = d[1] / az;
    } else if (ay >= ax) {
        face = d[1] < 0 ? 2 : 3;
        s = d[0] / ay;
        t = (d[1] < 0 ? d[2] : -d[2]) / ay;
    } else {
        face = d[0] < 0 ? 4 : 5;
        s = (d[0] < 0 ? d[2] : -d[2]) / ax;
        t = d[1] / ax;
    }
    double const lo = 1.0 / 512, hi = 511.0 / 512;
    return { face, lo + (hi - lo) * (s + 1) / 2, lo + (hi - lo) * (t + 1) / 2 };
}

TEST(CubeRenderer, MatchesARayCaster)
{
    Cube cube(256);
    struct View {
        std::uint32_t w, h;
        float yaw, pitch;
    } const views[] = {
        { 640, 480, 1.5707964f, 0.0f }, { 640, 480, 0.9f, 0.3f }, { 800, 600, -2.2f, -0.7f }, { 640, 480, 3.0f, 1.2f }, { 800, 600, 0.1f, -1.45f },
    };
    for (auto const& view : views) {
        SCOPED_TRACE(testing::Message() << view.w << "x" << view.h << " " << view.yaw << " " << view.pitch);
        Camera c(0, view.w, view.h);
        c.enter(view.yaw, view.pitch);
        Renderer r;
        r.face = cube.side;
        r.sampling = Sampling::Nearest;
        r.width = view.w;
        r.height = view.h;
        std::vector<std::uint32_t> out(view.w * view.h, kUnset);
        auto m = c.matrix();
        ASSERT_TRUE(r.render<warp::Xrgb>(cube.spans(), m, c.fx, c.fy, c.cx, c.cy, out));
        EXPECT_EQ(r.fpu, camera::kFpuTowardZero);
        std::size_t off = 0, unset = 0;
        for (std::uint32_t y = 0; y < view.h; ++y) {
            for (std::uint32_t x = 0; x < view.w; ++x) {
                std::uint32_t p = out[y * view.w + x];
                if (p == kUnset) {
                    ++unset;
                    continue;
                }
                auto hit = cast(m, c, x + 0.5, y + 0.5);
                int face = int(p >> 20), ty = int(p >> 10 & 1023), tx = int(p & 1023);
                double ex = hit.u * 256, ey = hit.v * 256;
                if (face != hit.face || std::fabs(tx + 0.5 - ex) > 1.5 || std::fabs(ty + 0.5 - ey) > 1.5)
                    ++off;
            }
        }
        // Every pixel is covered; only pixels along the cube's edges may
        // land on the neighbouring face.
        EXPECT_EQ(unset, 0u);
        EXPECT_LE(off, 10u);
    }
}

std::uint64_t fnv(auto const& pixels)
{
    std::uint64_t h = 1469598103934665603ull;
    for (auto p : pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

// Pins the pictures of game 2's case (RGB565, 512-texel faces, a camera in
// mode 0, 1 or 2) and of a bilinear XRGB view: any change to the order of an
// operation or to a rounding shows here.
TEST(CubeRenderer, GoldenPictures)
{
    std::array<std::vector<std::uint16_t>, 6> faces;
    for (std::size_t f = 0; f < 6; ++f) {
        faces[f].resize(512 * 512);
        for (std::size_t i = 0; i < faces[f].size(); ++i)
            faces[f][i] = static_cast<std::uint16_t>(i * 2654435761u >> 13 ^ f * 0x1234);
    }
    std::array<std::span<const std::uint16_t>, 6> spans;
    for (std::size_t f = 0; f < 6; ++f)
        spans[f] = faces[f];
    std::uint64_t const expected[3] = { 0xe798188e01a24620ull, 0x8edba0bd858ba0c3ull, 0x39c38f989a89051eull };
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        Camera c(fpu, 640, 480);
        c.enter(0.83f, 0.41f);
        Renderer r;
        r.width = 640;
        r.height = 480;
        r.fpu = fpu;
        std::vector<std::uint16_t> out(640 * 480);
        ASSERT_TRUE(r.render<warp::Rgb565>(spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
        EXPECT_EQ(fnv(out), expected[fpu]) << int(fpu) << " " << std::hex << fnv(out);
    }
    Cube cube(96);
    Camera c(0, 800, 600);
    c.enter(-1.1f, -0.2f);
    Renderer b;
    b.face = 96;
    b.sampling = Sampling::Bilinear;
    b.width = 800;
    b.height = 600;
    std::vector<std::uint32_t> out(800 * 600);
    ASSERT_TRUE(b.render<warp::Xrgb>(cube.spans(), c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
    EXPECT_EQ(fnv(out), 0xe36dc7bc56f63927ull) << std::hex << fnv(out);
}

// Pins many more pictures: orientations with faces cut by the near plane,
// near the poles, a rolled and a zoomed camera, each sampling in both
// formats, and sizes whose spans end on and off a 32-pixel block.
TEST(CubeRenderer, GoldenPicturesAcrossViews)
{
    struct Case {
        std::uint32_t w, h;
        float yaw, pitch, roll, fov;
        std::uint8_t fpu;
        Sampling sampling;
        std::size_t face;
        bool xrgb;
        std::uint64_t hash;
    } const cases[] = {
        { 640, 480, 1.5707964f, 0.0f, 0.0f, 0.0f, 0, Sampling::Wrap512, 512, false, 0x3302eee483a8428bull },
        { 800, 600, -2.2f, -0.7f, 0.0f, 0.0f, 2, Sampling::Wrap512, 512, false, 0x106176f936db2462ull },
        { 640, 480, 3.0f, 1.2f, 0.3f, 0.0f, 1, Sampling::Wrap512, 512, true, 0x7e648ae4b92cb4c1ull },
        { 800, 600, 0.1f, -1.45f, 0.0f, 0.0f, 0, Sampling::Nearest, 256, true, 0x3d6597268832e743ull },
        { 641, 479, 0.7f, 0.2f, -0.2f, 0.0f, 2, Sampling::Nearest, 200, false, 0xd2f04f1c89ef6503ull },
        { 672, 300, -0.4f, 0.9f, 0.0f, 1.3f, 0, Sampling::Bilinear, 100, false, 0x46b1d6b87e4f36d0ull },
        { 1024, 576, 2.0f, -0.3f, 0.0f, 0.5f, 2, Sampling::Bilinear, 96, true, 0xebc0f5b6875e2e76ull },
        { 33, 31, 1.0f, 0.1f, 0.0f, 0.0f, 0, Sampling::Wrap512, 512, false, 0x4dff85afbfe9f7ecull },
    };
    std::array<std::vector<std::uint32_t>, 6> texels;
    auto fill = [&](std::size_t side) {
        for (std::size_t f = 0; f < 6; ++f) {
            texels[f].resize(side * side);
            for (std::size_t i = 0; i < texels[f].size(); ++i)
                texels[f][i] = static_cast<std::uint32_t>((i + f * 7919) * 2654435761u >> 5);
        }
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " yaw " << c.yaw);
        fill(c.face);
        Camera cam(c.fpu, c.w, c.h);
        if (c.fov != 0.0f)
            cam.set_fov(c.w, c.h, c.fov);
        cam.enter(c.yaw, c.pitch);
        if (c.roll != 0.0f)
            cam.roll(c.roll);
        Renderer r;
        r.face = c.face;
        r.sampling = c.sampling;
        r.width = c.w;
        r.height = c.h;
        r.fpu = c.fpu;
        std::uint64_t hash;
        if (c.xrgb) {
            std::array<std::span<const std::uint32_t>, 6> spans;
            for (std::size_t f = 0; f < 6; ++f)
                spans[f] = texels[f];
            std::vector<std::uint32_t> out(c.w * c.h, 0x12345678);
            ASSERT_TRUE(r.render<warp::Xrgb>(spans, cam.matrix(), cam.fx, cam.fy, cam.cx, cam.cy, out));
            hash = fnv(out);
        } else {
            std::array<std::vector<std::uint16_t>, 6> narrow;
            std::array<std::span<const std::uint16_t>, 6> spans;
            for (std::size_t f = 0; f < 6; ++f) {
                narrow[f].assign(texels[f].begin(), texels[f].end());
                for (auto& p : narrow[f])
                    p = static_cast<std::uint16_t>(p);
                spans[f] = narrow[f];
            }
            std::vector<std::uint16_t> out(c.w * c.h, 0x1234);
            ASSERT_TRUE(r.render<warp::Rgb565>(spans, cam.matrix(), cam.fx, cam.fy, cam.cx, cam.cy, out));
            hash = fnv(out);
        }
        EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash << "ull";
    }
}

TEST(CubeRenderer, WrapAndBilinearAndRgb565)
{
    // Under Wrap512 the faces must be 512 texels whatever `face` says.
    std::vector<std::uint16_t> grey(512 * 512, 0x7BEF);
    std::array<std::span<const std::uint16_t>, 6> faces;
    faces.fill(grey);
    Camera c(0, 640, 480);
    Renderer r;
    r.face = 17;
    r.width = 640;
    r.height = 480;
    std::vector<std::uint16_t> out(640 * 480 + 3, 1);
    ASSERT_TRUE(r.render<warp::Rgb565>(faces, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
    EXPECT_EQ(out[240 * 640 + 320], 0x7BEF);
    EXPECT_EQ(out[640 * 480], 1); // past the view: untouched
    EXPECT_EQ(out.back(), 1);

    // Bilinear blends of a uniform face give the same colour.
    std::vector<std::uint32_t> plain(64 * 64, 0x00204080);
    std::array<std::span<const std::uint32_t>, 6> xfaces;
    xfaces.fill(plain);
    Renderer b;
    b.face = 64;
    b.sampling = Sampling::Bilinear;
    b.width = 320;
    b.height = 240;
    Camera small(0, 320, 240);
    std::vector<std::uint32_t> xout(320 * 240, 0);
    ASSERT_TRUE(b.render<warp::Xrgb>(xfaces, small.matrix(), small.fx, small.fy, small.cx, small.cy, xout));
    EXPECT_EQ(xout[120 * 320 + 160], 0x00204080u);
    // XRGB repeats the last row for the lower neighbours; RGB565 blends toward black.
    EXPECT_EQ(warp::Xrgb::blend(0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000, 0, 32), 0x00FF0000u);
    EXPECT_EQ(warp::Rgb565::blend(0xF800, 0xF800, 0, 0, 0, 32), 15u << 11);
    EXPECT_EQ(warp::Rgb565::blend(0xFFFF, 0, 0, 0, 32, 32), (7u << 11) | (15u << 5) | 7u);
}

TEST(CubeRenderer, RefusalsAndThePrecisionByte)
{
    std::vector<std::uint16_t> face(512 * 512, 0);
    std::array<std::span<const std::uint16_t>, 6> faces;
    faces.fill(face);
    Camera c(0, 640, 480);
    Renderer r;
    r.width = 640;
    r.height = 480;
    std::vector<std::uint16_t> small(640 * 480 - 1);
    EXPECT_EQ(r.render<warp::Rgb565>(faces, c.matrix(), c.fx, c.fy, c.cx, c.cy, small).error(), warp::RenderError::OutputTooSmall);
    EXPECT_EQ(r.fpu, 0);
    std::vector<std::uint16_t> out(640 * 480);
    std::vector<std::uint16_t> short_face(512 * 511);
    auto bad = faces;
    bad[3] = short_face;
    EXPECT_EQ(r.render<warp::Rgb565>(bad, c.matrix(), c.fx, c.fy, c.cx, c.cy, out).error(), warp::RenderError::FaceSize);
    r.width = 4321;
    r.height = 1;
    std::vector<std::uint16_t> wide(4321);
    EXPECT_EQ(r.render<warp::Rgb565>(faces, c.matrix(), c.fx, c.fy, c.cx, c.cy, wide).error(), warp::RenderError::TooWide);
    EXPECT_EQ(message(warp::RenderError::TooWide), "warpPII draws at most 4320 pixels across");
    r.width = 4320;
    std::vector<std::uint16_t> widest(4320);
    EXPECT_TRUE(r.render<warp::Rgb565>(faces, c.matrix(), c.fx, c.fy, c.cx, c.cy, widest));
    EXPECT_EQ(r.fpu, camera::kFpuTowardZero);
}

TEST(CubeRenderer, CornersAtTheNearPlaneAndBehind)
{
    // The identity matrix puts face 1 wholly behind the viewer.
    std::array<double, 9> identity { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    auto back = warp::transform(0, identity, { 10, 10, -10 });
    EXPECT_EQ(back[2], -10.0);
    auto rotated = warp::transform(0, { 0, 0, 1, 0, 1, 0, 1, 0, 0 }, { 1, 2, 3 });
    EXPECT_EQ(rotated, (std::array<double, 3> { 3, 2, 1 }));
    // Prepared vertices sit half a pixel right and down; the row comes from
    // the sum before narrowing.
    warp::WarpVertex v { 10.0, 41.6, 0.25, 0.5, 0.25 };
    EXPECT_EQ(warp::pii::prepare(v, 2147483648.0), 42);
    EXPECT_EQ(v.x, 10.5);
    EXPECT_EQ(v.u, 0.5 * 2147483648.0 * 0.25);
    EXPECT_EQ(warp::pii::trunc32(std::nan("")), INT32_MIN);
    EXPECT_EQ(warp::pii::trunc32(3e9), INT32_MIN);
}

// The renderer writes only the pixels its face polygons cover (the caller's
// buffer keeps the rest). Looking straight ahead at the default field of
// view, (590, 22) and (591, 22) included, every pixel
// of a 640 x 480 view is covered in each precision mode and sampling.
TEST(CubeRenderer, StraightAheadEveryPixelIsCovered)
{
    std::array<std::vector<std::uint16_t>, 6> faces;
    for (std::size_t f = 0; f < 6; ++f)
        faces[f].assign(512 * 512, static_cast<std::uint16_t>(0x0841 * (f + 1)));
    std::array<std::span<const std::uint16_t>, 6> spans;
    for (std::size_t f = 0; f < 6; ++f)
        spans[f] = faces[f];
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        for (Sampling sampling : { Sampling::Wrap512, Sampling::Nearest }) {
            SCOPED_TRACE(testing::Message() << "mode " << int(fpu) << ", sampling " << int(sampling));
            Camera c(fpu, 640, 480);
            c.enter(0.0f, 0.0f);
            Renderer r;
            r.face = 512;
            r.sampling = sampling;
            r.width = 640;
            r.height = 480;
            r.fpu = fpu;
            std::vector<std::uint16_t> out(640 * 480, 0xFFFF);
            ASSERT_TRUE(r.render<warp::Rgb565>(spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
            std::size_t unset = 0;
            for (auto p : out)
                unset += p == 0xFFFF;
            EXPECT_EQ(unset, 0u);
            EXPECT_NE(out[22 * 640 + 590], 0xFFFF);
            EXPECT_NE(out[22 * 640 + 591], 0xFFFF);
        }
    }
}

// Every pixel of the view is drawn whatever the orientation: yaws all round
// (the seams between the side faces and, turned 45 degrees, a corner of the
// cube straight ahead), level and pitched 30 degrees up and down (the seams
// to the faces above and below, with the near plane clipping three faces),
// in each precision mode, with both pixel formats, both game-2 sizes and
// every sampling. A pixel still holding the clear colour is a gap between
// faces; the first few are named.
TEST(CubeRenderer, EveryViewIsCoveredWithoutGaps)
{
    constexpr float kDegree = 0.0174532925f;
    struct Size {
        std::uint32_t w, h;
    };
    std::array<std::vector<std::uint16_t>, 6> faces16;
    std::array<std::vector<std::uint32_t>, 6> faces32;
    std::array<std::span<const std::uint16_t>, 6> spans16;
    std::array<std::span<const std::uint32_t>, 6> spans32;
    for (std::size_t f = 0; f < 6; ++f) {
        // Texels never equal the clear colours (0xFFFF, 0xFFFFFFFF).
        faces16[f].assign(512 * 512, static_cast<std::uint16_t>(0x0841 * (f + 1)));
        faces32[f].assign(512 * 512, static_cast<std::uint32_t>(0x00102030u * (f + 1)));
        spans16[f] = faces16[f];
        spans32[f] = faces32[f];
    }
    std::size_t views = 0;
    for (Size const size : { Size { 640, 480 }, Size { 800, 600 } }) {
        for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
            for (int yaw = 0; yaw < 360; yaw += 15) {
                for (int pitch : { 0, 30, -30 }) {
                    for (Sampling sampling : { Sampling::Wrap512, Sampling::Nearest, Sampling::Bilinear }) {
                        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " mode " << int(fpu) << " yaw " << yaw << " pitch "
                                                        << pitch << " sampling " << int(sampling));
                        Camera c(fpu, size.w, size.h);
                        c.enter(static_cast<float>(yaw) * kDegree, static_cast<float>(pitch) * kDegree);
                        Renderer r;
                        r.face = 512;
                        r.sampling = sampling;
                        r.width = size.w;
                        r.height = size.h;
                        r.fpu = fpu;
                        std::vector<std::size_t> gaps;
                        if (sampling == Sampling::Bilinear) {
                            std::vector<std::uint32_t> out(std::size_t { size.w } * size.h, 0xFFFFFFFFu);
                            ASSERT_TRUE(r.render<warp::Xrgb>(spans32, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
                            for (std::size_t i = 0; i < out.size(); ++i)
                                if (out[i] == 0xFFFFFFFFu)
                                    gaps.push_back(i);
                        } else {
                            std::vector<std::uint16_t> out(std::size_t { size.w } * size.h, 0xFFFF);
                            ASSERT_TRUE(r.render<warp::Rgb565>(spans16, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
                            for (std::size_t i = 0; i < out.size(); ++i)
                                if (out[i] == 0xFFFF)
                                    gaps.push_back(i);
                        }
                        std::string named;
                        for (std::size_t k = 0; k < std::min<std::size_t>(gaps.size(), 5); ++k)
                            named += " (" + std::to_string(gaps[k] % size.w) + "," + std::to_string(gaps[k] / size.w) + ")";
                        EXPECT_TRUE(gaps.empty()) << gaps.size() << " pixels undrawn:" << named;
                        ++views;
                    }
                }
            }
        }
    }
    EXPECT_EQ(views, 2u * 3u * 24u * 3u * 3u);
}

// Where the near plane cuts a cube edge, each of the two faces on it places
// the cut in the precision mode in force when it is clipped: the first face
// filled in the caller's mode, the others in mode 2 (the span path's). In
// mode 0 or 1 the two points can differ by a hair, and at these views one
// pixel between the faces is left undrawn, as the original draws it. With
// the faces sharing the first one's point every pixel is drawn.
TEST(CubeRenderer, SharedClipPointsCloseTheGapsOfMixedModes)
{
    struct GapView {
        std::uint8_t fpu;
        std::uint32_t w, h;
        int yaw, pitch; // tenths of a degree
        std::size_t x, y; // the pixel left undrawn
    };
    GapView const views[] = {
        { 0, 640, 480, 216, 500, 158, 96 },
        { 0, 640, 480, 297, -250, 217, 150 },
        { 0, 800, 600, 735, -550, 641, 484 },
        { 0, 800, 600, 1725, -350, 732, 198 },
        { 1, 640, 480, 1673, 400, 614, 342 },
        { 1, 640, 480, 1722, 600, 612, 31 },
        { 1, 640, 480, 3577, -400, 6, 189 },
    };
    std::array<std::vector<std::uint16_t>, 6> faces;
    std::array<std::span<const std::uint16_t>, 6> spans;
    for (std::size_t f = 0; f < 6; ++f) {
        faces[f].assign(512 * 512, static_cast<std::uint16_t>(0x0841 * (f + 1)));
        spans[f] = faces[f];
    }
    for (auto const& g : views) {
        SCOPED_TRACE(testing::Message() << "mode " << int(g.fpu) << " yaw " << g.yaw << " pitch " << g.pitch);
        for (bool shared : { false, true }) {
            Camera c(g.fpu, g.w, g.h);
            c.enter(static_cast<float>(g.yaw) * 0.00174532925f, static_cast<float>(g.pitch) * 0.00174532925f);
            Renderer r;
            r.sampling = Sampling::Wrap512;
            r.width = g.w;
            r.height = g.h;
            r.fpu = g.fpu;
            r.shared_clip_points = shared;
            std::vector<std::uint16_t> out(std::size_t { g.w } * g.h, 0xFFFF);
            ASSERT_TRUE(r.render<warp::Rgb565>(spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
            auto const undrawn = static_cast<std::size_t>(std::count(out.begin(), out.end(), std::uint16_t { 0xFFFF }));
            if (shared) {
                EXPECT_EQ(undrawn, 0u);
            } else {
                EXPECT_EQ(undrawn, 1u);
                EXPECT_EQ(out[g.y * g.w + g.x], 0xFFFF);
            }
        }
    }
}

// The runs a render lists are exactly the pixels it wrote: every listed
// pixel changed from a colour no face has, every other one kept it (the gap
// of a view drawn without shared cut points among them); a render that
// does not list them leaves the list empty.
TEST(CubeRenderer, WrittenRunsAreExactlyThePixelsDrawn)
{
    struct Case {
        std::uint8_t fpu;
        std::uint32_t w, h;
        int yaw, pitch; // tenths of a degree
        bool shared;
        std::size_t undrawn; // pixels no face covers
    };
    Case const cases[] = {
        { 2, 640, 480, 0, 0, true, 0 },
        { 2, 800, 600, 1725, -350, true, 0 },
        { 0, 640, 480, 216, 500, false, 1 }, // one pixel between two faces stays
        { 1, 640, 480, 1673, 400, false, 1 },
        { 2, 33, 17, 3577, 890, true, 0 },
    };
    std::array<std::vector<std::uint16_t>, 6> faces;
    std::array<std::span<const std::uint16_t>, 6> spans;
    for (std::size_t f = 0; f < 6; ++f) {
        faces[f].assign(512 * 512, static_cast<std::uint16_t>(0x0841 * (f + 1)));
        spans[f] = faces[f];
    }
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.fpu) << " yaw " << c.yaw << " pitch " << c.pitch);
        Camera camera(c.fpu, c.w, c.h);
        camera.enter(static_cast<float>(c.yaw) * 0.00174532925f, static_cast<float>(c.pitch) * 0.00174532925f);
        Renderer r;
        r.sampling = Sampling::Wrap512;
        r.width = c.w;
        r.height = c.h;
        r.fpu = c.fpu;
        r.shared_clip_points = c.shared;
        r.record_written = true;
        std::vector<std::uint16_t> out(std::size_t { c.w } * c.h, 0xFFFF);
        ASSERT_TRUE(r.render<warp::Rgb565>(spans, camera.matrix(), camera.fx, camera.fy, camera.cx, camera.cy, out));
        ASSERT_FALSE(r.written.empty());
        std::vector<bool> listed(out.size(), false);
        for (auto const& run : r.written) {
            ASSERT_GE(run.row, 0);
            ASSERT_LT(run.row, static_cast<std::int32_t>(c.h));
            ASSERT_GE(run.first, 0);
            ASSERT_LT(run.first, run.end);
            ASSERT_LE(run.end, static_cast<std::int32_t>(c.w));
            for (std::int32_t x = run.first; x < run.end; ++x)
                listed[static_cast<std::size_t>(run.row) * c.w + static_cast<std::size_t>(x)] = true;
        }
        std::size_t unlisted = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(listed[i], out[i] != 0xFFFF) << "pixel " << i % c.w << "," << i / c.w;
            unlisted += !listed[i];
        }
        EXPECT_EQ(unlisted, c.undrawn);
        // A second render lists its own runs only, the same ones.
        auto const first = r.written;
        r.fpu = c.fpu;
        ASSERT_TRUE(r.render<warp::Rgb565>(spans, camera.matrix(), camera.fx, camera.fy, camera.cx, camera.cy, out));
        EXPECT_EQ(r.written, first);
        // Not asked for: no list.
        r.record_written = false;
        ASSERT_TRUE(r.render<warp::Rgb565>(spans, camera.matrix(), camera.fx, camera.fy, camera.cx, camera.cy, out));
        EXPECT_TRUE(r.written.empty());
    }
}

// The blends against the per-channel sums they stand for, for every pair of
// fractions over texels of random and extreme colours.
TEST(CubeRenderer, BlendsGiveThePerChannelSums)
{
    std::mt19937 rng(82);
    auto sum = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, unsigned fx, unsigned fy, int shift, std::uint32_t mask) {
        std::uint32_t const w00 = (64 - fx) * (64 - fy), w10 = fx * (64 - fy), w01 = (64 - fx) * fy, w11 = fx * fy;
        return ((w00 * ((a >> shift) & mask) + w10 * ((b >> shift) & mask) + w01 * ((c >> shift) & mask) + w11 * ((d >> shift) & mask)) >> 12)
            << shift;
    };
    for (int round = 0; round < 6; ++round) {
        std::array<std::uint32_t, 4> p {};
        for (auto& v : p)
            v = round == 0 ? 0xFFFFFFFFu : round == 1 ? 0u : static_cast<std::uint32_t>(rng());
        for (unsigned fx = 0; fx < 64; ++fx) {
            for (unsigned fy = 0; fy < 64; ++fy) {
                auto const q = [&](std::size_t i) { return static_cast<std::uint16_t>(p[i]); };
                std::uint32_t const want16 = sum(q(0), q(1), q(2), q(3), fx, fy, 11, 31) | sum(q(0), q(1), q(2), q(3), fx, fy, 5, 63)
                    | sum(q(0), q(1), q(2), q(3), fx, fy, 0, 31);
                ASSERT_EQ(warp::Rgb565::blend(q(0), q(1), q(2), q(3), fx, fy), want16) << fx << " " << fy;
                std::uint32_t const want32 = sum(p[0], p[1], p[2], p[3], fx, fy, 16, 255) | sum(p[0], p[1], p[2], p[3], fx, fy, 8, 255)
                    | sum(p[0], p[1], p[2], p[3], fx, fy, 0, 255);
                ASSERT_EQ(warp::Xrgb::blend(p[0], p[1], p[2], p[3], fx, fy), want32) << fx << " " << fy;
            }
        }
    }
}

// Six faces of `side` texels of noise, and their spans.
struct NoiseCube {
    std::array<std::vector<std::uint16_t>, 6> faces;
    std::array<std::span<const std::uint16_t>, 6> spans;
    NoiseCube(std::size_t side, std::mt19937& rng)
        : NoiseCube(side, [&rng](std::size_t, std::size_t, std::size_t) { return static_cast<std::uint16_t>(rng()); })
    {
    }
    // Faces whose texel at (face, column, row) is `texel(face, column, row)`.
    template<class Texel>
    NoiseCube(std::size_t side, Texel texel)
    {
        for (std::size_t f = 0; f < 6; ++f) {
            faces[f].resize(side * side);
            for (std::size_t i = 0; i < faces[f].size(); ++i)
                faces[f][i] = texel(f, i % side, i / side);
            spans[f] = faces[f];
        }
    }
};

// A bilinear RGB565 view drawn by the plain loop, then by the AVX-512 and
// the AVX2 kernels (where the processor has them) into a picture filled
// with `fill` first, must give the same bytes; the plain loop must draw.
void expect_bilinear_kernels_agree(NoiseCube const& cube, std::size_t side, Camera const& c, std::uint32_t w, std::uint32_t h, std::uint16_t fill)
{
    std::vector<std::uint16_t> plain(std::size_t { w } * h, fill), vector(plain.size());
    Renderer r;
    r.face = side;
    r.sampling = Sampling::Bilinear;
    r.width = w;
    r.height = h;
    Renderer p = r;
    p.vector_kernels = false;
    ASSERT_TRUE(p.render<warp::Rgb565>(cube.spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, plain));
    ASSERT_NE(std::ranges::count(plain, fill), static_cast<std::ptrdiff_t>(plain.size()));
    for (bool const avx512 : { true, false }) {
        std::ranges::fill(vector, fill);
        Renderer v = r;
        v.avx512_kernel = avx512;
        ASSERT_TRUE(v.render<warp::Rgb565>(cube.spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, vector));
        ASSERT_EQ(vector, plain) << (avx512 ? "AVX-512" : "AVX2");
    }
}

// Faces of several sizes (the 2004 edition's 768 among them), views all
// round and up to the poles, sizes whose spans end on and off a 32-pixel
// block.
TEST(CubeRenderer, BilinearVectorAndPlainAgree)
{
    std::mt19937 rng(768);
    for (std::size_t side : { 96u, 257u, 768u }) {
        NoiseCube const cube(side, rng);
        for (auto const& [w, h] : { std::pair { 800u, 600u }, std::pair { 641u, 479u } }) {
            for (int view = 0; view < 12; ++view) {
                SCOPED_TRACE(testing::Message() << "face " << side << ", " << w << "x" << h << ", view " << view);
                Camera c(static_cast<std::uint8_t>(view % 3), w, h);
                c.enter(0.55f * static_cast<float>(view), -1.5f + 0.27f * static_cast<float>(view));
                expect_bilinear_kernels_agree(cube, side, c, w, h, 0);
            }
        }
    }
}

// Texels at the ends of each channel's range: all white (every sum at its
// largest, 4096 × 63 for green), a checkerboard of white and black, and
// columns and rows of a single full channel each, where a channel taken out
// of the wrong bits or a sum that spills into its neighbour shows. A white
// face blends to white at every fraction, 0 and 63 among them.
TEST(CubeRenderer, BilinearKernelsAgreeOnFullChannels)
{
    constexpr std::size_t kSide = 768;
    std::vector<std::function<std::uint16_t(std::size_t, std::size_t, std::size_t)>> const patterns {
        [](std::size_t, std::size_t, std::size_t) { return std::uint16_t { 0xFFFF }; },
        [](std::size_t f, std::size_t c, std::size_t r) { return static_cast<std::uint16_t>((c + r + f) % 2 ? 0xFFFF : 0x0000); },
        [](std::size_t f, std::size_t c, std::size_t r) {
            constexpr std::array<std::uint16_t, 4> kFull { 0xF800, 0x07E0, 0x001F, 0xFFFF };
            return kFull[(c % 3 + 2 * (r % 2) + f) % 4];
        },
    };
    for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
        NoiseCube const cube(kSide, patterns[pattern]);
        for (int view = 0; view < 6; ++view) {
            SCOPED_TRACE(testing::Message() << "pattern " << pattern << ", view " << view);
            Camera c(static_cast<std::uint8_t>(view % 3), 800, 600);
            c.enter(1.1f * static_cast<float>(view), -1.2f + 0.45f * static_cast<float>(view));
            expect_bilinear_kernels_agree(cube, kSide, c, 800, 600, 0x1234);
            if (pattern == 0) {
                std::vector<std::uint16_t> out(800 * 600, 0x1234);
                Renderer r;
                r.face = kSide;
                r.sampling = Sampling::Bilinear;
                r.width = 800;
                r.height = 600;
                ASSERT_TRUE(r.render<warp::Rgb565>(cube.spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
                EXPECT_EQ(std::ranges::count(out, std::uint16_t { 0xFFFF }), static_cast<std::ptrdiff_t>(out.size()));
            }
        }
    }
}

// A span's last pixels (1 to 32 of them, or the whole of a span up to 32
// wide), above all where the span ends at a face's far edge and the rest of
// a block would reach past it: views across the cube's edges and corners,
// on and off the floor and ceiling, at widths whose spans end on each tail
// length.
TEST(CubeRenderer, BilinearTailsAtFaceEdgesAgree)
{
    std::mt19937 rng(33);
    struct View {
        float yaw, pitch;
    };
    constexpr std::array<View, 5> kViews { { { 0.7854f, 0.0f }, { 2.3562f, 0.62f }, { -0.7854f, -0.62f }, { 0.1f, 1.2f }, { 3.0f, -1.3f } } };
    constexpr std::array<std::uint32_t, 16> kWidths { 1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 96, 97, 131 };
    for (std::size_t side : { 97u, 768u }) {
        NoiseCube const cube(side, rng);
        for (std::size_t view = 0; view < kViews.size(); ++view) {
            for (std::uint32_t const w : kWidths) {
                SCOPED_TRACE(testing::Message() << "face " << side << ", view " << view << ", width " << w);
                std::uint32_t const h = 53;
                Camera c(static_cast<std::uint8_t>(view % 3), w, h);
                c.enter(kViews[view].yaw, kViews[view].pitch);
                expect_bilinear_kernels_agree(cube, side, c, w, h, 0x1234);
            }
        }
    }
}

// The fractions (fx, fy) that each pixel of a bilinear view at faces of
// `side` texels (a multiple of 4) blends by, 64 × fy + fx, or -1 where the
// plain XRGB loop's picture cannot tell them. Two drawings, of faces whose
// red and green are full on some columns and rows: columns x with x % 2 odd
// in the first, x % 4 of 1 and 2 in the second (rows alike). From column x
// to x + 1 the red blends to ⌊255 × a / 64⌋ with a = fx or 64 - fx, and
// the pair of drawings tells which. Blue is full on the last row alone,
// where the loop reads the row again instead of the one below: a pixel with
// any blue is not told.
std::vector<int> bilinear_fractions(std::size_t side, Camera const& c, std::uint32_t w, std::uint32_t h)
{
    auto full = [](bool on) { return on ? 255u : 0u; };
    auto draw = [&](auto on) {
        std::array<std::vector<std::uint32_t>, 6> faces;
        std::array<std::span<const std::uint32_t>, 6> spans;
        for (std::size_t f = 0; f < 6; ++f) {
            faces[f].resize(side * side);
            for (std::size_t i = 0; i < faces[f].size(); ++i) {
                std::size_t const x = i % side, y = i / side;
                faces[f][i] = full(on(x)) << 16 | full(on(y)) << 8 | full(y == side - 1);
            }
            spans[f] = faces[f];
        }
        std::vector<std::uint32_t> out(std::size_t { w } * h, 0xFF000000u);
        Renderer r;
        r.face = side;
        r.sampling = Sampling::Bilinear;
        r.width = w;
        r.height = h;
        EXPECT_TRUE(r.render<warp::Xrgb>(spans, c.matrix(), c.fx, c.fy, c.cx, c.cy, out));
        return out;
    };
    std::vector<std::uint32_t> const first = draw([](std::size_t x) { return x % 2 == 1; });
    std::vector<std::uint32_t> const second = draw([](std::size_t x) { return x % 4 == 1 || x % 4 == 2; });
    // a from ⌊255 × a / 64⌋ (values 3 or more apart for a in 0 to 64).
    std::array<int, 256> from_red {};
    from_red.fill(-1);
    for (int a = 0; a <= 64; ++a)
        from_red[static_cast<std::size_t>(255 * a / 64)] = a;
    auto fraction = [&](std::uint32_t one, std::uint32_t two) {
        int const a = from_red[one], b = static_cast<int>(two);
        if (a < 0)
            return -1;
        // Columns 1 and 3 of four (the second drawing full or empty across
        // the pair) blend from full to empty, or from empty to full read
        // backwards; a = 0 there is column 2 or 0 at fx = 0.
        if (b == 0 || b == 255)
            return a == 0 ? 0 : 64 - a;
        return a == 64 ? -1 : a;
    };
    std::vector<int> out(first.size(), -1);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (first[i] >> 24 || second[i] >> 24 || (first[i] & 0xFF) != 0 || (second[i] & 0xFF) != 0)
            continue;
        int const fx = fraction(first[i] >> 16 & 0xFF, second[i] >> 16 & 0xFF);
        int const fy = fraction(first[i] >> 8 & 0xFF, second[i] >> 8 & 0xFF);
        if (fx >= 0 && fx < 64 && fy >= 0 && fy < 64)
            out[i] = 64 * fy + fx;
    }
    return out;
}

// Random faces and views all round (the three precision modes, yaw and
// pitch anywhere up to the poles, sizes on and off a block): the kernels
// give the plain loop's bytes. The views' pixels are shown to blend by
// every one of the 64 × 64 pairs of fractions, so each weight the blend
// takes is met.
TEST(CubeRenderer, BilinearKernelsAgreeAtEveryFraction)
{
    constexpr std::size_t kSide = 768;
    std::mt19937 rng(2004);
    std::uniform_real_distribution<float> yaw(-3.14159f, 3.14159f), pitch(-1.5f, 1.5f);
    NoiseCube const noise(kSide, rng);
    // Random texels with each channel often at its ends: a sum spilling
    // into its neighbour or a channel read from the wrong bits shows.
    NoiseCube const ends(kSide, [&rng](std::size_t, std::size_t, std::size_t) {
        constexpr std::array<std::uint16_t, 6> kEnds { 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F };
        auto const r = rng();
        return r % 2 ? kEnds[r / 2 % kEnds.size()] : static_cast<std::uint16_t>(r >> 8);
    });
    std::vector<bool> seen(64 * 64, false);
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 3> kSizes { { { 800, 600 }, { 641, 479 }, { 1024, 77 } } };
    for (int view = 0; view < 9; ++view) {
        auto const [w, h] = kSizes[static_cast<std::size_t>(view) % kSizes.size()];
        Camera c(static_cast<std::uint8_t>(view % 3), w, h);
        c.enter(yaw(rng), pitch(rng));
        SCOPED_TRACE(testing::Message() << "view " << view << ", " << w << "x" << h);
        for (int const f : bilinear_fractions(kSide, c, w, h)) {
            if (f >= 0)
                seen[static_cast<std::size_t>(f)] = true;
        }
        expect_bilinear_kernels_agree(noise, kSide, c, w, h, 0x1234);
        expect_bilinear_kernels_agree(ends, kSide, c, w, h, 0x1234);
    }
    EXPECT_EQ(std::ranges::count(seen, true), 64 * 64);
}

} // namespace

namespace {

// A drawing of the faces drawn again in the rows a changed rectangle of one
// face can reach (grown by `margin` texels and two rows), over the drawing
// of the faces before the change: whether the rows could be bounded, and
// whether the picture then equals a whole drawing of the changed faces.
struct RowsRedrawn {
    bool bounded = false;
    bool equal = false;
    bool hidden = false;
    std::size_t rows = 0;
};

RowsRedrawn redraw_rows(Camera const& camera, std::uint8_t fpu, std::uint32_t w, std::uint32_t h, std::size_t face, std::size_t x, std::size_t y,
    std::size_t side, double margin)
{
    std::array<std::vector<std::uint16_t>, 6> before, after;
    std::array<std::span<const std::uint16_t>, 6> before_spans, after_spans;
    for (std::size_t f = 0; f < 6; ++f) {
        before[f].resize(512 * 512);
        for (std::size_t i = 0; i < before[f].size(); ++i)
            before[f][i] = static_cast<std::uint16_t>(i * 2654435761u >> 16 ^ f * 0x1111);
        after[f] = before[f];
    }
    for (std::size_t r = y; r < std::min<std::size_t>(y + side, 512); ++r)
        for (std::size_t c = x; c < std::min<std::size_t>(x + side, 512); ++c)
            after[face][r * 512 + c] = static_cast<std::uint16_t>(~after[face][r * 512 + c]);
    for (std::size_t f = 0; f < 6; ++f) {
        before_spans[f] = before[f];
        after_spans[f] = after[f];
    }
    auto draw = [&](auto const& spans, std::vector<std::uint16_t>& out, std::vector<std::uint8_t> rows) {
        Renderer r;
        r.sampling = Sampling::Wrap512;
        r.width = w;
        r.height = h;
        r.fpu = fpu;
        r.only_rows = std::move(rows);
        EXPECT_TRUE(r.render<warp::Rgb565>(spans, camera.matrix(), camera.fx, camera.fy, camera.cx, camera.cy, out));
    };
    std::vector<std::uint16_t> whole(std::size_t { w } * h, 0xFFFF), partly(whole);
    draw(after_spans, whole, {});
    draw(before_spans, partly, {});
    RowsRedrawn out;
    auto const extent = warp::face_part_extent(face, (static_cast<double>(x) - margin) / 512.0, (static_cast<double>(y) - margin) / 512.0,
        (static_cast<double>(x + side) + margin) / 512.0, (static_cast<double>(y + side) + margin) / 512.0, camera.matrix(), camera.fx, camera.fy,
        camera.cx, camera.cy, 1.5);
    if (!extent)
        return out;
    out.bounded = true;
    if (extent->hidden) {
        // Nearer than the near plane: nothing of it is drawn.
        out.equal = partly == whole;
        out.hidden = true;
        return out;
    }
    std::vector<std::uint8_t> rows(h, 0);
    for (std::int64_t r = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(extent->top - 2.0)));
         r < std::min<std::int64_t>(h, static_cast<std::int64_t>(std::ceil(extent->bottom + 2.0)) + 1); ++r) {
        rows[static_cast<std::size_t>(r)] = 1;
        ++out.rows;
    }
    draw(after_spans, partly, rows);
    out.equal = partly == whole;
    return out;
}

} // namespace

// The rows a changed face rectangle can reach, drawn again over the drawing
// before the change, give the whole drawing of the changed faces in every
// precision mode, for many headings and rectangles (as the engine redraws a
// still view whose animations changed); a rectangle near the eye is not
// bounded, and a margin of no texels is not enough somewhere.
TEST(CubeRenderer, RowsOfAChangedRectangleDrawnAgainGiveTheWholeDrawing)
{
    constexpr float kDegree = 0.0174532925f;
    std::mt19937 random(108);
    std::size_t bounded = 0, unbounded = 0, hidden = 0, partial = 0, short_of_margin = 0;
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        for (int yaw = 0; yaw < 360; yaw += 40) {
            for (int pitch : { 0, 35, -50 }) {
                Camera camera(fpu, 640, 480);
                camera.enter(static_cast<float>(yaw) * kDegree, static_cast<float>(pitch) * kDegree);
                for (int k = 0; k < 4; ++k) {
                    std::size_t const face = random() % 6, side = 8 + random() % 40;
                    std::size_t const x = random() % (512 - side / 2), y = random() % (512 - side / 2);
                    SCOPED_TRACE(testing::Message() << "mode " << int(fpu) << " yaw " << yaw << " pitch " << pitch << " face " << face << " at " << x
                                                    << "," << y << " side " << side);
                    auto const redrawn = redraw_rows(camera, fpu, 640, 480, face, x, y, side, 4.0);
                    if (!redrawn.bounded) {
                        ++unbounded;
                        continue;
                    }
                    ++bounded;
                    EXPECT_TRUE(redrawn.equal);
                    if (redrawn.hidden) {
                        ++hidden;
                        continue;
                    }
                    partial += redrawn.rows < 480;
                    short_of_margin += !redraw_rows(camera, fpu, 640, 480, face, x, y, side, -3.0).equal;
                }
            }
        }
    }
    EXPECT_GT(bounded, 100u);
    EXPECT_GT(unbounded, 10u);
    EXPECT_GT(hidden, 10u);
    EXPECT_GT(partial, 20u);
    EXPECT_GT(short_of_margin, 0u);
}

TEST(CubeRenderer, AFacePartIsNotBoundedNearTheEyeOrOffTheCube)
{
    Camera camera(2, 640, 480);
    camera.enter(0.0f, 0.0f);
    auto const m = camera.matrix();
    auto extent = [&](std::size_t face, double u0, double v0, double u1, double v1) {
        return warp::face_part_extent(face, u0, v0, u1, v1, m, camera.fx, camera.fy, camera.cx, camera.cy, 1.5);
    };
    // Straight ahead one face's middle lies in the middle of the view; the
    // middles of the others lie beside the eye or behind it.
    std::size_t ahead = 6, bounded = 0;
    for (std::size_t face = 0; face < 6; ++face) {
        auto const middle = extent(face, 0.45, 0.45, 0.55, 0.55);
        bounded += middle.has_value() && !middle->hidden;
        if (middle && middle->left < 320.0 && middle->right > 320.0 && middle->top < 240.0 && middle->bottom > 240.0) {
            ahead = face;
            EXPECT_LT(middle->bottom - middle->top, 100.0);
        }
    }
    ASSERT_LT(ahead, 6u);
    EXPECT_EQ(bounded, 1u);
    auto const behind = extent(ahead ^ 1, 0.45, 0.45, 0.55, 0.55);
    ASSERT_TRUE(behind);
    EXPECT_TRUE(behind->hidden);
    // A face beside reaches from in front to behind; there is no seventh.
    EXPECT_FALSE(extent(ahead < 2 ? 2 : 0, 0.0, 0.0, 1.0, 1.0));
    EXPECT_FALSE(extent(6, 0.4, 0.4, 0.6, 0.6));
}

} // namespace warp_renderer_test
