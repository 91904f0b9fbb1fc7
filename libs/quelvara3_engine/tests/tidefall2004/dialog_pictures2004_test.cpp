// The 2004 edition's dialogue pictures: where a talking head starts and how
// it steps and loops on the clock, backgrounds (checked against djpeg), the
// blend of a head over its background in 32 and 16 bits, and the picture's
// choices of what to keep from one line to the next.
#include "quelvara3_engine/tidefall2004/dialog_pictures2004.h"

#include "quelvara_test_support/bink_writer.h"
#include "quelvara_test_support/djpeg.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

namespace tidefall2004_dialog_pictures2004_test {

namespace {

using namespace quelvara3_engine::dialog2004;
namespace bw = bink_writer;
using quelvara3_data::bink::FrameEntry;

// A head film of `frames` frames at 25 a second with alpha; key frames at `keys` (frame 0 always).
std::vector<std::uint8_t> head_film(int frames, std::vector<int> const& keys, std::uint32_t width = 16, std::uint32_t height = 16)
{
    bw::FilmWriter writer(width, height, 'i', true, {}, bw::Style { 3, true });
    // The fixed seed gives the same film for the same arguments. The clock test relies on this: it
    // builds its film a second time and compares the pixels.
    bw::Random r { 5 };
    std::vector<int> const kinds = { bw::kFill, bw::kRaw, bw::kRun };
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, kinds, kinds);
        // The order of `keys` does not matter, and a number past the last frame matches nothing.
        plan.key = std::ranges::find(keys, f) != keys.end();
        writer.add_frame(plan);
    }
    return writer.bytes();
}

// A bare index for head_start_frame: apart from the key flags, its entries are left as
// constructed. Each key must be below `frames`, because the subscript is not checked; the case
// without frames therefore lists no keys.
std::vector<FrameEntry> index_with(std::size_t frames, std::vector<std::size_t> const& keys)
{
    std::vector<FrameEntry> index(frames);
    for (auto k : keys)
        index[k].key = true;
    return index;
}

// The start number is taken modulo the frame count, then the key frame at the smallest distance
// wins. With 23 and 10 frames the target is 3: keys 0 and 5 are 3 and 2 away, so 5 is chosen; keys
// 0 and 6 are both 3 away, so 0 is. Without keys or without frames the answer is 0.
TEST(HeadStart, NearestKeyFrameTheLowerOnATie)
{
    struct Case {
        const char* what;
        std::size_t frames;
        std::vector<std::size_t> keys;
        std::uint32_t start;
        std::uint32_t first;
    };
    Case const cases[] = {
        { "nearer above", 10, { 0, 5 }, 23, 5 },
        { "a tie goes to the lower", 10, { 0, 6 }, 23, 0 },
        { "on a key frame", 10, { 0, 3 }, 3, 3 },
        { "only above", 10, { 7 }, 2, 7 },
        { "only below", 10, { 1 }, 9, 1 },
        { "no key frame", 10, {}, 4, 0 },
        { "no frames", 0, {}, 1234, 0 },
        { "largest start", 7, { 0, 6 }, 0xFFFFFFFF, 0 }, // 4294967295 mod 7 = 3: a tie of 3 and 3
    };
    for (auto const& c : cases)
        EXPECT_EQ(head_start_frame(index_with(c.frames, c.keys), c.start), c.first) << c.what;
}

