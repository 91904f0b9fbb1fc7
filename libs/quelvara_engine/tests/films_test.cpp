// Tests of game 1's films: caption and skip tables, frame timing, the Video
// event, skipping by click and Escape, and films that cannot be played.
#include "quelvara_engine/game1/films.h"

#include "media_fixture.h"

#include <gtest/gtest.h>

namespace films_test {

using namespace quelvara_engine;
using namespace media_fixture;

TEST(CinemaCaption, PresentTable)
{
    place::CinemaCaptionState c;
    c.sprites.resize(3);
    c.ends = { 10, 20, 30 };
    c.first = 2;
    c.last = 40;
    struct Row {
        std::uint32_t tick;
        bool shown;
        std::uint8_t line;
    };
    // The line shown lags one call behind its advance; several lines can pass
    // in one call; outside (first, last) nothing shows and nothing moves.
    for (auto r : { Row { 0, false, 0 }, Row { 2, false, 0 }, Row { 3, true, 0 }, Row { 10, true, 0 }, Row { 11, true, 0 },
             Row { 12, true, 1 }, Row { 35, true, 1 }, Row { 36, true, 3 }, Row { 40, false, 3 }, Row { 99, false, 3 } }) {
        auto [shown, line] = c.present(r.tick);
        EXPECT_EQ(shown, r.shown) << r.tick;
        EXPECT_EQ(line, r.line) << r.tick;
    }
}

TEST(VideoSkip, PollTable)
{
    using video_skip::VideoSkipRun;
    struct Input {
        bool left, right, escape;
    };
    struct Case {
        char const* what;
        VideoSkipRun start;
        std::vector<Input> inputs;
        bool decided, skipped, escaped, bar_open;
    };
    VideoSkipRun plain;
    VideoSkipRun holding = plain;
    holding.object_held = true;
    VideoSkipRun bow = plain;
    bow.bow_mode = true;
    VideoSkipRun scripted = plain;
    scripted.script_running = true;
    Case const cases[] = {
        { "left click", plain, { { true, false, false } }, true, true, false, false },
        { "escape", plain, { { false, false, true } }, true, false, true, false },
        { "escape with an object", holding, { { false, false, true } }, false, false, false, false },
        { "left with an object", holding, { { true, false, false } }, true, true, false, false },
        { "escape in bow mode", bow, { { false, false, true } }, false, false, false, false },
        { "right then escape", plain, { { false, true, false }, { false, false, true } }, false, false, false, true },
        { "right twice then escape", plain, { { false, true, false }, { false, true, false }, { false, false, true } }, true,
            false, true, false },
        { "right and escape together", plain, { { false, true, true } }, false, false, false, true },
        { "right while a script runs", scripted, { { false, true, false }, { false, false, true } }, true, false, true, false },
    };
    for (auto const& c : cases) {
        VideoSkipRun s = c.start;
        for (auto in : c.inputs)
            s.poll(in.left, in.right, in.escape);
        EXPECT_EQ(s.decided, c.decided) << c.what;
        EXPECT_EQ(s.skipped, c.skipped) << c.what;
        EXPECT_EQ(s.escaped, c.escaped) << c.what;
        EXPECT_EQ(s.bar_open, c.bar_open) << c.what;
    }
    VideoSkipRun done;
    done.done = true;
    done.poll(true, false, false);
    EXPECT_FALSE(done.decided);
}

namespace {

struct FilmRun {
    int steps = 0;                        // runner steps until the film returned
    std::vector<std::uint64_t> shown_at;  // time of each frame that changed the picture
};

// Plays a film on the engine, one step each 16 ms; `before_step` may push input.
template<class Before>
FilmRun play(Fixture& f, std::string name, std::uint32_t period, std::optional<engine::Engine::FilmTransition> transition,
    Before before_step)
{
    FilmRun run;
    bool finished = false;
    auto task = [&]() -> Task<void> {
        co_await f.engine.play_film(name, period, transition);
        finished = true;
    };
    sys::Runner r(f.sys, task());
    std::uint16_t last_pixel = 0xFFFF;
    for (int i = 0; i < 500 && !finished; ++i) {
        before_step(i);
        std::uint64_t now = std::uint64_t(i) * 16;
        r.step(now);
        ++run.steps;
        if (f.sys->frame[0] != last_pixel) {
            last_pixel = f.sys->frame[0];
            run.shown_at.push_back(now);
        }
    }
    EXPECT_TRUE(finished);
    return run;
}

FilmRun play(Fixture& f, std::string name, std::uint32_t period, std::optional<engine::Engine::FilmTransition> transition = {})
{
    return play(f, std::move(name), period, transition, [](int) { });
}

} // namespace

TEST(Films, FrameTimingFollowsThePeriod)
{
    struct Case {
        char const* name;
        std::uint32_t period;
        std::vector<std::uint64_t> shown_at;
    };
    // Frame k is due k x period ms after the start; the runner steps every 16 ms.
    for (auto const& c : { Case { "T1.HNM", 30, { 0, 32, 64, 96, 128, 160 } }, Case { "T1.HNM", 65, { 0, 80, 144, 208, 272, 336 } },
             Case { "T1.HNM", 16, { 0, 16, 32, 48, 64, 80 } } }) {
        Fixture f { media_game() };
        auto run = play(f, c.name, c.period);
        EXPECT_EQ(run.shown_at, c.shown_at) << c.period;
        EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"T1.HNM\", frames: 6, sprites: 0 }" }));
        EXPECT_EQ(f.engine.media().last_film_frames, 6u);
        EXPECT_FALSE(f.engine.media().film_buffers.empty()); // kept for the next film
    }
}

