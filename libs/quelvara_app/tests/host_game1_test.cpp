// The game-1 host over a fake window and a hand-moved clock: pacing, holding,
// presentation, input, pointer lock, full screen and the engine's end.
#include "quelvara_app/game1/host_game1.h"
#include "quelvara_engine/services/settings.h"
#include "fake_window.h"

#include <gtest/gtest.h>

namespace host_game1_test {

namespace {

using namespace quelvara_app::host;
using fake_window::FakeWindow;
using quelvara_engine::Task;
using quelvara_engine::sys::Input;
using quelvara_engine::sys::Key;
using quelvara_engine::sys::SharedSys;
using quelvara_engine::sys::Sys;

// An engine task that paints its frame a colour, counts its frames and ends
// after `frames` of them.
Task<void> counting_task(SharedSys sys, int* steps, int frames)
{
    for (int i = 0; i < frames; ++i) {
        ++*steps;
        std::fill(sys->frame.begin(), sys->frame.end(), std::uint16_t(0x07E0));
        co_await sys->next_frame();
    }
}

struct Host {
    Clock::time_point t0 {};
    SharedSys sys = Sys::create(quelvara_engine::audio::Mixer());
    int steps = 0;
    int audio_starts = 0;
    std::shared_ptr<quelvara_engine::MemStore> store = std::make_shared<quelvara_engine::MemStore>();
    FakeWindow window;
    std::unique_ptr<App> app;

    explicit Host(int frames = 1000, bool hd = false, bool shift_grace = false, bool library = false)
    {
        GameSetup setup;
        setup.shift_grace = shift_grace;
        setup.library = library;
        setup.hd = hd;
        setup.widescreen = hd;
        setup.sys = sys;
        setup.runner = std::make_unique<quelvara_engine::sys::Runner>(sys, counting_task(sys, &steps, frames));
        setup.store = store;
        setup.edition = "Test edition";
        app = std::make_unique<App>(std::move(setup), [this](quelvara_engine::audio::Mixer) {
            ++audio_starts;
            return nullptr;
        }, t0);
        app->attach_window(window, t0);
    }
    Clock::time_point at(int frames, int extra_ms = 0) const { return t0 + frames * kFramePeriod + std::chrono::milliseconds(extra_ms); }
};

TEST(Game1Host, AttachSetsTitleHidesCursorStartsAudioOnce)
{
    Host h;
    EXPECT_EQ(h.window.title, "Quelvara Brisel - Test edition");
    EXPECT_FALSE(h.window.cursor_shown);
    EXPECT_EQ(h.audio_starts, 1);
    EXPECT_FALSE(h.app->audio_pending());
    // A click does not open the output a second time.
    h.app->mouse_button(0, true, h.at(0));
    EXPECT_EQ(h.audio_starts, 1);
}

TEST(Game1Host, StepsOncePerFrameAndPresents)
{
    Host h;
    h.app->redraw(h.at(0));
    EXPECT_EQ(h.steps, 1);
    EXPECT_EQ(h.window.presents, 1);
    h.app->exposed();
    h.app->redraw(h.at(0, 5)); // an early redraw of an exposed window presents without a step
    EXPECT_EQ(h.steps, 1);
    EXPECT_EQ(h.window.presents, 2);
    h.app->redraw(h.at(1));
    EXPECT_EQ(h.steps, 2);
    EXPECT_EQ(h.sys->time, 16u);
    // The engine's green frame fills the window at scale 2.
    auto const& picture = h.app->picture();
    ASSERT_EQ(picture.size(), 1280u * 960u);
    EXPECT_EQ(picture[0], 0x00FF00u);
    EXPECT_EQ(picture.back(), 0x00FF00u);
    EXPECT_DOUBLE_EQ(h.app->viewport().scale, 2.0);
    auto wait = h.app->about_to_wait(h.at(1, 1));
    EXPECT_EQ(wait.kind, Wait::Kind::Until);
    EXPECT_EQ(wait.until, h.app->next_frame());
}

TEST(Game1Host, InactiveWindowHoldsTheEngineUnlessBackgroundRunIsOn)
{
    Host h;
    h.sys->enhancements.background_run = false;
    h.app->redraw(h.at(0));
    EXPECT_EQ(h.steps, 1);
    h.app->focus_changed(false, h.at(0, 1));
    h.app->redraw(h.at(1));
    h.app->redraw(h.at(2));
    EXPECT_EQ(h.steps, 1);        // held: the task is not resumed
    EXPECT_EQ(h.sys->time, 33u);  // but the time goes on
    // The loop then sleeps a held period, not a frame.
    EXPECT_TRUE(h.app->held());
    auto const wait = h.app->about_to_wait(h.at(2, 1));
    EXPECT_EQ(wait.kind, Wait::Kind::Until);
    EXPECT_EQ(wait.until, h.at(2) + kHeldPeriod);
    EXPECT_FALSE(wait.redraw);
    EXPECT_TRUE(h.app->about_to_wait(h.at(2) + kHeldPeriod).redraw);
    h.app->redraw(h.at(2) + kHeldPeriod);
    EXPECT_EQ(h.sys->time, 33u + 250u);
    h.sys->enhancements.background_run = true;
    EXPECT_FALSE(h.app->held());
    h.app->redraw(h.at(3) + kHeldPeriod);
    EXPECT_EQ(h.steps, 2);
    EXPECT_EQ(h.app->about_to_wait(h.at(3) + kHeldPeriod).until, h.app->next_frame());
    h.sys->enhancements.background_run = false;
    h.app->focus_changed(true, h.at(3, 1) + kHeldPeriod);
    h.app->redraw(h.at(4) + kHeldPeriod);
    EXPECT_EQ(h.steps, 3);
}

TEST(Game1Host, EngineEndEndsTheLoop)
{
    Host h(2);
    h.app->redraw(h.at(0));
    h.app->redraw(h.at(1));
    EXPECT_FALSE(h.app->ended());
    int presented = h.window.presents;
    h.app->redraw(h.at(2));
    EXPECT_TRUE(h.app->ended());
    EXPECT_TRUE(h.app->engine_ended());
    EXPECT_EQ(h.window.presents, presented); // no picture after the end
    EXPECT_EQ(h.app->about_to_wait(h.at(3)).kind, Wait::Kind::ForEvent);
}

TEST(Game1Host, OddWindowSizes)
{
    struct Case {
        std::size_t w, h;
        bool presented;
    } const cases[] = { { 0, 0, false }, { 0, 480, false }, { 1, 1, true }, { 7680, 4320, true }, { 3, 10000, true } };
    for (auto const& c : cases) {
        Host h;
        h.window.width = c.w;
        h.window.height = c.h;
        h.app->redraw(h.at(0));
        EXPECT_EQ(h.steps, 1) << c.w << "x" << c.h; // the engine is stepped anyway
        EXPECT_EQ(h.window.presents, c.presented ? 1 : 0) << c.w << "x" << c.h;
        if (c.presented) {
            EXPECT_EQ(h.app->picture().size(), c.w * c.h);
        }
    }
}

TEST(Game1Host, KeysReachTheEngineOrSwitchFullScreen)
{
    Host h;
    h.app->key({ Key::character('a'), true, false }, h.at(0));
    h.app->key({ Key::of(Key::Tag::Escape), true, false }, h.at(0));
    h.app->key({ std::nullopt, true, false }, h.at(0));
    EXPECT_EQ(h.sys->keys, (std::vector<Key> { Key::character('a'), Key::of(Key::Tag::Escape) }));
    h.app->key({ Key::character('a'), false, false }, h.at(0));
    EXPECT_EQ(h.sys->keys, (std::vector<Key> { Key::of(Key::Tag::Escape) }));

    // F11 switches and stores the setting; the file is rewritten only on a change.
    h.app->key({ Key::function(11), true, false }, h.at(0));
    EXPECT_TRUE(h.window.fullscreen);
    auto stored = quelvara_engine::Settings::load(*h.store);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->fullscreen);
    h.app->key({ Key::function(11), false, false }, h.at(0));
    EXPECT_TRUE(h.window.fullscreen);
    h.app->key({ Key::character('f'), true, false }, h.at(0));
    EXPECT_FALSE(h.window.fullscreen);
    EXPECT_FALSE(quelvara_engine::Settings::load(*h.store)->fullscreen);
}

TEST(Game1Host, FullScreenSwitchedByTheSystemIsRemembered)
{
    Host h;
    h.window.fullscreen = true; // the system's own control
    h.app->redraw(h.at(1));     // within 500 ms of the last check: not seen
    EXPECT_FALSE(quelvara_engine::Settings::load(*h.store));
    h.app->redraw(h.at(40));
    auto stored = quelvara_engine::Settings::load(*h.store);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->fullscreen);
}

