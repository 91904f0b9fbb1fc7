// Tests of the panorama projection: its tables and grid against a geometric reference, and rendered pixels.
#include "quelvara_engine/game1/warp.h"

#include "engine_fixture.h"

#include "quelvara_base/parallelism.h"
#include "quelvara_base/portable_math.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace warp_test {

using namespace quelvara_engine;

namespace {

// Checks a Warp from two sides: its tables and vertex grid against double-precision geometry, and
// its rendered pixels against samples worked out in plain code. A test either sets yaw, pitch and
// field of view and lets an update or render call build the grid, or writes the vertices itself
// and clears the dirty mark so that they survive the render. Many panoramas encode their own
// column and row in the pixel values, so an output pixel tells where it was read. Positions are
// fixed point, 65,536 units a column or row; a full turn is 2,048 columns, or 2^27 units.
constexpr double kPi = std::numbers::pi;

// Comparing the bit pattern of a float demands the exact value, where a tolerance would let a
// constant drift by a rounding step.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A buffer whose last element sits just before an inaccessible page, so that
// a read past its end stops the test instead of passing unnoticed.
template<typename T>
class GuardedBuffer {
public:
    // Rounds the data up to whole pages, maps one page more and makes that last page inaccessible.
    // The elements are pushed against it, so element `count` is the first byte of the forbidden
    // page. With a count of 0 there are no data pages, and data_ points straight at the guard
    // page: even a single read through an empty span then faults.
    explicit GuardedBuffer(std::size_t count)
        : count_(count)
    {
        page_ = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = count * sizeof(T);
        const std::size_t data_pages = (bytes + page_ - 1) / page_;
        mapped_ = (data_pages + 1) * page_;
        void* m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(m, MAP_FAILED);
        base_ = static_cast<std::uint8_t*>(m);
        mprotect(base_ + data_pages * page_, page_, PROT_NONE);
        // The slack of the page rounding goes in front of the data, not behind it. With 4,096-byte
        // pages, 100 elements of 2 bytes start at offset 3,896 and end exactly at 4,096.
        data_ = reinterpret_cast<T*>(base_ + data_pages * page_ - bytes);
    }
    // Unmaps the data pages and the guard page together. The object owns the mapping, so copying
    // is deleted: two copies would unmap the same range twice.
    ~GuardedBuffer() { munmap(base_, mapped_); }
    GuardedBuffer(GuardedBuffer const&) = delete;
    GuardedBuffer& operator=(GuardedBuffer const&) = delete;

    std::span<T> span() { return { data_, count_ }; }

private:
    // Counted in elements, while page_ and mapped_ are in bytes; mapped_ includes the guard page,
    // as munmap needs the full length.
    std::size_t count_ = 0;
    std::size_t page_ = 0;
    std::size_t mapped_ = 0;
    std::uint8_t* base_ = nullptr;
    T* data_ = nullptr;
};

// A 0x00RRGGBB pixel that differs for every (row, column) of a panorama.
std::uint32_t pattern32(std::uint32_t row, std::uint32_t col)
{
    // Uses just the low eight bits of row and column, so the pattern repeats every 256 of either.
    // The top byte stays 0, which sets these pixels apart from the 0xDEADBEEF fill of the output
    // buffers. Row 1, column 2 gives 59, 11 and 3, that is 0x030B3B.
    return ((row * 37 + col * 11) & 0xFF) | (((row * 5 + col * 3) & 0xFF) << 8) | (((row ^ col) & 0xFF) << 16);
}

// Lays the pattern out row by row without padding; ref_sample relies on this when it derives the
// row count from size and width.
std::vector<std::uint32_t> panorama32(std::uint32_t width, std::uint32_t rows)
{
    std::vector<std::uint32_t> p(std::size_t(width) * rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            p[std::size_t(r) * width + c] = pattern32(r, c);
    return p;
}

// The projection of a screen direction, worked out geometrically: the ray
// (tc, tr, 1) of the camera turned by the pitch about the horizontal axis.
// Gives X (65,536 a column, before the full-turn wrap) and Y (65,536 a row).
struct RefPoint {
    // Not reduced to one turn, so compare it through turn_distance and not by plain subtraction.
    double x;
    double y;
};

// Turning the ray does not change its length, so the elevation sine divides by the length of the
// unturned ray. A larger yaw lowers X, and a larger pitch or `tr` lowers Y. The vertical scale
// puts the sine of 77.5 degrees 384 rows from the middle row. With all angles and offsets 0 the
// result is (134217728, 25165824): column 2,048, which is column 0 after the wrap, and row 384.
RefPoint reference(Warp const&, double yaw, double pitch, double tc, double tr)
{
    const double up = tr * std::cos(pitch) + std::sin(pitch);
    const double ahead = std::cos(pitch) - tr * std::sin(pitch);
    const double x_scale = 134217728.0 / (2 * kPi);
    // atan2 keeps the right quadrant when `ahead` turns negative, which a plain quotient would
    // lose for steep rays in a pitched view.
    const double azimuth = std::atan2(tc, ahead);
    const double elevation_sine = up / std::sqrt(tc * tc + tr * tr + 1.0);
    const double v_scale = 384.0 / std::sin(77.5 * kPi / 180.0);
    return { 134217728.0 - yaw * x_scale + azimuth * x_scale, 25165824.0 - elevation_sine * v_scale * 65536.0 };
}

// Distance of two X values on the full turn of 2^27 units.
double turn_distance(double a, double b)
{
    // fmod keeps the sign of the difference and leaves it within one turn either way; the two
    // corrections then fold it to half a turn. For 10 and 134217718 the difference is -134217708,
    // which becomes 20.
    double d = std::fmod(a - b, 134217728.0);
    if (d > 67108864.0)
        d -= 134217728.0;
    if (d < -67108864.0)
        d += 134217728.0;
    return std::abs(d);
}

// Distance of two rows in the renderer's ten-bit row field.
double row_distance(double a, double b)
{
    // std::remainder rounds to the nearest multiple, so the result lies between -512 and 512. Rows
    // 1,023.5 and 0.5 are thus 1 apart, not 1,023.
    return std::abs(std::remainder(a - b, 1024.0));
}

// A grid that maps screen blocks linearly: vertex (k, c) at column
// x0 + c × sc and row y0 + k × sr.
void set_linear_grid(Warp& w, double x0, double sc, double y0, double sr)
{
    // The steps `sc` and `sr` are per block, not per pixel: at 16 pixels a block, a step of 16
    // moves one column or row for each screen pixel.
    for (std::size_t k = 0; k < Warp::grid_rows; ++k)
        for (std::size_t c = 0; c < Warp::grid_columns; ++c)
            w.vertex(k, c) = { std::int32_t(std::lround((x0 + double(c) * sc) * 65536.0)),
                std::int32_t(std::lround((y0 + double(k) * sr) * 65536.0)) };
    // A dirty grid is rebuilt from the angles at the next update, which would overwrite the
    // vertices just written.
    w.dirty = false;
}

// One channel-by-channel bilinear blend, as a reference.
std::uint32_t ref_blend(std::uint32_t a, std::uint32_t b, std::uint32_t f)
{
    // The fraction `f` runs from 0 to 255 out of 256, so `b` never gets the full weight, and the
    // shift drops the remainder. Channels 100 and 200 at f = 128 give 38400 >> 8 = 150. Two equal
    // channels come back unchanged.
    std::uint32_t out = 0;
    for (int shift : { 0, 8, 16 }) {
        std::uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= (((ca * (256 - f) + cb * f) >> 8) & 0xFF) << shift;
    }
    return out;
}

// The bilinear sample of a panorama at (u, v) in texel units, positions
// measured in 1/2048 of a texel; rows wrap modulo `row_wrap` when it is not 0
// and read black above row 0 otherwise.
std::uint32_t ref_sample(std::vector<std::uint32_t> const& pano, std::uint32_t width, double u, double v, std::uint32_t row_wrap)
{
    const std::uint32_t rows = std::uint32_t(pano.size() / width);
    // Flooring before the split keeps negative positions right: -0.25 becomes -512, whose shift by
    // 11 gives texel -1 and whose low bits give a fraction of 0.75.
    const auto lu = std::int64_t(std::floor(u * 2048.0));
    const auto lv = std::int64_t(std::floor(v * 2048.0));
    std::int64_t row = lv >> 11;
    if (row_wrap != 0)
        row = ((row % row_wrap) + row_wrap) % row_wrap;
    else if (row < 0)
        return 0;
    // Tested after the wrap, so with 768 rows and a wrap of 1,024, row -1 becomes 1,023 and reads
    // black instead of showing the foot of the panorama.
    if (row >= rows)
        return 0;
    // Columns wrap in both directions, and so does the right neighbour: beside column 2,047 lies
    // column 0.
    const std::int64_t col = (((lu >> 11) % width) + width) % width;
    const std::uint32_t col1 = std::uint32_t((col + 1) % width);
    // The lower neighbour does not wrap. On the last row it is the row itself, so the foot blends
    // with its own pixels.
    const std::uint32_t row1 = std::uint32_t(row + 1 < rows ? row + 1 : row);
    // Of the eleven fraction bits the lower three are dropped, leaving the 0 to 255 that ref_blend
    // takes. For u = 10.75, `lu` is 22,016: column 10, low bits 1,536, weight 192 of 256.
    const auto fx = std::uint32_t((lu & 2047) >> 3);
    const auto fy = std::uint32_t((lv & 2047) >> 3);
    auto at = [&](std::int64_t r, std::int64_t c) { return pano[std::size_t(r) * width + std::size_t(c)]; };
    return ref_blend(ref_blend(at(row, col), at(row, col1), fx), ref_blend(at(row1, col), at(row1, col1), fx), fy);
}

} // namespace

// ---------------------------------------------------------------------------
// Constants and tables

TEST(Warp, ProgramPiIsOneUnitBelowTheNearestDouble)
{
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Warp::exe_pi_double()), 0x400921FB54442D17u);
    EXPECT_EQ(std::nextafter(kPi, 0.0), Warp::exe_pi_double());
    // The second argument of atan2 is `h` and the first is one step larger, so the angle comes out
    // a little over an eighth of a turn. Taken from a quarter turn and multiplied by 4, that
    // excess brings the result just below pi.
    const double h = std::sqrt(0.5);
    const double derived = 4 * (kPi / 2 - quelvara_base::pm::atan2(std::nextafter(h, 1.0), h));
    EXPECT_EQ(derived, Warp::exe_pi_double());
    // In single precision the one-unit difference vanishes: the float is the usual nearest value
    // of pi.
    EXPECT_EQ(bits(Warp::exe_pi()), 0x40490FDBu);
}

