// Looping dialogue films: the loop from frame 1, drawing through the alpha
// mask or opaquely, the coverage of a frame, the border flags of 640x480
// films, and damaged films.
#include "dialog_fixture.h"

#include "quelvara2_engine/film/hnm_stream.h"
#include "quelvara_codecs/alpha.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace dialog_hnm_stream_test {

namespace {

namespace fx = dialog_fixture;
using namespace quelvara2_engine::film;

// Lumas of the four frames: each frame has its own flat colour.
constexpr int kLumas[] = { -60, -20, 20, 60 };

// Each frame gets the same mask. Without an argument the frames carry no mask at all, which is the
// opaque case.
std::vector<fx::FilmFrame> four_frames(std::optional<fx::Bytes> mask = {})
{
    std::vector<fx::FilmFrame> frames;
    for (int l : kLumas)
        frames.push_back({ l, mask });
    return frames;
}

// Asks the decoder itself for the pixel value of a luma, so the tests need no colour conversion of
// their own. Both frames have the same luma, so the answer does not depend on which of them the
// stream shows after opening.
std::uint16_t colour_of(int luma)
{
    auto s = HnmStream::open("one", fx::shared(fx::film(16, 8, { { luma, {} }, { luma, {} } })));
    EXPECT_TRUE(s);
    return s->video().frame()[0];
}

TEST(HnmStream, LoopsFromFrameOneAfterTheLast)
{
    auto s = HnmStream::open("loop", fx::shared(fx::film(16, 8, four_frames())));
    ASSERT_TRUE(s);
    // An open stream already shows a frame, so the first entry is taken before next_frame is
    // called.
    std::vector<std::int32_t> seen { s->frame() };
    std::vector<std::uint16_t> pixels { s->video().frame()[0] };
    // Six steps after the opening frame give seven entries: two full rounds of 1, 2, 3 and the
    // start of a third, so the jump from 3 back to 1 is seen twice.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(s->next_frame());
        seen.push_back(s->frame());
        pixels.push_back(s->video().frame()[0]);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 1, 2, 3, 1, 2, 3, 1 }));
    // Frame 0 is never shown: the pictures are those of frames 1, 2, 3.
    std::vector<std::uint16_t> expected;
    for (std::int32_t f : seen)
        expected.push_back(colour_of(kLumas[f]));
    EXPECT_EQ(pixels, expected);
    // If these two colours were equal, a loop that went back to frame 0 could pass the pixel
    // comparison above.
    EXPECT_NE(colour_of(kLumas[0]), colour_of(kLumas[1]));
}

TEST(HnmStream, OpeningTellsAFilmWithoutMasks)
{
    std::string log = quelvara_testing::warnings_while([] {
        quelvara_base::log::install_stderr("info");
        auto s = HnmStream::open("bare.hnm", fx::shared(fx::film(16, 8, four_frames())));
        EXPECT_TRUE(s);
    });
    // The name given to open leads the message, which ties the line in the log to its film.
    EXPECT_NE(log.find("bare.hnm: no AL mask, drawn opaque"), std::string::npos) << log;
}

TEST(HnmStream, DrawsThroughTheMaskOrOpaquely)
{
    // Columns 0-7 opaque, 8-15 transparent, in both rows of blocks.
    fx::Bytes half;
    // Runs follow the rows at the film's full width of 16, so each row takes two: 8 pixels at
    // level 31, then 8 at level 0. The eight rows add up to the 128 pixels of the frame.
    for (int y = 0; y < 8; ++y) {
        fx::runs(half, 8, 31);
        fx::runs(half, 8, 0);
    }
    struct Case {
        char const* name;
        std::optional<fx::Bytes> mask;
        std::size_t stride;
        std::size_t rows;
        std::size_t film_columns; // columns expected from the film
        std::size_t film_rows;
    };
    // With the mask, columns 8-15 are transparent and 16-19 lie outside the film, so 8 of the 20
    // columns change. The narrow target has room for 10 of the film's 16 columns, and the rest are
    // cut off.
    Case const cases[] = {
        { "mask", half, 20, 8, 8, 8 },
        { "opaque", std::nullopt, 20, 8, 16, 8 },
        { "opaque, fewer rows", std::nullopt, 20, 3, 16, 3 },
        { "opaque, narrow target", std::nullopt, 10, 8, 10, 8 },
    };
    for (auto const& c : cases) {
        auto s = HnmStream::open(c.name, fx::shared(fx::film(16, 8, four_frames(c.mask))));
        ASSERT_TRUE(s) << c.name;
        // The filler 0x1234 shows which pixels draw left alone, both under transparent runs and
        // beyond the film.
        std::vector<std::uint16_t> target(c.stride * c.rows, 0x1234);
        s->draw(target, c.stride, c.rows);
        // The frames are flat, so one pixel stands for the whole picture.
        std::uint16_t const film = s->video().frame()[0];
        for (std::size_t y = 0; y < c.rows; ++y)
            for (std::size_t x = 0; x < c.stride; ++x) {
                bool const from_film = x < c.film_columns && y < c.film_rows;
                EXPECT_EQ(target[y * c.stride + x], from_film ? film : 0x1234) << c.name << " at " << x << ", " << y;
            }
    }
}

