// The HD compositor's composition of the changed rows only: over a walk
// through a place (still, a turn, an animation, the pointer, a text) it
// gives the same pixels as a whole composition of every frame, in every
// mode, and writes no more rows than the changes reach.
#include "quelvara_engine/hd/compositor.h"

#include "font_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hd_compositor_rows_test {

using namespace quelvara_engine::hd;
using quelvara_engine::HdOptions;

namespace {

// A made-up place: its base picture, its layer at window resolution and
// the frame shown over it (an interface bar, an animation, the pointer and
// maybe a text).
struct Place {
    std::uint32_t seed = 1;
    std::uint32_t step = 0;         // the animation's step
    std::int32_t px = 320, py = 240; // the pointer
    bool text = false;
};

std::uint16_t base_pixel(std::uint32_t seed, std::size_t x, std::size_t y)
{
    return static_cast<std::uint16_t>((x * (37 + seed) + y * 91) ^ (x * y * seed));
}

// The animation's rectangle in frame pixels.
constexpr std::size_t kAnimX = 200, kAnimY = 150, kAnimW = 60, kAnimH = 40;

bool in_animation(std::size_t x, std::size_t y) { return x >= kAnimX && x < kAnimX + kAnimW && y >= kAnimY && y < kAnimY + kAnimH; }

void make_layer(Place const& place, HdLayer& layer, std::size_t t, std::size_t e)
{
    layer.resize(t, e);
    for (std::size_t y = 0; y < layer.height; ++y) {
        for (std::size_t x = 0; x < layer.width; ++x) {
            auto v = static_cast<std::uint32_t>((x * 13 + y * 7 * place.seed) & 0xFFFFFF);
            // The animation's rows and columns of the layer.
            std::size_t const fx = (x >= layer.side ? x - layer.side : 0) * 16 / t, fy = y * 16 / t;
            if (in_animation(fx, fy))
                v ^= 0x010203u * (place.step + 1);
            layer.pixels[y * layer.width + x] = v;
        }
    }
    layer.base.resize(kFramePixels);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x)
            layer.base[y * 640 + x] = static_cast<std::uint16_t>(base_pixel(place.seed, x, y) ^ (in_animation(x, y) ? place.step * 0x0841 : 0));
    ++layer.revision;
}

// The frame shown: the base, an interface bar at the bottom, the pointer,
// and the text's blocky letters when it shows.
std::vector<std::uint16_t> make_frame(HdLayer const& layer, Place const& place, HdText& text)
{
    std::vector<std::uint16_t> frame = layer.base;
    for (std::size_t y = 420; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x)
            frame[y * 640 + x] = static_cast<std::uint16_t>(0x39E7 + (x / 8 + y / 4) % 7 * 0x0821);
    for (std::int32_t y = place.py; y < place.py + 16; ++y)
        for (std::int32_t x = place.px; x < place.px + 12; ++x)
            if (x >= 0 && x < 640 && y >= 0 && y < 480 && x - place.px <= y - place.py)
                frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] = (x + y) % 3 == 0 ? 0xFFFF : 0x0000;
    text = {};
    if (place.text) {
        auto over = frame;
        for (std::size_t y = 440; y < 452; ++y)
            for (std::size_t x = 100; x < 180; ++x)
                if ((x + y) % 2 == 0)
                    over[y * 640 + x] = 0xFFE0;
        TextItem item;
        item.text = "Over the sea";
        item.x = 100;
        item.y = 438;
        item.colour = 0xFFE0;
        text.set({ item }, frame, over);
        frame = over;
    }
    return frame;
}

struct Mode {
    std::size_t width, height;
    bool widescreen, smooth, sharp, layer, keyed;
};

std::string name_of(Mode const& m)
{
    return std::to_string(m.width) + "x" + std::to_string(m.height) + (m.widescreen ? " wide" : "") + (m.smooth ? " smooth" : " pixels")
        + (m.sharp ? " sharp" : "") + (m.layer ? " layer" : " interface only") + (m.keyed ? " keyed" : "");
}

// What each step does to the place and which rows it may change at most
// (a share of the window's height; 1: any).
struct Step {
    char const* what;
    void (*change)(Place&);
    double most;
};

} // namespace

class CompositorRows : public hd_test::TestFonts { };