TEST(Warp, NewHasTheDefaultFieldOfViewAndConstants)
{
    // Nothing is computed on this object before the checks, so they describe the state right after
    // construction: tables already filled for the default field of view, the grid still marked
    // stale and the wide grid empty.
    Warp w;
    EXPECT_EQ(bits(w.hfov), 0x42964625u);
    EXPECT_EQ(bits(w.pi), 0x40490FDBu);
    EXPECT_EQ(bits(w.two_pi), 0x40C90FDBu);
    EXPECT_EQ(bits(w.pitch_limit), 0x3F5F66F3u);
    EXPECT_EQ(w.x_scale, 21361414.0f);
    EXPECT_NEAR(w.v_scale, 393.32333, 1e-4);
    EXPECT_NEAR(w.tan_step, 0.0384614, 1e-7);
    // Entry 20 belongs to the middle vertex column, straight ahead, so its tangent has to be
    // exactly 0.
    EXPECT_EQ(w.col_tan[20], 0.0f);
    EXPECT_EQ(w.yaw, 0.0f);
    EXPECT_EQ(w.pitch, 0.0f);
    EXPECT_TRUE(w.dirty);
    EXPECT_FALSE(w.wide_key.has_value());
    EXPECT_TRUE(w.wide_coords.empty());
    EXPECT_EQ(w.side_columns, 0u);
}

// A test-name piece for a number: digits and letters only ("75.137" gives
// "75p137", "-0.5" gives "m0p5").
template <typename Number>
static std::string name_of(Number value)
{
    std::string text = fmt::format("{}", value);
    std::string out;
    for (char c : text)
        out += c == '-' ? 'm' : c == '.' ? 'p' : c;
    return out;
}

class WarpTables : public testing::TestWithParam<float> { };

// The tables are checked without building a grid. Rows cover all 31 vertex rows around row 15;
// columns cover only the left half up to the centre, j = 0 to 20, as the right half mirrors it.
TEST_P(WarpTables, FollowTheGeometryOfTheFieldOfView)
{
    Warp w;
    // Cleared first, so that the mark seen below can come only from set_hfov.
    w.dirty = false;
    w.set_hfov(GetParam());
    EXPECT_TRUE(w.dirty);
    EXPECT_EQ(w.hfov, GetParam());
    // Half the field of view spans 20 blocks, and degrees times pi / 360 is that half angle in
    // radians. At 90 degrees the tangent is 1 and the step 0.05.
    const double step = std::tan(double(GetParam()) * kPi / 360.0) / 20.0;
    EXPECT_NEAR(w.tan_step / step, 1.0, 2e-7);
    EXPECT_NEAR(w.v_scale, 384.0 / std::sin(77.5 * kPi / 180.0), 1e-4);
    for (int k = 0; k < 31; ++k) {
        const double t = (k - 15) * step;
        EXPECT_NEAR(w.row_angle[k], std::atan(t), 2e-7) << k;
        EXPECT_NEAR(w.row_secant[k], std::sqrt(1 + t * t), 2e-7) << k;
        for (int j = 0; j < 21; ++j) {
            const double tc = (j - 20) * step;
            EXPECT_NEAR(w.col_tan[j], tc, 2e-7) << j;
            const double sec = std::sqrt(1 + t * t);
            // Multiplied by the sine of the row angle plus the pitch, this factor gives the
            // vertex's distance from row 384 in 1/65,536 of a row. It holds since sec ×
            // sin(atan(t) + pitch) equals t × cos(pitch) + sin(pitch), the `up` of the reference.
            const double scale = w.v_scale * sec * 65536.0 / std::sqrt(sec * sec + tc * tc);
            EXPECT_NEAR(w.row_col_scale[k][j] / scale, 1.0, 5e-7) << k << "," << j;
        }
    }
}