TEST(Game1Host, StoredFullScreenOpensTheWindowInFullScreen)
{
    quelvara_engine::Settings settings;
    settings.fullscreen = true;
    auto store = std::make_shared<quelvara_engine::MemStore>();
    quelvara_engine::Settings::save(settings, *store);
    GameSetup setup;
    setup.store = store;
    App app(std::move(setup), nullptr, {});
    FakeWindow window;
    app.attach_window(window, {});
    EXPECT_TRUE(window.fullscreen);
}

TEST(Game1Host, CommandLineHdAndWidescreenOverTheSettings)
{
    auto store = std::make_shared<quelvara_engine::MemStore>();
    quelvara_engine::Settings::save(quelvara_engine::Settings {}, *store); // original graphics, no widescreen
    for (bool asked : { false, true }) {
        GameSetup setup;
        setup.store = store;
        setup.hd = asked;
        setup.widescreen = asked;
        App app(std::move(setup), nullptr, {});
        EXPECT_EQ(app.overlay_values().hd_graphics, asked);
        EXPECT_EQ(app.overlay_values().hd.widescreen, asked);
    }
}

// --original plays the pictures as sold: the stored HD graphics are left
// for the runs without it, while --hd still asks for them.
TEST(Game1Host, OriginalLeavesTheStoredHdGraphicsOut)
{
    quelvara_engine::Settings settings;
    settings.graphics = quelvara_engine::Graphics::Hd;
    auto store = std::make_shared<quelvara_engine::MemStore>();
    quelvara_engine::Settings::save(settings, *store);
    struct Case {
        bool original, hd_asked, hd_shown;
    };
    for (Case const c : { Case { false, false, true }, Case { true, false, false }, Case { true, true, true } }) {
        SCOPED_TRACE(testing::Message() << "original " << c.original << " --hd " << c.hd_asked);
        GameSetup setup;
        setup.store = store;
        setup.original = c.original;
        setup.hd = c.hd_asked;
        App app(std::move(setup), nullptr, {});
        EXPECT_EQ(app.overlay_values().hd_graphics, c.hd_shown);
    }
    // The stored choice itself is kept.
    EXPECT_EQ(quelvara_engine::Settings::load(*store)->graphics, quelvara_engine::Graphics::Hd);
}

