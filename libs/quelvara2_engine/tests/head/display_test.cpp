// Drawing synthetic heads: coverage and texels against the projected square,
// the switch to mode 2, flat faces, blinking, the scaled drawing, game 3's
// 16-bit and 32-bit views, and golden hashes that pin whole renders.
#include "quelvara2_engine/head/head.h"

#include "quelvara_test_support/head_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace head_display_test {

namespace {

using namespace quelvara2_engine::head;
namespace hs = quelvara_test_support::head_scene;
namespace db = quelvara2_data::db;

// The tests count a pixel as drawn when it differs from this colour, so a texel of the same value
// would look undrawn.
constexpr std::uint16_t kBackground = 0xF81F;

// Hashes the values byte by byte, lowest byte first by shifting, so the result does not depend on
// the machine's byte order. The golden hashes below hold only for this start value, multiplier and
// order.
template<class T>
std::uint64_t fnv(std::vector<T> const& v)
{
    std::uint64_t h = 1469598103934665603ull;
    for (T x : v)
        for (std::size_t b = 0; b < sizeof(T); ++b) {
            h ^= (static_cast<std::uint64_t>(x) >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

Tga picture(std::uint16_t w, std::uint16_t h, std::uint16_t colour)
{
    Tga t;
    t.width = w;
    t.height = h;
    t.pixels.assign(std::size_t(w) * h, colour);
    return t;
}

// An 8 × 8 texture of distinct texels.
Tga checker()
{
    Tga t = picture(8, 8, 0);
    for (std::size_t i = 0; i < 64; ++i)
        t.pixels[i] = static_cast<std::uint16_t>(0x0841 * (i % 31) + (i / 8) * 0x0800 + 1);
    return t;
}

// A picture and its z-buffer of the same size. The z-buffer holds inverse depth, so its start
// value 0 stands for infinitely far, and whatever is drawn first is nearer.
struct Frame {
    std::vector<std::uint16_t> pixels;
    std::vector<std::uint32_t> zbuf;
    Frame(std::size_t w = 640, std::size_t h = 480)
        : pixels(w * h, kBackground)
        , zbuf(w * h, 0)
    {
    }
};

// The head is a square grid of cells × cells, with two triangles to a cell. The eye pictures are
// two rows high and nearly black, so a blink shows in the top rows of the texture.
Head game2(std::uint8_t fpu, bool c_path, Tga texture, std::uint32_t cells = 4)
{
    auto scene = db::Scene::parse(hs::game2_head(cells).bytes());
    EXPECT_TRUE(scene);
    auto h = Head::create(fpu, c_path, *scene, std::move(texture), picture(8, 2, 0x0001), picture(8, 2, 0x0002));
    EXPECT_TRUE(h);
    return std::move(*h);
}

// The square spans x 256..384 and y 176..304 (fx 320 at depth 10); pixels
// more than 1.5 pixels inside are drawn, those more than 1.5 outside not.
void expect_square(Frame const& f, double scale = 1, std::size_t width = 640, std::size_t height = 480)
{
    // The square reaches 2 units each way from the axis: 320 * 2 / 10 = 64 pixels, hence 320 - 64
    // = 256 and 240 - 64 = 176.
    double const x0 = 256 * scale, x1 = 384 * scale, y0 = 176 * scale, y1 = 304 * scale;
    std::size_t drawn_wrong = 0, missed = 0;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            // Pixels are judged by their centres. Those within 1.5 pixels of an edge belong to
            // neither group, because the modes may round an edge differently.
            double const cx = x + 0.5, cy = y + 0.5;
            bool const inside = cx > x0 + 1.5 && cx < x1 - 1.5 && cy > y0 + 1.5 && cy < y1 - 1.5;
            bool const outside = cx < x0 - 1.5 || cx > x1 + 1.5 || cy < y0 - 1.5 || cy > y1 + 1.5;
            bool const drawn = f.pixels[y * width + x] != kBackground;
            if (inside && !drawn)
                ++missed;
            if (outside && drawn)
                ++drawn_wrong;
        }
    EXPECT_EQ(missed, 0u);
    EXPECT_EQ(drawn_wrong, 0u);
}

TEST(HeadDisplay, GameTwoDrawsTheSquareAndSwitchesToModeTwo)
{
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        Head h = game2(fpu, false, picture(8, 8, 0x07E0));
        Frame f;
        std::uint32_t random = 99;
        auto st = h.display(0, random, f.pixels, f.zbuf);
        EXPECT_FALSE(st.outside);
        EXPECT_EQ(st.face_marks, std::vector<std::uint8_t>(32, 0));
        // 128 is 0x80, the code with which a vertex is projected. Here it is set for each of the
        // 25 vertices.
        EXPECT_EQ(st.clip_codes, std::vector<std::uint8_t>(25, 128));
        ASSERT_EQ(st.projected.size(), 25u);
        EXPECT_EQ(st.projected[0][0], 256.0f);
        EXPECT_EQ(st.projected[0][1], 176.0f);
        EXPECT_NEAR(st.projected[0][3], 0.1f, 1e-7);
        expect_square(f);
        // display leaves the head in mode 2 whatever mode it began in, so a later call on the same
        // head calculates differently from the first.
        EXPECT_EQ(h.fpu, 2);
        // Inside the square every pixel is the texture's one colour, with
        // the inverse depth 1/10 in the z-buffer.
        for (std::size_t y = 180; y < 300; y += 7)
            for (std::size_t x = 260; x < 380; x += 7) {
                EXPECT_EQ(f.pixels[y * 640 + x], 0x07E0);
                // The z-buffer stores the inverse depth times 2^31, so 1/10 is about 214748365.
                EXPECT_NEAR(double(f.zbuf[y * 640 + x]), 0.1 * 2147483648.0, 2147483648.0 * 1e-6);
            }
    }
}

TEST(HeadDisplay, TexelsFollowTheTextureCoordinates)
{
    Tga const tex = checker();
    Head h = game2(0, false, tex);
    Frame f;
    std::uint32_t random = 99;
    h.display(0, random, f.pixels, f.zbuf);
    // Texel (i, j) covers x 256 + 16i .. 256 + 16(i + 1), likewise in y.
    for (std::size_t j = 0; j < 8; ++j)
        for (std::size_t i = 0; i < 8; ++i) {
            // The square is 128 pixels wide for 8 texels, 16 pixels each. Adding 8 samples the
            // middle of a texel, away from rounding at its borders.
            std::size_t const x = 256 + 16 * i + 8, y = 176 + 16 * j + 8;
            EXPECT_EQ(f.pixels[y * 640 + x], tex.pixels[j * 8 + i]) << i << ',' << j;
        }
}

TEST(HeadDisplay, FlatFacesAreBlackAndLeaveTheZBuffer)
{
    for (bool c_path : { false, true }) {
        // One cell gives just two faces, split along a diagonal, so each can be probed with one
        // pixel.
        Head h = game2(0, c_path, picture(8, 8, 0x07E0), 1);
        h.face_flags = { 1, 0 };
        Frame f;
        std::uint32_t random = 99;
        auto st = h.display(0, random, f.pixels, f.zbuf);
        // The mark stays 0 for the flat face as well: marks tell which faces are left out, not how
        // they are filled.
        EXPECT_EQ(st.face_marks, (std::vector<std::uint8_t> { 0, 0 }));
        // The first face is the upper-left half, the second the lower right.
        EXPECT_EQ(f.pixels[200 * 640 + 270], 0);
        // A flat face paints black but writes no depth, so its area still counts as empty in the
        // z-buffer.
        EXPECT_EQ(f.zbuf[200 * 640 + 270], 0u);
        EXPECT_EQ(f.pixels[290 * 640 + 370], 0x07E0);
        EXPECT_NE(f.zbuf[290 * 640 + 370], 0u);
    }
}

TEST(HeadDisplay, Blinking)
{
    Head h = game2(0, false, picture(8, 8, 0x07E0));
    Frame f;
    // 0 is the value at which a blink may start; other values are a blink under way or a pause.
    h.blink = 0;
    // r ≤ 655 gives u ≤ 0.02: the eyes start closing.
    std::uint32_t random = 0;
    // Looks for the first state whose next draw is small enough: 655 / 32767 is just under 0.02.
    // The draw is made on a copy, because next_random advances the state it is given and display
    // has to make the same draw itself.
    for (std::uint32_t s = 0;; ++s) {
        std::uint32_t probe = s;
        if (next_random(probe) <= 655) {
            random = s;
            break;
        }
    }
    h.display(0, random, f.pixels, f.zbuf);
    EXPECT_EQ(h.blink, 3);
    std::vector<std::uint16_t> seen;
    // A blink takes three more calls: first eye picture, second eye picture, then the texture's
    // own texels again. The texel read is the head's texture, not the frame.
    for (int i = 0; i < 3; ++i) {
        h.display(0, random, f.pixels, f.zbuf);
        seen.push_back(h.pixels[0]);
    }
    EXPECT_EQ(seen, (std::vector<std::uint16_t> { 0x0001, 0x0002, 0x07E0 }));
    EXPECT_EQ(h.pixels[8 * 2], 0x07E0); // only the pictures' rows
    EXPECT_EQ(h.blink, -25);
    // After a blink the counter climbs from -25 by one a call, so no new blink can start for 25
    // calls.
    for (int i = 0; i < 25; ++i)
        h.display(0, random, f.pixels, f.zbuf);
    EXPECT_EQ(h.blink, 0);
    // A head without eye pictures never blinks.
    auto scene = db::Scene::parse(hs::game2_head().bytes());
    auto plain = Head::create(0, false, *scene, picture(8, 8, 1), std::nullopt, std::nullopt);
    plain->display(0, random, f.pixels, f.zbuf);
    EXPECT_EQ(plain->blink, 1);
}

TEST(HeadDisplay, CameraOutOfRangeAndOutside)
{
    Head h = game2(0, false, picture(8, 8, 0x07E0));
    Frame f;
    std::uint32_t random = 5;
    // An index with no camera is not an error: the returned stages are empty and the frame is left
    // as it was.
    auto st = h.display(3, random, f.pixels, f.zbuf);
    EXPECT_TRUE(st.camera_points.empty());
    EXPECT_EQ(f.pixels, std::vector<std::uint16_t>(640 * 480, kBackground));
    // All vertices left of the view.
    h.nodes[0].position = { -100, 0, 10 };
    // The position was written directly, so the node's transform has to be marked out of date by
    // hand, as pose does when it moves a node.
    h.nodes[0].updated = false;
    h.blink = -5;
    st = h.display(0, random, f.pixels, f.zbuf);
    EXPECT_TRUE(st.outside);
    // Drawing stops after the vertices when none can be seen, so no faces are marked.
    EXPECT_TRUE(st.face_marks.empty());
    // The blink counter still moves on when nothing is visible, from -5 to -4.
    EXPECT_EQ(h.blink, -4);
    // The switch to mode 2 belongs to the drawing itself, and a head outside the view does not
    // reach it.
    EXPECT_EQ(h.fpu, 0);
    EXPECT_EQ(f.pixels, std::vector<std::uint16_t>(640 * 480, kBackground));
}

TEST(HeadDisplay, ScaledDrawing)
{
    Head a = game2(0, false, checker());
    Head b = game2(0, false, checker());
    // Far below zero the counter only climbs, so no blink changes the texture between the two
    // heads.
    a.blink = b.blink = -100;
    Frame fa, fb;
    std::uint32_t random = 1;
    a.display(0, random, fa.pixels, fa.zbuf);
    EXPECT_TRUE(b.draw_scaled(0, 0, 16, fb.pixels, fb.zbuf, 640, 480));
    // At the plain size the scaled drawing must match display pixel for pixel, in the z-buffer
    // too.
    EXPECT_EQ(fa.pixels, fb.pixels);
    EXPECT_EQ(fa.zbuf, fb.zbuf);
    EXPECT_EQ(b.fpu, 0); // the switch to mode 2 does not outlast the call
    // Twice the width and height goes with 32 in place of 16, so the square's edges double as
    // well.
    Frame big(1280, 960);
    EXPECT_TRUE(b.draw_scaled(0, 2, 32, big.pixels, big.zbuf, 1280, 960));
    expect_square(big, 2, 1280, 960);
    EXPECT_FALSE(b.draw_scaled(5, 0, 16, fb.pixels, fb.zbuf, 640, 480));
    // 641 × 480 needs 307680 pixels and the slices hold 307200, so the call refuses before it
    // could write past their end.
    EXPECT_FALSE(b.draw_scaled(0, 0, 16, fb.pixels, fb.zbuf, 641, 480)); // slices too short
}

// Builds the same square for game 3, in mode 2 and with one camera, so expect_square fits it too.
Head game3(Tga texture)
{
    hs::Scene s;
    s.meshes = { hs::grid("hero-base", 4, 4) };
    s.objects = { { "hero-base", "hero-base", "", { 0, 0, 0, 1 }, { 0, 0, 10 }, 1 } };
    s.cameras = { { "hero-c1" } };
    auto scene = db::Scene::parse(s.bytes());
    EXPECT_TRUE(scene);
    auto h = Head::create_q3(2, *scene, "hero", 640, 480, std::move(texture), {});
    EXPECT_TRUE(h);
    return std::move(*h);
}

TEST(HeadDisplay, GameThreeViews)
{
    Head h = game3(picture(8, 8, 0x07E0));
    Frame f;
    // Game 3 counts its cameras from 1. View 0 names none and draws nothing.
    auto st = h.display_q3(0, f.pixels, f.zbuf, 640, 480);
    EXPECT_TRUE(st.camera_points.empty());
    st = h.display_q3(1, f.pixels, f.zbuf, 640, 480);
    EXPECT_FALSE(st.outside);
    expect_square(f);
    EXPECT_EQ(f.pixels[240 * 640 + 320], 0x07E0);
    // 32 bits: texels from the 32-bit copies.
    Tga32 t32;
    t32.width = t32.height = 8;
    t32.pixels.assign(64, 0x00123456);
    // The 32-bit view takes its texels from this copy, whose colour has no match in the 16-bit
    // texture, so the check below shows which one was read.
    h.set_x888_maps(t32, {});
    h.face_flags[0] = 1;
    std::vector<std::uint32_t> px(640 * 480, 0xFFFFFFFF), z(640 * 480, 0);
    st = h.display_q3_x888(1, px, z, 640, 480);
    EXPECT_FALSE(st.outside);
    EXPECT_EQ(px[240 * 640 + 320], 0x00123456u);
    // The square starts at (256, 176) and a cell is 32 pixels wide, so (258, 180) lies in the
    // upper-left half of the first cell, which is face 0.
    EXPECT_EQ(px[180 * 640 + 258], 0u); // the flat first face is black
    EXPECT_EQ(z[180 * 640 + 258], 0u);
    EXPECT_EQ(px[10 * 640 + 10], 0xFFFFFFFFu);
    // Game 2's heads draw nothing in 32 bits.
    Head g2 = game2(0, false, picture(8, 8, 1));
    std::vector<std::uint32_t> px2(640 * 480, 7), z2(640 * 480, 0);
    // The head has no 32-bit texture, so the target must keep its fill value 7 throughout.
    quelvara2_engine::raster3d::RasterTarget<std::uint32_t> target { px2, z2, 640, 480 };
    g2.draw_with(g2.cameras[0], target);
    EXPECT_EQ(px2, std::vector<std::uint32_t>(640 * 480, 7));
}

// A turned head against a slow reference: its faces projected in double,
// every pixel tested with edge functions. Pixels well inside a front face
// are drawn with the face's interpolated inverse depth in the z-buffer;
// pixels well outside every face are left alone.
TEST(HeadDisplay, TurnedHeadAgainstEdgeFunctions)
{
    for (bool c_path : { false, true })
        for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
            Head h = game2(fpu, c_path, picture(8, 8, 0x07E0), 3);
            h.blink = -100;
            // A quaternion holds the sine and cosine of half the angle, here of 22.5 degrees.
            Quat const turn { 0.0, 0.38268343236, 0.0, 0.92387953251 }; // 45° about y
            h.nodes[0].rotation = turn;
            h.nodes[0].position = { 0.5, -0.25, 8 };
            Frame f;
            std::uint32_t random = 1;
            auto const st = h.display(0, random, f.pixels, f.zbuf);
            ASSERT_FALSE(st.outside);
            Camera const& cam = h.cameras[0];
            // Double reference: rotate, place, project (camera at the origin).
            std::vector<std::array<double, 3>> screen; // x, y, w
            for (auto const& v : h.vertices) {
                double const x = v[0], y = v[1], z = v[2];
                double const qy = turn[1], qw = turn[3];
                // Rotation about y by the quaternion: x' = (1 − 2qy²)x + 2qyqw z, z' = −2qyqw x + (1 − 2qy²)z.
                double const c = 1 - 2 * qy * qy, sn = 2 * qy * qw;
                // c and sn are both about 0.7071. A point at x = 2, z = 0 comes to Z = 8 - 1.414 =
                // 6.586 and one at x = -2 to 9.414, so depth varies across the head and a wrong
                // interpolation would show.
                double const X = c * x + sn * z + 0.5, Y = y - 0.25, Z = -sn * x + c * z + 8;
                screen.push_back({ cam.cx + cam.fx * X / Z, cam.cy + cam.fy * Y / Z, 1 / Z });
            }
            struct Tri {
                std::array<std::array<double, 3>, 3> p;
            };
            std::vector<Tri> front;
            for (std::size_t j = 0; j < h.faces.size(); ++j) {
                Tri t { { screen[h.faces[j][0]], screen[h.faces[j][1]], screen[h.faces[j][2]] } };
                // Twice the signed area of the projected triangle; its sign tells which way the
                // face is turned.
                double const area = (t.p[1][0] - t.p[0][0]) * (t.p[2][1] - t.p[0][1]) - (t.p[1][1] - t.p[0][1]) * (t.p[2][0] - t.p[0][0]);
                if (area < 0) // turned toward the camera (y down)
                    front.push_back(t);
                // Back faces carry the mark 0x40 and are not drawn. The head's choice must agree
                // with the sign of the reference for each face.
                EXPECT_EQ(st.face_marks[j], area < 0 ? 0 : 0x40) << j;
            }
            ASSERT_FALSE(front.empty());
            // Signed distances of a point to the three edges (positive inside).
            auto inside = [](Tri const& t, double x, double y, double& w) {
                double d = 1e9;
                double const area = (t.p[1][0] - t.p[0][0]) * (t.p[2][1] - t.p[0][1]) - (t.p[1][1] - t.p[0][1]) * (t.p[2][0] - t.p[0][0]);
                std::array<double, 3> bary {};
                for (int k = 0; k < 3; ++k) {
                    auto const& a = t.p[k];
                    auto const& b = t.p[(k + 1) % 3];
                    // Twice the signed area of the edge and the point. In a front face it is
                    // negative inside, so the sign is turned when it becomes a distance, and the
                    // smallest of the three is the distance to the nearest edge.
                    double const e = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
                    double const len = std::hypot(b[0] - a[0], b[1] - a[1]);
                    d = std::min(d, -e / len);
                    // The part cut off by edge k weights the corner opposite to it: edge 0 runs
                    // from corner 0 to corner 1 and belongs to corner 2, (0 + 2) % 3.
                    bary[(k + 2) % 3] = e / area;
                }
                // Inverse depth is linear across the screen, so the corner values can be mixed
                // with these weights directly. Depth itself could not.
                w = bary[0] * t.p[0][2] + bary[1] * t.p[1][2] + bary[2] * t.p[2][2];
                return d;
            };
            double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
            for (auto const& t : front)
                for (auto const& p : t.p) {
                    x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
                    y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
                }
            std::size_t checked_in = 0, missed = 0, stray = 0, bad_depth = 0;
            for (std::size_t y = 0; y < 480; ++y)
                for (std::size_t x = 0; x < 640; ++x) {
                    double const px = x + 0.5, py = y + 0.5;
                    // Far outside the box around all front faces the edge tests are skipped, and
                    // whatever is drawn there is a stray pixel.
                    if (px < x0 - 2 || px > x1 + 2 || py < y0 - 2 || py > y1 + 2) {
                        stray += f.pixels[y * 640 + x] != kBackground;
                        continue;
                    }
                    double best = -1e9, w = 0;
                    for (auto const& t : front) {
                        double tw = 0;
                        double const d = inside(t, px, py, tw);
                        // Keeps the face in which the pixel lies deepest. Near an edge shared by
                        // two faces the best distance is small, so such pixels fall into the
                        // untested band from -1.5 to 1.5.
                        if (d > best) {
                            best = d;
                            w = tw;
                        }
                    }
                    bool const drawn = f.pixels[y * 640 + x] != kBackground;
                    if (best > 1.5) {
                        ++checked_in;
                        missed += !drawn;
                        bad_depth += std::fabs(double(f.zbuf[y * 640 + x]) - w * 2147483648.0) > 2147483648.0 * 2e-4;
                    } else if (best < -1.5) {
                        stray += drawn;
                    }
                }
            // Guards against a test that passes because hardly any pixel was compared.
            EXPECT_GT(checked_in, 5000u);
            EXPECT_EQ(missed, 0u) << "path " << c_path << " mode " << int(fpu);
            EXPECT_EQ(stray, 0u) << "path " << c_path << " mode " << int(fpu);
            EXPECT_EQ(bad_depth, 0u) << "path " << c_path << " mode " << int(fpu);
        }
}

// Whole renders pinned: a rotated, off-centre head with a checker texture,
// through each path and mode, and game 3's two views.
TEST(HeadDisplay, GoldenRenders)
{
    struct Case {
        bool c_path;
        std::uint8_t fpu;
        std::uint64_t hash;
    };
    std::vector<Case> const cases {
        { false, 0, 7457103303360034435ull },
        { false, 1, 14175610614970045905ull },
        { false, 2, 16718943338142935355ull },
        { true, 0, 8732665405720104049ull },
        { true, 1, 2113730469795206059ull },
        { true, 2, 901702742899233821ull },
    };
    // Path and mode each give a hash of their own, because they round differently. A change in
    // rounding or in the order of operations can alter a hash even if the picture looks the same.
    for (auto const& c : cases) {
        Head h = game2(c.fpu, c.c_path, checker(), 6);
        h.blink = -100;
        // The given quaternion is not quite of unit length, its squares adding up to 1.0012. The
        // trip through a matrix normalises it, in the mode under test.
        h.nodes[0].rotation = matq(c.fpu, qmat(c.fpu, { 0.1, 0.3, 0.05, 0.948 }));
        h.nodes[0].position = { 0.7, -0.4, 9 };
        Frame f;
        std::uint32_t random = 1;
        // The weights add up to 0.8, so the three shapes enter with shares of 0.25, 0.625 and
        // 0.125.
        h.mouth(0, { 0.2f, 0, 0.5f, 0, 0, 0, 0.1f });
        h.display(0, random, f.pixels, f.zbuf);
        auto const drawn = std::count_if(f.pixels.begin(), f.pixels.end(), [](std::uint16_t p) { return p != kBackground; });
        // A hash alone cannot tell an empty frame from a full one, so the drawn area is checked as
        // well.
        EXPECT_GT(drawn, 15000);
        // The z-buffer's hash is shifted before the two are joined, so equal hashes would not
        // cancel out to 0.
        std::uint64_t const got = fnv(f.pixels) ^ (fnv(f.zbuf) << 1);
        EXPECT_EQ(got, c.hash) << "path " << c.c_path << " mode " << int(c.fpu);
    }
}

} // namespace

} // namespace head_display_test
