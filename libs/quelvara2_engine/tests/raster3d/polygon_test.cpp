// The C-path rasteriser: coverage against pixel-centre edge functions,
// fans, the z-buffer rule, texture wrapping, the last-row rule and bad input.
#include "quelvara2_engine/raster3d/polygon.h"

#include "picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace raster3d_polygon_test {

namespace {

using namespace quelvara2_engine::raster3d;

using Picture = raster_tests::Picture<std::uint16_t>;

// Whether pixel (c, r)'s centre lies inside the triangle, by exact edge
// functions in long double; the rasteriser's own rule differs only on
// centres within a hair of an edge.
int inside(RasterVertex const& a, RasterVertex const& b, RasterVertex const& c, double px, double py, double hair)
{
    auto side = [&](RasterVertex const& p, RasterVertex const& q) {
        long double e = (static_cast<long double>(q.x) - p.x) * (py - p.y) - (static_cast<long double>(q.y) - p.y) * (px - p.x);
        long double len = std::hypot(static_cast<long double>(q.x) - p.x, static_cast<long double>(q.y) - p.y);
        return len == 0 ? 0.0L : e / len;
    };
    long double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
    bool neg = s1 < -hair || s2 < -hair || s3 < -hair;
    bool pos = s1 > hair || s2 > hair || s3 > hair;
    if (neg && pos)
        return 0; // outside
    if (std::fabs(double(s1)) <= hair || std::fabs(double(s2)) <= hair || std::fabs(double(s3)) <= hair)
        return -1; // too close to call
    return 1;
}

TEST(Raster3d, FlatCoverageMatchesPixelCentres)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-20.0, 100.0);
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        for (int t = 0; t < 200; ++t) {
            RasterVertex tri[3];
            for (auto& v : tri)
                v = { coord(rng), coord(rng), 1, 0, 0 };
            RasterVertex copy[3] = { tri[0], tri[1], tri[2] };
            Picture pic(80, 60);
            auto target = pic.target();
            draw_polygon_flat(fpu, copy, 7, target);
            for (std::uint64_t r = 0; r < pic.h; ++r) {
                for (std::uint64_t c = 0; c < pic.w; ++c) {
                    // The last row also takes centres just below a lower
                    // vertex that truncates onto it; leave that row out.
                    if (r == pic.h - 1)
                        continue;
                    int expected = inside(tri[0], tri[1], tri[2], c + 0.5, r + 0.5, 1e-3);
                    if (expected < 0)
                        continue;
                    ASSERT_EQ(pic.pixels[r * pic.w + c] == 7, expected == 1)
                        << int(fpu) << " triangle " << t << " pixel " << c << "," << r;
                }
            }
        }
    }
}

TEST(Raster3d, FansAndDegenerateInput)
{
    Picture pic(32, 32);
    auto target = pic.target();
    RasterVertex two[2] = { { 1, 1, 1, 0, 0 }, { 20, 20, 1, 0, 0 } };
    draw_polygon_flat(0, two, 5, target);
    EXPECT_EQ(two[0].x, 1.0);
    EXPECT_EQ(std::count(pic.pixels.begin(), pic.pixels.end(), 5), 0);
    // A square of five vertices (a fan of three triangles) covers its inside.
    RasterVertex square[5] = { { 4, 4, 1, 0, 0 }, { 12, 4, 1, 0, 0 }, { 20, 4, 1, 0, 0 }, { 20, 20, 1, 0, 0 }, { 4, 20, 1, 0, 0 } };
    draw_polygon_flat(0, square, 5, target);
    EXPECT_EQ(std::count(pic.pixels.begin(), pic.pixels.end(), 5), 16 * 16);
    EXPECT_EQ(square[0].x, 4.5);
    // All three corners on one row: nothing.
    RasterVertex flat[3] = { { 1, 10.1, 1, 0, 0 }, { 30, 10.2, 1, 0, 0 }, { 9, 10.4, 1, 0, 0 } };
    draw_polygon_flat(0, flat, 9, target);
    EXPECT_EQ(std::count(pic.pixels.begin(), pic.pixels.end(), 9), 0);
    // Non-finite and far-off vertices draw nothing outside the picture.
    RasterVertex wild[3] = { { NAN, 1, 1, 0, 0 }, { 1e30, -1e30, 1, 0, 0 }, { -5, INFINITY, 1, 0, 0 } };
    draw_polygon_flat(2, wild, 3, target);
    // A target whose slices are too short draws nothing.
    std::vector<std::uint16_t> few(10);
    std::vector<std::uint32_t> fewz(10);
    RasterTarget<std::uint16_t> small { few, fewz, 32, 32 };
    RasterVertex big[3] = { { 0, 0, 1, 0, 0 }, { 31, 0, 1, 0, 0 }, { 0, 31, 1, 0, 0 } };
    draw_polygon_flat(0, big, 1, small);
    EXPECT_EQ(std::count(few.begin(), few.end(), 1), 0);
}

