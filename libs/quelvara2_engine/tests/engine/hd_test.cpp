// The engine's HD output and the 800×600 screen: the window sizes turned
// into HD scales and side columns, the HD switch and a scale of 0, the
// screen kept at 640×480 while HD draws, the view drawn again at window
// resolution only when something changed, the publication of a pass, and
// films and redraws in the large screen scaled by the blit, not skewed.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/display/blit.h"
#include "quelvara2_engine/display/compose.h"

#include "../fixture.h"
#include "../g2world_files.h"
#include "engine_fixture.h"
#include "quelvara_test_support/hnm6_films.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine_hd_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;

struct HdGame : Installation {
    HdGame()
    {
        auto defs = quelvara2_engine::script::testing::definitions(false);
        install["scenar/defnames.con"] = defs.bytes();
        install["scenar/chapi000.con"] = fx::chapter_script(
            { "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT", "/1", "/con (CLICZONE=WINDOW)", "/set (CINEMA=7)" });
        // A click zone over the whole sphere whose section plays film 7.
        world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 2, "WINDOW", {} } } });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film({ 20, 10, 0, -10, -20, -30 });
        disc["datas_q2/hnm/a.hnm"] = hnm6_writer::flat_film(4, 64, 48);
        disc["datas_q2/hnm/b.hnm"] = hnm6_writer::flat_film(4, 320, 240);
        disc["datas_q2/hnm/cine007.hnm"] = hnm6_writer::flat_film(4, 320, 240);
    }

    std::unique_ptr<Engine> hd_on() const
    {
        auto e = started();
        auto switches = e->enhancements();
        switches.hd = true;
        e->set_enhancements(switches);
        return e;
    }
};

