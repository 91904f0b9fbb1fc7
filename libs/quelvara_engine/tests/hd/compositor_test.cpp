// Golden pictures of the HD compositor's modes, the film sides and zooms,
// derived from small frames, and identical pixels for 1 and N workers.
#include "quelvara_engine/hd/compositor.h"

#include "quelvara_engine/hd/bands.h"
#include "quelvara_engine/hd/video_sides.h"

#include "font_fixture.h"
#include "quelvara_formats/rgb565.h"

#include <gtest/gtest.h>

namespace hd_compositor_test {

using namespace quelvara_engine::hd;
using quelvara_engine::HdOptions;
using quelvara_engine::VideoSides;

namespace {

// Each value depends on both x and y, cut to 16 bits: (1, 0) gives 37, (0, 1) gives 91 and (1, 1)
// gives 128 ^ 1 = 129. A picture of one colour could not show that a pixel was taken from the
// wrong place.
std::vector<std::uint16_t> pattern_frame()
{
    // The loops write up to index 479 x 640 + 639 = 307,199, so kFramePixels must be at least
    // 307,200.
    std::vector<std::uint16_t> f(kFramePixels);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x)
            f[y * 640 + x] = static_cast<std::uint16_t>((x * 37 + y * 91) ^ (x * y));
    return f;
}

// The three switches are plain bools side by side, so a swapped pair still compiles; keep the
// order smooth, sharp, wide at every call. Options not set here keep the defaults of HdOptions.
HdOptions options(bool smooth, bool sharp, bool wide, VideoSides sides)
{
    HdOptions o;
    o.smooth_interface = smooth;
    o.sharp_subtitles = sharp;
    o.widescreen = wide;
    o.video_sides = sides;
    return o;
}

// Pixels are 0x00RRGGBB: shift 16 gives red, 8 green, 0 blue. For 0x00336699 and shift 8 the
// result is 0x66 = 102.
std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 255; }

// Strips of one colour on each side of a transition: departure and arrival.
VideoPanorama two_tone_strips()
{
    // The sizes belong together: 192 is 4 tiles of 48 and 1,440 is 30 tiles, the height of the
    // picture in a 2,560 x 1,440 window. Each buffer holds two strips, one per side of the
    // picture. The progress is left to the caller.
    VideoPanorama pano;
    pano.tile = 48;
    pano.strip_width = 192;
    pano.strip_rows = 1440;
    pano.from_strips.assign(2 * 192 * 1440, 0x00336699);
    pano.to_strips.assign(2 * 192 * 1440, 0x00996633);
    pano.active = true;
    return pano;
}

} // namespace

TEST(Compositor, PictureRectangle)
{
    // The 4:3 picture is limited by the height here: 1,080 x 4 / 3 = 1,440 columns, and the 480
    // left over are halved into x = 240.
    auto r = picture_rect(1920, 1080);
    EXPECT_EQ(r.x, 240);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 1440);
    EXPECT_EQ(r.h, 1080);
    // Limited by the width: 1,281 x 3 / 4 = 960.75 is cut to 960, and half of the one spare row
    // rounds down to y = 0.
    auto s = picture_rect(1281, 961);
    EXPECT_EQ(s.w, 1281);
    EXPECT_EQ(s.h, 960);
    EXPECT_EQ(s.y, 0);
}