// The suffix is built from the value alone, so two equal fields of view here would clash as test
// names.
INSTANTIATE_TEST_SUITE_P(FieldsOfView, WarpTables, testing::Values(75.137f, 30.0f, 60.0f, 90.0f, 120.0f),
    [](auto const& info) { return fmt::format("fov{}", name_of(info.param)); });

// ---------------------------------------------------------------------------
// Angles

TEST(Warp, YawWrapsByOneTurnOnTheNextUpdate)
{
    Warp w;
    const float turn = w.two_pi;
    // The update adds or subtracts a single turn and does not loop: 2.5 turns become 1.5, still
    // outside the range. The expected values are written as the same float operations, so that
    // they can be compared exactly.
    struct Case {
        float in;
        float out;
    } const cases[] = {
        { turn, 0.0f },
        { -0.1f, turn - 0.1f },
        { 3.0f, 3.0f },
        { 2.5f * turn, 2.5f * turn - turn },
        { -2.5f * turn, -2.5f * turn + turn },
    };
    for (auto const& c : cases) {
        w.yaw = c.in;
        w.dirty = true;
        w.update_coords();
        EXPECT_EQ(w.yaw, c.out) << c.in;
        EXPECT_FALSE(w.dirty);
    }
    // Without the dirty mark nothing is touched.
    w.yaw = -1.0f;
    // The angle stays at -1 as the previous update cleared the mark. Code that writes `yaw` or
    // `pitch` directly must therefore set `dirty` as well.
    w.update_coords();
    EXPECT_EQ(w.yaw, -1.0f);
}

// The limit is applied by the update, like the yaw wrap, and the stored pitch itself changes. An
// input of 100 ends at 0.785398 and one of -1 at -0.785398, while 0.5 passes through.
TEST(Warp, PitchIsClampedToFortyFiveDegrees)
{
    Warp w;
    for (float in : { 1.0f, -1.0f, 0.5f, -0.3f, 100.0f }) {
        w.pitch = in;
        w.dirty = true;
        w.update_coords();
        const float want = std::abs(in) > 0.7854f ? std::copysign(0.785398f, in) : in;
        EXPECT_NEAR(w.pitch, want, 1e-6) << in;
    }
}

TEST(Warp, ScreenCentreLooksAtColumnZeroRow384WhateverTheFieldOfView)
{
    for (float h : { 75.137f, 30.0f, 60.0f, 100.0f, 140.0f }) {
        Warp w;
        w.set_hfov(h);
        w.update_coords();
        // Vertex row 15 of 31 and column 20 of 41 are the middle. With yaw 0 its X is a whole
        // turn, 2^27, and not 0; the reduction to column 0 happens in the point lookup below.
        EXPECT_EQ(w.vertex(15, 20), (WarpVertex { 134217728, 25165824 })) << h;
        // Level with the eye every vertex is on row 384; straight ahead every
        // vertex is on column 0.
        for (std::size_t c = 0; c < 41; ++c)
            EXPECT_EQ(w.vertex(15, c).y, 25165824) << h << " " << c;
        for (std::size_t k = 0; k < 31; ++k)
            EXPECT_EQ(w.vertex(k, 20).x, 134217728) << h << " " << k;
        // Pixel (320, 240) is 20 blocks across and 15 down, which lands exactly on the middle
        // vertex, so no interpolation blurs the result.
        auto p = w.map_screen_point(320, 240);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->column, 0u);
        EXPECT_EQ(p->row, 384);
    }
}

// Angles are in radians, the field of view in degrees.
struct View {
    float yaw;
    float pitch;
    float hfov;
};

class WarpGrid : public testing::TestWithParam<View> { };

TEST_P(WarpGrid, CornersFollowTheCylindricalProjection)
{
    Warp w;
    w.set_hfov(GetParam().hfov);
    w.yaw = GetParam().yaw;
    w.pitch = GetParam().pitch;
    w.update_coords();
    for (std::size_t k = 0; k < 31; ++k) {
        for (std::size_t c = 0; c < 41; ++c) {
            // Takes the step from the object, so an error in the step itself would not show here;
            // WarpTables covers that.
            const double tc = (double(c) - 20) * w.tan_step;
            const double tr = (double(k) - 15) * w.tan_step;
            RefPoint r = reference(w, w.yaw, w.pitch, tc, tr);
            // The tolerance of 64 units is about a thousandth of a column or row. X has to be
            // compared on the circle, as the grid and the reference may sit on different sides of
            // the full turn.
            EXPECT_LE(turn_distance(w.vertex(k, c).x, r.x), 64.0) << k << "," << c;
            EXPECT_NEAR(w.vertex(k, c).y, r.y, 64.0) << k << "," << c;
            // The elevation depends on the square of the horizontal tangent, so the left and right
            // halves must agree to the last unit.
            if (c < 20) {
                EXPECT_EQ(w.vertex(k, c).y, w.vertex(k, 40 - c).y);
            }
        }
    }
}

// With 5 side columns a row has 41 + 2 × 5 = 51 vertices, and wide column `c` is normal column c -
// 5. The offset from the centre becomes c - 25, so column 0 lies 25 steps to the left, five beyond
// the normal edge.
TEST_P(WarpGrid, SideColumnsExtendTheGridOutwards)
{
    Warp w;
    w.set_hfov(GetParam().hfov);
    w.yaw = GetParam().yaw;
    w.pitch = GetParam().pitch;
    w.side_columns = 5;
    // Called on a stale object without update_coords: the comparison with vertex() below also
    // requires this call to bring the normal grid up to date.
    w.update_wide();
    ASSERT_EQ(w.wide_coords.size(), 31u * 51u);
    for (std::size_t k = 0; k < 31; ++k) {
        for (std::size_t c = 0; c < 51; ++c) {
            WarpVertex const v = w.wide_coords[k * 51 + c];
            if (c >= 5 && c <= 45) {
                EXPECT_EQ(v, w.vertex(k, c - 5));
                continue;
            }
            const double tc = (double(c) - 25) * w.tan_step;
            const double tr = (double(k) - 15) * w.tan_step;
            RefPoint r = reference(w, w.yaw, w.pitch, tc, tr);
            EXPECT_LE(turn_distance(v.x, r.x), 64.0) << k << "," << c;
            EXPECT_NEAR(v.y, r.y, 64.0) << k << "," << c;
        }
    }
    ASSERT_TRUE(w.wide_key.has_value());
    EXPECT_EQ(w.wide_key->side_columns, 5u);
}

INSTANTIATE_TEST_SUITE_P(Views, WarpGrid,
    testing::Values(View { 0.0f, 0.0f, 75.137f }, View { 1.0f, 0.3f, 75.137f }, View { 5.5f, -0.5f, 60.0f },
        View { 3.0f, 0.7f, 100.0f }, View { 6.28f, -0.78f, 40.0f }),
    [](auto const& info) {
        auto const& v = info.param;
        return fmt::format("yaw{}_pitch{}_fov{}", name_of(v.yaw), name_of(v.pitch), name_of(v.hfov));
    });

