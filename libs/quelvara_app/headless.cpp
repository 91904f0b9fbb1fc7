// The game-1 headless run, the library run and the game list.
#include "quelvara_app/headless.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game1.h"
#include "quelvara_app/game_open.h"
#include "quelvara_app/installations.h"
#include "quelvara_app/opened.h"
#include "quelvara_app/play_game1.h"
#include "quelvara_app/version.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <unordered_set>
#include <variant>

namespace quelvara_app {

using namespace quelvara_engine;

// Runs game 1 without a window on a simulated clock and reports to the console, and also holds the
// entry points of the library run and the game list. The headless run opens the folder, starts the
// engine with a shared event list, steps it frame by frame while drawing sound from the mixer,
// then prints the events and a summary. start_failure reads the same events to decide whether the
// exit code is 1.
int run_game1_headless(Game1Headless const& run)
{
    auto opened = desktop::open_game(run.folder);
    if (!opened) {
        std::fputs((desktop::text(opened.error()) + "\n").c_str(), stderr);
        return 1;
    }
    // The edition has to be read before start_game, which takes the game by move.
    std::fputs(fmt::format("{}, {}\n", opened->game.edition().text(), version_string()).c_str(), stdout);
    std::fflush(stdout);

    // Shared with the engine through the options, so the events can still be read here after the
    // options are moved away.
    auto events = std::make_shared<std::vector<engine::Event>>();
    engine::Options options;
    options.enhancements = run.original ? Enhancements::original() : Enhancements {};
    options.events = events;
    apply_start(options, run.start);
    options.original = run.original;

    auto started = start_game(std::move(opened->game), std::move(options));
    // Two channels at 22050 Hz make 704 floats 352 sample pairs, about 15.96 ms, which matches the
    // 16 ms of one step.
    std::vector<float> buffer(704);
    bool ended = false;
    for (std::uint32_t i = 0; i < run.frames; ++i) {
        auto before = std::chrono::steady_clock::now();
        // Time comes from the frame number, not from a clock: frame 60 is at 960 ms however fast
        // the machine is. The cast comes before the product, which would wrap in 32 bits from
        // frame 268435456 on.
        bool alive = started.runner->step(static_cast<std::uint64_t>(i) * 16);
        // The real time is measured for the slow-step message only and does not influence the run.
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
        if (took > 100)
            std::fputs(fmt::format("slow engine step: {} ms at frame {}\n", took, i).c_str(), stderr);
        started.sys->mixer.fill(buffer, 22050, 2);
        if (!alive) {
            ended = true;
            break;
        }
    }
    for (auto const& event : *events)
        std::fputs((engine::debug_text(event) + "\n").c_str(), stdout);
    // The set keeps each 16-bit pixel value once, so a screen of one colour counts as 1.
    std::unordered_set<std::uint16_t> colours(started.sys->frame.begin(), started.sys->frame.end());
    std::fputs(fmt::format("{} frames, engine {}, {} colours on screen\n", run.frames, ended ? "ended" : "running", colours.size()).c_str(),
        stdout);
    std::fflush(stdout);
    // With a frame count of 0 nothing was stepped, so a world that was not loaded is no failure
    // then.
    if (auto failure = start_failure(*events, ended || run.frames > 0, run.start)) {
        std::fputs(fmt::format("{}: {}\n", run.folder, *failure).c_str(), stderr);
        return 1;
    }
    return 0;
}

std::optional<std::string> start_failure(std::vector<engine::Event> const& events, bool stepped, cli::CommandStart start)
{
    // An error box comes before the world check, so its own text is reported even when the world
    // is missing too.
    for (auto const& event : events) {
        if (auto const* box = std::get_if<engine::event::ErrorBox>(&event))
            return fmt::format("the game stopped on an error: {}", box->text);
    }
    // A new game whose first world did not load never started: the engine
    // then ends, or runs its game step without a world.
    bool world_loaded = std::any_of(events.begin(), events.end(), [](engine::Event const& event) {
        return std::holds_alternative<engine::event::WamLoaded>(event);
    });
    // Only a start with mode 1 must have loaded a world; for other starts its absence is not
    // reported.
    if (stepped && start.mode == 1 && !world_loaded)
        return std::string("the game cannot start: its first world was not loaded");
    return std::nullopt;
}

int run_library(LibraryRun const& run)
{
    // With a folder chosen, the result of play_game1 is the exit code; without one the run ends in
    // a message and 1.
    if (run.game_folder)
        return play_game1(run);
    desktop::error_box("This build of Quelvara Brisel cannot show the game library yet.");
    return 1;
}

std::vector<std::filesystem::path> find_installations() { return desktop::find_installations(); }

std::string describe_line(std::filesystem::path const& folder) { return desktop::describe(folder).label; }

} // namespace quelvara_app