TEST(Head, OpensAtTheChosenKeyFrameAndLoops)
{
    struct Case {
        std::vector<int> keys;
        std::int32_t frame; // counted from 1
    };
    // Start 23 in a film of 10 frames aims at index 3, so the keys 0 and 5 give index 5, which is
    // frame 6 counted from 1; the keys 0 and 6 tie and give index 0, frame 1.
    for (auto const& c : { Case { { 0, 5 }, 6 }, Case { { 0, 6 }, 1 } }) {
        auto head = Head::open("binkdial/perso0001.bik", head_film(10, c.keys), 23, 2.0);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->frame(), c.frame);
        // next() counts from 0 and frame() from 1. Before the first step both already mean the
        // first frame to show, so that step leaves the number as it is: below, the first number
        // seen is 1, not 2.
        EXPECT_EQ(head->next(), std::uint32_t(c.frame - 1));
        EXPECT_DOUBLE_EQ(head->next_time(), 2.0);
        // The pixel buffer has its full size, 16 × 16, from the opening on, before a step has
        // decoded anything.
        EXPECT_EQ(head->pixels().size(), 256u);
    }
    // Three frames from the start: 1, 2, 3, then the film begins again.
    auto head = Head::open("h.bik", head_film(3, {}), 0, 1.0);
    ASSERT_TRUE(head);
    std::vector<std::int32_t> seen;
    // The calls are 0.1 s apart and a frame lasts 0.04 s, so a frame is due at each call. The
    // numbers still rise by one, because a call never skips frames.
    for (double t : { 1.0, 1.1, 1.2, 1.3, 1.4 }) {
        EXPECT_TRUE(head->step(t)) << t;
        seen.push_back(head->frame());
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 1, 2, 3, 1, 2 }));
}

TEST(Head, OneFrameACallOnTheClockALateHeadGoesOnFromNow)
{
    auto head = Head::open("h.bik", head_film(4, {}), 0, 1.0);
    ASSERT_TRUE(head);
    EXPECT_FALSE(head->step(0.5)); // before its time
    EXPECT_TRUE(head->step(1.0));
    // At 25 frames a second the next frame is due 1 / 25 = 0.04 s later.
    EXPECT_DOUBLE_EQ(head->next_time(), 1.04);
    EXPECT_FALSE(head->step(1.039));
    EXPECT_TRUE(head->step(1.05));
    // The step came 0.01 s late, yet the due time is 1.04 + 0.04 and not 1.05 + 0.04: small delays
    // do not add up and slow the film.
    EXPECT_DOUBLE_EQ(head->next_time(), 1.08);
    // Late: one frame only, the next one due from now on.
    EXPECT_TRUE(head->step(5.0));
    // Three calls returned true, at 1.0, 1.05 and 5.0. The two refused ones did not move the film.
    EXPECT_EQ(head->frame(), 3);
    // 1.08 + 0.04 = 1.12 is already past, so the due time becomes the time of the call itself, not
    // 5.04. The missed frames are not caught up in a burst.
    EXPECT_DOUBLE_EQ(head->next_time(), 5.0);
    // The pixels are the frame's own ARGB conversion.
    quelvara3_data::bink::BinkVideo video =
        *quelvara3_data::bink::BinkVideo::open(std::make_shared<const std::vector<std::uint8_t>>(head_film(4, {})));
    std::vector<std::uint32_t> expected(256);
    // The head stands at frame 3, so three frames are decoded in order and only the last is
    // converted. The first two cannot be left out, since a Bink frame may build on the one before
    // it.
    for (int i = 0; i < 3; ++i) {
        auto frame = video.next_frame();
        ASSERT_TRUE(frame && *frame);
        if (i == 2)
            (*frame)->to_argb8888(expected);
    }
    EXPECT_TRUE(std::ranges::equal(head->pixels(), expected));
}

TEST(Head, BadFilmsGiveNoHeadOrNoFrame)
{
    std::string log = quelvara_testing::warnings_while([] { EXPECT_FALSE(Head::open("binkdial/x0001.bik", { 'B', 'I', 'K' }, 0, 0.0)); });
    // The reason follows in brackets, so the match stops at the opening bracket and does not
    // depend on its wording.
    EXPECT_NE(log.find("Probleme d'ouverture du Bink : binkdial/x0001.bik ("), std::string::npos) << log;
    // A film without frames is refused the same way.
    log = quelvara_testing::warnings_while([] { EXPECT_FALSE(Head::open("e.bik", head_film(0, {}), 7, 0.0)); });
    EXPECT_NE(log.find("Probleme d'ouverture du Bink : e.bik ("), std::string::npos) << log;
}

// A w × h colour picture: pixel (x, y) = (x * 10, y * 10, 7).
quelvara4_data::jpeg::Decoded picture(std::uint32_t w, std::uint32_t h, std::uint8_t components = 3)
{
    quelvara4_data::jpeg::Decoded d { {}, w, h, components };
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            d.pixels.push_back(std::uint8_t(x * 10));
            // A grey picture has one byte a pixel, as a decoder gives it for a single component,
            // so its buffer is a third of the colour one's size.
            if (components == 3) {
                d.pixels.push_back(std::uint8_t(y * 10));
                d.pixels.push_back(7);
            }
        }
    return d;
}

