// The keyed perspective and linear rasterisers against their straightforward
// form (pii_reference.cpp): random polygons of every shape the fan meets —
// thin and wide rows, rows of exact multiples of 32 pixels, flat tops and
// bottoms, polygons across the picture's edges, wild depths and texture
// positions — drawn over random depths must give the same pixels, the same
// depths and the same converted vertices, byte for byte.
#include "pii_reference.h"

#include "quelvara2_engine/raster3d/pii.h"

#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace raster3d_pii_oracle_test {

namespace {

using namespace quelvara2_engine::raster3d;

using raster_tests::Picture;

// Random polygons in the shapes that take different paths.
class Polygons {
public:
    explicit Polygons(std::uint32_t seed)
        : m_rng(seed)
    {
    }

    std::vector<RasterVertex> next(double width, double height)
    {
        std::size_t const n = 3 + pick(6) / 4; // mostly triangles, some up to 4 more corners
        int const shape = static_cast<int>(pick(8));
        std::vector<RasterVertex> vs(n);
        double const span = shape == 0 ? 4.0 : (shape == 1 ? 3.0 * width : width + 40.0);
        for (auto& v : vs) {
            v.x = real(-20.0, span);
            v.y = real(-20.0, height + 20.0);
            v.w = depth();
            v.u = real(-3.0, 3.0);
            v.v = real(-3.0, 3.0);
        }
        switch (shape) {
        case 2: // flat top or bottom: two corners on one row
            vs[1].y = vs[0].y + real(-0.2, 0.2);
            break;
        case 3: // rows of an exact number of 32-pixel spans
            vs[0].x = std::floor(vs[0].x);
            vs[1].x = vs[0].x + 32.0 * static_cast<double>(1 + pick(5));
            vs[2].x = vs[0].x;
            vs[1].y = vs[0].y;
            break;
        case 4: // whole-pixel corners
            for (auto& v : vs)
                v.x = std::floor(v.x), v.y = std::floor(v.y);
            break;
        case 5: // far outside the picture or not a number
            vs[pick(n)].x = pick(2) ? std::numeric_limits<double>::quiet_NaN() : real(-1e7, 1e7);
            vs[pick(n)].y = real(-1e6, 1e6);
            break;
        case 6: // huge texture positions
            for (auto& v : vs)
                v.u = real(-1e5, 1e5), v.v = real(-1e5, 1e5);
            break;
        default:
            break;
        }
        return vs;
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }
    double real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }
    std::uint32_t word() { return static_cast<std::uint32_t>(m_rng()); }

private:
    double depth()
    {
        switch (pick(12)) {
        case 0:
            return 0.0;
        case 1:
            return -real(0.01, 1.0);
        case 2:
            return real(1e-6, 1e-3);
        case 3:
            return real(1.0, 64.0);
        default:
            return real(0.02, 1.0);
        }
    }

    std::mt19937 m_rng;
};

template<class T>
std::vector<T> texels(Polygons& r, std::size_t count, bool with_key)
{
    std::vector<T> t(count);
    for (auto& x : t)
        x = with_key && r.pick(4) == 0 ? T(7) : static_cast<T>(r.word());
    return t;
}

template<class T>
void random_depths(Polygons& r, Picture<T>& p)
{
    for (auto& z : p.zbuf)
        z = r.pick(3) == 0 ? 0u : r.word();
}

template<class T>
void expect_same(Picture<T> const& fast, Picture<T> const& slow, std::vector<RasterVertex> const& a, std::vector<RasterVertex> const& b, int trial)
{
    for (std::size_t i = 0; i < fast.pixels.size(); ++i) {
        ASSERT_EQ(fast.pixels[i], slow.pixels[i]) << "trial " << trial << " pixel " << i % fast.w << "," << i / fast.w;
        ASSERT_EQ(fast.zbuf[i], slow.zbuf[i]) << "trial " << trial << " pixel " << i % fast.w << "," << i / fast.w;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        auto same = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); };
        ASSERT_TRUE(same(a[k].x, b[k].x) && same(a[k].y, b[k].y) && same(a[k].w, b[k].w) && same(a[k].u, b[k].u) && same(a[k].v, b[k].v))
            << "trial " << trial << " vertex " << k;
    }
}

struct Size {
    std::uint64_t w, h;
};

