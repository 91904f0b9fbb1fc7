// The runs the entry point hands a game-1 folder or no folder to: the
// headless game-1 run and the library run.
#pragma once

#include "quelvara_app/modes.h"
#include "quelvara_app/library/session.h"
#include "quelvara_engine/game1/engine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvara_app {

struct Game1Headless {
    std::string folder;
    std::uint32_t frames = 600;
    bool original = false;
    CommandStart start;
    std::optional<std::filesystem::path> screenshot; // the last frame written there as PNG
};

// Steps game 1 without a window and prints what happened, writing the last
// frame when asked; the exit code: 1 when the game cannot be opened or
// cannot start or the picture cannot be written.
int run_game1_headless(Game1Headless const& run);

// Why a headless run's game did not start, from what its engine recorded:
// an error box, or a new game whose first world was not loaded once the
// engine was stepped (it then ends, or runs its game step without a world).
// `stepped`: the run stepped the engine at least once, or it ended.
std::optional<std::string> start_failure(std::vector<quelvara_engine::engine::Event> const& events, bool stepped, CommandStart start);

struct LibraryRun {
    std::optional<std::string> game_folder;
    bool original = false, hd = false, widescreen = false, fullscreen = false, launcher = false, support_screen = false,
         new_game = false, puzzle_given = false;
    bool count_play_time = false; // game-1 play adds to the support reminder's time
    bool shift_grace = false;     // Shift brings the library back just after the game's window opens
    CommandStart start;
    // Runs a game of another kind than game 1 chosen in the library, with
    // whether its window gives Shift the start-up grace (the library started
    // it by itself as its only game); the exit code, or kBackToLibrary when
    // the player asked for the library again. None: such games are refused.
    std::function<int(std::filesystem::path const&, bool shift_grace)> play_other;
    // The library's services; none: the system's (tests fake the openers).
    std::optional<session::Services> services;
};

// The short usage line of a window run.
inline constexpr char kUsageLine[] = "usage: quelvara-brisel [--original] [--hd] [--widescreen] [--fullscreen] [--launcher] "
                                     "[--support-screen] [--new-game | --puzzle <n> [--object <id>]] [--discs <dir>] [<game dir>]";

// The library run: the game library, or the named game-1 folder; the exit code.
int run_library(LibraryRun const& run);

} // namespace quelvara_app