TEST(Background, CentredVerticallyFromTheLeftOthersKept)
{
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::uint8_t components;
        std::vector<std::uint32_t> expected; // 4 × 4, 1 = kept
    };
    // The packed form expected in the background, with the top byte set: px(2, 1) is 0xFF140A07.
    // It can never equal the marker 1 of a kept pixel.
    auto px = [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u + (x * 10 << 16) + (y * 10 << 8) + 7; };
    Case const cases[] = {
        { "taller: its top rows from row 0", 3, 6, 3,
            { px(0, 0), px(1, 0), px(2, 0), 1, px(0, 1), px(1, 1), px(2, 1), 1, px(0, 2), px(1, 2), px(2, 2), 1, px(0, 3), px(1, 3), px(2, 3), 1 } },
        { "shorter: centred", 4, 2, 3, { 1, 1, 1, 1, px(0, 0), px(1, 0), px(2, 0), px(3, 0), px(0, 1), px(1, 1), px(2, 1), px(3, 1), 1, 1, 1, 1 } },
        { "wider: its left columns", 6, 4, 3,
            { px(0, 0), px(1, 0), px(2, 0), px(3, 0), px(0, 1), px(1, 1), px(2, 1), px(3, 1), px(0, 2), px(1, 2), px(2, 2), px(3, 2), px(0, 3),
                px(1, 3), px(2, 3), px(3, 3) } },
        { "grey: ignored", 4, 4, 1, std::vector<std::uint32_t>(16, 1) },
    };
    // The first row is (4 - h) / 2 for a shorter picture, so 2 rows start at row 1. For a taller
    // one it stays 0, where centring would have cut rows at the top too.
    for (auto const& c : cases) {
        std::vector<std::uint32_t> background(16, 1);
        load_background(background, 4, 4, picture(c.w, c.h, c.components));
        EXPECT_EQ(background, c.expected) << c.what;
    }
}

TEST(Compose, HeadCentredAndCutToTheScreen)
{
    // The head starts at column (5 - 3) / 2 = 1 and row (4 - 2) / 2 = 1, so its first pixel is at
    // 1 × 5 + 1 = 6. The pixels around it are 0, which has alpha 0 and lets the background through
    // in the blend.
    std::vector<std::uint32_t> const head = { 1, 2, 3, 4, 5, 6 }; // 3 × 2
    EXPECT_EQ(compose_head(head, 3, 2, 5, 4), (std::vector<std::uint32_t> { 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0 }));
    // Larger than the screen: its top-left part.
    EXPECT_EQ(compose_head(head, 3, 2, 2, 1), (std::vector<std::uint32_t> { 1, 2 }));
}

// 4 columns × 160 rows: the head may cover rows 76 to 83 only.
constexpr std::uint64_t kW = 4;
// The bands take 76 rows each at the top and bottom, so 160 rows leave 160 - 2 × 76 = 8 for the
// head. Another height moves the rows that check_blend looks at.
constexpr std::uint64_t kH = 160;

// One head pixel over one background colour everywhere: `plain` outside
// the rows 76 to 83, `out` inside them.
template<class P>
void check_blend(std::uint32_t background, std::uint32_t head, P plain, P out)
{
    // The surface starts with a value that no case expects, so a pixel the blend fails to write
    // shows up.
    std::vector<P> surface(kW * kH, P(0x1234));
    blend_head(std::span<P>(surface), std::vector<std::uint32_t>(kW * kH, background), std::vector<std::uint32_t>(kW * kH, head), kW, kH);
    SCOPED_TRACE(fmt::format("{:08X} over {:08X}, {} bits", head, background, 8 * sizeof(P)));
    // The outermost rows and the two next to the head's rows, so a band one row too short is
    // noticed; the loop below does the same from the inside.
    for (std::uint64_t y : { 0u, 75u, 84u, 159u })
        EXPECT_EQ(surface[y * kW + 1], plain) << y;
    for (std::uint64_t y : { 76u, 83u })
        EXPECT_EQ(surface[y * kW + 2], out) << y;
}

