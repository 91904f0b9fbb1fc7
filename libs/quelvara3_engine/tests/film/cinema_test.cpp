// The film player of game 3 on its own: opening errors (frame rate, bytes
// that are no film), a film cut in its middle, frames and the sound clock,
// the stretch of a film over the screen with and without transition
// sprites, the intro lists and the film sound's gain.
#include "quelvara3_engine/film/cinema.h"
#include "quelvara3_engine/film/films.h"
#include "quelvara3_engine/film/stretch.h"

#include "../core/game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace film_cinema_test {

namespace {

using namespace quelvara3_engine;
using film::Cinema;
using film::CinemaError;
using quelvara_codecs::DecodeError;
using quelvara_codecs::DecodeErrorKind;

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A path that cannot be opened gives an empty buffer and no error, so a missing film shows up
// later as a failed open in the test that asked for it.
Bytes read(std::filesystem::path const& path)
{
    // Binary mode keeps the bytes as stored; a text-mode stream may translate line ends on some
    // platforms and damage the film.
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One world is built before the first test of the suite and shared by all its tests, which only
// read files from it. film() dereferences that world, so it works only between the suite's set-up
// and tear-down.
struct Films : ::testing::Test {
    static void SetUpTestSuite() { world = std::make_unique<core::test_world::World>("--cfg absent"); }
    static void TearDownTestSuite() { world.reset(); }
    static Bytes film(std::string_view path) { return read(world->datas(path)); }
    static inline std::unique_ptr<core::test_world::World> world;
};

TEST_F(Films, OpeningErrorsSayWhichAndWhy)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const intro = film("hnm/intro.hnm");
    struct Case {
        char const* what;
        Bytes bytes;
        std::int32_t rate;
        CinemaError error;
        char const* message;
    };
    // The parentheses matter: (200, 0x41) makes 200 equal bytes, where braces would make a vector
    // of just two elements.
    auto const junk = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(200, 0x41));
    auto const empty = std::make_shared<const std::vector<std::uint8_t>>();
    // The third case is wrong in both rate and bytes and must report the rate, which pins the
    // order of the checks. The last two use accepted rates, 15 and 25, so that the bytes are
    // looked at.
    Case const cases[] = {
        { "rate 24", intro, 24, CinemaError::frame_rate(24), "frame rate incorrect (24)" },
        { "rate 0", intro, 0, CinemaError::frame_rate(0), "frame rate incorrect (0)" },
        { "rate checked first", junk, -3, CinemaError::frame_rate(-3), "frame rate incorrect (-3)" },
        { "not HNM6", junk, 15, CinemaError::decode_error("x.hnm", DecodeErrorKind::NotHnm6), "x.hnm: NotHnm6" },
        { "empty", empty, 25, CinemaError::decode_error("x.hnm", DecodeErrorKind::Truncated), "x.hnm: Truncated" },
    };
    for (auto const& c : cases) {
        auto opened = Cinema::open_depth("x.hnm", c.bytes, c.rate, false);
        ASSERT_FALSE(opened) << c.what;
        EXPECT_EQ(opened.error(), c.error) << c.what;
        EXPECT_EQ(opened.error().message(), c.message) << c.what;
    }
    EXPECT_EQ(CinemaError::not_found("hnm/a.hnm").message(), "hnm/a.hnm: not found");
    // The chunk number is printed in decimal: 0x4142 is 16706.
    EXPECT_EQ(film::debug_form(DecodeError::unexpected_chunk(0x4142)), "UnexpectedChunk(16706)");
    EXPECT_EQ(film::debug_form(DecodeError::bitstream("bad run")), "Bitstream(\"bad run\")");
}

