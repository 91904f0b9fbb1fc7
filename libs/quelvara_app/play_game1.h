// Playing a game-1 folder named on the command line in a window.
#pragma once

#include "quelvara_app/headless.h"

namespace quelvara_app {

// Opens the folder as game 1, starts its engine with the stored settings and
// runs it in a window until the window closes or the game ends; the exit
// code (1 when the game or the window cannot be opened).
int play_game1(LibraryRun const& run);

} // namespace quelvara_app