TEST(Blend, ThirtyTwoBits)
{
    struct Case {
        std::uint32_t background, head, out;
    };
    // The weights are alpha and 256 - alpha. Alpha 0 therefore keeps the background exactly, while
    // alpha 255 does not reach full white: (255 × 255) >> 8 = 254. The result's top byte is alpha
    // squared >> 8, so alpha 16 gives 1.
    Case const cases[] = {
        { 0xFF0A141E, 0x80C86432, 0x40693C28 }, // half alpha: (200 × 128 + 10 × 128) >> 8 = 105 …, alpha (128 × 128) >> 8
        { 0xFF000000, 0xFFFFFFFF, 0xFEFEFEFE }, // opaque white over black
        { 0xFF0A141E, 0x00FFFFFF, 0x000A141E }, // transparent: the background, its top byte cleared
        { 0xFF102030, 0x10FF0000, 0x011E1E2D }, // alpha 16: red (255 × 16 + 16 × 240) >> 8 = 30 …
    };
    // In the band rows the background is copied with its top byte cleared, the same value a
    // transparent head gives between them.
    for (auto const& c : cases)
        check_blend<std::uint32_t>(c.background, c.head, c.background & 0xFFFFFF, c.out);
}

TEST(Blend, SixteenBits)
{
    struct Case {
        std::uint32_t background;
        std::uint16_t plain; // the background in RGB565
        std::uint32_t head;
        std::uint16_t out;
    };
    // Here the weights are alpha and 255 - alpha, on the background's 5 and 6 bit parts. Alpha 0
    // needs its own way out: for white, red would come to 31 × 1 × 255 × 8 = 63240, and & 0xF800
    // makes that 0xF000, one step darker than the background.
    Case const cases[] = {
        // r5 1, g6 5, b5 3; a 128, b 127: red (200 × 128 + 1 × 127 × 8) & 0xF800, green (5 × 127 >> 3) + (100 × 128 >> 5), blue 1 + 3
        { 0xFF0A141E, 0x08A3, 0x80C86432, 0x61C4 },
        { 0xFFFFFFFF, 0xFFFF, 0x00000000, 0xFFFF }, // transparent: untouched
        { 0xFF000000, 0x0000, 0xFFFFFFFF, 0xF800 | 0x7E0 | 0x1F }, // opaque white: (255 × 255) & 0xF800, (255 × 255 >> 5) & 0x7E0, …
    };
    for (auto const& c : cases)
        check_blend<std::uint16_t>(c.background, c.head, c.plain, c.out);
}

TEST(Blend, FullAlphaInTheBandRowsIsNotSeen)
{
    // The 5 shows that band rows are written with the background and not merely skipped.
    std::vector<std::uint32_t> surface(kW * 152, 5);
    std::vector<std::uint32_t> const background(kW * 152, 0xFF010203);
    std::vector<std::uint32_t> const composition(kW * 152, 0xFFFFFFFF);
    // 152 rows are all band rows.
    blend_head(std::span<std::uint32_t>(surface), background, composition, kW, 152);
    EXPECT_TRUE(std::ranges::all_of(surface, [](std::uint32_t v) { return v == 0x010203; }));
}

// Writes a binary PNM, P5 with one byte a pixel or P6 with three, and has cjpeg turn it into a
// JPEG of as many components. The values wrap to a byte, as x * y does above 255. Both file names
// are used again at each call, so the result is read back before the next one overwrites it.
std::vector<std::uint8_t> cjpeg(quelvara_testing::TempDir const& dir, std::uint32_t w, std::uint32_t h, bool grey)
{
    std::string ppm = fmt::format("{}\n{} {}\n255\n", grey ? "P5" : "P6", w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            ppm.push_back(char(x * 7));
            if (!grey) {
                ppm.push_back(char(y * 5));
                ppm.push_back(char(x * y));
            }
        }
    quelvara_testing::write_file(dir / "in.pnm", ppm);
    auto const out = dir / "out.jpg";
    auto r = quelvara_testing::run(fmt::format("cjpeg -quality 90 -outfile {} {} 2>&1", quelvara_testing::shell_quote(out.string()),
        quelvara_testing::shell_quote((dir / "in.pnm").string())));
    // An ASSERT would not compile here, because it returns without a value and this function has
    // one to return.
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return quelvara_testing::read_file(out);
}