// Overwriting one vertex with a value the projection would not give shows whether the grid was
// kept or rebuilt. A change of angle or of the side column count has to rebuild it; a repeated
// call must not.
TEST(Warp, WideGridIsKeptUntilItsKeyChanges)
{
    Warp w;
    w.side_columns = 2;
    w.update_wide();
    auto key = w.wide_key;
    w.wide_coords[0] = { 7, 7 }; // marks the kept grid
    w.update_wide();
    EXPECT_EQ(w.wide_coords[0], (WarpVertex { 7, 7 }));
    w.yaw = 1.0f;
    w.dirty = true;
    w.update_wide();
    EXPECT_NE(w.wide_coords[0], (WarpVertex { 7, 7 }));
    EXPECT_NE(w.wide_key, key);
    w.wide_coords[0] = { 7, 7 };
    w.side_columns = 3;
    w.update_wide();
    // Three side columns a side make 41 + 6 = 47 vertices a row, so a grid kept by mistake would
    // show in its size.
    EXPECT_EQ(w.wide_coords.size(), 31u * 47u);
    Warp copy = w;
    EXPECT_EQ(copy.wide_coords, w.wide_coords);
    EXPECT_EQ(copy.wide_key, w.wide_key);
    EXPECT_EQ(copy.coords, w.coords);
}

// ---------------------------------------------------------------------------
// The 640×480 renderer

TEST_P(WarpGrid, RenderSamplesThePixelCentreProjection)
{
    Warp w;
    w.set_hfov(GetParam().hfov);
    w.yaw = GetParam().yaw;
    w.pitch = GetParam().pitch;
    // Two panoramas of 1,024 rows: one holds each pixel's column, the other its row.
    std::vector<std::uint16_t> cols(2048 * 1024), rows(2048 * 1024);
    for (std::uint32_t r = 0; r < 1024; ++r)
        for (std::uint32_t c = 0; c < 2048; ++c) {
            cols[r * 2048 + c] = std::uint16_t(c);
            rows[r * 2048 + c] = std::uint16_t(r);
        }
    // Both renders use the same view, so equal positions in the two outputs describe one sample:
    // its column and its row.
    std::vector<std::uint16_t> out_c(640 * 480), out_r(640 * 480);
    ASSERT_TRUE(w.render(cols, out_c).has_value());
    ASSERT_TRUE(w.render(rows, out_r).has_value());
    // Inside a block the projection is interpolated linearly between the
    // block's corners: the reference does the same with the exact corners.
    auto corner = [&](std::uint32_t k, std::uint32_t c) {
        return reference(w, w.yaw, w.pitch, (double(c) - 20) * w.tan_step, (double(k) - 15) * w.tan_step);
    };
    // Shifts a corner by whole turns until it is closest to the first corner. Without this a block
    // across the seam would be averaged between both ends of the panorama: with 134000000 as the
    // anchor, 200000 becomes 134417728.
    auto unwrap = [](double v, double near) { return near + std::remainder(v - near, 134217728.0); };
    // A step of 3 shares no factor with the block size of 16, so the sampled pixels still hit each
    // position within a block.
    for (std::uint32_t y = 0; y < 480; y += 3) {
        for (std::uint32_t x = 0; x < 640; x += 3) {
            const std::uint32_t k = y / 16, c = x / 16;
            const RefPoint p00 = corner(k, c), p01 = corner(k, c + 1), p10 = corner(k + 1, c), p11 = corner(k + 1, c + 1);
            const double fx = ((x % 16) + 0.5) / 16, fy = ((y % 16) + 0.5) / 16;
            const double rx = (1 - fy) * ((1 - fx) * p00.x + fx * unwrap(p01.x, p00.x))
                + fy * ((1 - fx) * unwrap(p10.x, p00.x) + fx * unwrap(p11.x, p00.x));
            const double ry = (1 - fy) * ((1 - fx) * p00.y + fx * p01.y) + fy * ((1 - fx) * p10.y + fx * p11.y);
            // The output holds a whole column number; adding a half takes the middle of that
            // column, and a sample anywhere inside it is then at most half a column away.
            const double col = out_c[y * 640 + x] + 0.5;
            EXPECT_LE(turn_distance(col * 65536.0, rx), 1.0 * 65536) << x << "," << y;
            EXPECT_LE(row_distance(out_r[y * 640 + x] + 0.5, ry / 65536.0), 1.0) << x << "," << y;
            // Away from the poles the blocks are small enough to stay within a
            // column and a row of the true projection.
            if (std::abs(w.pitch) < 0.6f && w.hfov < 90.0f) {
                RefPoint r = reference(w, w.yaw, w.pitch, (x + 0.5 - 320) / 16 * w.tan_step, (y + 0.5 - 240) / 16 * w.tan_step);
                EXPECT_LE(turn_distance(col * 65536.0, r.x), 1.0 * 65536) << x << "," << y;
                EXPECT_LE(row_distance(out_r[y * 640 + x] + 0.5, r.y / 65536.0), 1.0) << x << "," << y;
            }
        }
    }
}

// `x0` and `y0` are the panorama position of the top left vertex, `sc` and `sr` the columns and
// rows a block covers, and `rows` the height of the panorama.
struct LinearCase {
    double x0, sc, y0, sr;
    std::uint32_t rows;
};

class WarpLinear : public testing::TestWithParam<LinearCase> { };

TEST_P(WarpLinear, RenderReadsEachPixelCentre)
{
    auto const& lc = GetParam();
    Warp w;
    set_linear_grid(w, lc.x0, lc.sc, lc.y0, lc.sr);
    std::vector<std::uint16_t> pano(std::size_t(2048) * lc.rows);
    for (std::size_t i = 0; i < pano.size(); ++i)
        pano[i] = std::uint16_t(pattern32(std::uint32_t(i / 2048), std::uint32_t(i % 2048)));
    // The fill value makes a pixel that the renderer skips stand out, including where black is
    // expected.
    std::vector<std::uint16_t> out(640 * 480, 0xBEEF);
    ASSERT_TRUE(w.render(pano, out).has_value());
    for (std::uint32_t y = 0; y < 480; ++y) {
        for (std::uint32_t x = 0; x < 640; ++x) {
            // Point sampling takes the texel that contains the pixel centre. With x0 = 2040 and a
            // step of 16, pixel 8 is at 2048.5 and reads column 0 after the wrap.
            auto col = std::int64_t(std::floor(lc.x0 + (x + 0.5) * lc.sc / 16));
            auto row = std::int64_t(std::floor(lc.y0 + (y + 0.5) * lc.sr / 16));
            col = ((col % 2048) + 2048) % 2048;
            row = ((row % 1024) + 1024) % 1024; // the row field is ten bits
            std::uint16_t want = row < lc.rows ? pano[std::size_t(row) * 2048 + std::size_t(col)] : 0;
            ASSERT_EQ(out[y * 640 + x], want) << x << "," << y;
        }
    }
}

