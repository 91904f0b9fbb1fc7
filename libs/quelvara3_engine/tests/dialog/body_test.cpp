// Body films over small made-up HNM6 films: placement on the dialogue
// picture, looping, alpha masks, a film of the other pixel depth, and
// damaged films.
#include "quelvara3_engine/dialog/body.h"

#include "quelvara_test_support/hnm6_films.h"
#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace dialog_body_test {

namespace {

using namespace quelvara3_engine::dialog;
using quelvara3_engine::core::px::Surface;
namespace hw = ::hnm6_writer;
using Bytes = std::vector<std::uint8_t>;

// Takes the bytes by value and moves them into a shared, read-only vector. `shared({})` therefore
// yields a non-null pointer to an empty vector, a different input from the null pointer that the
// damaged-film test also passes.
FilmBytes shared(Bytes bytes) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)); }

// (count, level) runs of a mask: `opaque` pixels at level 31, then the rest at 0.
Bytes mask_payload(std::uint64_t opaque, std::uint64_t total)
{
    Bytes out(16, 0); // the mask's header bytes
    auto runs = [&out](std::uint64_t pixels, std::uint8_t level) {
        while (pixels > 0) {
            // The count byte holds the run length less one, so one pair covers 1 to 256 pixels and
            // a longer run is split. 300 pixels become count bytes 255 and 43. A run of zero
            // pixels writes no pair, as n - 1 could not express it.
            std::uint64_t const n = std::min<std::uint64_t>(pixels, 256);
            out.push_back(static_cast<std::uint8_t>(n - 1));
            out.push_back(level);
            pixels -= n;
        }
    };
    runs(opaque, 31);
    // The subtraction is unsigned, so `opaque` must not exceed `total`; otherwise it wraps round
    // and the loop writes runs for a huge count.
    runs(total - opaque, 0);
    return out;
}

// A film of `frames` bright flat frames, each with the mask when `masked`.
Bytes film(std::uint32_t frames, std::uint16_t width, std::uint16_t height, std::optional<std::uint64_t> masked = {})
{
    hw::FileWriter w;
    w.width = width;
    w.height = height;
    w.frame_count = frames;
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::vector<hw::Chunk> sc;
        if (masked)
            sc.push_back({ "AL", mask_payload(*masked, std::uint64_t(width) * height) });
        // The mask chunk goes in ahead of the picture chunk of the same frame. Each frame's flat
        // level is one above the last, starting from 30.
        sc.push_back({ "IX", hw::flat_key_frame(width, height, 30 + int(i)) });
        w.superchunks.push_back(std::move(sc));
    }
    return w.finish();
}

TEST(Q3BodyVideo, AFilmOf480RowsOnA600RowPictureStartsAtRow60)
{
    // The film is centred vertically: (600 - 480) / 2 = 60, so it covers rows 60 to 539. The
    // checks below look at both edges from either side.
    auto body = BodyVideo::open_depth("hnmdial/a.hnm", shared(film(2, 64, 480)), false);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->last_frame(), -1);
    // The picture is 16 columns wider than the film, which leaves column 64 free to show that a
    // row's copy stops at the film's width.
    std::uint64_t const w = 80;
    auto s = Surface::make(false, w * 600);
    EXPECT_EQ(body->draw_next(s, w, 600), 0u);
    auto const& px = *s.p16();
    auto const at = [&](std::uint64_t x, std::uint64_t y) { return px[y * w + x]; };
    std::uint16_t const film_pixel = at(0, 60);
    EXPECT_NE(film_pixel, 0);
    for (std::uint64_t x : { 0u, 63u }) {
        EXPECT_EQ(at(x, 59), 0) << x;
        EXPECT_EQ(at(x, 60), film_pixel) << x;
        EXPECT_EQ(at(x, 539), film_pixel) << x;
        EXPECT_EQ(at(x, 540), 0) << x;
    }
    // Columns past the film's width stay as they were.
    EXPECT_EQ(at(64, 100), 0);
    EXPECT_EQ(body->last_frame(), 0);
}

TEST(Q3BodyVideo, LoopsAfterItsLastFrame)
{
    // Seven draws of a three-frame film pass the end twice, so the wrap back to frame 0 is seen to
    // repeat and not just to happen once.
    auto body = BodyVideo::open_depth("loop", shared(film(3, 16, 8)), false);
    ASSERT_TRUE(body);
    auto s = Surface::make(false, 16 * 8);
    std::vector<std::uint32_t> frames;
    for (int i = 0; i < 7; ++i)
        frames.push_back(body->draw_next(s, 16, 8));
    EXPECT_EQ(frames, (std::vector<std::uint32_t> { 0, 1, 2, 0, 1, 2, 0 }));
}

