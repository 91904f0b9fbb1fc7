// Films in the game-3 engine on the generated folder of tools/g3world: the
// intro sequence, the script's cinematics with their cue and caption files
// and sound, the held travel film between two views and the clicks that
// cut it short, the skip key, and films that are missing or cut.
#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>

namespace film_game_films_test {

namespace {

using namespace quelvara3_engine::core;
using quelvara_base::log::Level;
using test_world::World;

std::size_t count_logged(Game const& g, Level level, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count(g.events(), Logged { level, std::string(text) }));
}

std::string text_of(std::vector<std::uint8_t> const& bytes) { return { bytes.begin(), bytes.end() }; }

std::uint32_t film_frame(Game const& g) { return g.films().playing ? g.films().playing->frame : 0; }

// A game in view 1 of "hoggar" after a new game, stepped to 1 s.
Game started(World const& w)
{
    Game g = w.game();
    g.step(0.0);
    EXPECT_TRUE(g.new_game());
    g.step(1.0);
    EXPECT_EQ(g.mode(), Mode::Warp);
    return g;
}

TEST(GameFilms, IntroPlaysItsFilmThenLeavesTheGameIdleForTheStartPage)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = w.game();
    g.step(0.0);
    g.start_intro();
    EXPECT_EQ(g.mode(), Mode::Intro);
    ASSERT_TRUE(g.films().playing);
    EXPECT_EQ(g.films().playing->cinema.name(), "intro.hnm");
    // The first frame is on screen at once: the 320 x 160 film leaves black
    // bands above and below it on the 800 x 600 screen.
    EXPECT_EQ(film_frame(g), 1u);
    auto const pixel = [&](std::size_t x, std::size_t y) -> std::uint32_t {
        if (auto const* p32 = g.surface().p32())
            return (*p32)[y * 800 + x];
        return (*g.surface().p16())[y * 800 + x];
    };
    ASSERT_EQ(g.view_width(), 800u);
    // g = 240 rows from row -40: screen row i shows film row -40 + i * 240 / 600.
    EXPECT_EQ(pixel(400, 10), 0u);
    EXPECT_EQ(pixel(400, 99), 0u);
    EXPECT_NE(pixel(400, 100), 0u);
    EXPECT_NE(pixel(400, 300), 0u);
    EXPECT_NE(pixel(400, 499), 0u);
    EXPECT_EQ(pixel(400, 500), 0u);
    EXPECT_EQ(pixel(400, 590), 0u);
    // 66 ms a frame at 60 redraws a second.
    double t = 0.0;
    std::vector<std::uint32_t> frames;
    while (g.mode() == Mode::Intro && t < 5.0) {
        t += 1.0 / 60.0;
        g.step(t);
        if (g.films().playing && (frames.empty() || frames.back() != film_frame(g)))
            frames.push_back(film_frame(g));
    }
    EXPECT_EQ(g.mode(), Mode::Idle);
    EXPECT_NEAR(t, 16 * 0.066, 0.02);
    ASSERT_EQ(frames.size(), 16u); // every frame was shown
    EXPECT_EQ(frames.front(), 1u);
    EXPECT_EQ(frames.back(), 16u);
    EXPECT_FALSE(g.films().playing);
    // The host opens the start page or, without one, a new game.
    EXPECT_TRUE(g.new_game());
    g.step(t + 0.5);
    EXPECT_EQ(g.mode(), Mode::Warp);
}

// The German installation plays two intro films; a new game started
// during the first drops the second.
TEST(GameFilms, GermanIntroPlaysBothFilmsUnlessANewGameStarts)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    std::filesystem::rename(w.datas("loc/text/eng"), w.datas("loc/text/ger"));
    std::filesystem::copy_file(w.datas("hnm/HNM640/hoggar/cine002.hnm"), w.datas("hnm/intro_ger.hnm"));
    for (bool new_game : { false, true }) {
        Game g = w.game();
        ASSERT_EQ(g.startup().language, "ger");
        g.step(0.0);
        g.start_intro();
        ASSERT_TRUE(g.films().playing);
        EXPECT_EQ(g.films().playing->cinema.name(), "intro.hnm");
        EXPECT_EQ(g.films().intro_queue.size(), 1u);
        if (new_game) {
            EXPECT_TRUE(g.new_game());
            EXPECT_EQ(g.mode(), Mode::Warp);
            EXPECT_FALSE(g.films().playing);
            EXPECT_TRUE(g.films().intro_queue.empty());
            continue;
        }
        std::vector<std::string> names;
        for (double t = 0.0; t < 5.0 && g.mode() != Mode::Idle; t += 1.0 / 60.0) {
            g.step(t);
            if (g.films().playing && (names.empty() || names.back() != g.films().playing->cinema.name()))
                names.push_back(g.films().playing->cinema.name());
        }
        EXPECT_EQ(names, (std::vector<std::string> { "intro.hnm", "intro_ger.hnm" }));
        EXPECT_EQ(g.mode(), Mode::Idle);
    }
}