TEST_F(CompositorRows, TheChangedRowsGiveTheWholePicture)
{
    Step const steps[] = {
        { "first", [](Place&) {}, 1.0 },
        { "still", [](Place&) {}, 0.0 },
        { "turn", [](Place& p) { p.seed = 3; }, 1.0 },
        { "still after the turn", [](Place&) {}, 0.0 },
        { "animation", [](Place& p) { p.step = 1; }, 0.35 },
        { "pointer", [](Place& p) { p.px = 300, p.py = 100; }, 0.6 },
        { "pointer and animation", [](Place& p) { p.px = 310, p.py = 300, p.step = 2; }, 0.8 },
        { "text", [](Place& p) { p.text = true; }, 1.0 },
        { "animation under a text", [](Place& p) { p.step = 3; }, 0.35 },
        { "pointer over the text", [](Place& p) { p.px = 120, p.py = 436; }, 0.6 },
        { "pointer at the edge", [](Place& p) { p.px = 630, p.py = 472; }, 0.35 },
        { "text gone", [](Place& p) { p.text = false; }, 1.0 },
        { "still at the end", [](Place&) {}, 0.0 },
    };
    std::vector<Mode> modes;
    for (auto [w, h, wide] : { std::tuple { 1280u, 960u, false }, std::tuple { 1920u, 1080u, true },
             std::tuple { 1281u, 961u, false }, std::tuple { 2560u, 1440u, false } })
        for (bool smooth : { false, true })
            for (bool sharp : { false, true })
                for (bool layer : { true, false })
                    modes.push_back({ w, h, wide, smooth, sharp, layer, smooth != sharp });
    for (Mode const& mode : modes) {
        SCOPED_TRACE(name_of(mode));
        HdOptions options;
        options.smooth_interface = mode.smooth;
        options.sharp_subtitles = mode.sharp;
        options.widescreen = mode.widescreen;
        PictureRect const rect = picture_rect(mode.width, mode.height);
        std::size_t const t = static_cast<std::size_t>(rect.w) / 40;
        std::size_t const e = mode.widescreen ? (static_cast<std::size_t>(rect.x) + t - 1) / t : 0;
        HdCompositor whole, rows, named_rows;
        std::vector<std::uint32_t> expected(mode.width * mode.height), kept(mode.width * mode.height, 0);
        std::vector<std::uint32_t> named_kept(mode.width * mode.height, 0);
        Place place;
        HdLayer layer;
        HdText text;
        std::vector<std::uint16_t> last_shown;
        std::size_t banded = 0;
        for (Step const& step : steps) {
            SCOPED_TRACE(step.what);
            Place const before = place;
            step.change(place);
            // The layer's writer names the rows it changed (here found by
            // comparing, in the keyed modes).
            std::optional<LayerRowsChange> change;
            // The writer names the base's changed rows too.
            std::optional<WindowRows> base_rows;
            if (place.seed != before.seed || place.step != before.step || layer.pixels.empty()) {
                auto const old_pixels = layer.pixels;
                auto const old_base = layer.base;
                std::uint64_t const from = layer.revision;
                make_layer(place, layer, t, e);
                if (old_base.size() == layer.base.size()) {
                    WindowRows rows { 480, 0 };
                    for (std::size_t r = 0; r < 480; ++r) {
                        if (!std::equal(old_base.begin() + static_cast<std::ptrdiff_t>(r * 640),
                                old_base.begin() + static_cast<std::ptrdiff_t>(r * 640 + 640), layer.base.begin() + static_cast<std::ptrdiff_t>(r * 640))) {
                            rows.first = std::min(rows.first, r);
                            rows.end = r + 1;
                        }
                    }
                    base_rows = rows.empty() ? WindowRows {} : rows;
                }
                WindowRows changed { layer.height, 0 };
                for (std::size_t r = 0; r < layer.height && old_pixels.size() == layer.pixels.size(); ++r) {
                    if (!std::equal(old_pixels.begin() + static_cast<std::ptrdiff_t>(r * layer.width),
                            old_pixels.begin() + static_cast<std::ptrdiff_t>((r + 1) * layer.width),
                            layer.pixels.begin() + static_cast<std::ptrdiff_t>(r * layer.width))) {
                        changed.first = std::min(changed.first, r);
                        changed.end = r + 1;
                    }
                }
                // Named with a margin, as a writer that redraws whole bands does.
                if (mode.keyed && changed.first < changed.end)
                    change = LayerRowsChange { from, layer.revision,
                        { changed.first >= 20 ? changed.first - 20 : 0, std::min(changed.end + 20, layer.height) }, std::nullopt };
            }
            auto const shown = make_frame(layer, place, text);
            HdFrame frame { shown, {}, mode.layer ? &layer : nullptr, nullptr, false };
            if (place.text)
                frame.texts.push_back(&text);
            std::fill(expected.begin(), expected.end(), 0u);
            whole.compose(frame, options, expected, mode.width, rect);
            auto const written = rows.compose_changed(frame, options, kept, mode.width, rect,
                mode.keyed ? std::optional<std::uint64_t>(layer.revision) : std::nullopt, change);
            // The same told which frame rows changed (here found by
            // comparing): the same pixels and the same rows written.
            std::optional<FrameChange> frame_change;
            if (last_shown.size() == shown.size()) {
                WindowRows changed { 480, 0 };
                for (std::size_t r = 0; r < 480; ++r) {
                    if (!std::equal(shown.begin() + static_cast<std::ptrdiff_t>(r * 640), shown.begin() + static_cast<std::ptrdiff_t>(r * 640 + 640),
                            last_shown.begin() + static_cast<std::ptrdiff_t>(r * 640))) {
                        changed.first = std::min(changed.first, r);
                        changed.end = r + 1;
                    }
                }
                frame_change = FrameChange { changed.empty() ? WindowRows {} : changed, change ? base_rows : std::nullopt };
            }
            last_shown = shown;
            auto const named_written = named_rows.compose_changed(frame, options, named_kept, mode.width, rect,
                mode.keyed ? std::optional<std::uint64_t>(layer.revision) : std::nullopt, change, frame_change);
            EXPECT_EQ(named_written, written);
            if (!named_written) {
                std::fill(named_kept.begin(), named_kept.end(), 0u);
                named_rows.compose(frame, options, named_kept, mode.width, rect);
            }
            ASSERT_TRUE(named_kept == expected) << "with the changed frame rows named";
            if (!written) {
                std::fill(kept.begin(), kept.end(), 0u);
                rows.compose(frame, options, kept, mode.width, rect);
            } else {
                ++banded;
                EXPECT_LE(static_cast<double>(written->end - written->first), step.most * static_cast<double>(mode.height));
                if (step.most == 0.0) {
                    EXPECT_TRUE(written->empty());
                }
            }
            // Only a first picture and a change of texts compose whole.
            EXPECT_EQ(written.has_value(), step.most < 1.0 || std::string(step.what) == "turn");
            ASSERT_TRUE(kept == expected);
        }
        EXPECT_EQ(banded, std::size(steps) - 3);
    }
}

