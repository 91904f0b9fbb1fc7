// The processor's canvas: creation, clear and fill, the routing of pictures,
// turned and stretched pictures and text, the Around rules, the cache's
// panorama key, and the scene's operations through the renderer.
#include "quelvara4_engine/draw/canvas.h"

#include "quelvara4_engine/draw/picture.h"
#include "quelvara4_engine/draw/render_sprite.h"
#include "quelvara4_engine/draw/stretch.h"

#include "../gui/text_fixtures.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace draw_canvas_test {

namespace {

namespace canvas = quelvara4_engine::canvas;
namespace gui = quelvara4_engine::gui;
namespace camera = quelvara4_engine::camera;
namespace cube = quelvara4_engine::cube;
using quelvara4_engine::PixelBox;
using quelvara4_engine::layout::Rect;
using quelvara4_engine::package::Picture;

Picture pattern(std::uint32_t w, std::uint32_t h)
{
    Picture p;
    p.width = w;
    p.height = h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t byte : { 40 * x + 10, 50 * y + 5, 90u, 255 - 60 * x })
                p.texels.push_back(static_cast<std::uint8_t>(byte));
    return p;
}

struct Framed {
    std::vector<std::uint32_t> pixels;
    canvas::CpuCache cache;
    std::uint32_t width, height;
    Framed(std::uint32_t w, std::uint32_t h, std::uint32_t fill = 0x00123456)
        : pixels(static_cast<std::size_t>(w) * h, fill)
        , width(w)
        , height(h)
    {
    }
    canvas::CpuCanvas canvas()
    {
        auto made = canvas::CpuCanvas::create(pixels, width, height, cache);
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }
};

TEST(Q4Canvas, CreateSizeAndClear)
{
    std::vector<std::uint32_t> pixels(11, 7);
    canvas::CpuCache cache;
    auto short_slice = canvas::CpuCanvas::create(pixels, 4, 3, cache);
    ASSERT_FALSE(short_slice.has_value());
    EXPECT_EQ(short_slice.error(), canvas::CanvasError::ShortPixels);
    EXPECT_EQ(canvas::message(short_slice.error()), "the pixel buffer is smaller than the frame");

    // A longer slice: only its first width × height values are the frame.
    pixels.assign(14, 7);
    auto c = canvas::CpuCanvas::create(pixels, 4, 3, cache);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->size(), (std::pair<std::uint32_t, std::uint32_t> { 4, 3 }));
    c->clear();
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_EQ(pixels[i], i < 12 ? 0u : 7u);
}

