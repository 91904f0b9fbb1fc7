// Full-screen films of the game-2 engine: one frame a tick, drawn centred
// with the transition sprites over it; a second start refused; the end at
// the last frame, a click or a broken frame; the return to the mode before
// the film with the script's waiting section resumed; the sound track on
// voice 2; the intro chain; names that would leave the film folder; and the
// film events of the event log.
#include "quelvara2_engine/engine/engine.h"

#include "../fixture.h"
#include "engine_fixture.h"
#include "quelvara_test_support/hnm6_films.h"
#include "quelvara_test_support/q2_world_writer.h"
#include "quelvara_testing.h"

#include "quelvara_codecs/apc.h"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>

namespace engine_films_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;
using event::FilmStep;

// A quarter turn in radians. The move out of view 2 and the call of enter_view both use it, so
// that the player faces the move and a click takes it.
constexpr float kAhead = std::numbers::pi_v<float> / 2.0f;
// The picture is filled with this before a film is drawn, so a pixel that still holds it was not
// touched. It has to differ from the film's colour, which the drawing test asserts first.
constexpr std::uint16_t kKept = 0xF81F; // what the picture held before

// View 1 with a click zone over the whole sphere whose section plays film 7
// and then sets MYVAR; view 2 with a move back to view 1 through the
// transition film "trans.hnm".
struct FilmGame : Installation {
    // Fills the maps of the base class only. A test adds its own films, tracks or sprite banks to
    // disc after this and before started(), which starts the engine on them.
    FilmGame()
    {
        auto defs = quelvara2_engine::script::testing::definitions(false);
        install["scenar/defnames.con"] = defs.bytes();
        // The section under /1 waits for a click in WINDOW. CINEMA=7 makes the engine ask for
        // cine007.hnm, and MYVAR is set after it in the same section, so its value tells whether
        // the section has gone on past the film.
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT", "/1",
            "/con (CLICZONE=WINDOW)", "/set (CINEMA=7)", "/set (MYVAR=7)" });
        world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 2, "WINDOW", {} } } });
        // The move names the entity "thing", declared below, whose letter "c" returns in the
        // sprite bank c002001.spr that the sprite test puts on the disc for this move from view 2
        // to view 1.
        world.views.push_back({ "v2.hnm", 2, { fx::WamDestination { "trans.hnm", 1, 0, kAhead, 0.0f, kAhead, 0.0f, { "thing" } } },
            { fx::WamZone { 1, 1, "", {} } } });
        world.entities.push_back(fx::WamEntity { "thing", "c", 1, 1, {} });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
        disc["datas_q2/warp/v2.hnm"] = fx::warp_film({ 20, 10, 0, -10, -20, -30 });
    }

    void film(std::string const& name, std::uint32_t frames, std::uint16_t width = 64, std::uint16_t height = 48)
    {
        // Tests pass the bare name both here and to start_video; the folder is added on each side.
        // The film is flat, one colour over a whole frame, so any pixel of a frame stands for all
        // of it.
        disc["datas_q2/hnm/" + name] = hnm6_writer::flat_film(frames, width, height);
    }
    // A mono track of `samples` samples.
    void track(std::string const& name, std::uint32_t samples)
    {
        // Two samples share a byte, so 22050 samples take 11025 bytes after the header, one second
        // at the rate given here. An odd count rounds down: 11025 samples give 5512 bytes.
        auto bytes = hnm6_writer::apc_header(samples, 22050, 0, 0, false);
        bytes.resize(bytes.size() + samples / 2, 0x35);
        disc["datas_q2/apc/" + name] = bytes;
    }
};

// The films of the event log as (name, step, frames).
std::vector<std::tuple<std::string, FilmStep, std::uint32_t>> films(Engine const& e)
{
    // Reads the log without emptying it, so the list holds every film event since the start or the
    // last take_events, in order. Tests compare the whole list, which also catches an event too
    // many.
    std::vector<std::tuple<std::string, FilmStep, std::uint32_t>> out;
    for (auto const& f : events_of<event::Film>(e))
        out.emplace_back(f.name, f.step, f.frames);
    return out;
}