TEST(Compositor, PixelRepetitionAndLayer)
{
    auto frame = pattern_frame();
    HdCompositor c;
    std::vector<std::uint32_t> target(1280 * 960, 0);
    // The target is exactly twice the frame each way, so without smoothing every frame pixel
    // becomes a 2 x 2 block and target (x, y) shows frame (x / 2, y / 2).
    c.compose({ frame, {}, nullptr, nullptr, false }, options(false, false, false, VideoSides::Black), target, 1280, { 0, 0, 1280, 960 });
    auto const& table = quelvara_formats::rgb565::replicated();
    // Steps of 7 and 5 are odd, so the samples fall on both halves of the 2 x 2 blocks in each
    // direction.
    for (std::size_t y = 0; y < 960; y += 7)
        for (std::size_t x = 0; x < 1280; x += 5)
            ASSERT_EQ(target[y * 1280 + x], table[frame[(y / 2) * 640 + x / 2]]) << x << "," << y;

    // A layer of t = 32 standing for the frame: where the frame equals the
    // base the layer shows, elsewhere the interface.
    HdLayer layer;
    // 40 x 32 = 1,280 by 30 x 32 = 960: the layer has the target's own size, so its pixels can be
    // compared at the same index.
    layer.resize(32, 0);
    for (std::size_t i = 0; i < layer.pixels.size(); ++i)
        layer.pixels[i] = static_cast<std::uint32_t>(i) & 0xFFFFFF;
    // The base is the frame before the sprite is drawn; taken after the change below, it would
    // equal the shown frame everywhere and the interface would never appear.
    layer.base = frame;
    auto shown = frame;
    // Flipping all 16 bits guarantees a difference from the base. Frame pixel (20, 10) covers
    // target columns 40 to 41 and rows 20 to 21, whose opposite corners are checked below.
    shown[10 * 640 + 20] ^= 0xFFFF; // a sprite pixel
    // Cleared so that no pixel of the first picture can satisfy the checks of the second.
    std::fill(target.begin(), target.end(), 0);
    c.compose({ shown, {}, &layer, nullptr, false }, options(false, false, false, VideoSides::Black), target, 1280, { 0, 0, 1280, 960 });
    EXPECT_EQ(target[0], layer.pixels[0]);
    EXPECT_EQ(target[500 * 1280 + 700], layer.pixels[500 * 1280 + 700]);
    EXPECT_EQ(target[20 * 1280 + 40], table[shown[10 * 640 + 20]]);
    EXPECT_EQ(target[21 * 1280 + 41], table[shown[10 * 640 + 20]]);
}

TEST(Compositor, SmoothInterfaceIsTheUpscaledPictureAtItsOwnSize)
{
    auto frame = pattern_frame();
    HdCompositor c;
    std::vector<std::uint32_t> target(1280 * 960, 0);
    c.compose({ frame, {}, nullptr, nullptr, false }, options(true, false, false, VideoSides::Black), target, 1280, { 0, 0, 1280, 960 });
    InterfaceScaler scaler;
    scaler.update(frame, 2, [](std::size_t, std::size_t) { return true; });
    // This reads as many pixels from the scaler as the target has, so the scaler's output must
    // hold at least 1,280 x 960.
    EXPECT_TRUE(std::equal(target.begin(), target.end(), scaler.out().begin()));
    // One pixel more each way: resampled, so at least some pixels differ.
    std::vector<std::uint32_t> bigger(1281 * 961, 0);
    // picture_rect gives 1,281 x 960 here. The rows of this target are 1,281 apart and those of
    // the first 1,280, which is why the loop compares by coordinates and not by index.
    c.compose({ frame, {}, nullptr, nullptr, false }, options(true, false, false, VideoSides::Black), bigger, 1281, picture_rect(1281, 961));
    std::size_t differ = 0;
    for (std::size_t y = 0; y < 960; ++y)
        for (std::size_t x = 0; x < 1280; ++x)
            differ += bigger[y * 1281 + x] != target[y * 1280 + x];
    EXPECT_GT(differ, 1000u);
    // A film in smooth mode is filtered bilinearly from the frame itself.
    std::vector<std::uint16_t> flat(kFramePixels, 0x1234);
    // A bilinear mean of equal colours is that same colour, so any position may be read; 12345 has
    // no special meaning.
    std::vector<std::uint32_t> film(1280 * 960, 0);
    c.compose({ flat, {}, nullptr, nullptr, true }, options(true, false, false, VideoSides::Black), film, 1280, { 0, 0, 1280, 960 });
    EXPECT_EQ(film[12345], quelvara_formats::rgb565::replicated()[0x1234]);
}

