// Starting the game-1 engine: its options from the stored settings, and the
// shared frame state, mixer and runner over the engine task.
#pragma once

#include "quelvara_app/modes.h"
#include "quelvara_data/game.h"
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/services/persist.h"

#include <memory>

namespace quelvara_app {

struct StartedGame {
    quelvara_engine::sys::SharedSys sys;
    std::unique_ptr<quelvara_engine::sys::Runner> runner;
};

// Logs the build and its archive members, creates the mixer, the shared
// frame state and the runner over the engine task.
StartedGame start_game(quelvara_data::Game game, quelvara_engine::engine::Options options);

// The engine options from "settings.ini" of the game's store (written with
// the defaults when missing), the original flag and the command-line start.
quelvara_engine::engine::Options options_with_settings(quelvara_engine::SharedStore store, bool original, CommandStart start);

// The command-line start in the engine's terms.
void apply_start(quelvara_engine::engine::Options& options, CommandStart start);

} // namespace quelvara_app