TEST(HnmStream, HalfLevelsBlendAsTheCodecDoes)
{
    fx::Bytes mask;
    // A single run covers all 16 x 8 pixels and so crosses every row end. Level 16 lies between
    // transparent 0 and opaque 31, which forces a real blend.
    fx::runs(mask, 128, 16);
    auto s = HnmStream::open("half", fx::shared(fx::film(16, 8, four_frames(mask))));
    ASSERT_TRUE(s);
    // Both buffers start from the same grey, because a partial level mixes the film with what is
    // already in the target.
    std::vector<std::uint16_t> target(16 * 8, 0x7BEF), expected = target;
    s->draw(target, 16, 8);
    auto tables = quelvara_codecs::alpha::AlphaTables::create(false);
    // The expected picture comes from the codec's blend, fed with the stream's own picture and
    // runs. The test therefore holds draw to the codec's result and fixes no pixel values itself.
    ASSERT_TRUE(tables.blend(s->video().frame(), expected, *hnm_stream::alpha_runs(s->video()), 16, 8, 16));
    EXPECT_EQ(target, expected);
}

TEST(HnmStream, MasksThatRunPastTheFrameAreRefusedWithoutHarm)
{
    fx::Bytes long_mask;
    // The run claims 428 pixels in a frame of 128, so 300 of them have no place in the picture.
    fx::runs(long_mask, 128 + 300, 31);
    auto s = HnmStream::open("long.hnm", fx::shared(fx::film(16, 8, four_frames(long_mask))));
    // Opening succeeds in spite of the mask; the damage is reported when the frame is drawn.
    ASSERT_TRUE(s);
    std::vector<std::uint16_t> target(16 * 8, 0x1234);
    std::string log = quelvara_testing::warnings_while([&] { s->draw(target, 16, 8); });
    EXPECT_NE(log.find("long.hnm: corrupt frame"), std::string::npos) << log;
    // Coverage stops at the frame's last pixel.
    std::vector<std::uint8_t> cover(20 * 10, 7);
    hnm_stream::coverage(s->video(), cover, 20);
    for (std::size_t y = 0; y < 10; ++y)
        for (std::size_t x = 0; x < 20; ++x)
            EXPECT_EQ(cover[y * 20 + x], (x < 16 && y < 8) ? 1 : 0) << x << ", " << y;
}

TEST(HnmStream, CoverageFollowsTheRuns)
{
    fx::Bytes mask;
    fx::runs(mask, 3, 0);
    // Pixels 3 and 4 get the low level 5 and are still expected as covered: coverage asks whether
    // a level is above 0, not how strong it is.
    fx::runs(mask, 2, 5);
    fx::runs(mask, 16 * 8 - 5, 0);
    struct Case {
        char const* name;
        std::optional<fx::Bytes> mask;
        std::size_t stride;
        std::size_t rows;
        std::vector<std::size_t> marked;
    };
    // Without a mask each film pixel that fits is covered. The buffer has 2 rows of 18, so the
    // marks are 0-15 and 18-33; columns 16 and 17 of each row stay 0, and the film's other 6 rows
    // are dropped.
    std::vector<std::size_t> all;
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            all.push_back(y * 18 + x);
    Case const cases[] = {
        { "runs", mask, 18, 8, { 3, 4 } },
        { "no mask: the rectangle within the mask's rows", std::nullopt, 18, 2, all },
        { "film wider than the stride", mask, 15, 8, {} },
    };
    for (auto const& c : cases) {
        auto s = HnmStream::open(c.name, fx::shared(fx::film(16, 8, four_frames(c.mask))));
        ASSERT_TRUE(s);
        // The filler 9 is neither 0 nor 1, so an entry that coverage skips fails the check below.
        std::vector<std::uint8_t> cover(c.stride * c.rows, 9);
        hnm_stream::coverage(s->video(), cover, c.stride);
        std::vector<std::size_t> marked;
        for (std::size_t i = 0; i < cover.size(); ++i) {
            if (cover[i] == 1)
                marked.push_back(i);
            else
                EXPECT_EQ(cover[i], 0) << c.name;
        }
        EXPECT_EQ(marked, c.marked) << c.name;
    }
}