TEST(Pictures, BackgroundsAreReadOnceAndKeptOnFailure)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    QUELVARA_REQUIRE_TOOL("djpeg");
    quelvara_testing::TempDir dir;
    auto const colour = cjpeg(dir, 32, 16, false);
    auto const grey = cjpeg(dir, 32, 16, true);
    auto const oracle = quelvara_test_support::jpeg_oracle::djpeg(dir, colour, "colour");
    std::map<std::string, std::vector<std::uint8_t>> files = { { "binkdial/fond.jpg", colour }, { "binkdial/gris.jpg", grey },
        { "binkdial/bad.jpg", { 0xFF, 0xD8, 0 } } };
    // Counts the calls of `read`, which is how the test sees that a name already chosen is not
    // loaded again.
    int reads = 0;
    auto read = [&](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        ++reads;
        auto it = files.find(std::string(path));
        return it == files.end() ? std::nullopt : std::optional(it->second);
    };
    std::vector<std::string> warnings;
    auto warn = [&](std::string text) { warnings.push_back(std::move(text)); };

    Pictures p(32, 20, true);
    p.choose_background("binkdial/fond.jpg", read, warn);
    EXPECT_EQ(p.background_name(), "binkdial/fond.jpg");
    // Rows 2 to 17 hold the picture as djpeg decodes it; rows 0, 1, 18, 19 stay 0.
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            std::size_t const o = (y * 32 + x) * 3;
            std::uint32_t const want = 0xFF000000u | (std::uint32_t(oracle.rgb[o]) << 16) | (std::uint32_t(oracle.rgb[o + 1]) << 8) | oracle.rgb[o + 2];
            ASSERT_EQ(p.background()[(y + 2) * 32 + x], want) << x << "," << y;
        }
    EXPECT_EQ(p.background()[0], 0u);
    EXPECT_EQ(p.background()[19 * 32], 0u);
    // A copy and not the view itself, as the later choices are compared with the pixels of this
    // moment.
    std::vector<std::uint32_t> const shown(p.background().begin(), p.background().end());
    // The same name is not read again.
    p.choose_background("binkdial/fond.jpg", read, warn);
    EXPECT_EQ(reads, 1);
    struct Case {
        const char* path;
        bool warned;
        const char* name_after;
    };
    // The order matters: the two failures must leave fond.jpg in place, and the grey picture comes
    // last because it changes the name. none.jpg is not in the map and bad.jpg is found but does
    // not decode; both give the same warning.
    Case const cases[] = {
        { "binkdial/none.jpg", true, "binkdial/fond.jpg" },
        { "binkdial/bad.jpg", true, "binkdial/fond.jpg" },
        { "binkdial/gris.jpg", false, "binkdial/gris.jpg" }, // decoded, but a grey picture leaves the pixels
    };
    for (auto const& c : cases) {
        warnings.clear();
        p.choose_background(c.path, read, warn);
        EXPECT_EQ(warnings, c.warned ? std::vector<std::string> { fmt::format("Impossible de trouver le fichier {}", c.path) } : std::vector<std::string> {})
            << c.path;
        // The name is that of the last picture decoded, not of the one whose pixels are shown:
        // after gris.jpg the pixels are still those of fond.jpg.
        EXPECT_EQ(p.background_name(), c.name_after) << c.path;
        EXPECT_TRUE(std::ranges::equal(p.background(), shown)) << c.path;
    }
}

