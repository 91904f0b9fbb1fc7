// The HD panorama: pictures compared with a slow per-pixel sampler written
// here over the unpadded faces, the chunk plan and one against many workers,
// the apron and its change test, pinned pictures, and the refusals. The
// plain widening preparation is used where its pictures are pinned.
#include "quelvara2_engine/hd/panorama.h"

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/hd/workers.h"

#include "noise_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace hd_panorama_test {

namespace {

using namespace quelvara2_engine;
using hd::HdPanorama;
using namespace hd::testing;

std::uint32_t to32(std::uint16_t p)
{
    std::uint32_t r = p >> 11, g = p >> 5 & 63, b = p & 31;
    // Each channel's top bits repeated below it.
    return (r * 8 + r / 4) << 16 | (g * 4 + g / 16) << 8 | (b * 8 + b / 4);
}

// The reference: each pixel's ray is built from the view, the face and its
// coordinates found by the largest component, and the four texels read from
// the unpadded face (doubled by repetition when asked) with their positions
// clamped to the face, each channel blended on its own.
std::uint32_t reference(Faces const& faces, std::size_t b, bool doubled, hd::HdView const& v, std::size_t col, std::size_t row)
{
    double sx = ((double(col) - v.x_offset + 0.5) / v.scale - v.cx) / v.fx;
    double sy = ((double(row) + 0.5) / v.scale - v.cy) / v.fy;
    double d[3];
    for (int a = 0; a < 3; ++a)
        d[a] = (v.m[3 * a + 2] + sy * v.m[3 * a + 1]) + sx * v.m[3 * a];
    double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    int face;
    double u, t;
    if (az >= ay && az >= ax) {
        face = d[2] > 0 ? 0 : 1;
        u = (d[2] > 0 ? d[0] : -d[0]) / az;
        t = d[1] / az;
    } else if (ay >= ax) {
        face = d[1] < 0 ? 2 : 3;
        u = d[0] / ay;
        t = (d[1] < 0 ? d[2] : -d[2]) / ay;
    } else {
        face = d[0] < 0 ? 4 : 5;
        u = (d[0] < 0 ? d[2] : -d[2]) / ax;
        t = d[1] / ax;
    }
    if (!std::isfinite(u) || !std::isfinite(t))
        return 0;
    double g = doubled ? 2 : 1;
    double p = double(b + 8);
    // Positions in 1/64 of a prepared texel, measured from the padded face's corner.
    auto cpos = static_cast<std::int64_t>(((u + 1) * double(b - 2) * 0.5 + 1) * (64 * g) + (4 * g - 0.5) * 64);
    auto rpos = static_cast<std::int64_t>(((t + 1) * double(b - 2) * 0.5 + 1) * (64 * g) + ((face * p + 4) * g - 0.5) * 64);
    std::int64_t tx = cpos / 64, ty = rpos / 64 - std::int64_t(face * p * g);
    std::int64_t fx = cpos % 64, fy = rpos % 64;
    auto texel = [&](std::int64_t x, std::int64_t y) {
        // Back from prepared to padded to face texels, clamped to the face.
        std::int64_t const k = doubled ? 2 : 1;
        std::int64_t px = std::clamp<std::int64_t>(x / k - 4, 0, std::int64_t(b) - 1);
        std::int64_t py = std::clamp<std::int64_t>(y / k - 4, 0, std::int64_t(b) - 1);
        return to32(faces[face][std::size_t(py * std::int64_t(b) + px)]);
    };
    std::uint32_t t00 = texel(tx, ty), t10 = texel(tx + 1, ty), t01 = texel(tx, ty + 1), t11 = texel(tx + 1, ty + 1);
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        auto ch = [&](std::uint32_t p) { return std::int64_t(p >> shift & 255); };
        std::int64_t top = ch(t00) * (64 - fx) + ch(t10) * fx;
        std::int64_t bottom = ch(t01) * (64 - fx) + ch(t11) * fx;
        out |= std::uint32_t((top * (64 - fy) + bottom * fy) / 4096) << shift;
    }
    return out;
}

struct Case {
    std::size_t face, width, height;
    bool doubled;
    float yaw, pitch;
    double scale, x_offset;
};

