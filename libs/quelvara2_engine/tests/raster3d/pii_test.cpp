// The Pentium II paths: coverage, the key colour, the linear path in 16 and
// 32 bits, affine stepping, and bad input.
#include "quelvara2_engine/raster3d/pii.h"

#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace raster3d_pii_test {

namespace {

using namespace quelvara2_engine::raster3d;

using raster_tests::Picture;

template<class T>
std::vector<T> index_texture(std::size_t side)
{
    std::vector<T> t(side * side);
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<T>(1 + i);
    return t;
}

TEST(RasterPii, PerspectiveAndLinearCoverTheSamePixels)
{
    auto t16 = index_texture<std::uint16_t>(8);
    auto t32 = index_texture<std::uint32_t>(8);
    RasterTexture<std::uint16_t> tex16 { t16, 8, 8 };
    RasterTexture<std::uint32_t> tex32 { t32, 8, 8 };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-10.0, 90.0);
    for (int t = 0; t < 100; ++t) {
        RasterVertex tri[3];
        for (auto& v : tri)
            v = { coord(rng), coord(rng), 0.5, coord(rng) / 40, coord(rng) / 40 };
        Picture<std::uint16_t> a(80, 60), b(80, 60);
        Picture<std::uint32_t> c(80, 60);
        auto ta = a.target(), tb = b.target();
        auto tc = c.target();
        RasterVertex ca[3] = { tri[0], tri[1], tri[2] }, cb[3] = { tri[0], tri[1], tri[2] }, cc[3] = { tri[0], tri[1], tri[2] };
        ii::draw_polygon_keyed(ca, tex16, 0, 0, ta);
        linear_ii::draw_polygon(cb, tex16, tb);
        linear_ii::draw_polygon(cc, tex32, tc);
        for (std::size_t i = 0; i < a.pixels.size(); ++i) {
            ASSERT_EQ(a.zbuf[i] != 0, b.zbuf[i] != 0) << t << " " << i;
            ASSERT_EQ(b.pixels[i], c.pixels[i]) << t << " " << i;
            ASSERT_EQ(b.zbuf[i], c.zbuf[i]) << t << " " << i;
        }
        // Only texels are written (never a value outside the texture).
        for (auto p : a.pixels)
            ASSERT_TRUE(p == 0 || (p >= 1 && p <= 64));
    }
}

TEST(RasterPii, KeyColourLeavesPixelAndDepth)
{
    std::vector<std::uint16_t> texels(4 * 4, 9);
    for (std::size_t i = 0; i < texels.size(); i += 2)
        texels[i] = 0; // every other column transparent
    RasterTexture<std::uint16_t> texture { texels, 4, 4 };
    auto square = [] {
        return std::array<RasterVertex, 4> { { { 0, 0, 1, 0, 0 }, { 32, 0, 1, 1, 0 }, { 32, 32, 1, 1, 1 }, { 0, 32, 1, 0, 1 } } };
    };
    Picture<std::uint16_t> keyed(32, 32), plain(32, 32);
    auto tk = keyed.target(), tp = plain.target();
    auto s1 = square(), s2 = square();
    ii::draw_polygon_keyed(s1, texture, 1, 0, tk);
    ii::draw_polygon_keyed(s2, texture, 0, 0, tp);
    // Column 4 reads texel column 0 (the key), column 12 texel column 1.
    EXPECT_EQ(keyed.pixels[16 * 32 + 4], 0);
    EXPECT_EQ(keyed.zbuf[16 * 32 + 4], 0u);
    EXPECT_EQ(keyed.pixels[16 * 32 + 12], 9);
    EXPECT_NE(keyed.zbuf[16 * 32 + 12], 0u);
    // Unkeyed, the key colour is an ordinary texel and its depth is stored.
    EXPECT_NE(plain.zbuf[16 * 32 + 4], 0u);
}

TEST(RasterPii, LinearDepthAndAffineSteps)
{
    auto t16 = index_texture<std::uint16_t>(16);
    RasterTexture<std::uint16_t> texture { t16, 16, 16 };
    Picture<std::uint16_t> pic(64, 64);
    auto target = pic.target();
    // w = 0.5 everywhere: z is 2^30 across the polygon.
    std::array<RasterVertex, 4> quad { { { 0, 0, 0.5, 0, 0 }, { 64, 0, 0.5, 1, 0 }, { 64, 64, 0.5, 1, 1 }, { 0, 64, 0.5, 0, 1 } } };
    linear_ii::draw_polygon(quad, texture, target);
    EXPECT_EQ(pic.zbuf[10 * 64 + 10], 1u << 30);
    // Four pixels a texel: texel column = x / 4, row = y / 4.
    EXPECT_EQ(pic.pixels[20 * 64 + 33], t16[5 * 16 + 8]);
    // Degenerate and wild input draws nothing and stays inside the slices.
    RasterVertex line[3] = { { 1, 5.1, 1, 0, 0 }, { 60, 5.2, 1, 0, 0 }, { 9, 5.3, 1, 0, 0 } };
    Picture<std::uint16_t> empty(64, 64);
    auto te = empty.target();
    linear_ii::draw_polygon(line, texture, te);
    RasterVertex wild[3] = { { NAN, 1, 1, 0, 0 }, { 1e30, -1e30, 1, 0, 0 }, { -5, INFINITY, 1, 0, 0 } };
    linear_ii::draw_polygon(wild, texture, te);
    ii::draw_polygon_keyed(wild, texture, 1, 0, te);
    EXPECT_EQ(std::count(empty.pixels.begin(), empty.pixels.end(), 0), 64 * 64);
    EXPECT_EQ(x86_trunc(std::nan("")), INT32_MIN);
    EXPECT_EQ(x86_trunc(2147483648.0), INT32_MIN);
    EXPECT_EQ(x86_trunc(-7.9), -7);
}

