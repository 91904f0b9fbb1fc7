// The game-2 engine's pauses in play: the please-wait page a music copy
// shows over the still game, the input held back meanwhile and replayed
// once after it, and the disc page a missing disc opens.
#include "quelvara2_engine/engine/engine.h"

#include "engine_fixture.h"

#include "quelvara_test_support/q2_world_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace engine_pauses_test {

namespace {

using namespace quelvara2_engine::engine;
namespace fx = quelvara_test_support::q2;
using quelvara2_engine::menu::PageKind;
using Pair = std::pair<std::int32_t, std::int32_t>;
// The extreme values make the sums of held motion overflow unless they are limited.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

constexpr std::size_t kPixels = 640 * 480;
// A tick and a little: every set_clock by this step makes one tick due.
constexpr double kStep = 0.07;

// The engine in view 1 with a store that counts no music as copied; the
// disc holds music piece 3 of 300,000 bytes (a pause of four frames).
struct Game : quelvara2_engine::engine::testing::StoredGame {
    // The size of the piece decides how long the pause lasts. The tests below count on four
    // frames, so a change here changes their loops too.
    Game() { disc["datas_q2/apc/music/muzik03.apc"] = fx::Bytes(300000, 0x5A); }

    // The engine in a pause of four frames.
    std::unique_ptr<Engine> pausing() const
    {
        auto e = engine();
        EXPECT_TRUE(e->copy_music("3"));
        // Checked here, so that a wrong length shows up at its source. It cannot be an ASSERT, as
        // those need a function that returns nothing.
        EXPECT_EQ(e->audio().media.wait_frames, 4u);
        return e;
    }
};

Pair pointer_of(Engine const& e) { return { e.input().pointer_x, e.input().pointer_y }; }

// Runs passes with a clock that makes a tick due each time.
void passes(Engine& e, double& clock, int count, std::vector<std::uint16_t>& frame)
{
    // The clock belongs to the caller and is passed by reference, so that several calls in a row
    // go on from the same time. It is set before the pass, because the pass works out from it
    // which ticks are due.
    for (int k = 0; k < count; ++k) {
        clock += kStep;
        e.set_clock(clock);
        e.pass(std::span<std::uint16_t>(frame));
    }
}

TEST(Q2Pauses, ThePleaseWaitPageShowsOverTheStillGameUntilItsLastFrame)
{
    Game g;
    auto e = g.pausing();
    std::vector<std::uint16_t> scene(kPixels, 0);
    e->render(scene);
    std::vector<std::uint16_t> dimmed(kPixels);
    // Halves each colour of a 5-6-5 pixel. The shift moves the lowest bit of one colour into the
    // top of its neighbour, and the mask 0x7BEF clears those places, bits 15, 10 and 4. White,
    // 0xFFFF, becomes 0x7FFF and then 0x7BEF.
    std::ranges::transform(scene, dimmed.begin(), [](std::uint16_t p) { return static_cast<std::uint16_t>((p >> 1) & 0x7BEF); });
    // On a black view the picture and its darkened copy would be equal, and the comparisons below
    // would prove nothing.
    ASSERT_NE(scene, dimmed) << "the view is not black";

    std::uint32_t const ticks = e->clock().tick_count;
    std::vector<std::uint16_t> frame(kPixels, 0x1234);
    double clock = 0.0;
    // Three passes, leaving 3, 2 and 1 frames, each with the page up. The fourth pass is kept
    // apart because it is the one that ends the pause.
    for (std::uint32_t left = 4; left > 1; --left) {
        passes(*e, clock, 1, frame);
        EXPECT_EQ(e->audio().media.wait_frames, left - 1);
        EXPECT_EQ(e->menu_page(), PageKind::PleaseWait) << left;
        EXPECT_TRUE(e->audio().media.wait_page);
        EXPECT_EQ(e->mode(), LoopType::Warp) << "the page stands over the game's own mode";
        // Each pass had a tick due by its clock, so an unchanged count means that the pause holds
        // the ticks back and not that no time went by.
        EXPECT_EQ(e->clock().tick_count, ticks) << "no tick while the page shows";
        EXPECT_TRUE(frame == dimmed) << "the page is the game's picture, darkened";
    }
    // The count reaches 0 and the page closes within the same pass, so no further frame is spent
    // on the page.
    passes(*e, clock, 1, frame);
    EXPECT_EQ(e->audio().media.wait_frames, 0u);
    EXPECT_FALSE(e->audio().media.wait_page);
    EXPECT_EQ(e->menu_page(), std::nullopt);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    passes(*e, clock, 2, frame);
    EXPECT_GT(e->clock().tick_count, ticks) << "the game goes on";
    EXPECT_TRUE(frame != dimmed);
}

TEST(Q2Pauses, AMenuPageOpenWhenThePauseBeginsStaysUpThroughIt)
{
    Game g;
    auto e = g.engine();
    e->open_main_menu();
    ASSERT_TRUE(e->copy_music("3"));
    std::vector<std::uint16_t> frame(kPixels, 0);
    double clock = 0.0;
    // Four passes for the pause and one after it: the menu must neither give way to the
    // please-wait page nor be closed along with the pause.
    for (int k = 0; k < 5; ++k) {
        passes(*e, clock, 1, frame);
        EXPECT_EQ(e->menu_page(), PageKind::Main) << k;
        EXPECT_EQ(e->mode(), LoopType::Menu) << k;
    }
    EXPECT_EQ(e->audio().media.wait_frames, 0u);
    // An Escape in a pause of one frame closes the page once it is over.
    e->audio_mut().media.wait_frames = 1;
    // The Escape is only held at first, so the page is still there; the single pass that ends the
    // pause then replays it.
    e->escape();
    EXPECT_EQ(e->menu_page(), PageKind::Main);
    passes(*e, clock, 1, frame);
    EXPECT_EQ(e->menu_page(), std::nullopt);
    EXPECT_EQ(e->mode(), LoopType::Warp);
}

TEST(Q2Pauses, InputIsHeldDuringThePauseAndReplayedOnceAfterIt)
{
    // Each case gives some input during the pause, says what must be held meanwhile, and says what
    // the engine must show once the pause is over.
    struct Case {
        std::string what;
        std::function<void(Engine&)> input;
        std::function<void(Media const&)> held;
        std::function<void(Engine const&)> after;
    };
    Case const cases[] = {
        { "a click", [](Engine& e) { e.click(0.5); },
            [](Media const& m) { EXPECT_EQ(m.held_buttons, (std::pair { true, false })); },
            [](Engine const& e) {
                EXPECT_TRUE(e.input().left_down);
                EXPECT_TRUE(e.input().click_pending);
            } },
        { "a click released in the pause is lost",
            [](Engine& e) {
                // The release clears the left button but leaves a pair of two false values, which
                // differs from the empty state of no button event at all. The replay then has no
                // click to make.
                e.click(0.5);
                e.release();
            },
            [](Media const& m) { EXPECT_EQ(m.held_buttons, (std::pair { false, false })); },
            [](Engine const& e) {
                EXPECT_FALSE(e.input().left_down);
                EXPECT_FALSE(e.input().click_pending);
            } },
        { "a right click opens the bag after the pause", [](Engine& e) { e.right_click(); },
            [](Media const& m) { EXPECT_EQ(m.held_buttons, (std::pair { false, true })); },
            [](Engine const& e) {
                EXPECT_TRUE(e.input().right_down);
                EXPECT_TRUE(e.input().bag_open);
            } },
        { "the last pointer position",
            [](Engine& e) {
                // Positions replace each other, while the motions in the next cases add up: only
                // (100, 50) is left here.
                e.pointer(600, 10);
                e.pointer(100, 50);
            },
            [](Media const& m) { EXPECT_EQ(m.held_pointer, (Pair { 100, 50 })); },
            [](Engine const& e) { EXPECT_EQ(pointer_of(e), (Pair { 100, 50 })); } },
        { "mouse motion is summed",
            [](Engine& e) {
                // The motions give 10 + 3 = 13 and 5 + 0 = 5. The pointer starts at (0, 0), so the
                // replay ends at the sum itself.
                e.mouse_motion(10, 5);
                e.mouse_motion(3, 0);
            },
            [](Media const& m) { EXPECT_EQ(m.held_motion, (Pair { 13, 5 })); },
            [](Engine const& e) { EXPECT_EQ(pointer_of(e), (Pair { 13, 5 })); } },
        { "sums saturate",
            [](Engine& e) {
                // Twice the largest value must stay the largest, and twice the smallest the
                // smallest, instead of wrapping to the other sign. The moves are summed apart from
                // the motion: the smallest value less 1 stays as it is, and 1 + 2 = 3. On replay
                // the pointer is held within the screen, at (639, 0).
                e.mouse_motion(kMax, kMin);
                e.mouse_motion(kMax, kMin);
                e.pointer_moved(kMin, 1);
                e.pointer_moved(-1, 2);
            },
            [](Media const& m) {
                EXPECT_EQ(m.held_motion, (Pair { kMax, kMin }));
                EXPECT_EQ(m.held_moves, (Pair { kMin, 3 }));
            },
            [](Engine const& e) { EXPECT_EQ(pointer_of(e), (Pair { 639, 0 })); } },
        { "three escapes: the main page opens, closes and opens",
            [](Engine& e) {
                // Escapes are counted and not merged into one, because each of them turns the menu
                // on or off: an odd count leaves it open and an even one closed.
                for (int k = 0; k < 3; ++k)
                    e.escape();
            },
            [](Media const& m) { EXPECT_EQ(m.held_escapes, 3u); },
            [](Engine const& e) {
                EXPECT_EQ(e.mode(), LoopType::Menu);
                EXPECT_EQ(e.menu_page(), PageKind::Main);
            } },
        { "two escapes leave the view as it was",
            [](Engine& e) {
                e.escape();
                e.escape();
            },
            [](Media const& m) { EXPECT_EQ(m.held_escapes, 2u); },
            [](Engine const& e) {
                EXPECT_EQ(e.mode(), LoopType::Warp);
                EXPECT_EQ(e.menu_page(), std::nullopt);
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        auto e = g.pausing();
        // Remembered so that input which turns the view too early is noticed as well.
        auto const angles = e->angles_deg();
        c.input(*e);
        // Nothing acted yet.
        EXPECT_FALSE(e->input().left_down);
        EXPECT_FALSE(e->input().right_down);
        EXPECT_FALSE(e->input().clicked);
        EXPECT_FALSE(e->input().bag_open);
        EXPECT_EQ(pointer_of(*e), (Pair { 0, 0 }));
        EXPECT_EQ(e->angles_deg(), angles);
        EXPECT_EQ(e->mode(), LoopType::Warp);
        c.held(e->audio().media);
        std::vector<std::uint16_t> frame(kPixels, 0);
        double clock = 0.0;
        // Exactly the length of the pause. The replay comes within the last of these passes, so
        // the checks see its result before another pass can use up a click.
        passes(*e, clock, 4, frame);
        ASSERT_EQ(e->audio().media.wait_frames, 0u);
        c.after(*e);
        // The held input is gone: it is replayed once.
        auto const& m = e->audio().media;
        // Everything held must be empty again; anything left here would act a second time after
        // the next pause.
        EXPECT_EQ(m.held_escapes, 0u);
        EXPECT_EQ(m.held_buttons, std::nullopt);
        EXPECT_EQ(m.held_pointer, std::nullopt);
        EXPECT_EQ(m.held_motion, (Pair { 0, 0 }));
        EXPECT_EQ(m.held_moves, (Pair { 0, 0 }));
    }
}

TEST(Q2Pauses, HeldPointerMovesReachTheMouseLookAfterThePause)
{
    Game g;
    auto e = g.pausing();
    e->pointer_moved(40, 0);
    // The two moves are held as one sum, 40 + 2 = 42.
    e->pointer_moved(2, 0);
    EXPECT_EQ(e->look().yaw_speed, 0.0f);
    std::vector<std::uint16_t> frame(kPixels, 0);
    double clock = 0.0;
    passes(*e, clock, 3, frame);
    EXPECT_EQ(e->look().yaw_speed, 0.0f) << "the page showed till the last frame";
    passes(*e, clock, 1, frame);
    // A second engine without a pause gets the 42 pixels as a single move and serves as the
    // measure for the first.
    auto played = g.engine();
    played->pointer_moved(42, 0);
    // Without this, two speeds of 0 would count as equal and a lost move would go unnoticed.
    EXPECT_NE(played->look().yaw_speed, 0.0f);
    EXPECT_EQ(e->look().yaw_speed, played->look().yaw_speed) << "one move of the summed 42 pixels";
}

TEST(Q2Pauses, AMissingDiscOpensTheDiscPageThatEscapeDoesNotClose)
{
    Game g;
    auto e = g.engine();
    // Made before the page exists, this click belongs to the view until the page opens and takes
    // it over.
    e->click(0.25);
    // The answer is no because the disc is missing. The page itself is opened by the next pass,
    // which also clears the request.
    ASSERT_FALSE(e->ask_disc(3));
    std::vector<std::uint16_t> frame(kPixels, 0);
    double clock = 0.0;
    passes(*e, clock, 1, frame);
    EXPECT_FALSE(e->audio().media.disc_asked);
    EXPECT_EQ(e->mode(), LoopType::Menu);
    EXPECT_EQ(e->menu_page(), PageKind::Cd);
    auto const& menu = *e->menus().menu;
    EXPECT_EQ(menu.page()->disc, 3);
    EXPECT_EQ(menu.wanted_disc(), 3);
    EXPECT_EQ(menu.run_state(), quelvara2_engine::menu::state::WaitDisc);
    EXPECT_FALSE(e->input().click_pending) << "the click before the page went to the menu";
    EXPECT_TRUE(e->interface().cursor.shown);
    EXPECT_EQ(e->interface().cursor.bank, 3);
    // While the menu waits for a disc, Escape has no effect.
    e->escape();
    EXPECT_EQ(e->mode(), LoopType::Menu);
    EXPECT_EQ(e->menu_page(), PageKind::Cd);
}

TEST(Q2Pauses, TheDiscPageLooksForTheDiscAHundredAndOneTicksAfterItOpened)
{
    // Disc 1 is there: the page closes at the first look, which comes once
    // 101 ticks have passed since the page opened.
    Game g;
    auto e = g.engine();
    // The request is set directly because disc 1 is present and the page is wanted all the same.
    e->audio_mut().media.disc_asked = true;
    e->audio_mut().media.asked_disc = 1;
    std::vector<std::uint16_t> frame(kPixels, 0);
    double clock = 0.0;
    passes(*e, clock, 1, frame);
    ASSERT_EQ(e->menu_page(), PageKind::Cd);
    std::uint32_t const opened = e->clock().tick_count - 1; // the pass ticked after the page opened
    // The page must be there at every tick up to the 100th. The loop goes by the engine's tick
    // count and not by the number of passes, so it does not matter how many ticks a pass makes.
    while (e->clock().tick_count < opened + 100) {
        passes(*e, clock, 1, frame);
        ASSERT_EQ(e->menu_page(), PageKind::Cd) << e->clock().tick_count - opened;
    }
    // Three more passes go beyond tick 101 and leave room for the look and for the closing of the
    // page.
    passes(*e, clock, 3, frame);
    EXPECT_EQ(e->menu_page(), std::nullopt);
    EXPECT_EQ(e->mode(), LoopType::Warp);
}

} // namespace

} // namespace engine_pauses_test
