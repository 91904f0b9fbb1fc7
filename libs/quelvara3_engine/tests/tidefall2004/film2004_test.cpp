// 2004 films: frames into RGB565 and XRGB pixels checked against ffmpeg's
// decoding of the same writer-made film, the clock rule, the end, a failed
// frame, looping, and Ogg film sound streamed into the mixer ahead of play.
#include "quelvara3_engine/tidefall2004/film2004.h"

#include "quelvara3_data/bink/yuv.h"
#include "quelvara_test_support/bink_writer.h"
#include "quelvara_test_support/vorbis_oracle.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tidefall2004_film2004_test {

namespace {

using namespace quelvara3_engine::film2004;
namespace bw = bink_writer;
namespace bink = quelvara3_data::bink;
using quelvara3_engine::core::Audio;

// A film of `frames` frames of every block kind, the DCT ones included.
std::vector<std::uint8_t> make_film(std::uint32_t width, std::uint32_t height, int frames, std::uint32_t seed)
{
    // The film depends on its arguments alone, so a failing picture can be made again from its
    // seed. The block choices draw from a generator seeded with another number than the style:
    // seed 77 gives 232.
    bw::FilmWriter writer(width, height, 'i', false, {}, bw::Style{seed, true});
    bw::Random r{seed * 3 + 1};
    // The first frame has no picture before it, so its list leaves out the kinds that build on the
    // previous frame, such as skip and motion. They come in from the second frame on.
    std::vector<int> const first = {bw::kFill, bw::kRaw, bw::kPattern, bw::kRun, bw::kLarge, bw::kIntra};
    std::vector<int> const later = {bw::kSkip, bw::kMotion, bw::kRun, bw::kResidue, bw::kIntra, bw::kFill, bw::kInter, bw::kRaw};
    std::vector<int> const subs = {bw::kRun, bw::kIntra, bw::kFill, bw::kPattern, bw::kRaw};
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, f == 0 ? first : later, subs);
        writer.add_frame(plan);
    }
    // Taken after the last `add_frame`, so the file holds all the planned frames.
    return writer.bytes();
}

// Writes the value in place, lowest byte first: 0x11223344 becomes 44 33 22 11. The four bytes
// from `at` on must already exist, as the vector is not made longer.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The frame rate words of the header.
std::vector<std::uint8_t> with_rate(std::vector<std::uint8_t> bytes, std::uint32_t num, std::uint32_t den)
{
    // The numerator goes to byte 28 and the denominator to byte 32. The film was passed by value,
    // so the caller can patch the same film again with another rate.
    put32(bytes, 28, num);
    put32(bytes, 32, den);
    return bytes;
}

// Moves its own copy into the shared, constant buffer. A caller that passes a named vector keeps
// it and can hand the same film to ffmpeg.
FilmBytes share(std::vector<std::uint8_t> bytes) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)); }

