// Game 5's films: the frames shown of films of 2 and 100 frames in both
// states of the film-end switch, the paper back and its rectangle, the
// subtitles, the music's mute and ducking, and the warnings.
#include "g5world_fixture.h"

#include "quelvara_test_support/bink_films.h"

#include "quelvara_data/files.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quelvara5_films_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace texts = quelvara3_engine::quelvara5_texts;

// The generated tree's scene, paper and film sound, and films of the Bink
// writer ("f2", "f100", "intro" of 2, 100 and 30 frames at 25 a second).
std::shared_ptr<quelvara_data::MemFiles> media()
{
    // Tests add to or overwrite what this returns: Warnings puts a damaged paper over the listed
    // one, and BinkSoundOnItsChannel adds a film with sound.
    auto files = g5world::files_of({ "datas/scenes/village.wam", "datas/warps/village_0.jp6", "datas/sprites2d/fx/oldpaper.tga",
        "datas/sounds/video/en/intro.ogg" });
    // Only "intro" has an Ogg track beside it, so f2 and f100 play without a film sound. The 16 x
    // 16 size matters too: the picture checks index the film's pixels by rows of 16.
    files->insert("datas/videos/f2.bik", bink_films::head_film(16, 16, 2, { 0 }));
    files->insert("datas/videos/f100.bik", bink_films::head_film(16, 16, 100, { 0 }));
    files->insert("datas/videos/intro.bik", bink_films::head_film(16, 16, 30, { 0 }));
    // The file exists but holds no Bink film, so opening it gets past "not found" and fails on the
    // content.
    files->insert("datas/videos/broken.bik", std::vector<std::uint8_t>(64, 'x'));
    return files;
}

// A film of `frames` frames with one Bink audio track (DCT, mono).
std::vector<std::uint8_t> sounding_film(int frames)
{
    namespace bw = bink_writer;
    bw::TrackSpec const track { 22050, 0x1000 };
    bw::FilmWriter writer(32, 16, 'g', false, { track }, bw::Style { 1, true });
    // One generator with a fixed seed feeds planes and audio in turn, so each run writes the same
    // film. Drawing in another order would change everything after that point.
    bw::Random r { 1 };
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, { bw::kFill, bw::kRaw });
        plan.audio.push_back(bw::write_audio_packet(bw::random_audio_blocks(track, 1, r), true, bw::audio_layout(track).frame_length));
        writer.add_frame(plan);
    }
    return writer.bytes();
}

// Frames of the stage until the film has ended; the frames decoded by then.
std::uint32_t play_out(Stage& stage, double dt = 0.01)
{
    // The count is kept in a local because the film's state is let go when the film ends. It
    // starts from the present value since video_play has already decoded frame 1.
    std::uint32_t shown = stage.film().frames_shown;
    // The limit keeps a film that never ends from hanging the test. It allows 1000 s of steps,
    // while the longest film here, 100 frames at 25 a second, lasts 4 s.
    for (int i = 0; i < 100000 && !stage.take_film_ended(); ++i) {
        // At the default dt of 0.01 s a frame of 0.04 s takes four steps, so no step has to show
        // two frames and the count misses none.
        stage.update_start(dt, false);
        if (stage.film().film)
            shown = stage.film().frames_shown;
    }
    return shown;
}

// The switch decides how much of a film's tail is seen. With Fixes::original() the film of 100
// frames stops after 98 and the one of 2 after its first; with the default Fixes all frames are
// shown.
TEST(Q5Films, FramesShownUnderBothSwitchStates)
{
    struct Case {
        char const* film;
        Fixes fixes;
        std::uint32_t shown;
    };
    Case const cases[] = {
        { "f2", Fixes::original(), 1 },
        { "f2", Fixes {}, 2 },
        { "f100", Fixes::original(), 98 },
        { "f100", Fixes {}, 100 },
    };
    for (auto const& c : cases) {
        Stage stage(media());
        // The switch is set before the film starts, because video_play itself takes the first step
        // and can already mark a short film as finished.
        stage.set_fixes(c.fixes);
        ASSERT_TRUE(stage.video_play(c.film)) << c.film;
        EXPECT_EQ(stage.film().frames_shown, 1u); // frame 1 at once
        EXPECT_EQ(play_out(stage), c.shown) << c.film << " " << int(c.fixes.film_end);
        // The end of the film drops the decoder, so anything wanted from it must be read before
        // the last step.
        EXPECT_FALSE(stage.film().film);
    }
}