// An HD option changed in the overlay is stored alone: --widescreen, which
// holds for its run only, is not written with it, and a change made to the
// file meanwhile stays.
TEST(Game1Host, AnHdOptionChangeStoresThatOptionOnly)
{
    auto store = std::make_shared<quelvara_engine::MemStore>();
    quelvara_engine::Settings::save(quelvara_engine::Settings {}, *store); // no widescreen, sharpened
    GameSetup setup;
    setup.store = store;
    setup.widescreen = true;
    App app(std::move(setup), nullptr, {});
    auto changed = quelvara_engine::Settings::load(*store);
    changed->hd.video_sides = quelvara_engine::VideoSides::Blur;
    quelvara_engine::Settings::save(*changed, *store);

    auto action = quelvara_engine::options_menu::MenuAction::of(quelvara_engine::options_menu::MenuAction::Kind::SetHd);
    action.hd = app.overlay_values().hd;
    ASSERT_TRUE(action.hd.widescreen);
    action.hd.sharpen = false;
    app.menu_action(action, {});
    EXPECT_EQ(app.overlay_values().hd, action.hd); // the run has what it shows
    auto const stored = quelvara_engine::Settings::load(*store);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->hd.sharpen);
    EXPECT_FALSE(stored->hd.widescreen);
    EXPECT_EQ(stored->hd.video_sides, quelvara_engine::VideoSides::Blur);
}

TEST(Game1Host, HdComposesTheWindowPicture)
{
    Host h(1000, true);
    h.window.width = 1920;
    h.window.height = 1080;
    h.app->redraw(h.at(0));
    // The 4:3 part is 1,440 wide: tile 36, and 7 tiles of widescreen each side.
    EXPECT_EQ(h.sys->hd_tile(), 36u);
    EXPECT_EQ(h.sys->hd_wide, 7u);
    ASSERT_EQ(h.window.last.size(), 1920u * 1080u);
    EXPECT_EQ(h.window.last[540 * 1920 + 960], 0x0000FF00u); // the green frame
    EXPECT_EQ(h.window.last[540 * 1920 + 100], 0u);          // no layer: black margins
    // A window too small for the HD view scales the frame itself.
    h.window.width = 640;
    h.window.height = 480;
    h.app->redraw(h.at(1));
    EXPECT_EQ(h.sys->hd_tile(), std::nullopt);
    EXPECT_EQ(h.window.last[240 * 640 + 320], 0x0000FF00u);
}

TEST(Game1Host, PointerAndButtons)
{
    Host h;
    h.app->redraw(h.at(0)); // sets the viewport: scale 2
    h.app->cursor_moved(201.0, 101.0);
    EXPECT_EQ(h.sys->pointer_x, 100);
    EXPECT_EQ(h.sys->pointer_y, 50);
    h.app->mouse_button(0, true, h.at(0));
    EXPECT_TRUE(h.sys->left_held);
    h.app->mouse_button(0, false, h.at(0));
    EXPECT_FALSE(h.sys->left_held);
    h.app->mouse_button(2, true, h.at(0)); // the middle button is dropped
    EXPECT_FALSE(h.sys->right_held);
    h.app->close_requested();
    EXPECT_TRUE(h.sys->stop);
    EXPECT_TRUE(h.app->ended());
}

TEST(Game1Host, PointerLockFollowsTheEngine)
{
    Host h;
    h.app->redraw(h.at(0));
    h.sys->pointer_locked = true;
    h.app->apply_pointer();
    EXPECT_TRUE(h.window.locked);
    EXPECT_TRUE(h.app->pointer_locked());
    // Raw motion in fractions: whole pixels only.
    auto before = h.sys->motion_x;
    h.app->raw_motion(0.4, 0);
    h.app->raw_motion(0.4, 0);
    EXPECT_EQ(h.sys->motion_x, before);
    h.app->raw_motion(0.4, 0);
    EXPECT_EQ(h.sys->motion_x, before + 1);
    // Unlocked again: released, and a warp request moves the cursor.
    h.sys->pointer_locked = false;
    h.sys->cursor_warp = std::pair(10, 20);
    h.app->apply_pointer();
    EXPECT_FALSE(h.window.locked);
    ASSERT_EQ(h.window.warps.size(), 1u);
    EXPECT_EQ(h.window.warps[0], std::pair(21.0, 41.0));
    EXPECT_FALSE(h.sys->cursor_warp);
}