TEST(Compositor, WidescreenLayerFillsTheMargins)
{
    // 1,920 x 1,080: the picture is 1,440 x 1,080 at x = 240; t = 36, e = 7.
    std::vector<std::uint16_t> frame(kFramePixels, 0x0841);
    HdLayer layer;
    layer.resize(36, 7);
    // The numbers used below rest on these: (40 + 2 x 7) x 36 = 1,944 columns, of which 7 x 36 =
    // 252 lie on each side of the picture. A failure here stops the test before they are used.
    ASSERT_EQ(layer.width, 1944u);
    ASSERT_EQ(layer.side, 252u);
    // Each pixel carries its own layer column in the low bits, and the constant sets it apart from
    // the black target. Columns stay below 1,944, so they never reach the marker bit.
    for (std::size_t i = 0; i < layer.pixels.size(); ++i)
        layer.pixels[i] = 0x00100000u | static_cast<std::uint32_t>(i % layer.width);
    layer.base = frame;
    HdCompositor c;
    std::vector<std::uint32_t> target(1920 * 1080, 0);
    // The picture's 1,440 columns are 40 tiles of 36, so the layer is shown unscaled and its 1,944
    // columns lose 12 at each end. The columns tested include both sides of each picture edge (239
    // and 240, 1,679 and 1,680) and the window's ends, layer columns 12 and 1,931.
    c.compose({ frame, {}, &layer, nullptr, false }, options(false, false, true, VideoSides::Black), target, 1920, picture_rect(1920, 1080));
    // Window column k stands for picture column k - 240: layer column 252 + (k - 240) = k + 12.
    for (std::size_t k : { 0u, 100u, 239u, 240u, 1000u, 1679u, 1680u, 1919u })
        EXPECT_EQ(target[500 * 1920 + k], 0x00100000u | static_cast<std::uint32_t>(k + 12)) << k;
}

TEST(Compositor, SharpTextsAreErasedAndRedrawn)
{
    std::vector<std::uint16_t> under(kFramePixels, 0x0000);
    auto over = under;
    for (std::size_t x = 100; x < 140; ++x)
        over[200 * 640 + x] = 0xFFFF; // the low-resolution text
    HdText text;
    // The item list is empty: the text is known only by the pixels where the two frames differ, so
    // it can be erased but nothing is drawn in its place.
    text.set({}, under, over);
    HdCompositor c;
    std::vector<std::uint32_t> target(1280 * 960, 0);
    HdFrame frame { over, { &text }, nullptr, nullptr, false };
    c.compose(frame, options(false, true, false, VideoSides::Black), target, 1280, { 0, 0, 1280, 960 });
    // Target (220, 400) is frame pixel (110, 200), inside the white run of columns 100 to 139.
    EXPECT_EQ(target[400 * 1280 + 220], 0u); // erased
    std::fill(target.begin(), target.end(), 0);
    c.compose(frame, options(false, false, false, VideoSides::Black), target, 1280, { 0, 0, 1280, 960 });
    EXPECT_EQ(target[400 * 1280 + 220], 0x00FFFFFFu); // kept and upscaled
    struct Case {
        bool sharp, film, layer, wide;
        VideoSides sides;
        std::int32_t x;
        bool uncovers;
    };
    // Never resized: the one row with a layer expects false even from a layer without pixels.
    HdLayer layer;
    // Outside a film the answer follows the sharp switch. The first film row uncovers the texts
    // with widescreen, Zoom, room beside the picture (x = 240) and no layer; each of the four rows
    // after it changes one of these and expects false.
    Case const cases[] = {
        { true, false, false, false, VideoSides::Black, 0, true },
        { false, false, false, false, VideoSides::Black, 0, false },
        { false, true, false, true, VideoSides::Zoom, 240, true },
        { false, true, false, true, VideoSides::Zoom, 0, false },
        { false, true, true, true, VideoSides::Zoom, 240, false },
        { false, true, false, true, VideoSides::Blur, 240, false },
        { false, true, false, false, VideoSides::Zoom, 240, false },
    };
    for (auto const& k : cases) {
        HdFrame f { over, {}, k.layer ? &layer : nullptr, nullptr, k.film };
        EXPECT_EQ(HdCompositor::uncovers_texts(f, options(false, k.sharp, k.wide, k.sides), k.x), k.uncovers);
    }
}

