// The game-3 host against a fake window, over the generated game of
// tools/g3world: the picture's fit and scaling, the pacing with its stall
// rule and the engine's catch-up, keys, buttons, screenshots, full screen
// and the configuration written on close.
#include "fake_window.h"
#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_app/game3/q3_host.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_formats/rgb565_pixel.h"
#include "quelvara_test_support/g3_world.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace q3_host_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake_window::FakeWindow;
using quelvara_app::q3::Clock;
using quelvara_app::q3::Fit;
using quelvara_app::q3::Q3App;
using quelvara_app::q3::Q3Key;
using quelvara_app::q3::Q3Setup;
using quelvara_testing::TempDir;
using Surface = quelvara3_engine::core::px::Surface;
using quelvara3_engine::core::Mode;

// ---------------------------------------------------------------- picture

TEST(Q3Fit, PictureKeepsItsShapeCentredInTheWindow)
{
    struct Case {
        std::size_t w, h, pw, ph;
        Fit want;
    };
    Case const cases[] = {
        { 1600, 1200, 800, 600, { 0, 0, 1600, 1200 } },   // the same shape: the full width
        { 1000, 600, 800, 600, { 100, 0, 800, 600 } },     // a wider window: bars at the sides
        { 800, 1000, 800, 600, { 0, 200, 800, 600 } },     // a taller window: bars above and below
        { 2560, 1600, 800, 600, { 213, 0, 2133, 1600 } },  // 800 x 1600 / 600 = 2133, rounded down
        { 1, 1, 800, 600, { 0, 0, 1, 1 } },                // a 1 x 1 window still shows a pixel
        { 1000, 1, 800, 600, { 499, 0, 1, 1 } },           // the picture is at least 1 wide
        { 0, 0, 800, 600, { 0, 0, 1, 1 } },                // sizes count as at least 1
    };
    for (auto const& c : cases)
        EXPECT_EQ(quelvara_app::q3::fit(c.w, c.h, c.pw, c.ph), c.want) << c.w << "x" << c.h;
}

TEST(Q3Presenter, ScalesNearestWithBlackBarsInBothDepths)
{
    // 2 x 1 pictures into a 6 x 2 window: 4 x 2 in the middle, 1 column of black each side.
    auto p16 = Surface::make(false, 2);
    (*p16.p16())[0] = 0x8410; // r 16, g 32, b 16
    (*p16.p16())[1] = 0xF800;
    auto p32 = Surface::make(true, 2);
    (*p32.p32())[0] = 0xAB123456; // the top byte is dropped
    (*p32.p32())[1] = 0x00FFFFFF;
    struct Case {
        Surface const* picture;
        std::uint32_t left, right;
    };
    Case const cases[] = { { &p16, 0x00838183, 0x00FF0000 }, { &p32, 0x00123456, 0x00FFFFFF } };
    for (auto const& c : cases) {
        quelvara_app::q3::Presenter presenter;
        std::vector<std::uint32_t> buffer(12, 0xDEADBEEF);
        presenter.draw(*c.picture, 2, 1, buffer, 6, 2);
        for (std::size_t row = 0; row < 2; ++row) {
            auto const* r = buffer.data() + row * 6;
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[1], c.left);
            EXPECT_EQ(r[2], c.left);
            EXPECT_EQ(r[3], c.right);
            EXPECT_EQ(r[4], c.right);
            EXPECT_EQ(r[5], 0u);
        }
    }
    // A picture shorter than its size says leaves the window black.
    quelvara_app::q3::Presenter presenter;
    std::vector<std::uint32_t> buffer(12, 0xDEADBEEF);
    presenter.draw(p16, 4, 4, buffer, 6, 2);
    EXPECT_EQ(buffer, std::vector<std::uint32_t>(12, 0u));
}

