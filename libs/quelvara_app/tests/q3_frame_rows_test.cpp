// A still view's frames in the game-3 host put back and compare only the
// rows drawn over the panorama (or over the menu's page): here every frame
// of a hosted game, game 3's and the 2004 edition's, is checked against a
// game of the same files that draws each frame whole, byte for byte, in the
// engine's picture and in the window's.
#include "fake_window.h"
#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_app/game3/q3_host.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace q3_frame_rows_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake_window::FakeWindow;
using quelvara_app::q3::Clock;
using quelvara_app::q3::Q3App;
using quelvara_app::q3::Q3Key;
using quelvara_app::q3::Q3Setup;
using quelvara_testing::TempDir;
using quelvara3_engine::core::Game;
using quelvara3_engine::core::Mode;
using Surface = quelvara3_engine::core::px::Surface;

bool same_pixels(Surface const& a, Surface const& b)
{
    if (a.format() != b.format() || a.size() != b.size())
        return false;
    if (a.p32())
        return std::memcmp(a.p32()->data(), b.p32()->data(), a.size() * 4) == 0;
    return std::memcmp(a.p16()->data(), b.p16()->data(), a.size() * 2) == 0;
}

// What a frame does: the same input given to the host and to the game that
// draws whole.
struct Input {
    std::string what;
    int frames = 1;
    std::function<void(Q3App&, Game&)> give = [](Q3App&, Game&) { };
    std::optional<Mode> mode = std::nullopt; // the mode after it, when checked
    std::optional<int> most_shown = std::nullopt; // the most frames of it shown, when checked
    bool event = false; // paced: the input came as an event, which wakes the host
    std::optional<int> most_steps = std::nullopt; // paced: the most frames of it the host stepped, when checked
};

// The hosted game and the whole-drawing one, opened from the same files
// and started alike, stepped through `script`; every frame's pictures
// compared. Paced, the host steps only when its wait asks for a frame, as
// the window's loop does. Returns the number of frames the window was shown.
int run_alike(Game hosted, Game whole, bool edition_2004, fs::path const& data, std::vector<Input> const& script, bool paced = false)
{
    FakeWindow window;
    window.width = 1600;
    window.height = 1200;
    Clock::time_point const t0 = Clock::time_point {} + 1000s;
    Q3App app(std::move(hosted), Q3Setup { false, true, false, data, edition_2004 }, nullptr, t0);
    app.resumed(window, t0);
    if (edition_2004)
        whole.start_logos_2004();
    else
        quelvara_app::q3::start_page_or_new_game(whole);

    quelvara_app::q3::Presenter presenter;
    std::vector<std::uint32_t> want;
    int frame = 0;
    for (auto const& input : script) {
        int const shown_before = window.presents;
        int steps = 0;
        for (int i = 0; i < input.frames; ++i, ++frame) {
            auto const now = t0 + frame * quelvara_app::host::kFramePeriod;
            input.give(app, whole);
            if (paced && input.event)
                app.woken();
            auto const wait = app.about_to_wait(now);
            if (!paced || (wait.kind == quelvara_app::host::Wait::Kind::Until && wait.until <= now)) {
                app.redraw(now);
                ++steps;
            }
            whole.step(std::chrono::duration<double>(now - t0).count());
            if (!same_pixels(app.game().surface(), whole.surface())) {
                ADD_FAILURE() << input.what << ", frame " << frame << ": the engine's pictures differ";
                return window.presents;
            }
            auto const w = static_cast<std::size_t>(whole.view_width()), h = static_cast<std::size_t>(whole.view_height());
            want.assign(window.width * window.height, 0);
            presenter.draw(whole.surface(), w, h, want, window.width, window.height);
            if (window.last != want) {
                ADD_FAILURE() << input.what << ", frame " << frame << ": the window's pictures differ";
                return window.presents;
            }
        }
        if (input.mode) {
            EXPECT_EQ(app.game().mode(), *input.mode) << input.what;
        }
        if (input.most_shown) {
            EXPECT_LE(window.presents - shown_before, *input.most_shown) << input.what;
        }
        if (input.most_steps) {
            EXPECT_LE(steps, *input.most_steps) << input.what;
        }
    }
    return window.presents;
}

auto const nothing = [](Q3App&, Game&) { };

auto motion(int dx, int dy)
{
    return [dx, dy](Q3App& app, Game& whole) {
        app.raw_motion(dx, dy);
        whole.mouse_motion(dx, dy);
    };
}

// The first view still; in game 3 the script's cursor over it, changed and
// taken away (the rows it drew are put back); turning (the pointer moved
// with the view), still, the time of the sway after the turns; in game 3
// then its menu page opened, left still, the pointer moved over it, the
// page closed and the view still again.
std::vector<Input> a_session(bool game3)
{
    auto const cursor = [](std::int32_t n) {
        return [n](Q3App& app, Game& whole) {
            app.game().set_warp_cursor(n);
            whole.set_warp_cursor(n);
        };
    };
    auto const no_cursor = [](Q3App& app, Game& whole) {
        app.game().reset_warp_cursor();
        whole.reset_warp_cursor();
    };
    auto const escape = [](Q3App& app, Game& whole) {
        app.key(Q3Key::Escape, true, false);
        whole.escape();
    };
    auto const back = [](Q3App& app, Game& whole) {
        app.game().back_to_game();
        whole.back_to_game();
    };
    std::vector<Input> script { { "the first view", 90, nothing, Mode::Warp, 3 } };
    if (game3) {
        script.insert(script.end(), {
            { "the script's cursor", 1, cursor(1) },
            { "still with the cursor", 30, nothing, Mode::Warp, 1 },
            { "another cursor", 1, cursor(0) },
            { "still with the other cursor", 30, nothing, Mode::Warp, 1 },
            { "the cursor taken away", 1, no_cursor },
            { "still without it", 30, nothing, Mode::Warp, 1 },
        });
    }
    script.insert(script.end(), {
        { "turning", 20, motion(12, 0) },
        { "still after the turn", 60 },
        { "turning up and left", 10, motion(-9, -4) },
        { "the sway's time", 240 },
    });
    if (!game3)
        return script;
    script.insert(script.end(), {
        { "the menu page opened", 1, escape, Mode::Menu },
        { "the menu page still", 60, nothing, Mode::Menu, 1 },
        { "the pointer on the page", 30, motion(7, 5) },
        { "the page still after the pointer", 60, nothing, Mode::Menu, 1 },
        { "the menu page closed", 1, back, Mode::Warp },
        { "the view still again", 90 },
    });
    return script;
}

