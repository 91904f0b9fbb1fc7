// Tests of game 1's HD view: tile and extension of a window, the keys that
// keep an unchanged view free, the layer copy, and the film strips.
#include "quelvara_engine/hd/game1_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hd_game1_view_test {

using namespace quelvara_engine::hd;
using quelvara_engine::HdOptions;
using quelvara_engine::PanoFilter;
using quelvara_engine::VideoSides;
using quelvara_engine::Warp;

namespace {

// A made-up place panorama of 2,048 x 488 pixels.
std::vector<std::uint16_t> made_up_panorama()
{
    std::vector<std::uint16_t> panorama(2048 * 488);
    for (std::size_t i = 0; i < panorama.size(); ++i)
        panorama[i] = static_cast<std::uint16_t>((i % 2048) * 37 + (i / 2048) * 1091 + (i * i) % 61);
    return panorama;
}

// A view turned to `yaw` and `pitch`, not yet drawn.
Warp camera(float yaw, float pitch = 0.0f)
{
    Warp warp;
    warp.yaw = yaw;
    warp.pitch = pitch;
    warp.dirty = true;
    return warp;
}

// A view turned a little from the panorama's start, not yet drawn.
Warp turned_warp()
{
    return camera(0.3f);
}

// The made-up panorama seen by the turned camera with a filter, the view,
// the layer it is shown in and the frame under it.
struct Scene {
    explicit Scene(PanoFilter filter) { options.panorama = filter; }
    std::vector<std::uint16_t> panorama = made_up_panorama();
    HdOptions options;
    Warp warp = turned_warp();
    HdView view;
    HdLayer layer;
    std::vector<std::uint16_t> base = std::vector<std::uint16_t>(kFramePixels, 3);
};

// A view made in steps into a layer that may lack room for it.
struct LayerMemoryCase {
    char const* name;
    std::size_t tile; // of the steps
    std::size_t extension;
    PanoFilter filter;
    std::size_t shown_tile; // of a view shown before, 0: none
    std::size_t resized_to; // tile of a window resized on the way, 0: none
    std::size_t at_call;    // the call before which it is resized
    bool over_steps;        // memory is written a part a step
    bool on_thread;         // memory is written on a thread beside the steps
};

LayerMemoryCase const kLayerMemoryCases[] = {
    { "a first view", 20, 0, PanoFilter::Bilinear, 0, 0, 0, true, true },
    { "a first view, wide, doubled", 20, 3, PanoFilter::Bicubic, 0, 0, 0, true, true },
    { "a smaller window before", 20, 1, PanoFilter::Bicubic, 17, 0, 0, true, true },
    { "a larger window before", 20, 0, PanoFilter::Bilinear, 24, 0, 0, false, false },
    { "the same window before", 20, 2, PanoFilter::Bilinear, 20, 0, 0, false, false },
    { "resized larger while preparing", 20, 0, PanoFilter::Bilinear, 0, 24, 3, true, true },
    { "resized smaller while projecting", 24, 1, PanoFilter::Bicubic, 0, 20, 6, true, true },
};

// Shows a view of other pixels at the case's earlier tile, if any.
void show_before(Scene& scene, LayerMemoryCase const& c)
{
    if (c.shown_tile == 0)
        return;
    std::vector<std::uint16_t> before(scene.panorama.size(), 0x1234);
    scene.view.render(before, 1, scene.warp, c.shown_tile, c.extension, scene.options);
    scene.view.show_over(scene.layer, scene.base, c.shown_tile, c.extension);
}

// The layer shown at tile t holds the view a fresh HdView makes at once,
// over the frame.
void expect_layer_as_made_at_once(Scene const& scene, std::size_t t, LayerMemoryCase const& c)
{
    Warp fresh_warp = camera(scene.warp.yaw);
    HdView fresh;
    fresh.render(scene.panorama, 2, fresh_warp, t, c.extension, scene.options);
    EXPECT_EQ(scene.layer.tile, t) << c.name;
    EXPECT_EQ(scene.layer.width, (40 + 2 * c.extension) * t) << c.name;
    EXPECT_EQ(scene.layer.height, 30 * t) << c.name;
    ASSERT_EQ(scene.layer.pixels.size(), fresh.view().size()) << c.name;
    EXPECT_TRUE(std::ranges::equal(scene.layer.pixels, fresh.view())) << c.name;
    EXPECT_TRUE(std::ranges::equal(scene.layer.base, scene.base)) << c.name;
}

} // namespace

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

