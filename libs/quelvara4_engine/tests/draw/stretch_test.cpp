// Stretched picture drawing: pixel ranges, skip boxes, filtering, blending
// and the row bands.
#include "quelvara4_engine/draw/stretch.h"

#include "quelvara_base/parallelism.h"

#include "test_pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace draw_stretch_test {

namespace {

using quelvara4_engine::PixelBox;
using quelvara4_engine::layout::Rect;
using quelvara4_engine::movie::draw_stretched_around;
using quelvara4_engine::movie::StretchMode;
using quelvara4_engine::package::Picture;
namespace render = quelvara4_engine::render;

using quelvara4_engine::test_pictures::solid;

// A picture whose texel (x, y) is R = x, G = y, B = 7, opaque.
Picture ramp(std::uint32_t w, std::uint32_t h)
{
    Picture p;
    p.width = w;
    p.height = h;
    // Rows go in from y = 0 and each texel's bytes as R, G, B, A, so texel (x, y) starts at byte 4
    // * (y * w + x). The cast keeps the low eight bits, so coordinates read back exactly only
    // while w and h are at most 256.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t byte : { x, y, 7u, 255u })
                p.texels.push_back(static_cast<std::uint8_t>(byte));
    return p;
}

// The reader these tests hand over for texels outside the picture. It repeats the nearest edge
// texel, so filtering at a border mixes the edge with itself and leaves its colour unchanged.
std::uint32_t clamped(Picture const& p, std::int64_t x, std::int64_t y) { return p.texel_clamped(x, y); }

// A row-major target of width * height pixels, each 0xRRGGBB, with a fill that tests choose to
// differ from the colour they paint.
struct Frame {
    std::uint32_t width, height;
    std::vector<std::uint32_t> pixels;
    Frame(std::uint32_t w, std::uint32_t h, std::uint32_t fill = 0)
        : width(w)
        , height(h)
        , pixels(static_cast<std::size_t>(w) * h, fill)
    {
    }
    // Unchecked: an x past the width reads from the next row rather than failing.
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    void stretch(Picture const& p, Rect r, StretchMode mode = StretchMode::Opaque, std::optional<PixelBox> skip = {})
    {
        draw_stretched_around(pixels, width, height, p, r, mode, [&p](std::int64_t x, std::int64_t y) { return clamped(p, x, y); }, skip);
    }
    // Finds painted columns by comparing with the background, so a column painted in exactly that
    // colour goes unnoticed.
    std::vector<std::uint32_t> changed_columns(std::uint32_t row, std::uint32_t background) const
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t x = 0; x < width; ++x)
            if (at(x, row) != background)
                out.push_back(x);
        return out;
    }
};

struct ColumnCase {
    double x, w;
    std::vector<std::uint32_t> columns;
};

TEST(Q4Stretch, ColumnsAreThoseWhoseCentresLieInside)
{
    // Column i is painted when x <= i + 0.5 < x + w. From 0.6 with width 1 the span is 0.6 to 1.6,
    // which holds the centre 1.5 but not 0.5. From 0.5 the span ends at 1.5, and column 1 stays
    // out because the right edge is exclusive. Spans running past the eight columns are clipped.
    std::vector<ColumnCase> const cases {
        { 0.4, 1.0, { 0 } },
        { 0.6, 1.0, { 1 } },
        { 0.5, 1.0, { 0 } }, // the centre on the left edge is inside
        { 0.49, 1.0, { 0 } },
        { -3.0, 5.0, { 0, 1 } },
        { 6.0, 10.0, { 6, 7 } },
        { 8.0, 2.0, {} },
        { -2.0, 1.0, {} },
        { 2.0, 0.0, {} },
        { 2.0, -1.0, {} },
    };
    for (auto const& c : cases) {
        Frame f(8, 2);
        f.stretch(solid(1, 1, 0xFF3050A0), { c.x, 0, c.w, 1 });
        EXPECT_EQ(f.changed_columns(0, 0), c.columns) << "x " << c.x << " width " << c.w;
        // Row 1 has its centre at 1.5, below the rectangle's single row, so it must stay
        // untouched.
        EXPECT_EQ(f.changed_columns(1, 0), std::vector<std::uint32_t> {});
        if (!c.columns.empty()) {
            // Texels hold red in the low byte and frame pixels hold it in bits 16 to 23, so
            // 0xFF3050A0 arrives as 0xA05030.
            EXPECT_EQ(f.at(c.columns[0], 0), 0xA05030u);
        }
    }
}