TEST(Q3Presenter, SixteenBitPixelsWidenAsTheScaledTable)
{
    auto picture = Surface::make(false, 65536);
    for (std::uint32_t v = 0; v < 65536; ++v)
        (*picture.p16())[v] = static_cast<std::uint16_t>(v);
    quelvara_app::q3::Presenter presenter;
    std::vector<std::uint32_t> buffer(65536);
    presenter.draw(picture, 256, 256, buffer, 256, 256);
    auto const& table = quelvara_formats::rgb565::scaled();
    for (std::uint32_t v = 0; v < 65536; ++v)
        ASSERT_EQ(buffer[v], table[v]) << v;
}

// Windows large enough to be drawn in bands, with bars at the sides or above
// and below, with one band, three and eight: every pixel is the nearest
// source pixel or black, as one band gives it.
TEST(Q3Presenter, BandsDrawEveryPixelOfLargeWindows)
{
    constexpr std::size_t pw = 800, ph = 600;
    auto p16 = Surface::make(false, pw * ph);
    auto p32 = Surface::make(true, pw * ph);
    for (std::size_t i = 0; i < pw * ph; ++i) {
        auto const v = static_cast<std::uint32_t>(i * 2654435761u);
        (*p16.p16())[i] = static_cast<std::uint16_t>(v >> 16);
        (*p32.p32())[i] = v;
    }
    auto const& table = quelvara_formats::rgb565::scaled();
    struct Window {
        std::size_t w, h;
    };
    for (auto const window : { Window { 1000, 700 }, Window { 700, 1000 }, Window { 2560, 1600 } }) {
        auto const f = quelvara_app::q3::fit(window.w, window.h, pw, ph);
        for (bool is32 : { false, true }) {
            for (std::size_t shares : { 1u, 3u, 8u }) {
                quelvara_base::ParallelismOverride threads(shares);
                quelvara_app::q3::Presenter presenter;
                std::vector<std::uint32_t> buffer(window.w * window.h, 0xDEADBEEF);
                presenter.draw(is32 ? p32 : p16, pw, ph, buffer, window.w, window.h);
                std::size_t wrong = 0;
                for (std::size_t y = 0; y < window.h; ++y) {
                    for (std::size_t x = 0; x < window.w; ++x) {
                        std::uint32_t want = 0;
                        if (x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height) {
                            std::size_t const at = (y - f.top) * ph / f.height * pw + (x - f.left) * pw / f.width;
                            want = is32 ? (*p32.p32())[at] & 0xFFFFFFu : table[(*p16.p16())[at]];
                        }
                        wrong += buffer[y * window.w + x] != want;
                    }
                }
                EXPECT_EQ(wrong, 0u) << window.w << "x" << window.h << (is32 ? " 32" : " 16") << " bits, " << shares << " shares";
            }
        }
    }
}

// ---------------------------------------------------------------- the host

// The generated game opened with a data folder of its own; the host has no
// sound output.
struct Hosted {
    g3_world::Generated g { "--variant walk" };
    TempDir data;
    FakeWindow window;
    std::optional<Q3App> app;
    Clock::time_point t0 = Clock::time_point {} + 1000s;

    explicit Hosted(bool new_game = true, bool shift_grace = false)
    {
        auto table = quelvara3_data::exe::BuildTable::shipped();
        auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
        EXPECT_TRUE(rows && quelvara3_data::exe::add_rows(table, *rows));
        auto opened = quelvara_app::q3::open_in_with_discs(g.folder, {}, data.path(), false, table);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened)
            return;
        window.width = 1600;
        window.height = 1200;
        app.emplace(std::move(opened->game), Q3Setup { false, new_game, shift_grace, data.path(), false }, nullptr, t0);
        app->resumed(window, t0);
    }
    fs::path cfg() const { return data / "Quelvara3.cfg"; }
};