TEST(Films, TransitionFilmsAndTheirBuffers)
{
    Fixture f { media_game() };
    drive(f.sys, [&]() -> Task<int> { co_await f.engine.play_transition_video("T1.HNM", 1, 2); co_return 0; }());
    auto buffers = f.engine.media().film_buffers;
    drive(f.sys, [&]() -> Task<int> { co_await f.engine.play_transition_video("T2.HNM", 2, 1); co_return 0; }());
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"T1.HNM\", frames: 6, sprites: 0 }",
                                    "Video { name: \"T2.HNM\", frames: 4, sprites: 0 }" }));
    EXPECT_EQ(f.engine.media().film_buffers.size(), buffers.size());
    EXPECT_FLOAT_EQ(f.sys->hd_video.progress, 1.0f);
}

TEST(Films, UbbNamesReadTheHnmFile)
{
    Fixture f { media_game() };
    play(f, "t2.ubb", 30);
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"t2.HNM\", frames: 4, sprites: 0 }" }));
}

TEST(Films, LeftClickEndsAfterTheNextFrame)
{
    Fixture f { media_game() };
    play(f, "T1.HNM", 30, engine::Engine::FilmTransition { 1, 2 }, [&](int step) {
        if (step == 0)
            f.sys->push_input(sys::Input::press(0, 10, 10));
    });
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"T1.HNM\", frames: 2, sprites: 0 }" }));
    EXPECT_FALSE(f.sys->double_click().film_skip);
}

TEST(Films, EscapeEndsUnlessAnObjectIsHeld)
{
    for (int held : { 0, 7 }) {
        Fixture f { media_game() };
        f.engine.story().vars.set("objetenmain", held);
        EXPECT_EQ(f.engine.escape_gate_open(), held == 0);
        play(f, "T1.HNM", 30, std::nullopt, [&](int step) {
            if (step == 0)
                f.sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Escape)));
        });
        auto frames = held ? "6" : "2";
        EXPECT_EQ(texts(*f.events), (std::vector<std::string> { fmt::format("Video {{ name: \"T1.HNM\", frames: {}, sprites: 0 }}", frames) }))
            << held;
    }
}

