// Game 2's entry in the table of modes: headless, the game runs for its
// frames and reports; otherwise it plays in a window until the window closes
// or the game ends.
#include "quelvara_app/game2/q2_modes.h"

#include "quelvara_app/game2/q2_headless.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara_app/game2/q2_window.h"
#include "quelvara_app/setup.h"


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

// The setup of game 2's window for the named game, opened as a window run does.
Q2Setup window_setup(fs::path const& folder, PlayOptions const& play, DevOptions const& dev)
{
    auto opened = open(folder, disc_folders(dev, false), dev.start, switches_of(play));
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
    end_window(run_window(window_setup(request.folder, request.play, request.dev)));
}

int headless_run(Request const& request)
{
    auto const& dev = request.dev;
    HeadlessRun run { request.folder, disc_folders(dev, true), frame_count(request.args, 2), {}, dev.start, dev.window_size,
        switches_of(request.play) };
    if (dev.screenshot)
        run.screenshot = *dev.screenshot;
    end_on_terminal(headless(run));
}

// Game 2 chosen in the game library: its window's overlay leads back there.
int from_library(fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const& dev)
{
    auto setup = window_setup(folder, play, dev);
    setup.shift_grace = shift_grace;
    return library_exit(run_window_on(std::move(setup)));
}

} // namespace

modes::Mode mode() { return game_mode(recognises, refusals, command_line, headless_run, from_library); }

} // namespace quelvara_app::q2