TEST(Q3Host, TheFirstRedrawShowsTheViewScaledIntoTheWindow)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    EXPECT_EQ(h.window.title, "Quelvara III - Quelvara Brisel");
    EXPECT_TRUE(h.window.locked);
    EXPECT_FALSE(h.window.cursor_shown);
    // The game's configuration asks for full screen by default.
    EXPECT_TRUE(app.fullscreen());
    EXPECT_TRUE(h.window.fullscreen);

    app.redraw(h.t0);
    EXPECT_EQ(app.game().mode(), Mode::Warp);
    ASSERT_EQ(h.window.presents, 1);
    ASSERT_EQ(h.window.last.size(), 1600u * 1200u);
    // 800 x 600 doubled: window pixel (2x, 2y) is picture pixel (x, y).
    ASSERT_EQ(app.game().view_width(), 800u);
    auto const& surface = app.game().surface();
    ASSERT_EQ(surface.size(), 800u * 600u);
    auto pixel = [&](std::size_t i) {
        if (auto const* p32 = surface.p32())
            return (*p32)[i] & 0xFFFFFFu;
        return quelvara_formats::rgb565::scaled_pixel((*surface.p16())[i]);
    };
    for (auto [x, y] : { std::pair(10, 10), std::pair(400, 300), std::pair(799, 599), std::pair(123, 456) })
        EXPECT_EQ(h.window.last[std::size_t(2 * y + 1) * 1600 + std::size_t(2 * x + 1)], pixel(std::size_t(y) * 800 + std::size_t(x)));
    EXPECT_EQ(app.next_frame(), h.t0 + quelvara_app::host::kFramePeriod);
}

TEST(Q3Host, WithoutTheNewGameRequestTheIntroPlaysAndTheFirstIdleRedrawStartsTheGame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h(false);
    ASSERT_TRUE(h.app);
    EXPECT_FALSE(h.app->started());
    h.app->redraw(h.t0);
    EXPECT_EQ(h.app->game().mode(), Mode::Intro);
    EXPECT_FALSE(h.app->started());
    // The intro film (16 frames of 66 ms) ends; the redraw that finds the
    // game idle starts it.
    for (auto t = h.t0; t < h.t0 + 3s && !h.app->started(); t += quelvara_app::host::kFramePeriod)
        h.app->redraw(t);
    EXPECT_TRUE(h.app->started());
    EXPECT_EQ(h.app->game().mode(), Mode::Warp);
}

TEST(Q3Host, ShortHiccupsAreCaughtUpLongStallsMoveTheStart)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    app.redraw(h.t0);
    auto const ticks = app.game().ticks();

    // 2 s late: the engine runs its 15 Hz script 30 times in this redraw, and
    // the next redraw is due at once.
    auto const t1 = h.t0 + 2s;
    app.redraw(t1);
    EXPECT_EQ(app.start(), h.t0);
    EXPECT_EQ(app.game().ticks() - ticks, 30u);
    EXPECT_EQ(app.next_frame(), t1);

    // 5 s late exactly is still a hiccup.
    auto const t2 = t1 + 5s;
    app.redraw(t2);
    EXPECT_EQ(app.start(), h.t0);
    EXPECT_EQ(app.game().ticks() - ticks, 105u);

    // A minute later: the start moves forward by the delay, and the clock
    // goes on from where it stood (no tick in this redraw).
    auto const t3 = t2 + 60s;
    app.redraw(t3);
    EXPECT_EQ(app.start(), h.t0 + 60s);
    EXPECT_EQ(app.game().ticks() - ticks, 105u);
    EXPECT_EQ(app.next_frame(), t3);
    // Frames that come in time go on from there.
    app.redraw(t3 + quelvara_app::host::kFramePeriod * 4);
    EXPECT_EQ(app.game().ticks() - ticks, 106u);
}