// Empty when the script has no such variable. A comparison with 7 then fails in the same way as
// for another value, so "not 7" covers both an unset and a missing variable.
std::optional<std::int32_t> myvar(Engine const& e) { return e.script()->var("MYVAR"); }

// A tick and the pass that takes it.
void next_tick(Engine& e, std::optional<std::span<std::uint16_t>> frame = std::nullopt)
{
    // The order matters: the pass does the work of the tick raised before it. A pass alone draws
    // the current frame again and does not move the film on. Without a frame the engine runs but
    // has no picture to draw to.
    e.tick();
    e.pass(frame);
}

// Ticks until the film mode ends; the number of ticks, or none after 100.
std::optional<int> ticks_to_end(Engine& e)
{
    // Counts from 1, and the first frame shows before any tick, so a film of 4 frames gives 3. It
    // looks at the mode only after a tick, so with no film running the answer is 1, not 0. The
    // limit keeps a film that never ends from hanging the run.
    for (int t = 1; t <= 100; ++t) {
        next_tick(e);
        if (e.mode() != LoopType::Video)
            return t;
    }
    return std::nullopt;
}

// ---- Starting ----

TEST(Q2Films, SecondStartIsRefused)
{
    FilmGame g;
    g.film("a.hnm", 5);
    g.film("b.hnm", 5);
    auto e = g.started();
    e->pass(std::nullopt);
    ASSERT_TRUE(e->start_video("a.hnm"));
    next_tick(*e);
    // A refused start returns false and logs a warning with the name that was asked for. The text
    // is matched as a part of the log, so other warnings around it do no harm.
    std::string const logged = quelvara_testing::warnings_while([&] { EXPECT_FALSE(e->start_video("b.hnm")); });
    EXPECT_NE(logged.find("QvlHnm_start(b.hnm) : deja en QvlMain_loop_HNM"), std::string::npos) << logged;
    EXPECT_EQ(e->mode(), LoopType::Video);
    // The refusal must leave the running film as it was. If mode_before_film were overwritten here
    // it would become Video, and the end of the film would have no view to return to.
    EXPECT_EQ(e->film().film_name, "a.hnm");
    EXPECT_EQ(e->film().film_frame, 1u);
    EXPECT_EQ(e->film().mode_before_film, LoopType::Warp);
    EXPECT_EQ(films(*e), (std::vector<std::tuple<std::string, FilmStep, std::uint32_t>> {
                             { "a.hnm", FilmStep::Started, 0 }, { "b.hnm", FilmStep::Refused, 0 } }));
}

// A film that cannot start is a cut: start_video returns false, the mode stays, nothing remains
// loaded, and the log gets one Cut event with the name as asked for and 0 frames.
TEST(Q2Films, FilmsThatCannotPlayAreCuts)
{
    auto whole = hnm6_writer::flat_film(3);
    struct Case {
        std::string_view what;
        std::string name; // asked for
        std::optional<std::pair<std::string, fx::Bytes>> file;
    };
    // The header is 64 bytes long, so 40 bytes stop inside it. For the names with dots a whole,
    // playable film lies just where the path would lead, such as datas_q2/hnm/../escape.hnm, so
    // the start fails because of the name and not for want of a file.
    Case const cases[] = {
        { "no file", "none.hnm", std::nullopt },
        { "an empty file", "a.hnm", std::pair { "datas_q2/hnm/a.hnm", fx::Bytes {} } },
        { "cut in the header", "a.hnm", std::pair { "datas_q2/hnm/a.hnm", fx::Bytes(whole.begin(), whole.begin() + 40) } },
        { "not a film", "a.hnm", std::pair { "datas_q2/hnm/a.hnm", fx::bytes_of("RIFF and something else entirely, long enough for a header.....") } },
        { "a name that leaves the film folder", "..\\escape.hnm", std::pair { "datas_q2/escape.hnm", whole } },
        { "the same with slashes", "../escape.hnm", std::pair { "datas_q2/escape.hnm", whole } },
        { "a name that leaves the game", "../../escape.hnm", std::pair { "escape.hnm", whole } },
    };
    for (auto const& c : cases) {
        FilmGame g;
        if (c.file)
            g.disc[c.file->first] = c.file->second;
        auto e = g.started();
        e->pass(std::nullopt);
        EXPECT_FALSE(e->start_video(c.name)) << c.what;
        EXPECT_EQ(e->mode(), LoopType::Warp) << c.what;
        EXPECT_FALSE(e->film().loaded()) << c.what;
        EXPECT_EQ(films(*e), (std::vector<std::tuple<std::string, FilmStep, std::uint32_t>> { { c.name, FilmStep::Cut, 0 } })) << c.what;
    }
}