// A suite of its own, since GoogleTest does not let TEST and TEST_F share a suite name. The
// fixture points the font finder at the test folders before the body, which is not run if the font
// is missing.
class CompositorTexts : public hd_test::TestFonts { };

TEST_F(CompositorTexts, ItemsAreDrawnAtWindowResolution)
{
    std::vector<std::uint16_t> frame(kFramePixels, 0);
    HdText text;
    TextItem item;
    item.text = "Hello";
    item.x = 100;
    item.y = 300;
    item.colour = 0xFFFF;
    // The same frame before and after the text leaves nothing to erase, so every lit pixel must
    // come from drawing the item.
    text.set({ item }, frame, frame);
    HdCompositor c;
    std::vector<std::uint32_t> target(1280 * 960, 0);
    c.compose({ frame, { &text }, nullptr, nullptr, false }, options(false, true, false, VideoSides::Black), target, 1280, { 0, 0, 1280, 960 });
    std::size_t lit = 0;
    for (std::size_t y = 0; y < 960; ++y)
        for (std::size_t x = 0; x < 1280; ++x)
            if (target[y * 1280 + x] != 0) {
                ++lit;
                // The item's place is in frame pixels and doubles here: (100, 300) becomes (200,
                // 600). The text must stay in a box of 40 x 16 frame pixels, 80 x 32 in the
                // target.
                EXPECT_GE(x, 200u);
                EXPECT_LT(x, 200u + 2 * 40);
                EXPECT_GE(y, 600u);
                EXPECT_LT(y, 600u + 2 * 16);
            }
    // Without this the bounds above would also hold for a text that was not drawn at all.
    EXPECT_GT(lit, 100u);
    // Without sharp subtitles they are not drawn.
    std::vector<std::uint32_t> plain(1280 * 960, 0);
    c.compose({ frame, { &text }, nullptr, nullptr, false }, options(false, false, false, VideoSides::Black), plain, 1280, { 0, 0, 1280, 960 });
    EXPECT_EQ(std::count(plain.begin(), plain.end(), 0u), static_cast<std::ptrdiff_t>(plain.size()));
}

TEST(VideoSides, BlurBandsAndTheirDarkening)
{
    // A white film in a 1,000 x 480 window: picture 640 wide at x = 180.
    std::vector<std::uint16_t> frame(kFramePixels, 0xFFFF);
    HdCompositor c;
    struct Case {
        VideoSides sides;
        bool wide;
        bool filled;
    };
    // Blur needs widescreen to fill the sides. The Panorama row passes no panorama and must give
    // the same bands as Blur, checked with the same numbers.
    Case const cases[] = { { VideoSides::Black, true, false }, { VideoSides::Blur, false, false }, { VideoSides::Blur, true, true },
        { VideoSides::Panorama, true, true } };
    for (auto const& k : cases) {
        std::vector<std::uint32_t> target(1000 * 480, 0);
        c.compose({ frame, {}, nullptr, nullptr, true }, options(false, false, k.wide, k.sides), target, 1000, picture_rect(1000, 480));
        // Column 179 is the last one left of the picture, and 820 = 180 + 640 the first one right
        // of it.
        EXPECT_EQ(target[100 * 1000 + 179] != 0, k.filled);
        if (!k.filled)
            continue;
        // Next to the picture 0.62 of white; the band (256 pixels, limited by
        // the room of 180) ends above 0.40.
        EXPECT_EQ(channel(target[100 * 1000 + 179], 16), 158u);
        EXPECT_EQ(channel(target[100 * 1000 + 820], 0), 158u);
        std::uint32_t const outer = channel(target[100 * 1000 + 0], 8);
        // Column 0 lies 179 columns from the picture's edge band column: 0.62 - 0.2188 = 0.4012,
        // and 255 times that is 102.3.
        EXPECT_EQ(outer, 102u); // 255 x (0.62 - 0.22 x 179 / 180)
        EXPECT_LT(outer, 158u);
        EXPECT_EQ(target[100 * 1000 + 0] >> 24, 0u);
    }
}