TEST(Q3Host, ClicksReachTheGameWithTheHostClock)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    app.redraw(h.t0 + 1s);
    app.mouse_button(0, true);
    EXPECT_TRUE(app.game().click_flag());
    EXPECT_FALSE(app.game().double_click_flag());
    app.mouse_button(0, false);
    app.redraw(h.t0 + 1100ms);
    app.mouse_button(0, true); // 0.1 s after the first
    EXPECT_TRUE(app.game().double_click_flag());
    app.redraw(h.t0 + 2s);
    app.mouse_button(0, true); // 0.9 s later: a single click
    EXPECT_FALSE(app.game().double_click_flag());
}

TEST(Q3Host, TheEngineEventLogIsTakenEveryFrameSoALongSessionDoesNotGrowIt)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h(false);
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    // The intro and the game's first seconds log lines (the engine alone
    // keeps them all); none stays in the engine after the frame that logged it.
    std::size_t most = 0;
    std::size_t taken = 0;
    for (auto t = h.t0; t < h.t0 + 4s; t += quelvara_app::host::kFramePeriod) {
        app.redraw(t);
        most = std::max(most, app.game().events().size());
        taken += app.game().take_events().size();
    }
    EXPECT_TRUE(app.started());
    EXPECT_EQ(most, 0u);
    EXPECT_EQ(taken, 0u);

    auto table = quelvara3_data::exe::BuildTable::shipped();
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(h.g.builds));
    ASSERT_TRUE(rows && quelvara3_data::exe::add_rows(table, *rows));
    TempDir data;
    auto opened = quelvara_app::q3::open_in_with_discs(h.g.folder, {}, data.path(), false, table);
    ASSERT_TRUE(opened);
    auto& alone = opened->game;
    for (int i = 0; i < 4 * 60; ++i)
        alone.step(static_cast<double>(i) / 60.0);
    EXPECT_GT(alone.events().size(), 0u);
}

TEST(Q3Host, FocusHoldsThePointerAndRawMotionTurnsTheViewOnlyWhileFocused)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    app.redraw(h.t0);
    auto const before = h.window.last;

    app.focus_changed(false, h.t0);
    EXPECT_FALSE(h.window.locked);
    EXPECT_TRUE(h.window.cursor_shown);
    app.raw_motion(300.0, 0.0);
    app.redraw(h.t0 + 1s);
    EXPECT_EQ(h.window.last, before);

    app.focus_changed(true, h.t0 + 1s);
    EXPECT_TRUE(h.window.locked);
    EXPECT_FALSE(h.window.cursor_shown);
    app.raw_motion(300.0, 0.0);
    app.redraw(h.t0 + 2s);
    EXPECT_NE(h.window.last, before);
}

TEST(Q3Host, AStillViewIsPresentedOnceAndTheBackgroundSleeps)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    app.redraw(h.t0);
    ASSERT_EQ(h.window.presents, 1);
    for (int i = 1; i <= 5; ++i)
        app.redraw(h.t0 + i * quelvara_app::host::kFramePeriod);
    EXPECT_EQ(h.window.presents, 1) << "the unchanged view is not presented again";
    app.exposed();
    app.redraw(h.t0 + 6 * quelvara_app::host::kFramePeriod);
    EXPECT_EQ(h.window.presents, 2) << "an exposed window is presented again";

    // In the background the loop waits for events and the clock stands still.
    EXPECT_EQ(app.about_to_wait(h.t0 + 1s).kind, quelvara_app::host::Wait::Kind::Until);
    app.focus_changed(false, h.t0 + 1s);
    EXPECT_EQ(app.about_to_wait(h.t0 + 2s).kind, quelvara_app::host::Wait::Kind::ForEvent);
    EXPECT_FALSE(app.about_to_wait(h.t0 + 2s).redraw);
    app.focus_changed(true, h.t0 + 5s);
    EXPECT_EQ(app.next_frame(), h.t0 + 5s);
    EXPECT_TRUE(app.about_to_wait(h.t0 + 5s).redraw);
}