TEST_P(WarpLinear, BilinearBlendsAroundEachPixelCentre)
{
    auto const& lc = GetParam();
    auto pano = panorama32(2048, lc.rows);
    for (std::uint32_t n : { 8u, 16u, 32u }) {
        Warp w;
        set_linear_grid(w, lc.x0, lc.sc, lc.y0, lc.sr);
        std::vector<std::uint32_t> out(std::size_t(40 * n) * 30 * n, 0xDEADBEEF);
        ASSERT_TRUE(w.render_bilinear(pano, n, out).has_value());
        for (std::uint32_t y = 0; y < 30 * n; y += 1 + n / 16) {
            for (std::uint32_t x = 0; x < 40 * n; x += 1 + n / 16) {
                // Texel centres lie at half positions, so half a texel is taken off before the
                // split into texel and fraction. With a step of 16 and 16 pixels a block, pixel 0
                // hits texel 0 exactly. At 32 pixels a block the first row is at -0.25: its upper
                // texel row wraps to 1,023 and, in a panorama of 768 rows, the pixel is black.
                const double u = lc.x0 + (x + 0.5) * lc.sc / n - 0.5;
                const double v = lc.y0 + (y + 0.5) * lc.sr / n - 0.5;
                ASSERT_EQ(out[std::size_t(y) * 40 * n + x], ref_sample(pano, 2048, u, v, 1024))
                    << "n=" << n << " " << x << "," << y;
            }
        }
    }
}

TEST_P(WarpLinear, DoubledBilinearReadsTheFinerPanorama)
{
    auto const& lc = GetParam();
    auto pano = panorama32(4096, 2 * lc.rows);
    for (std::uint32_t n : { 16u, 32u, 64u }) {
        Warp w;
        set_linear_grid(w, lc.x0, lc.sc, lc.y0, lc.sr);
        std::vector<std::uint32_t> out(std::size_t(40 * n) * 30 * n, 0xDEADBEEF);
        ASSERT_TRUE(w.render_bilinear_2x(pano, n, out).has_value());
        for (std::uint32_t y = 0; y < 30 * n; y += 1 + n / 16) {
            for (std::uint32_t x = 0; x < 40 * n; x += 1 + n / 16) {
                // The grid stays in units of the single panorama, so the position is doubled first
                // and the half texel taken off after. From x0 = 0 with a step of 16, pixel 0 at 16
                // pixels a block lies at 0.5, midway between the first two texels; at 32 pixels a
                // block it falls on texel 0.
                const double u = 2 * (lc.x0 + (x + 0.5) * lc.sc / n) - 0.5;
                const double v = 2 * (lc.y0 + (y + 0.5) * lc.sr / n) - 0.5;
                // Positions above the top fall outside the doubled row range: black.
                const std::uint32_t want = ref_sample(pano, 4096, u, v, 0);
                ASSERT_EQ(out[std::size_t(y) * 40 * n + x], want) << "n=" << n << " " << x << "," << y;
            }
        }
    }
}

// The row count is not part of the test names, so a case that differs from another only in `rows`
// would clash with it.
INSTANTIATE_TEST_SUITE_P(Grids, WarpLinear,
    testing::Values(LinearCase { 0, 16, 0, 16, 768 },     // one panorama pixel a screen pixel
        LinearCase { 2040, 16, 100, 16, 768 },             // across column 2047/0
        LinearCase { 1000, 8, 300, 8, 768 },               // magnified twice
        LinearCase { 17, 32, 0, 32, 768 },                 // reduced twice: rows run past the last
        LinearCase { 5, 16, 400, 16, 768 }),               // the lower rows are past the last
    [](auto const& info) {
        auto const& c = info.param;
        return fmt::format("x{}_step{}_y{}_step{}", name_of(c.x0), name_of(c.sc), name_of(c.y0), name_of(c.sr));
    });

// A grid twisted inside every block (the steps change across it), with the
// positions in each block interpolated bilinearly between its corners.
void set_twisted_grid(Warp& w, double twist)
{
    // The k × c term makes the step between neighbouring vertices grow with the other index. At a
    // twist of 4, a block is 16 columns wide along the top vertex row and 136 along the last one,
    // k = 30.
    auto at = [&](std::size_t k, std::size_t c) {
        return WarpVertex { std::int32_t(std::lround((100 + double(c) * 16 + double(k * c) * twist) * 65536.0)),
            std::int32_t(std::lround((double(k) * 16 + double(k * c) * twist) * 65536.0)) };
    };
    for (std::size_t k = 0; k < Warp::grid_rows; ++k)
        for (std::size_t c = 0; c < Warp::grid_columns; ++c)
            w.vertex(k, c) = at(k, c);
    w.dirty = false;
}

// The position of a pixel centre of the twisted grid, in columns and rows.
std::pair<double, double> twisted_position(double x, double y, double twist)
{
    // Block coordinates, with the whole part choosing the block and the fraction the place in it.
    // For x = 24, y = 8 these are 1.5 and 0.5, the interpolated term is 0.75, and a twist of 4
    // gives column 127 and row 11.
    const double c = x / 16, k = y / 16;
    const double c0 = std::floor(c), k0 = std::floor(k);
    // The twist term k × c is bilinear within a block: interpolate its corners.
    const double fx = c - c0, fy = k - k0;
    const double t = (1 - fy) * ((1 - fx) * k0 * c0 + fx * k0 * (c0 + 1)) + fy * ((1 - fx) * (k0 + 1) * c0 + fx * (k0 + 1) * (c0 + 1));
    return { 100 + c * 16 + t * twist, k * 16 + t * twist };
}

