// The 2004 edition's Bink films in the game: frames on the game's clock,
// the end and a skip, the letterbox bands before and after a cinematic, the
// music lowered while a film plays, and missing or bad films.
#include "quelvara3_engine/core/fixes.h"
#include "quelvara3_engine/core/game.h"

#include "game2004_fixture.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace tidefall2004_bink_game_test {

namespace {

using namespace quelvara3_engine::core;

using BinkGame = game2004::Game2004;

TEST_F(BinkGame, FramesFollowTheClockAndTheLastEndsTheFilm)
{
    Mode const before = game().mode();
    // The result is kept outside the lambda because an ASSERT inside it would leave only the
    // lambda, not the test.
    bool started = false;
    std::string log = quelvara_testing::warnings_while([&] { started = game().qvl_bink_start("film.bik", "film.txt", 25, false, 0, {}, before); });
    ASSERT_TRUE(started) << log;
    EXPECT_EQ(game().mode(), Mode::Video);
    // Frame 1 at 0 ms, frame k at (k − 1) × 40 ms; a frame shown moves on to the next.
    game().step(10.0);
    // frame() gives the next frame to show: the step at 10.0 has shown frame 1 and set the film's
    // start.
    EXPECT_EQ(frame(), 2u);
    game().step(10.039);
    EXPECT_EQ(frame(), 2u);
    // 40 ms after a start at 10 s of the clock, in whole milliseconds.
    game().step(10.0401);
    // Frame 2 is due at (2 − 1) × 40 = 40 ms, so 39 ms was too early. The extra 0.1 ms matters
    // because 10.04 − 10.0 falls just below 0.04 in binary floating point and could truncate to
    // 39.
    EXPECT_EQ(frame(), 3u);
    // Late: only one frame, the last, which ends the film.
    game().step(20.0);
    EXPECT_EQ(frame(), std::nullopt);
    EXPECT_EQ(game().mode(), before);
}

TEST_F(BinkGame, MusicIsLoweredDuringTheFilmAndRestoredAfter)
{
    game().bink_2004().music_percent = 100.0f;
    ASSERT_TRUE(game().qvl_bink_start("film.bik", "", 25, false, 0, {}, game().mode()));
    // Both checks in this test look for a fade under way, not for a level reached: here just after
    // the start, below just after the close.
    EXPECT_TRUE(game().sound_2004().music.level_fading());
    game().skip();
    game().step(10.0);
    EXPECT_EQ(frame(), std::nullopt);
    EXPECT_TRUE(game().sound_2004().music.level_fading());
}

TEST_F(BinkGame, SkipWithLetterboxOutSlidesTheBandsOut)
{
    Mode const before = game().mode();
    game().bink_2004().letterbox_out = true;
    ASSERT_TRUE(game().qvl_bink_start("film.bik", "", 25, false, 0, {}, before));
    game().step(10.0);
    game().skip();
    // The slide out is timed from this step, not from the skip, so the later times are offsets
    // from 10.01.
    game().step(10.01);
    // The film is still there under full bands until they have slid out.
    auto& b = game().bink_2004();
    ASSERT_TRUE(b.cine.has_value());
    EXPECT_TRUE(b.closing);
    EXPECT_TRUE(b.stop_music_on_close);
    game().step(10.26);
    // Half of the 0.5 s slide has passed: 1 − (10.26 − 10.01) / 0.5 = 0.5.
    EXPECT_FLOAT_EQ(b.level, 0.5f);
    EXPECT_TRUE(b.playing.has_value());
    game().step(10.51);
    EXPECT_FLOAT_EQ(b.level, 0.0f);
    // The level is already 0 at 10.51; the state is checked as cleared after one further step.
    game().step(10.52);
    EXPECT_FALSE(b.cine.has_value());
    EXPECT_FALSE(b.playing.has_value());
    EXPECT_FALSE(b.letterbox_out);
    EXPECT_EQ(game().mode(), before);
}

// Same sequence as the skip under a letterbox, but with the fourth argument true: the step after
// the skip closes the film at once, although letterbox_out is set.
TEST_F(BinkGame, TrajectoryFilmsNeverUseTheLetterboxOut)
{
    game().bink_2004().letterbox_out = true;
    ASSERT_TRUE(game().qvl_bink_start("bink/film.bik", "", 25, true, 0, {}, game().mode()));
    game().step(10.0);
    game().skip();
    game().step(10.01);
    EXPECT_FALSE(game().bink_2004().cine.has_value());
    EXPECT_FALSE(game().bink_2004().playing.has_value());
}

TEST_F(BinkGame, LetterboxInOpensOverHalfASecondThenStartsTheFilm)
{
    Mode const before = game().mode();
    game().film_begin_letterbox_2004("film.bik", "", 25, before);
    EXPECT_EQ(game().mode(), Mode::Video);
    auto& b = game().bink_2004();
    game().step(10.25);
    // The slide in counts from 10.0 with no step needed at that time: (10.25 − 10.0) / 0.5 = 0.5.
    EXPECT_FLOAT_EQ(b.level, 0.5f);
    // The bands are drawn over the view: 38 black rows at the top at level 0.5.
    game().step(10.5);
    EXPECT_FLOAT_EQ(b.level, 1.0f);
    EXPECT_FALSE(b.playing.has_value());
    // The film starts on the step after the one that fills the bands, even when the clock has not
    // moved.
    game().step(10.5);
    EXPECT_TRUE(b.playing.has_value());
    EXPECT_FALSE(b.cine.has_value());
    EXPECT_EQ(game().mode(), Mode::Video);
}

TEST_F(BinkGame, CinematicsGetTheirCaptionTrajectoryFilmsNever)
{
    // The file must exist before the start, since the caption is already in playing when
    // qvl_bink_start returns. Its line gives start 0, end 1 and the rest as text, without the line
    // ending.
    quelvara_testing::write_file(m_install.folder / "cd0" / "datas" / "loc" / "text" / "english" / "film.txt",
        std::string("#NEW 0 1 Le port\r\n"));
    ASSERT_TRUE(game().qvl_bink_start("film.bik", "film.txt", 25, false, 0, {}, game().mode()));
    // This reference points into playing, so it must not be used once the film is closed.
    auto const& fade = game().bink_2004().playing->fade;
    ASSERT_TRUE(fade.has_value());
    EXPECT_EQ(std::string(fade->text.begin(), fade->text.end()), "Le port");
    EXPECT_EQ(fade->start, 0);
    EXPECT_EQ(fade->end, 1);
    EXPECT_FLOAT_EQ(fade->step, 0.05f);
    game().step(10.0);
    ASSERT_TRUE(game().subtitle().has_value());
    EXPECT_EQ(std::string(game().subtitle()->text.begin(), game().subtitle()->text.end()), "Le port");
    game().film_close_2004(true);
    EXPECT_FALSE(game().subtitle().has_value());

    // The caption file is still on disk and is named again, so its absence from fade is not due to
    // a missing file.
    ASSERT_TRUE(game().qvl_bink_start("bink/film.bik", "film.txt", 25, true, 0, {}, game().mode()));
    EXPECT_FALSE(game().bink_2004().playing->fade.has_value());
}

TEST_F(BinkGame, BandRows)
{
    EXPECT_EQ(quelvara3_engine::tidefall2004::band_rows(0.0f), 0);
    // Rows grow with the level up to 76: 0.5 × 76 = 38.
    EXPECT_EQ(quelvara3_engine::tidefall2004::band_rows(0.5f), 38);
    EXPECT_EQ(quelvara3_engine::tidefall2004::band_rows(1.0f), 76);
}

TEST_F(BinkGame, FailedStartBehindTheLetterboxSlidesTheBandsOutAtOnce)
{
    Mode const before = game().mode();
    game().bink_2004().letterbox_out = true;
    // The missing film goes unnoticed here: the first step at 10.5 fills the bands, and the second
    // tries to start the film and fails.
    game().film_begin_letterbox_2004("none.bik", "", 25, before);
    std::string log = quelvara_testing::warnings_while([&] {
        game().step(10.5);
        game().step(10.5);
    });
    EXPECT_NE(log.find("QvlBink_start(bink/none.bik): cinematique introuvable"), std::string::npos) << log;
    auto& b = game().bink_2004();
    EXPECT_FALSE(b.close_pending);
    ASSERT_TRUE(b.cine.has_value());
    EXPECT_TRUE(b.closing);
    // The slide out began at 10.5, so it ends at 11.0; the repeated step then clears cine and
    // restores the mode.
    game().step(11.0);
    game().step(11.0);
    EXPECT_FALSE(b.cine.has_value());
    EXPECT_EQ(game().mode(), before);
    // The next film plays through.
    ASSERT_TRUE(game().qvl_bink_start("film.bik", "", 25, false, 0, {}, before));
    game().step(11.0);
    // The new film counts from its own first step, so at 11.0 it has shown only frame 1.
    EXPECT_EQ(frame(), 2u);
}

struct BadCase {
    const char* what;
    std::string name;
    std::int32_t rate;
    std::vector<std::uint8_t> bytes; // written as "bink/bad.bik" when not empty
    // Matched as a substring of the log, so a row may stop before the part that varies, as
    // "garbage" does at its open parenthesis.
    std::string message;
};

TEST_F(BinkGame, MissingOrBadFilmsAreWarnedAndNotStarted)
{
    // The "rate" row names a film that the other tests start at 25, so only the 30 can cause its
    // refusal.
    std::vector<BadCase> const cases = {
        { "missing", "none.bik", 25, {}, "QvlBink_start(bink/none.bik): cinematique introuvable" },
        { "rate", "film.bik", 30, {}, "QvlBink_start(film.bik): frame rate incorrect (p_Fps=30)." },
        { "garbage", "bad.bik", 25, { 'B', 'I', 'K', 'i', 1, 2, 3 }, "QvlBink_start - Cinematique non ouverte : bink/bad.bik (" },
        { "unsafe", "../x.bik", 25, {}, "QvlBink_start(../x.bik): cinematique introuvable" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.empty())
            quelvara_testing::write_file(films() / "bink" / "bad.bik", c.bytes);
        Mode const before = game().mode();
        std::string log = quelvara_testing::warnings_while([&] {
            EXPECT_FALSE(game().qvl_bink_start(c.name, "", c.rate, false, 0, {}, before));
        });
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // All rows share one game, so a refused film must leave the mode and playing untouched for
        // the next row.
        EXPECT_EQ(game().mode(), before);
        EXPECT_FALSE(game().bink_2004().playing.has_value());
    }
}

} // namespace

} // namespace tidefall2004_bink_game_test