TEST(Q3BodyVideo, TheAlphaMaskBlendsOnlyTheFigure)
{
    // With 16 pixels a row, 20 opaque pixels cover row 0 and the first four of row 1. Pixel 19 is
    // the last of the figure and pixel 20 the first that must keep the background.
    auto body = BodyVideo::open_depth("masked", shared(film(1, 16, 8, 20)), false);
    ASSERT_TRUE(body);
    auto s = Surface::make(false, 16 * 8);
    // A non-zero background is needed here: on a black one, a pixel left alone could not be told
    // from one painted black.
    std::fill(s.p16()->begin(), s.p16()->end(), 0x1234);
    EXPECT_EQ(body->draw_next(s, 16, 8), 0u);
    auto const& px = *s.p16();
    EXPECT_NE(px[0], 0x1234);
    EXPECT_EQ(px[19], px[0]);
    for (std::size_t i = 20; i < px.size(); ++i)
        ASSERT_EQ(px[i], 0x1234) << i;

    // The same film in 32-bit pixels through the 32-bit blend.
    auto deep = BodyVideo::open_depth("masked", shared(film(1, 16, 8, 20)), true);
    ASSERT_TRUE(deep);
    auto s32 = Surface::make(true, 16 * 8);
    std::fill(s32.p32()->begin(), s32.p32()->end(), 0x00ABCDEFu);
    EXPECT_EQ(deep->draw_next(s32, 16, 8), 0u);
    EXPECT_NE((*s32.p32())[0], 0x00ABCDEFu);
    EXPECT_EQ((*s32.p32())[20], 0x00ABCDEFu);
}

TEST(Q3BodyVideo, AFilmOfTheOtherDepthDrawsNothingAndKeepsItsAnswer)
{
    // The film is opened for 32-bit pixels but drawn on a 16-bit surface. The draws must return
    // the same number each time, and `last_frame` stays at -1 because no frame reached the
    // picture.
    auto body = BodyVideo::open_depth("deep", shared(film(3, 16, 8)), true);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->is32());
    auto s = Surface::make(false, 16 * 8);
    std::uint32_t const first = body->draw_next(s, 16, 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(body->draw_next(s, 16, 8), first);
    EXPECT_EQ(body->last_frame(), -1);
    EXPECT_TRUE(std::ranges::all_of(*s.p16(), [](std::uint16_t p) { return p == 0; }));
}

TEST(Q3BodyVideo, ASmallPictureOrOneTooShortForTheRowIsLeftAlone)
{
    auto body = BodyVideo::open_depth("tall", shared(film(1, 16, 16)), false);
    ASSERT_TRUE(body);
    // 8 rows of a 16-row film: drawn from row 0, clipped to the picture.
    auto s = Surface::make(false, 16 * 8);
    EXPECT_EQ(body->draw_next(s, 16, 8), 0u);
    // The first pixel of the last row, index 112. It is non-zero only if the film filled the
    // picture down to its lower edge.
    EXPECT_NE((*s.p16())[16 * 7], 0);
    // A picture holding fewer pixels than its size says: nothing beyond it is touched.
    auto body2 = BodyVideo::open_depth("tall", shared(film(1, 16, 8)), false);
    // The surface holds 10 pixels while the call claims 16 × 100. Centring eight rows in 100
    // starts at row 46, index 736, far past the end of the surface, yet the draw still answers
    // with frame 0.
    auto tiny = Surface::make(false, 10);
    EXPECT_EQ(body2->draw_next(tiny, 16, 100), 0u);
}

TEST(Q3BodyVideo, DamagedFilmsNeverOpenOrDrawOutOfRange)
{
    EXPECT_FALSE(BodyVideo::open_depth("none", nullptr, false));
    EXPECT_FALSE(BodyVideo::open_depth("empty", shared({}), false));
    EXPECT_FALSE(BodyVideo::open_depth("text", shared({ 'H', 'N', 'M', '5' }), false));
    Bytes const whole = film(3, 16, 8, 30);
    // Cuts at every seventh byte end the film inside its header, mask and picture data alike,
    // starting from a cut that leaves nothing.
    for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        for (bool deep : { false, true }) {
            auto body = BodyVideo::open_depth("cut", shared(part), deep);
            // A cut film may be refused or may still open; both are accepted. One that opens must
            // then keep its answers within the film's frames.
            if (!body)
                continue;
            auto s = Surface::make(deep, 16 * 8);
            // Five draws go past the three frames of the whole film, so the loop back to the start
            // is tried on cut films too. 2 is the highest frame index there can be.
            for (int i = 0; i < 5; ++i)
                EXPECT_LE(body->draw_next(s, 16, 8), 2u) << cut;
        }
    }
}

} // namespace

} // namespace dialog_body_test