constexpr Size kSizes[] = { { 96, 64 }, { 320, 40 }, { 33, 17 }, { 2600, 6 }, { 1, 1 } };

// Sets whether the keyed path uses the processor's instructions that round
// toward zero, and puts the setting back at the end of the scope.
class RoundingInstructions {
public:
    explicit RoundingInstructions(bool on)
        : m_before(ii::use_rounding_instructions(on))
    {
    }
    ~RoundingInstructions() { ii::use_rounding_instructions(m_before); }
    RoundingInstructions(RoundingInstructions const&) = delete;
    RoundingInstructions& operator=(RoundingInstructions const&) = delete;

private:
    bool m_before;
};

// The rows stepped by the exact steps built from rounding to nearest, and
// by the instructions that round toward zero (AVX-512's embedded rounding
// where the processor has it, else SSE's rounding mode set toward zero).
class KeyedPath : public testing::TestWithParam<bool> { };

TEST_P(KeyedPath, MatchesTheStraightforwardOne)
{
    RoundingInstructions const setting(GetParam());
    Polygons r(44);
    std::size_t written = 0, wide = 0;
    for (int trial = 0; trial < 6000; ++trial) {
        Size const s = kSizes[static_cast<std::size_t>(trial) % std::size(kSizes)];
        std::uint64_t const tw = std::uint64_t(1) << r.pick(7), th = std::uint64_t(1) << r.pick(7);
        std::uint16_t const keyed = static_cast<std::uint16_t>(r.word() & 3), key = 7;
        auto const tex = texels<std::uint16_t>(r, tw * th, (keyed & 1) != 0);
        RasterTexture<std::uint16_t> const texture { tex, tw, th };
        Picture<std::uint16_t> fast(s.w, s.h);
        random_depths(r, fast);
        Picture<std::uint16_t> slow = fast;
        Picture<std::uint16_t> const before = fast;
        // A few polygons over each other, so that depth tests meet earlier writes.
        for (int k = 0; k < 3; ++k) {
            auto a = r.next(double(s.w), double(s.h));
            auto b = a;
            auto tf = fast.target(), ts = slow.target();
            ii::draw_polygon_keyed(a, texture, keyed, key, tf);
            pii_reference::ii::draw_polygon_keyed(b, texture, keyed, key, ts);
            expect_same(fast, slow, a, b, trial);
        }
        std::size_t changed = 0;
        for (std::size_t i = 0; i < fast.zbuf.size(); ++i)
            changed += fast.zbuf[i] != before.zbuf[i];
        written += changed != 0;
        wide += changed > 200;
    }
    // The cases reach the pixels, and many rows of several 32-pixel spans.
    EXPECT_GT(written, 3000u);
    EXPECT_GT(wide, 1000u);
}

// Corners whose depths and texture positions reach the ends of the single
// range (tiny, subnormal, near the largest single, infinite, not a number):
// the row steps' sums, products and quotients at their extremes.
TEST_P(KeyedPath, MatchesTheStraightforwardOneAtTheEndsOfTheRange)
{
    RoundingInstructions const setting(GetParam());
    Polygons r(48);
    double const inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    auto extreme = [&](bool depth) {
        switch (r.pick(12)) {
        case 0:
            return r.real(1e-45, 1e-38) * (r.pick(2) ? 1.0 : -1.0);
        case 1:
            return r.real(1e-30, 1e-20);
        case 2:
            return r.real(1e30, 3.4e38) * (r.pick(2) ? 1.0 : -1.0);
        case 3:
            return r.real(3.4e38, 1e39);
        case 4:
            return r.pick(2) ? inf : -inf;
        case 5:
            return r.pick(4) == 0 ? nan : 0.0;
        case 6:
            return r.real(1e300, 1e308) * (r.pick(2) ? 1.0 : -1.0);
        default:
            return depth ? r.real(1e-4, 4.0) : r.real(-3.0, 3.0);
        }
    };
    std::size_t written = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        Size const s = kSizes[static_cast<std::size_t>(trial) % 3];
        std::uint64_t const tw = std::uint64_t(1) << r.pick(7), th = std::uint64_t(1) << r.pick(7);
        std::uint16_t const keyed = static_cast<std::uint16_t>(r.word() & 1), key = 7;
        auto const tex = texels<std::uint16_t>(r, tw * th, keyed != 0);
        RasterTexture<std::uint16_t> const texture { tex, tw, th };
        Picture<std::uint16_t> fast(s.w, s.h);
        random_depths(r, fast);
        Picture<std::uint16_t> slow = fast;
        Picture<std::uint16_t> const before = fast;
        std::vector<RasterVertex> a(3);
        for (auto& v : a)
            v = { r.real(-20.0, double(s.w) + 80.0), r.real(-20.0, double(s.h) + 20.0), extreme(true), extreme(false), extreme(false) };
        auto b = a;
        auto tf = fast.target(), ts = slow.target();
        ii::draw_polygon_keyed(a, texture, keyed, key, tf);
        pii_reference::ii::draw_polygon_keyed(b, texture, keyed, key, ts);
        expect_same(fast, slow, a, b, trial);
        written += fast.zbuf != before.zbuf;
    }
    EXPECT_GT(written, 1000u);
}

