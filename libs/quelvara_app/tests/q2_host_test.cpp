// The game-2 host over a fake window and a hand-moved clock, with the game of
// tools/g2world: the HD request, the window-to-picture mapping, the picture's
// scaling, pacing, pause, the overlay, the pointer and the sound output.
#include "quelvara_app/extra_builds.h"
#include "quelvara_app/game2/q2_host.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara_engine/services/persist_dir.h"
#include "quelvara_formats/rgb565.h"
#include "quelvara4_data/image.h"
#include "fake_window.h"
#include "quelvara_test_support/g2_world.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace q2_host_test {

namespace {

using namespace quelvara_app::q2;
using fake_window::FakeWindow;
using quelvara2_engine::engine::LoopType;
using quelvara_engine::sys::Key;
namespace om = quelvara2_engine::options_menu;

TEST(Q2HdOutput, ScaleAndSidesOfTheWindow)
{
    struct Case {
        bool hd, widescreen;
        std::size_t w, h;
        quelvara2_engine::engine::HdOutput want;
    };
    Case const cases[] = {
        { false, true, 1920, 1080, { false, 36, 0 } }, // HD off: off, no sides
        { true, false, 640, 480, { false, 16, 0 } },   // the game's own width: off
        { true, false, 641, 481, { true, 17, 0 } },    // one pixel more: on
        { true, false, 1920, 1080, { true, 36, 0 } },
        { true, true, 1920, 1080, { true, 36, 7 } },   // 240 px bars beside 1440
        { true, true, 7680, 2160, { true, 64, 16 } },  // scale and sides capped
        { true, true, 0, 0, { false, 0, 0 } },         // a minimised window
    };
    for (auto const& c : cases)
        EXPECT_EQ(hd_output(c.hd, c.widescreen, c.w, c.h), c.want) << c.w << "x" << c.h << " hd " << c.hd << " wide " << c.widescreen;
}

TEST(Q2ToScreen, WindowPixelsToPicturePixels)
{
    using P = std::optional<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        std::size_t w, h, tw, th;
        double x, y;
        P want;
    };
    Case const cases[] = {
        { 1280, 960, 640, 480, 640.0, 480.0, P({ 320, 240 }) },
        { 1280, 960, 640, 480, 1.9, 1.9, P({ 0, 0 }) },
        { 1280, 960, 800, 600, 1279.0, 959.0, P({ 799, 599 }) },
        // 1920 x 1080: the picture is 1440 wide from x 240; the bars map
        // outside the picture, rounding toward minus infinity.
        { 1920, 1080, 640, 480, 0.0, 0.0, P({ -107, 0 }) },
        { 1920, 1080, 640, 480, 1919.0, 540.0, P({ 746, 240 }) },
        { 1920, 1080, 640, 480, 239.0, 0.0, P({ -1, 0 }) },
        { 0, 0, 640, 480, 1.0, 1.0, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(to_screen(c.w, c.h, c.tw, c.th, c.x, c.y), c.want) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
}

// ---------------------------------------------------------------- with the game

// The generated game booted in its first view, with the data folder in a
// temporary folder.
struct Game {
    quelvara_testing::TempDir data;
    std::unique_ptr<Engine> engine;
    std::string information;

    explicit Game(bool view = true, Enhancements switches = {})
    {
        auto const& g = g2_world::generated("normal");
        ::setenv(quelvara_app::extra_builds::kVariable, g.builds.string().c_str(), 1);
        quelvara_engine::set_data_dir_override(data.path());
        auto booted = boot(g.folder, {}, switches);
        ::unsetenv(quelvara_app::extra_builds::kVariable);
        EXPECT_TRUE(booted) << (booted ? "" : booted.error());
        if (!booted)
            return;
        engine = std::move(booted->engine);
        information = booted->information;
        Q2Start start;
        if (view)
            start.view = Q2Start::parse_view("1");
        auto begun = begin_engine(start, *engine, false);
        EXPECT_TRUE(begun) << (begun ? "" : begun.error());
    }
};

// A store whose writes all fail.
class RefusingStore final : public quelvara_engine::SaveStore {
public:
    mutable int writes = 0;
    std::optional<quelvara_engine::ByteVec> read(std::string_view) const override { return std::nullopt; }
    quelvara_engine::Written write(std::string_view name, std::span<const std::uint8_t>) override
    {
        ++writes;
        return std::unexpected(quelvara_engine::WriteError { std::string(name), "Permission denied" });
    }
    void remove(std::string_view) override { }
    std::vector<std::string> list() const override { return {}; }
};

struct Host {
    Clock::time_point t0 {};
    Game game;
    FakeWindow window;
    int audio_starts = 0;
    std::shared_ptr<quelvara_engine::SaveStore> store = std::make_shared<quelvara_engine::MemStore>();
    std::unique_ptr<Q2App> app;

    explicit Host(bool view = true, std::shared_ptr<quelvara_engine::SaveStore> settings = nullptr, Enhancements switches = {})
        : game(view, switches)
    {
        if (settings)
            store = std::move(settings);
        Q2Setup setup;
        setup.engine = std::move(game.engine);
        setup.information = game.information;
        setup.settings_store = store;
        app = std::make_unique<Q2App>(std::move(setup),
            [this](quelvara_app::audio_out::Fill, quelvara_app::audio_out::LostFlag) {
                ++audio_starts;
                return std::unique_ptr<quelvara_app::audio_out::Stream>();
            },
            t0);
        app->resumed(window, t0);
    }
    Clock::time_point at(double seconds) const
    {
        return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
};

TEST(Q2App, OpensCapturesThePointerAndShowsThePanorama)
{
    Host h;
    ASSERT_TRUE(h.app);
    EXPECT_EQ(h.window.title, "Quelvara II - Quelvara Brisel");
    EXPECT_TRUE(h.app->captured());
    EXPECT_FALSE(h.window.cursor_shown);
    h.app->redraw(h.t0);
    EXPECT_EQ(h.app->steps(), 1u);
    EXPECT_EQ(h.window.presents, 1);
    ASSERT_EQ(h.window.last.size(), 1280u * 960u);
    // The picture is the frame doubled: each frame pixel through the table.
    auto const& table = quelvara_formats::rgb565::scaled();
    auto const& frame = h.app->frame();
    for (std::size_t y : { 0u, 101u, 479u })
        for (std::size_t x : { 0u, 333u, 639u })
            EXPECT_EQ(h.window.last[(2 * y + 1) * 1280 + 2 * x + 1], table[frame[y * 640 + x]]) << x << "," << y;
}

TEST(Q2App, PacingStepsOncePerPeriodAndALateFrameRestartsTheSchedule)
{
    Host h;
    h.app->redraw(h.t0);
    EXPECT_EQ(h.app->next_frame(), h.t0 + kHostFramePeriod);
    EXPECT_DOUBLE_EQ(h.app->engine().clock().clock, 0.0);
    // Not due yet: presented, not stepped.
    h.app->redraw(h.t0 + kHostFramePeriod / 2);
    EXPECT_EQ(h.app->steps(), 1u);
    EXPECT_FALSE(h.app->about_to_wait(h.t0 + kHostFramePeriod / 2).redraw);
    EXPECT_TRUE(h.app->about_to_wait(h.t0 + kHostFramePeriod).redraw);
    h.app->redraw(h.t0 + kHostFramePeriod);
    EXPECT_EQ(h.app->steps(), 2u);
    EXPECT_DOUBLE_EQ(h.app->engine().clock().clock, 0.016683217);
    // A second late: one step, and the schedule starts again from now.
    auto const late = h.at(1.0);
    h.app->redraw(late);
    EXPECT_EQ(h.app->steps(), 3u);
    EXPECT_EQ(h.app->next_frame(), late + kHostFramePeriod);
}

// A plain picture whose frame changed in some rows (the view's animations,
// the pointer) is composed and handed over again only in those rows: every
// picture presented equals the frame composed whole, and the bands handed
// over are short.
TEST(Q2App, AChangedPlainPictureIsPresentedInItsChangedRows)
{
    Host h;
    quelvara_app::q2::Picture whole;
    std::vector<std::uint32_t> expected;
    std::size_t bands = 0, short_bands = 0;
    for (int i = 0; i < 240; ++i) {
        auto const presents = h.window.presents;
        auto const handed = h.window.bands.size();
        if (i >= 120 && i < 150)
            h.app->cursor_moved(200.0 + 9.0 * (i - 120), 300.0);
        h.app->redraw(h.t0 + i * kHostFramePeriod);
        if (h.window.presents == presents)
            continue;
        expected.assign(h.window.width * h.window.height, 0xDEADBEEF);
        ASSERT_TRUE(whole.compose_with_text(h.app->engine(), h.app->frame(), {}, expected, h.window.width, h.window.height));
        ASSERT_EQ(h.window.last, expected) << "step " << i;
        if (h.window.bands.size() != handed) {
            ++bands;
            short_bands += h.window.bands.back().second < h.window.height / 2;
        }
    }
    EXPECT_GT(bands, 5u);
    EXPECT_GT(short_bands, 5u);
    // A window exposed again gets its whole picture.
    auto const handed = h.window.bands.size();
    auto const presents = h.window.presents;
    h.app->exposed();
    h.app->redraw(h.t0 + 240 * kHostFramePeriod);
    EXPECT_EQ(h.window.presents, presents + 1);
    EXPECT_EQ(h.window.bands.size(), handed);
}

TEST(Q2App, AStillViewIsPresentedOnceAndAChangedPictureAgain)
{
    Host h;
    h.app->redraw(h.t0);
    EXPECT_EQ(h.window.presents, 1);
    // Steps that leave the picture as it was present nothing.
    for (int i = 1; i <= 5; ++i)
        h.app->redraw(h.t0 + i * kHostFramePeriod);
    EXPECT_EQ(h.app->steps(), 6u);
    EXPECT_EQ(h.window.presents, 1);
    // Nor is the view drawn again: its second drawing is put back.
    EXPECT_EQ(h.app->engine().cube_drawings(), 2u);
    // A new window size is a new picture.
    h.window.width = 640;
    h.window.height = 480;
    h.app->redraw(h.t0 + 6 * kHostFramePeriod);
    EXPECT_EQ(h.window.presents, 2);
    EXPECT_EQ(h.window.last.size(), 640u * 480u);
    // The overlay over the same frame is a new picture too.
    h.app->key({ Q2Key::Name::F10, std::nullopt, true, false }, h.t0 + 7 * kHostFramePeriod);
    h.app->redraw(h.t0 + 7 * kHostFramePeriod);
    EXPECT_EQ(h.window.presents, 3);
}

TEST(Q2App, FocusLossPausesTheGameAndItsClock)
{
    Host h;
    h.app->redraw(h.t0);
    h.app->focus_changed(false, h.at(0.5));
    EXPECT_TRUE(h.app->paused());
    EXPECT_TRUE(h.app->audio_paused());
    EXPECT_FALSE(h.app->captured());
    EXPECT_TRUE(h.window.cursor_shown);
    h.app->redraw(h.at(1.0));
    h.app->redraw(h.at(2.0));
    EXPECT_EQ(h.app->steps(), 1u) << "not stepped while inactive";
    EXPECT_EQ(h.window.presents, 1) << "the unchanged picture is not presented again";
    // Paused, the loop sleeps until the next event instead of the next frame.
    EXPECT_EQ(h.app->about_to_wait(h.at(2.5)).kind, quelvara_app::host::Wait::Kind::ForEvent);
    EXPECT_FALSE(h.app->about_to_wait(h.at(2.5)).redraw);
    h.app->exposed();
    h.app->redraw(h.at(2.5));
    EXPECT_EQ(h.window.presents, 2) << "an exposed window is presented again";
    h.app->focus_changed(true, h.at(3.0));
    EXPECT_FALSE(h.app->paused());
    EXPECT_FALSE(h.app->audio_paused());
    EXPECT_EQ(h.app->start(), h.t0 + (h.at(3.0) - h.at(0.5)));
    EXPECT_EQ(h.app->next_frame(), h.at(3.0));
    h.app->redraw(h.at(3.0));
    EXPECT_NEAR(h.app->engine().clock().clock, 0.5, 1e-9) << "the pause is left out of the clock";
}

TEST(Q2App, TheOverlayOpensWithF10OrOAndPausesUntilClosed)
{
    struct Case {
        Q2Key::Name name;
        bool repeat;
        bool opens;
    };
    Case const cases[] = {
        { Q2Key::Name::F10, false, true },
        { Q2Key::Name::LetterO, false, true },
        { Q2Key::Name::F10, true, false }, // auto-repeat does not open it
        { Q2Key::Name::Other, false, false },
    };
    for (auto const& c : cases) {
        Host h;
        h.app->redraw(h.t0);
        h.app->key({ c.name, std::nullopt, true, c.repeat }, h.at(0.1));
        EXPECT_EQ(h.app->overlay_open(), c.opens) << int(c.name);
        EXPECT_EQ(h.app->paused(), c.opens) << int(c.name);
        if (!c.opens)
            continue;
        EXPECT_FALSE(h.app->captured());
        auto const presents = h.window.presents;
        h.app->redraw(h.at(0.2));
        EXPECT_EQ(h.app->steps(), 1u);
        EXPECT_EQ(h.window.presents, presents + 1);
        // Escape closes it; the game goes on from where it paused.
        h.app->key({ Q2Key::Name::Escape, Key::of(Key::Tag::Escape), true, false }, h.at(0.3));
        EXPECT_FALSE(h.app->overlay_open());
        EXPECT_FALSE(h.app->paused());
        EXPECT_TRUE(h.app->captured());
        EXPECT_EQ(h.app->start(), h.t0 + (h.at(0.3) - h.at(0.1)));
    }
}

TEST(Q2App, ArrowsTurnTheViewWithTheConvenienceOn)
{
    Host h;
    h.app->redraw(h.t0);
    auto const before = h.app->engine().angles_deg();
    h.app->key({ Q2Key::Name::Right, Key::of(Key::Tag::Right), true, false }, h.t0);
    for (int i = 1; i <= 10; ++i)
        h.app->redraw(h.t0 + i * kHostFramePeriod);
    h.app->key({ Q2Key::Name::Right, Key::of(Key::Tag::Right), false, false }, h.at(0.2));
    auto const after = h.app->engine().angles_deg();
    EXPECT_NE(before.first, after.first);
    EXPECT_EQ(before.second, after.second);
}

TEST(Q2App, RawMotionCountsOnlyWhileCapturedAndKeepsFractions)
{
    Host h;
    h.app->redraw(h.t0);
    auto const before = h.app->engine().angles_deg();
    h.app->raw_motion(0.4, 0.0);
    h.app->raw_motion(0.4, 0.0);
    h.app->redraw(h.t0 + kHostFramePeriod);
    EXPECT_EQ(h.app->engine().angles_deg(), before) << "no whole pixel yet";
    // Motion while the overlay is open is dropped.
    h.app->open_menu(h.t0 + kHostFramePeriod);
    h.app->raw_motion(500.0, 0.0);
    h.app->menu_action(om::OptionsAction::close(), h.t0 + kHostFramePeriod);
    for (int i = 2; i <= 6; ++i)
        h.app->redraw(h.t0 + i * kHostFramePeriod);
    EXPECT_EQ(h.app->engine().angles_deg(), before);
    h.app->raw_motion(39.6, 0.0);
    for (int i = 7; i <= 12; ++i)
        h.app->redraw(h.t0 + i * kHostFramePeriod);
    EXPECT_NE(h.app->engine().angles_deg(), before);
}

TEST(Q2App, FullScreenWithF11AlwaysAndAltEnterOnce)
{
    Host h;
    h.app->key({ Q2Key::Name::F11, std::nullopt, true, false }, h.t0);
    EXPECT_TRUE(h.window.fullscreen);
    h.app->key({ Q2Key::Name::F11, std::nullopt, true, true }, h.t0);
    EXPECT_FALSE(h.window.fullscreen) << "F11's repeats toggle too";
    h.app->key({ Q2Key::Name::Enter, Key::of(Key::Tag::Enter), true, false }, h.t0);
    EXPECT_FALSE(h.window.fullscreen) << "Enter alone";
    h.app->key({ Q2Key::Name::LeftAlt, std::nullopt, true, false }, h.t0);
    h.app->key({ Q2Key::Name::Enter, Key::of(Key::Tag::Enter), true, true }, h.t0);
    EXPECT_FALSE(h.window.fullscreen) << "a repeated Alt+Enter";
    h.app->key({ Q2Key::Name::Enter, Key::of(Key::Tag::Enter), true, false }, h.t0);
    EXPECT_EQ(h.window.fullscreen, h.app->engine().files().build().flag_a == 0);
}

TEST(Q2App, WithoutASoundDeviceTheVoicesAreDrainedByTheClock)
{
    Host h;
    ASSERT_TRUE(h.app->drained_frames());
    h.app->redraw(h.t0);
    for (int i = 1; i <= 60; ++i)
        h.app->redraw(h.t0 + i * kHostFramePeriod);
    EXPECT_EQ(*h.app->drained_frames(), static_cast<std::uint64_t>(60 * 0.016683217 * 22050));
}

TEST(Q2App, ALostDeviceIsOpenedAgainAtTheNextStep)
{
    Host h;
    EXPECT_EQ(h.audio_starts, 1);
    h.app->redraw(h.t0);
    EXPECT_EQ(h.audio_starts, 1);
    h.app->audio_device_lost();
    h.app->redraw(h.t0 + kHostFramePeriod);
    EXPECT_EQ(h.audio_starts, 2);
    h.app->redraw(h.t0 + 2 * kHostFramePeriod);
    EXPECT_EQ(h.audio_starts, 2);
}

TEST(Q2App, ChangedSwitchesAreWrittenAndAFailedWriteIsNotTakenForSaved)
{
    auto refusing = std::make_shared<RefusingStore>();
    Host h(true, refusing);
    auto changed = h.app->engine().enhancements();
    changed.ui_ux = !changed.ui_ux;
    h.app->menu_action(om::OptionsAction::with(changed), h.t0);
    EXPECT_EQ(h.app->engine().enhancements(), changed) << "the game takes the switches";
    EXPECT_GE(refusing->writes, 1) << "the settings were tried";

    Host ok;
    auto other = ok.app->engine().enhancements();
    other.hd = !other.hd;
    ok.app->menu_action(om::OptionsAction::with(other), ok.t0);
    auto stored = load_settings(*ok.store);
    EXPECT_EQ(stored.hd, other.hd);
}

TEST(Q2App, TheOverlaysLibraryRowEndsTheGameForTheLibrary)
{
    Host h;
    h.app->open_menu(h.t0);
    h.app->menu_action(om::OptionsAction::library(), h.t0);
    EXPECT_TRUE(h.app->ended());
    EXPECT_TRUE(h.app->back_to_library_asked());

    Host closed;
    closed.app->close_requested();
    EXPECT_TRUE(closed.app->ended());
    EXPECT_FALSE(closed.app->back_to_library_asked());
}

TEST(Q2App, LeavingTheGameWritesItsOptionsRecordOnce)
{
    Host h;
    auto saves = std::make_shared<quelvara_engine::MemStore>();
    h.app->engine().set_store(saves);
    saves->remove("quelvr2.cfg");
    h.app->redraw(h.t0);
    h.app->close_requested();
    ASSERT_TRUE(h.app->ended());
    auto written = saves->read("quelvr2.cfg");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->size(), 35u);
    saves->remove("quelvr2.cfg");
    h.app->close_requested();
    EXPECT_FALSE(saves->read("quelvr2.cfg").has_value()) << "written again";
}

TEST(Q2App, EscapeOpensTheGamesMenuWhichFreesThePointer)
{
    Host h;
    h.app->redraw(h.t0);
    h.app->key({ Q2Key::Name::Escape, Key::of(Key::Tag::Escape), true, false }, h.t0);
    h.app->key({ Q2Key::Name::Escape, Key::of(Key::Tag::Escape), false, false }, h.t0);
    // The first start's music copy holds the key through its please-wait
    // frames and replays it after them.
    for (int i = 1; i <= 10; ++i)
        h.app->redraw(h.t0 + i * kHostFramePeriod);
    ASSERT_EQ(h.app->engine().mode(), LoopType::Menu);
    EXPECT_FALSE(h.app->captured());
    EXPECT_FALSE(h.window.cursor_shown) << "the game's menu draws its own cursor";
    // In the menu the pointer goes to the engine in its own pixels.
    h.app->cursor_moved(640.0, 480.0);
    EXPECT_EQ(h.app->pointer(), std::optional(std::pair(320, 240)));
}

// Over the view and over the game's own menu page the window always shows
// the frame as composed whole, though the host compares only the rows the
// engine tells as changed; a still menu page is presented once, then not
// again until the pointer moves over it.
TEST(Q2App, TheWindowShowsEveryChangeAndAStillMenuPageNothingMore)
{
    Host h;
    quelvara_app::q2::Picture whole;
    std::vector<std::uint32_t> expected;
    int step = 0;
    auto redraws = [&](int count, auto&& input) {
        for (int k = 0; k < count; ++k, ++step) {
            auto const now = h.t0 + step * kHostFramePeriod;
            input(now);
            h.app->redraw(now);
            expected.assign(h.window.width * h.window.height, 0xDEADBEEF);
            ASSERT_TRUE(whole.compose_with_text(h.app->engine(), h.app->frame(), {}, expected, h.window.width, h.window.height));
            ASSERT_EQ(h.window.last, expected) << "step " << step;
        }
    };
    auto const nothing = [](Clock::time_point) {};
    auto const bag = [&](Clock::time_point now) {
        h.app->mouse_button(1, true, now);
        h.app->mouse_button(1, false, now);
    };
    // The view with its animations, the bag opened over it and closed.
    redraws(60, nothing);
    redraws(1, bag);
    redraws(20, nothing);
    redraws(1, bag);
    redraws(20, nothing);
    if (HasFatalFailure())
        return;
    auto const escape = [&](Clock::time_point now) {
        h.app->key({ Q2Key::Name::Escape, Key::of(Key::Tag::Escape), true, false }, now);
        h.app->key({ Q2Key::Name::Escape, Key::of(Key::Tag::Escape), false, false }, now);
    };
    redraws(1, escape);
    redraws(30, nothing);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(h.app->engine().mode(), LoopType::Menu);
    auto const presents = h.window.presents;
    redraws(60, nothing);
    EXPECT_EQ(h.window.presents, presents) << "a still menu page is presented once";
    double x = 200.0;
    redraws(30, [&](Clock::time_point) { h.app->cursor_moved(x += 11.0, 470.0); });
    EXPECT_GT(h.window.presents, presents + 20) << "the page's cursor moves";
}

// The game's own menu page that waits for the player, under the loop's
// pacing: the host steps it only after an event, waking four times a
// second meanwhile to move its clock on. Whenever the loop wakes, the
// window, the frame, the clock's ticks, the script's variables and the
// sound drained are those of the same game stepped every frame, and so
// they are every frame after Escape gives the view back.
TEST(Q2App, AWaitingMenuPageIsSteppedAtItsEventsAndShowsTheGameOfEveryStep)
{
    Host h;
    Game bare;
    ASSERT_TRUE(bare.engine);
    auto& reference = *bare.engine;
    reference.keep_frame(true);
    auto voices = reference.voices();
    voices.attach_output(); // as the host's are
    std::vector<std::uint16_t> frame(640 * 480, 0);
    reference.render(frame);
    quelvara_app::q2::SoundDrain drain;
    quelvara_app::q2::Picture whole;
    std::vector<std::uint32_t> expected;
    auto const hd = hd_output(false, false, h.window.width, h.window.height);
    bool escape = false;
    int k = 0;
    int wakes = 0;
    auto frames = [&](int count, bool give_escape) {
        for (int i = 0; i < count; ++i, ++k) {
            auto const now = h.t0 + k * kHostFramePeriod;
            bool const press = give_escape && i == 0;
            if (press) {
                h.app->key({ Q2Key::Name::Escape, Key::of(Key::Tag::Escape), true, false }, now);
                h.app->key({ Q2Key::Name::Escape, Key::of(Key::Tag::Escape), false, false }, now);
                escape = true;
            }
            // The loop redraws when its wait is over.
            auto const wait = h.app->about_to_wait(now);
            bool const woke = wait.redraw || (wait.kind == quelvara_app::host::Wait::Kind::Until && wait.until <= now);
            if (woke) {
                h.app->redraw(now);
                ++wakes;
            }
            // The reference is stepped as the host steps, every frame.
            if (std::exchange(escape, false)) {
                reference.set_escape_held(true);
                reference.escape();
                reference.set_escape_held(false);
            }
            reference.set_clock(std::chrono::duration<double>(k * kHostFramePeriod).count());
            drain.drain_to(reference.clock().clock, [&reference](std::span<float> samples) {
                std::fill(samples.begin(), samples.end(), 0.0f);
                reference.voices().fill(samples, quelvara_app::q2::SoundDrain::kRate, 2);
            });
            reference.set_hd_output(hd.on, hd.scale, hd.sides);
            reference.pass(std::span<std::uint16_t>(frame));
            ASSERT_EQ(h.app->frame(), frame) << "frame " << k;
            if (!woke)
                continue;
            auto const& engine = h.app->engine();
            ASSERT_EQ(engine.clock().tick_count, reference.clock().tick_count) << "frame " << k;
            ASSERT_EQ(engine.clock().next_tick, reference.clock().next_tick) << "frame " << k;
            ASSERT_TRUE(engine.script() && reference.script());
            ASSERT_EQ(engine.script()->vars, reference.script()->vars) << "frame " << k;
            ASSERT_EQ(h.app->drained_frames(), drain.frames()) << "frame " << k;
            expected.assign(h.window.width * h.window.height, 0);
            ASSERT_TRUE(whole.compose_with_text(reference, frame, {}, expected, h.window.width, h.window.height));
            ASSERT_EQ(h.window.last, expected) << "frame " << k;
        }
    };
    frames(60, false);
    ASSERT_EQ(h.app->steps(), 60u) << "the view is stepped every frame";
    frames(1, true);
    frames(30, false);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(h.app->engine().mode(), LoopType::Menu);
    // Ten seconds over the page: after the second its hover label may take
    // to show, a wake every quarter of a second and no step.
    auto const steps = h.app->steps();
    wakes = 0;
    frames(600, false);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(h.app->engine().waits_for_input());
    EXPECT_LE(h.app->steps() - steps, 60u);
    EXPECT_LE(wakes, 60 + 40);
    EXPECT_GT(h.app->engine().clock().tick_count, 150u);
    // The next event is stepped at its frame; Escape gives the view back.
    auto const before_escape = h.app->steps();
    frames(1, true);
    EXPECT_EQ(h.app->steps(), before_escape + 1);
    frames(120, false);
    if (HasFatalFailure())
        return;
    EXPECT_NE(h.app->engine().mode(), LoopType::Menu);
    EXPECT_FALSE(h.app->engine().waits_for_input());
}

// The window and the headless run compose through the same picture: with
// HD on, a window larger than the game's 640 x 480 gets the HD picture that
// `--headless --hd --size` writes for the same frame.
TEST(Q2App, ALargeWindowWithHdShowsTheHeadlessHdPicture)
{
    Enhancements hd {};
    hd.hd = true;
    hd.hd_options.sharp_subtitles = true;

    // The headless picture first, from a data folder of its own: both runs
    // start alike (the first start's please-wait frames included).
    auto const& g = g2_world::generated("normal");
    quelvara_testing::TempDir shots;
    quelvara_engine::set_data_dir_override(shots.path() / "data");
    HeadlessRun run;
    run.folder = g.folder;
    run.frames = 2;
    run.start.view = Q2Start::parse_view("1");
    run.size = Size { 1280, 960 };
    run.switches = hd;
    run.screenshot = shots.path() / "hd.png";
    ::setenv(quelvara_app::extra_builds::kVariable, g.builds.string().c_str(), 1);
    auto ran = headless(run);
    ::unsetenv(quelvara_app::extra_builds::kVariable);
    ASSERT_TRUE(ran) << ran.error();
    auto const bytes = quelvara_testing::read_file(*run.screenshot);
    auto shot = quelvara4_data::image::decode_png(bytes);
    ASSERT_TRUE(shot) << shot.error().message;
    ASSERT_EQ(shot->width, 1280u);
    ASSERT_EQ(shot->height, 960u);
    ASSERT_EQ(shot->channels, 3u);

    Host h(true, nullptr, hd);
    ASSERT_TRUE(h.app);
    h.app->redraw(h.t0);
    h.app->redraw(h.t0 + kHostFramePeriod);
    EXPECT_EQ(h.app->steps(), 2u);
    EXPECT_EQ(h.app->hd_request(), (quelvara2_engine::engine::HdOutput { true, 32, 0 }));
    EXPECT_TRUE(h.app->engine().hd().hd_active);
    EXPECT_EQ(h.app->engine().hd().hd_scale, 32u);
    EXPECT_TRUE(h.app->engine().hd().published_panorama);
    EXPECT_TRUE(h.app->composed_hd());
    ASSERT_EQ(h.window.last.size(), 1280u * 960u);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < h.window.last.size(); ++i) {
        std::uint8_t const* p = shot->pixels.data() + i * 3;
        auto const rgb = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        if ((h.window.last[i] & 0xFFFFFFu) != rgb && differing++ < 3)
            ADD_FAILURE() << "pixel " << i % 1280 << "," << i / 1280 << ": window " << std::hex << h.window.last[i] << " headless " << rgb;
    }
    EXPECT_EQ(differing, 0u);

    // The plain picture of the same frame is another one: the view is drawn
    // at window resolution.
    auto const& table = quelvara_formats::rgb565::scaled();
    auto const& frame = h.app->frame();
    std::size_t plain = 0;
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x)
            plain += h.window.last[(2 * y + 1) * 1280 + 2 * x + 1] == table[frame[y * 640 + x]];
    EXPECT_LT(plain, 640u * 480u * 9 / 10);
}