TEST(Q3Host, F12TakesNumberedScreenshotsAndRepeatsTakeNone)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    app.redraw(h.t0);
    auto const shots = h.data / "screenshots";
    app.key(Q3Key::F12, true, false);
    app.key(Q3Key::F12, true, true);
    app.key(Q3Key::F12, false, false);
    EXPECT_TRUE(fs::exists(shots / "q3-0.png"));
    EXPECT_FALSE(fs::exists(shots / "q3-1.png"));
    // With only number 1 left the next is number 0 again; then number 2.
    fs::rename(shots / "q3-0.png", shots / "q3-1.png");
    app.key(Q3Key::F12, true, false);
    EXPECT_TRUE(fs::exists(shots / "q3-0.png"));
    app.key(Q3Key::F12, true, false);
    EXPECT_TRUE(fs::exists(shots / "q3-2.png"));
    auto png = quelvara_testing::read_file(shots / "q3-2.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png[19], 800 & 0xFF); // the game's screen, not the window's picture
    EXPECT_EQ(png[18], 800 >> 8);
    // Compressed: smaller than the stored picture, and the same picture.
    auto const stored = quelvara_app::q3::screen_png(app.game());
    EXPECT_LT(png.size(), stored.size() / 2);
    auto const unpacked = quelvara_app::q3::screen_png(app.game(), quelvara_formats::png::Deflate::Compressed);
    EXPECT_EQ(png, unpacked) << "the same picture, compressed the same way";
}

TEST(Q3Host, TheConfigurationIsWrittenOnCloseOnlyWhenItChanged)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    {
        Hosted h;
        ASSERT_TRUE(h.app);
        h.app->redraw(h.t0);
        h.app->close_requested();
        EXPECT_TRUE(h.app->ended());
        EXPECT_FALSE(fs::exists(h.cfg()));
    }
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    app.redraw(h.t0);
    app.key(Q3Key::F11, true, false);
    EXPECT_FALSE(app.fullscreen());
    EXPECT_FALSE(h.window.fullscreen);
    // The window comes back with the place and size it had (the picture
    // kept its size): no size is asked of it.
    EXPECT_TRUE(h.window.size_requests.empty());
    EXPECT_FALSE(fs::exists(h.cfg())); // nothing is written before the close
    app.close_requested();
    auto const text = quelvara_testing::read_text(h.cfg());
    EXPECT_NE(text.find("FullScreen\t\t= false\r\n"), std::string::npos) << text;
    // The file holds the whole text: no temporary file is left beside it.
    for (auto const& entry : fs::directory_iterator(h.data.path()))
        EXPECT_FALSE(entry.path().filename().string().find(".tmp") != std::string::npos) << entry.path();
}

TEST(Q3Host, AltEnterSwitchesFullScreenEnterAloneDoesNot)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Hosted h;
    ASSERT_TRUE(h.app);
    auto& app = *h.app;
    app.redraw(h.t0);
    app.key(Q3Key::Enter, true, false);
    EXPECT_TRUE(app.fullscreen());
    app.alt_changed(true);
    app.key(Q3Key::Enter, true, false);
    EXPECT_FALSE(app.fullscreen());
    EXPECT_FALSE(app.game().full_screen_setting());
}

TEST(Q3Host, ShiftInTheGraceLeadsBackToTheLibraryAfterItNot)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    {
        Hosted h(true, true);
        ASSERT_TRUE(h.app);
        EXPECT_FALSE(h.app->window_event(h.t0 + 1s, false));
        EXPECT_TRUE(h.app->window_event(h.t0 + 1900ms, true));
        EXPECT_TRUE(h.app->back_to_library_asked());
        EXPECT_TRUE(h.app->ended());
    }
    Hosted h(true, true);
    ASSERT_TRUE(h.app);
    h.app->redraw(h.t0 + 2s); // the redraw ends the passed grace
    EXPECT_FALSE(h.app->window_event(h.t0 + 2100ms, true));
    EXPECT_FALSE(h.app->back_to_library_asked());
}

} // namespace

} // namespace q3_host_test