TEST(GameFilms, MissingIntroFilmIsSkippedWithTheGamesWarning)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    std::filesystem::remove(w.datas("hnm/intro.hnm"));
    Game g = w.game();
    g.start_intro();
    EXPECT_EQ(g.mode(), Mode::Idle);
    EXPECT_EQ(count_logged(g, Level::Warn, "hnm/intro.hnm: not found"), 1u);
    EXPECT_EQ(count_logged(g, Level::Warn, "QvlHnm_start(intro.hnm): cinématique introuvable"), 1u);
    // A film step without a film leaves the game idle.
    g.step(1.0);
    EXPECT_EQ(g.mode(), Mode::Idle);
}

TEST(GameFilms, CinematicShowsItsCuesAndFadingCaptionAtTheirFrames)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = started(w);
    g.start_music("1");
    EXPECT_TRUE(g.audio().is_playing(channel::kMusic));
    double t = 1.0;
    auto const mode = quelvara2_engine::camera::camera_mode(g.camera());
    ASSERT_TRUE(g.play_cinema(1, 15));
    EXPECT_EQ(g.mode(), Mode::Video);
    ASSERT_TRUE(g.films().playing);
    EXPECT_EQ(g.films().playing->cinema.name(), "cine001.hnm");
    EXPECT_FALSE(g.films().playing->held);
    EXPECT_FALSE(g.audio().is_playing(channel::kMusic));
    EXPECT_TRUE(g.audio().is_playing(channel::kFilm));
    ASSERT_EQ(g.films().playing->cues.size(), 2u);
    ASSERT_TRUE(g.films().playing->fade);
    EXPECT_EQ(text_of(g.films().playing->fade->text), "The desert, long ago");

    // The subtitle after each film frame.
    std::map<std::uint32_t, std::optional<Subtitle>> by_frame;
    while (g.mode() == Mode::Video && t < 30.0) {
        if (g.films().playing)
            by_frame[film_frame(g)] = g.subtitle();
        t += 1.0 / 240.0;
        g.step(t);
    }
    EXPECT_EQ(g.mode(), Mode::Warp);
    ASSERT_EQ(by_frame.size(), 100u); // no frame was skipped
    auto const at = [&](std::uint32_t n) { return by_frame.at(n); };
    using Rgb = std::array<std::uint8_t, 3>;
    // The first frame is drawn as the film starts, before its cues are
    // read: the first cue (dial.txt 1 1) shows from frame 2, in its colour.
    EXPECT_FALSE(at(1));
    ASSERT_TRUE(at(2));
    EXPECT_EQ(text_of(at(2)->text), "Welcome to the desert.");
    EXPECT_EQ(at(2)->style, Subtitle::Style::Plain);
    EXPECT_EQ(at(2)->rgb, (Rgb { 255, 230, 200 }));
    EXPECT_EQ(text_of(at(5)->text), "Welcome to the desert.");
    // The caption fades in after frame 5.
    ASSERT_TRUE(at(6));
    EXPECT_EQ(text_of(at(6)->text), "The desert, long ago");
    EXPECT_EQ(at(6)->style, Subtitle::Style::Centred);
    EXPECT_EQ(at(6)->rgb, (Rgb { 12, 11, 10 }));
    // The first cue ends at frame 30 and takes the caption with it; the
    // second shows from frame 31 to 60.
    EXPECT_FALSE(at(30));
    ASSERT_TRUE(at(31));
    EXPECT_EQ(text_of(at(31)->text), "The door is to your right.");
    EXPECT_EQ(at(31)->style, Subtitle::Style::Plain);
    EXPECT_EQ(at(31)->rgb, (Rgb { 200, 200, 255 }));
    // From frame 41 the caption fades out and replaces the cue.
    EXPECT_EQ(at(41)->style, Subtitle::Style::Centred);
    EXPECT_FALSE(at(60)); // the second cue ended
    ASSERT_TRUE(at(61));
    EXPECT_EQ(at(61)->style, Subtitle::Style::Centred);
    // Outside the cues the caption is the fade's, frame by frame, in the
    // camera's precision mode.
    quelvara3_engine::text::CaptionFade fade { {}, 5, 40, 0.0f, 0.02f };
    std::optional<Rgb> expected;
    for (std::int32_t n = 1; n <= 100; ++n) {
        for (auto const& op : fade.frame(n, mode))
            expected = op.kind == quelvara3_engine::text::CaptionOp::Kind::Show
                ? std::optional<Rgb>(Rgb { std::uint8_t(op.colour), std::uint8_t(op.colour >> 8), std::uint8_t(op.colour >> 16) })
                : std::nullopt;
        if ((n >= 6 && n < 30) || n > 60) {
            EXPECT_EQ(at(std::uint32_t(n)) ? std::optional<Rgb>(at(std::uint32_t(n))->rgb) : std::nullopt, expected) << n;
        }
    }
    if (mode != 2) {
        // Whole at the 20th frame after its start; 50 steps of 0.02 leave a
        // trace of it, hidden at the 51st frame after its end.
        EXPECT_EQ(at(24)->rgb, (Rgb { 242, 218, 190 }));
        EXPECT_EQ(at(25)->rgb, (Rgb { 255, 230, 200 }));
        EXPECT_EQ(at(41)->rgb, (Rgb { 249, 225, 196 }));
        ASSERT_TRUE(at(90));
        EXPECT_EQ(at(90)->rgb, (Rgb { 0, 0, 0 }));
        EXPECT_FALSE(at(91));
    }
    // The end stops the film's sound and starts the music again.
    EXPECT_FALSE(g.audio().is_playing(channel::kFilm));
    EXPECT_TRUE(g.audio().is_playing(channel::kMusic));
    EXPECT_FALSE(g.subtitle());
}