TEST(Q2HdOutput, WindowSizesGiveScaleAndSides)
{
    struct Case {
        std::uint64_t w, h;
        bool widescreen;
        HdOutput out;
    };
    Case const cases[] = {
        { 640, 480, false, { false, 16, 0 } },
        { 641, 481, false, { true, 17, 0 } },
        { 641, 480, false, { false, 16, 0 } }, // the height keeps the 4:3 width at 640
        { 1920, 1080, true, { true, 36, 7 } },
        { 1920, 1080, false, { true, 36, 0 } },
        { 2560, 1440, true, { true, 48, 7 } },
        { 3840, 2160, true, { true, 64, 7 } },
        { 1024, 768, true, { true, 26, 0 } }, // 4:3: no room beside the picture
        { 640, 2000, true, { false, 16, 0 } },
        { 8000, 480, true, { false, 16, 16 } }, // the sides stop at 16 columns
        { 0, 0, true, { false, 0, 0 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hd_output_for(c.w, c.h, c.widescreen), c.out) << c.w << " x " << c.h << (c.widescreen ? " widescreen" : "");
}

TEST(Q2HdOutput, TheHostsOutputAndTheScreenSize)
{
    struct Case {
        char const* what;
        bool hd_switch;
        bool on;
        std::uint64_t scale;
        bool active;
        std::uint64_t screen_w; // with the 800×600 setting
    };
    Case const cases[] = {
        { "HD asked and on", true, true, 24, true, 640 },
        { "a scale of 0", true, true, 0, false, 800 },
        { "not asked by the host", true, false, 24, false, 800 },
        { "the HD switch off", false, true, 24, true, 800 },
    };
    HdGame g;
    for (auto const& c : cases) {
        auto e = c.hd_switch ? g.hd_on() : g.started();
        e->set_screen_800(true);
        e->set_hd_output(c.on, c.scale, 3);
        EXPECT_EQ(e->hd().hd_active, c.active) << c.what;
        EXPECT_EQ(e->hd().hd_scale, c.scale) << c.what;
        EXPECT_EQ(e->hd().hd_side, 3u) << c.what;
        e->pass(std::nullopt);
        EXPECT_EQ(e->screen_w(), c.screen_w) << c.what;
        EXPECT_EQ(e->screen_h(), c.screen_w == 800 ? 600u : 480u) << c.what;
    }
}

// The game with a second view whose faces differ from the first's.
struct HdTwoViews : HdGame {
    HdTwoViews()
    {
        world.views.push_back({ "v2.hnm", 2, {}, {} });
        disc["datas_q2/warp/v2.hnm"] = fx::warp_film({ -25, 15, 5, -5, 30, -15 });
    }
};

// The memory of the first HD drawing is written on another thread from the
// switching on of HD: the first view in HD is the same whether it is drawn
// in the pass that switches HD on (waiting for the writing), once the memory
// was written and taken, with memory written for another scale, or after a
// first view at another scale (no memory written ahead for this one).
TEST(Q2HdOutput, TheMemoryWrittenAheadGivesTheSamePictures)
{
    enum class When { InTheSwitchingPass, OnceWritten, AnotherScaleWritten, AfterAnotherScaleDrawn };
    struct Drawn {
        std::vector<std::uint16_t> frame;
        std::vector<std::uint32_t> layer;
        std::vector<std::uint16_t> last_frame;
        bool published = false;
    };
    HdGame g;
    auto draw = [&](When when) {
        auto e = g.hd_on();
        std::vector<std::uint16_t> frame(640 * 480);
        switch (when) {
        case When::InTheSwitchingPass:
            e->set_hd_output(true, 24, 2);
            break;
        case When::OnceWritten:
            e->set_hd_output(true, 24, 2);
            for (int k = 0; k < 2000 && e->hd().memory_ahead.valid(); ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                e->set_hd_output(true, 24, 2);
            }
            EXPECT_FALSE(e->hd().memory_ahead.valid()) << "the memory written ahead is taken once written";
            EXPECT_EQ(e->hd().layer.width, 24u * 44u);
            break;
        case When::AnotherScaleWritten:
            e->set_hd_output(true, 20, 0);
            e->set_hd_output(true, 24, 2);
            break;
        case When::AfterAnotherScaleDrawn:
            e->set_hd_output(true, 20, 0);
            e->pass(std::span<std::uint16_t>(frame));
            EXPECT_TRUE(e->hd().frame_has_panorama);
            e->set_hd_output(true, 24, 2);
            break;
        }
        e->pass(std::span<std::uint16_t>(frame));
        EXPECT_TRUE(e->hd().frame_has_panorama);
        return Drawn { frame, e->hd().layer.pixels, e->hd().last_frame, e->hd().published_panorama };
    };
    auto const first = draw(When::InTheSwitchingPass);
    ASSERT_TRUE(first.published);
    ASSERT_EQ(first.layer.size(), std::size_t(24 * 44 * 24 * 30));
    for (When when : { When::OnceWritten, When::AnotherScaleWritten, When::AfterAnotherScaleDrawn }) {
        auto const drawn = draw(when);
        EXPECT_TRUE(drawn.frame == first.frame) << static_cast<int>(when);
        EXPECT_TRUE(drawn.layer == first.layer) << static_cast<int>(when);
        EXPECT_TRUE(drawn.last_frame == first.last_frame) << static_cast<int>(when);
        EXPECT_TRUE(drawn.published) << static_cast<int>(when);
    }
}

// An engine dropped right after HD was switched on does not wait for the
// whole memory written ahead (tens of MB at the largest scale): the drop sets
// the writing thread's stop flag, which the writing looks at every MiB; a
// writing stopped before it began writes nothing, one never stopped writes
// all of it.
TEST(Q2HdOutput, AnEngineDroppedRightAfterTheSwitchStopsTheWriting)
{
    HdGame g;
    auto e = g.hd_on();
    e->set_hd_output(true, 64, 16);
    ASSERT_TRUE(e->hd().memory_ahead.valid());
    auto const flag = e->hd().memory_ahead.stop_flag();
    EXPECT_FALSE(*flag);
    e.reset();
    EXPECT_TRUE(*flag) << "the drop asks the thread to stop";

    struct Case {
        char const* what;
        bool stopped;
        bool complete;
        std::size_t layer_pixels;
        bool panorama;
    };
    Case const cases[] = {
        { "never stopped", false, true, std::size_t(24 * 44 * 24 * 30), true },
        { "stopped before it began", true, false, 0, false },
    };
    for (auto const& c : cases) {
        quelvara_base::WriteStop const stop { c.stopped };
        HdMemory const memory = write_hd_memory(24, 2, 1, &stop);
        EXPECT_EQ(memory.complete, c.complete) << c.what;
        EXPECT_EQ(memory.layer.pixels.size(), c.layer_pixels) << c.what;
        EXPECT_EQ(memory.layer.base.size(), c.complete ? 640u * 480u : 0u) << c.what;
        EXPECT_EQ(memory.layer.width, c.complete ? 24u * 44u : 0u) << c.what;
        EXPECT_EQ(memory.panorama.has_value(), c.panorama) << c.what;
        EXPECT_TRUE(memory.last_frame.empty()) << c.what;
        EXPECT_EQ(memory.last_frame.capacity() >= 640u * 480u, c.complete) << c.what;
    }
}

// Once a view was drawn in HD, a new view's faces are prepared a few rows of
// tiles a pass: the passes meanwhile publish no HD view, and the view then
// drawn is the one an engine that prepares it at once draws.
TEST(Q2HdOutput, ANewViewIsPreparedOverAFewPasses)
{
    HdTwoViews g;
    auto e = g.hd_on();
    e->set_hd_output(true, 24, 2);
    std::vector<std::uint16_t> frame(640 * 480);
    e->pass(std::span<std::uint16_t>(frame));
    ASSERT_TRUE(e->hd().frame_has_panorama) << "the first view is prepared at once";
    ASSERT_TRUE(e->enter_view(2, 0.0f, 0.0f));
    int passes = 0;
    while (passes < 30) {
        e->pass(std::span<std::uint16_t>(frame));
        ++passes;
        if (e->hd().frame_has_panorama)
            break;
        EXPECT_FALSE(e->hd().published_panorama) << "pass " << passes;
        EXPECT_TRUE(e->hd().preparing) << "pass " << passes;
    }
    EXPECT_GT(passes, 2);
    EXPECT_LT(passes, 10);
    EXPECT_TRUE(e->hd().published_panorama);
    EXPECT_FALSE(e->hd().preparing);

    auto at_once = g.hd_on();
    at_once->set_hd_output(true, 24, 2);
    ASSERT_TRUE(at_once->enter_view(2, 0.0f, 0.0f));
    at_once->pass(std::span<std::uint16_t>(frame));
    ASSERT_TRUE(at_once->hd().frame_has_panorama);
    EXPECT_TRUE(e->hd().layer.pixels == at_once->hd().layer.pixels);
    EXPECT_TRUE(std::ranges::equal(e->hd().panorama->prepared(), at_once->hd().panorama->prepared()));

    // Back to the first view with the sharpening switched: other options are
    // prepared at once.
    ASSERT_TRUE(e->enter_view(1, 0.0f, 0.0f));
    auto switches = e->enhancements();
    switches.hd_options.sharpen = !switches.hd_options.sharpen;
    e->set_enhancements(switches);
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_TRUE(e->hd().frame_has_panorama);
}

TEST(Q2HdOutput, TheViewIsDrawnAgainOnlyWhenSomethingChanged)
{
    HdGame g;
    auto e = g.hd_on();
    e->set_hd_output(true, 24, 2);
    std::vector<std::uint16_t> frame(640 * 480);
    e->pass(std::span<std::uint16_t>(frame));
    auto const& hd = e->hd();
    ASSERT_TRUE(hd.frame_has_panorama);
    EXPECT_TRUE(hd.published_panorama);
    EXPECT_FALSE(hd.published_film);
    EXPECT_EQ(hd.layer.width, 24u * 44u);
    EXPECT_EQ(hd.layer.height, 24u * 30u);
    EXPECT_EQ(hd.layer.side, 48u);
    ASSERT_TRUE(hd.view.has_value());
    EXPECT_EQ(hd.view->scale, 1.5);
    EXPECT_EQ(hd.view->x_offset, 48.0);
    EXPECT_EQ(hd.layer.base.size(), 640u * 480u);
    EXPECT_TRUE(std::ranges::equal(hd.last_frame, frame));
    EXPECT_GT(std::count_if(hd.layer.pixels.begin(), hd.layer.pixels.end(), [](std::uint32_t p) { return p != 0; }), 0);

    // A mark in the layer shows whether the next pass drew it again; the
    // count of changes the host composes by moves with every redrawing and
    // stands while nothing changed.
    std::uint64_t revision = hd.revision;
    auto mark = [&] {
        e->hd_mut().layer.pixels[0] = 0xDEADBEEF;
        revision = e->hd().revision;
    };
    auto redrawn = [&] {
        bool const drawn = e->hd().layer.pixels[0] != 0xDEADBEEF;
        EXPECT_EQ(e->hd().revision != revision, drawn) << "the count follows the layer";
        return drawn;
    };
    mark();
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_FALSE(redrawn()) << "nothing changed";
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_FALSE(redrawn()) << "nothing changed twice";
    EXPECT_TRUE(e->hd().frame_has_panorama) << "the unchanged view still shows";
    e->invalidate_hd_view();
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_TRUE(redrawn()) << "painted over";
    mark();
    e->mouse_motion(40, 0);
    e->pass(std::span<std::uint16_t>(frame));
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_TRUE(redrawn()) << "turned";
    mark();
    e->set_hd_output(true, 24, 3);
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_TRUE(redrawn()) << "wider sides";
    EXPECT_EQ(e->hd().layer.width, 24u * 46u);
    mark();
    auto switches = e->enhancements();
    switches.hd_options.sharpen = !switches.hd_options.sharpen;
    e->set_enhancements(switches);
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_TRUE(redrawn()) << "other options";

    // The HD output switched off: nothing is drawn or published, and the
    // count moves once, for the flag no longer published.
    revision = e->hd().revision;
    e->set_hd_output(false, 24, 0);
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_FALSE(e->hd().frame_has_panorama);
    EXPECT_FALSE(e->hd().published_panorama);
    EXPECT_NE(e->hd().revision, revision);
    revision = e->hd().revision;
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_EQ(e->hd().revision, revision);
}

TEST(Q2HdOutput, FilmPassesPublishTheFilmFlag)
{
    HdGame g;
    auto e = g.hd_on();
    e->set_hd_output(true, 32, 0);
    std::vector<std::uint16_t> frame(640 * 480);
    e->pass(std::span<std::uint16_t>(frame));
    ASSERT_TRUE(e->start_video("a.hnm"));
    e->tick();
    e->pass(std::span<std::uint16_t>(frame));
    EXPECT_TRUE(e->hd().published_film);
    EXPECT_FALSE(e->hd().published_panorama);
}

// The picture of a 640×480 screen, and the same state in the 800×600 screen
// must be its blit.
TEST(Q2HdOutput, LargeScreenFilmsAreTheBlitOfTheirPicture)
{
    for (std::string film : { "a.hnm", "b.hnm" }) {
        HdGame g;
        auto small = g.started();
        auto large = g.started();
        large->set_screen_800(true);
        // The back buffer has held no view yet: neither has the small frame.
        std::vector<std::uint16_t> frame_640(640 * 480, 0), frame_800(800 * 600, 0x2222), expected(800 * 600);
        small->pass(std::nullopt);
        large->pass(std::span<std::uint16_t>(frame_800));
        ASSERT_EQ(large->screen_w(), 800u);
        ASSERT_TRUE(small->start_video(film));
        ASSERT_TRUE(large->start_video(film));
        for (int t = 0; t < 3; ++t) {
            SCOPED_TRACE(film + ", tick " + std::to_string(t));
            small->pass(std::span<std::uint16_t>(frame_640));
            large->pass(std::span<std::uint16_t>(frame_800));
            ASSERT_EQ(large->mode(), LoopType::Video);
            quelvara2_engine::display::blit_640_to_800(frame_640, expected, 800);
            EXPECT_TRUE(frame_800 == expected);
            small->tick();
            large->tick();
        }
        // The redraw of the same state is scaled too.
        std::fill(frame_800.begin(), frame_800.end(), 0x3333);
        large->render(frame_800);
        small->render(frame_640);
        quelvara2_engine::display::blit_640_to_800(frame_640, expected, 800);
        EXPECT_TRUE(frame_800 == expected) << film << ", redraw";
    }
}

// A film that starts during a view pass in the large screen shows its first
// picture in the same frame.
TEST(Q2HdOutput, AFilmStartedInALargeViewPassShowsAtOnce)
{
    HdGame g;
    auto small = g.started();
    auto large = g.started();
    large->set_screen_800(true);
    std::vector<std::uint16_t> frame_640(640 * 480), frame_800(800 * 600), expected(800 * 600);
    large->pass(std::span<std::uint16_t>(frame_800));
    ASSERT_TRUE(small->start_video("cine007.hnm"));
    small->render(frame_640);
    quelvara2_engine::display::blit_640_to_800(frame_640, expected, 800);
    large->click(1.0);
    large->pass(std::span<std::uint16_t>(frame_800));
    ASSERT_EQ(large->mode(), LoopType::Video);
    EXPECT_EQ(large->film().film_name, "cine007.hnm");
    EXPECT_TRUE(frame_800 == expected);
}

// The message of the generated world in HD: its lines are recorded while
// drawn and published with the pass that showed them, then given up by the
// pass after the message; without HD nothing is recorded.
TEST(Q2HdOutput, TheTextsOfAPassArePublishedWithIt)
{
    for (bool hd : { false, true }) {
        auto booted = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
        ASSERT_TRUE(booted) << message(booted.error());
        auto& e = **booted;
        ASSERT_TRUE(e.start_new_game());
        auto switches = e.enhancements();
        switches.hd = hd;
        e.set_enhancements(switches);
        e.set_hd_output(true, 32, 0);
        std::vector<std::uint16_t> frame(640 * 480);
        e.pass(std::span<std::uint16_t>(frame));
        e.run_command("(MESSAGE_CLIC=MSG_BONJOUR)");
        ASSERT_EQ(e.mode(), LoopType::Message);
        e.pass(std::span<std::uint16_t>(frame));
        auto const& runs = e.hd().published_texts.runs();
        ASSERT_EQ(runs.empty(), !hd);
        if (!hd)
            continue;
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](auto const& r) { return r.font == quelvara2_engine::hd::kFontMessage; }));
        EXPECT_TRUE(e.hd().published_panorama) << "the view behind the message";
        // The window picture draws the published lines sharp over the composition.
        std::vector<std::uint32_t> picture(1280 * 960, 0);
        e.draw_hd_texts_top(picture, 1280, { 0, 0, 1280, 960 }, 0xFF);
        EXPECT_GT(std::count_if(picture.begin(), picture.end(), [](std::uint32_t p) { return p != 0; }), 100);
        // A click ends the message; the view's pass publishes no text.
        e.click(2.0);
        e.pass(std::span<std::uint16_t>(frame));
        e.pass(std::span<std::uint16_t>(frame));
        EXPECT_EQ(e.mode(), LoopType::Warp);
        EXPECT_TRUE(e.hd().published_texts.runs().empty());
    }
}

