// Game 5's title page driven in the program's window on a virtual X display:
// the pointer locked to the window, a new game, and the rescue entry that
// loads the autosave.
#pragma once

#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace q5_title_page {

using namespace std::chrono_literals;
using xvfb_display::colours;
using xvfb_display::poll_until;
using xvfb_display::sh;

// Whether the game has the pointer locked to its window now: its log's
// last word on the pointer says so.
inline bool pointer_locked(xvfb_display::Running const& game)
{
    auto const log = game.log();
    auto const locked = log.rfind("pointer locked to the window");
    auto const released = log.rfind("pointer released");
    return locked != std::string::npos && (released == std::string::npos || released < locked);
}

// Puts the pointer into the window until the game locks it there (it does
// so once the window has the focus and the pointer is inside), so that the
// motions that follow move the game's own cursor; false when it stays
// unlocked for 40 s.
inline bool lock_pointer(xvfb_display::Running const& game)
{
    return poll_until([&] {
        if (pointer_locked(game))
            return true;
        sh("xdotool mousemove --window " + game.id + " 512 288");
        return poll_until([&] { return pointer_locked(game); }, 3s);
    }, 40s);
}

// The title page (a picture of many colours once the logo films are
// skipped or over), then a click on its first button: a new game (told in
// the log), whose first view replaces the page. The
// pointer is locked to the window first, so the menu cursor follows the
// mouse's motion: pushed into the top left corner (where it stops), then
// moved onto "New game" at (270, 261). The click is made again only when
// no new game came of it within half a minute. The title page's picture
// goes to `title_page` when given.
inline ::testing::AssertionResult new_game_from_the_title_page(xvfb_display::Running const& game, xvfb_display::Picture* title_page = nullptr)
{
    std::optional<xvfb_display::Picture> shot;
    if (!poll_until([&] {
            sh("xdotool key --window " + game.id + " space");
            shot = game.shot();
            return shot && colours(*shot) > 16;
        }, 60s))
        return ::testing::AssertionFailure() << "the title page is not shown\n" << game.log();
    if (title_page)
        *title_page = *shot;
    if (sh("xdotool windowfocus --sync " + game.id).exit_code != 0)
        return ::testing::AssertionFailure() << "the window takes no focus\n" << game.log();
    auto const games = xvfb_display::count_of(game.log(), "quelvara5_play] new game");
    for (int attempt = 0; attempt < 3 && !game.ended(); ++attempt) {
        if (!lock_pointer(game))
            return ::testing::AssertionFailure() << "the pointer is not locked to the window\n" << game.log();
        sh("xdotool mousemove_relative -- -2000 -2000");
        sh("xdotool mousemove_relative -- 270 261 click 1");
        if (poll_until([&] { return xvfb_display::count_of(game.log(), "quelvara5_play] new game") > games; }, 30s))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no new game\n" << game.log();
}

// Waits for the title page, then presses its rescue entry until the log
// tells `kept`. The rescue entry is the third of the page, at (100, 350) on
// the page (the picture's (270, 361)), below "New game" and "Load". The
// cursor follows the mouse's motion from the top left corner once the
// pointer is locked to the window, which each press waits for; a press is
// made again until the load is told in the log.
inline void rescue_from_title_page(xvfb_display::Running const& game, std::string const& kept)
{
    auto const log = [&] { return game.log(); };
    std::optional<xvfb_display::Picture> shot;
    ASSERT_TRUE(poll_until([&] {
        sh("xdotool key --window " + game.id + " space");
        shot = game.shot();
        return shot && colours(*shot) > 16;
    }, 60s)) << "the title page is not shown\n" << log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    bool loaded = false;
    for (int attempt = 0; attempt < 12 && !loaded && !game.ended(); ++attempt) {
        ASSERT_TRUE(lock_pointer(game)) << "the pointer is not locked to the window\n" << log();
        sh("xdotool mousemove_relative -- -2000 -2000");
        sh("xdotool mousemove_relative -- 280 " + std::to_string(362 + 4 * (attempt % 3)) + " click 1");
        loaded = poll_until([&] { return log().find(kept) != std::string::npos; }, 4s);
    }
    ASSERT_TRUE(loaded) << log();
}

} // namespace q5_title_page