// A row longer than 135 spans of 32 pixels (wider than 4,352 pixels, as in
// a wide HD layer) keeps its exact texture positions to its end: the
// texture's columns follow each other in order and the last one is reached.
TEST(RasterPii, RowsOfMoreThan135SpansReachTheirEnd)
{
    constexpr std::uint64_t kWidth = 5200;
    std::vector<std::uint16_t> texels(8);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<std::uint16_t>(1 + i);
    RasterTexture<std::uint16_t> texture { texels, 8, 1 };
    for (std::uint16_t keyed : { 0, 1 }) {
        SCOPED_TRACE(keyed);
        Picture<std::uint16_t> pic(kWidth, 4);
        auto target = pic.target();
        std::array<RasterVertex, 4> quad { { { 0, 0, 1, 0, 0 }, { 5100, 0, 1, 1, 0 }, { 5100, 4, 1, 1, 1 }, { 0, 4, 1, 0, 1 } } };
        ii::draw_polygon_keyed(quad, texture, keyed, 0, target);
        std::size_t const row = 2 * kWidth;
        std::uint16_t last = 0;
        for (std::size_t x = 0; x < 5099; ++x) {
            std::uint16_t const p = pic.pixels[row + x];
            ASSERT_NE(pic.zbuf[row + x], 0u) << x;
            ASSERT_TRUE(p >= last && p <= 8) << x << ": " << p << " after " << last;
            last = p;
        }
        std::uint16_t const middle = pic.pixels[row + 2550];
        EXPECT_TRUE(middle == 4 || middle == 5) << middle;
        EXPECT_EQ(last, 8);
        EXPECT_EQ(pic.zbuf[row + 5150], 0u);
    }
}

// Overlapping keyed triangles drawn whole, then again in bands of
// neighbouring rows (some of one row or none, some past the picture), one
// drawing for each band: the pixels and depths are the same to the bit,
// and the spans the drawing gives hold the pixels it drew.
TEST(RasterPii, SharesOfTheRowsDrawWhatOneDrawingDoes)
{
    auto t16 = index_texture<std::uint16_t>(16);
    RasterTexture<std::uint16_t> tex { t16, 16, 16 };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-20.0, 140.0), depth(0.2, 3.0);
    std::vector<std::array<RasterVertex, 3>> tris(60);
    for (auto& tri : tris) {
        double const w = depth(rng);
        for (auto& v : tri)
            v = { coord(rng), coord(rng) * 0.75, w * depth(rng), coord(rng) / 60, coord(rng) / 60 };
    }
    auto draw = [&](Picture<std::uint16_t>& p, ii::RowShare share) {
        auto target = p.target();
        for (std::size_t i = 0; i < tris.size(); ++i) {
            auto corners = tris[i];
            ii::draw_polygon_keyed(corners, tex, static_cast<std::uint16_t>(i % 2), 7, target, share);
        }
    };
    Picture<std::uint16_t> whole(120, 90);
    std::vector<ii::RowSpan> spans(90);
    draw(whole, { 0, 0xFFFFFFFFu, spans.data() });
    ASSERT_GT(std::count_if(whole.zbuf.begin(), whole.zbuf.end(), [](std::uint32_t z) { return z != 0; }), 3000);
    // Each row's span holds every pixel drawn there.
    for (std::size_t y = 0; y < 90; ++y) {
        for (std::size_t x = 0; x < 120; ++x) {
            if (whole.zbuf[y * 120 + x] != 0) {
                ASSERT_GE(x, spans[y].left) << y;
                ASSERT_LT(x, spans[y].right) << y;
            }
        }
    }
    // First rows, then the end.
    std::vector<std::uint32_t> const plans[] = { { 0, 37, 1000 }, { 0, 1, 2, 60, 61, 90 }, { 0, 0xFFFFFFFFu }, { 0, 45, 90 }, { 0, 0, 90 } };
    for (auto const& bands : plans) {
        Picture<std::uint16_t> shared(120, 90);
        for (std::size_t b = 0; b + 1 < bands.size(); ++b)
            draw(shared, { bands[b], bands[b + 1] });
        EXPECT_EQ(shared.pixels, whole.pixels) << bands.size() << " " << bands[1];
        EXPECT_EQ(shared.zbuf, whole.zbuf) << bands.size() << " " << bands[1];
    }
}

} // namespace

} // namespace raster3d_pii_test
