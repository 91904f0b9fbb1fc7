// Playing an opened game-1 folder in a window: start the engine, run the host.
#include "quelvara_app/game1/play_game1.h"

#include "quelvara_app/library/support.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game1/game1.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/reported_store.h"
#include "quelvara_app/version.h"
#include "quelvara_app/game1/window.h"
#include "quelvara_base/log.h"
#include "quelvara_engine/services/enhancements.h"

#include <fmt/format.h>

namespace quelvara_app {

namespace {

constexpr std::string_view kPlayGame1Log = "quelvara_app";

// The game's saves folder: the data folder joined with the edition's id.
// The player is told when a save fails.
quelvara_engine::SharedStore saves_of(quelvara_data::Game const& game)
{
    auto folder = desktop::data_dir() / game.build().id;
    quelvara_base::log::info("quelvara_app::desktop", "saves in {}", folder.string());
    return std::make_shared<desktop::ReportedStore>(folder, desktop::save_failed);
}

} // namespace

Game1Run play_opened_game1(LibraryRun const& run, quelvara_data::Game game, std::filesystem::path const& folder)
{
    auto store = saves_of(game);
    auto options = options_with_settings(store, run.original, run.start);
    auto edition = game.edition().text();
    quelvara_base::log::info(kPlayGame1Log, "{}, {}", edition, version_string());

    host::GameSetup setup;
    setup.fixes = quelvara_engine::fixes_of_game(game);
    auto started = start_game(std::move(game), std::move(options));
    setup.sys = std::move(started.sys);
    setup.runner = std::move(started.runner);
    setup.store = std::move(store);
    setup.edition = edition;
    setup.fullscreen_asked = run.fullscreen;
    setup.hd = run.hd;
    setup.widescreen = run.widescreen;
    setup.original = run.original;
    setup.shift_grace = run.shift_grace;
    // Every game of a library run has the library to go back to: the named
    // folder was just recorded in it.
    setup.library = true;
    // Game-1 play time counts for the support reminder on library runs.
    auto const data = desktop::data_dir();
    support::PlayClock clock;
    if (run.count_play_time) {
        setup.on_step = [&clock, &data](host::Clock::time_point now) {
            if (clock.tick(now))
                support::add_played(data, clock.take_seconds());
        };
    }
    auto result = window::run(std::move(setup));
    if (run.count_play_time)
        support::add_played(data, clock.take_seconds());
    if (!result) {
        desktop::error_box(fmt::format("{}: {}", folder.string(), window::message(result.error())));
        return { 1, false };
    }
    if (result->engine_ended)
        quelvara_base::log::info(kPlayGame1Log, "the game ended");
    return { 0, result->engine_ended, result->library_asked };
}

} // namespace quelvara_app