// ---- Playing and ending ----

TEST(Q2Films, OneFrameATickUntilTheEndOrAClick)
{
    // Keeps the header, two whole superchunks and half of the third, while the header still
    // announces 5 frames. This relies on the superchunks of a flat film all having the same size,
    // taken here from a film of one frame.
    auto cut_in_third_frame = [] {
        auto bytes = hnm6_writer::flat_film(5);
        auto const one = hnm6_writer::flat_film(1).size() - 64; // one superchunk
        bytes.resize(64 + 2 * one + one / 2);
        return bytes;
    };
    struct Case {
        std::string_view what;
        fx::Bytes film;
        std::optional<int> click_before_tick;
        int ticks; // to the end
        FilmStep step;
        std::uint32_t shown;
    };
    // Frame 0 shows at the start and each tick brings the next, so three frames end at tick 2. A
    // click does not cancel the frame of its own tick: at tick 3 frame 3 is reached and 4 have
    // been shown. In the cut film tick 1 shows the second frame and tick 2 fails on the third,
    // which counts as Finished with 2 shown, not as an error.
    Case const cases[] = {
        { "one frame", hnm6_writer::flat_film(1), std::nullopt, 1, FilmStep::Finished, 1 },
        { "three frames", hnm6_writer::flat_film(3), std::nullopt, 2, FilmStep::Finished, 3 },
        { "a click at the third tick", hnm6_writer::flat_film(10), 3, 3, FilmStep::Skipped, 4 },
        { "a click before the first tick", hnm6_writer::flat_film(10), 1, 1, FilmStep::Skipped, 2 },
        { "cut inside its third frame", cut_in_third_frame(), std::nullopt, 2, FilmStep::Finished, 2 },
        { "more frames than its header says", hnm6_writer::flat_film(6), std::nullopt, 2, FilmStep::Finished, 3 },
    };
    for (auto const& c : cases) {
        FilmGame g;
        g.disc["datas_q2/hnm/f.hnm"] = c.film;
        if (c.what == "more frames than its header says")
            g.disc["datas_q2/hnm/f.hnm"][16] = 3;
        auto e = g.started();
        std::vector<std::uint16_t> frame(640 * 480, kKept);
        e->pass(frame);
        ASSERT_TRUE(e->start_video("f.hnm")) << c.what;
        EXPECT_EQ(e->film().film_frame, 0u);
        // The first frame shows before any tick.
        e->pass(frame);
        // The middle of the picture lies inside a centred film of 64 by 48, which covers columns
        // 288 to 351 and rows 216 to 263.
        EXPECT_EQ(frame[240 * 640 + 320], e->film().video->frame()[0]) << c.what;
        // View 1 has a zone over the whole sphere, so a click left over from the film would
        // certainly add a ZoneClicked event in the pass after it. The count is taken now to
        // compare with then.
        auto const zones_before = events_of<event::ZoneClicked>(*e).size();
        std::optional<int> ended;
        for (int t = 1; t <= 20 && !ended; ++t) {
            if (c.click_before_tick == t)
                e->click(static_cast<double>(t));
            next_tick(*e, frame);
            // film_frame is compared only while the film lasts, since the film is unloaded in the
            // pass that ends it.
            if (e->mode() != LoopType::Video)
                ended = t;
            else
                EXPECT_EQ(e->film().film_frame, static_cast<std::uint32_t>(t)) << c.what;
        }
        EXPECT_EQ(ended, c.ticks) << c.what;
        EXPECT_EQ(e->mode(), LoopType::Warp) << c.what;
        EXPECT_FALSE(e->film().loaded()) << c.what;
        EXPECT_EQ(films(*e), (std::vector<std::tuple<std::string, FilmStep, std::uint32_t>> {
                                 { "f.hnm", FilmStep::Started, 0 }, { "f.hnm", c.step, c.shown } }))
            << c.what;
        // The click that skipped the film does not reach the view.
        e->pass(frame);
        EXPECT_EQ(events_of<event::ZoneClicked>(*e).size(), zones_before) << c.what;
        EXPECT_FALSE(e->input().click_pending) << c.what;
    }
}

