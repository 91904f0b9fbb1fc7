// Game 1's player screen under Xvfb, for the window tests that start a new
// game from it.
#pragma once

#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace game1_player_screen {

// The player screen's new-player row (picture 200, 258), a name and Enter:
// a new game in place 1. Each input waits for the picture to show what the
// one before did.
inline ::testing::AssertionResult new_player(xvfb_display::Running const& game)
{
    using namespace std::chrono_literals;
    using xvfb_display::sh;
    auto const logged = [&](std::string const& part, std::chrono::seconds limit) {
        return xvfb_display::poll_until([&] { return game.log().find(part) != std::string::npos; }, limit);
    };
    if (!logged("Menu(\"SELEMENU.TXT\")", 60s))
        return ::testing::AssertionFailure() << "no player screen\n" << game.log();
    auto const screen = xvfb_display::still_picture([&] { return game.shot(); });
    if (!screen)
        return ::testing::AssertionFailure() << "the player screen does not stand still\n" << game.log();
    sh("xdotool windowfocus --sync " + game.id + " mousemove --window " + game.id + " 300 387");
    auto const hovered = xvfb_display::still_picture([&] { return game.shot(); }, screen);
    if (!hovered)
        return ::testing::AssertionFailure() << "the row does not light up\n" << game.log();
    sh("xdotool click 1");
    auto const typing = xvfb_display::still_picture([&] { return game.shot(); }, hovered);
    if (!typing)
        return ::testing::AssertionFailure() << "no name entry\n" << game.log();
    sh("xdotool key a n n a");
    if (!xvfb_display::still_picture([&] { return game.shot(); }, typing))
        return ::testing::AssertionFailure() << "the name does not show\n" << game.log();
    sh("xdotool key Return");
    if (!logged("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }", 60s))
        return ::testing::AssertionFailure() << "the game did not start\n" << game.log();
    return ::testing::AssertionSuccess();
}

} // namespace game1_player_screen