// An HD picture whose view animates or whose pointer moves is composed and
// handed over again only in the rows that changed: every picture presented
// equals the frame composed whole, most bands are short, and a still view
// presents nothing.
TEST(Q2App, AChangedHdPictureIsPresentedInItsChangedRows)
{
    Enhancements hd {};
    hd.hd = true;
    hd.hd_options.sharp_subtitles = true;
    Host h(true, nullptr, hd);
    ASSERT_TRUE(h.app);
    quelvara_app::q2::Picture whole;
    std::vector<std::uint32_t> expected;
    std::size_t bands = 0, short_bands = 0, named = 0;
    for (int i = 0; i < 160; ++i) {
        auto const presents = h.window.presents;
        auto const handed = h.window.bands.size();
        if (i >= 100 && i < 130)
            h.app->cursor_moved(200.0 + 9.0 * (i - 100), 300.0);
        h.app->redraw(h.t0 + i * kHostFramePeriod);
        // The view's animation redraws rows of the layer, which the engine names.
        named += h.app->engine().hd().layer_rows.has_value();
        if (h.window.presents == presents)
            continue;
        expected.assign(h.window.width * h.window.height, 0xDEADBEEF);
        ASSERT_TRUE(whole.compose_with_text(h.app->engine(), h.app->frame(), {}, expected, h.window.width, h.window.height));
        ASSERT_TRUE(h.app->composed_hd());
        ASSERT_EQ(h.window.last, expected) << "step " << i;
        if (h.window.bands.size() != handed) {
            ++bands;
            short_bands += h.window.bands.back().second < h.window.height / 2;
        }
    }
    EXPECT_GT(bands, 5u);
    EXPECT_GT(short_bands, 5u);
    EXPECT_GT(named, 5u);
    // A window exposed again gets its whole picture.
    auto const handed = h.window.bands.size();
    auto const presents = h.window.presents;
    h.app->exposed();
    h.app->redraw(h.t0 + 160 * kHostFramePeriod);
    EXPECT_EQ(h.window.presents, presents + 1);
    EXPECT_EQ(h.window.bands.size(), handed);
}