// Outside the film mode end_video does nothing and logs nothing. Called right after a start,
// before any tick, it reports 1 frame, because the first frame already counts as shown.
TEST(Q2Films, EndVideoFinishesOnlyAFilm)
{
    FilmGame g;
    g.film("a.hnm", 8);
    auto e = g.started();
    e->pass(std::nullopt);
    e->end_video();
    EXPECT_TRUE(films(*e).empty());
    ASSERT_TRUE(e->start_video("a.hnm"));
    e->end_video();
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_EQ(films(*e).back(), std::make_tuple(std::string("a.hnm"), FilmStep::Finished, std::uint32_t { 1 }));
}

// ---- Drawing ----

TEST(Q2Films, FramesCentredOrClippedInTheDrawing)
{
    struct Case {
        std::uint16_t w, h;
        std::size_t top, left, rows, columns;
    };
    // A film that fits is centred: 320 by 240 starts at column (640 - 320) / 2 = 160 and row (480
    // - 240) / 2 = 120. One too large in either direction starts at the top left corner in both
    // and is clipped. So 656 by 40 sits at row 0, not at row 220, where centring would put it.
    Case const cases[] = {
        { 320, 240, 120, 160, 240, 320 },
        { 640, 480, 0, 0, 480, 640 },
        { 64, 48, 216, 288, 48, 64 },
        { 800, 600, 0, 0, 480, 640 },
        { 656, 40, 0, 0, 40, 640 },
    };
    for (auto const& c : cases) {
        FilmGame g;
        g.film("f.hnm", 2, c.w, c.h);
        auto e = g.started();
        std::vector<std::uint16_t> frame(640 * 480, kKept);
        e->pass(frame);
        // The pass before drew the view into the picture, so it has to be filled again for the
        // untouched border to be recognised.
        std::fill(frame.begin(), frame.end(), kKept);
        ASSERT_TRUE(e->start_video("f.hnm"));
        e->pass(frame);
        std::uint16_t const film = e->film().video->frame()[0];
        ASSERT_NE(film, kKept);
        // Wrong pixels are counted and checked once, so that a shifted film gives one failure and
        // not one for each of the 307200 pixels.
        std::size_t wrong = 0;
        for (std::size_t y = 0; y < 480; ++y)
            for (std::size_t x = 0; x < 640; ++x) {
                bool const inside = y >= c.top && y < c.top + c.rows && x >= c.left && x < c.left + c.columns;
                wrong += frame[y * 640 + x] != (inside ? film : kKept);
            }
        EXPECT_EQ(wrong, 0u) << c.w << "x" << c.h;
    }
}

