// Game 5's entries in the table of modes.
#include "quelvara_app/game5/q5_modes.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game5/q5_copy.h"
#include "quelvara_app/game5/q5_run.h"
#include "quelvara_app/game5/q5_settings.h"
#include "quelvara_app/setup.h"

#include <cstdio>
#include <fmt/format.h>

namespace quelvara_app::q5 {

namespace fs = std::filesystem;
using namespace modes;

namespace {

// Game 5 without a window: its first view, with a screenshot when asked.
[[noreturn]] void run_headless(fs::path const& place, std::optional<fs::path> const& screenshot, bool original)
{
    end_on_terminal(q5::headless(place, screenshot, stored_fixes(original)));
}

// Game 5 in its window.
[[noreturn]] void run_in_window(fs::path const& place, bool fullscreen, bool original)
{
    end_window(q5::run(place, fullscreen, stored_fixes(original)));
}

bool recognises(fs::path const& folder, bool) { return setup::kind_of(folder) == setup::GameKind::Quelvara5; }

Refusal refusals(Request const& request)
{
    // Headless, a screenshot is taken.
    return { options_of_other_games(request.play, request.dev.given, request.headless ? "--screenshot" : ""), "Hollowmere's mode" };
}

int command_line(Request const& request) { run_in_window(request.folder, request.play.fullscreen, request.play.original); }

// Game 5's headless run shows its first view only: a frame count given is told unused.
void tell_frames_unused(std::string const& frames)
{
    std::fputs(fmt::format("Hollowmere's headless run shows the first view only: the frame count {} is not used\n", frames).c_str(), stderr);
}

// "--headless <game dir> [frames]".
int headless_run(Request const& request)
{
    if (request.args.size() > 2)
        tell_frames_unused(request.args[2]);
    auto const& screenshot = request.dev.screenshot;
    run_headless(request.folder, screenshot ? std::optional<fs::path>(*screenshot) : std::nullopt, request.play.original);
}

// Game 5 chosen in the game library: Shift just after the start leads back there.
int from_library(fs::path const& place, bool shift_grace, PlayOptions const& play, DevOptions const&)
{
    return library_exit(run_window_on(place, play.fullscreen, shift_grace, stored_fixes(play.original)));
}

// "--quelvara5 <disc, image or folder>": game 5 in its window, or without
// one with a screenshot when asked; the options before or after the flag
// and its place, as the usage lists them.
void one_shot(Args& args, bool show_box)
{
    static OneShotForm const form { "--quelvara5",
        "--quelvara5 <disc, image or folder> [--fullscreen] [--headless [frames]] [--screenshot <file.png>] [--original]\n",
        { "--fullscreen", "--headless", "--original" }, { "--screenshot" }, "--headless" };
    auto const line = take_one_shot(args, form);
    desktop::install_panic_hook(show_box);
    auto const shot = line.value("--screenshot");
    if (line.count)
        tell_frames_unused(*line.count);
    bool const headless = line.has("--headless") || shot;
    // A place that is not there is told so, not as one without the game.
    std::error_code ec;
    if (!fs::exists(line.folder, ec) && !ec) {
        auto const text = fmt::format("{}: no such disc, image or folder", line.folder);
        headless ? fail(1, text + "\n") : fail_box(1, text);
    }
    if (headless)
        run_headless(line.folder, shot ? std::optional<fs::path>(*shot) : std::nullopt, line.has("--original"));
    run_in_window(line.folder, line.has("--fullscreen"), line.has("--original"));
}

// "--quelvara5-install <disc or image>": copies the game into the data folder.
void install(Args& args, bool)
{
    if (args.size() < 2 || starts_with_double_dash(args[1]))
        fail(2, "--quelvara5-install <disc or image>\n");
    end_on_terminal(q5_copy::install_cli(args[1]));
}

} // namespace

modes::Mode mode()
{
    auto entry = game_mode(recognises, refusals, command_line, headless_run, from_library);
    // Copies made earlier are found as game-5 discs.
    entry.at_start = q5_copy::register_cd_copy;
    return entry;
}

modes::Mode one_shot_mode() { return modes::one_shot_mode("--quelvara5", one_shot); }

modes::Mode install_mode() { return modes::one_shot_mode("--quelvara5-install", install, true); }

} // namespace quelvara_app::q5
