// A menu page said to stand still: the frames after one that said so, with
// the same input and the ticks going on, draw the same picture, ask nothing
// of the host and say so again; a page that animates, blinks, slides, waits
// for a disc, rolls its credits, holds a click or a button, or whose hover
// label waits out its delay is not said to, until it stands.
#include "menu_fixture.h"

#include "../subtitle/font_maker.h"

#include <gtest/gtest.h>

#include <functional>

namespace menu_still_page_test {

namespace {

using namespace q2menu_test;

TEST(MenuStillPage, APageSaidToStandStillDrawsTheSameAndAsksNothingAfterward)
{
    struct Case {
        char const* what;
        PageKind kind;
        std::int32_t x, y; // the resting pointer
        std::function<void(Menu&, FakeHost&)> change;
        bool still_early = false; // after the first frame
        bool still_late = false;  // after three seconds
    };
    auto const as_is = [](Menu&, FakeHost&) { };
    auto const held = [](Menu& menu, FakeHost&) { menu.input().button_down = true; };
    std::vector<Case> const cases {
        { "the main page, the pointer on its background", PageKind::Main, 5, 5, as_is, true, true },
        { "the pointer on the animated exit", PageKind::Main, 600, 440, as_is, false, false },
        { "a hover button's label waiting for its delay", PageKind::Player, 277, 146, as_is, false, true },
        { "a click on nothing, taken by the first frame", PageKind::Main, 5, 5,
            [](Menu& menu, FakeHost&) { click_at(menu, 5, 5); }, false, true },
        { "a button held", PageKind::Main, 5, 5, held, false, false },
        { "the options panel sliding in", PageKind::Main, 5, 5,
            [](Menu& menu, FakeHost& host) { menu.run(host, action::OptionsPage); }, false, true },
        { "the disc page waiting for its disc", PageKind::Cd, 5, 5,
            [](Menu& menu, FakeHost&) { menu.set_run_state(state::WaitDisc); }, false, false },
        { "the erase button blinking", PageKind::Load, 590, 65,
            [](Menu& menu, FakeHost& host) {
                host.saves_in({ 1 });
                menu.build(host, PageKind::Load, 0);
                click_at(menu, 590, 65);
            },
            false, false },
        { "the credits", PageKind::Credits, 5, 5, as_is, false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        auto menu = open(host, c.kind);
        menu->set_font(q2font_test::latin_font());
        menu->input().own_pointer = true;
        c.change(*menu, host);
        menu->input().x = c.x;
        menu->input().y = c.y;
        host.calls.clear();
        std::vector<std::uint16_t> frame(kPixels, 0);
        std::vector<std::uint16_t> before;
        bool claimed = false;
        // Three seconds at 60 frames a second, a tick every fourth.
        for (int f = 0; f < 180; ++f) {
            host.tick_count = 100 + static_cast<std::uint32_t>(f / 4);
            host.seconds = f / 60.0;
            menu->input().tick = f % 4 == 0;
            if (f > 0)
                menu->keep_frame();
            menu->frame(host, std::span<std::uint16_t>(frame));
            if (claimed) {
                ASSERT_EQ(frame, before) << "frame " << f;
                ASSERT_FALSE(menu->frame_drawn()) << "frame " << f;
                ASSERT_TRUE(host.calls.empty()) << "frame " << f << ": " << host.calls.front();
                ASSERT_TRUE(menu->stands_still()) << "frame " << f;
            }
            claimed = menu->stands_still();
            before = frame;
            host.calls.clear();
            if (f == 0) {
                EXPECT_EQ(claimed, c.still_early);
            }
        }
        EXPECT_EQ(claimed, c.still_late);
        // A frame that draws nothing into a frame says nothing of its picture.
        menu->frame(host, std::nullopt);
        EXPECT_FALSE(menu->stands_still());
    }
}

} // namespace

} // namespace menu_still_page_test