TEST(Films, StartupFilmStartsItsSoundAndFadesItWhenSkipped)
{
    BuildFacts b = media_build();
    b.new_sound_names = { "", "BELL.APC", "", "", "LOGO.APC" };
    Fixture f { std::make_shared<LooseGame>(media_files(), b) };
    bool finished = false;
    auto task = [&]() -> Task<void> {
        co_await f.engine.play_startup_film("T1.HNM", 4);
        finished = true;
    };
    sys::Runner r(f.sys, task());
    for (int i = 0; i < 100 && !finished; ++i) {
        if (i == 1)
            f.sys->push_input(sys::Input::press(0, 1, 1));
        r.step(std::uint64_t(i) * 16);
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "NewSound(4, \"LOGO.APC\")", "Video { name: \"T1.HNM\", frames: 3, sprites: 0 }" }));
    EXPECT_EQ(f.engine.music().fade().new_sound_state, 2); // fading out after the skip
}

TEST(Films, BadFilmsAreLoggedAndEnd)
{
    struct Case {
        char const* name;
        std::vector<std::string> events;
        char const* warning;
    };
    for (auto const& c : { Case { "MISSING.HNM", {}, "UBB_VUE\\MISSING.HNM not found" },
             Case { "JUNK.HNM", {}, "JUNK.HNM: " },
             Case { "CUT.HNM", { "Video { name: \"CUT.HNM\", frames: 4, sprites: 0 }" }, "CUT.HNM: " },
             Case { "NOCOUNT.HNM", { "Video { name: \"NOCOUNT.HNM\", frames: 3, sprites: 0 }" }, nullptr } }) {
        Fixture f { media_game() };
        auto logged = warnings_while([&] { play(f, c.name, 30, engine::Engine::FilmTransition { 1, 2 }); });
        EXPECT_EQ(texts(*f.events), c.events) << c.name;
        if (c.warning) {
            EXPECT_NE(logged.find(c.warning), std::string::npos) << c.name << ": " << logged;
        }
    }
}

TEST(Films, StopEndsAFilm)
{
    Fixture f { media_game() };
    auto run = play(f, "T1.HNM", 30, std::nullopt, [&](int step) {
        if (step == 2)
            f.sys->push_input(sys::Input::stop());
    });
    EXPECT_EQ(run.steps, 3);
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"T1.HNM\", frames: 1, sprites: 0 }" }));
}

TEST(Films, TransitionSpritesOfTheMoveOnly)
{
    auto files = media_files();
    files->insert("SPRITE/UBB/A.SPW", ByteVec(8, 0));
    files->insert("SPRITE/UBB/C.SPW", ByteVec(8, 0));
    files->insert("SPRITE/UBB/D.SPW", ByteVec(8, 0));
    Fixture f { std::make_shared<LooseGame>(files, media_build()) };
    f.engine.world().film_sprites = { { "A.SPW", 5, 1, 2 }, { "B.SPW", 6, 1, 2 }, { "C.SPW", 7, 1, 2 }, { "D.SPW", 8, 2, 1 },
        { "..\\E.SPW", 9, 1, 2 } };
    f.engine.bar().hidden_characters = { 7 };
    // Rows of this move (1 to 2) whose character is not hidden and whose file
    // exists: A only. The other direction draws D only.
    play(f, "T1.HNM", 30, engine::Engine::FilmTransition { 1, 2 });
    play(f, "T2.HNM", 30, engine::Engine::FilmTransition { 2, 1 });
    play(f, "T2.HNM", 30); // not a transition: no sprites
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"T1.HNM\", frames: 6, sprites: 1 }",
                                    "Video { name: \"T2.HNM\", frames: 4, sprites: 1 }",
                                    "Video { name: \"T2.HNM\", frames: 4, sprites: 0 }" }));
}

TEST(Films, MenuRequestEndsAfterTheFirstFrame)
{
    Fixture f { media_game() };
    f.engine.ui().menu_request = true;
    play(f, "T1.HNM", 30);
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"T1.HNM\", frames: 1, sprites: 0 }" }));
    EXPECT_FALSE(f.engine.ui().menu_request);
}