TEST(Q2Films, TransitionSpritesOverTheFilm)
{
    FilmGame g;
    g.film("trans.hnm", 4, 640, 480);
    std::array<std::uint16_t, 256> palette {};
    palette[1] = 0x001F;
    // Sprite 0 at (10, 20), sprite 1 wider than the screen, no sprite 2.
    g.disc["datas_q2/spf/c002001.spr"] = fx::spr_bank_bytes(
        { fx::BankSprite { 4, 3, 1, -10, -20 }, fx::BankSprite { 641, 2, 1, 0, 0 } }, palette);
    auto e = g.started();
    ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
    std::vector<std::uint16_t> frame(640 * 480, kKept);
    e->pass(frame);
    // The click is only noted here; the next pass takes the move, loads the sprite bank and starts
    // the transition film.
    e->click(1.0);
    e->pass(frame);
    ASSERT_EQ(e->mode(), LoopType::Video);
    ASSERT_EQ(e->transition_banks(), 1u);
    EXPECT_EQ(e->film().film_name, "trans.hnm");
    auto at = [&](std::size_t x, std::size_t y) { return frame[y * 640 + x]; };
    // Frame k of the film goes with sprite k of the bank, so only frame 0 has one to show. Frame 0
    // needs a pass without a tick, the others a tick each.
    for (std::uint32_t k = 0; k < 3; ++k) {
        if (k > 0)
            next_tick(*e, frame);
        else
            e->pass(frame);
        std::uint16_t const film = e->film().video->frame()[0];
        bool const sprite = k == 0;
        // (10, 20) and (13, 22) are opposite corners of the sprite; (14, 22) and (10, 23) lie one
        // pixel past its right and lower edges. Together they pin down both its place and its
        // size.
        EXPECT_EQ(at(10, 20) != film, sprite) << k;
        EXPECT_EQ(at(13, 22) != film, sprite) << k;
        EXPECT_EQ(at(14, 22), film) << k;
        EXPECT_EQ(at(10, 23), film) << k;
        EXPECT_EQ(at(0, 0), film) << k;
    }
    // The banks go with the film.
    next_tick(*e, frame);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_EQ(e->transition_banks(), 0u);
}

TEST(Q2Films, TheDrawingIs640x480InTheLargeScreen)
{
    // A film moves the camera centre to 320, 240, half of 640 by 480, whatever the screen. The end
    // has to put back the centre of the chosen screen, which is 400, 300 for the large one.
    for (bool large : { false, true }) {
        FilmGame g;
        g.film("a.hnm", 2);
        auto e = g.started();
        e->set_screen_800(large);
        e->pass(std::nullopt);
        ASSERT_TRUE(e->start_video("a.hnm"));
        EXPECT_EQ(e->camera().cx, 320.0f) << large;
        EXPECT_EQ(e->camera().cy, 240.0f) << large;
        ticks_to_end(*e);
        EXPECT_EQ(e->mode(), LoopType::Warp);
        EXPECT_EQ(e->camera().cx, large ? 400.0f : 320.0f) << large;
        EXPECT_EQ(e->camera().cy, large ? 300.0f : 240.0f) << large;
    }
}

// ---- The script, the sound track and the intro ----

TEST(Q2Films, TheScriptWaitsForItsFilmWithItsTrackOnVoice2)
{
    FilmGame g;
    g.film("cine007.hnm", 4);
    g.track("cine007.apc", 22050);
    auto e = g.started();
    e->pass(std::nullopt);
    // The click hits the zone of view 1 in the next pass, which runs the section up to CINEMA=7
    // and leaves it waiting there with the film and its track started.
    e->click(1.0);
    e->pass(std::nullopt);
    ASSERT_EQ(e->mode(), LoopType::Video);
    EXPECT_EQ(e->film().film_name, "cine007.hnm");
    EXPECT_TRUE(e->film().film_sound_on);
    EXPECT_TRUE(e->voices().is_playing(2));
    EXPECT_NE(myvar(*e), 7);
    EXPECT_EQ(ticks_to_end(*e), 3);
    // No pass lies between the end of the film and this line, so the section goes on in the same
    // pass that ends the film and not in a later one.
    EXPECT_EQ(myvar(*e), 7);
    EXPECT_FALSE(e->film().film_sound_on);
    EXPECT_FALSE(e->voices().is_playing(2));
    EXPECT_FALSE(e->transition_sound().has_value());
}

