// Tests of game 1's HD view: tile and extension of a window, the keys that
// keep an unchanged view free, the layer copy, and the film strips.
#include "quelvara_engine/hd/game1_view.h"

#include <gtest/gtest.h>

using namespace quelvara_engine::hd;
using quelvara_engine::HdOptions;
using quelvara_engine::PanoFilter;
using quelvara_engine::VideoSides;
using quelvara_engine::Warp;

TEST(HdGeometry, TileAndExtension)
{
    struct Case {
        std::size_t w, h, t;
    };
    Case const cases[] = { { 1024, 768, 26 }, { 680, 510, 17 }, { 640, 480, 0 }, { 1920, 1080, 36 }, { 5000, 4000, 64 } };
    for (auto const& c : cases)
        EXPECT_EQ(hd_tile_for(true, c.w, c.h), c.t) << c.w << "x" << c.h;
    EXPECT_EQ(hd_tile_for(false, 1920, 1080), 0u);
    EXPECT_EQ(widescreen_extension(true, true, 240, 1440), 7u);
    EXPECT_EQ(widescreen_extension(true, false, 240, 1440), 0u);
    EXPECT_EQ(widescreen_extension(true, true, 0, 1440), 0u);
    EXPECT_EQ(widescreen_extension(true, true, 3000, 640), 16u);
}

TEST(HdViewState, KeysAndLayerCopies)
{
    std::vector<std::uint16_t> panorama(2048 * 488);
    for (std::size_t i = 0; i < panorama.size(); ++i)
        panorama[i] = static_cast<std::uint16_t>(i * 7);
    HdOptions options;
    options.panorama = PanoFilter::Bilinear;
    Warp warp;
    HdView view;
    view.render(panorama, 1, warp, 26, 0, options);
    ASSERT_TRUE(view.view_drawn());
    EXPECT_EQ(view.view().size(), 1040u * 780u);
    auto const key = *view.view_key();
    HdLayer layer;
    std::vector<std::uint16_t> base(kFramePixels, 3);
    view.show_over(layer, base, 26, 0);
    EXPECT_EQ(layer.width, 1040u);
    EXPECT_TRUE(std::equal(layer.pixels.begin(), layer.pixels.end(), view.view().begin()));
    EXPECT_EQ(layer.base, base);
    // The same view again copies nothing but the base.
    layer.pixels[0] = 0x00123456;
    view.render(panorama, 1, warp, 26, 0, options);
    EXPECT_EQ(*view.view_key(), key);
    view.show_over(layer, base, 26, 0);
    EXPECT_EQ(layer.pixels[0], 0x00123456u);
    // Turning the view re-projects and copies.
    warp.yaw = 0.5f;
    warp.dirty = true;
    view.render(panorama, 1, warp, 26, 0, options);
    EXPECT_NE(*view.view_key(), key);
    view.show_over(layer, base, 26, 0);
    EXPECT_EQ(layer.pixels[0], view.view()[0]);
    // The bicubic filter prepares at twice the size and projects from it.
    options.panorama = PanoFilter::Bicubic;
    view.render(panorama, 1, warp, 26, 2, options);
    EXPECT_EQ(view.view().size(), 1144u * 780u);
}

TEST(HdViewState, FilmStrips)
{
    std::vector<std::uint16_t> panorama(2048 * 488, 0xF800);
    HdOptions options;
    options.panorama = PanoFilter::Bilinear;
    Warp warp;
    HdView view;
    view.render(panorama, 1, warp, 20, 0, options);
    EXPECT_FALSE(view.film_strips(warp, 20, 0, options, std::nullopt, {}, std::nullopt)); // a 4:3 window has no strips
    view.render(panorama, 1, warp, 20, 3, options);
    std::vector<std::uint16_t> arrival(2048 * 488, 0x001F);
    auto strips = view.film_strips(warp, 20, 3, options, std::nullopt, arrival, std::nullopt);
    ASSERT_TRUE(strips);
    EXPECT_TRUE(strips->active);
    EXPECT_EQ(strips->strip_width, 60u);
    EXPECT_EQ(strips->strip_rows, 600u);
    EXPECT_EQ(strips->from_strips.size(), 2u * 60u * 600u);
    EXPECT_EQ(strips->to_strips.size(), strips->from_strips.size());
    EXPECT_EQ(strips->from_strips[300 * 60 + 10], 0x00FF0000u);
    EXPECT_EQ(strips->to_strips[300 * 60 + 10], 0x000000FFu);
}