// No update_start is called here: video_play alone decodes frame 1, moves next_frame to 2 and sets
// finished. The mark is separate from the film's removal, so the state can still be read.
TEST(Q5Films, TwoFramesFinishAfterTheFirstStepInTheOriginal)
{
    Stage stage(media());
    stage.set_fixes(Fixes::original());
    ASSERT_TRUE(stage.video_play("f2"));
    EXPECT_TRUE(stage.film().finished);
    EXPECT_EQ(stage.film().next_frame, 2u);
}

// Without a rectangle the film takes the whole picture and the music is muted, not ducked. The
// answer Wait holds the script until the film is over.
TEST(Q5Films, FullScreenMutesTheMusic)
{
    Stage stage(media());
    auto answer = stage.call(engine::calls::VideoPlay { "intro", std::nullopt });
    EXPECT_EQ(answer.kind, engine::Answer::Kind::Wait);
    EXPECT_TRUE(stage.music().level.muted);
    EXPECT_EQ(stage.film().rect, (PictureRect { 0, 0, 1024, 576 }));
    std::vector<std::uint32_t> picture(kWidth * kHeight, 1u);
    stage.render_with(picture, true);
    // Every pixel is the 16 x 16 film's, blown up.
    auto const pixels = stage.film().film->pixels32();
    EXPECT_EQ(picture[0], pixels[0]);
    // The picture's last pixel (1023, 575) takes the film's last one (15, 15), so the scaling
    // reaches both far edges.
    EXPECT_EQ(picture[575 * kWidth + 1023], pixels[15 * 16 + 15]);
    // Scaling picks one source pixel and rounds down, with no blending. For (700, 100) the row is
    // 1600 / 576 = 2 and the column 11200 / 1024 = 10, which makes pixel 2 * 16 + 10 = 42.
    EXPECT_EQ(picture[100 * kWidth + 700], pixels[(16 * 100 / 576) * 16 + 16 * 700 / 1024]);
    play_out(stage);
    EXPECT_FALSE(stage.music().level.muted);
}

