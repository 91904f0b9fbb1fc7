// Game 2's entry in the table of modes: headless, the game runs for its
// frames and reports; otherwise it plays in a window until the window closes
// or the game ends.
#include "quelvara_app/game2/q2_modes.h"

#include "quelvara_app/game2/q2_headless.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara_app/game2/q2_window.h"
#include "quelvara_app/setup.h"

#include <cstdio>
#include <cstdlib>

namespace quelvara_app::q2 {

namespace fs = std::filesystem;
using namespace modes;

namespace {

// The stored game-2 switches with the command line's overrides.
Enhancements switches_of(PlayOptions const& play)
{
    auto switches = play.original ? Enhancements::original() : stored_settings();
    if (play.hd)
        switches.hd = true;
    if (play.widescreen)
        switches.hd_options.widescreen = true;
    return switches;
}

std::optional<fs::path> disc_folder_of(DevOptions const& dev)
{
    if (dev.disc_folders.empty())
        return std::nullopt;
    return dev.disc_folders.front();
}

// The setup of game 2's window for the named game, opened as a window run does.
Q2Setup window_setup(fs::path const& folder, PlayOptions const& play, DevOptions const& dev)
{
    auto opened = open(folder, disc_folder_of(dev), dev.start, switches_of(play));
    if (!opened)
        fail_box(1, opened.error());
    Q2Setup setup;
    setup.engine = std::move(opened->engine);
    setup.information = std::move(opened->information);
    setup.fullscreen = play.fullscreen;
    if (dev.window_size)
        setup.size = std::pair(dev.window_size->width, dev.window_size->height);
    return setup;
}

bool recognises(fs::path const& folder, bool) { return setup::holds_quelvara2(folder); }

Refusal refusals(Request const& request) { return { game1_only(request.play, request.dev.given), "Quelvara II's mode" }; }

int command_line(Request const& request)
{
    auto ran = run_window(window_setup(request.folder, request.play, request.dev));
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

int headless_run(Request const& request)
{
    auto const& dev = request.dev;
    HeadlessRun run { request.folder, disc_folder_of(dev), frame_count(request.args, 2), {}, dev.start, dev.window_size,
        switches_of(request.play) };
    if (dev.screenshot)
        run.screenshot = *dev.screenshot;
    auto done = headless(run);
    if (!done)
        fail(1, done.error() + "\n");
    std::fflush(stdout);
    std::exit(0);
}

// Game 2 chosen in the game library: its window's overlay leads back there.
int from_library(fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const& dev)
{
    auto setup = window_setup(folder, play, dev);
    setup.shift_grace = shift_grace;
    auto back = run_window_on(std::move(setup));
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

} // namespace

modes::Mode mode()
{
    Mode entry;
    entry.recognises = recognises;
    entry.refusals = refusals;
    entry.command_line = command_line;
    entry.headless = headless_run;
    entry.from_library = from_library;
    return entry;
}

} // namespace quelvara_app::q2