// A panorama that changes in a small part (a sprite's step) is projected
// again only in the blocks that can read that part; the view is the one a
// fresh projection of the new panorama gives, for both filters, a widened
// view, changes across the panorama's seam, at its top and bottom rows and
// behind the player.
TEST(HdViewState, ChangedPanoramaPartsGiveTheFreshView)
{
    struct Case {
        std::size_t extension;
        PanoFilter filter;
        float yaw, pitch;
        std::int64_t dx; // the changed rectangle's left column from the view's centre (columns wrap)
        std::size_t y, w, h;
        bool seen;       // whether the change shows in the view
    };
    Case const cases[] = {
        { 0, PanoFilter::Bilinear, 0.3f, 0.0f, -20, 200, 40, 60, true },
        { 4, PanoFilter::Bilinear, 0.3f, 0.1f, 150, 200, 40, 60, true },
        { 4, PanoFilter::Bicubic, 6.1f, -0.1f, -100, 230, 40, 30, true },
        { 0, PanoFilter::Bicubic, 0.0f, 0.2f, -10, 0, 20, 5, false },
        { 1, PanoFilter::Bilinear, 0.0f, 0.0f, -20, 230, 40, 20, true }, // across column 0 when the centre is there
        { 2, PanoFilter::Bilinear, 1.0f, -0.2f, 60, 330, 70, 8, true },
        { 0, PanoFilter::Bilinear, 0.0f, 0.0f, 1000, 240, 30, 30, false }, // behind the player
        { 3, PanoFilter::Bilinear, 3.0f, 0.0f, 0, 0, 2048, 488, true },    // everything
    };
    bool wrapped = false;
    for (auto const& c : cases) {
        auto panorama = made_up_panorama();
        HdOptions options;
        options.panorama = c.filter;
        options.sharpen = c.filter == PanoFilter::Bicubic;
        Warp warp = camera(c.yaw, c.pitch);
        HdView kept;
        kept.render(panorama, 1, warp, 20, c.extension, options);
        ASSERT_TRUE(kept.view_drawn());
        std::vector<std::uint32_t> const before(kept.view().begin(), kept.view().end());
        auto const centre = warp.map_screen_point(320, 240);
        ASSERT_TRUE(centre.has_value());
        auto const left = static_cast<std::size_t>((static_cast<std::int64_t>(centre->column) + c.dx + 2048) % 2048);
        wrapped = wrapped || left + c.w > 2048;
        for (std::size_t y = c.y; y < c.y + c.h; ++y)
            for (std::size_t x = left; x < left + c.w; ++x)
                panorama[y * 2048 + x % 2048] ^= 0x5AA5;
        kept.render(panorama, 2, warp, 20, c.extension, options);
        EXPECT_EQ(!std::ranges::equal(before, kept.view()), c.seen) << "change at " << c.dx << "," << c.y;
        Warp fresh_warp = camera(c.yaw, c.pitch);
        HdView fresh;
        fresh.render(panorama, 2, fresh_warp, 20, c.extension, options);
        ASSERT_EQ(kept.view().size(), fresh.view().size());
        EXPECT_TRUE(std::ranges::equal(kept.view(), fresh.view()))  << "change at " << c.dx << "," << c.y << " extension " << c.extension;
        EXPECT_EQ(kept.view_key(), fresh.view_key());
    }
    EXPECT_TRUE(wrapped); // some change crossed the panorama's seam
}