TEST(Game1Host, RefusedLockFallsBackToConfinementAndCentring)
{
    Host h;
    h.window.lock_ok = false;
    h.app->redraw(h.at(0));
    h.sys->pointer_locked = true;
    h.app->apply_pointer();
    EXPECT_TRUE(h.window.confined);
    ASSERT_FALSE(h.window.warps.empty());
    EXPECT_EQ(h.window.warps.back(), std::pair(640.0, 480.0));
    // Cursor moves become relative motion from the centre.
    auto before = h.sys->motion_x;
    h.app->cursor_moved(650.0, 480.0);
    EXPECT_EQ(h.sys->motion_x, before + 5);
}

TEST(Game1Host, OverlayHoldsTheGameAndShiftsItsClock)
{
    Host h;
    h.app->redraw(h.at(0));
    EXPECT_EQ(h.steps, 1);
    h.app->key({ Key::character('o'), true, false }, h.at(0, 10));
    ASSERT_TRUE(h.app->overlay_open());
    EXPECT_TRUE(h.window.cursor_shown);
    EXPECT_EQ(h.app->about_to_wait(h.at(5)).kind, Wait::Kind::ForEvent); // no timer while it is open
    h.app->redraw(h.at(5));
    EXPECT_EQ(h.steps, 1); // not stepped
    // The overlay is drawn over the game's green frame: its background colour shows.
    auto const& picture = h.app->picture();
    EXPECT_EQ(picture[(2 * 200) * 1280 + 2 * 320], 0x181C18u); // 0x18E3 widened
    EXPECT_EQ(picture[0], 0x00FF00u);
    // Ten seconds later F10 closes it: the game's clock moved on by as much.
    auto const start = h.app->game_clock_start();
    h.app->key({ Key::function(10), true, false }, h.at(0, 10'010));
    EXPECT_FALSE(h.app->overlay_open());
    EXPECT_EQ(h.app->game_clock_start() - start, std::chrono::seconds(10));
    EXPECT_FALSE(h.window.cursor_shown);
    h.app->redraw(h.at(0, 10'010));
    EXPECT_EQ(h.steps, 2);
    EXPECT_EQ(h.sys->time, 10u); // 10 ms of game time, not 10 s
}

TEST(Game1Host, OverlayActionsAreStored)
{
    Host h;
    h.app->redraw(h.at(0));
    h.app->key({ Key::function(10), true, false }, h.at(1));
    // Graphics original: Down skips the HD rows to "Start in full screen".
    h.app->key({ Key::of(Key::Tag::Down), true, false }, h.at(1));
    h.app->key({ Key::of(Key::Tag::Down), true, true }, h.at(1)); // a repeat counts in the overlay: "Fix original bugs"
    h.app->key({ Key::of(Key::Tag::Up), true, false }, h.at(1));
    h.app->key({ Key::of(Key::Tag::Enter), true, false }, h.at(1));
    auto stored = quelvara_engine::Settings::load(*h.store);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->fullscreen);
    EXPECT_FALSE(h.window.fullscreen); // only the setting for the next start
    // "Restored content" switches in Sys at once and in settings.ini.
    h.app->key({ Key::of(Key::Tag::Down), true, false }, h.at(1));
    h.app->key({ Key::of(Key::Tag::Down), true, false }, h.at(1));
    h.app->key({ Key::of(Key::Tag::Down), true, false }, h.at(1));
    h.app->key({ Key::of(Key::Tag::Enter), true, false }, h.at(1));
    EXPECT_TRUE(h.sys->enhancements.restored_content);
    EXPECT_TRUE(quelvara_engine::Settings::load(*h.store)->restored_content);
    // Keys do not reach the engine while it is open; a click outside closes it.
    EXPECT_TRUE(h.sys->keys.empty());
    h.app->cursor_moved(5.0, 5.0);
    h.app->mouse_button(0, true, h.at(2));
    EXPECT_FALSE(h.app->overlay_open());
    EXPECT_FALSE(h.sys->left_held);
}

TEST(Game1Host, ShiftDuringTheStartGraceStopsTheGameForTheLibrary)
{
    using std::chrono::milliseconds;
    // The grace counts from the window's opening (t0 here).
    Host h(1000, false, true);
    h.app->redraw(h.at(0));
    EXPECT_FALSE(h.app->window_event(h.t0 + milliseconds(300), false)); // other events pass
    EXPECT_FALSE(h.app->ended());
    EXPECT_TRUE(h.app->window_event(h.t0 + milliseconds(1999), true));
    EXPECT_TRUE(h.app->ended());
    EXPECT_TRUE(h.app->library_asked());
    EXPECT_FALSE(h.app->engine_ended());
    // Once ended, nothing more is asked.
    EXPECT_FALSE(h.app->window_event(h.t0 + milliseconds(1999), true));
}

TEST(Game1Host, ShiftAfterTheGraceOrWithoutItIsAnOrdinaryKey)
{
    using std::chrono::milliseconds;
    struct Case {
        bool grace;
        std::vector<std::pair<int, bool>> events; // (ms after the window opened, Shift change)
    } const cases[] = {
        { false, { { 10, true } } },
        { true, { { 2000, true } } },              // at the grace's end: over
        { true, { { 2000, false }, { 1500, true } } }, // an event at the end clears it for good
        { true, { { 2500, false }, { 2600, true } } },
    };
    for (auto const& c : cases) {
        Host h(1000, false, c.grace);
        for (auto [ms, shift] : c.events)
            EXPECT_FALSE(h.app->window_event(h.t0 + milliseconds(ms), shift)) << ms;
        EXPECT_FALSE(h.app->ended());
        EXPECT_FALSE(h.app->library_asked());
    }
}

TEST(Game1Host, TheOverlaysLibraryEntryStopsTheGameForTheLibrary)
{
    using quelvara_engine::options_menu::MenuAction;
    Host h;
    h.app->redraw(h.at(0));
    MenuAction back;
    back.kind = MenuAction::Kind::BackToLibrary;
    h.app->menu_action(back, h.at(1));
    EXPECT_TRUE(h.app->ended());
    EXPECT_TRUE(h.app->library_asked());
    EXPECT_FALSE(h.app->engine_ended());
}

// The overlay offers the library only to a game that has one: F10 opens
// it, Up wraps to its last entry, Enter takes that entry.
TEST(Game1Host, TheOverlayOffersTheLibraryOnlyToAGameOfTheLibrary)
{
    using quelvara_engine::options_menu::Entry;
    for (bool library : { false, true }) {
        SCOPED_TRACE(library);
        Host h(1000, false, false, library);
        h.app->redraw(h.at(0));
        for (auto key : { Key::function(10), Key::of(Key::Tag::Up), Key::of(Key::Tag::Enter) })
            h.app->key(KeyEvent { key, true, false }, h.at(1));
        auto const entries = h.app->overlay().entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back() == Entry::Library, library);
        EXPECT_EQ(h.app->library_asked(), library);
        EXPECT_EQ(h.app->ended(), library);
        // Without the library the last entry is Close: the overlay closed.
        EXPECT_FALSE(h.app->overlay_open());
    }
}

} // namespace

namespace {

// Paints the frame green for `still` frames, then red, then stands still.
Task<void> still_then_red(SharedSys sys, int still)
{
    std::fill(sys->frame.begin(), sys->frame.end(), std::uint16_t(0x07E0));
    for (int i = 0;; ++i) {
        if (i == still)
            std::fill(sys->frame.begin(), sys->frame.end(), std::uint16_t(0xF800));
        co_await sys->next_frame();
    }
}

} // namespace

TEST(Game1Host, StillFramesAreNotPresentedAgain)
{
    for (bool hd : { false, true }) {
        SCOPED_TRACE(hd ? "HD" : "original graphics");
        Host h(1000, hd);
        h.app = nullptr;
        GameSetup setup;
        setup.hd = hd;
        setup.sys = h.sys;
        setup.runner = std::make_unique<quelvara_engine::sys::Runner>(h.sys, still_then_red(h.sys, 10));
        h.app = std::make_unique<App>(std::move(setup), nullptr, h.t0);
        h.app->attach_window(h.window, h.t0);
        h.app->redraw(h.at(0));
        ASSERT_EQ(h.window.presents, 1);
        EXPECT_EQ(h.window.last.front(), 0x00FF00u);
        // Nine still frames step the engine but present nothing.
        for (int f = 1; f < 10; ++f)
            h.app->redraw(h.at(f));
        EXPECT_EQ(h.window.presents, 1);
        EXPECT_EQ(h.app->presented(), 1u);
        EXPECT_EQ(h.sys->frame_count, 10u);
        // The frame that turns red is presented, then nothing again.
        h.app->redraw(h.at(10));
        EXPECT_EQ(h.window.presents, 2);
        EXPECT_EQ(h.window.last.front(), 0xFF0000u);
        h.app->redraw(h.at(11));
        EXPECT_EQ(h.window.presents, 2);
        // A resized window, a lost picture and the options overlay are
        // drawn although the engine's frame stands still.
        h.window.width = 1600;
        h.window.height = 1200;
        h.app->redraw(h.at(12));
        EXPECT_EQ(h.window.presents, 3);
        EXPECT_EQ(h.window.last.size(), 1600u * 1200u);
        h.app->exposed();
        h.app->redraw(h.at(13));
        EXPECT_EQ(h.window.presents, 4);
        h.app->open_menu(h.at(14));
        h.app->redraw(h.at(14));
        h.app->redraw(h.at(14, 5));
        EXPECT_EQ(h.window.presents, 6);
        h.app->menu_action(quelvara_engine::options_menu::MenuAction::of(quelvara_engine::options_menu::MenuAction::Kind::Close), h.at(15));
        h.app->redraw(h.at(15));
        EXPECT_EQ(h.window.presents, 7); // the overlay's last picture is replaced
        h.app->redraw(h.at(16));
        EXPECT_EQ(h.window.presents, 7);
        EXPECT_EQ(h.window.last.front(), 0xFF0000u);
    }
}

namespace {

// Paints the frame green, then from frame `at` on a band of rows red.
Task<void> green_then_band(SharedSys sys, int at, std::size_t first, std::size_t rows)
{
    std::fill(sys->frame.begin(), sys->frame.end(), std::uint16_t(0x07E0));
    for (int i = 0;; ++i) {
        if (i == at)
            std::fill_n(sys->frame.begin() + static_cast<std::ptrdiff_t>(first * 640), rows * 640, std::uint16_t(0xF800));
        co_await sys->next_frame();
    }
}

} // namespace

TEST(Game1Host, OnlyTheChangedRowsAreHandedOver)
{
    // A 1280 x 960 window shows each picture row twice; a 1000 x 900 one
    // 1.5625 times, below a black border of 75 rows.
    struct Case {
        std::size_t w, h, first, rows, band_first, band_rows;
    };
    for (auto const& c : { Case { 1280, 960, 100, 20, 200, 40 }, Case { 1000, 900, 0, 1, 75, 2 }, Case { 1000, 900, 10, 3, 91, 5 },
             Case { 1000, 900, 479, 1, 824, 1 } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rows " << c.first << "+" << c.rows);
        Host h;
        h.window.width = c.w;
        h.window.height = c.h;
        h.app = nullptr;
        GameSetup setup;
        setup.sys = h.sys;
        setup.runner = std::make_unique<quelvara_engine::sys::Runner>(h.sys, green_then_band(h.sys, 2, c.first, c.rows));
        h.app = std::make_unique<App>(std::move(setup), nullptr, h.t0);
        h.app->attach_window(h.window, h.t0);
        for (int f = 0; f < 4; ++f)
            h.app->redraw(h.at(f));
        ASSERT_EQ(h.window.presents, 2);
        using Band = std::pair<std::size_t, std::size_t>;
        EXPECT_EQ(h.window.bands.front(), (Band { 0, c.h })); // the first picture whole, its border too
        EXPECT_EQ(h.window.bands.back(), (Band { c.band_first, c.band_rows }));
        // What the window holds is the whole picture scaled afresh.
        std::vector<std::uint32_t> whole(c.w * c.h, 0);
        ColumnMap map;
        scale_into(h.sys->frame, 640, place(c.w, c.h, 640), whole, c.w, map);
        EXPECT_EQ(h.window.last, whole);
        // An exposed window gets the whole picture again.
        h.app->exposed();
        h.app->redraw(h.at(4));
        EXPECT_EQ(h.window.bands.back(), (Band { 0, c.h }));
    }
}

namespace {

// One frame of a drawing that tells its rows: the rows it paints red and
// the rows it tells changed (none: it tells nothing, and the frame's end
// compares the whole frame).
struct ToldFrame {
    std::vector<quelvara_engine::sys::FrameRows> painted;
    std::optional<quelvara_engine::sys::FrameRows> told;
};

Task<void> told_frames(SharedSys sys, std::vector<ToldFrame> frames)
{
    std::fill(sys->frame.begin(), sys->frame.end(), std::uint16_t(0x07E0));
    for (std::size_t i = 0;; ++i) {
        if (i < frames.size()) {
            for (auto const p : frames[i].painted)
                std::fill_n(sys->frame.begin() + static_cast<std::ptrdiff_t>(p.first * 640), (p.end - p.first) * 640, std::uint16_t(0xF800));
            if (auto const t = frames[i].told)
                sys->note_changed_rows(*t);
        }
        co_await sys->next_frame();
    }
}

} // namespace

// A frame whose drawing told its changed rows is compared and handed over
// in those rows only: a told frame that changed nothing is not presented,
// and a change outside the told rows (which a drawing that tells its rows
// never makes) waits for a frame compared whole.
TEST(Game1Host, TheRowsTheEngineToldAreAllThatIsComparedAndHandedOver)
{
    using Rows = quelvara_engine::sys::FrameRows;
    using Band = std::pair<std::size_t, std::size_t>;
    struct Case {
        char const* what;
        ToldFrame frame;
        std::optional<Band> presented; // in a 1280 x 960 window, two rows a row
    };
    Case const cases[] = {
        { "the first picture", {}, Band { 0, 960 } },
        { "a band told", { { Rows { 100, 120 } }, Rows { 100, 120 } }, Band { 200, 40 } },
        { "rows told but unchanged", { {}, Rows { 0, 480 } }, std::nullopt },
        { "a band within wider told rows", { { Rows { 300, 302 } }, Rows { 250, 320 } }, Band { 600, 4 } },
        { "a row told and one not", { { Rows { 20, 21 }, Rows { 400, 401 } }, Rows { 10, 30 } }, Band { 40, 2 } },
        { "nothing told: the whole frame compared", {}, Band { 800, 2 } },
        { "nothing painted, nothing told", {}, std::nullopt },
    };
    std::vector<ToldFrame> frames;
    for (auto const& c : cases)
        frames.push_back(c.frame);
    Host h;
    h.window.width = 1280;
    h.window.height = 960;
    h.app = nullptr;
    GameSetup setup;
    setup.sys = h.sys;
    setup.runner = std::make_unique<quelvara_engine::sys::Runner>(h.sys, told_frames(h.sys, frames));
    h.app = std::make_unique<App>(std::move(setup), nullptr, h.t0);
    h.app->attach_window(h.window, h.t0);
    int presents = 0;
    for (std::size_t f = 0; f < std::size(cases); ++f) {
        SCOPED_TRACE(cases[f].what);
        h.app->redraw(h.at(static_cast<int>(f)));
        if (cases[f].presented) {
            ASSERT_EQ(h.window.presents, ++presents);
            EXPECT_EQ(h.window.bands.back(), *cases[f].presented);
        } else {
            EXPECT_EQ(h.window.presents, presents);
        }
    }
    // At the end the window holds the whole picture scaled afresh.
    std::vector<std::uint32_t> whole(1280 * 960, 0);
    ColumnMap map;
    scale_into(h.sys->frame, 640, place(1280, 960, 640), whole, 1280, map);
    EXPECT_EQ(h.window.last, whole);
}

// In HD too only the rows that changed are composed and handed over, and
// the window holds what a whole composition of the frame gives.
TEST(Game1Host, OnlyTheChangedHdRowsAreHandedOver)
{
    Host h(1000, true);
    h.window.width = 1920;
    h.window.height = 1080;
    h.app = nullptr;
    GameSetup setup;
    setup.sys = h.sys;
    setup.hd = true;
    setup.widescreen = true;
    setup.runner = std::make_unique<quelvara_engine::sys::Runner>(h.sys, green_then_band(h.sys, 2, 100, 20));
    h.app = std::make_unique<App>(std::move(setup), nullptr, h.t0);
    h.app->attach_window(h.window, h.t0);
    for (int f = 0; f < 4; ++f)
        h.app->redraw(h.at(f));
    ASSERT_EQ(h.window.presents, 2);
    using Band = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(h.window.bands.front(), (Band { 0, 1080u }));
    Band const band = h.window.bands.back();
    // Frame rows 100 to 119 are window rows 225 to 269; the interface's
    // filter reads a few rows around them.
    EXPECT_LE(band.first, 225u);
    EXPECT_GE(band.first + band.second, 270u);
    EXPECT_LT(band.second, 1080u / 3);
    namespace hd = quelvara_engine::hd;
    hd::HdCompositor fresh;
    std::vector<std::uint32_t> whole(1920u * 1080u, 0);
    fresh.compose({ h.sys->frame, {}, nullptr, nullptr, false }, h.sys->hd_options, whole, 1920, hd::picture_rect(1920, 1080));
    EXPECT_EQ(h.window.last, whole);
    h.app->exposed();
    h.app->redraw(h.at(4));
    EXPECT_EQ(h.window.bands.back(), (Band { 0, 1080u }));
}

} // namespace host_game1_test

namespace host_game1_test {

namespace {

// One frame of a still HD place with the pointer's cursor over it: the
// cursor (a 16-pixel square) drawn at a place in a colour, a stray row
// painted that the frame does not tell, and whether the frame tells the
// rows it drew (the cursor's, before and after).
struct CursorFrame {
    // A sprite's step behind the cursor in frame rows 200 to 215: the
    // layer's and the base's rows written and named (with a layer row at
    // the top written but not named), or not named.
    enum class Sprite : std::uint8_t { None, Named, NamedAndStray, Unnamed };

    CursorFrame(std::int32_t x_at, std::int32_t y_at, std::uint16_t in, std::optional<std::size_t> stray_row, bool told,
        Sprite step = Sprite::None)
        : x(x_at), y(y_at), colour(in), stray(stray_row), tell(told), sprite(step)
    {
    }

    std::int32_t x, y;
    std::uint16_t colour;
    std::optional<std::size_t> stray;
    bool tell;
    Sprite sprite;
};

Task<void> cursor_over_a_still_layer(SharedSys sys, std::vector<CursorFrame> frames)
{
    using quelvara_engine::sys::FrameRows;
    std::fill(sys->frame.begin(), sys->frame.end(), std::uint16_t(0x07E0));
    std::optional<CursorFrame> last;
    for (std::size_t i = 0;; ++i) {
        // The place's view at HD, drawn once for the window's tile.
        auto& layer = sys->hd_view;
        if (auto const t = sys->hd_tile(); t && (layer.tile != *t || layer.side != sys->hd_wide * *t)) {
            layer.resize(*t, sys->hd_wide);
            for (std::size_t k = 0; k < layer.pixels.size(); ++k)
                layer.pixels[k] = static_cast<std::uint32_t>(k * 2654435761u) & 0xFFFFFFu;
            std::fill(layer.base.begin(), layer.base.end(), std::uint16_t(0x07E0));
            ++layer.revision;
        }
        sys->hd_drawn = sys->hd_tile().has_value();
        if (i < frames.size()) {
            CursorFrame const& f = frames[i];
            auto square = [&](CursorFrame const& at, std::uint16_t colour) {
                for (std::int32_t y = at.y; y < at.y + 16; ++y)
                    std::fill_n(sys->frame.begin() + y * 640 + at.x, 16, colour);
                return FrameRows { static_cast<std::size_t>(at.y), static_cast<std::size_t>(at.y) + 16 };
            };
            FrameRows drawn;
            if (last)
                drawn.add(square(*last, 0x07E0));
            drawn.add(square(f, f.colour));
            last = f;
            if (f.stray)
                std::fill_n(sys->frame.begin() + static_cast<std::ptrdiff_t>(*f.stray * 640), 640, std::uint16_t(0x001F));
            if (f.sprite != CursorFrame::Sprite::None) {
                // The sprite's rows of the view at HD and of the frame it
                // stands for (the frame shows the layer there).
                std::uint64_t const from = layer.revision;
                std::size_t const t = layer.tile, first = 200 * t / 16, end = 216 * t / 16;
                for (std::size_t k = first * layer.width; k < end * layer.width; ++k)
                    layer.pixels[k] ^= 0x00102030u + static_cast<std::uint32_t>(i);
                for (std::size_t k = 200 * 640; k < 216 * 640; ++k)
                    layer.base[k] = sys->frame[k] = static_cast<std::uint16_t>(0x07E0 ^ (k + i));
                if (f.sprite == CursorFrame::Sprite::NamedAndStray)
                    layer.pixels[5] ^= 0x00FFFFFFu;
                ++layer.revision;
                drawn.add({ 200, 216 });
                sys->hd_view_write.reset();
                if (f.sprite != CursorFrame::Sprite::Unnamed)
                    sys->hd_view_write = quelvara_engine::hd::LayerWrite { from, layer.revision, first, end, 200, 216 };
            }
            if (f.tell)
                sys->note_changed_rows(drawn);
        }
        co_await sys->next_frame();
    }
}

} // namespace

// Game 1 in HD standing still with its pointer's cursor animating: a step
// of the cursor composes and hands over only the cursor's band (widened by
// what the interface's upscaler reads around it), a step that changes no
// pixel nothing, a row the engine did not tell is not even compared; a
// sprite's step behind it whose rows of the layer and its base the engine
// names is compared in those rows alone; and the window holds what a whole
// composition of the frame over the layer gives.
TEST(Game1Host, ACursorStepInHdHandsOverOnlyItsBand)
{
    using Band = std::pair<std::size_t, std::size_t>;
    struct Case {
        char const* what;
        CursorFrame frame;
        // At 1920 x 1080 the picture's rows are 2.25 window rows each: the
        // window rows that must be handed over, and those that must not.
        std::optional<Band> holds;
        std::optional<Band> misses;
    };
    Case const cases[] = {
        { "the first picture", { 300, 100, 0xF800, std::nullopt, false }, Band { 0, 1080 }, std::nullopt },
        { "the cursor's next picture", { 300, 100, 0xFFE0, std::nullopt, true }, Band { 225, 36 }, Band { 400, 680 } },
        { "the same picture again", { 300, 100, 0xFFE0, std::nullopt, true }, std::nullopt, std::nullopt },
        { "the cursor moved down", { 50, 400, 0xFFE0, std::nullopt, true }, Band { 225, 711 }, Band { 0, 120 } },
        { "a row not told", { 50, 400, 0xF800, 300, true }, Band { 900, 36 }, Band { 0, 800 } },
        { "nothing told: the whole frame compared", { 50, 400, 0xF800, std::nullopt, false }, Band { 675, 3 },
            Band { 0, 560 } },
        { "nothing changed, nothing told", { 50, 400, 0xF800, std::nullopt, false }, std::nullopt, std::nullopt },
        { "a sprite's step behind, named", { 50, 400, 0xF800, std::nullopt, true, CursorFrame::Sprite::Named }, Band { 450, 36 },
            Band { 0, 340 } },
        { "a layer row written but not named", { 50, 400, 0xF800, std::nullopt, true, CursorFrame::Sprite::NamedAndStray },
            Band { 450, 36 }, Band { 0, 340 } },
        { "a step not named: the layer compared", { 50, 400, 0xF800, std::nullopt, true, CursorFrame::Sprite::Unnamed }, Band { 0, 3 },
            std::nullopt },
    };
    std::vector<CursorFrame> frames;
    for (auto const& c : cases)
        frames.push_back(c.frame);
    Host h;
    h.window.width = 1920;
    h.window.height = 1080;
    h.app = nullptr;
    GameSetup setup;
    setup.sys = h.sys;
    setup.hd = true;
    setup.widescreen = true;
    setup.runner = std::make_unique<quelvara_engine::sys::Runner>(h.sys, cursor_over_a_still_layer(h.sys, frames));
    h.app = std::make_unique<App>(std::move(setup), nullptr, h.t0);
    h.app->attach_window(h.window, h.t0);
    int presents = 0;
    for (std::size_t f = 0; f < std::size(cases); ++f) {
        SCOPED_TRACE(cases[f].what);
        h.app->redraw(h.at(static_cast<int>(f)));
        ASSERT_TRUE(h.sys->hd_shown());
        if (!cases[f].holds) {
            EXPECT_EQ(h.window.presents, presents);
            continue;
        }
        ASSERT_EQ(h.window.presents, ++presents);
        Band const band = h.window.bands.back();
        EXPECT_LE(band.first, cases[f].holds->first);
        EXPECT_GE(band.first + band.second, cases[f].holds->first + cases[f].holds->second);
        if (auto const m = cases[f].misses) {
            EXPECT_TRUE(band.first + band.second <= m->first || m->first + m->second <= band.first)
                << "handed over rows " << band.first << " to " << band.first + band.second;
        }
    }
    namespace hd = quelvara_engine::hd;
    hd::HdCompositor fresh;
    std::vector<std::uint32_t> whole(1920u * 1080u, 0);
    fresh.compose({ h.sys->frame, {}, &h.sys->hd_view, nullptr, false }, h.sys->hd_options, whole, 1920, hd::picture_rect(1920, 1080));
    EXPECT_EQ(h.window.last, whole);
}

} // namespace host_game1_test
