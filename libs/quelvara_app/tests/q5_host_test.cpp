// Game 5's host without a display: the picture's placement and scaling, the
// read-ahead bar, the warm-up's end handing over to the play loop (and its
// failure ending the run), the pointer lock and the Shift grace, against a
// fake window.
#include "quelvara_app/game5/q5_bar.h"
#include "quelvara_app/game5/q5_host.h"

#include "quelvara3_engine/quelvara5/play_impl.h"

#include "fake_window.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace q5_host_test {

namespace {

namespace q5 = quelvara_app::q5;
namespace q5_bar = quelvara_app::q5_bar;
namespace play5 = quelvara3_engine::quelvara5_play;
using namespace std::chrono_literals;
using fake_window::FakeWindow;
using q5::Clock;

// The picture's size in pixels. The scaling tests, the bar tests and the expected columns below
// all follow from these two numbers: a window column x of a drawing w wide shows picture column x
// * 1024 / w, and rows go the same way with 576.
constexpr std::size_t kW = 1024, kH = 576;

TEST(Q5Present, PlacementKeepsSixteenByNine)
{
    // Divisions round down and both sides are at least 1. For 2000x1000 the height is the limit:
    // 1000 * 16 / 9 gives 1777 columns, and the 223 left over put the picture at column 223 / 2 =
    // 111. For 1024x768 the width is the limit: 576 rows, with 192 / 2 = 96 above them.
    struct Case {
        std::size_t w, h;
        q5::Placement expected;
    };
    // The last four cases are degenerate windows. A side that would round down to 0 becomes 1, so
    // a zero-sized window still gets a 1x1 picture and later divisions by its width or height have
    // a divisor. In 1x1000 that single pixel is centred at (1000 - 1) / 2 = 499.
    std::vector<Case> const cases {
        { 1920, 1080, { 0, 0, 1920, 1080 } },
        { 2000, 1000, { 111, 0, 1777, 1000 } },
        { 1024, 768, { 0, 96, 1024, 576 } },
        { 1, 1, { 0, 0, 1, 1 } },
        { 0, 0, { 0, 0, 1, 1 } },
        { 1, 1000, { 0, 499, 1, 1 } },
        { 5000, 1, { 2499, 0, 1, 1 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(q5::placement(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Q5Present, ScaleIntoMapsColumns)
{
    // The map has one entry per drawn column, holding the picture column it shows. Four columns
    // step by 1024 / 4 = 256.
    EXPECT_EQ(q5::scale_into(1), (std::vector<std::size_t> { 0 }));
    EXPECT_EQ(q5::scale_into(4), (std::vector<std::size_t> { 0, 256, 512, 768 }));
    auto const map = q5::scale_into(1777);
    ASSERT_EQ(map.size(), 1777u);
    // The product comes before the division: 1776 * 1024 / 1777 is 1023, so the last drawn column
    // shows the last picture column and the index stays below 1024.
    EXPECT_EQ(map[1776], 1776u * 1024 / 1777);
    auto const same = q5::scale_into(1024);
    for (std::size_t x = 0; x < 1024; ++x)
        ASSERT_EQ(same[x], x);
}

// A picture whose pixel tells its column and row, with its top byte set.
std::vector<std::uint32_t> numbered_picture()
{
    // Row and column each fit in 12 bits, so the two never overlap and the value stays below the
    // top byte. The pixel at column 1023 of row 575 is 0xFF23F3FF. A test can therefore read from
    // a drawn pixel which source pixel it came from, and see whether the 0xFF was removed.
    std::vector<std::uint32_t> p(kW * kH);
    for (std::size_t y = 0; y < kH; ++y)
        for (std::size_t x = 0; x < kW; ++x)
            p[y * kW + x] = 0xFF000000u | static_cast<std::uint32_t>(y << 12 | x);
    return p;
}

TEST(Q5Present, AWideWindowGetsBlackColumnsAndTheTopByteCleared)
{
    auto const picture = numbered_picture();
    std::size_t const w = 2000, h = 1000;
    // The filling is neither black nor a value the picture can give, so a border pixel that was
    // never written shows up as a failure.
    std::vector<std::uint32_t> buffer(w * h, 0xDEADBEEF);
    std::vector<std::size_t> x_map;
    q5::draw_scaled(picture, buffer, w, h, x_map);
    EXPECT_EQ(x_map.size(), 1777u);
    // The first, middle and last window rows. At this size the picture takes the full height, so
    // there are borders at the sides but none above or below.
    for (std::size_t y : { 0u, 500u, 999u }) {
        for (std::size_t x = 0; x < 111; ++x)
            ASSERT_EQ(buffer[y * w + x], 0u) << x << "," << y;
        for (std::size_t x = 111 + 1777; x < w; ++x)
            ASSERT_EQ(buffer[y * w + x], 0u) << x << "," << y;
        // Window row 500 shows picture row 288 and row 999 shows 575. The expected pixels carry no
        // 0xFF, since the top byte is cleared on the way to the window.
        std::uint32_t const row = static_cast<std::uint32_t>(y * 576 / 1000);
        EXPECT_EQ(buffer[y * w + 111], row << 12);
        EXPECT_EQ(buffer[y * w + 111 + 1776], (row << 12) | (1776u * 1024 / 1777));
    }
}

TEST(Q5Present, FullHdFillsTheWindowAndOneByOneShowsOnePixel)
{
    auto const picture = numbered_picture();
    std::vector<std::uint32_t> buffer(1920 * 1080, 7);
    std::vector<std::size_t> x_map;
    q5::draw_scaled(picture, buffer, 1920, 1080, x_map);
    EXPECT_EQ(buffer[0], 0u);
    // The far corner is where rounding would first run past the picture: 1079 * 576 / 1080 is 575
    // and 1919 * 1024 / 1920 is 1023, the last row and column.
    EXPECT_EQ(buffer[1079 * 1920 + 1919], (575u << 12) | 1023u);
    std::vector<std::uint32_t> one(1, 7);
    // The same map is passed on from the 1920-wide drawing, so it has to be rebuilt for the new
    // width; the size check after the call covers that.
    q5::draw_scaled(picture, one, 1, 1, x_map);
    EXPECT_EQ(x_map.size(), 1u);
    EXPECT_EQ(one[0], 0u);
    // Too small a buffer is left alone.
    std::vector<std::uint32_t> small(3, 7);
    // A 2x2 window needs four pixels and the buffer has three, so nothing may be written, not even
    // the part that would fit.
    q5::draw_scaled(picture, small, 2, 2, x_map);
    EXPECT_EQ(small, (std::vector<std::uint32_t> { 7, 7, 7 }));
}

// A band of changed picture rows drawn over the whole drawing of the picture
// before leaves the buffer as the whole drawing of the new picture, in
// windows that scale up, down, not at all, or with borders; the window rows
// drawn are those that show the band.
TEST(Q5Present, ChangedRowsDrawnOverTheLastPictureGiveTheWholeDrawing)
{
    auto const before = numbered_picture();
    struct Band {
        std::size_t first, end;
    };
    // In the list, 333x777 is mostly border: the picture is 187 rows high and starts at row 295.
    // In 1x1 the single row shows picture row 0, so bands that start lower have no window row at
    // all.
    for (auto const& [w, h] : { std::pair<std::size_t, std::size_t> { 1024, 576 }, { 1280, 720 }, { 1920, 1080 }, { 2000, 1000 }, { 800, 600 },
             { 640, 360 }, { 333, 777 }, { 1, 1 } }) {
        // The bands cover the first row, the last row, the whole picture, a pair around the middle
        // and an empty band (40 to 40), for which no window row may be reported. The end row is
        // exclusive.
        for (auto const& band : { Band { 0, 1 }, Band { 100, 116 }, Band { 287, 289 }, Band { 575, 576 }, Band { 0, 576 }, Band { 40, 40 } }) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << ", rows " << band.first << " to " << band.end);
            auto after = before;
            // The XOR changes every pixel it touches whatever its value was, and leaves the top
            // byte alone. Column 0 is among those touched, so even the 1x1 window, which shows
            // column 0 alone, sees the change.
            for (std::size_t y = band.first; y < band.end; ++y)
                for (std::size_t x = 0; x < kW; x += 3)
                    after[y * kW + x] ^= 0x00A5A5A5u;
            std::vector<std::uint32_t> buffer(w * h, 7), whole(w * h, 7);
            std::vector<std::size_t> x_map;
            q5::draw_scaled(before, buffer, w, h, x_map);
            // The buffer and the map must come from a full drawing at the same window size,
            // because rows outside the band are kept as they are. The result is the range of
            // window rows drawn, with the second value exclusive.
            auto const [top, bottom] = q5::draw_scaled_rows(after, buffer, w, h, x_map, band.first, band.end);
            q5::draw_scaled(after, whole, w, h, x_map);
            ASSERT_EQ(buffer, whole);
            auto const p = q5::placement(w, h);
            for (std::size_t y = 0; y < h; ++y) {
                // This works the mapping backwards, from each window row to the picture row it
                // shows, as a check that doesn't depend on the range returned. At 1920x1080 the
                // band 100 to 116 gives window rows 188 to 217, so top is 188 and bottom 218. The
                // test against p.top comes first so that the unsigned subtraction cannot wrap.
                bool const shows_band = y >= p.top && y < p.top + p.height && (y - p.top) * kH / p.height >= band.first
                    && (y - p.top) * kH / p.height < band.end;
                ASSERT_EQ(y >= top && y < bottom, shows_band) << y;
            }
        }
    }
    // Too small a buffer is left alone.
    std::vector<std::uint32_t> small(3, 7);
    std::vector<std::size_t> x_map;
    // With a buffer that is too small the range returned is empty, so a caller that presents the
    // rows it gets back has nothing to present.
    EXPECT_EQ(q5::draw_scaled_rows(before, small, 2, 2, x_map, 0, 576), (std::pair<std::size_t, std::size_t> { 0, 0 }));
    EXPECT_EQ(small, (std::vector<std::uint32_t> { 7, 7, 7 }));
}

TEST(Q5Bar, ThirdOfTheWidthInTheMiddle)
{
    // The picture starts filled with a colour that isn't black, so the zeros expected around the
    // bar show that drawing it clears the rest of the picture too.
    std::vector<std::uint32_t> picture(kW * kH, 0x123456);
    q5_bar::draw(picture, kW, kH, 50, 100);
    // 341 pixels at (341, 285), 6 rows; half of 341 is 170 done.
    auto at = [&](std::size_t x, std::size_t y) { return picture[y * kW + x]; };
    for (std::size_t y = 285; y < 291; ++y) {
        EXPECT_EQ(at(340, y), 0u);
        EXPECT_EQ(at(341, y), q5_bar::kDone);
        EXPECT_EQ(at(341 + 169, y), q5_bar::kDone);
        EXPECT_EQ(at(341 + 170, y), q5_bar::kLeft);
        EXPECT_EQ(at(341 + 340, y), q5_bar::kLeft);
        EXPECT_EQ(at(341 + 341, y), 0u);
    }
    EXPECT_EQ(at(400, 284), 0u);
    EXPECT_EQ(at(400, 291), 0u);
    EXPECT_EQ(at(0, 0), 0u);
}

TEST(Q5Bar, DoneBeyondTotalAndHugeCountsStayInTheBar)
{
    std::vector<std::uint32_t> picture(kW * kH);
    // A count past the total is held at the total: the bar is full up to its last column, 341 +
    // 340, and the column after it stays black.
    q5_bar::draw(picture, kW, kH, 500, 100);
    EXPECT_EQ(picture[285 * kW + 341 + 340], q5_bar::kDone);
    EXPECT_EQ(picture[285 * kW + 341 + 341], 0u);
    // Multiplying 341 by this count would not fit in 64 bits. The exact share is just under 341
    // and rounds down to 340, so the last column alone must still show as left.
    q5_bar::draw(picture, kW, kH, UINT64_MAX - 1, UINT64_MAX);
    EXPECT_EQ(picture[285 * kW + 341 + 339], q5_bar::kDone);
    EXPECT_EQ(picture[285 * kW + 341 + 340], q5_bar::kLeft);
    // A total of 0 means that it isn't known yet: no bar is drawn, nothing is divided by it, and
    // the bar of the call before is cleared away.
    q5_bar::draw(picture, kW, kH, 0, 0);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), 0u), static_cast<std::ptrdiff_t>(kW * kH));
    // A third of one column is no column, so the bar vanishes and the picture is just cleared.
    std::vector<std::uint32_t> tiny(1, 9);
    q5_bar::draw(tiny, 1, 1, 1, 2);
    EXPECT_EQ(tiny[0], 0u);
}

// ---------------------------------------------------------------- the host

// A host whose warm-up is driven by the test and whose play loop is made by
// `factory`; no sound output.
struct Host {
    // Shared with the host: the test writes total, done and ended here in place of a warm-up
    // thread, and the host sees them on its next frame.
    std::shared_ptr<q5::WarmProgress> progress;
    std::string created_language;
    // Starts as true so that a false seen later can only have been written by the factory.
    bool created_with_audio = true;
    int creations = 0;
    std::unique_ptr<q5::Q5App> app;
    FakeWindow window;
    Clock::time_point t0 = Clock::now();