// After a sprite's steps the layer is given only the blocks drawn again, and
// it then holds what a whole copy of the view holds; its revision moves on
// only when a pixel changed. Two steps between copies, a step the player
// cannot see, and a layer someone else wrote are all covered.
TEST(HdViewState, LayerTakesOnlyTheBlocksDrawnAgain)
{
    struct Step {
        std::int64_t dx; // the changed rectangle's left column from the view's centre
        std::size_t y, w, h;
        bool shown;      // show_over after this step
        bool moves;      // whether the layer's revision moves on
    };
    struct Case {
        char const* name;
        std::size_t extension;
        PanoFilter filter;
        std::vector<Step> steps;
        bool overwritten; // someone else wrote the layer before the steps
    };
    Case const cases[] = {
        { "one step", 0, PanoFilter::Bilinear, { { -20, 200, 40, 60, true, true } }, false },
        { "two steps between copies", 3, PanoFilter::Bicubic, { { -20, 200, 40, 60, false, false }, { 100, 260, 20, 20, true, true } }, false },
        { "behind the player", 0, PanoFilter::Bilinear, { { 1000, 240, 30, 30, true, false } }, false },
        { "steps after each copy", 2, PanoFilter::Bilinear, { { -60, 220, 16, 16, true, true }, { 40, 300, 16, 16, true, true } }, false },
        { "layer written by someone else", 0, PanoFilter::Bilinear, { { -20, 200, 40, 60, true, true } }, true },
    };
    for (auto const& c : cases) {
        Scene scene(c.filter);
        auto& [panorama, options, warp, view, layer, base] = scene;
        std::uint64_t revision = 1;
        view.render(panorama, revision, warp, 20, c.extension, options);
        view.show_over(layer, base, 20, c.extension);
        if (c.overwritten) {
            std::ranges::fill(layer.pixels, 0x00ABCDEFu);
            view.layer_overwritten();
        }
        auto const centre = warp.map_screen_point(320, 240);
        ASSERT_TRUE(centre.has_value());
        for (auto const& s : c.steps) {
            auto const left = static_cast<std::size_t>((static_cast<std::int64_t>(centre->column) + s.dx + 2048) % 2048);
            for (std::size_t y = s.y; y < s.y + s.h; ++y)
                for (std::size_t x = left; x < left + s.w; ++x)
                    panorama[y * 2048 + x % 2048] ^= 0x5AA5;
            view.render(panorama, ++revision, warp, 20, c.extension, options);
            if (!s.shown)
                continue;
            auto const before = layer.revision;
            view.show_over(layer, base, 20, c.extension);
            EXPECT_EQ(layer.revision != before, s.moves) << c.name;
            EXPECT_TRUE(std::ranges::equal(layer.pixels, view.view())) << c.name;
        }
        Warp fresh_warp = turned_warp();
        HdView fresh;
        fresh.render(panorama, revision, fresh_warp, 20, c.extension, options);
        EXPECT_TRUE(std::ranges::equal(layer.pixels, fresh.view())) << c.name;
    }
}