// With a rectangle the film plays on a paper back laid over the view, and the music is ducked, not
// muted. The view has to be loaded first, as the blend outside the rectangle is checked against
// it.
TEST(Q5Films, PaperBackRectangleAndDucking)
{
    Stage stage(media());
    ASSERT_TRUE(stage.load_view("village", 0));
    std::vector<std::uint32_t> view(kWidth * kHeight, 0u);
    // Rendered before the film starts, this is the reference for the blend; later pictures already
    // have the paper over them.
    ASSERT_TRUE(stage.render_view(view));
    // The call gives top, left, bottom, right, while PictureRect holds left, top, right, bottom.
    // So { 100, 200, 400, 800 } becomes { 200, 100, 800, 400 }.
    auto answer = stage.call(engine::calls::VideoPlay { "intro", std::array<std::int32_t, 4> { 100, 200, 400, 800 } });
    EXPECT_EQ(answer.kind, engine::Answer::Kind::Wait);
    EXPECT_EQ(stage.film().paper_rect, (PictureRect { 200, 100, 800, 400 }));
    EXPECT_FALSE(stage.music().level.muted);
    // ducks counts the holds on the music, so each paper film has to give back exactly one when it
    // ends.
    EXPECT_EQ(stage.music().level.ducks, 1u);
    EXPECT_TRUE(stage.music().level.fading);
    ASSERT_TRUE(stage.film().paper);

    std::vector<std::uint32_t> picture(kWidth * kHeight, 0u);
    stage.render_with(picture, true);
    auto const pixels = stage.film().film->pixels32();
    // Inside the rectangle the film, from x 200 to 800 and y 100 to 400.
    EXPECT_EQ(picture[100 * kWidth + 200], pixels[0]);
    // The right and bottom sides are exclusive: 799 and 399 are the last column and row that show
    // the film.
    EXPECT_EQ(picture[399 * kWidth + 799], pixels[15 * 16 + 15]);
    // Outside it the view blended with the paper (64 x 36, texel (4x, 7y, 200)).
    for (auto [x, y] : { std::pair<std::size_t, std::size_t> { 10, 20 }, { 900, 500 }, { 199, 99 } }) {
        std::uint32_t const v = view[y * kWidth + x];
        // The paper is stretched 16 times each way, again rounding down. At (900, 500) this gives
        // texel (56, 31), whose colour is (224, 217, 200).
        std::uint32_t const tx = std::uint32_t(x * 64 / 1024);
        std::uint32_t const ty = std::uint32_t(y * 36 / 576);
        std::uint32_t const paper[3] = { 4 * tx, 7 * ty, 200 };
        // Alpha takes only the view's share and nothing from the paper, so an opaque 255 comes out
        // as 255 * 106 / 256 = 105.
        std::uint32_t expected = (((v >> 24) & 0xFF) * 106 / 256) << 24;
        // The weights 106 and 150 add up to 256, and the sum is divided once at the end. A view
        // blue of 100 over the paper's 200 gives (10600 + 30000) / 256 = 158; dividing each part
        // first could lose one.
        for (int k = 0; k < 3; ++k)
            expected |= ((((v >> (16 - 8 * k)) & 0xFF) * 106 + paper[k] * 150) / 256) << (16 - 8 * k);
        EXPECT_EQ(picture[y * kWidth + x], expected) << x << " " << y;
    }
    play_out(stage);
    EXPECT_EQ(stage.music().level.ducks, 0u);
    EXPECT_FALSE(stage.film().paper);
}

// A film that cannot start answers Nothing, so the script does not wait for it. It leaves one
// warning and no mute, duck or film behind.
TEST(Q5Films, Warnings)
{
    struct Case {
        char const* film;
        bool paper;
        char const* warning;
    };
    Case const cases[] = {
        { "nope", false, "datas/videos/nope.bik: not found" },
        { "../x", false, "datas/videos/../x.bik: leaves the game folder" },
        { "broken", false, "datas/videos/broken.bik: " },
        { "intro", true, "Qvl_Video_Play: datas/sprites2d/fx/oldpaper.tga cannot be opened: the film is not played" },
    };
    for (auto const& c : cases) {
        auto files = media();
        // Ten bytes are fewer than a TGA header's 18, so the paper cannot be read. The film
        // "intro" itself is good, which shows that the paper alone is enough to stop it.
        if (c.paper)
            files->insert("datas/sprites2d/fx/oldpaper.tga", std::vector<std::uint8_t>(10, 0));
        Stage stage(files);
        std::optional<std::array<std::int32_t, 4>> rect;
        if (c.paper)
            rect = std::array<std::int32_t, 4> { 0, 0, 10, 10 };
        auto answer = stage.call(engine::calls::VideoPlay { c.film, rect });
        EXPECT_EQ(answer.kind, engine::Answer::Kind::Nothing) << c.film;
        ASSERT_EQ(stage.warnings().size(), 1u) << c.film;
        // Only the beginning is compared, so the reason that follows "broken.bik: " is free to
        // change.
        EXPECT_EQ(stage.warnings()[0].substr(0, std::string_view(c.warning).size()), c.warning);
        EXPECT_FALSE(stage.music().level.muted);
        EXPECT_EQ(stage.music().level.ducks, 0u);
        EXPECT_FALSE(stage.film().film);
    }
}