// An animation in view at 1920x1080 is handed over in about the rectangle
// its pass drew again in the HD layer (the window shows the layer pixel for
// pixel there), not widened by the interface upscaler's reach when the
// upscaler made nothing; every picture is the frame composed whole.
TEST(Q2App, AnHdAnimationIsPresentedInTheRectangleItDrewAgain)
{
    Enhancements hd {};
    hd.hd = true;
    Host h(true, nullptr, hd);
    ASSERT_TRUE(h.app);
    h.window.width = 1920;
    h.window.height = 1080;
    quelvara_app::q2::Picture whole;
    std::vector<std::uint32_t> expected;
    std::size_t animated = 0;
    for (int i = 0; i < 240; ++i) {
        auto const rects = h.window.rects.size();
        h.app->redraw(h.t0 + i * kHostFramePeriod);
        auto const& drawn = h.app->engine().hd().layer_rows;
        if (h.window.rects.size() == rects || !drawn || i < 30)
            continue;
        expected.assign(h.window.width * h.window.height, 0xDEADBEEF);
        ASSERT_TRUE(whole.compose_with_text(h.app->engine(), h.app->frame(), {}, expected, h.window.width, h.window.height));
        ASSERT_EQ(h.window.last, expected) << "step " << i;
        auto const [left, top, columns, rows] = h.window.rects.back();
        // The layer's columns lie 240 window columns to the right (the
        // picture is 1440 wide, centred); the filter reads a pixel or two
        // beyond them.
        ASSERT_LT(drawn->column_first, drawn->column_end) << "step " << i;
        EXPECT_LE(columns, drawn->column_end - drawn->column_first + 8) << "step " << i << " from " << left;
        EXPECT_LE(rows, drawn->end - drawn->first + 8) << "step " << i << " from " << top;
        ++animated;
    }
    EXPECT_GT(animated, 20u);
}