TEST(Raster3d, LastRowRule)
{
    // A polygon whose lower vertices truncate onto the last row fills it,
    // although that row's centres lie below them.
    Picture pic(16, 16);
    auto target = pic.target();
    RasterVertex quad[4] = { { 0, 2, 1, 0, 0 }, { 16, 2, 1, 0, 0 }, { 16, 14.6, 1, 0, 0 }, { 0, 14.6, 1, 0, 0 } };
    draw_polygon_flat(0, quad, 4, target);
    EXPECT_EQ(std::count(pic.pixels.begin() + 15 * 16, pic.pixels.end(), 4), 16);
    EXPECT_EQ(std::count(pic.pixels.begin(), pic.pixels.begin() + 16 * 2, 4), 0);
    // One whose upper vertex truncates onto the last row draws nothing.
    Picture low(16, 16);
    auto t2 = low.target();
    RasterVertex under[3] = { { 0, 14.5, 1, 0, 0 }, { 16, 14.5, 1, 0, 0 }, { 8, 30, 1, 0, 0 } };
    draw_polygon_flat(0, under, 4, t2);
    EXPECT_EQ(std::count(low.pixels.begin(), low.pixels.end(), 4), 0);
}

TEST(Raster3d, TexturedZBufferAndWrapping)
{
    // A 4×4 texture whose texels hold their own index.
    std::vector<std::uint16_t> texels(16);
    for (std::uint16_t i = 0; i < 16; ++i)
        texels[i] = static_cast<std::uint16_t>(100 + i);
    RasterTexture<std::uint16_t> texture { texels, 4, 4 };
    auto square = [](double u0, double w) {
        return std::array<RasterVertex, 4> { { { 0, 0, w, u0, 0 }, { 64, 0, w, u0 + 1, 0 }, { 64, 64, w, u0 + 1, 1 }, { 0, 64, w, u0, 1 } } };
    };
    for (std::uint8_t fpu = 0; fpu <= 2; ++fpu) {
        Picture a(64, 64), b(64, 64);
        auto ta = a.target(), tb = b.target();
        auto s1 = square(0.0, 0.5);
        auto s2 = square(1.0, 0.5); // one whole texture further: the same texels
        draw_polygon(fpu, s1, texture, ta);
        draw_polygon(fpu, s2, texture, tb);
        EXPECT_EQ(a.pixels, b.pixels) << int(fpu);
        // Texel (column, row) = (x / 16, y / 16) away from the edges.
        EXPECT_EQ(a.pixels[8 * 64 + 8], 100);
        EXPECT_EQ(a.pixels[40 * 64 + 24], 100 + 2 * 4 + 1);
        EXPECT_EQ(a.zbuf[8 * 64 + 8], 1u << 30);
        // A nearer polygon wins; a farther one does not; an equal one does.
        auto far = square(0.25, 0.25);
        draw_polygon(fpu, far, texture, ta);
        EXPECT_EQ(a.pixels[8 * 64 + 8], 100);
        auto same = square(0.25, 0.5);
        draw_polygon(fpu, same, texture, ta);
        EXPECT_EQ(a.pixels[8 * 64 + 8], 101);
    }
    // A texture that is no power of two, or whose slice is short, draws nothing.
    Picture c(16, 16);
    auto tc = c.target();
    std::vector<std::uint16_t> three(9, 1);
    auto s = square(0, 1);
    draw_polygon(0, s, RasterTexture<std::uint16_t> { three, 3, 3 }, tc);
    auto s2 = square(0, 1);
    draw_polygon(0, s2, RasterTexture<std::uint16_t> { three, 4, 4 }, tc);
    EXPECT_EQ(std::count(c.pixels.begin(), c.pixels.end(), 1), 0);
}

TEST(Raster3d, TextureMapping)
{
    auto m = TexMapping::of(64, 32);
    EXPECT_EQ(m.su, float(64 << (26 - 6 - 5)));
    EXPECT_EQ(m.sv, float(32 << (26 - 5)));
    EXPECT_EQ(m.mask, 0xFFFFFFFFu >> 5);
    EXPECT_EQ(m.shift, 32u - 11u);
    // Row from the top bits of V, column from the next bits of U.
    std::uint32_t V = 3u << 27, U = 5u << 21;
    EXPECT_EQ(m.index(U, V), 3u * 64u + 5u);
    EXPECT_EQ(trunc_low32(std::nan("")), 0);
    EXPECT_EQ(trunc_low32(4294967301.0), 5);
    EXPECT_EQ(trunc_low32(-2.7), -2);
}

} // namespace

} // namespace raster3d_polygon_test
