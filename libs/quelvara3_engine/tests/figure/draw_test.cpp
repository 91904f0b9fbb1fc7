// Drawing figure scenes into a small view with depth values: what is drawn
// where, what the depth values hide, `only`, skinned meshes following their
// bones, and the polygon log.
#include "quelvara3_engine/dialog/db.h"
#include "quelvara3_engine/figure/scene.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/figure_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace figure_draw_test {

namespace {

namespace figure = quelvara3_engine::figure;
namespace fs = quelvara_test_support::figure_scene;
namespace hs = quelvara_test_support::head_scene;
namespace head = quelvara2_engine::head;
using figure::Scene3;

constexpr std::uint32_t kW = 64, kH = 64;
constexpr std::uint32_t kUntouched32 = 0xDEADBEEF;
constexpr std::uint16_t kUntouched16 = 0xBEEF;

quelvara2_data::db::Scene parsed(hs::Scene const& s)
{
    auto scene = quelvara3_engine::db::parse(s.bytes());
    EXPECT_TRUE(scene.has_value());
    return scene ? *scene : quelvara2_data::db::Scene {};
}

quelvara3_data::Q3Files files(std::uint16_t tex_w = 4, std::uint16_t tex_h = 4, bool with_texture = true)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    if (with_texture)
        mem->insert("Datas/map/fig.tga", fs::texture(tex_w, tex_h));
    return quelvara3_data::Q3Files(mem);
}

template<class Pixel>
struct Picture {
    std::vector<Pixel> pixels;
    std::vector<std::uint32_t> depth;
    figure::View<Pixel> view;

    explicit Picture(Pixel fill, std::uint32_t depth_fill = 0)
        : pixels(kW * kH, fill)
        , depth(kW * kH, depth_fill)
        , view { pixels, depth, kW, kH }
    {
    }

    std::size_t changed(Pixel fill) const { return static_cast<std::size_t>(std::ranges::count_if(pixels, [&](Pixel p) { return p != fill; })); }
    // First and last drawn column over all rows; (kW, 0) when none.
    std::pair<std::uint32_t, std::uint32_t> columns(Pixel fill) const
    {
        std::uint32_t lo = kW, hi = 0;
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x)
                if (pixels[y * kW + x] != fill)
                    lo = std::min(lo, x), hi = std::max(hi, x);
        return { lo, hi };
    }
};

struct Figure {
    quelvara2_data::db::Scene db;
    Scene3 scene;
    head::Camera camera;

    explicit Figure(quelvara3_data::Q3Files const& f, hs::Scene const& s = fs::figure())
        : db(parsed(s))
        , scene(Scene3::load(f, db))
        , camera(head::Camera::sized(2, db.cameras.at(0), kW, kH))
    {
    }
};

TEST(FigureDraw, BodyDrawsItsTextureWhereItStandsInBothDepths)
{
    Figure f(files());
    Picture<std::uint32_t> p32(kUntouched32);
    Picture<std::uint16_t> p16(kUntouched16);
    f.scene.draw(f.camera, p32.view, "body");
    f.scene.draw(f.camera, p16.view, "body");

    // A square of side 4 at depth 10 under a 90° view 64 pixels wide: 12.8
    // pixels a side around the centre.
    auto const [lo, hi] = p32.columns(kUntouched32);
    EXPECT_GE(lo, 25u);
    EXPECT_LE(hi, 38u);
    EXPECT_GE(hi - lo + 1, 12u);
    std::size_t const drawn = p32.changed(kUntouched32);
    EXPECT_GE(drawn, 12u * 12u);
    EXPECT_LE(drawn, 14u * 14u);
    // Every drawn pixel is a texel (red 200) with its depth set; the two
    // depths cover the same pixels with the same depth values.
    for (std::size_t i = 0; i < p32.pixels.size(); ++i) {
        bool const set = p32.pixels[i] != kUntouched32;
        EXPECT_EQ(set, p16.pixels[i] != kUntouched16) << i;
        EXPECT_EQ(p32.depth[i], p16.depth[i]) << i;
        if (set) {
            EXPECT_EQ(p32.pixels[i] >> 16, 0xC8u) << i;
            EXPECT_EQ(p16.pixels[i] >> 11, 0xC8u >> 3) << i;
            EXPECT_GT(p32.depth[i], 0u) << i;
        } else {
            EXPECT_EQ(p32.depth[i], 0u) << i;
        }
    }
    // The depth is the inverse depth scaled by 2^31: about 2^31 / 10.
    std::uint32_t const centre = p32.depth[32 * kW + 32];
    EXPECT_NEAR(static_cast<double>(centre), 2147483648.0 / 10.0, 2147483648.0 / 1000.0);
    // Texel (0, 0) at the top-left corner, texel (3, 3) at the bottom-right.
    EXPECT_EQ(p32.pixels[27 * kW + 27] & 0xFFFF, 0x0000u);
    EXPECT_EQ(p32.pixels[37 * kW + 37] & 0xFFFF, 0x3030u);
}