// Turned away from the view's animations with the pointer, an HD window is
// handed nothing while they play on where it does not show them; turned
// back, every picture presented is the frame composed whole.
TEST(Q2App, AnHdViewTurnedFromItsAnimationsPresentsNothing)
{
    Enhancements hd {};
    hd.hd = true;
    Host h(true, nullptr, hd);
    ASSERT_TRUE(h.app);
    quelvara_app::q2::Picture whole;
    std::vector<std::uint32_t> expected;
    int step = 0;
    // Frames until the window has been handed nothing and the camera has
    // stood (the 640 x 480 cube not drawn again: the end of a turn's easing
    // moves it by less than a pixel for seconds) for a second, or as many
    // as `most`.
    auto stand = [&](int most) -> int {
        int quiet = 0;
        for (int k = 0; k < most && quiet < 60; ++k, ++step) {
            auto const presents = h.window.presents;
            auto const cubes = h.app->engine().cube_drawings();
            h.app->redraw(h.t0 + step * kHostFramePeriod);
            quiet = h.window.presents == presents && h.app->engine().cube_drawings() == cubes ? quiet + 1 : 0;
            if (quiet != 0)
                continue;
            expected.assign(h.window.width * h.window.height, 0xDEADBEEF);
            EXPECT_TRUE(whole.compose_with_text(h.app->engine(), h.app->frame(), {}, expected, h.window.width, h.window.height));
            if (h.window.last != expected) {
                ADD_FAILURE() << "step " << step << ": the window does not show the frame composed whole";
                return -1;
            }
        }
        return quiet;
    };
    // The pointer's moves turn the view (the window holds the pointer);
    // the turn dies away.
    auto turn = [&](double dx) {
        for (int k = 0; k < 24; ++k, ++step) {
            h.app->raw_motion(dx, 0.0);
            h.app->redraw(h.t0 + step * kHostFramePeriod);
        }
    };
    for (; step < 30; ++step)
        h.app->redraw(h.t0 + step * kHostFramePeriod);
    ASSERT_TRUE(h.app->captured());
    turn(14.0);
    EXPECT_EQ(stand(900), 60);
    if (HasFatalFailure())
        return;
    // The HD layer's count of changes stands for it in what the host
    // compares before composing: unchanged, with the frame, nothing is
    // composed.
    auto const presents = h.window.presents;
    auto const revision = h.app->engine().hd().revision;
    auto const frame = h.app->frame();
    std::size_t unseen = 0;
    for (int k = 0; k < 120; ++k, ++step) {
        h.app->redraw(h.t0 + step * kHostFramePeriod);
        unseen += h.app->engine().hd().unseen_changes;
        EXPECT_EQ(h.app->engine().hd().revision, revision) << "step " << step;
        // The engine follows the frame the host keeps and tells the few
        // rows its pointer was drawn over: only they are compared.
        auto const told = h.app->engine().frame_rows();
        ASSERT_TRUE(told) << "step " << step;
        EXPECT_GE(std::ranges::count(*told, 0), 400) << "step " << step;
    }
    EXPECT_TRUE(std::ranges::equal(h.app->frame(), frame));
    EXPECT_GT(unseen, 60u) << "the animations play on out of sight";
    EXPECT_EQ(h.window.presents, presents);
    turn(-28.0);
    EXPECT_FALSE(h.app->engine().hd().unseen_changes);
    // Facing them, the animations are presented as they play.
    auto const back = h.window.presents;
    EXPECT_LT(stand(120), 60);
    EXPECT_GT(h.window.presents, back + 10);
}