// ffmpeg's yuv420p planes of every frame, turned into pixels by the same
// conversion tables: the film must show exactly these, frame after frame.
template<class Pixel>
std::vector<std::vector<Pixel>> ffmpeg_pixels(std::vector<std::uint8_t> const& film, std::uint32_t w, std::uint32_t h)
{
    quelvara_testing::TempDir dir;
    auto in = dir.path() / "film.bik";
    auto raw = dir.path() / "film.yuv";
    quelvara_testing::write_file(in, film);
    // ffmpeg's error text is sent to standard output so that a failing check can print it from
    // `result.out`.
    auto result = quelvara_testing::run(fmt::format("ffmpeg -v error -nostdin -y -i {} -f rawvideo -pix_fmt yuv420p {} 2>&1",
        quelvara_testing::shell_quote(in.string()), quelvara_testing::shell_quote(raw.string())));
    EXPECT_EQ(result.exit_code, 0) << result.out;
    auto bytes = quelvara_testing::read_file(raw);
    // The chroma planes have half the size, rounded up. A 48 by 32 film has 24 by 16 chroma
    // samples, so a frame takes 1536 + 2 * 384 = 2304 bytes.
    std::size_t const cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::size_t const frame_size = w * h + 2 * cw * ch;
    std::vector<std::vector<Pixel>> out;
    // Steps through whole frames; a cut last one is left out. An empty output gives no pictures,
    // which the callers catch by checking the count.
    for (std::size_t at = 0; at + frame_size <= bytes.size(); at += frame_size) {
        std::span<const std::uint8_t> all(bytes.data() + at, frame_size);
        bink::YuvView view;
        // In yuv420p the whole Y plane comes first, then U, then V, with no padding, so the
        // strides are the plain plane widths.
        view.y = all.first(w * h);
        view.u = all.subspan(w * h, cw * ch);
        view.v = all.subspan(w * h + cw * ch, cw * ch);
        view.luma_stride = w;
        view.chroma_stride = cw;
        // The plane sizes are rounded up to even numbers, 47 to 48, while `width` and `height`
        // keep the visible size. For an even film the two are equal.
        view.plane_width = (w + 1) / 2 * 2;
        view.plane_height = (h + 1) / 2 * 2;
        view.width = w;
        view.height = h;
        std::vector<Pixel> pixels(std::size_t(w) * h);
        // The pixel's size picks the conversion. With `if constexpr` the branch for the other
        // pixel type is dropped from each instance, so its call need not fit this vector.
        if constexpr (sizeof(Pixel) == 2)
            bink::convert420_rgb565(bink::Lookup::rgb565(), view, pixels);
        else
            bink::convert420_xrgb8888(bink::Lookup::xrgb8888(), view, pixels);
        out.push_back(std::move(pixels));
    }
    return out;
}

// The parameter is the `xrgb` flag given to `Film::open`: true for 32-bit pixels, false for 16-bit
// ones.
class FilmPixels : public ::testing::TestWithParam<bool> {};

TEST_P(FilmPixels, FramesMatchFfmpegThroughTheFilm)
{
    if (!quelvara_testing::have_tool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    bool const xrgb = GetParam();
    // Even sizes: ffmpeg's chroma planes then match the decoder's crop.
    std::uint32_t const w = 48, h = 32;
    auto bytes = make_film(w, h, 4, 77);
    auto film = Film::open("intro.bik", share(bytes), xrgb, 10.0);
    ASSERT_TRUE(film.has_value());
    // A film fills the one buffer of its format and leaves the other empty. The size matters
    // below, where `std::equal` walks the film's buffer for the length of ffmpeg's picture.
    EXPECT_EQ(xrgb ? film->pixels32().size() : film->pixels16().size(), std::size_t(w) * h);
    EXPECT_TRUE(xrgb ? film->pixels16().empty() : film->pixels32().empty());
    std::size_t frames = 0;
    if (xrgb) {
        auto theirs = ffmpeg_pixels<std::uint32_t>(bytes, w, h);
        // Without this count an empty ffmpeg output would let the loop pass with nothing compared.
        ASSERT_EQ(theirs.size(), 4u);
        for (auto const& picture : theirs) {
            // `do_frame` decodes the current frame into the film's buffer and `advance` moves to
            // the next one, so the pixels must be compared between the two calls.
            ASSERT_TRUE(film->do_frame());
            EXPECT_TRUE(std::equal(picture.begin(), picture.end(), film->pixels32().begin())) << "frame " << frames + 1;
            film->advance();
            ++frames;
        }
    } else {
        auto theirs = ffmpeg_pixels<std::uint16_t>(bytes, w, h);
        ASSERT_EQ(theirs.size(), 4u);
        for (auto const& picture : theirs) {
            ASSERT_TRUE(film->do_frame());
            EXPECT_TRUE(std::equal(picture.begin(), picture.end(), film->pixels16().begin())) << "frame " << frames + 1;
            film->advance();
            ++frames;
        }
    }
    EXPECT_EQ(frames, 4u);
}

INSTANTIATE_TEST_SUITE_P(Formats, FilmPixels, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "xrgb8888" : "rgb565"; });