TEST(Films, AFrameDueHoursLaterIsShownSoonerAndTheFilmEnds)
{
    // A sound track whose first chunk claims 2^31 samples makes every frame
    // last more than a day at its rate.
    hnm6_writer::FileWriter w;
    w.width = 64;
    w.height = 48;
    w.sound_flags = 0x21;
    w.frame_count = 3;
    auto chunk = hnm6_writer::apc_header(0x7FFFFFFF, 22050, 0, 0, false);
    chunk.resize(chunk.size() + 64, 0x17);
    w.superchunks.push_back({ { "AA", chunk }, { "IX", flat_key_frame(64, 48, 10) } });
    w.superchunks.push_back({ { "IX", flat_key_frame(64, 48, -10) } });
    w.superchunks.push_back({ { "IX", flat_key_frame(64, 48, 30) } });
    auto files = media_files();
    files->insert("UBB_VUE/LONG.HNM", w.finish());
    Fixture f { std::make_shared<LooseGame>(files, media_build()) };
    bool finished = false;
    auto task = [&]() -> Task<void> {
        co_await f.engine.play_film("LONG.HNM", 30, std::nullopt);
        finished = true;
    };
    sys::Runner r(f.sys, task());
    int steps = 0;
    for (; steps < 2000 && !finished; ++steps)
        r.step(std::uint64_t(steps) * 16);
    EXPECT_TRUE(finished);
    EXPECT_LT(steps, 700); // two waits of 5 s at 16 ms a step
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"LONG.HNM\", frames: 3, sprites: 0 }" }));
}

// The script's "cinema" film draws the edition's captions when they belong
// to it: line 0 until its end tick has passed, then line 1; another film, or
// captions whose sprites are missing, draw nothing over the film.
TEST(Films, CinemaCaptionsOfTheirOwnFilm)
{
    struct Case {
        char const* what;
        std::int32_t number;
        bool sprites;
        bool line0, line1; // whether each caption line was seen
    };
    Case const cases[] = {
        { "its film", 7, true, true, true },
        { "another film", 8, true, false, false },
        { "sprites missing", 7, false, false, false },
    };
    std::uint16_t const colour1 = quelvara_data::sprite::rgb555_to_565(1);
    std::uint16_t const colour2 = quelvara_data::sprite::rgb555_to_565(2);
    for (auto const& c : cases) {
        auto files = media_files();
        files->insert("UBB_VUE/CINEM007.HNM", film(6));
        files->insert("UBB_VUE/CINEM008.HNM", film(6));
        if (c.sprites)
            files->insert("SPRITE/2D/CAPS.SPR", spr_bank({ { 4, 1 }, { 6, 2 } }));
        auto build = media_build();
        build.film_caption = FilmCaptionSet { "CAPS.SPR", { 30 }, 100, 200, 0, 1000, 7 };
        Fixture f { std::make_shared<LooseGame>(files, build) };

        bool finished = false;
        bool had_caption = false;
        auto task = [&]() -> Task<void> {
            co_await f.engine.play_cinema(c.number);
            finished = true;
        };
        sys::Runner r(f.sys, task());
        bool seen0 = false, seen1 = false, line1_before_line0 = false;
        for (int i = 0; i < 200 && !finished; ++i) {
            r.step(std::uint64_t(i) * 16);
            had_caption |= f.engine.media().film_caption.has_value();
            auto at = [&](int x, int y) { return f.sys->frame[std::size_t(y) * sys::kWidth + std::size_t(x)]; };
            // Line 0 is a 4x4 square at (100, 200), line 1 a 6x6 square there.
            if (at(100, 200) == colour1 && at(105, 205) != colour2)
                seen0 = true;
            if (at(105, 205) == colour2) {
                line1_before_line0 |= !seen0;
                seen1 = true;
            }
        }
        EXPECT_TRUE(finished) << c.what;
        EXPECT_EQ(seen0, c.line0) << c.what;
        EXPECT_EQ(seen1, c.line1) << c.what;
        EXPECT_FALSE(line1_before_line0) << c.what;
        EXPECT_EQ(had_caption, c.number == 7) << c.what;
        EXPECT_FALSE(f.engine.media().film_caption.has_value()) << c.what;
    }
}

} // namespace films_test