TEST(FigureDraw, NearerDepthHidesTheFigure)
{
    Figure f(files());
    Picture<std::uint32_t> p(kUntouched32, 0xFFFFFFFF);
    f.scene.draw(f.camera, p.view);
    EXPECT_EQ(p.changed(kUntouched32), 0u);
}

TEST(FigureDraw, OnlyDrawsTheMeshesOfTheNamedNode)
{
    Figure f(files());
    Picture<std::uint32_t> all(kUntouched32), body(kUntouched32), wing(kUntouched32), bone(kUntouched32);
    f.scene.draw(f.camera, all.view);
    f.scene.draw(f.camera, body.view, "body");
    f.scene.draw(f.camera, wing.view, "wingobj");
    f.scene.draw(f.camera, bone.view, "skeleton");
    EXPECT_GT(body.changed(kUntouched32), 0u);
    EXPECT_GT(wing.changed(kUntouched32), 0u);
    EXPECT_EQ(bone.changed(kUntouched32), 0u);
    // The body stands nearer than the wing and covers it where they meet.
    for (std::size_t i = 0; i < all.pixels.size(); ++i) {
        std::uint32_t const want = body.pixels[i] != kUntouched32 ? body.pixels[i] : wing.pixels[i];
        EXPECT_EQ(all.pixels[i], want) << i;
    }
}

TEST(FigureDraw, SkinnedVerticesFollowTheirBones)
{
    Figure f(files());
    f.scene.add_anim(parsed(fs::flap()));
    Picture<std::uint32_t> rest(kUntouched32), posed(kUntouched32);
    f.scene.pose(0, 0);
    f.scene.draw(f.camera, rest.view, "wingobj");
    f.scene.pose(0, 10);
    f.scene.draw(f.camera, posed.view, "wingobj");
    auto const [rest_lo, rest_hi] = rest.columns(kUntouched32);
    auto const [posed_lo, posed_hi] = posed.columns(kUntouched32);
    // The tip moves 2 units right at depth 12: about 5 pixels; the root
    // side stays.
    EXPECT_EQ(posed_lo, rest_lo);
    EXPECT_GE(posed_hi, rest_hi + 4);
    EXPECT_LE(posed_hi, rest_hi + 6);
}

TEST(FigureDraw, OddTextureSidesDrawFromThePaddedTexels)
{
    Figure f(files(100, 60));
    Picture<std::uint32_t> p(kUntouched32);
    f.scene.draw(f.camera, p.view, "body");
    EXPECT_GT(p.changed(kUntouched32), 100u);
}

// Reads back one logged single.
float logged(figure::PolyLog const& log, std::size_t triangle, std::size_t corner, std::size_t value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, log.bytes.data() + 108 * triangle + 36 * corner + 4 * value, 4);
    return std::bit_cast<float>(bits);
}