TEST(Q4Stretch, NothingForEmptyOrBrokenInput)
{
    Frame f(4, 4, 0x123456);
    f.stretch(Picture { {}, 0, 4 }, { 0, 0, 4, 4 });
    f.stretch(Picture { {}, 4, 0 }, { 0, 0, 4, 4 });
    f.stretch(Picture { { 1, 2, 3 }, 2, 2 }, { 0, 0, 4, 4 }); // texels short of the size
    f.stretch(solid(2, 2, 0xFFFFFFFF), Rect { std::nan(""), 0, 4, 4 });
    f.stretch(solid(2, 2, 0xFFFFFFFF), Rect { 0, 0, std::numeric_limits<double>::infinity(), 4 });
    for (auto p : f.pixels)
        EXPECT_EQ(p, 0x123456u);
    // A slice shorter than the frame is refused rather than overrun.
    std::vector<std::uint32_t> short_pixels(15, 9);
    Picture p = solid(1, 1, 0xFFFFFFFF);
    // Fifteen pixels are one short of 4 * 4, and the call must leave even the rows that would fit.
    draw_stretched_around(short_pixels, 4, 4, p, { 0, 0, 4, 4 }, StretchMode::Opaque, [&p](std::int64_t x, std::int64_t y) { return clamped(p, x, y); }, std::nullopt);
    for (auto v : short_pixels)
        EXPECT_EQ(v, 9u);
}

TEST(Q4Stretch, SkipBoxLeavesItsPixels)
{
    Frame whole(6, 6, 1);
    whole.stretch(solid(2, 2, 0xFFFF0000), { 1, 1, 4, 4 }, StretchMode::Opaque, PixelBox { 0, 6, 0, 6 });
    for (auto p : whole.pixels)
        EXPECT_EQ(p, 1u);

    Frame part(6, 6, 1);
    // The box is left, right, top, bottom with exclusive ends, so this one keeps columns 2 and 3
    // of row 3 only.
    part.stretch(solid(2, 2, 0xFFFF0000), { 1, 1, 4, 4 }, StretchMode::Opaque, PixelBox { 2, 4, 3, 4 });
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            bool skipped = x >= 2 && x < 4 && y == 3;
            EXPECT_EQ(part.at(x, y), inside && !skipped ? 0xFFu : 1u) << x << "," << y;
        }
}

TEST(Q4Stretch, OneToOneCopiesTexelsAndDoubleSizeFilters)
{
    Picture p = ramp(4, 3);
    Frame same(4, 3);
    // At this scale column i samples (i + 0.5) - 0.5 = i, so the whole weight falls on one texel
    // and the copy is exact.
    same.stretch(p, { 0, 0, 4, 3 });
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(same.at(x, y), x << 16 | y << 8 | 7);

    // Doubled: column i samples x = (i + 0.5) / 2 - 0.5, a quarter or three
    // quarters between two texels; beyond the edges the reader clamps.
    Picture wide = ramp(4, 1);
    // Only the red bytes change, to 0, 60, 120 and 180, spaced so that quarter weights give whole
    // numbers.
    for (std::size_t i = 0; i < wide.texels.size(); i += 4)
        wide.texels[i] = static_cast<std::uint8_t>(wide.texels[i] * 60);
    Frame doubled(8, 1);
    doubled.stretch(wide, { 0, 0, 8, 1 });
    std::vector<std::uint32_t> reds;
    for (std::uint32_t x = 0; x < 8; ++x)
        reds.push_back(doubled.at(x, 0) >> 16);
    // Column 1 samples 0.25, giving 0.25 * 60 = 15, and column 2 samples 0.75, giving 45. Column 7
    // samples 3.25, between 180 and its repeated edge, and stays 180.
    EXPECT_EQ(reds, (std::vector<std::uint32_t> { 0, 15, 45, 75, 105, 135, 165, 180 }));
}

TEST(Q4Stretch, BlendingByAlpha)
{
    // A 1:1 half-transparent texel over a known pixel: a = 128 / 255.
    Frame f(1, 1, 0x00FF0000);
    f.stretch(solid(1, 1, 0x80FF00FF) /* R 255, G 0, B 255, A 128 */, { 0, 0, 1, 1 }, StretchMode::Blended);
    double a = 128 / 255.0;
    // Each channel is rounded half up: blue 255 over 0 gives 128, while red 255 over 255 stays
    // 255.
    auto expect = [a](double s, double d) { return static_cast<std::uint32_t>(std::floor(a * s + (1 - a) * d + 0.5)); };
    EXPECT_EQ(f.at(0, 0), expect(255, 255) << 16 | expect(0, 0) << 8 | expect(255, 0));
    // Transparent texels leave the pixel, the top byte ends 0.
    Frame g(1, 1, 0xFF00FF00);
    g.stretch(solid(1, 1, 0x00FFFFFF), { 0, 0, 1, 1 }, StretchMode::Blended);
    EXPECT_EQ(g.at(0, 0), 0x0000FF00u);
}