// With HD on the options overlay's texts are recorded and drawn sharp over
// the HD picture: the window differs from the same overlay frame composed
// without them inside the overlay's box only.
TEST(Q2App, TheOverlaysTextsAreDrawnSharpInHd)
{
    Enhancements hd {};
    hd.hd = true;
    hd.hd_options.sharp_subtitles = true;
    Host h(true, nullptr, hd);
    ASSERT_TRUE(h.app);
    h.app->redraw(h.t0);
    h.app->open_menu(h.t0);
    h.app->redraw(h.t0);
    ASSERT_TRUE(h.app->overlay_open());
    ASSERT_TRUE(h.app->composed_hd());
    auto const with_texts = h.window.last;

    auto overlay_frame = h.app->frame();
    quelvara_engine::options_menu::BoxFont const font;
    h.app->overlay().draw_recording(overlay_frame, 640, 480, font, { h.app->engine().enhancements(), false }, nullptr);
    Picture picture;
    std::vector<std::uint32_t> without(1280 * 960);
    ASSERT_TRUE(picture.compose_with_text(h.app->engine(), overlay_frame, {}, without, 1280, 960));
    ASSERT_EQ(with_texts.size(), without.size());
    std::size_t inside = 0, outside = 0;
    for (std::size_t y = 0; y < 960; ++y)
        for (std::size_t x = 0; x < 1280; ++x) {
            if (with_texts[y * 1280 + x] == without[y * 1280 + x])
                continue;
            // The box: 400 game pixels wide in the middle of the picture.
            (x >= 2 * 120 && x < 2 * 520 ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 1000u);
    EXPECT_EQ(outside, 0u);
}

// A window no larger than the game asks for no HD drawing: the plain picture.
TEST(Q2App, TheGamesOwnSizeWithHdKeepsThePlainPicture)
{
    Enhancements hd {};
    hd.hd = true;
    Host h(true, nullptr, hd);
    ASSERT_TRUE(h.app);
    h.window.width = 640;
    h.window.height = 480;
    h.app->redraw(h.t0);
    EXPECT_FALSE(h.app->hd_request().on);
    EXPECT_FALSE(h.app->engine().hd().hd_active);
    EXPECT_FALSE(h.app->engine().hd().published_panorama);
}

} // namespace

} // namespace q2_host_test