TEST(FigureDraw, WithoutTextureTrianglesAreLoggedButNotDrawn)
{
    Figure f(files(4, 4, false));
    Picture<std::uint32_t> p(kUntouched32);
    figure::PolyLog log;
    f.scene.draw(f.camera, p.view, std::nullopt, &log);
    EXPECT_EQ(p.changed(kUntouched32), 0u);
    EXPECT_EQ(log.count, 4u); // two triangles of the body, two of the wing
    ASSERT_EQ(log.bytes.size(), 4u * 108u);
    // First triangle: corner 0 is the body's top-left vertex, texture (0, 0);
    // corner 1 its bottom-left, texture (0, 1).
    EXPECT_NEAR(logged(log, 0, 0, 0), 32.0f - 6.4f, 0.01f);
    EXPECT_NEAR(logged(log, 0, 0, 1), 32.0f - 6.4f, 0.01f);
    EXPECT_NEAR(logged(log, 0, 0, 2), 0.1f, 1e-6f);
    EXPECT_EQ(logged(log, 0, 1, 3), 0.0f);
    EXPECT_EQ(logged(log, 0, 1, 4), 1.0f);
    for (std::size_t t = 0; t < 4; ++t)
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t k = 20; k < 36; ++k)
                EXPECT_EQ(log.bytes[108 * t + 36 * c + k], 0u);
}

TEST(FigureDraw, PolyLogWritesLittleEndianSinglesAndPadding)
{
    figure::PolyLog log;
    log.add({ { { 1.5, -2.0, 0.25, 0.5, 1.0 }, { 0.1, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 } } });
    ASSERT_EQ(log.bytes.size(), 108u);
    EXPECT_EQ(log.count, 1u);
    std::vector<std::uint8_t> const first(log.bytes.begin(), log.bytes.begin() + 20);
    EXPECT_EQ(first, (std::vector<std::uint8_t> { 0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0x80, 0x3E, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F }));
    // 0.1 rounded to the nearest single.
    EXPECT_EQ(logged(log, 0, 1, 0), 0.1f);
}

TEST(FigureDraw, BadMeshesDrawNothingAndNeverReadOutside)
{
    hs::Scene s = fs::figure();
    // The body with a face naming vertex 9 of 4 and the wing without vertices.
    s.meshes[0].faces = { 0, 2, 9, 0, 2, 1 };
    s.meshes[0].face_count = 2;
    s.meshes[1].vertices.clear();
    s.meshes[1].vertex_bones.clear();
    Figure f(files(), s);
    Picture<std::uint32_t> p(kUntouched32);
    figure::PolyLog log;
    f.scene.draw(f.camera, p.view, std::nullopt, &log);
    EXPECT_EQ(log.count, 1u); // the body's good triangle only
    EXPECT_GT(p.changed(kUntouched32), 0u);
}

TEST(FigureDraw, MeshesBehindTheCameraAreSkipped)
{
    hs::Scene s = fs::figure();
    s.objects[0].position = { 0, 0, -10 };
    Figure f(files(), s);
    Picture<std::uint32_t> p(kUntouched32);
    figure::PolyLog log;
    f.scene.draw(f.camera, p.view, "body", &log);
    EXPECT_EQ(log.count, 0u);
    EXPECT_EQ(p.changed(kUntouched32), 0u);
}

TEST(FigureDraw, AMeshAcrossTheBorderIsDrawnUnclipped)
{
    hs::Scene s = fs::figure();
    s.objects[0].position = { 10, 0, 10 }; // the square reaches past the right edge
    Figure f(files(), s);
    Picture<std::uint32_t> p(kUntouched32);
    f.scene.draw(f.camera, p.view, "body");
    auto const [lo, hi] = p.columns(kUntouched32);
    EXPECT_EQ(hi, kW - 1);
    EXPECT_GT(lo, 32u);
}

} // namespace

} // namespace figure_draw_test