TEST(Warp, TwistedBlocksStepTheirSlopesAcrossTheBlock)
{
    const double twist = 4.0; // four columns and rows of change of the steps across a block
    Warp w;
    set_twisted_grid(w, twist);
    // Panoramas coding the column and the row of each pixel; the rows run
    // far past the ten-bit row field and wrap in it.
    std::vector<std::uint16_t> cols(2048 * 1024), rows(2048 * 1024);
    // These pixels hold only the low byte of column and row. Wraps at 1,024, 2,048 or 4,096 are
    // multiples of 256 and leave that byte unchanged, so wrapped positions can still be compared.
    std::vector<std::uint32_t> coded(2048 * 1024), coded2(4096 * 2048);
    for (std::uint32_t r = 0; r < 1024; ++r)
        for (std::uint32_t c = 0; c < 2048; ++c) {
            cols[r * 2048 + c] = std::uint16_t(c);
            rows[r * 2048 + c] = std::uint16_t(r);
            coded[r * 2048 + c] = (c & 0xFF) | ((r & 0xFF) << 8);
        }
    for (std::uint32_t r = 0; r < 2048; ++r)
        for (std::uint32_t c = 0; c < 4096; ++c)
            coded2[std::size_t(r) * 4096 + c] = (c & 0xFF) | ((r & 0xFF) << 8);
    std::vector<std::uint16_t> out_c(640 * 480), out_r(640 * 480);
    std::vector<std::uint32_t> out_b(640 * 480), out_b2(640 * 480);
    ASSERT_TRUE(w.render(cols, out_c).has_value());
    ASSERT_TRUE(w.render(rows, out_r).has_value());
    ASSERT_TRUE(w.render_bilinear(coded, 16, out_b).has_value());
    ASSERT_TRUE(w.render_bilinear_2x(coded2, 16, out_b2).has_value());
    // A byte that blends two neighbours a and a + 1 keeps a, except across 255/0.
    auto byte_distance = [](double got, double want) { return std::abs(std::remainder(got - want, 256.0)); };
    // Near a multiple of 256 the blend mixes 255 with 0 and yields a value in between that names
    // neither neighbour, so the checks below leave out those pixels.
    auto near_seam = [](double v) { return std::abs(std::remainder(v, 256.0)) < 2.0; };
    for (std::uint32_t y = 0; y < 480; ++y) {
        for (std::uint32_t x = 0; x < 640; ++x) {
            auto [u, v] = twisted_position(x + 0.5, y + 0.5, twist);
            const std::size_t i = y * 640 + x;
            // Positions reach beyond 5,000 columns at the lower right, so the column is compared
            // modulo the panorama width.
            ASSERT_LE(std::abs(std::remainder(out_c[i] + 0.5 - u, 2048.0)), 1.0) << x << "," << y;
            ASSERT_LE(row_distance(out_r[i] + 0.5, v), 1.0) << x << "," << y;
            if (!near_seam(u - 0.5) && !near_seam(v - 0.5)) {
                ASSERT_LE(byte_distance(out_b[i] & 0xFF, std::floor(u - 0.5)), 1.0) << x << "," << y;
                ASSERT_LE(byte_distance((out_b[i] >> 8) & 0xFF, std::floor(v - 0.5)), 1.0) << x << "," << y;
            }
            if (!near_seam(2 * u - 0.5) && !near_seam(2 * v - 0.5)) {
                ASSERT_LE(byte_distance(out_b2[i] & 0xFF, std::floor(2 * u - 0.5)), 1.0) << x << "," << y;
                ASSERT_LE(byte_distance((out_b2[i] >> 8) & 0xFF, std::floor(2 * v - 0.5)), 1.0) << x << "," << y;
            }
        }
    }
}

// The same grid is drawn from two heights: row -20 becomes 1,004 in the ten-bit field, which lies
// past the end of 768 rows and is black, but is a real row when there are 1,024.
TEST(Warp, RowsAboveTheTopWrapIntoTenBitsOrAreBlack)
{
    Warp w;
    set_linear_grid(w, 0, 16, -20, 16);
    std::vector<std::uint16_t> short_pano(2048 * 768, 0x1234), tall_pano(2048 * 1024);
    for (std::size_t i = 0; i < tall_pano.size(); ++i)
        tall_pano[i] = std::uint16_t(i / 2048);
    std::vector<std::uint16_t> out(640 * 480);
    ASSERT_TRUE(w.render(short_pano, out).has_value());
    EXPECT_EQ(out[0], 0);                // row −20 + ½
    EXPECT_EQ(out[19 * 640], 0);         // still above row 0
    EXPECT_EQ(out[20 * 640], 0x1234);    // row 0
    ASSERT_TRUE(w.render(tall_pano, out).has_value());
    EXPECT_EQ(out[0], 1004);             // wraps to row 1,024 − 20
    EXPECT_EQ(out[20 * 640 + 5], 0);
}

// A view drawn again only in the blocks that can read a changed rectangle
// of the panorama equals the view drawn whole from the changed panorama:
// views turned, pitched to their limits and widened, rectangles across
// column 0, at the top and the foot, panoramas of 768 rows and of 1,024
// (whose rows wrap).
TEST(Warp, BlocksReadingAChangedRectangleAreAllThatChange)
{
    struct View {
        float yaw, pitch, hfov;
    };
    View const views[] = { { 0.0f, 0.0f, Warp::default_hfov }, { 3.0f, 0.2f, Warp::default_hfov }, { 5.9f, -0.7f, 90.0f },
        { 1.3f, 0.7f, 40.0f }, { 6.28f, 0.0f, 120.0f } };
    // The order is first and end column, then first and end row, with the ends excluded. The last
    // rectangle lies wholly below a panorama of 768 rows, where it changes no pixel.
    Warp::PanoramaRect const rects[] = { { 12, 36, 360, 384 }, { 2040, 2048, 380, 420 }, { 0, 6, 0, 3 }, { 1000, 1100, 700, 768 },
        { 0, 2048, 400, 402 }, { 300, 301, 1020, 1024 } };
    for (std::size_t rows : { std::size_t(768), std::size_t(1024) }) {
        std::vector<std::uint16_t> before(2048 * rows);
        // A fixed seed gives the same noise on each run, so a failure repeats. Noise also makes it
        // unlikely that a block read from the wrong place happens to look right.
        std::uint32_t seed = 12345;
        for (auto& p : before) {
            seed = seed * 1664525u + 1013904223u;
            p = static_cast<std::uint16_t>(seed >> 16);
        }
        for (auto const& v : views) {
            for (auto const& r : rects) {
                Warp w;
                w.set_hfov(v.hfov);
                w.yaw = v.yaw;
                w.pitch = v.pitch;
                w.dirty = true;
                auto after = before;
                for (std::uint64_t y = r.row_first; y < std::min<std::uint64_t>(r.row_end, rows); ++y) {
                    // Inverting the bits changes each pixel of the rectangle for certain, whereas
                    // a constant could match what was already there.
                    for (std::uint64_t x = r.column_first; x < r.column_end; ++x)
                        after[y * 2048 + x] = static_cast<std::uint16_t>(~after[y * 2048 + x]);
                }
                std::vector<std::uint16_t> kept(640 * 480), whole(640 * 480);
                ASSERT_TRUE(w.render(before, kept).has_value());
                ASSERT_TRUE(w.render(after, whole).has_value());
                // One byte for each of the 40 × 30 blocks, 1 where the block must be drawn again.
                auto const only = w.view_blocks_reading(r);
                ASSERT_EQ(only.size(), 1200u);
                // Draws over the picture of the old panorama. A block missing from the mask keeps
                // its old pixels, and the comparison with the whole picture then fails.
                ASSERT_TRUE(w.render_blocks(after, kept, only).has_value());
                auto const what = fmt::format("{} rows, yaw {} pitch {} fov {}, rect {}..{} x {}..{}", rows, v.yaw, v.pitch, v.hfov,
                    r.column_first, r.column_end, r.row_first, r.row_end);
                ASSERT_EQ(kept, whole) << what;
                // The sprite-sized rectangle in the middle of a level view
                // leaves most blocks alone.
                if (r.column_end - r.column_first < 100 && r.row_first > 100 && r.row_end < 700 && v.pitch == 0.0f) {
                    // Equality alone would also hold for a mask that marks every block; this bound
                    // checks that the mask really saves work.
                    EXPECT_LT(std::ranges::count(only, std::uint8_t { 1 }), 100) << what;
                }
            }
        }
    }
    // An empty rectangle reaches no block; a mask of another size draws all.
    Warp w;
    EXPECT_EQ(std::ranges::count(w.view_blocks_reading({ 5, 5, 0, 768 }), std::uint8_t { 1 }), 0);
    std::vector<std::uint16_t> pano(2048 * 768, 0x4321), out(640 * 480, 0);
    std::vector<std::uint8_t> const odd(7, 0);
    // The mask holds only zeros, so a pixel drawn here shows that its size made the renderer
    // ignore it.
    ASSERT_TRUE(w.render_blocks(pano, out, odd).has_value());
    EXPECT_EQ(std::ranges::count(out, std::uint16_t { 0x4321 }), 640 * 480);
}