TEST(VideoSides, PanoramaStripsAndTheirCrossFade)
{
    std::vector<std::uint16_t> frame(kFramePixels, 0x0000); // a black film: the blur is black
    VideoPanorama pano;
    pano.tile = 16;
    pano.strip_width = 64;
    pano.strip_rows = 480;
    pano.from_strips.assign(2 * 64 * 480, 0x00C80000); // red 200
    pano.to_strips.assign(2 * 64 * 480, 0x000000C8);   // blue 200
    pano.active = true;
    struct Case {
        float progress;
        std::uint32_t red, blue;
    };
    // Blur share 4m(1 - m); the strips mix (1 - m) from + m to.
    Case const cases[] = { { 0.0f, 200, 0 }, { 1.0f, 0, 200 }, { 0.5f, 0, 0 }, { 0.25f, 38, 13 } };
    for (auto const& k : cases) {
        pano.progress = k.progress;
        HdCompositor c;
        std::vector<std::uint32_t> target(1000 * 480, 0);
        c.compose({ frame, {}, nullptr, &pano, true }, options(false, false, true, VideoSides::Panorama), target, 1000, picture_rect(1000, 480));
        EXPECT_EQ(channel(target[10 * 1000 + 179], 16), k.red) << k.progress;
        EXPECT_EQ(channel(target[10 * 1000 + 179], 0), k.blue) << k.progress;
        // Beyond the strips' reach (64 strip pixels = 64 window pixels here) the blur shows alone.
        EXPECT_EQ(target[10 * 1000 + 179 - 70], 0u);
    }
}