// Opening reads the film but decodes no frame: the buffer is black until the first `do_frame`, and
// the start time is kept as given.
TEST(Film, OpenStartsBlankAtFrameOne)
{
    auto film = Film::open("a.bik", share(make_film(16, 16, 2, 3)), false, 4.5);
    ASSERT_TRUE(film.has_value());
    EXPECT_EQ(film->frame(), 1u);
    EXPECT_EQ(film->base(), 0u);
    EXPECT_FALSE(film->decoded());
    EXPECT_EQ(film->start(), 4.5);
    EXPECT_TRUE(std::all_of(film->pixels16().begin(), film->pixels16().end(), [](auto p) { return p == 0; }));
}

TEST(Film, NotBinkIsTheReadersError)
{
    std::vector<std::uint8_t> junk(200, 'x');
    auto film = Film::open("junk.bik", share(junk), true, 0.0);
    ASSERT_FALSE(film.has_value());
    EXPECT_EQ(film.error(), bink::Error::NotBink);
    // This film is sound but for its rate. With a numerator of 0 there would be nothing to divide
    // by when a due time is worked out, so it is refused at opening.
    auto zero_rate = Film::open("rate.bik", share(with_rate(make_film(16, 16, 1, 5), 0, 1)), true, 0.0);
    ASSERT_FALSE(zero_rate.has_value());
    EXPECT_EQ(zero_rate.error(), bink::Error::InvalidFrameRate);
}

struct DueCase {
    std::uint32_t num, den;
    std::uint32_t frame;
    std::uint64_t due_ms;
};

TEST(Film, DueTimesFollowTheFrameRate)
{
    // A frame is due at (frame - 1) * 1000 * den / num milliseconds, rounded down. At 15/1, frame
    // 2 gives 66.67 and so 66. At 30000/1001, frame 31 gives 30 * 1001 / 30 = 1001 exactly.
    std::vector<DueCase> const cases = {
        {25, 1, 1, 0}, {25, 1, 2, 40}, {25, 1, 5, 160}, {15, 1, 2, 66}, {15, 1, 3, 133}, {30000, 1001, 2, 33}, {30000, 1001, 31, 1001},
    };
    // Forty frames, because the cases go up to frame 31. `advance` does not pass the last frame,
    // so the loop below would not end for a frame the film lacks.
    auto bytes = make_film(16, 16, 40, 9);
    for (auto const& c : cases) {
        auto film = Film::open("f.bik", share(with_rate(bytes, c.num, c.den)), false, 0.0);
        ASSERT_TRUE(film.has_value());
        // Advancing needs no decoding, so the frame number can be moved on its own.
        while (film->frame() < c.frame)
            film->advance();
        EXPECT_EQ(film->due_ms(), c.due_ms) << c.num << "/" << c.den << " frame " << c.frame;
    }
}

TEST(Film, ClockRule)
{
    auto film = Film::open("f.bik", share(with_rate(make_film(16, 16, 3, 11), 15, 1)), false, 100.0);
    ASSERT_TRUE(film.has_value());
    // The clock is in seconds and the film started at 100.0, so this is 0 ms, the moment frame 1
    // is due.
    EXPECT_TRUE(film->is_due(100.0));
    EXPECT_TRUE(film->is_due(50.0)); // a clock before the start counts as 0 ms: frame 1 only
    ASSERT_TRUE(film->do_frame());
    EXPECT_FALSE(film->is_due(200.0)); // decoded: nothing due until the advance
    ASSERT_TRUE(film->advance());
    // Frame 2 is due 66 ms after the start. 65 ms is too early, and a clock before the start
    // counts as 0 ms, which is earlier still.
    EXPECT_FALSE(film->is_due(100.065));
    EXPECT_FALSE(film->is_due(50.0));
    // The half millisecond above 66 keeps the check clear of rounding: 100.066 minus 100.0 in
    // doubles can land just under 0.066.
    EXPECT_TRUE(film->is_due(100.0665));
}