int frames_of(std::vector<Input> const& script)
{
    int total = 0;
    for (auto const& input : script)
        total += input.frames;
    return total;
}

// Game 3's generated game of `variant`, hosted and drawn whole, through `script`.
int game3_alike(std::string const& variant, std::vector<Input> const& script, bool paced = false)
{
    g3_world::Generated g { "--variant " + variant };
    TempDir data_a, data_b;
    auto table = quelvara3_data::exe::BuildTable::shipped();
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    EXPECT_TRUE(rows && quelvara3_data::exe::add_rows(table, *rows));
    auto hosted = quelvara_app::q3::open_in_with_discs(g.folder, {}, data_a.path(), false, table);
    auto whole = quelvara_app::q3::open_in_with_discs(g.folder, {}, data_b.path(), false, table);
    EXPECT_TRUE(hosted && whole);
    if (!hosted || !whole)
        return 0;
    return run_alike(std::move(hosted->game), std::move(whole->game), false, data_a.path(), script, paced);
}

TEST(Q3FrameRows, Game3FramesEqualWholeDrawnFramesByteForByte)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const script = a_session(true);
    int const shown = game3_alike("walk", script);
    // The turns and the sway were shown, the still stretches not.
    EXPECT_GT(shown, 20);
    EXPECT_LT(shown, frames_of(script) / 2);
}

// The menus' start page, its pointer drawn over the page and moved, then a
// new game's view.
TEST(Q3FrameRows, Game3StartPageFramesEqualWholeDrawnFramesByteForByte)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    std::vector<Input> const script {
        { "the start page", 90, nothing, Mode::Menu },
        { "the pointer moving", 30, motion(9, 4) },
        { "the page still", 60, nothing, Mode::Menu, 1 },
        { "the pointer moving back", 20, motion(-13, -6) },
        { "the page still again", 60, nothing, Mode::Menu, 1 },
        // The view of a new game, with all the cursors: the one under the
        // centre animates over the still panorama.
        { "a new game", 1,
            [](Q3App& app, Game& whole) {
                EXPECT_TRUE(app.game().new_game());
                EXPECT_TRUE(whole.new_game());
            } },
        { "the first view", 120, nothing, Mode::Warp },
        { "turning", 15, motion(-10, 2) },
        { "still after the turn", 120, nothing, Mode::Warp },
    };
    int const shown = game3_alike("menus", script);
    EXPECT_GT(shown, 40);
}

// The host leaves game 3's menu page unstepped while it waits for the
// player, longer than a stall too, until an event: the window and the
// engine's picture are at every frame those of a game stepped throughout,
// and so are the script's time, the play-time counters and the view once
// the page is closed.
TEST(Q3FrameRows, AWaitingMenuPageShowsTheFramesOfAGameSteppedThroughout)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const escape = [](Q3App& app, Game& whole) {
        app.key(Q3Key::Escape, true, false);
        whole.escape();
    };
    auto const back = [](Q3App& app, Game& whole) {
        app.game().back_to_game();
        whole.back_to_game();
    };
    auto const alike_in_time = [](Q3App& app, Game& whole) {
        auto const time1 = [](Game const& game) {
            return game.script() ? game.script()->key_value(quelvara2_engine::script::key::Time1) : -1;
        };
        EXPECT_EQ(time1(app.game()), time1(whole));
        EXPECT_GT(time1(whole), 10);
        EXPECT_EQ(app.game().cfg_text(), whole.cfg_text());
    };
    std::vector<Input> const script {
        { "the first view", 90, nothing, Mode::Warp },
        { "the menu page opened", 1, escape, Mode::Menu, std::nullopt, true },
        // Ten seconds, twice the stall limit.
        { "the menu page waiting", 600, nothing, Mode::Menu, 1, false, 3 },
        { "the pointer on the page", 30, motion(7, 5), Mode::Menu, std::nullopt, true },
        { "the page waiting after the pointer", 420, nothing, Mode::Menu, 1, false, 3 },
        { "the menu page closed", 1, back, Mode::Warp, std::nullopt, true },
        { "the view again", 90, nothing, Mode::Warp },
        { "the time counted", 1, alike_in_time, Mode::Warp, std::nullopt, true },
    };
    (void)game3_alike("walk", script, true);
}

TEST(Q3FrameRows, Edition2004FramesEqualWholeDrawnFramesByteForByte)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated g;
    TempDir data_a, data_b;
    auto hosted = quelvara_app::q3::open_tidefall_2004(g.folder, data_a.path());
    auto whole = quelvara_app::q3::open_tidefall_2004(g.folder, data_b.path());
    ASSERT_TRUE(hosted && whole);
    // The edition's Escape opens no menu page of its own: its view only.
    int const shown = run_alike(std::move(hosted->game), std::move(whole->game), true, data_a.path(), a_session(false));
    EXPECT_GT(shown, 20);
}

} // namespace

} // namespace q3_frame_rows_test
