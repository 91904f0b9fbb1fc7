// Tests of the library art: background, blending, gradients, blur, text
// measuring and fitting, ornaments and item equality.
#include "quelvara_app/library/library_art.h"

#include "library_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace library_art_test {

using namespace quelvara_app::launcher_art;

namespace {

// Drawing is checked here by painting into black in-memory pictures and then reading the pixels
// back, either as a count of changed ones or as the box that encloses them. Colour mixing,
// gradients and the blur are compared with exact numbers worked out by hand. Tests that measure or
// draw text run on this fixture, because they need the library fonts in place before the first
// call. The background, canvas, gradient, blur, ornament and equality tests use no text and run
// without it.
class LibraryArt : public launcher_test::TestFonts { };

constexpr TextStyle kPlain { 12, 0, Ink::solid(0xFFFFFF), false, false };
constexpr TextStyle kCaps { 11.5f, 0.07f, Ink::gold(), false, true };

// The pixels a draw changed in a black picture.
std::size_t changed(std::vector<std::uint16_t> const& frame)
{
    return static_cast<std::size_t>(std::count_if(frame.begin(), frame.end(), [](std::uint16_t p) { return p != 0; }));
}

// Corners are inclusive. The start values are inverted so that the first lit pixel sets both
// corners; a black picture leaves x1 and y1 at -1.
struct Box {
    std::int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box bounds(std::vector<std::uint16_t> const& frame, std::uint32_t width)
{
    Box b;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (!frame[i])
            continue;
        // Rows lie one after another, so at width 640 index 641 is x 1, y 1.
        auto x = std::int32_t(i % width), y = std::int32_t(i / width);
        b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
    return b;
}

} // namespace

TEST(LibraryArtBackground, SizesAndPaintingOnce)
{
    // Asked for before the counter is read, so that a first painting of 640 does not count below.
    auto a = background_for(640);
    auto painted = backgrounds_painted();
    EXPECT_EQ(background_for(640).get(), a.get());
    EXPECT_EQ(a->size(), 640u * 480u);
    EXPECT_EQ(background_for(1000)->size(), 1000u * 480u);
    background_for(800);
    background_for(1000);
    // 1000, 800 and 1000 again cost one painting each: the second 1000 is not served from the
    // first. Width 640 still costs none afterwards.
    EXPECT_EQ(backgrounds_painted(), painted + 3);
    background_for(640);
    EXPECT_EQ(backgrounds_painted(), painted + 3);
}

TEST(LibraryArtBackground, DarkSkyAtTopLeftLighterBelow)
{
    auto bg = background_for(640);
    // Both lambdas scale a five-bit field by 8, so the limits below allow a red field of at most 1
    // and a blue field of at most 3.
    auto red = [](std::uint16_t p) { return (p >> 11) * 8; };
    auto blue = [](std::uint16_t p) { return (p & 31) * 8; };
    // The top-left corner is the darkest sky, the vignette on top.
    EXPECT_LE(red((*bg)[0]), 8);
    EXPECT_LE(blue((*bg)[0]), 24);
    // The middle of the lower sky is blue and brighter.
    EXPECT_GT(blue((*bg)[400 * 640 + 320]), blue((*bg)[0]));
    // Painting afresh must give the same pixels as the kept picture.
    EXPECT_EQ(paint_background(640), *bg);
}

TEST(LibraryArtCanvas, Frame565BlendReplicatesBits)
{
    std::vector<std::uint16_t> pixels(640 * 480, 0);
    Frame565 frame(pixels, 640);
    frame.blend(0, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(pixels[0], 0xFFFF);
    // Colours carry red in the low byte. 128 >> 3 is 16, which in the red field gives 0x8000.
    frame.blend(1, 0, 0x0000FF, 0.5f); // red halfway: 127.5 rounds to 128
    EXPECT_EQ(pixels[1], std::uint16_t((128 >> 3) << 11));
    frame.blend(2, 0, 0xFFFFFF, 0.0f);
    frame.blend(-1, 0, 0xFFFFFF, 1.0f);
    frame.blend(0, 480, 0xFFFFFF, 1.0f);
    // Without a bounds check this write would land at index 640, the first pixel of row 1, and the
    // count below would be 3.
    frame.blend(640, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(changed(pixels), 2u);

    std::vector<std::uint32_t> window(100 * 50, 0);
    // A picture 640 wide is shown in an 80 by 40 viewport at (10, 5) of a window 100 wide, so
    // column 9 is just outside it.
    Window w(window, 100, 10, 5, 80, 40, 640);
    w.blend(9, 10, 0xFF, 1.0f);  // left of the viewport
    w.blend(10, 10, 0xFF, 1.0f); // inside: red into 0x00RRGGBB
    EXPECT_EQ(window[10 * 100 + 9], 0u);
    EXPECT_EQ(window[10 * 100 + 10], 0xFF0000u);
    EXPECT_DOUBLE_EQ(w.view().sx, 80.0 / 640.0);
    EXPECT_DOUBLE_EQ(w.view().sy, 40.0 / 480.0);
}

TEST(LibraryArtCanvas, ShadeSkipsOutsideAndEmpty)
{
    std::vector<std::uint16_t> pixels(640 * 480, 0);
    // Only columns 630 to 639 and rows 470 to 479 are inside the picture: 10 by 10 pixels.
    shade(pixels, 640, { 630, 470, 20, 20 }, 0xFFFFFF, 1.0f);
    EXPECT_EQ(changed(pixels), 100u);
    shade(pixels, 640, { 0, 0, 0, 20 }, 0xFFFFFF, 1.0f);
    shade(pixels, 640, { 0, 0, 20, 20 }, 0xFFFFFF, 0.0f);
    EXPECT_EQ(changed(pixels), 100u);
}

TEST(LibraryArtGradient, EndsAndStops)
{
    // Positions outside 0 to 1 take the nearest end colour. The values hold blue, green, red from
    // the high byte down, so 0xA0E2FF has red 0xFF.
    EXPECT_EQ(gradient(gold_stops(), -1.0f), 0xA0E2FFu);
    EXPECT_EQ(gradient(gold_stops(), 2.0f), 0x0C3F7Au);
    EXPECT_EQ(gradient(gold_stops(), 0.38f), 0x55BFFFu);
    // Halfway between white and #E6EEFF at 0.225.
    EXPECT_EQ(gradient(silver_stops(), 0.225f), 0xFFF7F3u);
}

TEST(LibraryArtBlur, EdgesDarken)
{
    // Radius 1 averages three values and counts those beyond the edge as zero: the first is (0 + 3
    // + 3) / 3 = 2.
    std::vector<float> in { 3, 3, 3, 3 }, out(4);
    box_blur(in, out, 4, 1, 1, true);
    EXPECT_EQ(out, (std::vector<float> { 2, 3, 3, 2 }));
    // The same blur down a column one wide: the 3 spreads as 1 to itself and both neighbours, and
    // the last value stays 0.
    std::vector<float> column { 0, 3, 0, 0 }, down(4);
    box_blur(column, down, 1, 4, 1, false);
    EXPECT_EQ(down, (std::vector<float> { 1, 1, 1, 0 }));
}

TEST_F(LibraryArt, MeasuringAndCapitals)
{
    EXPECT_FLOAT_EQ(width(kCaps, "Play"), width(kCaps, "PLAY"));
    EXPECT_GT(width(kCaps, "Play"), width(TextStyle { 11.5f, 0.07f, Ink::gold(), false, false }, "Play"));
    auto l = layout(kPlain, U"ab");
    ASSERT_EQ(l.positions.size(), 2u);
    EXPECT_EQ(l.positions[0], 0.0f);
    EXPECT_FLOAT_EQ(l.width, width(kPlain, "ab"));
    // Tracking goes between characters only.
    TextStyle tracked = kPlain;
    // Tracking is a fraction of the text size: 1.0 at size 12 adds 12 in the one gap of "ab".
    tracked.tracking = 1.0f;
    EXPECT_FLOAT_EQ(width(tracked, "ab"), width(kPlain, "ab") + 12);
    EXPECT_FLOAT_EQ(width(tracked, "a"), width(kPlain, "a"));
    // A character missing from the face is shown as '?'.
    EXPECT_EQ(shown(kPlain, "a\xE4\xB8\x80"), std::u32string(U"a?"));
    // Capitals can lengthen the text: the sharp s becomes two letters, so six characters turn into
    // seven.
    EXPECT_EQ(shown(kCaps, "stra\xC3\x9F" "e"), std::u32string(U"STRASSE"));
}

TEST_F(LibraryArt, Fitting)
{
    std::string text = "Quelvara Driftlore";
    float full = width(kPlain, text);
    EXPECT_EQ(fit_right(kPlain, text, full), text);
    // The room is measured with the space, so "Quelvara " fits before the ellipsis; dropping the
    // space then leaves the result narrower than the room.
    auto cut = fit_right(kPlain, text, width(kPlain, "Quelvara …"));
    EXPECT_EQ(cut, "Quelvara…"); // the space before the cut is dropped
    EXPECT_EQ(fit_right(kPlain, text, width(kPlain, "…")), "…");
    EXPECT_EQ(fit_right(kPlain, text, width(kPlain, "…") - 0.01f), "");

    EXPECT_EQ(fit_left(kPlain, text, full), text);
    // fit_left cuts at the front and keeps the end, so a path still shows its last folder.
    EXPECT_EQ(fit_left(kPlain, "/a b/c", width(kPlain, "… b/c")), "… b/c"); // nothing trimmed
    EXPECT_EQ(fit_left(kPlain, "abc", width(kPlain, "…")), "");             // never "…" alone
}

TEST_F(LibraryArt, TextDrawsAndSpacesAdvance)
{
    for (auto ink : { Ink::solid(0xFFFFFF), Ink::gold(), Ink::silver() }) {
        std::vector<std::uint16_t> a(640 * 480, 0), b(640 * 480, 0);
        Frame565 fa(a, 640), fb(b, 640);
        draw(fa, TextItem { "I", TextStyle { 20, 0, ink, false, false }, 100, 100 });
        draw(fb, TextItem { " I", TextStyle { 20, 0, ink, false, false }, 100, 100 });
        ASSERT_GT(changed(a), 10u) << int(ink.tag);
        // The space draws nothing and moves the glyph by its advance.
        auto ba = bounds(a, 640), bb = bounds(b, 640);
        EXPECT_GT(bb.x0, ba.x0);
        EXPECT_EQ(ba.y1, bb.y1);
        if (ink.tag == Ink::Tag::Silver) {
            EXPECT_GT(ba.x1 - ba.x0, 20); // the glow reaches beyond the glyph
        }
    }
}

TEST(LibraryArtOrnaments, CoverTheirBoxes)
{
    std::vector<std::uint16_t> star(640 * 480, 0), flourish(640 * 480, 0);
    Frame565 fs(star, 640), ff(flourish, 640);
    // The position is the centre and 9 the reach to each side: columns 91 to 108, with 109 already
    // outside.
    draw(fs, StarItem { 100, 100, 9 });
    auto s = bounds(star, 640);
    EXPECT_EQ(s.x0, 91);
    EXPECT_EQ(s.x1, 108);
    EXPECT_EQ(s.y0, 91);
    EXPECT_EQ(s.y1, 108);
    // Here the position is the top-left corner; a width of 60 goes with a height of 20.
    draw(ff, FlourishItem { 200, 50, 60, false });
    auto f = bounds(flourish, 640);
    EXPECT_GE(f.x0, 200);
    EXPECT_LE(f.x1, 259);
    EXPECT_GE(f.y0, 50);
    EXPECT_LE(f.y1, 69);
    // Mirrored: the same shape flipped left to right inside its box.
    std::vector<std::uint16_t> mirrored(640 * 480, 0);
    Frame565 fm(mirrored, 640);
    draw(fm, FlourishItem { 200, 50, 60, true });
    // Guards the loop below, which a symmetric shape would pass without any flip.
    EXPECT_NE(flourish, mirrored);
    for (std::int32_t y = 50; y < 70; ++y)
        for (std::int32_t x = 200; x < 260; ++x)
            ASSERT_EQ(mirrored[std::size_t(y * 640 + x)], flourish[std::size_t(y * 640 + (459 - x))]) << x << "," << y;
}

TEST(LibraryArtItems, Equality)
{
    Item a = TextItem { "x", TextStyle { 12, 0, Ink::gold(), false, false }, 1, 2 };
    Item b = TextItem { "x", TextStyle { 12, 0, Ink { Ink::Tag::Gold, 1, 2, 3 }, false, false }, 1, 2 };
    EXPECT_TRUE(same_item(a, b)); // colour bytes count for solid inks only
    Item c = TextItem { "x", TextStyle { 12, 0, Ink::solid(0x010203), false, false }, 1, 2 };
    Item d = TextItem { "x", TextStyle { 12, 0, Ink::solid(0x010204), false, false }, 1, 2 };
    EXPECT_FALSE(same_item(c, d));
    // The same three numbers in different kinds of item must not compare equal.
    EXPECT_FALSE(same_item(Item { StarItem { 1, 2, 3 } }, Item { FlourishItem { 1, 2, 3, false } }));
    EXPECT_TRUE(same_item(Item { FlourishItem { 1, 2, 3, true } }, Item { FlourishItem { 1, 2, 3, true } }));
    EXPECT_FALSE(same_item(Item { FlourishItem { 1, 2, 3, true } }, Item { FlourishItem { 1, 2, 3, false } }));
}

} // namespace library_art_test