// Starting a film over a running one first gives back the old film's hold on the music. What
// remains depends on the second film alone: one duck with a paper back, a mute without.
TEST(Q5Films, ReplacedFilmLeavesItsHoldOnTheMusic)
{
    struct Case {
        bool first_paper;
        bool second_paper;
        std::uint32_t ducks; // after the second film started
        bool muted;
    };
    Case const cases[] = {
        { true, true, 1, false },   // one hold, not two
        { true, false, 0, true },   // the paper back's hold is let go
        { false, true, 1, false },  // the mute is lifted
        { false, false, 0, true },
    };
    std::array<std::int32_t, 4> const rect { 100, 200, 400, 800 };
    for (auto const& c : cases) {
        Stage stage(media());
        ASSERT_TRUE(stage.load_view("village", 0));
        auto rect_of = [&](bool paper) { return paper ? std::optional(rect) : std::nullopt; };
        // No step is taken between the two calls, so f100 is still at its first frame when "intro"
        // replaces it.
        stage.call(engine::calls::VideoPlay { "f100", rect_of(c.first_paper) });
        stage.call(engine::calls::VideoPlay { "intro", rect_of(c.second_paper) });
        EXPECT_EQ(stage.music().level.ducks, c.ducks) << c.first_paper << c.second_paper;
        EXPECT_EQ(stage.music().level.muted, c.muted) << c.first_paper << c.second_paper;
        EXPECT_EQ(stage.film().paper.has_value(), c.second_paper);
        play_out(stage);
        // A hold left over from the first film would show here, as the end of the second gives
        // back only its own.
        EXPECT_EQ(stage.music().level.ducks, 0u);
        EXPECT_FALSE(stage.music().level.muted);
    }
}

// A film's sound comes either from the audio inside the Bink file or from an Ogg track beside it.
// Each has its own slot, and the slot falls silent when the film ends.
TEST(Q5Films, BinkSoundOnItsChannel)
{
    auto files = media();
    files->insert("datas/videos/sounding.bik", sounding_film(4));
    Stage stage(files);
    quelvara3_engine::core::Audio audio;
    // The audio has to be set before video_play, which queues frame 1's samples at once.
    stage.set_audio(audio);
    ASSERT_TRUE(stage.video_play("sounding"));
    EXPECT_TRUE(stage.film().bink_sound);
    EXPECT_TRUE(audio.is_playing(kBinkSoundSlot)); // frame 1's samples queued
    EXPECT_FALSE(audio.is_playing(kFilmSoundSlot)); // no Ogg track for it
    play_out(stage);
    EXPECT_FALSE(audio.is_playing(kBinkSoundSlot));
    // A film with its Ogg track plays it on channel 0.
    ASSERT_TRUE(stage.video_play("intro"));
    EXPECT_TRUE(audio.is_playing(kFilmSoundSlot));
    EXPECT_FALSE(stage.film().bink_sound);
    play_out(stage);
    EXPECT_FALSE(audio.is_playing(kFilmSoundSlot));
}