// The composer copies the engine's text layers only when the engine has
// published other texts: one composer kept over the passes of two engines,
// with a message's texts and without, composes at each pass the picture of
// a composer made for it.
TEST(Q2HdOutput, AKeptComposerTakesThePublishedTextsOfEachEngine)
{
    auto boot = [] {
        auto booted = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
        EXPECT_TRUE(booted) << (booted ? "" : message(booted.error()));
        auto e = std::move(*booted);
        EXPECT_TRUE(e->start_new_game());
        auto switches = e->enhancements();
        switches.hd = true;
        e->set_enhancements(switches);
        e->set_hd_output(true, 32, 0);
        return e;
    };
    auto a = boot();
    auto b = boot();
    std::vector<std::uint16_t> frame_a(640 * 480), frame_b(640 * 480);
    quelvara2_engine::display::FrameComposer kept;
    std::vector<std::uint32_t> picture(1280 * 960), expected(1280 * 960);
    auto pass = [&](Engine& e, std::vector<std::uint16_t>& frame, char const* what) {
        e.pass(std::span<std::uint16_t>(frame));
        kept.compose(e, frame, 640, 480, picture, 1280, 960);
        quelvara2_engine::display::FrameComposer fresh;
        fresh.compose(e, frame, 640, 480, expected, 1280, 960);
        EXPECT_TRUE(picture == expected) << what;
    };
    pass(*a, frame_a, "a: the view");
    a->run_command("(MESSAGE_CLIC=MSG_BONJOUR)");
    ASSERT_EQ(a->mode(), LoopType::Message);
    pass(*a, frame_a, "a: the message");
    ASSERT_FALSE(a->hd().published_texts.runs().empty());
    auto const stamp = a->hd().texts_stamp;
    EXPECT_NE(stamp, 0u);
    pass(*a, frame_a, "a: the message again");
    EXPECT_EQ(a->hd().texts_stamp, stamp) << "the same texts keep their stamp";
    pass(*b, frame_b, "b: the view");
    pass(*b, frame_b, "b: the view again");
    EXPECT_NE(b->hd().texts_stamp, stamp);
    pass(*a, frame_a, "a: the message after b");
    a->click(2.0);
    pass(*a, frame_a, "a: the message ended");
    pass(*a, frame_a, "a: the view");
    EXPECT_EQ(a->mode(), LoopType::Warp);
    EXPECT_NE(a->hd().texts_stamp, stamp);
}

} // namespace

} // namespace engine_hd_test