// Half the default field of view is about 37.6 degrees, or some 214 columns. The left edge should
// therefore read near column 1,834 and the right edge near 214, both within the loose bounds
// below.
TEST(Warp, ViewAcrossColumnZeroShowsBothEnds)
{
    Warp w; // yaw 0: column 0 at the screen centre
    std::vector<std::uint16_t> pano(2048 * 768);
    for (std::size_t i = 0; i < pano.size(); ++i)
        pano[i] = std::uint16_t(i % 2048);
    std::vector<std::uint16_t> out(640 * 480);
    ASSERT_TRUE(w.render(pano, out).has_value());
    EXPECT_GE(out[240 * 640 + 318], 2040);
    EXPECT_LE(out[240 * 640 + 321], 4);
    EXPECT_GT(out[240 * 640 + 0], 1700);
    EXPECT_LT(out[240 * 640 + 639], 300);
}

// ---------------------------------------------------------------------------
// Bilinear outputs of a real view

TEST(Warp, BilinearOutputSizesFollowTheSideColumns)
{
    auto pano = panorama32(2048, 768);
    Warp w;
    w.yaw = 2.0f;
    w.pitch = 0.1f;
    std::vector<std::uint32_t> narrow(640 * 480, 0xDEADBEEF);
    ASSERT_TRUE(w.render_bilinear(pano, 16, narrow).has_value());
    // The fill has 0xDE in its top byte while panorama pixels have 0 there, so this check also
    // finds pixels that were not written.
    for (std::uint32_t px : narrow)
        ASSERT_EQ(px >> 24, 0u);
    w.side_columns = 4;
    // Four side columns a side add 2 × 4 × 16 = 128 pixels to the width. The extra element at the
    // end must keep its fill value, which shows a write past the picture.
    std::vector<std::uint32_t> wide(768 * 480 + 1, 0xDEADBEEF);
    ASSERT_TRUE(w.render_bilinear(pano, 16, wide).has_value());
    EXPECT_EQ(wide.back(), 0xDEADBEEF);
    // The middle 640 columns of the wide view are the narrow view.
    for (std::uint32_t y = 0; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x)
            ASSERT_EQ(wide[y * 768 + 64 + x], narrow[y * 640 + x]) << x << "," << y;
    // A single missing pixel is enough for a refusal, and the message names the widened size, not
    // 640x480.
    auto fault = w.render_bilinear(pano, 16, std::span(wide).first(768 * 480 - 1));
    ASSERT_FALSE(fault.has_value());
    EXPECT_EQ(fault.error().text(), "output smaller than 768x480");
}

TEST(Warp, DoubledAndSingleBilinearAgreeOnASmoothPanorama)
{
    // A panorama whose pixels vary slowly: both resolutions show nearly the same picture.
    auto smooth = [](std::uint32_t width, std::uint32_t rows) {
        std::vector<std::uint32_t> p(std::size_t(width) * rows);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < width; ++c) {
                // The angle completes whole periods over the width, so the picture has no jump
                // where the last column meets the first, and a view across that seam would stay
                // smooth too.
                const double a = 2 * kPi * c / width, b = double(r) / rows;
                auto ch = [](double v) { return std::uint32_t(std::lround(127.5 + 127.5 * v)); };
                p[std::size_t(r) * width + c] = ch(std::sin(a)) | (ch(std::cos(3 * a)) << 8) | (ch(2 * b - 1) << 16);
            }
        return p;
    };
    auto single = smooth(2048, 768);
    auto doubled = smooth(4096, 1536);
    Warp w;
    w.yaw = 4.0f;
    w.pitch = -0.2f;
    std::vector<std::uint32_t> a(640 * 480), b(640 * 480);
    ASSERT_TRUE(w.render_bilinear(single, 16, a).has_value());
    ASSERT_TRUE(w.render_bilinear_2x(doubled, 16, b).has_value());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : { 0, 8, 16 })
            ASSERT_NEAR(int((a[i] >> shift) & 0xFF), int((b[i] >> shift) & 0xFF), 3) << i;
}

TEST(Warp, BilinearViewsAreTheSameBytesOnOneTwoAndSevenWorkers)
{
    // 40 blocks of 16 pixels by 30: above the size that splits into bands,
    // and also with two side columns a side.
    auto pano = panorama32(2048, 768);
    auto pano2 = panorama32(4096, 1536);
    for (std::size_t side : { std::size_t(0), std::size_t(2) }) {
        Warp w;
        w.yaw = 1.3f;
        w.pitch = 0.25f;
        w.side_columns = side;
        std::vector<std::uint32_t> single[3], doubled[3];
        std::size_t const workers[3] = { 1, 2, 7 };
        for (int k = 0; k < 3; ++k) {
            // Lives for one pass of the loop, so both renders of that pass run under the chosen
            // worker count.
            quelvara_base::ParallelismOverride use(workers[k]);
            // Each side column adds 16 pixels on both sides, hence 32 a row.
            single[k].assign((640 + 32 * side) * 480, 0xDEADBEEF);
            doubled[k].assign((640 + 32 * side) * 480, 0xDEADBEEF);
            ASSERT_TRUE(w.render_bilinear(pano, 16, single[k]).has_value());
            ASSERT_TRUE(w.render_bilinear_2x(pano2, 16, doubled[k]).has_value());
        }
        // The fill cannot be a valid pixel, since its top byte is not 0, so a count of 0 means
        // that no band was left undrawn.
        EXPECT_EQ(std::count(single[0].begin(), single[0].end(), 0xDEADBEEF), 0) << side;
        for (int k = 1; k < 3; ++k) {
            EXPECT_TRUE(single[k] == single[0]) << side << " " << workers[k];
            EXPECT_TRUE(doubled[k] == doubled[0]) << side << " " << workers[k];
        }
    }
}

// ---------------------------------------------------------------------------
// Point lookup