// A step of the pointer's cursor over a still layer, its rows named: only
// the cursor's band is composed (widened by what the upscaler reads around
// it), the same pixels as a whole composition, and the frame rows not
// named are not even compared.
TEST_F(CompositorRows, ACursorStepComposesOnlyItsBand)
{
    struct Case {
        char const* what;
        std::size_t width, height;
        bool smooth;
    };
    Case const cases[] = {
        { "pixels 1280x960", 1280, 960, false },
        { "smooth 1280x960", 1280, 960, true },
        { "smooth 1280x800", 1280, 800, true },
        { "smooth 2560x1440", 2560, 1440, true },
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.what);
        HdOptions options;
        options.smooth_interface = k.smooth;
        PictureRect const rect = picture_rect(k.width, k.height);
        std::size_t const t = static_cast<std::size_t>(rect.w) / 40;
        Place place;
        HdLayer layer;
        HdText text;
        make_layer(place, layer, t, 0);
        HdCompositor whole, rows;
        std::vector<std::uint32_t> expected(k.width * k.height), kept(k.width * k.height, 0);
        auto shown = make_frame(layer, place, text);
        rows.compose({ shown, {}, &layer, nullptr, false }, options, kept, k.width, rect);
        // The cursor's next picture in the same place: its 16 rows alone.
        for (std::int32_t py : { 240, 100, 0, 464 }) {
            SCOPED_TRACE(py);
            place.px = 321 + py % 7;
            place.py = py;
            auto const before = shown;
            shown = make_frame(layer, place, text);
            // The rows of the cursor before and after.
            std::size_t first = 480, end = 0;
            for (std::size_t r = 0; r < 480; ++r) {
                if (!std::equal(shown.begin() + static_cast<std::ptrdiff_t>(r * 640), shown.begin() + static_cast<std::ptrdiff_t>(r * 640 + 640),
                        before.begin() + static_cast<std::ptrdiff_t>(r * 640))) {
                    first = std::min(first, r);
                    end = r + 1;
                }
            }
            ASSERT_LT(first, end);
            HdFrame const frame { shown, {}, &layer, nullptr, false };
            auto const written = rows.compose_changed(frame, options, kept, k.width, rect, layer.revision, std::nullopt,
                FrameChange { { first, end }, std::nullopt });
            ASSERT_TRUE(written.has_value());
            std::fill(expected.begin(), expected.end(), 0u);
            whole.compose(frame, options, expected, k.width, rect);
            ASSERT_TRUE(kept == expected);
            // The window rows showing the frame rows named, widened by two
            // tiles of 16 rows each way when the interface is upscaled (and
            // a row for the mix of two upscaled rows).
            std::size_t const reach = k.smooth ? 32 + (first % 16) : 0;
            std::size_t const low = first >= reach ? first - reach : 0;
            std::size_t const high = std::min<std::size_t>(480, end + (k.smooth ? 32 + 15 : 0));
            auto const h = static_cast<std::size_t>(rect.h);
            auto const top = static_cast<std::size_t>(rect.y);
            EXPECT_GE(written->first, top + low * h / 480 - (low > 0 ? 1 : 0));
            EXPECT_LE(written->end, top + (high * h + 479) / 480 + 1);
            EXPECT_FALSE(written->empty());
        }
        // A row that changed but is not named is not compared: it stays as
        // composed last until a composition looks at it.
        shown[10 * 640 + 5] ^= 0x1F;
        HdFrame const frame { shown, {}, &layer, nullptr, false };
        EXPECT_EQ(rows.compose_changed(frame, options, kept, k.width, rect, layer.revision, std::nullopt, FrameChange { { 300, 310 }, std::nullopt }),
            WindowRows {});
        auto const seen = rows.compose_changed(frame, options, kept, k.width, rect, layer.revision, std::nullopt, FrameChange { { 10, 11 }, std::nullopt });
        ASSERT_TRUE(seen.has_value());
        EXPECT_FALSE(seen->empty());
        std::fill(expected.begin(), expected.end(), 0u);
        whole.compose(frame, options, expected, k.width, rect);
        EXPECT_TRUE(kept == expected);
    }
}