TEST(GameFilms, LateFramesAreDecodedTogetherAndOnlyTheLastIsDrawn)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = started(w);
    ASSERT_TRUE(g.play_cinema(2, 25));
    EXPECT_EQ(film_frame(g), 1u);
    // Without sound, frame k is due at 66k ms: 0.3 s later frames 2 to 5 are due.
    g.step(1.3);
    EXPECT_EQ(film_frame(g), 5u);
    g.step(1.31);
    EXPECT_EQ(film_frame(g), 5u);
    g.step(5.0);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.films().playing);
}

TEST(GameFilms, CinematicErrorsAreWarningsAndNothingPlays)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = started(w);
    // A negative rate starts with rate 0 and fails on it.
    EXPECT_FALSE(g.play_cinema(2, -5));
    EXPECT_EQ(count_logged(g, Level::Warn, "frame rate incorrect (0)"), 1u);
    EXPECT_FALSE(g.play_cinema(2, 24));
    EXPECT_EQ(count_logged(g, Level::Warn, "frame rate incorrect (24)"), 1u);
    EXPECT_FALSE(g.play_cinema(9, 15));
    EXPECT_EQ(count_logged(g, Level::Warn, "hnm/HNM640/hoggar/cine009.hnm: not found"), 1u);
    EXPECT_EQ(g.mode(), Mode::Warp);
    // A film cut in its second frame shows its first, then ends with the
    // decoder's complaint.
    EXPECT_TRUE(g.play_cinema(3, 15));
    EXPECT_EQ(g.mode(), Mode::Video);
    for (double t = 1.0; t < 2.0 && g.mode() == Mode::Video; t += 1.0 / 60.0)
        g.step(t);
    EXPECT_EQ(g.mode(), Mode::Warp);
    auto const decode = std::ranges::find_if(g.events(), [](Logged const& l) { return l.text.starts_with("cine003.hnm: "); });
    ASSERT_NE(decode, g.events().end());
    EXPECT_EQ(decode->level, Level::Warn);
}