TEST(VideoSides, SteadyZoomAndSeams)
{
    EXPECT_FLOAT_EQ(zoom_share(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(zoom_share(0.15f), 1.0f);
    EXPECT_FLOAT_EQ(zoom_share(0.5f), 1.0f);
    // Halfway through the rise, which ends at 0.15.
    EXPECT_FLOAT_EQ(zoom_share(0.075f), 0.5f);
    // Zoom without a usable panorama: the steady zoom over the bands, centred.
    std::vector<std::uint16_t> frame(kFramePixels, 0xF800);
    HdCompositor c;
    std::vector<std::uint32_t> target(1000 * 480, 0);
    // The 750 rows are centred on 480, so 135 are cut at the top and at the bottom. Full red at
    // columns 0 and 999 shows that the zoom covers the bands, which are darkened there.
    c.compose({ frame, {}, nullptr, nullptr, true }, options(false, false, true, VideoSides::Zoom), target, 1000, picture_rect(1000, 480));
    // Z = 180 + 640 + 180 = 1,000; M = 750 rows, 480 shown.
    for (std::size_t x : { 0u, 500u, 999u })
        EXPECT_EQ(target[240 * 1000 + x], 0x00FF0000u) << x;
    // The seams of a step soften within their radius only.
    std::vector<std::uint32_t> step(20 * 2);
    for (std::size_t i = 0; i < step.size(); ++i)
        step[i] = i % 20 < 10 ? 0 : 0x00FFFFFF;
    // One seam lies at column 10, where black meets white, the other at 100, outside the 20
    // columns. With radius 2, columns 7 and 12 must keep their values while 9 and 10 are mixed.
    blur_zoom_seams(step, 20, 2, 10.0f, 100.0f, 2.0f, 1, 0, 20);
    EXPECT_EQ(step[7], 0u);
    EXPECT_EQ(step[12], 0x00FFFFFFu);
    EXPECT_GT(channel(step[9], 0), 0u);
    EXPECT_LT(channel(step[10], 0), 255u);
}

TEST(Compositor, SameOutputForOneAndManyWorkers)
{
    auto frame = pattern_frame();
    HdLayer layer;
    // 40 x 48 = 1,920 columns fill the picture, and 4 x 48 = 192 more on each side leave the
    // window's outer 128 columns beyond the layer.
    layer.resize(48, 4);
    for (std::size_t i = 0; i < layer.pixels.size(); ++i)
        layer.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    // Copied before the frame is changed, so the picture has both layer and interface pixels. The
    // last changed index is 4,999 x 53 = 264,947, inside the frame.
    layer.base = frame;
    for (std::size_t i = 0; i < 5000; ++i)
        frame[i * 53] ^= 0x5555;
    auto pano = two_tone_strips();
    // Within the first 0.15 of the film, where zoom_share is still rising, so the zoom is tested
    // on its way and not only when steady.
    pano.progress = 0.05f;
    std::vector<std::uint32_t> results[4][3];
    std::size_t const threads[4] = { 1, 2, 7, 8 };
    for (int k = 0; k < 4; ++k) {
        // Declared inside the loop so that it lives through the three compose calls below. The
        // compositor is new for each count too, so nothing kept from another count can hide a
        // difference.
        ParallelismOverride use(threads[k]);
        HdCompositor c;
        for (int m = 0; m < 3; ++m)
            results[k][m].assign(2560 * 1440, 0);
        c.compose({ frame, {}, &layer, nullptr, false }, options(true, false, true, VideoSides::Black), results[k][0], 2560, picture_rect(2560, 1440));
        c.compose({ frame, {}, nullptr, &pano, true }, options(true, false, true, VideoSides::Zoom), results[k][1], 2560, picture_rect(2560, 1440));
        c.compose({ frame, {}, nullptr, &pano, true }, options(false, false, true, VideoSides::Panorama), results[k][2], 2560, picture_rect(2560, 1440));
    }
    // The run with one worker is the reference for the other three.
    for (int k = 1; k < 4; ++k)
        for (int m = 0; m < 3; ++m)
            EXPECT_TRUE(results[0][m] == results[k][m]) << m << " on " << threads[k];
}

// A zoom transition's frames from one compositor, which keeps its zoom plan
// while the film's place and the target stay, against fresh compositors:
// the same pixels when the film moves on, stays, comes back and when the
// target changes size.
TEST(Compositor, KeptZoomPlanMatchesAFreshOne)
{
    auto const frame = pattern_frame();
    auto pano = two_tone_strips();
    struct Step {
        float progress;
        std::size_t width;
    };
    // In order: a first plan, the same place again, the film moved on, back to the earlier place,
    // a narrower target at the same place, the first width again, and an earlier place. A plan
    // kept by progress alone would fail at the change of width.
    Step const steps[] = { { 0.05f, 2560 }, { 0.05f, 2560 }, { 0.1f, 2560 }, { 0.05f, 2560 }, { 0.05f, 2400 }, { 0.05f, 2560 },
        { 0.02f, 2560 } };
    // Outside the loop, so that what it keeps from one step meets the next; the fresh one is made
    // anew in each step.
    HdCompositor kept;
    for (auto const& step : steps) {
        pano.progress = step.progress;
        // Both targets start with the same value, so a pixel neither compositor writes would
        // compare equal; the last check, in the left margin at column 5, looks for that value.
        std::vector<std::uint32_t> a(step.width * 1440, 1), b(step.width * 1440, 1);
        kept.compose({ frame, {}, nullptr, &pano, true }, options(false, false, true, VideoSides::Zoom), a, step.width, picture_rect(step.width, 1440));
        HdCompositor fresh;
        fresh.compose({ frame, {}, nullptr, &pano, true }, options(false, false, true, VideoSides::Zoom), b, step.width, picture_rect(step.width, 1440));
        EXPECT_TRUE(a == b) << step.progress << " at " << step.width;
        // The zoom draws over the sides: the target's old pixels are gone.
        EXPECT_NE(a[720 * step.width + 5], 1u) << step.progress << " at " << step.width;
    }
}

} // namespace hd_compositor_test