TEST_F(Films, PlaysEveryFrameInBothDepthsThenEnds)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // Each depth needs its own Cinema, since the loop plays it to its end.
    for (bool is32 : { false, true }) {
        auto cinema = Cinema::open_depth("intro.hnm", film("hnm/intro.hnm"), 15, is32);
        ASSERT_TRUE(cinema);
        EXPECT_EQ(cinema->is32(), is32);
        EXPECT_EQ(cinema->width(), 320u);
        EXPECT_EQ(cinema->height(), 160u);
        EXPECT_EQ(cinema->frame_count(), 16u);
        EXPECT_FALSE(cinema->sound());
        EXPECT_EQ(cinema->frames_shown(), 0u);
        // The due time counts whole milliseconds, so the sixteenth frame gives 16 * 66 = 1056 ms,
        // not the 1066 ms of an exact fifteenth of a second.
        for (std::uint32_t k = 1; k <= 16; ++k) {
            ASSERT_TRUE(cinema->advance()) << k;
            EXPECT_EQ(cinema->frames_shown(), k);
            // Without sound a frame lasts 66 ms.
            EXPECT_EQ(cinema->next_due_ms(), 66u * k);
        }
        // Only the buffer of the chosen depth is filled, one element per pixel; the other stays
        // empty.
        EXPECT_EQ(is32 ? cinema->frame32().size() : cinema->frame16().size(), 320u * 160u);
        EXPECT_TRUE(is32 ? cinema->frame16().empty() : cinema->frame32().empty());
        // advance() returns false both at the regular end and on a decoding error. take_failure()
        // tells them apart: here it has nothing to give.
        EXPECT_FALSE(cinema->advance());
        EXPECT_TRUE(cinema->ended());
        EXPECT_FALSE(cinema->take_failure());
        EXPECT_FALSE(cinema->advance());
        EXPECT_EQ(cinema->frames_shown(), 16u);
    }
}

TEST_F(Films, SoundFollowsTheFilmsOwnClock)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto cinema = Cinema::open_depth("cine001.hnm", film("loc/hnm/HNM640/eng/hoggar/cine001.hnm"), 15, false);
    ASSERT_TRUE(cinema);
    ASSERT_TRUE(cinema->sound());
    EXPECT_EQ(cinema->sound()->rate, 22050u);
    EXPECT_EQ(cinema->sound()->channels, 1u);
    ASSERT_TRUE(cinema->advance());
    // The first frame brings the sound of 32 frames.
    auto const first = cinema->take_samples();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.size() % 32, 0u);
    // The sound is mono, so a count of samples divided by the rate is directly a time.
    auto const per_frame = first.size() / 32;
    // Multiplying before dividing keeps the milliseconds: 1470 samples would give 1470 * 1000 /
    // 22050 = 66, while 1470 / 22050 alone is 0 in integers.
    EXPECT_EQ(cinema->next_due_ms(), per_frame * 1000 / 22050);
    // Taking the samples empties the queue, so the same sound is not handed out twice.
    EXPECT_TRUE(cinema->take_samples().empty());
    ASSERT_TRUE(cinema->advance());
    // The second frame adds the sound of one frame, which makes 33 frames of sound for 2 frames
    // shown: the sound keeps its lead of 31 frames.
    EXPECT_EQ(cinema->take_samples().size(), per_frame);
}

TEST_F(Films, AFilmCutInItsMiddleEndsWithItsDecodeError)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto cinema = Cinema::open_depth("cine003.hnm", film("hnm/HNM640/hoggar/cine003.hnm"), 15, true);
    ASSERT_TRUE(cinema);
    std::uint32_t frames = 0;
    // The bound of 10 stops the loop if the film unexpectedly keeps playing; normally the second
    // advance() fails and leaves the count at 1.
    while (cinema->advance() && frames < 10)
        ++frames;
    EXPECT_EQ(frames, 1u);
    EXPECT_TRUE(cinema->ended());
    // The failure is handed over once: a second take_failure() returns nothing, though the film
    // stays ended.
    auto const failure = cinema->take_failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, CinemaError::Kind::Decode);
    EXPECT_EQ(failure->name, "cine003.hnm");
    EXPECT_FALSE(cinema->take_failure());
    EXPECT_FALSE(cinema->advance());
}