TEST(HnmStream, EdgesOfFullPictureFilms)
{
    constexpr std::uint32_t W = 640, H = 480;
    // The outer frames are empty, so a flag that comes back true can only stem from frame 1.
    auto shown = [&](fx::Bytes mask) {
        // Frame 0 covers nothing; frame 1 holds the mask under test.
        fx::Bytes empty;
        fx::runs(empty, std::uint64_t(W) * H, 0);
        return fx::film(W, H, { { 0, empty }, { 0, mask }, { 0, empty } });
    };
    struct Case {
        char const* name;
        fx::Bytes film;
        // The first flag is for column 0, the second for column 639. There is no value when the
        // data is not a 640x480 film.
        std::optional<std::pair<bool, bool>> edges;
    };
    fx::Bytes hidden_in_frame_0 = fx::column_mask(W, H, 0, 100, 31);
    fx::Bytes empty;
    fx::runs(empty, std::uint64_t(W) * H, 0);
    // A column counts from 25 covered pixels on: 24 are too few, and the level does not matter, as
    // the case with level 3 shows. Frame 0 is left out when others follow it, but a film of one
    // frame is judged by that frame.
    Case const cases[] = {
        { "25 pixels of column 0", shown(fx::column_mask(W, H, 0, 25, 31)), std::pair { true, false } },
        { "24 pixels of column 0", shown(fx::column_mask(W, H, 0, 24, 31)), std::pair { false, false } },
        { "25 pixels of column 639", shown(fx::column_mask(W, H, W - 1, 25, 3)), std::pair { false, true } },
        { "only in frame 0", fx::film(W, H, { { 0, hidden_in_frame_0 }, { 0, empty } }), std::pair { false, false } },
        { "no mask: the whole picture", fx::film(W, H, { { 0, {} }, { 0, {} } }), std::pair { true, true } },
        { "one frame", fx::film(W, H, { { 0, fx::column_mask(W, H, 0, 30, 31) } }), std::pair { true, false } },
        { "not 640x480", fx::film(16, 8, four_frames()), std::nullopt },
        { "not a film", fx::Bytes(100, 7), std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hnm_stream::video_edges(fx::shared(c.film)), c.edges) << c.name;
    // The stream keeps its answer.
    auto s = HnmStream::open("edges", fx::shared(shown(fx::column_mask(W, H, 0, 25, 31))));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->edges(), (std::pair { true, false }));
    EXPECT_EQ(s->edges(), (std::pair { true, false }));
}

TEST(HnmStream, DamagedFilmsGiveAnErrorOrEndInBoundedSteps)
{
    fx::Bytes whole = fx::film(16, 8, four_frames());
    // The cuts run from an empty film to one that lacks its last three bytes. Refusal by open is
    // as acceptable as a later stop.
    for (std::size_t cut : { std::size_t(0), std::size_t(40), std::size_t(64), std::size_t(70), whole.size() / 2, whole.size() - 3 }) {
        fx::Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        auto s = HnmStream::open("cut", fx::shared(part));
        if (!s)
            continue;
        // An intact film loops without end, so the count of 20 bounds the walk when a cut film
        // goes on playing.
        for (int i = 0; i < 20; ++i)
            if (!s->next_frame())
                break;
        // The frame number has to stay usable even after a step has failed.
        EXPECT_GE(s->frame(), 0) << cut;
    }
    // A null film is answered with an error, like damaged data.
    EXPECT_FALSE(HnmStream::open("none", nullptr));
    EXPECT_EQ(HnmStream::open("short", fx::shared(fx::Bytes(10, 0))).error().kind, quelvara_codecs::DecodeErrorKind::Truncated);
}

} // namespace

} // namespace dialog_hnm_stream_test