TEST(Pictures, HeadsAreKeptByNameAndDrawnOverTheBackground)
{
    std::map<std::string, std::vector<std::uint8_t>> files = { { "binkdial/a0001.bik", head_film(4, {}) },
        { "binkdial/a0002.bik", head_film(2, {}) } };
    int reads = 0;
    int draws = 0;
    auto read = [&](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        ++reads;
        auto it = files.find(std::string(path));
        return it == files.end() ? std::nullopt : std::optional(it->second);
    };
    // Gives the start number for a newly opened film and counts how often one is asked for.
    auto draw = [&] { return std::uint32_t(++draws); };
    std::vector<std::string> warnings;
    auto warn = [&](std::string text) { warnings.push_back(std::move(text)); };

    for (bool deep : { true, false }) {
        SCOPED_TRACE(deep ? "32 bits" : "16 bits");
        Pictures p(kW * 8, kH, deep);
        // The counters and warnings are shared by both passes through the captures, so each depth
        // must start them afresh.
        reads = draws = 0;
        warnings.clear();
        // Without a head: the plain colour, or the view under bands for a place animation.
        EXPECT_EQ(p.frame(0.0, false, true, false), Draw::Nothing);
        // Of the three flags after the time, the first gives View, the second Nothing and the
        // third Letterbox; with none set the picture itself is drawn.
        EXPECT_EQ(p.frame(0.0, true, false, false), Draw::View);
        EXPECT_EQ(p.frame(0.0, false, false, true), Draw::Letterbox);
        EXPECT_EQ(p.frame(0.0, false, false, false), Draw::Picture);
        // The depth given to the constructor decides which surface is filled, so only that one is
        // read.
        if (deep)
            EXPECT_TRUE(std::ranges::all_of(p.surface32(), [](auto v) { return v == kNoHeadColour; }));
        else
            EXPECT_TRUE(std::ranges::all_of(p.surface16(), [](auto v) { return v == kNoHeadColour565; }));

        p.choose_head("binkdial/a0001.bik", read, draw, 1.0, warn);
        ASSERT_TRUE(p.head());
        EXPECT_EQ(draws, 1);
        p.choose_head("binkdial/a0001.bik", read, draw, 1.5, warn);
        // The same name keeps the open film, with neither a read nor a new start number, so a head
        // goes on across lines instead of jumping to another frame.
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(draws, 1);
        // The head's frame, centred over the (black) background between the bands.
        EXPECT_EQ(p.frame(1.0, false, false, false), Draw::Picture);
        // Must come after frame(1.0), which steps the head and changes its pixels. The 16 rows of
        // the head lie at 72 to 87, of which the bands leave 76 to 83 in sight.
        auto const composition = compose_head(p.head()->pixels(), 16, 16, kW * 8, kH);
        std::vector<std::uint32_t> const background(kW * 8 * kH, 0);
        if (deep) {
            std::vector<std::uint32_t> want(kW * 8 * kH);
            blend_head(std::span<std::uint32_t>(want), background, composition, kW * 8, kH);
            EXPECT_TRUE(std::ranges::equal(p.surface32(), want));
        } else {
            std::vector<std::uint16_t> want(kW * 8 * kH);
            blend_head(std::span<std::uint16_t>(want), background, composition, kW * 8, kH);
            EXPECT_TRUE(std::ranges::equal(p.surface16(), want));
        }
        // No new head frame: the picture stays as it is.
        EXPECT_FALSE(p.head()->next_time() <= 1.01);
        // Picture is returned although nothing new was drawn: the result tells what to show, not
        // whether it changed.
        EXPECT_EQ(p.frame(1.01, false, false, false), Draw::Picture);
        // Another film: dropped and opened; a missing one leaves no head.
        p.choose_head("binkdial/a0002.bik", read, draw, 2.0, warn);
        EXPECT_EQ(p.head()->name(), "binkdial/a0002.bik");
        p.choose_head("binkdial/a0003.bik", read, draw, 2.0, warn);
        // Unlike a background, which stays when its successor fails, the old head is dropped
        // before the new film is looked for.
        EXPECT_FALSE(p.head());
        // Only a0001 and a0002 took a start number; a film that cannot be read does not use one
        // up.
        EXPECT_EQ(draws, 2);
        // A missing file is told through `warn` and without a reason in brackets, unlike a film
        // that is there but does not open.
        EXPECT_EQ(warnings, std::vector<std::string> { "Probleme d'ouverture du Bink : binkdial/a0003.bik" });
    }
}

} // namespace

} // namespace tidefall2004_dialog_pictures2004_test