TEST(Q2Films, FilmsWithoutTheirTrackPlaySilent)
{
    struct Case {
        std::string_view what;
        std::string track;
        std::optional<std::string> file;
    };
    Case const cases[] = {
        { "no track", "cine007.apc", std::nullopt },
        { "a track that is not APC", "cine007.apc", "datas_q2/apc/cine007.apc" },
        { "a track name that leaves its folder", "..\\cine007.apc", "datas_q2/cine007.apc" },
    };
    for (auto const& c : cases) {
        FilmGame g;
        g.film("cine007.hnm", 2);
        if (c.file)
            g.disc[*c.file] = fx::bytes_of("not a sound at all, but long enough to be read as one....");
        auto e = g.started();
        e->pass(std::nullopt);
        // A track is loaded before its film, and start_video then plays what is loaded. A failed
        // load leaves film_sound_on false and does not stop the film from starting.
        EXPECT_FALSE(e->load_film_track(c.track)) << c.what;
        EXPECT_FALSE(e->film().film_sound_on) << c.what;
        ASSERT_TRUE(e->start_video("cine007.hnm")) << c.what;
        EXPECT_FALSE(e->voices().is_playing(2)) << c.what;
    }
}

TEST(Q2Films, TheIntroChain)
{
    using Films = std::vector<std::tuple<std::string, FilmStep, std::uint32_t>>;
    struct Case {
        std::string_view what;
        std::vector<std::pair<std::string, std::uint32_t>> films; // name, frames
        std::vector<std::string> tracks;
        Films events;
        std::vector<bool> voice_2; // while each film plays
    };
    // The chain counts up from intro00 and stops at the first number without a film, which is
    // logged as a Cut. That Cut is thus the normal end of the chain. In the first case intro01 has
    // no track, and voice 2 must be silent for it even though intro00 had one.
    Case const cases[] = {
        { "two intro films", { { "intro00.hnm", 2 }, { "intro01.hnm", 1 } }, { "intro00.apc" },
            { { "intro00.hnm", FilmStep::Started, 0 }, { "intro00.hnm", FilmStep::Finished, 2 }, { "intro01.hnm", FilmStep::Started, 0 },
                { "intro01.hnm", FilmStep::Finished, 1 }, { "intro02.hnm", FilmStep::Cut, 0 } },
            { true, false } },
        { "no intro film", {}, { "intro00.apc" }, { { "intro00.hnm", FilmStep::Cut, 0 } }, {} },
    };
    for (auto const& c : cases) {
        FilmGame g;
        for (auto const& [name, frames] : c.films)
            g.film(name, frames);
        for (auto const& name : c.tracks)
            g.track(name, 44100);
        auto e = g.started();
        e->pass(std::nullopt);
        EXPECT_EQ(e->film().intro_number, 0u);
        e->start_intro();
        std::vector<bool> voice_2;
        std::string playing;
        // Between two intro films the mode never leaves Video as seen from here, since the pass
        // that ends one starts the next. A new film is therefore noticed by its name, and voice 2
        // is read once for each. The limit of 20 guards against a chain that does not stop.
        for (int t = 0; t < 20 && e->mode() == LoopType::Video; ++t) {
            if (e->film().film_name != playing) {
                playing = e->film().film_name;
                voice_2.push_back(e->voices().is_playing(2));
                EXPECT_TRUE(e->film().intro_running) << c.what;
            }
            next_tick(*e);
        }
        EXPECT_EQ(films(*e), c.events) << c.what;
        EXPECT_EQ(voice_2, c.voice_2) << c.what;
        EXPECT_EQ(e->mode(), LoopType::Warp) << c.what;
        EXPECT_FALSE(e->film().intro_running) << c.what;
        // The number goes from 0 to 1 in both cases, with two films played or none, so it does not
        // tell how many intros were shown.
        EXPECT_EQ(e->film().intro_number, 1u) << c.what;
        // The track of the intro that did not start is not kept for the next film.
        EXPECT_FALSE(e->film().film_sound_on) << c.what;
    }
}