TEST(Q4Canvas, FillColumns)
{
    struct Case {
        Rect rect;
        std::vector<std::uint32_t> columns;
    };
    std::vector<Case> const cases {
        { { 0.4, 0, 1.0, 1 }, { 0 } }, // ceil(-0.1) = 0 to ceil(0.9) = 1
        { { 0.6, 0, 1.0, 1 }, { 1 } },
        { { -5, 0, 7.2, 1 }, { 0, 1 } },
        { { 4.5, 0, 10, 1 }, { 4, 5 } }, // a centre on the left edge is inside
        { { 6, 0, 3, 1 }, {} },  // outside the frame
        { { 2, 0, -1, 1 }, {} }, // negative width
        { { 2, 0, 2, 0 }, {} },  // no rows
        { { std::nan(""), 0, 2, 1 }, {} },
    };
    for (auto const& c : cases) {
        Framed f(6, 2);
        f.canvas().fill(c.rect, 0x00ABCDEF);
        std::vector<std::uint32_t> columns;
        for (std::uint32_t x = 0; x < 6; ++x)
            if (f.pixels[x] == 0x00ABCDEFu)
                columns.push_back(x);
        EXPECT_EQ(columns, c.columns) << c.rect.x << " " << c.rect.width;
        for (std::uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(f.pixels[6 + x], 0x00123456u) << "row 1 is outside every case";
    }
    // The colour is written unchanged, top byte and all.
    Framed f(2, 2);
    f.canvas().fill({ 0, 0, 2, 2 }, 0xFF00FF00);
    EXPECT_EQ(f.pixels, (std::vector<std::uint32_t>(4, 0xFF00FF00)));
}

TEST(Q4Canvas, PicturesTurnedPicturesAndTextGoToTheirRoutines)
{
    Picture p = pattern(5, 4);
    Framed f(40, 30);
    std::vector<std::uint32_t> direct = f.pixels;
    auto c = f.canvas();
    c.picture(p, { 3.5, 2.25, 20, 13 }, PixelBox { 0, 15, 5, 30 }, 0xE0FF80C0);
    gui::draw_picture(direct, 40, 30, p, { 3.5, 2.25, 20, 13 }, PixelBox { 0, 15, 5, 30 }, 0xE0FF80C0);
    c.rotated(p, { 10, 12, 18, 9 }, 0xFFFFFFFF, -20.0f);
    gui::draw_rotated(direct, 40, 30, p, { 10, 12, 18, 9 }, 0xFFFFFFFF, -20.0f);
    auto font = q4_text_fixtures::font();
    auto layout = gui::text::build(font, gui::text::parse_markup("<color g='200'>QA"), { 30, false, 0 });
    c.text(font, layout, 4, 18, PixelBox { 0, 40, 0, 24 }, 0xFFFFFFFF);
    gui::text::draw(direct, 40, 30, font, layout, 4, 18, PixelBox { 0, 40, 0, 24 }, 0xFFFFFFFF);
    EXPECT_EQ(f.pixels, direct);
    EXPECT_NE(f.pixels, std::vector<std::uint32_t>(40 * 30, 0x00123456));
}

TEST(Q4Canvas, AroundRules)
{
    Picture p = pattern(3, 2);
    std::uint32_t const rows[] = { 0x11, 0x22 };
    std::uint32_t const columns[] = { 0x33, 0x44, 0x55 };
    std::uint32_t const short_rows[] = { 0x66 };
    std::uint32_t const long_rows[] = { 0x01, 0x02, 0x03, 0x04 };
    canvas::Around const clamp = canvas::around::Clamp {};
    canvas::Around const clear = canvas::around::Clear {};
    canvas::Around const colours = canvas::around::Colours { rows, columns };
    canvas::Around const short_lists = canvas::around::Colours { short_rows, {} };
    canvas::Around const long_lists = canvas::around::Colours { long_rows, columns };
    struct Case {
        canvas::Around const* rule;
        std::int64_t x, y;
        std::uint32_t texel;
    };
    std::vector<Case> const cases {
        { &clamp, 1, 1, quelvara4_engine::texels::at(p, 1, 1) },
        { &clamp, -4, 9, quelvara4_engine::texels::at(p, 0, 1) },
        { &clamp, 7, -2, quelvara4_engine::texels::at(p, 2, 0) },
        { &clear, 3, 1, 0 },             // right: transparent
        { &clear, 1, -1, 0 },            // above: transparent
        { &clear, -1, 1, quelvara4_engine::texels::at(p, 0, 1) }, // left: column 0
        { &clear, 1, 5, quelvara4_engine::texels::at(p, 1, 1) },  // below: the last row
        { &clear, -1, 5, quelvara4_engine::texels::at(p, 0, 1) },
        { &colours, 3, 1, 0x22 },
        { &colours, 3, -7, 0x11 },       // above counts as row 0
        { &colours, 3, 2, 0x22 },        // below: the row list's last entry
        { &colours, 2, 2, 0x55 },
        { &colours, -3, 2, 0x33 },       // left counts as column 0
        { &colours, -1, 0, quelvara4_engine::texels::at(p, 0, 0) },
        { &colours, 1, -1, quelvara4_engine::texels::at(p, 1, 0) },
        { &long_lists, 3, 1, 0x02 },
        { &long_lists, 3, 2, 0x04 },     // below the picture: the last entry, not entry 2
        { &short_lists, 3, 1, 0x66 },    // past the list: its last entry
        { &short_lists, 1, 2, 0 },       // an empty list: transparent
    };
    for (auto const& c : cases)
        EXPECT_EQ(canvas::around_texel(*c.rule, p, c.x, c.y), c.texel) << c.rule->index() << " at " << c.x << "," << c.y;
}

TEST(Q4Canvas, StretchedWithAroundAndHole)
{
    Picture p = pattern(4, 3);
    std::uint32_t const rows[] = { 0xFF0000FF, 0xFF00FF00 }; // shorter than the picture's 3 rows
    canvas::Around const colours = canvas::around::Colours { rows, {} };
    for (auto blend : { canvas::Blend::Opaque, canvas::Blend::Blended }) {
        Framed f(30, 20);
        std::vector<std::uint32_t> direct = f.pixels;
        PixelBox const hole { 5, 12, 4, 9 };
        f.canvas().stretched(p, { 1.5, 0.5, 26, 17 }, blend, colours, hole);
        quelvara4_engine::movie::draw_stretched_around(direct, 30, 20, p, { 1.5, 0.5, 26, 17 },
            blend == canvas::Blend::Opaque ? quelvara4_engine::movie::StretchMode::Opaque
                                           : quelvara4_engine::movie::StretchMode::Blended,
            [&](std::int64_t x, std::int64_t y) { return canvas::around_texel(colours, p, x, y); }, hole);
        EXPECT_EQ(f.pixels, direct);
        EXPECT_EQ(f.pixels[6 * 30 + 8], 0x00123456u) << "inside the hole";
    }
}

TEST(Q4Canvas, BackgroundImageIsKeyed)
{
    canvas::CpuCache cache;
    int renders = 0;
    auto render = [&](std::span<std::uint32_t> image) {
        ++renders;
        std::fill(image.begin(), image.end(), static_cast<std::uint32_t>(renders));
    };
    canvas::CpuCache::BackgroundKey key { 7, { 0.0f, 0.5f, 0.0f, 0.8660254f }, 16, 9, 1.2f };
    auto first = cache.background(key, render);
    EXPECT_EQ(first.size(), 16u * 9u);
    cache.background(key, render);
    EXPECT_EQ(renders, 1);
    auto changed = [&](auto edit) {
        auto k = key;
        edit(k);
        int before = renders;
        cache.background(k, render);
        cache.background(key, render); // back again: the cache holds one image
        return renders - before;
    };
    EXPECT_EQ(changed([](auto& k) { k.revision = 8; }), 2);
    EXPECT_EQ(changed([](auto& k) { k.orientation[3] = std::nextafter(k.orientation[3], 1.0f); }), 2);
    EXPECT_EQ(changed([](auto& k) { k.fov = 1.25f; }), 2);
    EXPECT_EQ(changed([](auto& k) { k.width = 17; }), 2);
    // Compared bit for bit: -0.0 is not 0.0.
    EXPECT_EQ(changed([](auto& k) { k.orientation[0] = -0.0f; }), 2);
    EXPECT_EQ(cache.background(key, render)[0], static_cast<std::uint32_t>(renders));
}

// The scene's operations run the processor's renderer: the canvas draws what
// the renderer draws into the same frame, and a mesh drawn twice blends twice.
TEST(Q4Canvas, SceneOperationsDrawWhatTheRendererDraws)
{
    constexpr std::uint32_t kW = 32, kH = 24;
    std::array<cube::FacePicture, cube::kFaces> faces;
    canvas::Faces views;
    for (std::size_t f = 0; f < cube::kFaces; ++f) {
        faces[f].resize(std::size_t(cube::kFacePixels) * cube::kFacePixels);
        for (std::size_t k = 0; k < faces[f].size(); ++k)
            faces[f][k] = std::uint32_t(f << 20) | std::uint32_t(k % 4093);
        views[f] = faces[f];
    }
    auto const cam = camera::Camera::frame(20, 5, kW, kH, 1.2f);
    std::vector<camera::Vec3> const square { { -20, -20, -100 }, { 20, -20, -100 }, { -20, 20, -100 }, { 20, 20, -100 } };
    std::vector<quelvara4_data::anim::Vec2> const coords { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
    std::vector<std::uint32_t> const indices { 0, 1, 2, 1, 3, 2 };
    Picture const p = pattern(2, 2);

    Framed f(kW, kH);
    std::vector<std::uint32_t> direct(std::size_t(kW) * kH, 0x00123456);
    quelvara4_engine::render::MeshCache meshes;
    for (int frame = 0; frame < 2; ++frame) {
        auto c = f.canvas();
        c.background(cam, views, 1);
        c.mesh(cam, { square, coords, indices }, p);
        c.sprite(p, { 0, 0, 2, 2 }, 10.5, 3);
        quelvara4_engine::render::render(cam, faces, direct);
        quelvara4_engine::render::draw_mesh(cam, square, coords, indices, p, direct, meshes);
        quelvara4_engine::sprite::draw(p, { 0, 0, 2, 2 }, 10.5, 3, direct, kW, kH);
        EXPECT_EQ(f.pixels, direct) << frame;
    }
    EXPECT_NE(f.pixels[0], 0x00123456u); // the panorama covers the frame
}

// A panorama drawn ahead a band at a time while the view is still is taken
// by the first frame that asks for its key, whole or with its missing rows
// drawn then: the frame is the one the renderer draws. A turning view draws
// nothing ahead, and a frame of another key leaves it waiting.
TEST(Q4Canvas, APanoramaDrawnAheadIsTakenByItsFrame)
{
    constexpr std::uint32_t kW = 32, kH = 24;
    auto faces_of = [](std::uint32_t seed) {
        std::array<cube::FacePicture, cube::kFaces> faces;
        for (std::size_t f = 0; f < cube::kFaces; ++f) {
            faces[f].resize(std::size_t(cube::kFacePixels) * cube::kFacePixels);
            for (std::size_t k = 0; k < faces[f].size(); ++k)
                faces[f][k] = std::uint32_t(f << 20) | std::uint32_t((k * seed) % 4093);
        }
        return faces;
    };
    auto const here = faces_of(1), next = faces_of(7);
    canvas::Faces here_views, next_views;
    for (std::size_t f = 0; f < cube::kFaces; ++f) {
        here_views[f] = here[f];
        next_views[f] = next[f];
    }
    auto const cam = camera::Camera::frame(20, 5, kW, kH, 1.2f);
    std::vector<std::uint32_t> expected(std::size_t(kW) * kH);
    quelvara4_engine::render::render(cam, next, expected);
    // Calls ahead (two rows each): 3 of the 12 bands, and more than all of them.
    for (int const calls : { 3, 14 }) {
        Framed f(kW, kH);
        auto c = f.canvas();
        c.background(cam, here_views, 1);
        c.background_ahead(cam, next_views, 2);
        EXPECT_FALSE(f.cache.ahead_whole()) << "the first frame drew its own panorama";
        c.background(cam, here_views, 1);
        for (int i = 0; i < calls; ++i)
            c.background_ahead(cam, next_views, 2);
        EXPECT_EQ(f.cache.ahead_whole(), calls >= 12) << calls;
        // Another warp's frame leaves it waiting.
        c.background(cam, here_views, 3);
        c.background(cam, next_views, 2);
        EXPECT_EQ(f.pixels, expected) << calls;
        EXPECT_FALSE(f.cache.ahead_whole()) << calls;
    }
    // A turning view draws nothing ahead.
    Framed f(kW, kH);
    auto c = f.canvas();
    for (int i = 0; i < 12; ++i) {
        c.background(camera::Camera::frame(20 + i, 5, kW, kH, 1.2f), here_views, 1);
        c.background_ahead(cam, next_views, 2);
    }
    EXPECT_FALSE(f.cache.ahead_whole());
}

} // namespace

} // namespace draw_canvas_test
