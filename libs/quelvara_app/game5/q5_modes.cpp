// Game 5's entries in the table of modes.
#include "quelvara_app/game5/q5_modes.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game5/q5_copy.h"
#include "quelvara_app/game5/q5_run.h"
#include "quelvara_app/game5/q5_settings.h"
#include "quelvara_app/setup.h"

#include <cstdio>
#include <cstdlib>

namespace quelvara_app::q5 {

namespace fs = std::filesystem;
using namespace modes;

namespace {

// Game 5 without a window: its first view, with a screenshot when asked.
int run_headless(fs::path const& place, std::optional<fs::path> const& screenshot, bool original)
{
    auto ran = q5::headless(place, screenshot, stored_fixes(original));
    if (!ran)
        fail(1, ran.error() + "\n");
    std::exit(0);
}

// Game 5 in its window.
int run_in_window(fs::path const& place, bool fullscreen, bool original)
{
    auto ran = q5::run(place, fullscreen, stored_fixes(original));
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

bool recognises(fs::path const& folder, bool) { return setup::kind_of(folder) == setup::GameKind::Quelvara5; }

Refusal refusals(Request const& request)
{
    std::vector<std::string> refused;
    for (auto const& name : game2_only(request.dev.given)) {
        if (request.headless && name == "--screenshot")
            continue;
        refused.push_back(name);
    }
    append(refused, game1_only(request.play, request.dev.given));
    hd_refusals(refused, request.play);
    return { std::move(refused), "Hollowmere's mode" };
}

int command_line(Request const& request) { return run_in_window(request.folder, request.play.fullscreen, request.play.original); }

// "--headless <game dir> [frames]": the frames are not used.
int headless_run(Request const& request)
{
    auto const& screenshot = request.dev.screenshot;
    return run_headless(request.folder, screenshot ? std::optional<fs::path>(*screenshot) : std::nullopt, request.play.original);
}

// Game 5 chosen in the game library: Shift just after the start leads back there.
int from_library(fs::path const& place, bool shift_grace, PlayOptions const& play, DevOptions const&)
{
    auto back = run_window_on(place, play.fullscreen, shift_grace, stored_fixes(play.original));
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

// "--quelvara5 <disc, image or folder>": game 5 in its window, or without
// one with a screenshot when asked.
void one_shot(Args& args, bool show_box)
{
    constexpr char kUsage[] = "--quelvara5 <disc, image or folder> [--fullscreen] [--headless] [--screenshot <file.png>]\n";
    bool const fullscreen = take_flag(args, "--fullscreen");
    bool const headless = take_flag(args, "--headless");
    bool const original = take_flag(args, "--original");
    std::string shot;
    auto const taken = take_value(args, "--screenshot", shot);
    if (taken == Taken::Missing || args.size() != 2 || starts_with_double_dash(args[1]))
        fail(2, kUsage);
    desktop::install_panic_hook(show_box);
    if (headless || taken == Taken::Value)
        run_headless(args[1], taken == Taken::Value ? std::optional<fs::path>(shot) : std::nullopt, original);
    run_in_window(args[1], fullscreen, original);
}

// "--quelvara5-install <disc or image>": copies the game into the data folder.
void install(Args& args, bool)
{
    if (args.size() < 2 || starts_with_double_dash(args[1]))
        fail(2, "--quelvara5-install <disc or image>\n");
    auto copied = q5_copy::install_cli(args[1]);
    if (!copied)
        fail(1, copied.error() + "\n");
    std::fflush(stdout);
    std::exit(0);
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
    // Copies made earlier are found as game-5 discs.
    entry.at_start = q5_copy::register_cd_copy;
    return entry;
}

modes::Mode one_shot_mode()
{
    Mode entry;
    entry.one_shot = "--quelvara5";
    entry.run_one_shot = one_shot;
    return entry;
}

modes::Mode install_mode()
{
    Mode entry;
    entry.one_shot = "--quelvara5-install";
    entry.terminal = true;
    entry.run_one_shot = install;
    return entry;
}

} // namespace quelvara_app::q5
