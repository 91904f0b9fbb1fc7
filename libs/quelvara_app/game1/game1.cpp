// Starting the game-1 engine.
#include "quelvara_app/game1/game1.h"

#include "quelvara_base/log.h"
#include "quelvara_engine/services/settings.h"

namespace quelvara_app {

using namespace quelvara_engine;

// Turns stored settings and a command-line start into engine options, then builds the mixer, the
// shared frame state and a runner over the engine task. options_with_settings uses apply_start for
// the start fields; start_game takes finished options.
void apply_start(engine::Options& options, CommandStart start)
{
    options.start.mode = static_cast<engine::Start::Mode>(start.mode);
    options.start.puzzle = start.puzzle;
    options.object = start.object;
}

StartedGame start_game(quelvara_data::Game game, engine::Options options)
{
    // Logged before game is moved into the engine task, since its build and archives are read
    // here.
    quelvara_base::log::info("quelvara_app", "{}: {} archive members", game.build().id, game.archives().member_count());
    audio::Mixer mixer;
    auto sys = sys::Sys::create(mixer);
    auto task = engine::run(std::move(game), std::move(options), sys);
    auto runner = std::make_unique<sys::Runner>(sys, std::move(task));
    return { std::move(sys), std::move(runner) };
}

engine::Options options_with_settings(SharedStore store, bool original, CommandStart start)
{
    auto settings = Settings::load(*store);
    if (!settings) {
        settings = Settings {};
        Settings::save(*settings, *store);
    }
    engine::Options options;
    options.enhancements = original ? Enhancements::original() : settings->enhancements();
    options.subtitles = original ? false : settings->subtitles;
    // The store is moved only after load and save have used it.
    options.save_store = std::move(store);
    apply_start(options, start);
    options.original = original;
    return options;
}

} // namespace quelvara_app