INSTANTIATE_TEST_SUITE_P(RasterPiiOracle, KeyedPath, testing::Values(false, true),
    [](testing::TestParamInfo<bool> const& info) { return info.param ? std::string("RoundingInstructions") : std::string("ExactSteps"); });

// The keyed path by instructions sets the SSE rounding toward zero for a
// polygon where the processor has no embedded rounding: afterwards the
// thread rounds to nearest again (1 + 0.75 ulp gives 1 + ulp, not 1).
TEST(RasterPiiOracle, TheKeyedPathLeavesTheRoundingToNearest)
{
    RoundingInstructions const setting(true);
    std::vector<std::uint16_t> const tex(16, 0x1234);
    RasterTexture<std::uint16_t> const texture { tex, 4, 4 };
    Picture<std::uint16_t> p(64, 32);
    std::vector<RasterVertex> corners { { 2.3, 2.1, 0.5, 0.0, 0.0 }, { 60.2, 4.7, 0.25, 1.0, 0.0 }, { 30.6, 30.2, 0.75, 0.0, 1.0 } };
    auto target = p.target();
    ii::draw_polygon_keyed(corners, texture, 0, 7, target);
    EXPECT_GT(std::count(p.pixels.begin(), p.pixels.end(), std::uint16_t(0x1234)), 500);
    volatile double one = 1.0, three_quarters_ulp = 0x1.8p-53;
    EXPECT_EQ(one + three_quarters_ulp, 1.0 + 0x1p-52);
}

template<class T>
void linear_matches(std::uint32_t seed)
{
    Polygons r(seed);
    for (int trial = 0; trial < 3000; ++trial) {
        Size const s = kSizes[static_cast<std::size_t>(trial) % std::size(kSizes)];
        std::uint64_t const tw = std::uint64_t(2) << r.pick(6), th = std::uint64_t(1) << r.pick(6);
        auto const tex = texels<T>(r, tw * th, false);
        RasterTexture<T> const texture { tex, tw, th };
        Picture<T> fast(s.w, s.h);
        random_depths(r, fast);
        Picture<T> slow = fast;
        auto a = r.next(double(s.w), double(s.h));
        auto b = a;
        auto tf = fast.target(), ts = slow.target();
        linear_ii::draw_polygon(a, texture, tf);
        pii_reference::linear_ii::draw_polygon(b, texture, ts);
        expect_same(fast, slow, a, b, trial);
    }
}

TEST(RasterPiiOracle, LinearPathsMatchTheStraightforwardOnes)
{
    linear_matches<std::uint16_t>(45);
    linear_matches<std::uint32_t>(46);
}

TEST(RasterPiiOracle, EdgesMatch)
{
    Polygons r(47);
    for (int trial = 0; trial < 20000; ++trial) {
        auto vs = r.next(640, 480);
        auto const start = static_cast<std::int32_t>(r.pick(500)) - 10;
        auto const end = start + static_cast<std::int32_t>(r.pick(100));
        bool const attributes = r.pick(2) != 0;
        EdgeSetup const a = ii::edge(vs[0], vs[1], start, end, attributes);
        EdgeSetup const b = pii_reference::ii::edge(vs[0], vs[1], start, end, attributes);
        ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << trial;
    }
}

} // namespace

} // namespace raster3d_pii_oracle_test