// A 640 x 320 film whose pixel (x, y) is y * 1000 + x + 1 (no zero pixel).
std::vector<std::uint32_t> numbered(std::uint32_t w, std::uint32_t h)
{
    // Widening before the multiplication keeps the size from overflowing 32 bits. The pixel values
    // are distinct for widths up to 1000, so a value names its film row and column.
    std::vector<std::uint32_t> out(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            out[std::size_t(y) * w + x] = y * 1000 + x + 1;
    return out;
}

TEST(FilmStretch, WideFilmOnA4To3ScreenGetsBlackBands)
{
    auto const frame = numbered(640, 320);
    // The filler 7 differs from black, so the bands must really be written, not merely left
    // untouched.
    std::vector<std::uint32_t> screen(640 * 480, 7);
    film::stretch_video(frame, 640, 320, screen, 640, 480);
    // g = 480 rows, top = -80: screen row i shows film row i - 80.
    for (std::uint32_t i : { 0u, 40u, 79u, 400u, 479u })
        EXPECT_EQ(screen[std::size_t(i) * 640 + 5], 0u) << i;
    EXPECT_EQ(screen[80 * 640 + 0], 1u);
    EXPECT_EQ(screen[80 * 640 + 639], 640u);
    // Screen row 399 is film row 319, the last one; row 400 is already in the lower band.
    EXPECT_EQ(screen[399 * 640 + 3], 319u * 1000 + 4);

    // 800 x 600: row i shows film row -80 + i * 480 / 600, column j film column j * 640 / 800.
    std::vector<std::uint32_t> big(800 * 600, 7);
    film::stretch_video(frame, 640, 320, big, 800, 600);
    // Row 99 gives 99 * 480 / 600 = 79, film row -1, still black; row 100 gives 80, film row 0.
    EXPECT_EQ(big[99 * 800 + 10], 0u);
    EXPECT_EQ(big[100 * 800 + 0], 1u);
    EXPECT_EQ(big[100 * 800 + 799], 640u);
    // Row 300 shows film row -80 + 240 = 160 and column 401 shows film column 320 (320.8 cut), so
    // the pixel is 160321.
    EXPECT_EQ(big[300 * 800 + 401], (-80 + 300 * 480 / 600) * 1000u + 401u * 640 / 800 + 1);
    EXPECT_EQ(big[499 * 800 + 0], 319u * 1000 + 1);
    EXPECT_EQ(big[500 * 800 + 0], 0u);
}

TEST(FilmStretch, TallFilmShowsItsMiddleAndBadSizesDrawNothing)
{
    // A 4:3 film fills the screen; a taller one shows its middle rows.
    std::vector<std::uint16_t> frame(64 * 64);
    // Each pixel holds its row number plus one, so a screen pixel tells which film row it came
    // from.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>(i / 64 + 1);
    std::vector<std::uint16_t> screen(64 * 48, 9);
    film::stretch_video(frame, 64, 64, screen, 64, 48);
    EXPECT_EQ(screen[0], 1u + 8);        // top = (64 - 48) / 2
    // Screen row 47 shows film row 47 + 8 = 55, whose value is 56.
    EXPECT_EQ(screen[47 * 64], 47u + 9); // the last row of the window
    // Buffers shorter than their sizes are left alone.
    std::vector<std::uint16_t> small(10, 9);
    // Three calls that must draw nothing: a target of 10 pixels where 3072 are needed, a source of
    // 100 where 4096 are needed, and a film of width 0.
    film::stretch_video(frame, 64, 64, small, 64, 48);
    film::stretch_video(std::span<const std::uint16_t>(frame).first(100), 64, 64, screen, 64, 48);
    EXPECT_EQ(small, std::vector<std::uint16_t>(10, 9));
    EXPECT_EQ(screen[0], 1u + 8);
    film::stretch_video(frame, 0, 64, screen, 64, 48);
    EXPECT_EQ(screen[0], 1u + 8);
}

TEST_F(Films, TransitionSpritesAreDrawnOnACopyOfTheFrame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // GUID001002.spr: sprite k is a 16 x 8 rectangle at (10 + 20k, 20).
    auto const bytes = film("spf/SPF640/inter/GUID001002.spr");
    auto bank = quelvara3_data::spr::Bank::parse(*bytes, false);
    ASSERT_TRUE(bank);
    std::vector<core::travel::BankRef> const banks { std::make_shared<const quelvara3_data::spr::Bank>(std::move(*bank)) };
    // Film and target have the same 4:3 size, so pixels map one to one and the sprite coordinates
    // can be checked directly.
    std::vector<std::uint16_t> const frame(64 * 48, 0x1234);
    std::vector<std::uint16_t> plain(64 * 48), none(64 * 48), first(64 * 48), second(64 * 48);
    film::video_frame(frame, 64, 48, {}, 1, plain, 64, 48);
    EXPECT_EQ(plain, frame);
    film::video_frame(frame, 64, 48, banks, 0, none, 64, 48);
    EXPECT_EQ(none, frame); // frame number 0 draws no sprite
    film::video_frame(frame, 64, 48, banks, 1, first, 64, 48);
    film::video_frame(frame, 64, 48, banks, 2, second, 64, 48);
    // Frame number n draws sprite n - 1 alone. Pixel (12, 22) lies in sprite 0, which spans
    // columns 10 to 25, and (32, 22) in sprite 1, columns 30 to 45.
    EXPECT_NE(first[22 * 64 + 12], 0x1234);
    EXPECT_EQ(first[22 * 64 + 32], 0x1234);
    EXPECT_EQ(second[22 * 64 + 12], 0x1234);
    EXPECT_NE(second[22 * 64 + 32], 0x1234);
    EXPECT_EQ(first[40 * 64 + 60], 0x1234);
    // The film's own frame is never drawn on.
    EXPECT_EQ(frame, std::vector<std::uint16_t>(64 * 48, 0x1234));
}

TEST(FilmIntro, ListsByLanguage)
{
    using film::IntroVideo;
    using V = std::vector<IntroVideo>;
    // std::span has no equality operator, so the lists are copied into vectors to compare them.
    auto list = [](std::span<const IntroVideo> s) { return V(s.begin(), s.end()); };
    V const plain { { "intro.hnm", 15 } };
    EXPECT_EQ(list(film::intro_videos("eng")), plain);
    EXPECT_EQ(list(film::intro_videos("fr")), plain);
    // The language must match as a whole: "usaa" does not get the list of "usa".
    EXPECT_EQ(list(film::intro_videos("usaa")), plain);
    EXPECT_EQ(list(film::intro_videos("usa")), (V { { "intro_usa.hnm", 15 } }));
    EXPECT_EQ(list(film::intro_videos_cd("usa")), plain);
    // Order and rate belong to the list: the second Russian film runs at 25, and the common intro
    // comes last, whereas the other longer lists here start with it.
    EXPECT_EQ(list(film::intro_videos("rus")), (V { { "intro_rus1.hnm", 15 }, { "intro_rus2.hnm", 25 }, { "intro.hnm", 15 } }));
    EXPECT_EQ(list(film::intro_videos_cd("rus")), plain);
    EXPECT_EQ(list(film::intro_videos_cd("gre")), (V { { "intro.hnm", 15 }, { "intro_gre1.hnm", 15 }, { "intro_gre2.hnm", 15 } }));
    EXPECT_EQ(list(film::intro_videos_cd("ger")), (V { { "intro.hnm", 15 }, { "intro_ger.hnm", 15 } }));
    EXPECT_EQ(list(film::intro_videos("ita")), (V { { "intro.hnm", 15 }, { "intro_ita.hnm", 15 } }));
    EXPECT_EQ(list(film::intro_videos_cd("ita")), plain);
    EXPECT_EQ(list(film::intro_videos("cze")), (V { { "intro.hnm", 15 }, { "intro_cze.hnm", 15 } }));
}

TEST(FilmSound, GainOfGame3AndOfThe2004Edition)
{
    // Volume 99 stays just below full gain: 99 * 655 = 64845 out of 65535. With the flag set, the
    // volume is divided by 99 instead and reaches exactly 1.
    EXPECT_EQ(film::film_gain(99, false), 99.0f * 655.0f / 65535.0f);
    EXPECT_NEAR(film::film_gain(99, false), 0.98947, 1e-5);
    EXPECT_EQ(film::film_gain(0, false), 0.0f);
    EXPECT_EQ(film::film_gain(99, true), 1.0f);
    EXPECT_EQ(film::film_gain(50, true), 50.0f / 99.0f);
}

} // namespace

} // namespace film_cinema_test