// A new place's view made in steps: nothing shown until the last step, which
// gives the pixels and key of a view made whole at once - also when a
// sprite's step changes the panorama while the picture is prepared or
// projected, when the view turns or the options change on the way, and when
// a whole view is asked for on the way (a film or a dialogue). A small
// change is made at once.
TEST(HdViewState, NewPanoramaInStepsGivesTheWholeView)
{
    enum class Meanwhile { Nothing, Sprite, Turn, Sharpen, Whole, NewPlace };
    struct Case {
        char const* name;
        std::size_t extension;
        PanoFilter filter;
        Meanwhile meanwhile;
        std::size_t at_call; // the call before which it happens
        std::size_t calls;   // calls until the view is whole
    };
    // 2048x488: 8 tile rows prepared in 3 steps, 30 block rows projected in 4.
    Case const cases[] = {
        { "nothing", 0, PanoFilter::Bilinear, Meanwhile::Nothing, 0, 8 },
        { "nothing, wide, doubled", 3, PanoFilter::Bicubic, Meanwhile::Nothing, 0, 8 },
        { "a sprite while preparing", 2, PanoFilter::Bicubic, Meanwhile::Sprite, 2, 8 },
        { "a sprite while projecting", 0, PanoFilter::Bilinear, Meanwhile::Sprite, 6, 8 },
        { "a sprite on the last projection", 1, PanoFilter::Bicubic, Meanwhile::Sprite, 8, 9 },
        { "a turn while preparing", 0, PanoFilter::Bilinear, Meanwhile::Turn, 3, 3 },
        { "a turn while projecting", 2, PanoFilter::Bicubic, Meanwhile::Turn, 6, 6 },
        { "sharpening switched", 0, PanoFilter::Bicubic, Meanwhile::Sharpen, 5, 5 },
        { "a whole view asked for", 0, PanoFilter::Bilinear, Meanwhile::Whole, 4, 4 },
        { "the next place while projecting", 1, PanoFilter::Bicubic, Meanwhile::NewPlace, 6, 12 },
        { "the next place while preparing", 0, PanoFilter::Bilinear, Meanwhile::NewPlace, 3, 9 },
    };
    for (auto const& c : cases) {
        Scene scene(c.filter);
        auto& [panorama, options, warp, view, layer, base] = scene;
        // The place before: made whole and shown.
        std::vector<std::uint16_t> before(panorama.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = static_cast<std::uint16_t>(panorama[i] * 7 + 1);
        view.render(before, 1, warp, 20, c.extension, options);
        view.show_over(layer, base, 20, c.extension);
        std::uint64_t revision = 2;
        std::size_t calls = 0;
        bool whole = false;
        while (!whole && calls < 20) {
            ++calls;
            if (calls == c.at_call) {
                switch (c.meanwhile) {
                case Meanwhile::Nothing:
                    break;
                case Meanwhile::Sprite:
                    for (std::size_t y = 200; y < 260; ++y)
                        for (std::size_t x = 1990; x < 2040; ++x)
                            panorama[y * 2048 + x] ^= 0x5AA5;
                    ++revision;
                    break;
                case Meanwhile::Turn:
                    warp.yaw = 0.5f;
                    warp.dirty = true;
                    warp.update_coords();
                    break;
                case Meanwhile::Sharpen:
                    options.sharpen = !options.sharpen;
                    break;
                case Meanwhile::NewPlace:
                    for (auto& p : panorama)
                        p = static_cast<std::uint16_t>(p * 3 + 11);
                    ++revision;
                    break;
                case Meanwhile::Whole:
                    view.render(panorama, revision, warp, 20, c.extension, options);
                    EXPECT_TRUE(view.view_drawn()) << c.name;
                    EXPECT_FALSE(view.in_steps()) << c.name;
                    break;
                }
            }
            whole = view.render_in_steps(panorama, revision, warp, 20, c.extension, options, layer);
            EXPECT_EQ(view.in_steps(), !whole) << c.name << " call " << calls;
            EXPECT_EQ(view.view_drawn(), whole) << c.name << " call " << calls;
        }
        EXPECT_EQ(calls, c.calls) << c.name;
        ASSERT_TRUE(whole) << c.name;
        view.show_over(layer, base, 20, c.extension);
        Warp fresh_warp = camera(warp.yaw);
        HdView fresh;
        fresh.render(panorama, revision, fresh_warp, 20, c.extension, options);
        ASSERT_EQ(view.view().size(), fresh.view().size()) << c.name;
        EXPECT_TRUE(std::ranges::equal(view.view(), fresh.view())) << c.name;
        EXPECT_TRUE(std::ranges::equal(layer.pixels, fresh.view())) << c.name;
        EXPECT_EQ(view.view_key(), fresh.view_key()) << c.name;
        // Once whole, the same view costs nothing and a sprite's step is made at once.
        EXPECT_TRUE(view.render_in_steps(panorama, revision, warp, 20, c.extension, options, layer)) << c.name;
        for (std::size_t y = 300; y < 320; ++y)
            for (std::size_t x = 100; x < 120; ++x)
                panorama[y * 2048 + x] ^= 0x1234;
        EXPECT_TRUE(view.render_in_steps(panorama, revision + 1, warp, 20, c.extension, options, layer)) << c.name;
        fresh.render(panorama, revision + 1, fresh_warp, 20, c.extension, options);
        EXPECT_TRUE(std::ranges::equal(view.view(), fresh.view())) << c.name;
    }
}

// A layer without room for the view made in steps (the first view, or a
// larger window) gets memory written a part a step and handed over when the
// view is shown; a window resized on the way gives the whole view at once.
TEST(HdViewState, LayerMemoryWrittenOverTheSteps)
{
    for (auto const& c : kLayerMemoryCases) {
        Scene scene(c.filter);
        auto& [panorama, options, warp, view, layer, base] = scene;
        show_before(scene, c);
        std::size_t t = c.tile;
        std::size_t const n = (40 + 2 * c.extension) * t * 30 * t;
        std::size_t calls = 0;
        std::size_t ready = 0;
        std::size_t const part = (n + HdView::kLayerMemoryParts - 1) / HdView::kLayerMemoryParts;
        std::size_t grown = 0; // steps that wrote a part
        std::uint32_t const* memory = nullptr;
        bool whole = false;
        while (!whole && calls < 20) {
            ++calls;
            if (calls == c.at_call)
                t = c.resized_to;
            whole = view.render_in_steps(panorama, 2, warp, t, c.extension, options, layer);
            auto const now = view.layer_memory();
            if (!c.over_steps || calls == 1) {
                EXPECT_TRUE(now.empty()) << c.name << " call " << calls;
            } else if (!whole) {
                // A part of the layer a step, never all at once.
                ASSERT_GE(now.size(), ready) << c.name << " call " << calls;
                EXPECT_LE(now.size() - ready, part) << c.name << " call " << calls;
                EXPECT_LE(now.size(), n) << c.name << " call " << calls;
                grown += now.size() > ready ? 1 : 0;
                EXPECT_TRUE(std::ranges::all_of(now, [](std::uint32_t p) { return p == 0; })) << c.name;
            }
            ready = now.size();
            memory = now.data();
        }
        ASSERT_TRUE(whole) << c.name;
        if (c.resized_to == 0) {
            // 2048x488: five of the seven steps before the showing one
            // write a part (not the first, nor the one that ends the
            // preparation); the showing one writes the last. The first
            // view of all begins its preparation a call later.
            EXPECT_EQ(calls, c.shown_tile == 0 ? 9u : 8u) << c.name;
            EXPECT_EQ(grown, c.over_steps ? 5u : 0u) << c.name;
            EXPECT_EQ(ready, c.over_steps ? n - part : 0) << c.name;
        } else {
            EXPECT_EQ(calls, c.at_call) << c.name;
        }
        view.show_over(layer, base, t, c.extension);
        EXPECT_TRUE(view.layer_memory().empty()) << c.name;
        if (c.over_steps && c.resized_to <= c.tile) {
            EXPECT_EQ(layer.pixels.data(), memory) << c.name;
        }
        expect_layer_as_made_at_once(scene, t, c);
    }
}

// The same memory written on a thread of its own beside the steps, begun
// with the preparation: no step writes a part of the layer's while it
// runs, the projection begins once the view's is written and the view is
// shown once the layer's is (waiting a few steps at most, then taking what
// it wrote and writing the rest as without it), and the view and the layer
// are those of a view made at once; a window resized on the way ends the
// writing.
TEST(HdViewState, LayerMemoryWrittenAheadBesideTheSteps)
{
    for (auto const& c : kLayerMemoryCases) {
        Scene scene(c.filter);
        auto& [panorama, options, warp, view, layer, base] = scene;
        show_before(scene, c);
        std::size_t t = c.tile;
        std::size_t const n = (40 + 2 * c.extension) * t * 30 * t;
        std::size_t const part = (n + HdView::kLayerMemoryParts - 1) / HdView::kLayerMemoryParts;
        std::size_t calls = 0;
        std::size_t ready = 0;
        bool taken = false;
        bool written_ahead = false;
        std::uint32_t const* memory = nullptr;
        bool whole = false;
        while (!whole && calls < 40) {
            ++calls;
            if (calls == c.at_call)
                t = c.resized_to;
            whole = view.render_in_steps(panorama, 2, warp, t, c.extension, options, layer);
            if (!whole)
                view.write_memory_ahead(layer);
            if (calls == 1 && c.shown_tile == 0) {
                // A first picture begins its preparation a call later.
                EXPECT_FALSE(view.memory_written_ahead()) << c.name;
            }
            written_ahead = written_ahead || view.memory_written_ahead();
            auto const now = view.layer_memory();
            if (view.memory_written_ahead()) {
                // Nothing written by the steps meanwhile.
                EXPECT_TRUE(now.empty()) << c.name << " call " << calls;
            } else if (!whole && !now.empty()) {
                // Taken whole or as far as written; the rest a part a step.
                ASSERT_LE(now.size(), n) << c.name << " call " << calls;
                ASSERT_GE(now.size(), ready) << c.name << " call " << calls;
                if (taken) {
                    EXPECT_LE(now.size() - ready, part) << c.name << " call " << calls;
                }
                taken = true;
                EXPECT_TRUE(std::ranges::all_of(now, [](std::uint32_t p) { return p == 0; })) << c.name;
            }
            ready = now.size();
            memory = now.data();
        }
        ASSERT_TRUE(whole) << c.name;
        EXPECT_EQ(written_ahead, c.on_thread) << c.name;
        EXPECT_FALSE(view.memory_written_ahead()) << c.name;
        if (c.resized_to == 0) {
            // As many calls as the steps writing the memory themselves,
            // and those that waited for the thread.
            std::size_t const least = c.shown_tile == 0 ? 9u : 8u;
            EXPECT_GE(calls, least) << c.name;
            EXPECT_LE(calls, least + HdView::kMemoryWaitSteps) << c.name;
        } else {
            EXPECT_EQ(calls, c.at_call) << c.name;
        }
        view.show_over(layer, base, t, c.extension);
        EXPECT_TRUE(view.layer_memory().empty()) << c.name;
        if (c.on_thread && c.resized_to == 0 && ready != 0) {
            // The layer's memory taken from the thread (the rest of it
            // written after where the thread was stopped) is the layer's.
            EXPECT_EQ(layer.pixels.data(), memory) << c.name;
        }
        EXPECT_TRUE(std::ranges::equal(view.view(), layer.pixels)) << c.name;
        expect_layer_as_made_at_once(scene, t, c);
    }
}

} // namespace hd_game1_view_test
