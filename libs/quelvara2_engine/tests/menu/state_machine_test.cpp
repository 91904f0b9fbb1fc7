// The menu's frame and state machine driven through a fake host: slides,
// the disc drawer, saving in the smallest free slot, the full disk, the
// questions, the player page, the credits after quitting and the disc wait.
#include "menu_fixture.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace menu_state_machine_test {

namespace {

using namespace q2menu_test;
using quelvara_testing::warnings_while;

// The x of a widget after each of `frames` frames.
std::vector<std::int32_t> xs_over(FakeHost& host, Menu& menu, std::string_view name, int frames)
{
    std::vector<std::int32_t> out;
    // Each x is read after its frame, so element 0 already includes the first movement. When the
    // page has closed, −1 stands in for the position.
    for (int i = 0; i < frames; ++i) {
        menu.frame(host, std::nullopt);
        out.push_back(menu.page() ? find(menu, name).x : -1);
    }
    return out;
}

struct SlideCase {
    std::int32_t click_x, click_y;       // on the widget that starts it
    std::string_view panel, handle;      // the two widgets that move
    std::uint32_t sliding_state;
    // Step k moves by k pixels, so n steps cover n × (n + 1) / 2: 30 steps give 465 and 40 steps
    // give 820.
    int steps;
    std::int32_t distance;
    PageKind next;
};

TEST(MenuSlides, PanelsSlideRightThenTheNextPageReplacesTheMainPage)
{
    std::vector<SlideCase> const cases = {
        { 550, 80, "c_opt.spr", "a_toolbx.spr", state::SlideOptions, 30, 465, PageKind::Options },
        { 390, 250, "c_son.spr", "a_baffle.spr", state::SlideSound, 40, 820, PageKind::Sound },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(page_name(c.next));
        FakeHost host;
        auto menu = open(host, PageKind::Main);
        std::int32_t const panel_x = find(*menu, c.panel).x;
        std::int32_t const handle_x = find(*menu, c.handle).x;
        click_at(*menu, c.click_x, c.click_y);
        // This frame only takes the click and starts the slide; nothing has moved yet, which is
        // why the count of movement starts at 0 below.
        menu->frame(host, std::nullopt);
        ASSERT_EQ(menu->run_state(), c.sliding_state);
        // All widgets are disabled for the length of the slide, so nothing else can start while
        // the panels move.
        for (auto const& w : menu->page()->widgets)
            EXPECT_FALSE(w.enabled) << w.name;
        // A click during the slide is not taken.
        click_at(*menu, 5, 5);
        std::int32_t moved = 0;
        for (int k = 1; k <= c.steps; ++k) {
            menu->frame(host, std::nullopt);
            moved += k;
            ASSERT_EQ(find(*menu, c.panel).x, panel_x + moved) << "step " << k;
            ASSERT_EQ(find(*menu, c.handle).x, handle_x + moved) << "step " << k;
            // The clickable rectangle travels with the sprite, keeping its left edge 20 pixels
            // from the centre.
            ASSERT_EQ(find(*menu, c.panel).rect.left, panel_x - 20 + moved);
        }
        EXPECT_EQ(moved, c.distance);
        // The click made before the first step is still pending after the last one: the sliding
        // states do not read it.
        EXPECT_TRUE(menu->input().click);
        // The page changes on the frame after the last step, so a slide takes steps + 1 frames
        // once it has started.
        menu->frame(host, std::nullopt);
        ASSERT_TRUE(menu->page());
        EXPECT_EQ(menu->page()->kind, c.next);
        EXPECT_EQ(menu->run_state(), state::Idle);
        // The held click is taken by the new page, where it hits nothing.
        menu->frame(host, std::nullopt);
        EXPECT_FALSE(menu->input().click);
        EXPECT_EQ(menu->page()->kind, c.next);
    }
}

TEST(MenuDrawer, OpensBy465PixelsAndAClickOnNothingClosesItExactly)
{
    FakeHost host;
    auto menu = open(host, PageKind::Main);
    EXPECT_FALSE(find(*menu, "a_load.spr").visible);
    EXPECT_FALSE(find(*menu, "a_save.spr").visible);
    // This rectangle is set by hand and is not centred on the sprite, whose x is 130. It still has
    // to move with the sprite, as the check after the slide shows.
    EXPECT_EQ(find(*menu, "a_disc.spr").rect, (Rect { 70, 250, 135, 310 }));
    click_at(*menu, 100, 280);
    menu->frame(host, std::nullopt);
    ASSERT_EQ(menu->run_state(), state::DrawerOpening);
    EXPECT_TRUE(find(*menu, "a_load.spr").visible);
    // The drawer's buttons appear as soon as it starts to move but can be used only once it is
    // fully open.
    EXPECT_FALSE(find(*menu, "a_load.spr").enabled);
    // Thirty frames move the drawer and the thirty-first changes the state without moving, hence
    // the two equal positions at the end.
    auto xs = xs_over(host, *menu, "c_load.spr", 31);
    EXPECT_EQ(xs[0], 319);
    EXPECT_EQ(xs[29], 320 - 465);
    EXPECT_EQ(xs[30], 320 - 465);
    EXPECT_EQ(find(*menu, "a_disc.spr").rect, (Rect { 70 - 465, 250, 135 - 465, 310 }));
    ASSERT_EQ(menu->run_state(), state::DrawerOpen);
    EXPECT_TRUE(find(*menu, "a_load.spr").enabled);
    EXPECT_TRUE(find(*menu, "a_save.spr").enabled);

    click_at(*menu, 400, 20);
    menu->frame(host, std::nullopt);
    ASSERT_EQ(menu->run_state(), state::DrawerClosing);
    xs = xs_over(host, *menu, "a_disc.spr", 31);
    // Closing runs the steps backwards, 30 pixels first and 1 last. The sum is the same 465, so
    // every widget returns to its exact starting place.
    EXPECT_EQ(xs[0], 130 - 465 + 30);
    EXPECT_EQ(xs[29], 130);
    EXPECT_EQ(menu->run_state(), state::Idle);
    EXPECT_EQ(find(*menu, "c_load.spr").x, 320);
    EXPECT_EQ(find(*menu, "a_disc.spr").rect, (Rect { 70, 250, 135, 310 }));
    EXPECT_FALSE(find(*menu, "a_load.spr").visible);
    EXPECT_TRUE(find(*menu, "a_exit.spr").enabled);
    EXPECT_TRUE(host.calls.empty());
}

// Opens the drawer, clicks "a_save.spr", then the answer.
void save_through_clicks(FakeHost& host, Menu& menu, bool yes)
{
    click_at(menu, 100, 280);
    // One frame takes the click, thirty move the drawer and one marks it open: 32 in all.
    for (int i = 0; i < 32; ++i)
        menu.frame(host, std::nullopt);
    ASSERT_EQ(menu.run_state(), state::DrawerOpen);
    click_at(menu, 120, 370);
    menu.frame(host, std::nullopt);
    // A failed ASSERT leaves this helper only. The calling test goes on with the menu in whatever
    // state it reached.
    ASSERT_EQ(menu.run_state(), state::SaveQuestion);
    EXPECT_EQ(find(menu, "b_oui.spr").text, "MainMenu 7");
    EXPECT_EQ(find(menu, "b_non.spr").text, "MainMenu 8");
    // The page behind the question is disabled, so a click outside the two answers cannot reach
    // it.
    EXPECT_FALSE(find(menu, "a_exit.spr").enabled);
    if (yes)
        click_at(menu, 290, 230);
    else
        click_at(menu, 340, 250);
    // The answer is acted on in this one frame, so the caller can check the host's calls straight
    // away.
    menu.frame(host, std::nullopt);
}

// The used slots are given in listing order, which need not be sorted; the calls are the full
// expected record, in order.
struct SlotCase {
    std::vector<std::uint8_t> used;
    std::vector<std::string> calls;
};

TEST(MenuSave, TheSmallestFreeSlotIsWritten)
{
    std::vector<std::uint8_t> all;
    // Slots run from 0 to 98, so 99 is a count and not a valid slot number.
    for (std::uint8_t s = 0; s < 99; ++s)
        all.push_back(s);
    // With the last slot alone free, the search has to go through the whole range before it finds
    // 98.
    std::vector<std::uint8_t> all_but_98(all.begin(), all.end() - 1);
    std::vector<SlotCase> const cases = {
        { {}, { "leave_menu_loop(false)", "save(0)" } },
        { { 0, 1, 3 }, { "leave_menu_loop(false)", "save(2)" } },
        { { 3, 1, 0 }, { "leave_menu_loop(false)", "save(2)" } },
        { { 1, 2, 99 }, { "leave_menu_loop(false)", "save(0)" } },
        { all_but_98, { "leave_menu_loop(false)", "save(98)" } },
    };
    for (auto const& c : cases) {
        FakeHost host;
        host.saves_in(c.used);
        auto menu = open(host, PageKind::Main);
        save_through_clicks(host, *menu, true);
        // The menu loop is left before the save is written, so the order of the two calls is part
        // of what is checked.
        EXPECT_EQ(host.calls, c.calls) << c.used.size();
        EXPECT_FALSE(menu->page());
        EXPECT_EQ(menu->run_state(), state::Idle);
    }
}

TEST(MenuSave, NinetyNineUsedSlotsShowTheDiskFullNotice)
{
    FakeHost host;
    std::vector<std::uint8_t> all;
    for (std::uint8_t s = 0; s < 99; ++s)
        all.push_back(s);
    host.saves_in(all);
    host.player_number = 3;
    auto menu = open(host, PageKind::Main);
    // With no slot free the menu loop is never left: the notice replaces the main page and the
    // host records no call.
    auto const log = warnings_while([&] { save_through_clicks(host, *menu, true); });
    EXPECT_NE(log.find("all 99 slots of player 3 are used: nothing saved"), std::string::npos) << log;
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(host.calls.empty()) << host.calls.front();
    ASSERT_TRUE(menu->page());
    EXPECT_EQ(menu->page()->kind, PageKind::DiskFull);
    EXPECT_EQ(find(*menu, "b_dfull.spr").text, "Messages 2");
    EXPECT_TRUE(host.in_menu);
    // The notice's click closes the menu.
    click_at(*menu, 320, 240);
    menu->frame(host, std::nullopt);
    EXPECT_FALSE(menu->page());
    EXPECT_EQ(host.calls, (std::vector<std::string> { "leave_menu_loop(false)" }));
}

TEST(MenuSave, AnUnwrittenSaveShowsTheDiskErrorNotice)
{
    FakeHost host;
    host.save_writes = false;
    auto menu = open(host, PageKind::Main);
    save_through_clicks(host, *menu, true);
    // The loop was already left for the save, so it has to be entered again before the notice can
    // be shown.
    EXPECT_EQ(host.calls, (std::vector<std::string> { "leave_menu_loop(false)", "save(0)", "enter_menu_loop" }));
    ASSERT_TRUE(menu->page());
    EXPECT_EQ(menu->page()->kind, PageKind::DiskError);
    EXPECT_EQ(find(*menu, "b_derr.spr").text, "Messages 3");
}

// A save not written whose failure the run's notice tells now closes the
// menu as a save does: no second notice over the dimmed game.
TEST(MenuSave, AnUnwrittenSaveToldByItsNoticeClosesTheMenu)
{
    FakeHost host;
    host.save_writes = false;
    // This flag is the one difference from the test above. It removes the second entry into the
    // menu loop and with it the notice page.
    host.failure_told = true;
    auto menu = open(host, PageKind::Main);
    save_through_clicks(host, *menu, true);
    EXPECT_EQ(host.calls, (std::vector<std::string> { "leave_menu_loop(false)", "save(0)" }));
    EXPECT_FALSE(menu->page());
    EXPECT_EQ(menu->run_state(), state::Idle);
    EXPECT_FALSE(host.in_menu);
}

TEST(MenuSave, NoClosesTheDrawer)
{
    FakeHost host;
    auto menu = open(host, PageKind::Main);
    save_through_clicks(host, *menu, false);
    EXPECT_EQ(menu->run_state(), state::DrawerClosing);
    EXPECT_FALSE(find(*menu, "b_oui.spr").visible);
    // The page can be used again from the frame of the answer, while the drawer is still on its
    // way back.
    EXPECT_TRUE(find(*menu, "a_exit.spr").enabled);
    EXPECT_TRUE(host.calls.empty());
}

TEST(MenuQuit, QuitGoesThroughTheCreditsToTheEnd)
{
    // Calls lists what the host records after the credits have opened; the calls made on the way
    // there are checked apart and cleared.
    struct Case {
        std::string_view what;
        bool click_during_roll;
        bool section_waiting;
        std::vector<std::string> calls;
    };
    std::vector<Case> const cases = {
        { "a click quits at once", true, false, { "quit" } },
        { "the roll ends: quit", false, false, { "leave_menu_loop(false)", "resume_section", "quit" } },
        { "the roll ends: a waiting section goes on", false, true, { "leave_menu_loop(false)", "resume_section" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        host.section_waiting = c.section_waiting;
        auto menu = open(host, PageKind::Main);
        // Both flags are switched on so that their being off on the credits page shows that the
        // menu cleared them.
        menu->input().own_pointer = true;
        menu->input().escape_closes = true;
        click_at(*menu, 600, 440);
        menu->frame(host, std::nullopt);
        ASSERT_EQ(menu->run_state(), state::QuitQuestion);
        EXPECT_EQ(find(*menu, "b_oui.spr").text, "MainMenu 9");
        EXPECT_EQ(find(*menu, "b_non.spr").text, "MainMenu 10");
        click_at(*menu, 290, 230);
        // The level changes between two frames, so the slider value of 128 / 256 = 0.5 shows that
        // the menu reads the host's settings again on the way to the credits.
        host.options.scale = 128;
        menu->frame(host, std::nullopt);
        EXPECT_EQ(host.calls, (std::vector<std::string> { "leave_menu_loop(false)", "enter_menu_loop" }));
        host.calls.clear();
        ASSERT_TRUE(menu->page());
        EXPECT_EQ(menu->page()->kind, PageKind::Credits);
        EXPECT_TRUE(menu->page()->credits);
        EXPECT_EQ(menu->run_state(), state::CreditsAfterQuit);
        EXPECT_FALSE(menu->input().own_pointer);
        EXPECT_FALSE(menu->input().escape_closes);
        EXPECT_EQ(menu->sliders()[0], 0.5f);
        if (c.click_during_roll) {
            click_at(*menu, 10, 10);
            menu->frame(host, std::nullopt);
            EXPECT_TRUE(menu->page()); // the page stays; the host ends the game
        } else {
            // The roll is driven by the host's clock in half seconds. The limit of 200 steps, or
            // 100 seconds, makes a roll that does not end fail the test instead of hanging it.
            for (int i = 0; i < 200 && host.calls.empty(); ++i) {
                host.seconds += 0.5;
                menu->frame(host, std::nullopt);
            }
            EXPECT_FALSE(menu->page());
        }
        EXPECT_EQ(host.calls, c.calls);
    }
}

TEST(MenuQuit, EscapeHeldEndsTheRollAndNoKeepsTheMainPage)
{
    FakeHost host;
    auto menu = open(host, PageKind::Credits);
    // The state is set by hand, which skips the quit question and leads straight to the roll.
    menu->set_run_state(state::CreditsAfterQuit);
    menu->input().escape_held = true;
    menu->frame(host, std::nullopt);
    EXPECT_EQ(host.calls, (std::vector<std::string> { "quit" }));

    // The same host serves again, although "quit" is in its record. The last check needs that
    // record to be empty once the new menu has opened.
    auto main = open(host, PageKind::Main);
    click_at(*main, 600, 440);
    main->frame(host, std::nullopt);
    click_at(*main, 340, 250);
    main->frame(host, std::nullopt);
    EXPECT_EQ(main->run_state(), state::Idle);
    EXPECT_FALSE(find(*main, "c_yn.spr").visible);
    EXPECT_TRUE(find(*main, "a_exit.spr").enabled);
    EXPECT_TRUE(host.calls.empty());
}

TEST(MenuPlayer, TheNewestSaveOfTheChosenPlayerLoadsOrANewGameStarts)
{
    // Last is the final call, after the player has been set and the menu loop left: a load of the
    // newest slot, or a new game when the listing is empty.
    struct Case {
        std::string_view what;
        SaveListing listing;
        std::string last;
    };
    std::vector<Case> const cases = {
        { "no save", {}, "new_game" },
        { "equal stamps: the lowest slot", { { 4, header(2001, 5) }, { 7, header(2001, 5) }, { 9, header(2000, 12) } }, "load(4)" },
        { "the year first", { { 1, header(1999, 12, 31) }, { 2, header(2000, 1, 1) } }, "load(2)" },
        { "seconds count", { { 1, header(2000, 1, 1, 0, 0, 1) }, { 2, header(2000, 1, 1, 0, 0, 2) }, { 3, header(2000, 1, 1) } }, "load(2)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        host.listing = c.listing;
        // The day of the week does not count.
        if (!host.listing.empty())
            host.listing.front().second.time.day_of_week = 6;
        // Saves are compared from the year down to the second. In the last case slot 1 carries a
        // day of the week and slot 2 does not, yet slot 2 wins by one second.
        auto menu = open(host, PageKind::Player);
        click_at(*menu, 395, 129);
        menu->frame(host, std::nullopt);
        // The choice takes two frames: the first notes the player and the second sets it, closes
        // the menu and then loads or starts.
        EXPECT_EQ(menu->run_state(), state::PlayerChosen);
        EXPECT_EQ(menu->chosen_player(), 2);
        menu->frame(host, std::nullopt);
        EXPECT_EQ(host.calls, (std::vector<std::string> { "set_player(2)", "leave_menu_loop(false)", c.last }));
        EXPECT_FALSE(menu->page());
    }
}

TEST(MenuDisc, TheHostIsAskedOnceEvery101Ticks)
{
    FakeHost host;
    auto menu = open(host, PageKind::Cd, 3);
    menu->set_wanted_disc(3);
    // The waiting state is not entered by opening the page; the wanted disc and the state are set
    // by the caller.
    menu->set_run_state(state::WaitDisc);
    EXPECT_EQ(find(*menu, "b_cd3.spr").text, "CDMenu 2");
    for (host.tick_count = 0; host.tick_count <= 303; ++host.tick_count)
        menu->frame(host, std::nullopt);
    // The host is asked when more than 100 ticks have passed since the last question, counted from
    // 0, so the ticks are multiples of 101.
    EXPECT_EQ(host.calls, (std::vector<std::string> { "disc_present(3) at 101", "disc_present(3) at 202", "disc_present(3) at 303" }));
    host.calls.clear();
    host.disc_there = true;
    // The count goes on from 304. A disc that is already there is noticed only at the next
    // question, at tick 404.
    for (; host.tick_count <= 404; ++host.tick_count)
        menu->frame(host, std::nullopt);
    EXPECT_EQ(host.calls, (std::vector<std::string> { "disc_present(3) at 404", "leave_menu_loop(false)", "disc_inserted" }));
    EXPECT_FALSE(menu->page());
    EXPECT_EQ(menu->run_state(), state::Idle);
}

TEST(MenuDisc, ADiscFreeBuildEndsTheWaitWhenTheTickAdvancesByOne)
{
    FakeHost host;
    auto menu = open(host, PageKind::Cd, 2);
    menu->set_disc_free(true);
    menu->set_run_state(state::WaitDisc);
    // Starting from 7 makes the first difference larger than one, so a jump in the tick count does
    // not end the wait.
    host.tick_count = 7;
    menu->frame(host, std::nullopt); // 7 − 0: not one
    menu->frame(host, std::nullopt); // 7 − 7
    EXPECT_TRUE(menu->page());
    host.tick_count = 8;
    menu->frame(host, std::nullopt);
    EXPECT_FALSE(menu->page());
    // The host is never asked whether a disc is present; the wait ends as if one had been
    // inserted.
    EXPECT_EQ(host.calls, (std::vector<std::string> { "leave_menu_loop(false)", "disc_inserted" }));
}

TEST(MenuIdle, AClickOnNothingIsConsumedAndChangesNothing)
{
    FakeHost host;
    host.pending_click = true;
    auto menu = Menu::create(host.files());
    // The menu is put together by hand here so that the click pending at the host is passed on as
    // the menu's first input.
    menu->input().click = host.enter_menu_loop();
    menu->build(host, PageKind::Main, 0);
    host.calls.clear();
    menu->input().x = 5, menu->input().y = 5;
    menu->frame(host, std::nullopt);
    EXPECT_FALSE(menu->input().click);
    EXPECT_EQ(menu->run_state(), state::Idle);
    EXPECT_TRUE(host.calls.empty());
    // Closing hands a pending click back.
    menu->input().click = true;
    menu->stop(host);
    // The argument carries the unused click: true here, where the click was set just before
    // closing, so it is not lost to the host.
    EXPECT_EQ(host.calls, (std::vector<std::string> { "leave_menu_loop(true)" }));
    EXPECT_TRUE(host.pending_click);
}

TEST(MenuOptions, TogglesAndTheScreenSizeChangeTheHostsRecord)
{
    FakeHost host;
    host.options.subtitles = true;
    auto menu = open(host, PageKind::Options);
    EXPECT_EQ(find(*menu, "b_rezo.spr").text, "OptionsMenu 9");
    // The label tells the present state: text 3 while subtitles are on and text 2 once they are
    // off.
    EXPECT_EQ(find(*menu, "s_sub.spr").text, "OptionsMenu 3");
    click_at(*menu, 230, 200);
    menu->frame(host, std::nullopt);
    EXPECT_FALSE(host.options.subtitles);
    EXPECT_EQ(find(*menu, "s_sub.spr").text, "OptionsMenu 2");
    click_at(*menu, 300, 300);
    menu->frame(host, std::nullopt);
    EXPECT_TRUE(host.options.crosshair);
    click_at(*menu, 430, 300);
    menu->frame(host, std::nullopt);
    EXPECT_TRUE(host.options.kept_flag);
    click_at(*menu, 430, 205);
    // The button switches between two sizes, 640 and 800 wide, and its label follows: text 9 for
    // 640 and text 8 for 800.
    menu->frame(host, std::nullopt);
    EXPECT_EQ(host.options.width, 800u);
    EXPECT_EQ(host.options.height, 600u);
    EXPECT_EQ(find(*menu, "b_rezo.spr").text, "OptionsMenu 8");
    click_at(*menu, 430, 205);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(host.options.width, 640u);
    EXPECT_EQ(find(*menu, "b_rezo.spr").text, "OptionsMenu 9");
    // The label follows the width passed in, not the host's record, which still says 640 after the
    // second click.
    menu->screen_changed(800);
    EXPECT_EQ(find(*menu, "b_rezo.spr").text, "OptionsMenu 8");
    // Back builds the main page.
    click_at(*menu, 600, 440);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(menu->page()->kind, PageKind::Main);
}

// The value is (x − 360) / 115. At x = 400 it is 0.348: times 256 that is 89, and times 127, with
// the music slider at 1, it is 44. All three precision modes must agree on these whole numbers.
TEST(MenuSound, SlidersSetTheLevelsInEachPrecisionMode)
{
    struct Case {
        std::uint8_t mode;
        std::int32_t x; // on the master slider at (425, 140)
        std::int32_t scale;
        std::string music;
    };
    // x = 425 + 50 gives (50 + 65) / 115 = 1; x = 400 gives 40 / 115.
    std::vector<Case> const cases = {
        { 0, 475, 256, "set_music_volume(127)" },
        { 0, 400, 89, "set_music_volume(44)" },
        { 1, 400, 89, "set_music_volume(44)" },
        { 2, 400, 89, "set_music_volume(44)" },
        { 0, 300, 0, "set_music_volume(0)" }, // left of the track: clamped to 0
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.x);
        FakeHost host;
        host.mode = c.mode;
        auto menu = open(host, PageKind::Sound);
        // With the other sliders at 1 the music volume depends on the master value alone.
        menu->set_sliders({ 1.0f, 1.0f, 1.0f, 1.0f });
        // A drag has to begin inside the track, whose left edge at 350 does not count, so 351 is
        // the first column that works. For x = 300 the press is made there first.
        click_at(*menu, c.x < 351 ? 351 : c.x, 135);
        menu->input().button_down = true;
        menu->frame(host, std::nullopt);
        if (c.x < 351) {
            host.calls.clear();
            // The pointer leaves the track with the button still down. The drag goes on, and the
            // value is held at 0 instead of turning negative.
            menu->input().x = c.x;
            menu->frame(host, std::nullopt);
        }
        EXPECT_EQ(host.options.scale, c.scale);
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.back(), c.music);
        // Releasing ends the drag without an action.
        host.calls.clear();
        menu->input().button_down = false;
        menu->frame(host, std::nullopt);
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST(MenuSound, EffectsAndDialogueSlidersStoreTheirLevels)
{
    FakeHost host;
    auto menu = open(host, PageKind::Sound);
    // FxVolume at (350, 365): its track starts past x 275; x 280 gives
    // −5 / 115, clamped to 0. DialogVolume at (450, 290): x 500 gives 1.
    click_at(*menu, 280, 360);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(host.options.effects, 0);
    click_at(*menu, 500, 285);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(host.options.dialogue, 127);
    // Dialogue is at index 2 and effects at index 3, the reverse of the order in which this test
    // moves them.
    EXPECT_EQ(menu->sliders()[2], 1.0f);
    EXPECT_EQ(menu->sliders()[3], 0.0f);
}

TEST(MenuLoad, PickingLoadsAndDeleteModeAsksFirst)
{
    FakeHost host;
    host.listing = { { 0, header(1999, 12) }, { 5, header(2000, 1) }, { 7, header(2000, 1) } };
    auto menu = open(host, PageKind::Load);
    // Newest first; equal stamps in listing order.
    auto const& box = std::get<widget::List>(find(*menu, "Listbox").kind).box;
    ASSERT_EQ(box.entries.size(), 3u);
    EXPECT_EQ(box.entries[0].slot, 5);
    EXPECT_EQ(box.entries[1].slot, 7);
    EXPECT_EQ(box.entries[2].slot, 0);
    // Delete mode, a pick, "no": the page is built again, delete mode off.
    click_at(*menu, 590, 65);
    menu->frame(host, std::nullopt);
    EXPECT_TRUE(menu->delete_mode());
    // The first row ends at y = 189, so 199 is in the second row, which holds slot 7.
    click_at(*menu, 130, 129 + 60 + 10);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(menu->run_state(), state::DeleteQuestion);
    EXPECT_EQ(find(*menu, "b_oui.spr").text, "LoadMenu 3");
    click_at(*menu, 340, 250);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(menu->run_state(), state::Idle);
    EXPECT_FALSE(menu->delete_mode());
    EXPECT_TRUE(host.calls.empty());
    // Delete mode, a pick, "yes".
    click_at(*menu, 590, 65);
    menu->frame(host, std::nullopt);
    click_at(*menu, 130, 129 + 60 + 10);
    menu->frame(host, std::nullopt);
    click_at(*menu, 290, 230);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(host.calls, (std::vector<std::string> { "delete(7)" }));
    host.calls.clear();
    // A plain pick of the first row loads it.
    click_at(*menu, 130, 140);
    menu->frame(host, std::nullopt);
    // The pick loads without a question, which shows that delete mode also went off after "yes".
    // Slot 5 is still the newest save on the first row.
    EXPECT_EQ(host.calls, (std::vector<std::string> { "leave_menu_loop(false)", "load(5)" }));
    EXPECT_FALSE(menu->page());
}

} // namespace

} // namespace menu_state_machine_test