TEST(Q5Films, SoundGainInSteps)
{
    // 0.5 * 255 is 127.5, and the half is cut off, not rounded up, which leaves 127 of 255 steps.
    // A half in either argument gives the same result, and 0 and 1 stay exact.
    EXPECT_EQ(film_sound_gain(0.5f, 1.0f), float(127.0 / 255.0));
    EXPECT_EQ(film_sound_gain(1.0f, 1.0f), 1.0f);
    EXPECT_EQ(film_sound_gain(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(film_sound_gain(1.0f, 0.5f), float(127.0 / 255.0));
}

texts::KinematicSubtitles subtitles()
{
    texts::KinematicSubtitles s;
    // The entry is named "INTRO" but the film is played as "intro", so the match has to ignore
    // case. The second number is the first frame without the text: { 3, 6 } shows at 3, 4 and 5,
    // and { 10, 10 } at no frame.
    s.entries.push_back({ "INTRO", { { "First words.", 3, 6 }, { "Never seen.", 10, 10 }, { "Last words.", 12, 20 } } });
    return s;
}

// With the display switch off the film gets no subtitles at all, not merely hidden ones.
TEST(Q5Films, SubtitlesFollowTheFrames)
{
    for (bool display : { true, false }) {
        Stage stage(media());
        stage.set_film_subtitles(subtitles());
        stage.set_display_subtitle(display);
        ASSERT_TRUE(stage.video_play("intro"));
        EXPECT_EQ(stage.film().subtitles.has_value(), display);
        // The text shown at each frame number n (the frame decoded next).
        std::vector<std::pair<std::uint32_t, std::string>> seen;
        for (int i = 0; i < 2000 && stage.film().film; ++i) {
            stage.update_start(0.01, false);
            // The step just taken may have ended the film, so both are tested again before the
            // subtitles are read.
            if (!stage.film().film || !stage.film().subtitles)
                continue;
            std::string const now = stage.film().subtitles->shown.value_or("");
            // Only changes are recorded; otherwise the several steps spent on one frame would each
            // add an entry.
            if (seen.empty() || seen.back().second != now)
                seen.emplace_back(stage.film().next_frame, now);
        }
        if (!display) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // The list starts at 2 because video_play has already decoded frame 1. Each text appears
        // at its first number and gives way to "" at its second.
        std::vector<std::pair<std::uint32_t, std::string>> const expected { { 2, "" }, { 3, "First words." }, { 6, "" },
            { 12, "Last words." }, { 20, "" } };
        EXPECT_EQ(seen, expected);
    }
}

TEST(Q5Films, SubtitleDrawnUnderTheFilm)
{
    quelvara_data::StdDir game(g5world::generated().folder);
    std::vector<std::filesystem::path> folders { "/usr/share/fonts/truetype/liberation2" };
    if (!std::filesystem::exists(folders[0] / "LiberationSans-Bold.ttf"))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    auto fonts = std::make_shared<quelvara3_engine::quelvara5_fonts::Fonts>(quelvara3_engine::quelvara5_fonts::Fonts::load_with(
        game, "en", [folders](std::string_view name) { return quelvara_data::system_fonts::font_in(folders, name); }));
    Stage stage(media());
    stage.set_fonts(fonts);
    stage.set_film_subtitles(subtitles());
    stage.set_display_subtitle(true);
    ASSERT_TRUE(stage.video_play("intro"));
    // Stepping stops at the first text, or at the film's end if none ever comes; the assertion
    // after the loop tells the two apart.
    while (stage.film().film && !(stage.film().subtitles && stage.film().subtitles->shown)) {
        stage.update_start(0.01, false);
    }
    ASSERT_TRUE(stage.film().film);
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0u);
    stage.render_with(picture, true);
    // White ink in the bottom lines, black one pixel right and two down.
    std::size_t white = 0;
    std::size_t black_below_white = 0;
    // The bounds y + 2 and x + 1 keep the look at the shadow pixel inside the picture.
    for (std::size_t y = 400; y + 2 < kHeight; ++y)
        for (std::size_t x = 0; x + 1 < kWidth; ++x)
            if ((picture[y * kWidth + x] & 0xFFFFFF) == 0xFFFFFF) {
                ++white;
                black_below_white += (picture[(y + 2) * kWidth + x + 1] & 0xFFFFFF) == 0 ? 1 : 0;
            }
    EXPECT_GT(white, 100u);
    // Much of the shadow lies under the white of the same or the next letter, so only a quarter of
    // the white pixels need black beside them.
    EXPECT_GT(black_below_white, white / 4);
}

} // namespace

} // namespace quelvara5_films_test
