// Playing an opened game-1 folder in a window.
#pragma once

#include "quelvara_app/game1/headless.h"
#include "quelvara_data/game.h"

#include <filesystem>

namespace quelvara_app {

struct Game1Run {
    int exit_code = 0;
    bool engine_ended = false;  // the game ended by itself (not the window closed)
    bool library_asked = false; // the game stopped to show the game library
};

// Starts the opened game's engine with the stored settings and runs it in a
// window until the window closes, the game ends or it asks for the library.
Game1Run play_opened_game1(LibraryRun const& run, quelvara_data::Game game, std::filesystem::path const& folder);

} // namespace quelvara_app
