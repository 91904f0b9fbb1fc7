// Playing a game-1 folder named on the command line in a window.
#pragma once

#include "quelvara_app/headless.h"
#include "quelvara_data/game.h"

#include <filesystem>

namespace quelvara_app {

// Opens the folder as game 1, starts its engine with the stored settings and
// runs it in a window until the window closes or the game ends; the exit
// code (1 when the game or the window cannot be opened).
int play_game1(LibraryRun const& run);

struct Game1Run {
    int exit_code = 0;
    bool engine_ended = false;  // the game ended by itself (not the window closed)
    bool library_asked = false; // the game stopped to show the game library
};

// Runs an opened game-1 folder in a window, as play_game1 does after opening.
Game1Run play_opened_game1(LibraryRun const& run, quelvara_data::Game game, std::filesystem::path const& folder);

} // namespace quelvara_app
