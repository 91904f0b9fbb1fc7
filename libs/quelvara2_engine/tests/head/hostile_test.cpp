// Heads with hostile geometry drawn through every path, mode and pixel kind:
// NaN, infinite and huge vertices, vertices at and behind the camera,
// texture coordinates far outside the picture, bad face indices and parent
// links. Nothing is written outside the target.
#include "quelvara2_engine/head/head.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace head_hostile_test {

namespace {

using namespace quelvara2_engine::head;

// Counted in elements, not bytes: an overrun of up to 4096 elements on either side still lands
// inside the vector and is seen. At 640 wide that is a little over six rows.
constexpr std::size_t kGuard = 4096;
constexpr std::uint16_t kGuard16 = 0xDEAD;

// Builds a fresh head for one mix of mode, path and maps. With the root at depth 5, a vertex z of
// -5 lands at depth 0, -4.9999 just in front of the camera at 0.0001, and -6 behind it at -1.
Head hostile(std::uint8_t fpu, bool c_path, bool q3)
{
    Head h;
    h.fpu = fpu;
    h.c_path = c_path ? 1 : 0;
    Node root;
    root.position = { 0, 0, 5 };
    Node looped;
    looped.parent = 1; // itself: taken as a root
    looped.position = { 0, 0, 5 };
    Node child;
    child.parent = 7; // past the end: taken as a root
    child.position = { 0, 0, 5 };
    // The order counts, because parents are indices into this list: 1 is looped itself, and 7 is
    // past its three entries.
    h.nodes = { root, looped, child };
    h.head_node = 0;
    double const inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    h.vertices = {
        { -1, -1, 0 }, { -1, 1, 0 }, { 1, -1, 0 },         // an ordinary face
        { nan, 0, 0 }, { 0, nan, 0 }, { 0, 0, nan },       // NaN
        { inf, 0, 0 }, { -inf, 1, 0 }, { 0, inf, 0 },      // infinite
        { 1e30, -1e30, 0 }, { -1e30, 1e30, 0 }, { 1e30, 1e30, 0 }, // huge
        { 0, 0, -5 }, { -1, 1, -5 }, { 1, -1, -4.9999 },   // at the camera
        { -3, -3, -6 }, { -3, 3, -6 }, { 3, -3, -6 },      // behind it
        { -1e6, -1, 0 }, { -1e6, 1, 0 }, { 1e6, -1, 0 },   // far off screen
        { -1, -1, 1e9 }, { -1, 1, 1e9 }, { 1, -1, 1e9 },   // beyond far
    };
    // The 24 vertices make eight triples, each pushed in both windings, so the ordinary triangle
    // faces the camera in one of them. Triple n becomes faces 2n and 2n + 1.
    for (std::uint16_t i = 0; std::size_t(i) + 2 < h.vertices.size(); i += 3) {
        h.faces.push_back({ i, std::uint16_t(i + 1), std::uint16_t(i + 2) });
        h.faces.push_back({ i, std::uint16_t(i + 2), std::uint16_t(i + 1) });
    }
    h.faces.push_back({ 0, 60000, 2 }); // an index past the vertices
    // Runs after the last face is pushed, so that all 17 faces have texture coordinates, the one
    // with the bad index included. Odd faces get a NaN in their third corner.
    for (std::size_t j = 0; j < h.faces.size(); ++j)
        h.uvs.push_back({ { { -1e9, 5 }, { 1e9, -7 }, { j % 2 ? NAN : 0.5, 1e20 } } });
    h.face_flags.assign(h.faces.size(), 0);
    // Both flagged faces are reversed ones: 1 is the ordinary triangle, 7 the huge one (9, 11,
    // 10).
    h.face_flags[1] = 1;
    h.face_flags[7] = 1;
    Camera c;
    c.fx = c.fy = 320;
    c.cx = 320, c.cy = 240;
    // The bounds are pixel distances from the centre over the focal length: right is 320 / 320 and
    // bottom 240 / 320, while left and top reach one pixel further, about -321 / 320 and -241 /
    // 320.
    c.left = -1.0031249523162842, c.top = -0.753125011920929, c.right = 1, c.bottom = 0.75;
    c.near = 1, c.far = 100;
    // With near 1 and far 100, far / (far - near) and near * far / (far - near) are both 100 / 99.
    c.z_scale = float(100.0 / 99), c.z_offset = float(100.0 / 99);
    h.cameras = { c };
    h.texture.width = h.texture.height = 8;
    h.texture.pixels.assign(64, 0x1234);
    h.pixels = h.texture.pixels;
    h.texture_size = { 8, 8 };
    if (q3) {
        h.q3 = Q3Head { "hero", std::nullopt, std::nullopt, 0, 0 };
        Tga32 t;
        t.width = t.height = 8;
        t.pixels.assign(64, 0x00123456);
        h.set_x888_maps(t, {});
    }
    return h;
}

// T is deduced from the vector and from the guard, so the guard must have the exact element type.
// A failed ASSERT leaves only this helper; the calling test goes on.
template<class T>
void expect_guards(std::vector<T> const& v, T guard, std::size_t inner)
{
    for (std::size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(v[i], guard) << "before the target at " << i;
        ASSERT_EQ(v[kGuard + inner + i], guard) << "after the target at " << i;
    }
}

TEST(HeadHostile, NothingOutsideTheTarget)
{
    for (bool q3 : { false, true })
        for (bool c_path : { false, true })
            for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
                for (auto [w, h] : { std::pair<std::uint32_t, std::uint32_t> { 640, 480 }, { 33, 17 } }) {
                    std::size_t const n = std::size_t(w) * h;
                    // The inside of the target starts at the guard value too, so the check for a
                    // drawn pixel further down can look for anything else.
                    std::vector<std::uint16_t> px(n + 2 * kGuard, kGuard16);
                    std::vector<std::uint32_t> z(n + 2 * kGuard, 0xFFFFFFFF);
                    // Depth is 0 inside the target and all ones in the pads, so a stray depth
                    // write of any other value shows.
                    std::fill(z.begin() + kGuard, z.begin() + static_cast<std::ptrdiff_t>(kGuard + n), 0u);
                    Head hd = hostile(fpu, c_path, q3);
                    std::span<std::uint16_t> const target_px(px.data() + kGuard, n);
                    std::span<std::uint32_t> const target_z(z.data() + kGuard, n);
                    if (w == 640) {
                        std::uint32_t random = 3;
                        (void)hd.display(0, random, target_px, target_z);
                    } else {
                        (void)hd.display_q3(1, target_px, target_z, w, h);
                        (void)hd.draw_scaled(0, fpu, 3, target_px, target_z, w, h);
                    }
                    expect_guards(px, kGuard16, n);
                    expect_guards(z, 0xFFFFFFFFu, n);
                    // The x888 drawing has buffers of its own. It also runs with q3 false, where
                    // hostile has set no maps.
                    std::vector<std::uint32_t> px32(n + 2 * kGuard, 0xABCDEF01);
                    std::vector<std::uint32_t> z32(n + 2 * kGuard, 0xFFFFFFFF);
                    std::fill(z32.begin() + kGuard, z32.begin() + static_cast<std::ptrdiff_t>(kGuard + n), 0u);
                    (void)hd.display_q3_x888(1, std::span(px32.data() + kGuard, n), std::span(z32.data() + kGuard, n), w, h);
                    expect_guards(px32, 0xABCDEF01u, n);
                    expect_guards(z32, 0xFFFFFFFFu, n);
                    // The ordinary face is drawn in the 640 × 480 views.
                    if (w == 640) {
                        EXPECT_TRUE(std::any_of(target_px.begin(), target_px.end(), [](std::uint16_t p) { return p != kGuard16; }))
                            << "q3 " << q3 << " path " << c_path << " mode " << int(fpu);
                    }
                }
            }
}

TEST(HeadHostile, TargetsSmallerThanTheirSize)
{
    // Slices shorter than width × height: nothing is drawn, nothing read past them.
    Head hd = hostile(0, false, true);
    // 100 elements stand against the 307200 that 640 × 480 would need; any 7 that changes is a
    // pixel written.
    std::vector<std::uint16_t> px(100, 7);
    std::vector<std::uint32_t> z(100, 0);
    auto st = hd.display_q3(1, px, z, 640, 480);
    EXPECT_EQ(px, std::vector<std::uint16_t>(100, 7));
    (void)st;
    std::vector<std::uint32_t> px32(100, 7);
    hd.face_flags.assign(hd.faces.size(), 1); // flat faces take the scratch picture
    (void)hd.display_q3_x888(1, px32, z, 640, 480);
    EXPECT_EQ(px32, std::vector<std::uint32_t>(100, 7));
}

} // namespace

} // namespace head_hostile_test