TEST(GameFilms, TraceModePlaysNothing)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = started(w);
    g.start_trace();
    EXPECT_TRUE(g.play_cinema(12, 15));
    EXPECT_EQ(g.mode(), Mode::Warp);
    ASSERT_TRUE(g.trace());
    EXPECT_EQ(g.trace()->back(), "cinema cine012.hnm");
}

TEST(GameFilms, SkipEndsACinematicAndItsEffects)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = started(w);
    ASSERT_TRUE(g.play_cinema(1, 15));
    ASSERT_TRUE(g.sfx_load("sound\\vent.apc", 0, 1));
    g.sfx_play("sound\\vent.apc");
    EXPECT_TRUE(g.sfx_playing("sound\\vent.apc"));
    g.skip();
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.films().playing);
    EXPECT_FALSE(g.sfx_playing("sound\\vent.apc"));
    EXPECT_FALSE(g.audio().is_playing(channel::kFilm));
    EXPECT_FALSE(g.subtitle());
}

float rad(double degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

// A game in view 1 of the inter-dimension place, facing the move to view 2,
// after the click that starts the move: the frame time of the travel film's start.
double travel_started(Game& g)
{
    g.new_game();
    EXPECT_TRUE(g.load_wam("interdim.wam"));
    EXPECT_TRUE(g.set_monde(5));
    g.enter_view(1, rad(90.0), 0.0f);
    double t = 1.0;
    g.step(t);
    g.left_click(t);
    for (int i = 0; i < 240 && g.mode() != Mode::Video; ++i)
        g.step(t += 1.0 / 60.0);
    EXPECT_EQ(g.mode(), Mode::Video);
    EXPECT_EQ(g.current_view(), 2);
    return t;
}

TEST(GameFilms, TravelFilmAdvancesOneFrameAFifteenthOfASecond)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = w.game();
    double t = travel_started(g);
    ASSERT_TRUE(g.films().playing);
    auto const& playing = *g.films().playing;
    EXPECT_TRUE(playing.held);
    EXPECT_EQ(playing.cinema.name(), "in001002.hnm");
    EXPECT_EQ(playing.banks.size(), 2u);
    EXPECT_EQ(playing.frame, 0u); // a held film waits for its first fifteenth
    EXPECT_TRUE(playing.first_frame_pending);
    std::vector<double> shown;
    std::uint32_t last = 0;
    while (g.mode() == Mode::Video && t < 3.0) {
        t += 1.0 / 60.0;
        g.step(t);
        if (g.films().playing && film_frame(g) != last) {
            last = film_frame(g);
            shown.push_back(t);
        }
    }
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.views().transition); // the banks went with the film
    // Frames 1 to 7 were seen playing (the 8th ends the film), each at the
    // first redraw at least 1/15 s after the one before.
    ASSERT_EQ(shown.size(), 7u);
    for (std::size_t k = 1; k < shown.size(); ++k) {
        EXPECT_GE(shown[k] - shown[k - 1], 1.0 / 15.0 - 1e-12) << k;
        EXPECT_LT(shown[k] - shown[k - 1], 1.0 / 15.0 + 1.0 / 60.0) << k;
    }
}

TEST(GameFilms, ClickOrDoubleClickCutsTheTravelFilmShort)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    for (int clicks : { 1, 2 }) {
        World w("--cfg absent");
        Game g = w.game();
        double t = travel_started(g);
        for (int i = 0; i < 10; ++i)
            g.step(t += 1.0 / 60.0);
        ASSERT_EQ(g.mode(), Mode::Video);
        EXPECT_EQ(film_frame(g), 2u);
        t += 1.0; // past the double-click interval of the click that started the move
        g.left_click(t);
        if (clicks == 2)
            g.left_click(t + 0.05);
        g.step(t += 1.0 / 60.0);
        EXPECT_EQ(g.mode(), Mode::Warp) << clicks;
        EXPECT_FALSE(g.films().playing);
        EXPECT_FALSE(g.click_flag());
        EXPECT_FALSE(g.double_click_flag());
        EXPECT_EQ(g.current_view(), 2);
    }
}

TEST(GameFilms, SkipLeavesATravelFilmPlaying)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cfg absent");
    Game g = w.game();
    travel_started(g);
    g.skip();
    EXPECT_EQ(g.mode(), Mode::Video);
    EXPECT_TRUE(g.films().playing);
}

} // namespace

} // namespace film_game_films_test