TEST(Q2Films, AFilmsTrackLivesInTheSoundTableUntilTheFilmEnds)
{
    FilmGame g;
    g.film("cine007.hnm", 3);
    g.track("cine007.apc", 22050);
    g.track("cine008.apc", 11025);
    auto e = g.started();
    e->pass(std::nullopt);
    // A reference, so each call of occupied() sees the table as it is at that moment.
    auto const& table = e->audio().places.sound_table;
    auto occupied = [&] {
        std::vector<std::string> names;
        for (auto const& entry : table)
            if (entry)
                names.push_back(entry->name);
        return names;
    };
    // A track loaded for a film that never started leaves the table.
    ASSERT_TRUE(e->load_film_track("cine008.apc"));
    // Only one film track is held at a time: loading cine007 drops cine008, which no film had
    // used, or unused tracks would pile up in the table.
    ASSERT_TRUE(e->load_film_track("cine007.apc"));
    EXPECT_EQ(occupied(), std::vector<std::string> { "cine007.apc" });
    // done_sound gives the slot of the track just loaded, and the decoded samples are stored under
    // the same number. It is copied here because the slot is looked up again after the film has
    // ended.
    auto const slot = e->audio().done_sound;
    ASSERT_LT(slot, table.size());
    EXPECT_TRUE(e->audio().pcm.contains(slot));

    // Empties the log, so that the single Sound event expected below can only come from the start
    // of the film.
    e->take_events();
    ASSERT_TRUE(e->start_video("cine007.hnm"));
    EXPECT_TRUE(e->voices().is_playing(2));
    auto sounds = events_of<event::Sound>(*e);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, "cine007.apc");
    EXPECT_EQ(sounds[0].slot, static_cast<std::int32_t>(slot));
    EXPECT_EQ(sounds[0].voice, 2);
    ASSERT_TRUE(ticks_to_end(*e).has_value());
    // The end of the film has to clear three places together: the entry in the table, the samples
    // under its slot and voice 2.
    EXPECT_TRUE(occupied().empty());
    EXPECT_FALSE(e->audio().pcm.contains(slot));
    EXPECT_FALSE(e->voices().is_playing(2));
}

TEST(Q2Films, TheOwnCopyOfATrackIsTakenWithTheLanguageFix)
{
    // cine019's copy in the dialogue folder has its own samples: the slot
    // holds those with the fix and the film's own without it.
    for (bool const fix : { true, false }) {
        FilmGame g;
        // Both files exist in both rounds, so only the switch decides which is taken. Their data
        // bytes differ, 0x35 here and 0x71 in the copy, so the decoded samples tell them apart
        // though both have 2000 samples.
        g.track("cine019.apc", 2000);
        auto copy = hnm6_writer::apc_header(2000, 22050, 0, 0, false);
        copy.resize(copy.size() + 1000, 0x71);
        g.disc["datas_q2/apc/dial/cine019.apc"] = copy;
        auto e = g.started();
        // The switches are copied, changed and set back as a whole, which leaves the others as
        // they were. This comes before the load because the file is chosen when the track is
        // loaded.
        auto switches = e->enhancements();
        switches.fixes.film_language = fix;
        e->set_enhancements(switches);
        ASSERT_TRUE(e->load_film_track("cine019.apc")) << fix;
        auto const& pcm = e->audio().pcm.at(e->audio().done_sound);
        auto expected = quelvara_codecs::apc::decode_apc(fix ? copy : g.disc["datas_q2/apc/cine019.apc"]);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(*pcm.samples, expected->samples) << fix;
    }
}

// ---- Events ----

TEST(Q2Films, EventTexts)
{
    EXPECT_EQ(debug_text(event::Film { "cine007.hnm", FilmStep::Skipped, 4 }), "Film { name: \"cine007.hnm\", step: Skipped, frames: 4 }");
    // Step and frames left out fall back to Started and 0, so a start can be logged with the name
    // alone and a cut or refusal without a frame count.
    EXPECT_EQ(debug_text(event::Film { "a.hnm" }), "Film { name: \"a.hnm\", step: Started, frames: 0 }");
    EXPECT_EQ(debug_text(event::Film { "b.hnm", FilmStep::Cut }), "Film { name: \"b.hnm\", step: Cut, frames: 0 }");
}

} // namespace

} // namespace engine_films_test