TEST(Film, EndOfFilm)
{
    // One frame: due at once; the advance after it reports the end.
    auto one = Film::open("one.bik", share(make_film(16, 16, 1, 13)), true, 0.0);
    ASSERT_TRUE(one.has_value());
    EXPECT_TRUE(one->is_due(0.0));
    EXPECT_TRUE(one->do_frame());
    // On the last frame `advance` answers false and changes nothing: the number stays 1 and the
    // frame still counts as decoded, so it does not fall due again.
    EXPECT_FALSE(one->advance());
    EXPECT_EQ(one->frame(), 1u);
    EXPECT_TRUE(one->decoded());
    // Decoding past the end keeps answering false and keeps `decoded`.
    EXPECT_FALSE(one->do_frame());
    EXPECT_TRUE(one->decoded());
    EXPECT_FALSE(one->do_frame());
}

TEST(Film, FailedFrameEndsTheFilm)
{
    auto bytes = make_film(32, 32, 4, 17);
    // Frame 3 reaches past the end of the cut file.
    std::size_t const third = bytes[44 + 8] | bytes[44 + 9] << 8 | bytes[44 + 10] << 16 | std::size_t(bytes[44 + 11]) << 24;
    // The entry read above is frame 3's place in the file. Its lowest bit is a flag and no part of
    // the offset, so it is cleared: an entry of 1001 means byte 1000. The file is then cut to 1002
    // bytes, which leaves frames 1 and 2 whole and two bytes of frame 3.
    bytes.resize((third & ~std::size_t(1)) + 2);
    // Opening still succeeds, although the index points past the end; the damage shows when frame
    // 3 is decoded.
    auto film = Film::open("cut.bik", share(bytes), false, 0.0);
    ASSERT_TRUE(film.has_value());
    EXPECT_TRUE(film->do_frame());
    film->advance();
    EXPECT_TRUE(film->do_frame());
    film->advance();
    EXPECT_FALSE(film->do_frame());
    // The failed frame is marked as decoded all the same, so the clock rule does not ask for it
    // again.
    EXPECT_TRUE(film->decoded());
    film->advance();
    EXPECT_FALSE(film->do_frame()); // the reader stays at its end
}

TEST(Film, LoopingContinuesTheDueTimes)
{
    auto film = Film::open("loop.bik", share(make_film(16, 16, 3, 19)), false, 0.0);
    ASSERT_TRUE(film.has_value());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(film->do_frame());
        film->advance();
    }
    EXPECT_FALSE(film->advance());
    // Goes back to frame 1 and adds the three frames of the finished pass to `base`. The due time
    // counts both, (3 + 1 - 1) * 40 = 120 ms, so the second pass follows on from the first with no
    // gap and the start time need not move.
    film->restart_pass();
    EXPECT_EQ(film->frame(), 1u);
    EXPECT_EQ(film->base(), 3u);
    EXPECT_EQ(film->due_ms(), 120u); // 3 frames at 25 fps
    EXPECT_FALSE(film->is_due(0.119));
    EXPECT_TRUE(film->is_due(0.120));
    EXPECT_TRUE(film->do_frame()); // the second pass decodes again
}

// ---- Film sound ----

struct Sound {
    std::vector<std::uint8_t> ogg;
    std::size_t frames = 0;
};

Sound make_sound(std::size_t channels, std::uint32_t rate, double seconds)
{
    quelvara_testing::TempDir dir;
    auto pcm = vorbis_oracle::make_pcm(channels, rate, seconds, 5);
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(vorbis_oracle::encode(dir, "s.ogg", pcm, channels, rate, 2));
    Sound s;
    s.ogg = quelvara_testing::read_file(dir / "s.ogg");
    // The length is taken from oggdec's output and not from the PCM that went in, so it is the
    // decoder's own count. Samples are interleaved: 200 stereo samples are 100 frames.
    s.frames = vorbis_oracle::oggdec(dir, "s.ogg").size() / channels;
    return s;
}