    // The factory given to the host notes its arguments and then fails with this text, so a Host
    // never reaches the play loop. It is enough for tests of what comes before the play loop or
    // doesn't need it.
    explicit Host(q5::Q5Setup setup = {}, std::string failure = "Hollowmere's play loop could not start")
    {
        q5::Start start;
        start.language = "french";
        // The pointer has to be copied before start is moved into the app below; afterwards start
        // can no longer be relied on to hold it.
        progress = start.progress;
        window.width = kW;
        window.height = kH;
        // The lambda keeps this in order to write the fields above, so a Host has to stay at the
        // address where it was built. The failure text is copied, as the parameter is gone by the
        // time a frame calls the factory.
        q5::PlayFactory factory = [this, failure](quelvara_data::SharedSource, std::string_view language,
                                      std::optional<quelvara3_engine::core::Audio> audio)
            -> std::expected<std::unique_ptr<q5::Play>, std::string> {
            ++creations;
            created_language = language;
            created_with_audio = audio.has_value();
            return std::unexpected(failure);
        };
        app = std::make_unique<q5::Q5App>(std::move(start), std::move(setup), nullptr, std::move(factory), t0);
    }
};

TEST(Q5Host, TheWarmUpShowsTheBarThenAFailedStartEndsTheRunWithItsText)
{
    Host host;
    host.app->resumed(host.window, host.t0);
    EXPECT_EQ(host.window.title, "Hollowmere - Quelvara Brisel");
    EXPECT_FALSE(host.window.cursor_shown);

    host.app->frame(host.t0);
    EXPECT_EQ(host.window.presents, 1);
    // Column 400 of row 285 lies inside the place of the bar, so black here means that no bar was
    // drawn at all.
    EXPECT_EQ(host.window.last[285 * kW + 400], 0u) << "no bar before the total is known";

    host.progress->total = 100;
    host.progress->done = 50;
    host.app->frame(host.t0 + 17ms);
    ASSERT_EQ(host.window.last.size(), kW * kH);
    EXPECT_EQ(host.window.last[285 * kW + 341], q5_bar::kDone);
    // With 50 of 100 done, 170 columns are filled: 341 to 510. Column 511 is the first one left.
    EXPECT_EQ(host.window.last[285 * kW + 511], q5_bar::kLeft);
    EXPECT_EQ(host.creations, 0);

    // The factory is called by the first frame that sees this flag, not by done reaching total;
    // until then creations stays at 0.
    host.progress->ended = true;
    std::string logged = quelvara_testing::warnings_while([&] { host.app->frame(host.t0 + 34ms); });
    EXPECT_EQ(host.creations, 1);
    EXPECT_EQ(host.created_language, "french");
    EXPECT_FALSE(host.created_with_audio) << "no output: the game runs silent";
    EXPECT_TRUE(host.app->ended());
    ASSERT_TRUE(host.app->exit_error());
    EXPECT_EQ(*host.app->exit_error(), "Hollowmere's play loop could not start");
    EXPECT_NE(logged.find("Hollowmere's play loop could not start"), std::string::npos) << logged;
    EXPECT_FALSE(host.app->back_to_library_asked());
}

TEST(Q5Host, PacingKeepsTheNextFrameWithinAPeriodOfNow)
{
    Host host;
    host.app->resumed(host.window, host.t0);
    host.app->frame(host.t0);
    EXPECT_EQ(host.app->next_frame(), host.t0 + quelvara_app::host::kFramePeriod);
    // Late by a second: the next frame is a period from now, not a catch-up.
    auto const late = host.t0 + 1s;
    host.app->frame(late);
    // The schedule moves to the late time itself instead of stepping on from the old one, so the
    // missed periods are dropped. A redraw is then due at that time and not a millisecond earlier.
    EXPECT_EQ(host.app->next_frame(), late);
    EXPECT_TRUE(host.app->about_to_wait(late).redraw);
    EXPECT_FALSE(host.app->about_to_wait(late - 1ms).redraw);
}

TEST(Q5Host, WithoutAWindowNothingIsPresentedAndThePresentIsForced)
{
    Host host;
    host.app->frame(host.t0);
    // A frame drawn with no window keeps the request to present, so the picture isn't taken as
    // already shown once there is a window.
    EXPECT_TRUE(host.app->force_present());
    EXPECT_EQ(host.window.presents, 0);
}

TEST(Q5Host, ShiftWithinTwoSecondsOfALibraryStartGoesBack)
{
    struct Case {
        bool from_library;
        std::chrono::milliseconds after;
        bool back;
    };
    // The limit itself is outside the grace: at exactly 2000 ms Shift no longer goes back. A start
    // that didn't come from the library never goes back, however early the key is.
    for (auto const& c : { Case { true, 500ms, true }, Case { true, 2000ms, false }, Case { false, 500ms, false } }) {
        q5::Q5Setup setup;
        setup.from_library = c.from_library;
        Host host(setup);
        host.app->resumed(host.window, host.t0);
        EXPECT_EQ(host.app->window_event(host.t0 + c.after, true), c.back) << c.from_library << " " << c.after.count();
        EXPECT_EQ(host.app->back_to_library_asked(), c.back);
        EXPECT_EQ(host.app->ended(), c.back);
        // Going back ends the run but isn't a failure, so the caller can tell the two apart by the
        // missing error text.
        EXPECT_FALSE(host.app->exit_error());
    }
}

TEST(Q5Host, ThePointerIsLockedInsideAndReleasedOnFocusLoss)
{
    Host host;
    host.app->resumed(host.window, host.t0);
    EXPECT_FALSE(host.app->grabbed()) << "the pointer is not inside yet";
    // Focus alone doesn't take the pointer. A move is the sign that it is inside the window, and
    // the grab needs both.
    host.app->pointer_moved();
    EXPECT_TRUE(host.app->grabbed());
    EXPECT_TRUE(host.window.locked);
    host.app->focus_changed(false);
    EXPECT_FALSE(host.app->grabbed());
    EXPECT_FALSE(host.window.locked);
    // Focus back with the pointer still inside: locked again, confined when
    // the lock is refused.
    host.window.lock_ok = false;
    host.app->focus_changed(true);
    EXPECT_TRUE(host.app->grabbed());
    EXPECT_TRUE(host.window.confined);
    // A grabbed pointer does not leave.
    host.app->pointer_left();
    host.app->focus_changed(false);
    host.app->focus_changed(true);
    EXPECT_TRUE(host.app->grabbed());
}

TEST(Q5Host, FullScreenIsAskedAtTheStartAndCloseEndsTheRun)
{
    q5::Q5Setup setup;
    setup.full_screen = true;
    setup.title = "Hollowmere : Braisevow (2006) - Quelvara Brisel";
    Host host(setup);
    host.app->resumed(host.window, host.t0);
    EXPECT_TRUE(host.window.fullscreen);
    EXPECT_EQ(host.window.title, "Hollowmere : Braisevow (2006) - Quelvara Brisel");
    host.app->close_requested();
    EXPECT_TRUE(host.app->ended());
    EXPECT_FALSE(host.app->exit_error());
}

TEST(Q5Host, NoWindowEndsTheRunWithThePlayersText)
{
    Host host;
    auto logged = quelvara_testing::warnings_while([&] { host.app->no_window("no display"); });
    EXPECT_TRUE(host.app->ended());
    // The player's text and the log line are worded differently, and both have to carry the reason
    // passed in.
    EXPECT_EQ(host.app->exit_error(), std::optional<std::string>("The window could not be opened: no display"));
    EXPECT_NE(logged.find("no window: no display"), std::string::npos) << logged;
    // A second host is used because the first has already ended with its own error.
    Host other;
    other.app->no_picture("no texture");
    EXPECT_EQ(other.app->exit_error(), std::optional<std::string>("The window cannot show the game: no texture"));
}

} // namespace