TEST(Q4Stretch, ReaderGivesTexelsBeyondTheEdges)
{
    // Stretched 1 texel to 4 columns: the columns left and right of the
    // centre mix in texels at -1 and 1, which come from the reader.
    Picture p = solid(1, 1, 0xFF000000);
    Frame f(4, 1);
    // Filled without a lock, which holds only while a frame this small is drawn on the calling
    // thread.
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    draw_stretched_around(f.pixels, 4, 1, p, { 0, 0, 4, 1 }, StretchMode::Opaque,
        [&](std::int64_t x, std::int64_t y) -> std::uint32_t {
            asked.emplace_back(x, y);
            return 0xFF0000C8; // red 200
        },
        std::nullopt);
    for (auto [x, y] : asked)
        EXPECT_FALSE(x == 0 && y == 0) << "the reader is asked only about texels outside";
    // Column 0: sx = -0.375 → 0.375 of texel -1 and 0.625 of texel 0.
    EXPECT_EQ(f.at(0, 0) >> 16, 75u);
    // Column 3 samples 0.375, so texel 1 weighs 0.375 and 0.375 * 200 = 75. The picture itself is
    // black, so this red can only come from the reader.
    EXPECT_EQ(f.at(3, 0) >> 16, 75u);
}

struct PlanCase {
    std::uint32_t w, h;
    std::optional<std::size_t> threads;
    render::BandPlan plan;
};

TEST(Q4Stretch, BandPlans)
{
    // A plan is the number of bands, then the rows in each, rounded up: 316 rows in 8 bands give
    // 40, and the last band takes what is left.
    std::vector<PlanCase> const cases {
        { 316, 316, 4, { 1, 316 } },  // 99,856 pixels: the calling thread
        { 317, 316, 4, { 4, 79 } },   // 100,172 pixels: bands
        { 317, 316, 1, { 1, 316 } },  // one processor
        { 317, 316, std::nullopt, { 1, 316 } },
        { 317, 316, 32, { 8, 40 } },  // at most eight
        { 100000, 3, 8, { 3, 1 } },   // fewer rows than threads
        { 50000, 10, 3, { 3, 4 } },   // 4 + 4 + 2
    };
    for (auto const& c : cases)
        EXPECT_EQ(render::plan_bands(c.w, c.h, std::uint64_t(c.w) * c.h, c.threads), c.plan) << c.w << "x" << c.h;
}

TEST(Q4Stretch, RowsOfVisitsEveryRowOnce)
{
    for (std::size_t threads : { 1u, 2u, 8u }) {
        quelvara_base::ParallelismOverride cores(threads);
        // Bands may count from several threads at once, hence the atomics. The 126,800 pixels are
        // enough for the runs with 2 and 8 threads to be cut into bands.
        std::vector<std::atomic<int>> seen(400);
        quelvara4_engine::render::rows_of(317, 400, 317 * 400, [&](std::uint32_t r) { seen[r]++; });
        for (auto const& s : seen)
            EXPECT_EQ(s.load(), 1);
    }
}

TEST(Q4Stretch, BandsDrawTheSamePixels)
{
    Picture p = ramp(37, 23);
    // Byte 7 is the alpha of texel (1, 0), so pixels near it depend on the background as well as
    // the picture.
    p.texels[7] = 90; // one half-transparent texel
    std::vector<std::vector<std::uint32_t>> results;
    for (std::size_t threads : { 1u, 3u, 8u }) {
        quelvara_base::ParallelismOverride cores(threads);
        Frame f(500, 400, 0x00204060);
        // The fractional position and size give rows differing filter weights, so a band that
        // counted its rows from its own start would show. At 200,000 pixels the frame is large
        // enough to be cut.
        f.stretch(p, { -10.25, 3.5, 480.7, 390.1 }, StretchMode::Blended);
        results.push_back(f.pixels);
    }
    // The first result, drawn with one thread, is the reference for the other two.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

} // namespace

} // namespace draw_stretch_test