TEST(Warp, MapScreenPointMatchesTheRenderedColumn)
{
    Warp w;
    w.yaw = 1.5f;
    w.pitch = 0.25f;
    std::vector<std::uint16_t> pano(2048 * 1024);
    for (std::size_t i = 0; i < pano.size(); ++i)
        pano[i] = std::uint16_t(i % 2048);
    std::vector<std::uint16_t> out(640 * 480);
    ASSERT_TRUE(w.render(pano, out).has_value());
    for (auto [x, y] : { std::pair { 0u, 0u }, { 639u, 479u }, { 320u, 240u }, { 17u, 400u }, { 600u, 33u } }) {
        auto p = w.map_screen_point(x, y);
        ASSERT_TRUE(p.has_value()) << x << "," << y;
        // Adding 2,048 before the modulo keeps the difference positive across the seam: columns 1
        // and 2,047 give 2. Values from 2,046 up stand for -2 and -1. Some slack is needed as the
        // render samples the pixel centre and the lookup takes the point itself.
        const int diff = (int(p->column) - int(out[y * 640 + x]) + 2048) % 2048;
        EXPECT_TRUE(diff <= 2 || diff >= 2046) << x << "," << y << " " << p->column;
        // No half pixel is added here, unlike in the render tests.
        const double tc = (x - 320.0) / 16 * w.tan_step, tr = (y - 240.0) / 16 * w.tan_step;
        EXPECT_NEAR(p->row, reference(w, w.yaw, w.pitch, tc, tr).y / 65536.0, 2.0);
    }
}

// The column is reduced to the panorama, but the row is returned signed and unwrapped, so a caller
// has to expect values above the top such as -1.
TEST(Warp, MapScreenPointOfTheLinearGridIsExact)
{
    Warp w;
    set_linear_grid(w, 2040, 16, -3, 16);
    auto p = w.map_screen_point(9, 2);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->column, 1u);   // 2040 + 9 wraps to 1
    EXPECT_EQ(p->row, -1);      // −3 + 2
}

// ---------------------------------------------------------------------------
// Refusals and hostile panoramas

TEST(Warp, CallerMistakesAreRefusedWithTheirMessages)
{
    Warp w;
    std::vector<std::uint16_t> pano(2048 * 768);
    // One pixel short of a full picture, the closest size that must be refused.
    std::vector<std::uint16_t> small(640 * 480 - 1);
    auto r = w.render(pano, small);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().error, WarpError::OutputTooSmall);
    EXPECT_EQ(r.error().text(), "output smaller than 640x480");

    std::vector<std::uint32_t> pano32(4096 * 1536), out(640 * 480);
    // With a tile size of 0 the picture would need no pixels and the output would pass the size
    // check, so this case needs its own refusal.
    auto t = w.render_bilinear(pano32, 0, out);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().text(), "tile size 0");
    EXPECT_EQ(w.render_bilinear_2x(pano32, 0, out).error().error, WarpError::TileSizeZero);
    // 40 × 17 = 680 and 30 × 17 = 510: the message states the size needed, not the size given.
    EXPECT_EQ(w.render_bilinear(pano32, 17, out).error().text(), "output smaller than 680x510");
    EXPECT_EQ(w.render_bilinear_2x(pano32, 17, out).error().text(), "output smaller than 680x510");
    // Sizes whose product overflows are refused, not wrapped.
    EXPECT_FALSE(w.render_bilinear(pano32, 0xFFFFFFFFu, out).has_value());

    // The last pixel is accepted and the first one past each edge is refused.
    EXPECT_TRUE(w.map_screen_point(639, 479).has_value());
    EXPECT_EQ(w.map_screen_point(640, 0).error().text(), "screen point (640, 0) outside 640x480");
    EXPECT_EQ(w.map_screen_point(0, 480).error().text(), "screen point (0, 480) outside 640x480");
}

// The parameter is a number of pixels, whatever their width, and need not make whole rows.
class WarpHostilePanorama : public testing::TestWithParam<std::size_t> { };

TEST_P(WarpHostilePanorama, OddSizesReadNothingOutsideThePanorama)
{
    const std::size_t length = GetParam();
    Warp w;
    // A steep pitch spreads the view over many rows, so that short panoramas are asked for rows
    // they do not have.
    w.pitch = 0.7f;
    w.yaw = 0.3f;
    {
        GuardedBuffer<std::uint16_t> pano(length);
        std::fill(pano.span().begin(), pano.span().end(), std::uint16_t(0xFFFF));
        std::vector<std::uint16_t> out(640 * 480);
        ASSERT_TRUE(w.render(pano.span(), out).has_value());
        if (length < 2048) { // not one whole row: only the first row's first pixels can show
            for (std::uint16_t px : out)
                ASSERT_TRUE(px == 0 || px == 0xFFFF);
        }
    }
    for (std::uint32_t n : { 4u, 16u }) {
        GuardedBuffer<std::uint32_t> pano(length);
        std::fill(pano.span().begin(), pano.span().end(), 0x00FFFFFFu);
        // Filled with 1, which is neither black nor the panorama's white, so a pixel left
        // unwritten fails the check for black.
        std::vector<std::uint32_t> out(std::size_t(40 * n) * 30 * n, 1);
        ASSERT_TRUE(w.render_bilinear(pano.span(), n, out).has_value());
        // Without one complete row the bilinear renderer shows black throughout, unlike the point
        // sampler above, which may still show pixels of the partial row.
        if (length < 2048) {
            for (std::uint32_t px : out)
                ASSERT_EQ(px, 0u);
        }
        // A row of the finer panorama is twice as wide, so doubling the length keeps the number of
        // whole rows, and the limit for black moves to 4,096.
        GuardedBuffer<std::uint32_t> pano2(length * 2);
        std::fill(pano2.span().begin(), pano2.span().end(), 0x00FFFFFFu);
        ASSERT_TRUE(w.render_bilinear_2x(pano2.span(), n, out).has_value());
        if (length * 2 < 4096) {
            for (std::uint32_t px : out)
                ASSERT_EQ(px, 0u);
        }
    }
}

// Covers an empty panorama, less than a row, exactly one row, whole rows with a few pixels over,
// one pixel short of 768 rows, and more rows than the ten-bit field can address.
INSTANTIATE_TEST_SUITE_P(Lengths, WarpHostilePanorama,
    testing::Values(std::size_t(0), std::size_t(1), std::size_t(100), std::size_t(2047), std::size_t(2048),
        std::size_t(2048 * 3 + 5), std::size_t(2048 * 768 - 1), std::size_t(2048 * 1100), std::size_t(2048 * 1024 + 7)),
    [](auto const& info) { return fmt::format("bytes{}", info.param); });

// ---------------------------------------------------------------------------
// The engine's view

TEST(Warp, EngineSetViewStoresTheAnglesAndMarksTheGridStale)
{
    engine_fixture::Fixture f;
    EXPECT_EQ(bits(f.engine.view().warp.hfov), 0x42964625u);
    // Clears the mark that a new grid carries, so that the one seen after set_view was set by that
    // call.
    f.engine.view().warp.update_coords();
    f.engine.set_view(-0.1f, 1.0f);
    EXPECT_TRUE(f.engine.view().warp.dirty);
    // set_view keeps the angles as given, even out of range. The wrap and the clamp come with the
    // next update, so a reader in between sees -0.1 and not its equivalent within the turn.
    EXPECT_EQ(f.engine.view().warp.yaw, -0.1f);
    f.engine.view().warp.update_coords();
    EXPECT_EQ(f.engine.view().warp.yaw, f.engine.view().warp.two_pi - 0.1f);
    EXPECT_NEAR(f.engine.view().warp.pitch, 0.785398f, 1e-6);
}

} // namespace warp_test