TEST(HdPanorama, MatchesAPerPixelSampler)
{
    Case const cases[] = {
        { 64, 320, 240, false, 1.5707964f, 0.0f, 0.5, 0 },
        { 64, 400, 300, true, 0.9f, 0.6f, 0.625, 0 },
        { 48, 640, 420, false, -2.4f, -1.2f, 0.875, 60 },
        { 64, 520, 500, true, 2.8f, 1.45f, 1.0, -40 }, // large enough for workers
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " yaw " << c.yaw);
        auto faces = noise_faces(c.face, std::uint32_t(c.width));
        HdPanorama pano(c.face, std::make_unique<hd::WidenPrep>());
        std::array<std::uint8_t, 6> options {};
        options[0] = c.doubled;
        ASSERT_EQ(pano.update(spans(faces), options), true);
        camera::Camera cam(0, 640, 480);
        cam.enter(c.yaw, c.pitch);
        auto view = hd::hd_view(cam, c.scale, c.x_offset);
        std::vector<std::uint32_t> out(c.width * c.height, 0xDEADBEEF);
        ASSERT_TRUE(pano.render(view, c.width, c.height, out));
        std::size_t wrong = 0;
        for (std::size_t r = 0; r < c.height; ++r)
            for (std::size_t i = 0; i < c.width; ++i)
                wrong += out[r * c.width + i] != reference(faces, c.face, c.doubled, view, i, r);
        EXPECT_EQ(wrong, 0u);
    }
}

// Random cameras (with roll), sizes whose widths leave odd tails after the
// 8-pixel groups, offsets and scales, plain and doubled faces, and views
// whose directions are degenerate: every pixel equals the per-pixel sampler.
TEST(HdPanorama, RandomViewsMatchThePerPixelSampler)
{
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * double(next()) / double(1u << 24); };
    auto faces = noise_faces(40, 99);
    auto doubled_faces = noise_faces(24, 5);
    for (int n = 0; n < 24; ++n) {
        bool const doubled = n % 2 == 1;
        std::size_t const face = doubled ? 24 : 40;
        HdPanorama pano(face, std::make_unique<hd::WidenPrep>());
        std::array<std::uint8_t, 6> options {};
        options[0] = doubled;
        ASSERT_TRUE(pano.update(spans(doubled ? doubled_faces : faces), options));
        camera::Camera cam(0, 640, 480);
        cam.enter(float(uniform(-3.14, 3.14)), float(uniform(-1.5, 1.5)));
        cam.roll(float(uniform(-0.5, 0.5)));
        std::size_t const width = 64 + next() % 200, height = 20 + next() % 60;
        auto view = hd::hd_view(cam, uniform(0.1, 0.6), uniform(-40, 40));
        if (n == 22)
            view.m = { 0, 0, 0, 0, 0, 0, 0, 0, 0 }; // no direction at all
        if (n == 23)
            view.m[4] = std::numeric_limits<double>::infinity();
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << width << "x" << height);
        std::vector<std::uint32_t> out(width * height, 0xDEADBEEF);
        ASSERT_TRUE(pano.render(view, width, height, out));
        std::size_t wrong = 0;
        for (std::size_t r = 0; r < height; ++r)
            for (std::size_t i = 0; i < width; ++i)
                wrong += out[r * width + i] != reference(doubled ? doubled_faces : faces, face, doubled, view, i, r);
        EXPECT_EQ(wrong, 0u);
    }
}

// Faces of one colour each, drawn for many orientations: every pixel shows
// the face a ray cast through it meets.
TEST(HdPanorama, FacesWhereTheRaysMeetThem)
{
    std::array<std::uint16_t, 6> const colour { 0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F };
    Faces faces;
    for (std::size_t f = 0; f < 6; ++f)
        faces[f].assign(32 * 32, colour[f]);
    HdPanorama pano(32);
    ASSERT_TRUE(pano.update(spans(faces), {}));
    for (float yaw : { 0.3f, 1.9f, -2.7f }) {
        for (float pitch : { -1.3f, 0.0f, 0.8f }) {
            camera::Camera cam(0, 640, 480);
            cam.enter(yaw, pitch);
            auto view = hd::hd_view(cam, 0.25, 0);
            std::vector<std::uint32_t> out(160 * 120);
            ASSERT_TRUE(pano.render(view, 160, 120, out));
            for (std::size_t r = 0; r < 120; ++r) {
                for (std::size_t i = 0; i < 160; ++i) {
                    double sx = ((i + 0.5) * 4 - view.cx) / view.fx, sy = ((r + 0.5) * 4 - view.cy) / view.fy;
                    double x = view.m[0] * sx + view.m[1] * sy + view.m[2];
                    double y = view.m[3] * sx + view.m[4] * sy + view.m[5];
                    double z = view.m[6] * sx + view.m[7] * sy + view.m[8];
                    std::size_t f = std::fabs(z) >= std::fabs(y) && std::fabs(z) >= std::fabs(x) ? (z > 0 ? 0 : 1)
                        : std::fabs(y) >= std::fabs(x)                                         ? (y < 0 ? 2 : 3)
                                                                                               : (x < 0 ? 4 : 5);
                    ASSERT_EQ(out[r * 160 + i], to32(colour[f])) << i << "," << r << " yaw " << yaw << " pitch " << pitch;
                }
            }
        }
    }
}