// Plays `frames` frames of the mixer at the channel's own rate.
void play(Audio& audio, std::size_t frames, std::uint32_t rate)
{
    // The mixer writes two output channels whatever the source has. The sound itself is thrown
    // away; what the tests need is that the play position moves on. Mixing at the channel's own
    // rate makes one output frame use up one source frame.
    std::vector<float> out(frames * 2);
    audio.fill(out, rate, 2);
}

TEST(FilmSound, NotOggLeavesTheChannelAlone)
{
    Audio audio;
    // Something is already playing on the channel, so a failed opening that stopped or replaced it
    // would show.
    audio.play(0, 22050, 1, std::make_shared<const std::vector<std::int16_t>>(100, 5), false, {});
    auto sound = FilmSound::open(audio, 0, std::vector<std::uint8_t>(300, 'B'), 1.0f);
    EXPECT_FALSE(sound.has_value());
    EXPECT_TRUE(audio.is_playing(0));
}

TEST(FilmSound, StaysOneLookAheadInFront)
{
    if (!quelvara_testing::have_tool("oggenc"))
        GTEST_SKIP() << "oggenc is not installed";
    auto s = make_sound(2, 44100, 3.0);
    Audio audio;
    auto sound = FilmSound::open(audio, 0, s.ogg, 0.5f);
    ASSERT_TRUE(sound.has_value());
    // The first pump reads whole pieces of at most 4,096 frames up to the look-ahead.
    EXPECT_GE(sound->fed(), kLookAhead);
    // Feeding stops once the total reaches the play position plus the look-ahead. The last piece
    // may go past that mark, but by less than one piece of `kReadFrames`.
    EXPECT_LT(sound->fed(), kLookAhead + kReadFrames);
    EXPECT_EQ(audio.played(0), 0u);
    play(audio, 10000, 44100);
    ASSERT_EQ(audio.played(0), 10000u);
    // With 10,000 frames played, the target has moved up by the same 10,000, and one pump catches
    // up with it.
    EXPECT_TRUE(sound->pump(audio));
    EXPECT_GE(sound->fed(), 10000 + kLookAhead);
    EXPECT_LT(sound->fed(), 10000 + kLookAhead + kReadFrames);
    // Played out to the end: every frame oggdec gives is fed, then the end.
    int guard = 0;
    // Pumps before playing, so the channel is topped up first. A turn plays a tenth of a second,
    // so three seconds take some thirty turns; the guard of 1,000 ends the loop if the end is not
    // reported.
    while (sound->pump(audio) && guard++ < 1000)
        play(audio, 4410, 44100);
    EXPECT_TRUE(sound->ended());
    EXPECT_EQ(sound->fed(), s.frames);
    EXPECT_FALSE(audio.is_playing(0));
    // After the end a further pump keeps answering false.
    EXPECT_FALSE(sound->pump(audio));
}

TEST(FilmSound, MonoStreamAndAChannelEmptiedBySomeoneElse)
{
    if (!quelvara_testing::have_tool("oggenc"))
        GTEST_SKIP() << "oggenc is not installed";
    auto s = make_sound(1, 22050, 4.0);
    Audio audio;
    auto sound = FilmSound::open(audio, 15, s.ogg, 1.0f);
    ASSERT_TRUE(sound.has_value());
    play(audio, 1000, 22050);
    EXPECT_EQ(audio.played(15), 1000u); // one sample a frame
    // Stops the channel behind the film sound's back; `sound` is not told.
    audio.stop(15);
    std::uint64_t const fed = sound->fed();
    // Nothing plays: the target stays at the look-ahead, which is reached.
    EXPECT_TRUE(sound->pump(audio));
    // A second pump in a row shows that the total does not creep up while the channel is silent.
    // It still answers true, as the stream has not come to its end.
    EXPECT_TRUE(sound->pump(audio));
    EXPECT_EQ(sound->fed(), std::max<std::uint64_t>(fed, kLookAhead));
}

} // namespace

} // namespace tidefall2004_film2004_test