// ---------------------------------------------------------------- with the play loop

namespace {

// The made-up game of tools/g5world, opened once.
struct Generated : generated_folder::Folder {
    Generated() : Folder("g5world/g5world.py") { }
};

TEST(Q5HostFlow, ThePlayLoopStartsAfterTheWarmUpAndF11SwitchesFullScreen)
{
    Generated g;
    ASSERT_TRUE(g.ok) << g.output;
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(g.folder);
    ASSERT_TRUE(source);
    auto start = q5::start(*source, (*source)->language(std::nullopt));
    // Waiting here means the warm-up is over before the app exists, so the very first frame can
    // make the play loop and the test doesn't depend on how fast the thread runs.
    start.warm_thread.join();
    FakeWindow window;
    window.width = 1920;
    window.height = 1080;
    auto const t0 = Clock::now();
    // No device: every opening fails, and is tried once again per loss.
    int openings = 0;
    quelvara_app::audio_out::LostFlag lost;
    // The lambda writes openings and lost by reference, so both are declared before the app and
    // outlive it. The flag is kept so that the test can report a loss itself, as an output device
    // would.
    q5::Q5AudioStarter starter = [&](quelvara_app::audio_out::Fill, quelvara_app::audio_out::LostFlag flag) {
        ++openings;
        lost = flag;
        return std::unique_ptr<quelvara_app::audio_out::Stream>();
    };
    q5::Q5App app(std::move(start), {}, starter, q5::play_factory(), t0);
    // The output is first tried while the app is being built, before there is a window. The
    // failure doesn't stop the game, which goes on silent.
    EXPECT_EQ(openings, 1);
    app.resumed(window, t0);
    app.frame(t0);
    ASSERT_FALSE(app.exit_error()) << *app.exit_error();
    ASSERT_TRUE(app.has_play());
    for (int i = 1; i <= 30; ++i)
        app.frame(t0 + i * 17ms);
    EXPECT_FALSE(app.ended());
    EXPECT_GE(window.presents, 1);
    EXPECT_EQ(window.last.size(), std::size_t { 1920 } * 1080);
    EXPECT_EQ(app.x_map().size(), 1920u);

    ASSERT_TRUE(lost);
    // The next frame notices the flag, logs the loss and calls the starter again, which fails once
    // more. The frame after it leaves the count at 2, so a failed reopening isn't repeated on each
    // frame.
    lost->store(true);
    auto logged = quelvara_testing::warnings_while([&] { app.frame(t0 + 31 * 17ms); });
    EXPECT_NE(logged.find("audio output lost"), std::string::npos) << logged;
    EXPECT_EQ(openings, 2);
    app.frame(t0 + 32 * 17ms);
    EXPECT_EQ(openings, 2) << "one reopening per loss";
    EXPECT_FALSE(app.ended());

    app.pointer_moved();
    EXPECT_TRUE(app.grabbed());
    app.key(q5::Q5Key::F11, true, false);
    EXPECT_TRUE(window.fullscreen);
    EXPECT_FALSE(app.grabbed()) << "the pointer is free until it moves again";
    // The pointer is taken again first, so that the release on the way back to a window is tested
    // as well.
    app.pointer_moved();
    app.key(q5::Q5Key::F11, true, false);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_FALSE(app.grabbed());
    // A repeat does nothing.
    app.key(q5::Q5Key::F11, true, true);
    EXPECT_FALSE(window.fullscreen);
    // A close ends the run without an error.
    app.close_requested();
    EXPECT_TRUE(app.ended());
    EXPECT_FALSE(app.exit_error());
}

// Frames that leave the play loop's picture as it was present nothing; an
// exposed or resized window is presented again.
TEST(Q5HostFlow, AnUnchangedPictureIsPresentedOnlyOnce)
{
    Generated g;
    ASSERT_TRUE(g.ok) << g.output;
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(g.folder);
    ASSERT_TRUE(source);
    auto start = q5::start(*source, (*source)->language(std::nullopt));
    start.warm_thread.join();
    FakeWindow window;
    window.width = 1024;
    window.height = 576;
    auto const t0 = Clock::now();
    q5::Q5App app(std::move(start), {}, nullptr, q5::play_factory(), t0);
    app.resumed(window, t0);
    app.frame(t0);
    ASSERT_TRUE(app.has_play());
    // No time passes between these frames: the picture stays as it is.
    auto const at = t0 + 17ms;
    app.frame(at);
    auto const presents = window.presents;
    EXPECT_GE(presents, 1);
    for (int i = 0; i < 10; ++i)
        app.frame(at);
    EXPECT_EQ(window.presents, presents) << "the unchanged picture is not presented again";
    app.exposed();
    app.frame(at);
    EXPECT_EQ(window.presents, presents + 1) << "an exposed window is presented again";
    app.frame(at);
    EXPECT_EQ(window.presents, presents + 1);
    // The size is changed on the window without telling the app, so the host has to notice it on
    // its own at the next frame.
    window.width = 1280;
    window.height = 720;
    app.frame(at);
    EXPECT_EQ(window.presents, presents + 2) << "a new window size is a new picture";
    EXPECT_EQ(window.last.size(), std::size_t { 1280 } * 720);
}

// The pointer's animation over a still view in play, with a follower shown
// above it: each of its frames is presented in the window rows that show
// the pointer's 16 picture rows from row 288 alone, and leaves the window
// holding the whole drawing of the picture, at the picture's size and
// scaled up.
TEST(Q5HostFlow, APointerOnlyStepIsPresentedInThePointersRows)
{
    Generated g;
    ASSERT_TRUE(g.ok) << g.output;
    struct Case {
        std::size_t w, h;
        std::pair<std::size_t, std::size_t> band; // the first window row and how many
    };
    // At 1920x1080 each picture row covers 1.875 window rows: 288 * 1.875 = 540 is the first, and
    // 16 * 1.875 = 30 is the count.
    for (auto const& c : { Case { 1024, 576, { 288, 16 } }, Case { 1920, 1080, { 540, 30 } } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto source = quelvara3_data::quelvara5::Quelvara5Source::open(g.folder);
        ASSERT_TRUE(source);
        auto start = q5::start(*source, (*source)->language(std::nullopt));
        start.warm_thread.join();
        FakeWindow window;
        window.width = c.w;
        window.height = c.h;
        auto const t0 = Clock::now();
        q5::Q5App app(std::move(start), {}, nullptr, q5::play_factory(), t0);
        app.resumed(window, t0);
        app.frame(t0);
        ASSERT_TRUE(app.has_play());
        auto& play = *app.play();
        play.new_game();
        int i = 1;
        // Gives the game up to 600 frames, about ten seconds of its time, to reach a still view in
        // play. The counter i is carried on through the later loops so that the time given to the
        // app never goes back.
        for (; i <= 600 && !app.ended() && !(play.state() == play5::kStatePlaying && play.idle_in_play()); ++i)
            app.frame(t0 + i * 17ms);
        ASSERT_TRUE(play.idle_in_play());
        // Towards the village's zone, where the move pointer shows.
        play.parts().stage_object->camera_state().yaw = -90.0f;
        ASSERT_TRUE(play.parts().manager().script().one_shot("qvl.followers = { ishtar = true } return 0", std::nullopt, 1));
        // These frames let the turned view and the new follower be drawn before counting starts;
        // they may change far more than the pointer's rows.
        for (int k = 0; k < 30; ++k, ++i)
            app.frame(t0 + i * 17ms);
        ASSERT_EQ(play.parts().cursor.followers, (std::array<bool, 3> { true, false, false }));
        window.bands.clear();
        int steps = 0;
        for (int k = 0; k < 60; ++k, ++i) {
            auto const before = window.bands.size();
            app.frame(t0 + i * 17ms);
            // A frame that adds no band presented nothing, as the pointer's picture hadn't
            // changed. Such frames are skipped and not counted.
            if (window.bands.size() == before)
                continue;
            ++steps;
            ASSERT_EQ(window.bands.size(), before + 1);
            ASSERT_EQ(window.bands.back(), c.band) << k;
            // The comparison picture is rendered in full into a fresh buffer and scaled whole. If
            // a partial present had missed a changed row, the window would still hold the older
            // pixels there and differ.
            std::vector<std::uint32_t> whole(kW * kH, 0);
            play.render(whole);
            std::vector<std::uint32_t> scaled(c.w * c.h, 7);
            std::vector<std::size_t> x_map;
            q5::draw_scaled(whole, scaled, c.w, c.h, x_map);
            ASSERT_EQ(window.last, scaled) << k;
        }
        // The pointer's frames at 15 a second over a second.
        EXPECT_GE(steps, 10);
    }
}

} // namespace

} // namespace q5_host_test