TEST(HdPanorama, ChunkPlans)
{
    struct {
        std::size_t w, h;
        std::optional<std::size_t> threads;
        hd::ChunkPlan plan;
    } const cases[] = {
        { 499, 500, 8, { 1, 32 } },     // 249,500 pixels: one thread
        { 500, 500, 8, { 8, 32 } },     // 250,000: workers
        { 10'000, 40, 8, { 8, 5 } },    // chunks of ⌈40 / 8⌉ rows
        { 1000, 1000, 4, { 4, 32 } },   // never more than 32 rows
        { 1000, 1000, 16, { 8, 32 } },  // never more than 8 workers
        { 1000, 1000, std::nullopt, { 1, 32 } },
        { 25'600, 10, 2, { 2, 5 } },
        { 10, 20, 1, { 1, 20 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hd::plan_chunks(c.w, c.h, c.threads), c.plan) << c.w << "x" << c.h;
}

// Rows drawn again in a few columns (an animation's rectangle in a wide
// layer) are planned by the pixels drawn, not by the layer's width.
TEST(HdPanorama, DrawnChunkPlansCountTheColumnsDrawn)
{
    hd::ParallelismOverride eight(8);
    struct {
        std::size_t columns, rows;
        hd::ChunkPlan plan;
    } const cases[] = {
        { 254, 600, { 1, 32 } },   // 152,400 pixels of 1920-wide rows: one thread
        { 1920, 600, { 8, 32 } },  // the whole rows: workers
        { 500, 500, { 8, 32 } },
        { 0, 1080, { 1, 32 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hd::plan_drawn_chunks(c.columns, c.rows), c.plan) << c.columns << "x" << c.rows;
}

// One thread and many draw the same picture, and the pictures are pinned.
TEST(HdPanorama, WorkersAndPinnedPictures)
{
    auto faces = noise_faces(512, 7);
    camera::Camera cam(0, 640, 480);
    cam.enter(0.83f, 0.41f);
    struct {
        bool doubled;
        std::size_t w, h;
        double scale, x_offset;
        std::uint64_t hash;
    } const cases[] = {
        { false, 500, 500, 500.0 / 480, -83.33, 0xfecc652ed663601eull },
        { true, 1280, 720, 1.5, 160, 0xebb5883dbac97efcull },
        { false, 499, 500, 1.0, 0, 0x134820f992b6de7aull },
    };
    for (auto const& c : cases) {
        HdPanorama pano(512, std::make_unique<hd::WidenPrep>());
        std::array<std::uint8_t, 6> options {};
        options[0] = c.doubled;
        ASSERT_TRUE(pano.update(spans(faces), options));
        EXPECT_EQ(pano.doubled(), c.doubled);
        auto view = hd::hd_view(cam, c.scale, c.x_offset);
        std::vector<std::uint64_t> hashes;
        for (std::optional<std::size_t> threads : { std::optional<std::size_t>(1), std::optional<std::size_t>(2), std::optional<std::size_t>(7),
                 std::optional<std::size_t>(8), std::optional<std::size_t>() }) {
            hd::ParallelismOverride override(threads);
            std::vector<std::uint32_t> out(c.w * c.h);
            ASSERT_TRUE(pano.render(view, c.w, c.h, out));
            hashes.push_back(fnv(out));
        }
        for (auto h : hashes)
            EXPECT_EQ(h, hashes[0]);
        EXPECT_EQ(hashes[0], c.hash) << std::hex << hashes[0];
    }
}

TEST(HdPanorama, ApronAndChangeTest)
{
    auto faces = noise_faces(16, 3);
    HdPanorama pano(16, std::make_unique<hd::WidenPrep>());
    ASSERT_EQ(pano.update(spans(faces), {}), true);
    auto padded = pano.padded_faces();
    ASSERT_EQ(padded.size(), 6u * 24 * 24);
    for (std::size_t k = 0; k < 6; ++k) {
        for (std::size_t r = 0; r < 24; ++r) {
            for (std::size_t c = 0; c < 24; ++c) {
                std::size_t fr = std::clamp<std::size_t>(r, 4, 19) - 4, fc = std::clamp<std::size_t>(c, 4, 19) - 4;
                ASSERT_EQ(padded[(k * 24 + r) * 24 + c], faces[k][fr * 16 + fc]) << k << " " << r << " " << c;
            }
        }
    }
    EXPECT_EQ(pano.prepared().size(), padded.size());
    EXPECT_EQ(pano.prepared()[0], to32(faces[0][0]));
    // Nothing changed: no new preparation.
    EXPECT_EQ(pano.update(spans(faces), {}), false);
    // One pixel of the last row changes that row and the apron rows below it.
    faces[5][15 * 16 + 15] ^= 0x1234;
    EXPECT_EQ(pano.update(spans(faces), {}), true);
    for (std::size_t r = 19; r < 24; ++r) {
        EXPECT_EQ(padded[(5 * 24 + r) * 24 + 19], faces[5][255]);
        EXPECT_EQ(padded[(5 * 24 + r) * 24 + 23], faces[5][255]);
    }
    // The doubling byte doubles the prepared faces.
    std::array<std::uint8_t, 6> options {};
    options[0] = 1;
    EXPECT_EQ(pano.update(spans(faces), options), true);
    EXPECT_EQ(pano.prepared().size(), 4 * padded.size());
    EXPECT_EQ(pano.prepared()[48 * 48 - 1], to32(faces[0][15 * 16 + 15]));
}

// Faces taken in parts, again and again: after each step's last row of
// tiles the prepared faces are those a fresh panorama prepares at once
// from the same faces and bytes. The same faces again, with tiles still
// pending or with other bytes, are not passed over; with neither they are;
// changed faces never are.
TEST(HdPanorama, FacesTakenAgainInPartsPrepareAsAFreshPanorama)
{
    auto faces = noise_faces(128, 7);
    auto changed = faces;
    changed[3][70 * 128 + 5] ^= 0x0F0F;
    auto changed_again = changed;
    changed_again[0][127] ^= 0x8001;
    struct Step {
        char const* what;
        hd::testing::Faces const* faces;
        std::array<std::uint8_t, 6> options;
        std::size_t rows_first; // rows of tiles prepared before the faces are taken again
        bool some; // tiles to prepare
    };
    Step const steps[] = {
        { "the first faces, one row of tiles", &faces, {}, 1, true },
        { "the same faces with tiles pending", &faces, {}, SIZE_MAX, true },
        { "the same faces, nothing pending", &faces, {}, SIZE_MAX, false },
        { "sharpened", &faces, { 0, 1 }, SIZE_MAX, true },
        { "doubled and sharpened", &faces, { 1, 1 }, 2, true },
        { "a changed pixel, tiles pending", &changed, { 1, 1 }, SIZE_MAX, true },
        { "back to the plain bytes", &changed, {}, SIZE_MAX, true },
        { "the same again", &changed, {}, SIZE_MAX, false },
        { "a changed pixel, nothing pending", &changed_again, {}, SIZE_MAX, true },
    };
    HdPanorama pano(128);
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        auto const tiles = pano.begin_update(spans(*step.faces), step.options);
        ASSERT_TRUE(tiles);
        EXPECT_EQ(*tiles != 0, step.some);
        pano.prepare_rows(step.rows_first);
        if (step.rows_first != SIZE_MAX) {
            ASSERT_TRUE(pano.pending());
            continue;
        }
        EXPECT_FALSE(pano.pending());
        HdPanorama fresh(128);
        ASSERT_TRUE(fresh.update(spans(*step.faces), step.options));
        ASSERT_EQ(pano.prepared().size(), fresh.prepared().size());
        EXPECT_TRUE(std::ranges::equal(pano.prepared(), fresh.prepared()));
    }
}

TEST(HdPanorama, RefusalsAndTheUnpreparedPicture)
{
    HdPanorama pano(16);
    hd::HdView view;
    view.fx = view.fy = 320;
    view.m = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    std::vector<std::uint32_t> out(40 * 30, 0x55);
    ASSERT_TRUE(pano.render(view, 40, 20, out));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[40 * 20 - 1], 0u);
    EXPECT_EQ(out[40 * 20], 0x55u); // past the picture: untouched
    EXPECT_EQ(pano.render(view, 40, 31, out).error(), hd::HdError::TargetTooSmall);
    EXPECT_TRUE(pano.render(view, 0, 31, out));

    auto faces = noise_faces(16, 1);
    std::vector<std::uint16_t> short_face(16 * 15);
    auto bad = spans(faces);
    bad[4] = short_face;
    EXPECT_EQ(pano.update(bad, {}).error(), hd::HdError::FaceSize);
    EXPECT_TRUE(pano.padded_faces().empty());
    EXPECT_FALSE(hd::message(hd::HdError::FaceSize).empty());
}

TEST(HdPanorama, CubePoints)
{
    using hd::cube_point_with;
    // Along a diagonal z wins over y and x, and y over x.
    EXPECT_EQ(cube_point_with({ 1, 1, 1 }, 1, 510)->face, 0);
    EXPECT_EQ(cube_point_with({ 1, 1, -1 }, 1, 510)->face, 1);
    EXPECT_EQ(cube_point_with({ 1, -1, 0 }, 1, 510)->face, 2);
    EXPECT_EQ(cube_point_with({ -1, 1, 0.5 }, 1, 510)->face, 3);
    EXPECT_EQ(cube_point_with({ -2, 1, 0.5 }, 1, 510)->face, 4);
    EXPECT_EQ(cube_point_with({ 2, 1, 0.5 }, 1, 510)->face, 5);
    EXPECT_EQ(cube_point_with({ 0, 0, 0 }, 1, 510), std::nullopt);
    EXPECT_EQ(cube_point_with({ 0, 0, 3 }, 1, 510), (hd::CubePoint { 0, 256, 256 }));
    EXPECT_EQ(cube_point_with({ -1, -1, 1 }, 1, 510), (hd::CubePoint { 0, 1, 1 }));
    EXPECT_EQ(cube_point_with({ 0.5, 1, 0 }, 0, 100), (hd::CubePoint { 3, 75, 50 }));
    EXPECT_EQ(cube_point_with({ 0, 0, std::nan("") }, 1, 510), std::nullopt);
}

TEST(HdPanorama, WindowToScreen)
{
    hd::WindowRect rect { 160, 0, 1280, 960 };
    EXPECT_EQ(hd::window_to_screen(160, 0, rect), (hd::ScreenPoint { 0, 0 }));
    EXPECT_EQ(hd::window_to_screen(1439, 959, rect), (hd::ScreenPoint { 639, 479 }));
    EXPECT_EQ(hd::window_to_screen(159, -1, rect), (hd::ScreenPoint { -1, -1 })); // left of the picture: negative
    EXPECT_EQ(hd::window_to_screen(0, 5, rect), (hd::ScreenPoint { -80, 2 }));
    EXPECT_EQ(hd::window_to_screen(50, 50, { 0, 0, 0, 0 }), (hd::ScreenPoint { 0, 0 }));
}

// Rows drawn alone over a picture of other faces come out as a whole
// drawing of the faces makes them, on one and many workers and doubled;
// the rows not asked for keep the old picture, and no row asked for draws
// nothing.
TEST(HdPanorama, RowsDrawnAloneEqualAWholeDrawing)
{
    auto const faces = noise_faces(512, 7), others = noise_faces(512, 8);
    camera::Camera cam(0, 640, 480);
    cam.enter(2.1f, -0.3f);
    std::size_t const w = 1000, h = 700;
    auto const view = hd::hd_view(cam, 1.4, 52);
    std::vector<std::uint8_t> rows(h, 0);
    for (std::size_t r : { 0, 1, 2, 699 })
        rows[r] = 1;
    for (std::size_t r = 200; r < 461; ++r)
        rows[r] = 1;
    for (bool doubled : { false, true }) {
        for (std::optional<std::size_t> threads : { std::optional<std::size_t>(1), std::optional<std::size_t>(8) }) {
            SCOPED_TRACE(testing::Message() << "doubled " << doubled << " threads " << threads.value_or(0));
            hd::ParallelismOverride override(threads);
            std::array<std::uint8_t, 6> options {};
            options[0] = doubled;
            HdPanorama before(512, std::make_unique<hd::WidenPrep>()), after(512, std::make_unique<hd::WidenPrep>());
            ASSERT_TRUE(before.update(spans(others), options));
            ASSERT_TRUE(after.update(spans(faces), options));
            std::vector<std::uint32_t> old_picture(w * h), whole(w * h);
            ASSERT_TRUE(before.render(view, w, h, old_picture));
            ASSERT_TRUE(after.render(view, w, h, whole));
            auto partly = old_picture;
            ASSERT_TRUE(after.render_rows(view, w, h, std::vector<std::uint8_t>(h, 0), partly));
            EXPECT_EQ(partly, old_picture);
            ASSERT_TRUE(after.render_rows(view, w, h, rows, partly));
            for (std::size_t r = 0; r < h; ++r) {
                auto const& expected = rows[r] ? whole : old_picture;
                ASSERT_TRUE(std::equal(partly.begin() + static_cast<std::ptrdiff_t>(r * w), partly.begin() + static_cast<std::ptrdiff_t>((r + 1) * w),
                    expected.begin() + static_cast<std::ptrdiff_t>(r * w)))
                    << "row " << r;
            }
            std::vector<std::uint32_t> small(w * h - 1);
            EXPECT_EQ(after.render_rows(view, w, h, rows, small).error(), hd::HdError::TargetTooSmall);
        }
    }
}

// Columns of the rows drawn alone come out as a whole drawing makes them,
// whatever their start and width (vector groups cut anywhere, on the
// widest vector path and one pixel at a time); the rest keeps the old
// picture, and no column asked for (or only columns past the edge) draws
// nothing.
TEST(HdPanorama, ColumnsOfRowsDrawnAloneEqualAWholeDrawing)
{
    auto const faces = noise_faces(512, 7), others = noise_faces(512, 8);
    camera::Camera cam(0, 640, 480);
    cam.enter(2.1f, -0.3f);
    std::size_t const w = 1100, h = 300;
    auto const view = hd::hd_view(cam, 1.4, 52);
    std::vector<std::uint8_t> rows(h, 0);
    for (std::size_t r = 40; r < 97; ++r)
        rows[r] = 1;
    rows[299] = 1;
    struct Case {
        std::size_t first, end;   // asked for
        std::size_t drawn, drawn_end; // drawn
    };
    for (auto const k : { Case { 0, 1100, 0, 1100 }, Case { 3, 4, 3, 4 }, Case { 5, 1030, 5, 1030 }, Case { 17, 60, 17, 60 },
             Case { 1090, 5000, 1090, 1100 }, Case { 400, 400, 0, 0 }, Case { 2000, 3000, 0, 0 } }) {
        for (bool doubled : { false, true }) {
            SCOPED_TRACE(testing::Message() << "columns " << k.first << ".." << k.end << " doubled " << doubled);
            std::array<std::uint8_t, 6> options {};
            options[0] = doubled;
            HdPanorama before(512, std::make_unique<hd::WidenPrep>()), after(512, std::make_unique<hd::WidenPrep>());
            ASSERT_TRUE(before.update(spans(others), options));
            ASSERT_TRUE(after.update(spans(faces), options));
            std::vector<std::uint32_t> old_picture(w * h), whole(w * h);
            ASSERT_TRUE(before.render(view, w, h, old_picture));
            ASSERT_TRUE(after.render_with(hd::HdLanes::One, view, w, h, whole));
            auto partly = old_picture;
            ASSERT_TRUE(after.render_rows(view, w, h, rows, partly, hd::Rows { k.first, k.end }));
            for (std::size_t r = 0; r < h; ++r)
                for (std::size_t c = 0; c < w; ++c) {
                    bool const drawn = rows[r] && k.drawn <= c && c < k.drawn_end;
                    ASSERT_EQ(partly[r * w + c], (drawn ? whole : old_picture)[r * w + c]) << "row " << r << " column " << c;
                }
        }
    }
}

} // namespace

} // namespace hd_panorama_test