TEST(CompositorRowsDeclined, AnythingButTheFrameAndLayerChangedComposesWhole)
{
    std::vector<std::uint16_t> frame(kFramePixels, 0x1234);
    std::vector<std::uint32_t> target(1280 * 960, 0);
    PictureRect const rect { 0, 0, 1280, 960 };
    HdOptions const options;
    HdCompositor c;
    HdFrame const plain { frame, {}, nullptr, nullptr, false };
    // Nothing composed yet.
    EXPECT_FALSE(c.compose_changed(plain, options, target, 1280, rect));
    c.compose(plain, options, target, 1280, rect);
    EXPECT_EQ(c.compose_changed(plain, options, target, 1280, rect), WindowRows {});
    struct Case {
        char const* what;
        HdFrame frame;
        HdOptions options;
        std::size_t size;
        PictureRect rect;
    };
    HdOptions other = options;
    other.smooth_interface = !options.smooth_interface;
    HdFrame film = plain;
    film.film = true;
    HdLayer layer;
    layer.resize(32, 0);
    layer.base = frame;
    HdFrame layered = plain;
    layered.layer = &layer;
    Case const cases[] = {
        { "other options", plain, other, target.size(), rect },
        { "a film", film, options, target.size(), rect },
        { "a layer now", layered, options, target.size(), rect },
        { "another rectangle", plain, options, target.size(), { 0, 0, 1280, 959 } },
        { "another target", plain, options, target.size() - 1280, rect },
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(c.compose_changed(k.frame, k.options, std::span(target).first(k.size), 1280, k.rect));
        // Still the same picture as composed last.
        EXPECT_EQ(c.compose_changed(plain, options, target, 1280, rect), WindowRows {});
    }
    c.forget_composed();
    EXPECT_FALSE(c.compose_changed(plain, options, target, 1280, rect));
    // A composition that leaves the texts to its caller cannot be composed
    // again in rows.
    c.compose_with(plain, options, target, 1280, rect, false);
    EXPECT_FALSE(c.compose_changed(plain, options, target, 1280, rect));
}

} // namespace hd_compositor_rows_test
